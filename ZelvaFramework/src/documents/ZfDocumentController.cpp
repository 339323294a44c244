// The document controller's frame, opening and history operations.
#include "ZfDocumentController.h"

#include <algorithm>

#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfCommandHistory.h"
#include "ZfCommandProcessor.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentReader.h"
#include "ZfTransaction.h"

namespace {

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code) {
    return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true));
}

} // namespace

bool ZfDocumentController::IsValidDocument(const XpSharedPtr<ZfDocument>& document) {
    return document.get() != nullptr && document->IsLoaded();
}

void ZfDocumentController::PostError(const XpSharedPtr<ZfDocument>& document, const XpString& message) {
    // The raw pointer is kept for SetMessage, while the shared pointer made next owns the object.
    auto* error = new ZfNotificationError(document, zfCommandKindOpen, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(error);
    error->SetMessage(message);
    ZfPostNotification(notification);
}

// Opens a file and blocks until its reader has finished. The document is created, its reader is
// put in a transaction and started, and the transaction is waited for. An empty pointer comes back
// when any step fails, with the reason in the error argument if one was given.
XpSharedPtr<ZfDocument> ZfDocumentController::OpenDocument(const XpString& path, int* error) {
    int ignored = 0;
    int& code = error ? *error : ignored;
    // Set up front so that the early returns below report a failure without setting it themselves.
    code = kResultNotOpened;
    ZfDocumentManager* manager = ZfGetDocumentManager();
    ZfApplication* application = ZfGetApplication();
    if (manager == nullptr || application == nullptr) return XpSharedPtr<ZfDocument>();

    // Checked before anything is created, so at the limit there is only a warning to post and
    // nothing to undo.
    if (manager->GetDocumentCount() >= kMaxOpenDocuments) {
        auto* warning = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfCommandKindOpen, XpSharedPtr<ZfObject>());
        XpSharedPtr<ZfNotification> notification(warning);
        warning->SetMessage(ZfFormatString("Warnings/DocumentRead/CantOpenMoreFiles", XpPathGetHFSName(path).c_str(),
                                           kMaxOpenDocuments));
        ZfPostNotification(notification);
        return XpSharedPtr<ZfDocument>();
    }

    XpSharedPtr<ZfDocument> document = manager->CreateDocument(path, true);
    if (document.get() == nullptr) {
        PostError(document, ZfFormatString("Errors/DocumentRead/NonSupportedFile", XpPathGetHFSName(path).c_str()));
        return document;
    }

    ZfTransactionManager* transactions = application->GetTransactionManager();
    XpSharedPtr<ZfDocumentReader> reader = document->GetReader();
    XpSharedPtr<ZfTransaction> transaction = transactions->CreateTransaction(document);
    // The reader joins the transaction before it is started. Left empty, the transaction would
    // count as finished and the wait below would return at once. No completion code is set, so its
    // end posts no notification.
    if (reader.get() != nullptr) (void)transaction->AddObject(XpStaticPtrCast<ZfTransactionObject>(reader));

    code = StartReading(document);
    if (code == 0) code = transaction->Wait(ZfTransaction::kWaitForever);
    // The reader is followed only after StartReading returned 0, which depends on kResultNoReader
    // being non-zero. The wait comes first because the result is final only once the reader has
    // finished.
    if (code == 0) code = reader->GetResult();

    if (code == 0) {
        const int type = document->GetType();
        if (type == zfDocumentTypeJpeg || type == zfDocumentTypeTiff) {
            // A hint on what an ordinary image can and cannot do; not
            // waited for, and the user may turn it off.
            auto* hint = new ZfNotificationInformation(document, zfCommandKindOpen, XpSharedPtr<ZfObject>());
            XpSharedPtr<ZfNotification> notification(hint);
            if (type == zfDocumentTypeJpeg) {
                hint->SetMessage(ZfGetString("Messages/DocumentRead/OpenJPEGFileAtFirst"));
                hint->SetSignature("OpenJPEGFileAtFirst");
            } else {
                hint->SetMessage(ZfGetString("Messages/DocumentRead/OpenTIFFFileAtFirst"));
                hint->SetSignature("OpenTIFFFileAtFirst");
            }
            hint->SetCheckMessage(ZfGetString("Messages/NotDisplayedAgain"));
            ZfPostNotification(notification);
        }
    } else {
        (void)manager->RemoveDocument(document);
        // Drops this reference too, so the caller gets an empty pointer for a document the manager
        // was told to remove.
        document = XpSharedPtr<ZfDocument>();
    }
    // Reached after success and failure alike. CollectFinished may have removed the transaction
    // already, which RemoveTransaction tolerates.
    transactions->RemoveTransaction(transaction);
    return document;
}

