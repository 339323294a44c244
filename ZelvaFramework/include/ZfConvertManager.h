// The convert manager: one priority-ordered queue of convert tasks and one
// worker thread per processor that runs it. A worker takes the front task,
// runs it unless it was cancelled, announces a successful task with 20021
// (the task as payload), finishes it and lets the transaction manager post
// the completion of every transaction that is now finished.
//
// The manager is a priority thread group: its workers start one step below
// the normal priority and drop one more step while another group (the
// browser) is active.
//
// A task of several shares (a composite in row bands, ZfConvertTask.h) is
// taken once per share: it keeps its place in the queue until its last share
// is taken; the workers that take the others help with its work, and the
// one that takes the last runs it, waits for its helpers and finishes it.
//
// Threads: EnqueueTask, EnqueueTransaction and ReorderQueue may be called on
// any thread; the queue lock guards the queue, and the task semaphore counts
// the queued shares, so a woken worker always finds a task (or the stop
// flag).
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "XpSharedPtr.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"
#include "ZfPriorityThreadGroup.h"
#include "ZfTransaction.h"

// The tasks themselves are the framework's own (ZfConvertTask.h, beside the
// sources); the manager and the document controller hold them by pointer.
class ZfConvertTask;
typedef std::deque<XpSharedPtr<ZfConvertTask>> ZfConvertTaskQueue;

// EnqueueTask without any worker: the task would never run.
constexpr int kZfResultNoWorker = XP_E_THREAD;  // 0x8200
// A task's answer "not yet" (what it needs is still being made): the
// worker queues it again, at the priority it has then, instead of
// finishing it.
constexpr int kZfResultTaskNotReady = 0xC401;

class ZfConvertManager : public ZfPriorityThreadGroup {
public:
    // Starts `workerCount` workers (0: one per processor), each lowered one
    // step, and saves the first created worker's priority as the group's.
    // Finished transactions are collected by `transactions` (null: the
    // application object's), which is not used before the first task has
    // run, so the application may pass a member it builds after this one.
    // Successes are posted with ZfPostNotification. The first manager also
    // sets the process's allocator to keep freed tile working memory for the
    // next tile instead of returning it to the system (see the source).
    explicit ZfConvertManager(ZfTransactionManager* transactions = nullptr, int workerCount = 0);
    // Stop(), then releases the tasks still queued (neither run nor
    // finished).
    ~ZfConvertManager() override;
    ZfConvertManager(const ZfConvertManager&) = delete;
    ZfConvertManager& operator=(const ZfConvertManager&) = delete;

    // Queues the task before the first task of lower priority (after those
    // of equal priority) and wakes a worker per share: 0. 0x8200 when no
    // worker runs (none could be created, or the manager is stopped);
    // nothing is queued.
    [[nodiscard]] int EnqueueTask(const XpSharedPtr<ZfConvertTask>& task);
    // EnqueueTask for each object of the transaction in order; stops at and
    // returns the first non-zero result (0x8000 for an object that is not a
    // convert task); 0 for a transaction without objects.
    [[nodiscard]] int EnqueueTransaction(const XpSharedPtr<ZfTransaction>& transaction);
    // Re-sorts the queue after priorities of queued tasks changed; tasks of
    // equal priority keep their order.
    void ReorderQueue();

    // Ends the workers: empties the thread group, sets the stop flag, wakes
    // every worker and joins it. A task being run is finished first; queued
    // tasks stay queued. A second call does nothing. Call it (or destroy the
    // manager) before the managers the workers use go away.
    void Stop();

    const void* GetGroupKey() const override;

    // For tests and diagnostics.
    size_t GetQueueLength() const;
    size_t GetWorkerCount() const { return m_workers.size(); }

private:
    static int WorkerEntry(void* manager);
    int WorkerLoop();
    void Finish(const XpSharedPtr<ZfConvertTask>& task);

    // One entry per requested worker, in creation order; null when that
    // worker could not be created.
    std::vector<XpThread*> m_workers;
    std::atomic<int> m_stop;
    ZfConvertTaskQueue m_queue;
    mutable XpCriticalSection m_queueLock;
    XpSemaphore m_taskSemaphore;
    ZfTransactionManager* m_pTransactions;
    int m_runningWorkers;  // workers created; 0 after Stop (under m_queueLock)
    XpCriticalSection m_stopLock;
    bool m_stopped;
};
