// Executing, undoing and redoing commands, and what follows every step that
// succeeded: the history move, the end of a grey-point pick and the
// notification that the history changed.
#include "ZfCommandProcessor.h"

#include "ZfApplication.h"
#include "ZfDocument.h"
#include "ZfNotification.h"

namespace {

// A document of the command, or empty when there is nothing to work on.
XpSharedPtr<ZfDocument> DocumentOf(const XpSharedPtr<ZfCommand>& command) {
    return command.get() ? command->GetDocument() : XpSharedPtr<ZfDocument>();
}

// The step changed the document's development or orientation: a grey-point
// pick that was armed or chosen no longer applies. The view settings are
// changed under the document's write lock, like every other change of them.
void EndGrayPick(ZfDocument& document) {
    // Usually no pick is armed: seen under the read lock, which the views'
    // readers share, nothing needs the write lock, which waits for them.
    // (Nothing but a pick being armed meanwhile can change the answer, and
    // ending the pick before that is an order the steps might have run in.)
    if (document.TryLockRead() == 0) {
        const bool none = document.GetViewSettings()->GetGrayPickMode() == zfGrayPickNone;
        (void)document.UnlockRead();
        if (none) return;
    }
    if (document.LockWrite() != 0) return;
    document.GetViewSettings()->SetGrayPickMode(zfGrayPickNone);
    document.UnlockWrite();
}

void PostHistoryChanged(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfCommand>& command) {
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
        document, zfNotifyHistoryChanged, XpStaticPtrCast<ZfObject>(command), false, true)));
}

} // namespace

int ZfCommandProcessor::Execute(const XpSharedPtr<ZfCommand>& command) {
    XpSharedPtr<ZfDocument> document = DocumentOf(command);
    if (document.get() == nullptr) return kZfResultCommandRefused;
    const int result = command->Execute();
    if (result != 0) return result;

    ZfCommandHistory* history = document->GetCommandHistory();
    XpSharedPtr<ZfCommand> top = history->GetTopUndoCommand();
    bool merged = false;
    // Two drag wrappers: the later position joins the entry of the drag, as
    // long as the wrapped commands are of one kind.
    if (top.get() && top->GetKind() == zfCommandKindUnfinished && command->GetKind() == zfCommandKindUnfinished)
        merged = top->Merge(command) == 0;
    if (!merged) history->Push(command);

    EndGrayPick(*document);
    // A merged command lives on only in the notification; merging took its
    // parameter sets, so whichever thread lets go of it last frees little.
    PostHistoryChanged(document, command);
    return 0;
}

int ZfCommandProcessor::Undo(const XpSharedPtr<ZfCommand>& command) {
    XpSharedPtr<ZfDocument> document = DocumentOf(command);
    if (document.get() == nullptr) return kZfResultCommandRefused;
    const int result = command->Undo();
    if (result != 0) return result;
    document->GetCommandHistory()->MoveUndoToRedo();
    EndGrayPick(*document);
    PostHistoryChanged(document, command);
    return 0;
}

int ZfCommandProcessor::Redo(const XpSharedPtr<ZfCommand>& command) {
    XpSharedPtr<ZfDocument> document = DocumentOf(command);
    if (document.get() == nullptr) return kZfResultCommandRefused;
    const int result = command->Redo();
    if (result != 0) return result;
    document->GetCommandHistory()->MoveRedoToUndo();
    EndGrayPick(*document);
    PostHistoryChanged(document, command);
    return 0;
}
