// The recording commands, their log and the gate.
#include "ZbCommandTestKit.h"

#include <chrono>

#include "ZbTestKit.h"

namespace zbtest {

namespace {

// Upper limit of each wait in the log and the gate, so a command that never arrives ends in false
// instead of a hang.
const std::chrono::seconds kGuard(kWaitGuardSeconds);

} // namespace

void CommandLog::Executed(int id) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_executed.push_back(id);
    }
    m_changed.notify_all();
}

// Every release is counted, but only the id of a command that never ran is listed.
void CommandLog::Released(int id, bool executed) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_released;
        if (!executed) m_releasedUnexecuted.push_back(id);
    }
    m_changed.notify_all();
}

std::vector<int> CommandLog::ExecutedIds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_executed;
}

std::vector<int> CommandLog::ReleasedUnexecuted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_releasedUnexecuted;
}

size_t CommandLog::ExecutedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_executed.size();
}

size_t CommandLog::ReleasedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
}

bool CommandLog::WaitForExecuted(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested under the lock before sleeping, so a count already reached returns
    // at once. With `>=`, three executions also satisfy a wait for two.
    return m_changed.wait_for(lock, kGuard, [this, count] { return m_executed.size() >= count; });
}

CommandRecord::CommandRecord(CommandLog* log, int id, std::function<void()> action)
    : m_pLog(log), m_id(id), m_executed(false), m_action(std::move(action)) {}

// The record is a member of its command, so the release is logged when the command itself is
// destroyed.
CommandRecord::~CommandRecord() { m_pLog->Released(m_id, m_executed); }

// The execution is logged before the action runs. WaitForExecuted can therefore return while the
// action is still going, for instance while it is held at a gate; a test that needs the action's
// result must wait for that separately.
void CommandRecord::Run() {
    m_executed = true;
    m_pLog->Executed(m_id);
    if (m_action) m_action();
}

RecordingCommand::RecordingCommand(CommandLog* log, int id, int type, int priority, int cancelable,
                                   const XpSharedPtr<ZbContents>& contents, std::function<void()> action)
    : ZbCommandAboutContents(type, priority, cancelable, contents), m_record(log, id, std::move(action)) {}

RecordingControlCommand::RecordingControlCommand(CommandLog* log, int id, int type, std::function<void()> action)
    : ZbCommand(type, 5, 1), m_record(log, id, std::move(action)) {}

XpSharedPtr<ZbCommand> MakeCommand(CommandLog* log, int id, int type, int priority, int cancelable,
                                   const XpSharedPtr<ZbContents>& contents, std::function<void()> action) {
    return XpSharedPtr<ZbCommand>(new RecordingCommand(log, id, type, priority, cancelable, contents, std::move(action)));
}

XpSharedPtr<ZbCommand> MakeControlCommand(CommandLog* log, int id, int type, std::function<void()> action) {
    return XpSharedPtr<ZbCommand>(new RecordingControlCommand(log, id, type, std::move(action)));
}

// Nothing closes the gate again, so a Wait that comes after Open returns true without blocking.
void CommandGate::Open() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    m_changed.notify_all();
}

bool CommandGate::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_entered = true;
    // Both waits share one condition variable, so this wakes the test in WaitEntered. It can go on
    // only once wait_for below gives up the mutex.
    m_changed.notify_all();
    return m_changed.wait_for(lock, kGuard, [this] { return m_open; });
}

// The entered mark is never cleared: after the first command has arrived, this returns true at
// once and says nothing of a second one.
bool CommandGate::WaitEntered() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kGuard, [this] { return m_entered; });
}

} // namespace zbtest
