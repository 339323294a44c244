// ZmDocument: saving. The platform's document class drives the sequence
// (save panel, then the write); the overrides here put the export choices
// into the save panel, convert a WJX file into a WJ2 file beside it on a
// plain save, refuse a target another window has open, write through the
// framework's writers under the progress dialog and keep the platform's
// file name and type in step with the framework document: both go on with
// the file a plain save writes, and with the file of a save as that the
// document reads as its own kind; any other save as exports.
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
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfImageInformation.h"
#include "ZmScreenFrame.h"

namespace {

// The operation code of writing: prompts, warnings and the progress.
constexpr int kCommandWrite = 10003;
// The platform's save operations as the document keeps them.
constexpr int kOperationSave = 0;
constexpr int kOperationSaveAs = 1;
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
    ZfDocumentReadGuard lock(document);
    return document->GetImageInformation()->GetImageColorSpace();
}

// The kind of file a save writes: the save panel's choice for a save as or
// save to, else (and when the panel chose none) the target's extension.
int TypeToWrite(SavePanelView* accessory, int operation, const XpString& target) {
    if (operation != kOperationSave && accessory != nil) {
        const int chosen = [accessory _documentType];
        if (chosen >= ZfExportParameters::kTypeRaw && chosen <= ZfExportParameters::kTypeTiff) return chosen;
    }
    return ZfDocumentManager::GetDocumentTypeFromPath(target);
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
    // With the accessory the panel may be higher than a small screen leaves
    // below the menu bar and the toolbar: its file list gives up the room.
    const CGFloat room = NSHeight(ZmVisibleFrame([savePanel screen]));
    if (room > 0 && [savePanel minSize].height > room)
        [savePanel setMinSize:NSMakeSize([savePanel minSize].width, room)];
    NSRect frame = [savePanel frame];
    if (room > 0 && NSHeight(frame) > room) {
        frame.origin.y += NSHeight(frame) - room;
        frame.size.height = room;
        [savePanel setFrame:frame display:NO];
    }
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
    }
    // A save as goes on with its file only when the document reads it back
    // as its own kind, by the format written and by the name; otherwise it
    // is an export, and the document stays on its own file.
    const int type = document->GetType();
    const bool follows = operation == kOperationSave ||
                         (operation == kOperationSaveAs && TypeToWrite([self _saveAccessory], operation, target) == type &&
                          ZfDocumentManager::GetDocumentTypeFromPath(target) == type);
    m_saveOperationType = operation;
    m_saveFollows = follows ? YES : NO;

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

    // The writer made the file the framework document's (path and name);
    // the history and the platform's document follow.
    if (follows) {
        controller->MarkSaved(document);
        [self setFileName:targetPath];
        NSString* platformType = TypeOfPath(targetPath);
        if (platformType != nil) [self setFileType:platformType];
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
    // No save panel ran for a plain save: the accessory shows the remembered
    // choices and the image's colour space.
    if (m_saveOperationType == kOperationSave)
        [accessory _initialize:nil withDocument:&document withInitialColorSpace:ImageColorSpace(document)];
    const int type = TypeToWrite(accessory, m_saveOperationType, path);
    const int update = m_saveFollows ? 1 : 0;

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
