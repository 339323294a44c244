// ZbCommandExecutor: the browser's one worker thread. It takes the queued
// commands one at a time and executes each inside an autorelease pool of its
// own, sleeps while the queue is empty (idle) and is woken by the scheduler.
// Another thread pauses it between two commands by taking its wait
// semaphore, which the thread holds while it handles commands. A thread that
// asks for the semaphore says so first, and the worker, which looks between
// every two commands, then gives it up and lets every such thread take its
// turn before it goes on: a pause waits for at most the command running when
// it was asked for, however long the queue behind it.
//
// It is also the browser's priority thread group: registered with the
// application's ZfPriorityThreadGroupManager (when there is an application)
// under ZbBrowserGroupKey, its thread runs at the group priority while the
// browser window is main and one step lower otherwise. The thread starts one
// step below the priority it was made with.
//
// States: idle (resume event not set), running, paused (another thread holds
// the wait semaphore), stopped (Stop returned 0; final).
#pragma once

#include <atomic>
#include <functional>

#include "XpSyncObject.h"
#include "XpThread_Mac.h"
#include "ZbThreadGroup.h"
#include "ZfPriorityThreadGroup.h"

class XpAutoreleasePool;
class ZbCommandQueue;

// What tests replace in an executor; the defaults are the system's.
struct ZbCommandExecutorHooks {
    // The scheduling calls of the thread group (null: the system's).
    IZfThreadPriority* threadPriority = nullptr;
    // Makes the worker thread (null: XpThread::Create).
    XpThread* (*createThread)(XpThread::EntryFunc entry, void* argument) = nullptr;
    // Called on the worker thread when it has found the queue empty, just
    // before it marks itself idle.
    std::function<void()> beforeIdle;
    // Called on a pausing thread once the worker can see its pause, just
    // before it waits for its turn.
    std::function<void()> pauseAsked;
};

class ZbCommandExecutor : public ZfPriorityThreadGroup {
public:
    // Starts the worker thread, idle, over `queue` (not owned; it outlives
    // the executor), lowers it one step and, when an application exists,
    // joins the application's thread-group manager. When the thread cannot
    // be made the executor stays without one: HasThread() is false and
    // nothing it is asked to do runs.
    explicit ZbCommandExecutor(ZbCommandQueue* queue, const ZbCommandExecutorHooks& hooks = ZbCommandExecutorHooks());
    // Leaves the thread-group manager, then stops the thread if it still
    // runs (the command being executed finishes first).
    ~ZbCommandExecutor() override;

    const void* GetGroupKey() const override;

    // True while the resume event is not set: the thread waits for Wake.
    bool IsIdle() const;
    // Sets the resume event: the thread serves the queue until it finds it
    // empty.
    void Wake();
    // Resets the resume event; called by the thread itself.
    void SetIdle();

    // Ends the thread: leaves the thread-group manager first (so no priority
    // is set on a thread that has ended), then tells the thread to end and
    // waits for it. A command being executed finishes; no further command
    // starts, also when another thread holds the pause. Returns the join's
    // code: 0 (the thread is gone), 0x8206 when there is no thread (never
    // made, or stopped already), 0x8205 when called on the worker thread
    // itself (the thread ends after the current command; a later Stop from
    // another thread joins it).
    [[nodiscard]] int Stop();
    // Returns once the thread handles no command, and keeps it from starting
    // the next one until Resume: it waits for the command running when it is
    // called, never for the commands queued behind it. Pause and Resume come
    // in pairs from the same caller. Never on the worker thread (a command
    // must not pause).
    [[nodiscard]] int Pause();
    void Resume();
    // Waits until the command being handled (if any) has finished. Never on
    // the worker thread.
    void WaitForCurrentCommand();

    // False when the thread could not be made at construction.
    bool HasThread() const { return !m_threadFailed; }

private:
    // Tests wait for the end event to tell when a stop has begun.
    friend class ZbCommandExecutorPeer;

    static int ThreadProc(void* executor);
    int Run();
    // One pass while holding the wait semaphore: the next command is
    // executed, then what it autoreleased is released with `pool`; or the
    // executor goes idle when there is none.
    void HandleNextCommand(XpAutoreleasePool& pool);
    void LeaveThreadGroup();
    // A thread other than the worker takes the wait semaphore: it counts
    // itself among the waiting takers first, so the worker hands the
    // semaphore over at its next look.
    int TakeTurn();
    void CountTaker(int change);

    ZbCommandQueue* m_pCommandQueue;
    XpThread* m_pThread;
    XpManualEvent m_deadThreadEvent;
    XpManualEvent m_resumeEvent;
    XpSemaphore m_waitSemaphore;
    // Set while no other thread waits for m_waitSemaphore; the worker that
    // gave the semaphore up waits for it before it takes the semaphore back.
    XpManualEvent m_noTakerEvent;

    // Set just before m_deadThreadEvent: the thread looks at it before every
    // command, where trying the event would cost a system call.
    std::atomic<bool> m_ending;
    // Whether m_resumeEvent is reset, changed together with the event under
    // m_cs_idle so the two always agree; read without the lock.
    std::atomic<bool> m_idle;
    XpCriticalSection m_cs_idle;
    // The threads waiting for m_waitSemaphore (Pause, WaitForCurrentCommand),
    // changed together with m_noTakerEvent under m_cs_takers; the worker
    // reads it without the lock between two commands.
    std::atomic<int> m_takersWaiting;
    XpCriticalSection m_cs_takers;

    bool m_threadFailed;
    bool m_inGroupManager;
    std::function<void()> m_beforeIdle;
    std::function<void()> m_pauseAsked;
};
