// Test kit of the browser's commands: commands that record what happens to
// them in a shared log (executed, released unexecuted) and may run an action
// when executed, and a gate that holds a command on the worker thread until
// the test opens it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "XpSharedPtr.h"
#include "ZbCommand.h"
#include "ZbContents.h"

namespace zbtest {

// What became of the commands of a test, by id. Thread-safe.
class CommandLog {
public:
    void Executed(int id);
    void Released(int id, bool executed);

    // Ids in the order their commands were executed.
    std::vector<int> ExecutedIds() const;
    // Ids of the commands released without having been executed.
    std::vector<int> ReleasedUnexecuted() const;
    size_t ExecutedCount() const;
    size_t ReleasedCount() const;
    // Waits until `count` commands have been executed; false when the guard
    // time ran out.
    [[nodiscard]] bool WaitForExecuted(size_t count);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_executed;
    std::vector<int> m_releasedUnexecuted;
    size_t m_released = 0;
};

// What a recording command logs: its execution (then it runs the action)
// and its release.
class CommandRecord {
public:
    CommandRecord(CommandLog* log, int id, std::function<void()> action);
    ~CommandRecord();
    CommandRecord(const CommandRecord&) = delete;
    CommandRecord& operator=(const CommandRecord&) = delete;
    void Run();

private:
    CommandLog* m_pLog;
    int m_id;
    bool m_executed;
    std::function<void()> m_action;
};

// A command about `contents` (may be empty) of any type, priority and
// cancelable flag. Execute logs the id, then runs the action; the
// destructor logs the release. The log must outlive the command.
class RecordingCommand : public ZbCommandAboutContents {
public:
    RecordingCommand(CommandLog* log, int id, int type, int priority, int cancelable = 1,
                     const XpSharedPtr<ZbContents>& contents = XpSharedPtr<ZbContents>(),
                     std::function<void()> action = nullptr);
    void Execute() override { m_record.Run(); }

private:
    CommandRecord m_record;
};

// As RecordingCommand, about no node, for the queue-control types.
class RecordingControlCommand : public ZbCommand {
public:
    RecordingControlCommand(CommandLog* log, int id, int type, std::function<void()> action = nullptr);
    void Execute() override { m_record.Run(); }

private:
    CommandRecord m_record;
};

// Shorthands wrapping the commands above in a shared pointer.
XpSharedPtr<ZbCommand> MakeCommand(CommandLog* log, int id, int type, int priority, int cancelable = 1,
                                   const XpSharedPtr<ZbContents>& contents = XpSharedPtr<ZbContents>(),
                                   std::function<void()> action = nullptr);
XpSharedPtr<ZbCommand> MakeControlCommand(CommandLog* log, int id, int type, std::function<void()> action = nullptr);

// A latch-like gate: Wait blocks until Open (a guard time ends a hang).
// Entered tells the test that a command has reached the gate.
class CommandGate {
public:
    void Open();
    // Called by the command: marks it entered, then waits for Open. False
    // when the guard time ran out.
    [[nodiscard]] bool Wait();
    // Waits until a command has entered the gate.
    [[nodiscard]] bool WaitEntered();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_entered = false;
};

} // namespace zbtest