// Posts the error for a missing reader or a failed start itself, so callers need only pass the
// code on. An empty document gives kResultNotOpened without a message.
int ZfDocumentController::StartReading(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return kResultNotOpened;
    XpSharedPtr<ZfDocumentReader> reader = document->GetReader();
    if (reader.get() == nullptr) {
        PostError(document, ZfFormatString("Errors/DocumentRead/NonSupportedFile", document->GetName().c_str()));
        return kResultNoReader;
    }
    const int result = reader->Start(document);
    if (result != 0) PostError(document, ZfGetErrorString(static_cast<unsigned>(result), document->GetName().c_str()));
    return result;
}

int ZfDocumentController::Undo(const XpSharedPtr<ZfDocument>& document) {
    if (!IsValidDocument(document)) return 0;
    // Held from the look at the top command until its undo returns, so no other thread using this
    // lock can change the history in between.
    XpSingleLock lock(document->GetLock());
    XpSharedPtr<ZfCommand> top = document->GetCommandHistory()->GetTopUndoCommand();
    if (top.get() == nullptr) return kResultNothingToDo;
    return document->GetCommandProcessor()->Undo(top);
}

int ZfDocumentController::Redo(const XpSharedPtr<ZfDocument>& document) {
    if (!IsValidDocument(document)) return 0;
    XpSingleLock lock(document->GetLock());
    XpSharedPtr<ZfCommand> top = document->GetCommandHistory()->GetTopRedoCommand();
    if (top.get() == nullptr) return kResultNothingToDo;
    return document->GetCommandProcessor()->Redo(top);
}

// The lock is held across all steps, so they run as one group; each Undo takes it again, which
// requires a re-entrant lock. The return value is that of the last step.
int ZfDocumentController::MultiUndo(const XpSharedPtr<ZfDocument>& document, int count) {
    if (!IsValidDocument(document)) return 0;
    XpSingleLock lock(document->GetLock());
    // With 3 commands to undo, a count of 5 becomes 3. Zero or a negative count runs no step and
    // returns 0.
    count = std::min(count, document->GetCommandHistory()->GetUndoCount());
    int result = 0;
    for (int i = 0; i < count; ++i) result = Undo(document);
    return result;
}

int ZfDocumentController::MultiRedo(const XpSharedPtr<ZfDocument>& document, int count) {
    if (!IsValidDocument(document)) return 0;
    XpSingleLock lock(document->GetLock());
    // Limited once before the loop, as in MultiUndo, but by the number of commands that can be
    // redone.
    count = std::min(count, document->GetCommandHistory()->GetRedoCount());
    int result = 0;
    for (int i = 0; i < count; ++i) result = Redo(document);
    return result;
}

void ZfDocumentController::MarkSaved(const XpSharedPtr<ZfDocument>& document) {
    if (!IsValidDocument(document)) return;
    {
        XpSingleLock lock(document->GetLock());
        document->GetCommandHistory()->MarkSaved();
    }
    // Posted after the inner block has given the document lock back, so the notification is not
    // sent with the lock held by this method.
    ZfPostNotification(Internal(document, zfNotifyHistoryChanged));
}

int ZfDocumentController::ActivateDocument(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentManager* manager = ZfGetDocumentManager();
    if (document.get() == nullptr || manager == nullptr) return 0;
    // Documents are compared by address; activating the one already in front moves nothing and
    // posts nothing.
    if (manager->GetActiveDocument().get() == document.get()) return 0;
    manager->MoveToFront(document);
    if (manager->GetActiveDocument().get() != nullptr) ZfPostNotification(Internal(document, zfNotifyDocumentActivated));
    return 0;
}

// Null while there is no application, so callers have to check the result as OpenDocument does for
// the manager.
ZfDocumentController* ZfGetDocumentController() {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetDocumentController() : nullptr;
}

ZfDocumentManager* ZfGetDocumentManager() {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetDocumentManager() : nullptr;
}
