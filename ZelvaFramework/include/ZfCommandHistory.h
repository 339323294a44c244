// ZfCommandHistory: one document's undo and redo stacks and the mark of its
// last save.
//
// The undo stack holds the commands that are applied, the newest on top; an
// undo moves its top onto the redo stack, a redo moves it back, and a new
// command empties the redo stack. The saved index is the undo depth at which
// the document was last saved: the document is modified whenever the depth
// differs from it. It is 0 for a new document and -1 once the saved state
// can no longer be reached (it lay in a discarded redo stack, or the history
// was cleared).
//
// Threads: commands are pushed, moved and merged on the main thread, while
// the views read the history on the notification dispatcher threads. Every
// operation, queries included, holds the history's lock, so each answer is
// consistent with the stacks at one moment. Commands themselves are never
// called under the lock, except GetKind and the wrapped-command lookup.
#pragma once

#include "ZfCommand.h"

#include "XpSyncObject.h"

#include <vector>

class ZfCommandHistory {
public:
    // Empty stacks, saved index 0 (not modified).
    ZfCommandHistory();
    virtual ~ZfCommandHistory();
    ZfCommandHistory(const ZfCommandHistory&) = delete;
    ZfCommandHistory& operator=(const ZfCommandHistory&) = delete;

    bool CanUndo() const;
    bool CanRedo() const;
    int GetUndoCount() const;
    int GetRedoCount() const;
    // Both stacks together.
    int GetCount() const;

    // The undo depth differs from the saved index.
    bool IsModified() const;
    // The saved index becomes the undo depth.
    void MarkSaved();

    // The top entries (the next undo's, the next redo's); empty pointers when
    // the stack is empty.
    XpSharedPtr<ZfCommand> GetTopUndoCommand() const;
    XpSharedPtr<ZfCommand> GetTopRedoCommand() const;
    // The index-th entry counted from the top (0 = the top); an empty pointer
    // when index is negative or not below the stack's size.
    XpSharedPtr<ZfCommand> GetUndoCommand(int index) const;
    XpSharedPtr<ZfCommand> GetRedoCommand(int index) const;
    // The index-th entry of the whole time line, in the order the entries
    // were first executed: the undo stack from its bottom, then the redo
    // stack from its top. Empty outside 0 to GetCount() - 1.
    XpSharedPtr<ZfCommand> GetCommand(int index) const;

    // Records a newly executed command: a saved index above the undo depth
    // becomes -1 (the saved state lies in the redo entries being dropped),
    // the redo stack is emptied and `command` goes on top of the undo stack.
    void Push(const XpSharedPtr<ZfCommand>& command);
    // Moves the top of the undo stack onto the redo stack (nothing when the
    // undo stack is empty).
    void MoveUndoToRedo();
    // Moves the top of the redo stack onto the undo stack (nothing when the
    // redo stack is empty).
    void MoveRedoToUndo();
    // Empties both stacks; the saved index becomes -1, so the document stays
    // modified until the next MarkSaved.
    void Clear();

    // When the top of the undo stack is a drag wrapper (ZfCommandUnfinished),
    // replaces it by the command it wraps: the drag is over, and the next one
    // makes an entry of its own.
    void FinishUnfinished();
    // When the top of the undo stack is a drag wrapper whose wrapped command
    // is of `kind`, removes it without undoing it (the caller has reverted
    // the document itself).
    void DropUnfinished(int kind);

private:
    std::vector<XpSharedPtr<ZfCommand>> m_undoStack;  // back() is the top
    std::vector<XpSharedPtr<ZfCommand>> m_redoStack;  // back() is the top
    mutable XpCriticalSection m_lock;
    int m_savedIndex;
};
