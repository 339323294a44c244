// The document controller's operations that write a document or end its
// life: save in the three formats, export by an export-parameter record,
// the send-to export into a temporary file, and closing.
//
// A save only starts the writer (ZfDocumentWriter.h) and returns; the
// writer thread reports progress and the outcome itself. One save per
// document runs at a time: a second Save while the writer of the first
// saves is refused, because replacing the writer would wait for its thread
// under the operation lock that the thread may need for its conversion.
// Once that writer reports its outcome it needs no lock any more: a Save
// then waits for it to finish and goes ahead, so that a save started on
// hearing the previous one end is never refused.
#include "ZfDocumentController.h"

#include <cstdio>
#include <cstdlib>

#include "XpFile.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentWriter.h"
#include "ZfExportParameters.h"

namespace {

constexpr int kResultNameTaken = 0x810A;

// Export types (the document type numbers).
constexpr int kExportRaw = 1;
constexpr int kExportJpeg = 2;
constexpr int kExportTiff = 3;

// The temporary folder (XpGetSpecialFolder), not created when missing.
constexpr int kTemporaryFolder = 0;

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code) {
    return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true));
}

// A writer of the export parameters' type, not updating the document;
// empty for a type other than 1, 2, 3.
XpSharedPtr<ZfDocumentWriter> NewExportWriter(const ZfExportParameters& parameters) {
    const int colorSpace = parameters.GetColorSpace();
    switch (parameters.GetType()) {
    case kExportRaw: return XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterWJX(0, colorSpace));
    case kExportJpeg:
        return XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterJPEG(
            0, colorSpace, ZfDocumentController::JpegQualityOfStep(parameters.GetQuality())));
    case kExportTiff:
        return XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterTIFF(0, colorSpace, parameters.GetBitCount()));
    default: return XpSharedPtr<ZfDocumentWriter>();
    }
}

void PostSaveError(const XpSharedPtr<ZfDocument>& document, int result) {
    auto* error = new ZfNotificationError(document, zfCommandKindSave, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(error);
    error->SetMessage(ZfGetErrorString(static_cast<unsigned>(result), document->GetName().c_str()));
    ZfPostNotification(notification);
}

} // namespace

int ZfDocumentController::Save(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfDocumentWriter>& writer,
                               const XpString& path) {
    if (!IsValidDocument(document)) return kResultInvalid;
    XpSingleLock operation(document->GetLock());
    int result = 0;
    XpSharedPtr<ZfDocumentWriter> previous = document->GetWriter();
    // A writer that is only reporting its outcome (heard by the caller,
    // perhaps) is waited for; one that still saves refuses the new save.
    if (previous.get() != nullptr && !previous->WaitUnlessSaving()) {
        result = kResultSaveRunning;
    } else if (writer.get() == nullptr) {
        result = ZfDocumentWriter::kResultNoDocument;
    } else {
        // Nothing converts the document's pixmaps while its save starts.
        (void)CancelConversions(document, kZfWorkingImage, 1);
        (void)CancelConversions(document, kZfSecondPaneImage, 1);
        document->SetWriter(writer);
        result = writer->Start(document, path);
    }
    if (result != 0) PostSaveError(document, result);
    return result;
}

int ZfDocumentController::SaveRaw(int update, const XpSharedPtr<ZfDocument>& document, const XpString& path,
                                  int colorSpace) {
    if (!IsValidDocument(document)) return kResultInvalid;
    return Save(document, XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterWJX(update, colorSpace)), path);
}

int ZfDocumentController::JpegQualityOfStep(int step) {
    static const char* const kKeys[] = {"Strings/Quality/LowValue", "Strings/Quality/MiddleValue",
                                        "Strings/Quality/HighValue", "Strings/Quality/MaxValue"};
    constexpr int kHighStep = 2;
    const char* key = step >= 0 && step < 4 ? kKeys[step] : kKeys[kHighStep];
    const long quality = std::atol(ZfGetString(key).c_str());
    return quality > 0 ? static_cast<int>(quality) : kDefaultJpegQuality;
}

