// ZfCommandUnfinished: the wrapper that a command wears while the control
// that makes it is still being dragged. The development view model executes
// one wrapper per intermediate position; the processor merges a wrapper into
// the wrapper on top of the history when their wrapped commands merge, so the
// top entry holds the state before the drag and the latest position. On
// release the history replaces the wrapper by the command it wraps
// (ZfCommandHistory::FinishUnfinished), so the next drag starts a new entry.
#pragma once

#include "ZfCommand.h"

class ZfCommandUnfinished : public ZfCommand {
public:
    // Shares `command`; the wrapper's document is that command's document.
    // An empty `command` makes a wrapper that refuses every operation.
    explicit ZfCommandUnfinished(const XpSharedPtr<ZfCommand>& command);
    ~ZfCommandUnfinished() override;

    // zfCommandKindUnfinished, whatever the wrapped command's kind.
    int GetKind() const override;
    // The wrapped command's operation and result; kZfResultCommandRefused
    // without a wrapped command.
    [[nodiscard]] int Redo() override;
    [[nodiscard]] int Undo() override;
    [[nodiscard]] int Execute() override;
    // `later` must be a wrapper too: the result is then that of merging the
    // two wrapped commands. Anything else (another kind, an empty pointer, a
    // wrapper of nothing): kZfResultCommandRefused, nothing changes.
    [[nodiscard]] int Merge(const XpSharedPtr<ZfCommand>& later) override;

    // A copy of the pointer to the wrapped command.
    XpSharedPtr<ZfCommand> GetCommand() const { return m_command; }

private:
    XpSharedPtr<ZfCommand> m_command;
};
