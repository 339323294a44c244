#include "ZfConvertManager.h"

#include "XpDebug_Mac.h"
#include "ZfApplication.h"
#include "ZfConvertTask.h"
#include "ZfNotification.h"
#include "ZfNotificationCode.h"

namespace {

// The manager's group key: the address of this object.
const char s_convertManagerKey = 0;

}  // namespace

ZfConvertManager::ZfConvertManager(ZfTransactionManager* transactions, int workerCount)
    : m_stop(0), m_taskSemaphore(0, XpSemaphore::kNoBound), m_pTransactions(transactions), m_runningWorkers(0), m_stopped(false) {
    const int count = workerCount > 0 ? workerCount : XpGetProcessorCount();
    bool havePriority = false;
    for (int i = 0; i < count; ++i) {
        XpThread* worker = XpThread::Create(&ZfConvertManager::WorkerEntry, this);
        m_workers.push_back(worker);
        if (worker == nullptr) continue;
        ++m_runningWorkers;
        (void)GetThreadPriority()->DecreasePriority(worker);
        m_threadGroup.push_back(worker);
        if (!havePriority) {
            m_activePriority = GetThreadPriority()->GetPriority(worker);
            havePriority = true;
        }
    }
}

ZfConvertManager::~ZfConvertManager() {
    Stop();
    XpSingleLock lock(&m_queueLock);
    m_queue.clear();
}

const void* ZfConvertManager::GetGroupKey() const { return &s_convertManagerKey; }

int ZfConvertManager::EnqueueTask(const XpSharedPtr<ZfConvertTask>& task) {
    const unsigned shares = task->GetShareCount() > 0 ? task->GetShareCount() : 1;
    {
        XpSingleLock lock(&m_queueLock);
        if (m_runningWorkers == 0) return kZfResultNoWorker;
        task->m_queuedShares = shares;
        ZfInsertConvertTaskByPriority(m_queue, task);
    }
    // One unit per share: each wakes a worker that takes one.
    for (unsigned i = 0; i < shares; ++i) m_taskSemaphore.Unlock();
    return XP_OK;
}

int ZfConvertManager::EnqueueTransaction(const XpSharedPtr<ZfTransaction>& transaction) {
    const unsigned count = transaction->GetObjectCount();
    for (unsigned i = 0; i < count; ++i) {
        XpSharedPtr<ZfConvertTask> task = XpDynamicPtrCast<ZfConvertTask>(transaction->GetObject(i));
        if (task.get() == nullptr) return kZfConvertFailed;
        const int result = EnqueueTask(task);
        if (result != XP_OK) return result;
    }
    return XP_OK;
}

void ZfConvertManager::ReorderQueue() {
    XpSingleLock lock(&m_queueLock);
    ZfSortConvertTaskQueue(m_queue);
}

size_t ZfConvertManager::GetQueueLength() const {
    XpSingleLock lock(&m_queueLock);
    return m_queue.size();
}

void ZfConvertManager::Stop() {
    {
        XpSingleLock lock(&m_stopLock);
        if (m_stopped) return;
        m_stopped = true;
    }
    // No SetActive may touch a thread that is going away.
    m_threadGroup.clear();
    int running;
    {
        XpSingleLock lock(&m_queueLock);
        running = m_runningWorkers;
        m_runningWorkers = 0;
    }
    m_stop.store(1);
    for (int i = 0; i < running; ++i) m_taskSemaphore.Unlock();
    for (XpThread*& worker : m_workers) {
        if (worker != nullptr) (void)XpThread::Join(worker);
        worker = nullptr;
    }
}

int ZfConvertManager::WorkerEntry(void* manager) { return static_cast<ZfConvertManager*>(manager)->WorkerLoop(); }

int ZfConvertManager::WorkerLoop() {
    for (;;) {
        (void)m_taskSemaphore.Lock(-1);
        if (m_stop.load() != 0) return 0;
        XpSharedPtr<ZfConvertTask> task;
        bool last;
        {
            XpSingleLock lock(&m_queueLock);
            if (m_queue.empty()) continue;
            task = m_queue.front();
            // A task of several shares stays in front until its last share
            // is taken; the worker that takes that one finishes it.
            last = task->m_queuedShares <= 1;
            if (last) {
                m_queue.pop_front();
            } else {
                --task->m_queuedShares;
            }
        }
        if (last) {
            Finish(task);
        } else if (!task->IsCancelled()) {
            task->Help();
        }
    }
}

void ZfConvertManager::Finish(const XpSharedPtr<ZfConvertTask>& task) {
    int result = XP_OK;
    if (!task->IsCancelled()) {
        result = task->Execute();
        // Not yet: back into the queue (a cancel meanwhile finishes it now).
        // Only a task of one share: the shares of another have been taken.
        if (result == kZfResultTaskNotReady && task->GetShareCount() <= 1) {
            if (!task->IsCancelled() && EnqueueTask(task) == XP_OK) return;
            result = task->IsCancelled() ? XP_OK : kZfResultNoWorker;
        }
        // Announced before the task counts as finished, so an observer of the
        // transaction's completion has seen every 20021 of it. A task
        // cancelled meanwhile produced nothing worth announcing.
        if (result == XP_OK && !task->IsCancelled()) {
            XpSharedPtr<ZfNotification> done(new ZfNotificationInternal(
                task->GetDocument(), zfNotifyConvertTaskDone, XpStaticPtrCast<ZfObject>(task), false, false));
            ZfPostNotification(done);
        }
    }
    // A cancelled task of several shares may still have helpers at work.
    task->AwaitHelpers();
    task->SetResult(result);
    ZfTransactionManager* transactions = m_pTransactions;
    if (transactions == nullptr) {
        ZfApplication* application = ZfGetApplication();
        if (application != nullptr) transactions = application->GetTransactionManager();
    }
    if (transactions != nullptr) transactions->CollectFinished();
}