int ZfDocumentController::SaveJPEG(int update, const XpSharedPtr<ZfDocument>& document, const XpString& path,
                                   int colorSpace, int quality) {
    if (!IsValidDocument(document)) return kResultInvalid;
    return Save(document,
                XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterJPEG(update, colorSpace, JpegQualityOfStep(quality))),
                path);
}

int ZfDocumentController::SaveTIFF(int update, const XpSharedPtr<ZfDocument>& document, const XpString& path,
                                   int colorSpace, int bitCount) {
    if (!IsValidDocument(document)) return kResultInvalid;
    return Save(document, XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterTIFF(update, colorSpace, bitCount)), path);
}

int ZfDocumentController::Export(const XpSharedPtr<ZfDocument>& document, const XpString& path,
                                 const ZfExportParameters& parameters) {
    if (!IsValidDocument(document)) return kResultInvalid;
    const XpSharedPtr<ZfDocumentWriter> writer = NewExportWriter(parameters);
    if (writer.get() == nullptr) return kResultInvalid;
    return Save(document, writer, path);
}

int ZfDocumentController::ExportToTemporaryFile(const XpSharedPtr<ZfDocument>& document,
                                                const ZfExportParameters& parameters, XpString& path) {
    path = XpString();
    if (!IsValidDocument(document)) return kResultInvalid;
    const int type = parameters.GetType();
    const XpSharedPtr<ZfDocumentWriter> writer = NewExportWriter(parameters);
    if (writer.get() == nullptr) return kResultInvalid;
    const XpString folder = XpGetSpecialFolder(kTemporaryFolder, false);
    // The temporary folder may be shared: a name is ours only once we
    // created the file ourselves (exclusively, no link followed). The
    // writer then replaces that empty file, or removes it when its save
    // does not complete.
    for (long counter = 1; counter <= 99999; ++counter) {
        char name[32];
        std::snprintf(name, sizeof name, "EXP%05ld", counter);
        const XpString candidate = ZfDocumentManager::GetExportPath(XpPathAppend(folder, name), type);
        XpFile file(candidate);
        const int opened = file.Open(XP_FILE_WRITE | XP_FILE_EXCLUSIVE);
        if (opened == kResultNameTaken) continue;
        if (opened != 0) return opened;
        (void)file.Close();
        path = candidate;
        writer->SetClaimedTarget();
        const int result = Save(document, writer, candidate);
        if (result != 0) (void)std::remove(candidate.c_str());  // the writer never ran
        return result;
    }
    return kResultNameTaken;
}

int ZfDocumentController::CloseDocument(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    ZfDocumentManager* manager = ZfGetDocumentManager();
    // A running save is cancelled; its thread is waited for when the last
    // pointer to the writer goes, outside the operation lock (the thread may
    // need that lock to cancel its conversion).
    XpSharedPtr<ZfDocumentWriter> writer = document->GetWriter();
    if (writer.get() != nullptr) (void)writer->Cancel();
    bool wasFront = false;
    {
        XpSingleLock operation(document->GetLock());
        (void)CancelConversions(document, kZfWorkingImage, 1);
        (void)CancelConversions(document, kZfSecondPaneImage, 1);
        {
            ZfDocumentWriteGuard write(document);
            document->SetLoaded(false);
            document->GetCommandHistory()->Clear();
            for (int index = 0; index < kZfDocumentImageCount; ++index) {
                ZfImage* image = document->GetImage(index);
                image->Clear();
                image->SetConvertTransaction(XpSharedPtr<ZfTransaction>());
                image->SetHistogramTransaction(XpSharedPtr<ZfTransaction>());
            }
        }
        if (manager != nullptr) {
            wasFront = manager->GetActiveDocument().get() == document.get();
            (void)manager->RemoveDocument(document);
        }
    }
    ZfPostNotification(Internal(document, zfNotifyDocumentClosed));
    if (wasFront && manager != nullptr) {
        XpSharedPtr<ZfDocument> front = manager->GetActiveDocument();
        if (front.get() != nullptr) ZfPostNotification(Internal(front, zfNotifyDocumentActivated));
    }
    writer = XpSharedPtr<ZfDocumentWriter>();
    return 0;
}
