// The command executor: the worker thread's loop, its wake-up and pause, its
// end, and its place in the application's priority thread groups.
//
// No wake-up is lost: the thread marks itself idle only after it found the
// queue empty, and tests the queue once more after that; a scheduler pushes
// before it asks whether the thread is idle. A command pushed in between is
// seen by one of the two tests.
#include "ZbCommandExecutor.h"

#include "XpAutoreleasePool.h"
#include "XpMultiLock.h"
#include "ZbCommand.h"
#include "ZbCommandQueue.h"
#include "ZfApplication.h"

namespace {

// The browser group's key: its address is all that counts.
const char s_browserGroup = 0;

} // namespace

const void* const ZbBrowserGroupKey = &s_browserGroup;

ZbCommandExecutor::ZbCommandExecutor(ZbCommandQueue* queue, const ZbCommandExecutorHooks& hooks)
    : m_pCommandQueue(queue),
      m_pThread(nullptr),
      m_deadThreadEvent(false),
      m_resumeEvent(false),
      m_waitSemaphore(1, XpSemaphore::kNoBound),
      m_ending(false),
      m_idle(true),
      m_threadFailed(false),
      m_inGroupManager(false),
      m_beforeIdle(hooks.beforeIdle) {
    SetThreadPriority(hooks.threadPriority);
    // Every member is made: the thread may use the executor at once (it
    // waits, as no event is set).
    XpThread* (*create)(XpThread::EntryFunc, void*) = hooks.createThread ? hooks.createThread : &XpThread::Create;
    m_pThread = create(&ZbCommandExecutor::ThreadProc, this);
    if (m_pThread == nullptr) {
        m_threadFailed = true;
        return;
    }
    (void)GetThreadPriority()->DecreasePriority(m_pThread);
    m_threadGroup.push_back(m_pThread);
    m_activePriority = GetThreadPriority()->GetPriority(m_pThread);
    // Complete now: the manager may set the group's priority from here on.
    if (ZfApplication* application = ZfGetApplication()) {
        application->GetPriorityThreadGroupManager()->AddGroup(this);
        m_inGroupManager = true;
    }
}

ZbCommandExecutor::~ZbCommandExecutor() {
    LeaveThreadGroup();
    if (m_pThread != nullptr) (void)Stop();
}

const void* ZbCommandExecutor::GetGroupKey() const { return ZbBrowserGroupKey; }

bool ZbCommandExecutor::IsIdle() const { return m_idle.load(); }

void ZbCommandExecutor::Wake() {
    XpSingleLock lock(&m_cs_idle);
    m_idle.store(false);
    m_resumeEvent.SetEvent(true);
}

void ZbCommandExecutor::SetIdle() {
    XpSingleLock lock(&m_cs_idle);
    m_idle.store(true);
    m_resumeEvent.SetEvent(false);
}

int ZbCommandExecutor::Stop() {
    LeaveThreadGroup();
    m_ending.store(true);
    m_deadThreadEvent.SetEvent(true);
    const int result = XpThread::Join(m_pThread);
    if (result == 0) m_pThread = nullptr;
    return result;
}

int ZbCommandExecutor::Pause() { return m_waitSemaphore.Lock(-1); }

void ZbCommandExecutor::Resume() { (void)m_waitSemaphore.Unlock(); }

void ZbCommandExecutor::WaitForCurrentCommand() {
    if (m_waitSemaphore.Lock(-1) == 0) (void)m_waitSemaphore.Unlock();
}

void ZbCommandExecutor::LeaveThreadGroup() {
    // Once RemoveGroup has returned the manager no longer calls SetActive,
    // which reads the thread list: the list may be emptied.
    if (m_inGroupManager) {
        if (ZfApplication* application = ZfGetApplication())
            application->GetPriorityThreadGroupManager()->RemoveGroup(this);
        m_inGroupManager = false;
    }
    m_threadGroup.clear();
}

int ZbCommandExecutor::ThreadProc(void* executor) { return static_cast<ZbCommandExecutor*>(executor)->Run(); }

int ZbCommandExecutor::Run() {
    XpSemaphore wake(0, XpSemaphore::kNoBound);
    for (;;) {
        // The end wins over work still queued.
        if (m_ending.load()) break;
        if (m_idle.load()) {
            // Sleep until either event is set, the end first.
            XpMultiLockOne wait(false, &m_deadThreadEvent, &m_resumeEvent, &wake, -1);
            if (wait.GetLockedIndex() != 1) break;  // the end, or a wait that failed
            continue;
        }
        // Between two commands: wait while another thread holds the pause,
        // but never past the end (a stop while paused returns).
        if (m_waitSemaphore.Lock(0) != 0) {
            XpMultiLockOne wait(false, &m_deadThreadEvent, &m_waitSemaphore, &wake, -1);
            if (wait.GetLockedIndex() != 1) break;
        }
        if (!m_ending.load()) HandleNextCommand();
        (void)m_waitSemaphore.Unlock();
    }
    return 0;
}

void ZbCommandExecutor::HandleNextCommand() {
    try {
        // The pool takes what the command and its release autorelease; the
        // thread's own pool lasts as long as the thread.
        XpAutoreleasePool pool;
        XpSharedPtr<ZbCommand> command = m_pCommandQueue->Pop();
        if (command.get() != nullptr) {
            try {
                command->Execute();
            } catch (...) {
                // A failing command is dropped; the worker goes on.
            }
            return;
        }
        if (m_beforeIdle) m_beforeIdle();
        SetIdle();
        // A command pushed after the Pop found the queue empty but before
        // the reset found the thread not idle and did not wake it.
        if (!m_pCommandQueue->IsEmpty()) Wake();
    } catch (...) {
        // Out of memory on the way (an empty pointer's counter): the next
        // pass tries again.
    }
}
