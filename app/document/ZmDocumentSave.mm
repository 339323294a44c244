// ZmDocument: saving. The platform's document class drives the sequence
// (save panel, then the write); the overrides here put the export choices
// into the save panel, convert a WJX file into a WJ2 file beside it on a
// plain save, refuse a target another window has open, write through the
// framework's writers under the progress dialog and keep the platform's
// file name and type in step with the framework document.
//
// Nothing here renames, moves or deletes the file being replaced: the
// framework's writers put the complete new file in its place in one step,
// and the raw writer reads the document's own file while it writes.
#import <AppKit/AppKit.h>

#include "ZmDocument.h"

#include "ProgressDialogController.h"
#include "SavePanelView.h"
#include "XpFile.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfImageInformation.h"
#include "ZmDocumentReadLock.h"

namespace {

// The operation code of writing: prompts, warnings and the progress.
constexpr int kCommandWrite = 10003;
// The platform's save operations as the document keeps them.
constexpr int kOperationSave = 0;
constexpr int kOperationSaveTo = 2;

// The writing step alone, for a raw save.
const ZfViewProgress::ProgressPattern kRawPattern[] = {{kCommandWrite, zfNotifyDocumentSaved, 1.0}};

// Asks the user with OK and Cancel (the application shows the prompt; the
// wait serves the main thread's events). The answer's button bit.
int AskOkCancel(const XpSharedPtr<ZfDocument>& document, const XpString& message) {
    XpSharedPtr<ZfNotification> prompt(new ZfNotificationWarning(document, kCommandWrite, XpSharedPtr<ZfObject>()));
    ZfNotificationWarning* warning = static_cast<ZfNotificationWarning*>(prompt.get());
    warning->SetMessage(message);
    warning->SetPromptType(zfPromptOK | zfPromptCancel);
    ZfPostNotification(prompt);
    if (prompt->WaitForAnswer(-1) != 0) return zfPromptCancel;
    return prompt->GetAnswer();
}

// A warning about the document, not waited for.
void Warn(const XpSharedPtr<ZfDocument>& document, const XpString& message) {
    XpSharedPtr<ZfNotification> warning(new ZfNotificationWarning(document, kCommandWrite, XpSharedPtr<ZfObject>()));
    static_cast<ZfNotificationWarning*>(warning.get())->SetMessage(message);
    ZfPostNotification(warning);
}

// The platform's document type of the path's extension, in any letter case;
// nil when the application has none.
NSString* TypeOfPath(NSString* path) {
    NSString* extension = [path pathExtension];
    if ([extension length] == 0) return nil;
    NSDocumentController* controller = [NSDocumentController sharedDocumentController];
    NSString* type = [controller typeFromFileExtension:extension];
    if (type == nil) type = [controller typeFromFileExtension:[extension lowercaseString]];
    if (type == nil) type = [controller typeFromFileExtension:[extension uppercaseString]];
    return type;
}

int ImageColorSpace(const XpSharedPtr<ZfDocument>& document) {
    ZmDocumentReadLock lock(document.get());
    return document->GetImageInformation()->GetImageColorSpace();
}

} // namespace

@implementation ZmDocument (Saving)

- (SavePanelView*)_saveAccessory {
    return [m_saveAccessoryView isKindOfClass:[SavePanelView class]] ? static_cast<SavePanelView*>(m_saveAccessoryView)
                                                                      : nil;
}

- (void)saveDocument:(id)sender {
    [super saveDocument:sender];
    // A WJX file saved as WJ2 goes on under the new name and type.
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (document.get() == nullptr) return;
    NSString* path = document->GetPath().GetNSString();
    NSString* type = TypeOfPath(path);
    if (type == nil) return;
    [self setFileName:path];
    [self setFileType:type];
}

- (void)runModalSavePanelForSaveOperation:(NSSaveOperationType)saveOperation
                                 delegate:(id)delegate
                          didSaveSelector:(SEL)didSaveSelector
                              contextInfo:(void*)contextInfo {
    (void)delegate;
    (void)didSaveSelector;
    [super runModalSavePanelForSaveOperation:saveOperation
                                    delegate:self
                             didSaveSelector:@selector(documentDidSave:didSave:contextInfo:)
                                 contextInfo:contextInfo];
}

- (BOOL)prepareSavePanel:(NSSavePanel*)savePanel {
    SavePanelView* accessory = [self _saveAccessory];
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (accessory == nil || document.get() == nullptr) return YES;
    [accessory _initialize:savePanel withDocument:&m_pMembers->m_pDocument
        withInitialColorSpace:ImageColorSpace(document)];
    [savePanel setAccessoryView:accessory];
    return YES;
}

