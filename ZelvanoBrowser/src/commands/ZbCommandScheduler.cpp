// The command scheduler: the queue and the worker behind one entry point.
#include "ZbCommandScheduler.h"

#include "XpResult.h"
#include "ZbResult.h"

ZbCommandScheduler::ZbCommandScheduler() : m_commandQueue(), m_commandExecutor(&m_commandQueue) {}

ZbCommandScheduler::ZbCommandScheduler(const ZbCommandExecutorHooks& hooks)
    : m_commandQueue(), m_commandExecutor(&m_commandQueue, hooks) {}

// The members go in reverse: the executor (joining its thread) before the
// queue it serves.
ZbCommandScheduler::~ZbCommandScheduler() = default;

void ZbCommandScheduler::OnContentsNotification(const XpSharedPtr<ZbContentsNotification>&) {}

int ZbCommandScheduler::HurryUp(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList) {
    if (contentsList.get() != nullptr && !contentsList->empty()) m_commandQueue.HurryUp(contentsList, 0);
    return ZB_E_HURRY_UP;
}

int ZbCommandScheduler::Schedule(const XpSharedPtr<ZbCommand>& command, bool atFront) {
    if (command.get() == nullptr) return ZB_E_BAD_ARGUMENT;
    // Without a worker nothing would ever run it.
    if (!m_commandExecutor.HasThread()) return XP_E_NO_MEMORY;
    m_commandQueue.Push(command, atFront);
    // After the push: a worker that went idle before it is woken here, one
    // that goes idle after it sees the command when it looks again.
    if (m_commandExecutor.IsIdle()) m_commandExecutor.Wake();
    return ZB_OK;
}

void ZbCommandScheduler::Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) {
    m_commandQueue.Cancel(contents, commandType);
}

bool ZbCommandScheduler::Purge() { return m_commandQueue.Purge(); }

void ZbCommandScheduler::SortQueue() { m_commandQueue.Sort(); }

int ZbCommandScheduler::PauseExecutor() { return m_commandExecutor.Pause(); }

void ZbCommandScheduler::ResumeExecutor() { m_commandExecutor.Resume(); }

int ZbCommandScheduler::StopExecutor() { return m_commandExecutor.Stop(); }
