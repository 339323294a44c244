// Threads: a handle over a joinable POSIX thread whose entry runs registered
// with the GNUstep runtime and inside an autorelease pool of its own, plus
// sleep, yield, exit, priority steps and the request of a thread that reacts
// to be run promptly when it wakes.
//
// Priorities: under the ordinary time-sharing policies (POSIX priority range
// 0..0 on Linux) a thread's priority is its own nice value negated, -19..20;
// raising it needs privilege, and a raise the system refuses for lack of it is
// accepted with no effect. Threads under a real-time policy use the policy's
// POSIX priority. Nothing may depend on priorities for correctness.
//
// Reacting threads: a thread that mostly waits and then has a little to do
// (the main thread, a notification delivery thread) can ask to take a
// processor from a busy thread as soon as it wakes. Under the time-sharing
// policies with per-thread time slices (Linux 6.12 and later), a woken thread
// may otherwise wait until the running thread has used up its slice, which
// the scheduler notices at its next tick (up to 4 ms at 250 Hz) when every
// processor runs a worker. The request is a short slice: the share of
// processor time stays what the nice value gives.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>

#include "XpResult.h"

// Maps a scheduling call's result (an errno value) to a thread code:
// 0 -> 0, EINVAL and ENOTSUP -> 0x8207, ENOSYS -> 0x8203, other -> 0x8206.
int XpMapSchedResult(int result);

class XpThread {
public:
    typedef int (*EntryFunc)(void*);

    // Priority range of threads under the time-sharing policies (-nice).
    static constexpr int kMinNicePriority = -19;
    static constexpr int kMaxNicePriority = 20;

    // Starts a joinable thread that runs entry(argument). Returns the handle,
    // which the caller owns until Join; null when the entry is null or the
    // handle or the thread cannot be made.
    static XpThread* Create(EntryFunc entry, void* argument);

    // Waits for the thread, deletes the handle and returns the entry's result
    // (or the value given to Exit; 0 when the join yields none). 0x8206 for a
    // null handle; 0x8205 when called on the calling thread's own handle,
    // which then stays valid.
    static int Join(XpThread* thread);

    // Ends the calling thread with `value` as its exit value. On an XpThread
    // its pool is released and the thread unregistered on the way out.
    [[noreturn]] static void Exit(int value);

    // sched_yield: 0, or -1 on failure.
    static int Yield();

    // The time slice a reacting thread asks for (the shortest the kernel
    // takes).
    static constexpr int kReactingSliceMicroseconds = 100;

    // Asks that the calling thread, under the ordinary time-sharing policy,
    // run with the reacting slice, keeping its nice value; threads it starts
    // afterwards get the ordinary slice and its nice value again (a nice value
    // below zero is not handed on). Needs no privilege. 0 when set (kernels
    // without per-thread slices accept it without effect); 0x8207 and nothing
    // changed under any other policy (batch, idle, real-time: the caller chose
    // that); 0x8203 when the system has no such call; another mapped code
    // when the system refuses. Nothing may depend on it for correctness.
    [[nodiscard]] static int SetCurrentThreadReacting();

    // Sleeps `milliseconds` (0 or less returns at once): 0, or -1 when a
    // signal cut the sleep short.
    static int Sleep(int milliseconds);

    bool IsCurrentThread() const;
    bool IsSameThread(const XpThread& other) const;

    // The current priority; 0 when it cannot be read.
    int GetPriority() const;
    // Sets the priority, keeping the policy. Outside the policy's range:
    // 0x8207 and nothing changes.
    int SetPriority(int priority);
    // The current priority plus or minus exactly one.
    int IncreasePriority();
    int DecreasePriority();

    // Deletes the handle only: the thread is not detached, cancelled or joined.
    virtual ~XpThread();

    XpThread(const XpThread&) = delete;
    XpThread& operator=(const XpThread&) = delete;

private:
    XpThread();
    static void* StartRoutine(void* startBlock);
    // Kernel thread id, published by the thread as its first step.
    pid_t Tid() const;
    int StepPriority(int step);

    pthread_t m_thread;
    std::atomic<pid_t> m_tid;
};

// Marks a piece of work on the stack; does nothing.
class XpThreadScope {
public:
    XpThreadScope() {}
    ~XpThreadScope() {}
};
