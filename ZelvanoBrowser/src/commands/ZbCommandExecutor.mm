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
      m_noTakerEvent(true),
      m_ending(false),
      m_idle(true),
      m_takersWaiting(0),
      m_threadFailed(false),
      m_inGroupManager(false),
      m_beforeIdle(hooks.beforeIdle),
      m_pauseAsked(hooks.pauseAsked) {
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
    // The end first: a command that finishes while the worker leaves the
    // thread groups must find it set, or the worker would start the next.
    m_ending.store(true);
    LeaveThreadGroup();
    m_deadThreadEvent.SetEvent(true);
    const int result = XpThread::Join(m_pThread);
    if (result == 0) m_pThread = nullptr;
    return result;
}

int ZbCommandExecutor::Pause() { return TakeTurn(); }

void ZbCommandExecutor::Resume() { (void)m_waitSemaphore.Unlock(); }

void ZbCommandExecutor::WaitForCurrentCommand() {
    if (TakeTurn() == 0) (void)m_waitSemaphore.Unlock();
}

int ZbCommandExecutor::TakeTurn() {
    CountTaker(1);
    if (m_pauseAsked) m_pauseAsked();
    const int result = m_waitSemaphore.Lock(-1);
    CountTaker(-1);
    return result;
}

void ZbCommandExecutor::CountTaker(int change) {
    XpSingleLock lock(&m_cs_takers);
    const int waiting = m_takersWaiting.fetch_add(change) + change;
    if (waiting == 0 || (change > 0 && waiting == 1)) m_noTakerEvent.SetEvent(waiting == 0);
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
    // Drained after every command: what a command autoreleases goes when it
    // ends. The thread's own pool lasts as long as the thread.
    XpAutoreleasePool pool;
    // The semaphore is kept from one command to the next while no other
    // thread asks for it: taking and giving it back costs two lock round
    // trips and a wake-up call per command.
    bool holding = false;
    for (;;) {
        // The end wins over work still queued.
        if (m_ending.load()) break;
        if (m_idle.load()) {
            if (holding) {
                (void)m_waitSemaphore.Unlock();
                holding = false;
            }
            // Sleep until either event is set, the end first.
            XpMultiLockOne wait(false, &m_deadThreadEvent, &m_resumeEvent, &wake, -1);
            if (wait.GetLockedIndex() != 1) break;  // the end, or a wait that failed
            continue;
        }
        if (holding && m_takersWaiting.load() != 0) {
            // A pause is asked for: hand the semaphore over and wait until
            // every thread asking has had it, so this thread does not take it
            // straight back before they wake.
            (void)m_waitSemaphore.Unlock();
            holding = false;
            XpMultiLockOne wait(false, &m_deadThreadEvent, &m_noTakerEvent, &wake, -1);
            if (wait.GetLockedIndex() != 1) break;
        }
        if (!holding) {
            // Wait while another thread holds the pause, but never past the
            // end (a stop while paused returns).
            if (m_waitSemaphore.Lock(0) != 0) {
                XpMultiLockOne wait(false, &m_deadThreadEvent, &m_waitSemaphore, &wake, -1);
                if (wait.GetLockedIndex() != 1) break;
            }
            holding = true;
        }
        if (!m_ending.load()) HandleNextCommand(pool);
    }
    if (holding) (void)m_waitSemaphore.Unlock();
    return 0;
}

void ZbCommandExecutor::HandleNextCommand(XpAutoreleasePool& pool) {
    try {
        XpSharedPtr<ZbCommand> command = m_pCommandQueue->Pop();
        if (command.get() != nullptr) {
            try {
                command->Execute();
            } catch (...) {
                // A failing command is dropped; the worker goes on.
            }
        } else {
            if (m_beforeIdle) m_beforeIdle();
            SetIdle();
            // A command pushed after the Pop found the queue empty but before
            // the reset found the thread not idle and did not wake it.
            if (!m_pCommandQueue->IsEmpty()) Wake();
        }
    } catch (...) {
        // Out of memory on the way (an empty pointer's counter): the next
        // pass tries again.
    }
    // After the command is released: what its release autoreleased goes too.
    pool.Drain();
}
