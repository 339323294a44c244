// The undo history: two stacks of shared commands and the saved index, all
// under one lock.
#include "ZfCommandHistory.h"

#include "ZfCommandUnfinished.h"

namespace {

// The index-th entry from the top of `stack`, or an empty pointer.
XpSharedPtr<ZfCommand> FromTop(const std::vector<XpSharedPtr<ZfCommand>>& stack, int index) {
    if (index < 0 || static_cast<size_t>(index) >= stack.size()) return XpSharedPtr<ZfCommand>();
    return stack[stack.size() - 1 - static_cast<size_t>(index)];
}

// The wrapper at the top of `stack`, or null when the top is no wrapper.
const ZfCommandUnfinished* TopWrapper(const std::vector<XpSharedPtr<ZfCommand>>& stack) {
    if (stack.empty() || stack.back().get() == nullptr) return nullptr;
    if (stack.back()->GetKind() != zfCommandKindUnfinished) return nullptr;
    return dynamic_cast<const ZfCommandUnfinished*>(stack.back().get());
}

} // namespace

ZfCommandHistory::ZfCommandHistory() : m_savedIndex(0) {}

ZfCommandHistory::~ZfCommandHistory() = default;

bool ZfCommandHistory::CanUndo() const {
    XpSingleLock lock(&m_lock);
    return !m_undoStack.empty();
}

bool ZfCommandHistory::CanRedo() const {
    XpSingleLock lock(&m_lock);
    return !m_redoStack.empty();
}

int ZfCommandHistory::GetUndoCount() const {
    XpSingleLock lock(&m_lock);
    return static_cast<int>(m_undoStack.size());
}

int ZfCommandHistory::GetRedoCount() const {
    XpSingleLock lock(&m_lock);
    return static_cast<int>(m_redoStack.size());
}

int ZfCommandHistory::GetCount() const {
    XpSingleLock lock(&m_lock);
    return static_cast<int>(m_undoStack.size() + m_redoStack.size());
}

bool ZfCommandHistory::IsModified() const {
    XpSingleLock lock(&m_lock);
    return static_cast<int>(m_undoStack.size()) != m_savedIndex;
}

void ZfCommandHistory::MarkSaved() {
    XpSingleLock lock(&m_lock);
    m_savedIndex = static_cast<int>(m_undoStack.size());
}

XpSharedPtr<ZfCommand> ZfCommandHistory::GetTopUndoCommand() const {
    XpSingleLock lock(&m_lock);
    return FromTop(m_undoStack, 0);
}

XpSharedPtr<ZfCommand> ZfCommandHistory::GetTopRedoCommand() const {
    XpSingleLock lock(&m_lock);
    return FromTop(m_redoStack, 0);
}

XpSharedPtr<ZfCommand> ZfCommandHistory::GetUndoCommand(int index) const {
    XpSingleLock lock(&m_lock);
    return FromTop(m_undoStack, index);
}

XpSharedPtr<ZfCommand> ZfCommandHistory::GetRedoCommand(int index) const {
    XpSingleLock lock(&m_lock);
    return FromTop(m_redoStack, index);
}

XpSharedPtr<ZfCommand> ZfCommandHistory::GetCommand(int index) const {
    XpSingleLock lock(&m_lock);
    if (index < 0) return XpSharedPtr<ZfCommand>();
    const size_t i = static_cast<size_t>(index);
    if (i < m_undoStack.size()) return m_undoStack[i];
    // The redo stack's top is the entry undone last, that is the oldest of
    // the entries that follow the undo stack in time.
    return FromTop(m_redoStack, static_cast<int>(i - m_undoStack.size()));
}

void ZfCommandHistory::Push(const XpSharedPtr<ZfCommand>& command) {
    std::vector<XpSharedPtr<ZfCommand>> dropped;
    XpSingleLock lock(&m_lock);
    if (m_savedIndex != -1 && m_savedIndex > static_cast<int>(m_undoStack.size())) m_savedIndex = -1;
    dropped.swap(m_redoStack);
    m_undoStack.push_back(command);
    // `lock` ends before `dropped`: the discarded commands are released
    // outside the lock.
}

void ZfCommandHistory::MoveUndoToRedo() {
    XpSingleLock lock(&m_lock);
    if (m_undoStack.empty()) return;
    m_redoStack.push_back(m_undoStack.back());
    m_undoStack.pop_back();
}

void ZfCommandHistory::MoveRedoToUndo() {
    XpSingleLock lock(&m_lock);
    if (m_redoStack.empty()) return;
    m_undoStack.push_back(m_redoStack.back());
    m_redoStack.pop_back();
}

void ZfCommandHistory::Clear() {
    std::vector<XpSharedPtr<ZfCommand>> undone;
    std::vector<XpSharedPtr<ZfCommand>> redone;
    {
        XpSingleLock lock(&m_lock);
        undone.swap(m_undoStack);
        redone.swap(m_redoStack);
        m_savedIndex = -1;
    }
    // The commands may be released here, outside the lock: their destructors
    // release documents and parameter sets.
}

void ZfCommandHistory::FinishUnfinished() {
    XpSharedPtr<ZfCommand> finished;
    XpSingleLock lock(&m_lock);
    const ZfCommandUnfinished* wrapper = TopWrapper(m_undoStack);
    if (wrapper == nullptr) return;
    XpSharedPtr<ZfCommand> wrapped = wrapper->GetCommand();
    // A wrapper of nothing stays: an empty entry could never be undone.
    if (wrapped.get() == nullptr) return;
    finished = m_undoStack.back();  // released after the lock
    m_undoStack.back() = wrapped;
}

void ZfCommandHistory::DropUnfinished(int kind) {
    XpSharedPtr<ZfCommand> dropped;
    XpSingleLock lock(&m_lock);
    const ZfCommandUnfinished* wrapper = TopWrapper(m_undoStack);
    if (wrapper == nullptr) return;
    XpSharedPtr<ZfCommand> wrapped = wrapper->GetCommand();
    if (wrapped.get() == nullptr || wrapped->GetKind() != kind) return;
    dropped = m_undoStack.back();  // released after the lock
    m_undoStack.pop_back();
}
