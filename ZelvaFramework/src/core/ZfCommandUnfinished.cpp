// The drag wrapper: every operation is the wrapped command's, and two
// wrappers merge exactly when their wrapped commands do.
#include "ZfCommandUnfinished.h"

#include "ZfDocument.h"

namespace {

XpSharedPtr<ZfDocument> DocumentOf(const XpSharedPtr<ZfCommand>& command) {
    return command.get() ? command->GetDocument() : XpSharedPtr<ZfDocument>();
}

} // namespace

ZfCommandUnfinished::ZfCommandUnfinished(const XpSharedPtr<ZfCommand>& command)
    : ZfCommand(DocumentOf(command)), m_command(command) {}

ZfCommandUnfinished::~ZfCommandUnfinished() = default;

int ZfCommandUnfinished::GetKind() const { return zfCommandKindUnfinished; }

int ZfCommandUnfinished::Redo() { return m_command.get() ? m_command->Redo() : kZfResultCommandRefused; }

int ZfCommandUnfinished::Undo() { return m_command.get() ? m_command->Undo() : kZfResultCommandRefused; }

int ZfCommandUnfinished::Execute() { return m_command.get() ? m_command->Execute() : kZfResultCommandRefused; }

int ZfCommandUnfinished::Merge(const XpSharedPtr<ZfCommand>& later) {
    if (later.get() == nullptr || later->GetKind() != zfCommandKindUnfinished) return kZfResultCommandRefused;
    // A command of kind 10001 that is not a wrapper has nothing to merge.
    const ZfCommandUnfinished* wrapper = dynamic_cast<const ZfCommandUnfinished*>(later.get());
    if (wrapper == nullptr || m_command.get() == nullptr || wrapper->m_command.get() == nullptr)
        return kZfResultCommandRefused;
    return m_command->Merge(wrapper->m_command);
}