- (BOOL)writeWithBackupToFile:(NSString*)fileName
                       ofType:(NSString*)fileType
                saveOperation:(NSSaveOperationType)saveOperation {
    const XpSharedPtr<ZfDocument> document = m_pMembers->m_pDocument;
    ZfDocumentController* controller = ZfGetDocumentController();
    ZfDocumentManager* manager = ZfGetDocumentManager();
    if (document.get() == nullptr || fileName == nil || controller == nullptr || manager == nullptr) return NO;

    int operation = static_cast<int>(saveOperation);
    XpString target(fileName);
    const XpString own = document->GetPath();
    // The own file named in another letter case is a plain save of the own
    // file (never a second file beside it).
    if ([fileName caseInsensitiveCompare:own.GetNSString()] == NSOrderedSame) {
        operation = kOperationSave;
        target = own;
    }

    bool converted = false;
    if (operation == kOperationSave && document->GetType() == zfDocumentTypeRaw &&
        XpPathGetExtension(own).CompareNoCase(".wjx") == 0) {
        if (AskOkCancel(document, ZfGetString("Warnings/DocumentWrite/ConvertWJXtoWJ2")) == zfPromptCancel) return NO;
        target = XpPathAppend(XpPathGetFolder(own), XpPathGetStem(own));
        target += ".WJ2";
        if (XpFileExists(target)) {
            const XpString name = XpPathGetHFSName(target);
            if (AskOkCancel(document, ZfFormatString("Messages/Batch/OverWrite", name.c_str())) == zfPromptCancel)
                return NO;
        }
        converted = true;
    }
    m_saveOperationType = operation;

    XpSharedPtr<ZfDocument> open = manager->FindDocumentByPath(target);
    if (open.get() != nullptr && open.get() != document.get()) {
        // Named as that window shows it (the typed path may differ in case).
        const XpString name = open->GetName();
        Warn(document, ZfFormatString("Warnings/DocumentWrite/DocumentAlreadyOpened", name.c_str()));
        return NO;
    }

    // The target is its own original: nothing is moved aside before the
    // framework's replacement.
    NSString* targetPath = target.GetNSString();
    if (![self writeToFile:targetPath ofType:fileType originalFile:targetPath
             saveOperation:static_cast<NSSaveOperationType>(operation)])
        return NO;
    if (!XpFileExists(target)) return NO;

    if (operation == kOperationSave) controller->MarkSaved(document);
    if (converted) {
        document->SetName(XpPathGetHFSName(target));
        document->SetPath(target);
    }
    if (operation != kOperationSaveTo) {
        [self setFileName:targetPath];
        NSString* type = TypeOfPath(targetPath);
        if (type != nil) [self setFileType:type];
        [self updateChangeCount:NSChangeCleared];
    }
    return YES;
}

- (BOOL)writeToFile:(NSString*)fileName
              ofType:(NSString*)fileType
        originalFile:(NSString*)originalFile
       saveOperation:(NSSaveOperationType)saveOperation {
    // A plain save finds its target writable before the work starts; a
    // missing target is not made here (a failed save leaves no file).
    if (static_cast<int>(saveOperation) == kOperationSave && XpFileExists(XpString(fileName))) {
        XpFile file;
        if (file.Open(XpString(fileName), XP_FILE_READ | XP_FILE_WRITE) == 0) (void)file.Close();
    }
    return [super writeToFile:fileName ofType:fileType originalFile:originalFile saveOperation:saveOperation];
}

- (BOOL)writeToFile:(NSString*)fileName ofType:(NSString*)fileType {
    (void)fileType;
    XpSharedPtr<ZfDocument> document = m_pMembers->m_pDocument;
    ZfDocumentController* controller = ZfGetDocumentController();
    if (document.get() == nullptr || fileName == nil || controller == nullptr) return NO;
    SavePanelView* accessory = [self _saveAccessory];
    if (accessory == nil) return NO;

    const XpString path(fileName);
    int type = 0;
    if (m_saveOperationType != kOperationSave) {
        type = [accessory _documentType];
        if (type < ZfExportParameters::kTypeRaw || type > ZfExportParameters::kTypeTiff) type = 0;
    } else {
        // No save panel ran for a plain save: the accessory shows the
        // remembered choices and the image's colour space.
        [accessory _initialize:nil withDocument:&document withInitialColorSpace:ImageColorSpace(document)];
    }
    if (type == 0) type = ZfDocumentManager::GetDocumentTypeFromPath(path);
    const int update = m_saveOperationType == kOperationSave ? 1 : 0;

    ProgressDialogController* dialog = [ProgressDialogController _createWindow];
    if (dialog == nil) return NO;
    [dialog _initialize];
    [dialog _setCommandType:kCommandWrite];
    [dialog _setDocument:&document];
    [dialog _setLoopCount:1];

    int result = ZfDocumentController::kResultInvalid;
    switch (type) {
    case ZfExportParameters::kTypeRaw:
        [dialog _setProgressPattern:kRawPattern withCount:1];
        result = controller->SaveRaw(update, document, path, [accessory _colorSpace]);
        break;
    case ZfExportParameters::kTypeJpeg:
        result = controller->SaveJPEG(update, document, path, [accessory _colorSpace], [accessory _quality]);
        break;
    case ZfExportParameters::kTypeTiff:
        result = controller->SaveTIFF(update, document, path, [accessory _colorSpace], [accessory _bitCount]);
        break;
    default:
        break;
    }
    // A save that did not start has nothing to end the dialog with (the
    // framework has shown why, where there is a reason to show).
    if (result != 0) {
        [dialog release];
        return NO;
    }
    [dialog _startProgress];
    (void)[NSApp runModalForWindow:[dialog window]];
    const BOOL aborted = [dialog _isAborted];
    [dialog release];
    return aborted ? NO : YES;
}

- (void)documentDidSave:(NSDocument*)document didSave:(BOOL)didSave contextInfo:(void*)contextInfo {
    (void)document;
    (void)contextInfo;
    if (didSave) [[self _saveAccessory] _storeParameter];
}

// The framework has told the user why a save did not happen (a cancelled
// prompt needs no word at all): the platform's own error panel stays away.
- (BOOL)presentError:(NSError*)error {
    (void)error;
    return NO;
}

@end
