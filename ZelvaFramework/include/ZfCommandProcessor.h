// ZfCommandProcessor: executes, undoes and redoes commands and records them
// in the history of the command's own document. Each document owns one; it
// has no state and no lock. After every successful step it ends a grey-point
// pick in progress and posts notification 20007 (history changed) with the
// command as payload, to all observers; a command that fails leaves the
// history, the pick and the observers alone.
//
// Callers run it on the main thread without holding the document's
// read-write lock (the commands take the document's locks themselves, and
// the processor takes the write lock to end the pick).
#pragma once

#include "ZfCommand.h"

class ZfCommandProcessor {
public:
    ZfCommandProcessor() = default;
    virtual ~ZfCommandProcessor() = default;
    ZfCommandProcessor(const ZfCommandProcessor&) = delete;
    ZfCommandProcessor& operator=(const ZfCommandProcessor&) = delete;

    // Executes `command` and records it: merged into the top entry when both
    // are drag wrappers (ZfCommandUnfinished) whose wrapped commands merge,
    // pushed otherwise. 0; the command's own code when it fails;
    // kZfResultCommandRefused for an empty command or one without a
    // document (nothing is executed then).
    [[nodiscard]] int Execute(const XpSharedPtr<ZfCommand>& command);
    // Undoes `command`, which must be the top of its document's undo stack,
    // and moves that entry onto the redo stack. Results as Execute.
    [[nodiscard]] int Undo(const XpSharedPtr<ZfCommand>& command);
    // Redoes `command`, which must be the top of the redo stack, and moves
    // that entry back onto the undo stack. Results as Execute.
    [[nodiscard]] int Redo(const XpSharedPtr<ZfCommand>& command);
};
