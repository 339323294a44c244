// ZmDocument: opening and closing, the edited state, command validation and
// the edit and view commands of an image window.
#import <AppKit/AppKit.h>

#include "ZmDocument.h"

#include <memory>
#include <string>

#include "PlatformContextMenu.h"
#include "PlatformMainThread.h"
#include "PlatformPrinters.h"
#include "PrintDialogController.h"
#include "SavePanelView.h"
#include "XpAutoreleasePool.h"
#include "XpIniElement.h"
#include "ZbPasteboardType.h"
#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfCommandRotate.h"
#include "ZfCommandUnfinished.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfView.h"
#include "ZmCommandTags.h"
#include "ZmDocumentController.h"
#include "ZmLayoutLoader.h"
#include "ZmWindowController.h"

namespace {

// At most this many steps are offered by a multi-step menu.
constexpr int kMultiStepItems = 10;
// The pop-up menu opens this far left of the button that asked for it.
constexpr CGFloat kMultiStepMenuOffset = 46.0;
// Delay of the refresh of the command tags after the window loaded.
constexpr NSTimeInterval kCheckCommandDelay = 0.01;
// The platform's change-count values: a change done, the changes cleared.
constexpr int kChangeDone = 0;
constexpr int kChangeCleared = 2;
// Code of the warnings of this file (the paste's operation code).
constexpr int kWarningCode = zfCommandKindPasteParameters;
// Code of the warning that no printer is set up (the print operation's).
constexpr int kPrintWarningCode = 10004;

// What the document's view settings and information say, read in one go.
struct ViewState {
    bool twoPane = false;
    bool imageZeroShared = false;
    int overRange = 0;
    int zoomMode = 0;
    bool canZoomIn = false;
    bool canZoomOut = false;
    int workingColorSpace = 0;
};

ViewState ReadViewState(const XpSharedPtr<ZfDocument>& document) {
    ViewState state;
    if (document.get() == nullptr) return state;
    ZfDocumentReadGuard lock(document);
    const ZfViewSettings* settings = document->GetViewSettings();
    state.twoPane = settings->IsTwoPane();
    state.overRange = settings->GetOverRangeDisplay();
    state.zoomMode = settings->GetZoomMode();
    state.canZoomIn = settings->CanZoomIn();
    state.canZoomOut = settings->CanZoomOut();
    state.imageZeroShared = document->GetImage(kZfWorkingImage)->IsShared();
    state.workingColorSpace = document->GetImageInformation()->GetWorkingColorSpace();
    return state;
}

// The kind a command is named by: a drag wrapper goes by the command it
// wraps.
int NamedKind(const XpSharedPtr<ZfCommand>& command) {
    if (command.get() == nullptr) return 0;
    const int kind = command->GetKind();
    if (kind != zfCommandKindUnfinished) return kind;
    ZfCommandUnfinished* wrapper = dynamic_cast<ZfCommandUnfinished*>(command.get());
    XpSharedPtr<ZfCommand> wrapped = wrapper != nullptr ? wrapper->GetCommand() : XpSharedPtr<ZfCommand>();
    return wrapped.get() != nullptr ? wrapped->GetKind() : kind;
}

// The name of a command kind in the section "Commands" (key: kind - 10000).
NSString* CommandName(const XpSharedPtr<ZfCommand>& command) {
    const std::string key = std::to_string(NamedKind(command) - 10000);
    return ZfGetString("Commands", key.c_str()).GetNSString();
}

void CheckCommandUI(id sender) { [ZmGetApplication() _checkCommandUI:sender]; }

// A warning about the document with the text of `key` and the operation
// code `code`; not waited for.
void PostWarning(const XpSharedPtr<ZfDocument>& document, const char* key, int code = kWarningCode) {
    XpSharedPtr<ZfNotification> warning(new ZfNotificationWarning(document, code, XpSharedPtr<ZfObject>()));
    static_cast<ZfNotificationWarning*>(warning.get())->SetMessage(ZfGetString(key));
    ZfPostNotification(warning);
}

// A settings-tree root, deleted with the scope.
struct RootDeleter {
    void operator()(XpIniDict* root) const { XpIniDict::DeleteRoot(root); }
};
using RootPtr = std::unique_ptr<XpIniDict, RootDeleter>;

} // namespace

@implementation ZmDocument

// ---- Life cycle ----

- (id)init {
    self = [super init];
    if (self != nil) {
        m_pMembers = new MyDocumentMembers();
        m_pViewDocument = new ZfView();
        m_pViewDocument->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
        m_pViewDocument->StartObserving();
    }
    return self;
}

// The framework reports why a file could not be read, so the platform's own
// "Load failed" panel is left out; the document is dropped all the same.
- (id)initWithContentsOfFile:(NSString*)fileName ofType:(NSString*)fileType {
    self = [self init];
    if (self == nil) return nil;
    [self setFileType:fileType];
    [self setFileName:fileName];
    if (![self readFromFile:fileName ofType:fileType]) {
        [self release];
        return nil;
    }
    return self;
}

- (void)dealloc {
    if (m_pViewDocument != nullptr) {
        // The view model is deleted later, by a dispatcher: it lets go of
        // the document now.
        m_pViewDocument->SetDocument(XpSharedPtr<ZfDocument>());
        m_pViewDocument->Dispose();
    }
    m_pViewDocument = nullptr;
    delete m_pMembers;
    m_pMembers = nullptr;
    [super dealloc];
}

- (NSString*)windowNibName {
    return @"ZmDocument";
}

- (void)makeWindowControllers {
    if (!ZmLayoutExists(@"MyDocument")) return;
    ZmWindowController* controller = [[ZmWindowController alloc] initWithWindowNibName:@"MyDocument"];
    if (controller == nil) return;
    [self addWindowController:controller];
    [controller release];
}

- (void)windowControllerDidLoadNib:(NSWindowController*)windowController {
    if ([windowController isKindOfClass:[ZmWindowController class]]) {
        ZmWindowController* controller = static_cast<ZmWindowController*>(static_cast<id>(windowController));
        [controller _initialize:m_pMembers];
        m_saveAccessoryView = [controller _saveAccessoryView];
    }
    [super windowControllerDidLoadNib:windowController];
    [NSTimer scheduledTimerWithTimeInterval:kCheckCommandDelay
                                     target:self
                                   selector:@selector(_delayTimerProc:)
                                   userInfo:nil
                                    repeats:NO];
}

- (void)_delayTimerProc:(NSTimer*)timer {
    (void)timer;
    CheckCommandUI(self);
}

- (BOOL)readFromFile:(NSString*)fileName ofType:(NSString*)docType {
    (void)docType;
    if (fileName == nil || m_pMembers->m_pDocument.get() != nullptr) return NO;
    ZfDocumentController* controller = ZfGetDocumentController();
    if (controller == nullptr) return NO;
    int error = 0x8000;
    XpSharedPtr<ZfDocument> document = controller->OpenDocument(XpString(fileName), &error);
    if (document.get() == nullptr || error != 0) return NO;
    m_pMembers->m_pDocument = document;
    m_pViewDocument->SetDocument(document);
    return YES;
}

- (NSData*)dataRepresentationOfType:(NSString*)type {
    (void)type;
    return nil;
}

- (void)close {
    // The window controllers' closing comes back here once; the framework
    // document is ended the first time only.
    [self retain];
    [super close];
    if (!m_closed) {
        m_closed = YES;
        ZfDocumentController* controller = ZfGetDocumentController();
        if (m_pMembers->m_pDocument.get() != nullptr && controller != nullptr)
            (void)controller->CloseDocument(m_pMembers->m_pDocument);
        if (m_pViewDocument != nullptr) {
            m_pViewDocument->Connect(nullptr, nullptr, nullptr);
            m_pViewDocument->SetDocument(XpSharedPtr<ZfDocument>());
        }
        // The save panel keeps its last accessory view after this window
        // has gone: the view keeps no document.
        [[self _saveAccessory] _releaseDocument];
        // The commands were last asked while this document was still the
        // current one (its window closing); with no window left to become
        // main nothing asks again, and the toolbar kept offering them.
        [ZmGetApplication() _checkCommandUI:nil];
    }
    [self release];
}

- (BOOL)isDocumentEdited {
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    return document.get() != nullptr && document->GetCommandHistory()->IsModified() ? YES : NO;
}

- (MyDocumentMembers*)GetZfDocumentPtr {
    return m_pMembers;
}

// ---- The view model's plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr) return NO;
    if ((*notification)->GetCode() != zfNotifyHistoryChanged) return NO;
    XpSharedPtr<ZfDocument> document = (*notification)->GetDocument();
    if (document.get() == nullptr) return NO;
    const int change = document->GetCommandHistory()->IsModified() ? kChangeDone : kChangeCleared;
    platform_layer::PerformOnMainThread(self, @selector(_historyChanged:), [NSNumber numberWithInt:change], false);
    return NO;
}

- (void)UpdateUI {
}

// A step was done, undone or redone, whoever did it (a menu command, a
// palette, a pick in the image view, a step of a drag): the edited state,
// and the controls of the commands that follow the history (the toolbar's
// Undo and Redo and their lists) show it at once, as the menu items do
// when they are next shown.
- (void)_historyChanged:(NSNumber*)change {
    if (m_closed) return;
    [self updateChangeCount:static_cast<NSDocumentChangeType>([change intValue])];
    ZmApplication* application = ZmGetApplication();
    const int tags[] = {kTagSave, kTagUndo, kTagRedo};
    for (int tag : tags) [application _checkCommandUI:self tag:tag];
}

// ---- Command validation ----

- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked {
    (void)sender;
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (tag >= kTagMultiStepFirst && tag <= kTagMultiStepLast) return YES;
    // Every send-to command the Tool menu may offer (the toolbar has
    // buttons for the first three).
    if (tag >= kTagSendToFirst && tag <= kTagSendToLast) return YES;
    switch (tag) {
    case kTagSaveAs:
    case kTagRotateLeft:
    case kTagRotateRight:
        return YES;
    default:
        break;
    }
    if (document.get() == nullptr) {
        // Not read yet: nothing of the document can be offered.
        switch (tag) {
        case kTagSave: case kTagUndo: case kTagRedo: case kTagCopy: case kTagPaste:
        case kTagZoomIn: case kTagZoomOut: case kTagSyncBefore: case kTagSyncAfter:
            *enabled = NO;
            return YES;
        case kTagZoomFit: case kTagZoom100: case kTagTwoPane: case kTagBlackOver: case kTagWhiteOver:
        case kTagOutOfBounds: case kTagColorSpaceSRGB: case kTagColorSpaceAdobeRGB:
            *checked = NO;
            return YES;
        default:
            return NO;
        }
    }
    ZfCommandHistory* history = document->GetCommandHistory();
    const bool raw = document->GetType() == zfDocumentTypeRaw;
    switch (tag) {
    case kTagSave:
        *enabled = history->IsModified() ? YES : NO;
        return YES;
    case kTagUndo:
        *enabled = history->CanUndo() ? YES : NO;
        return YES;
    case kTagRedo:
        *enabled = history->CanRedo() ? YES : NO;
        return YES;
    case kTagCopy:
        *enabled = raw ? YES : NO;
        return YES;
    case kTagPaste: {
        NSString* type = ZmGetDevelopmentParametersPasteboardType();
        NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
        const bool offered = [[pasteboard types] containsObject:type];
        *enabled = raw && offered ? YES : NO;
        return YES;
    }
    default:
        break;
    }
    const ViewState state = ReadViewState(document);
    switch (tag) {
    case kTagZoomIn:
        *enabled = state.canZoomIn ? YES : NO;
        return YES;
    case kTagZoomOut:
        *enabled = state.canZoomOut ? YES : NO;
        return YES;
    case kTagZoomFit:
        *checked = state.zoomMode == zfZoomModeFit ? YES : NO;
        return YES;
    case kTagZoom100:
        *checked = state.zoomMode == zfZoomModeActualSize ? YES : NO;
        return YES;
    case kTagTwoPane:
        *checked = state.twoPane ? YES : NO;
        return YES;
    case kTagBlackOver:
        *checked = (state.overRange & zfOverRangeBlack) != 0 ? YES : NO;
        return YES;
    case kTagWhiteOver:
        *checked = (state.overRange & zfOverRangeWhite) != 0 ? YES : NO;
        return YES;
    case kTagOutOfBounds:
        *checked = (state.overRange & zfOverRangeOutOfBounds) != 0 ? YES : NO;
        return YES;
    case kTagSyncBefore:
    case kTagSyncAfter:
        *enabled = state.twoPane && !state.imageZeroShared ? YES : NO;
        return YES;
    case kTagColorSpaceSRGB:
        *checked = state.workingColorSpace == 1 ? YES : NO;
        return YES;
    case kTagColorSpaceAdobeRGB:
        *checked = state.workingColorSpace == 2 ? YES : NO;
        return YES;
    default:
        return NO;
    }
}

- (NSString*)_laidOutTitle:(BOOL)undo {
    id controller = [NSDocumentController sharedDocumentController];
    if (undo && [controller respondsToSelector:@selector(_getOriginalUndoName)])
        return [static_cast<ZmDocumentController*>(controller) _getOriginalUndoName];
    if (!undo && [controller respondsToSelector:@selector(_getOriginalRedoName)])
        return [static_cast<ZmDocumentController*>(controller) _getOriginalRedoName];
    return undo ? @"Undo" : @"Redo";
}

- (NSString*)_stepTitle:(BOOL)undo {
    NSString* title = [self _laidOutTitle:undo];
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (document.get() == nullptr) return title;
    ZfCommandHistory* history = document->GetCommandHistory();
    XpSharedPtr<ZfCommand> top = undo ? history->GetTopUndoCommand() : history->GetTopRedoCommand();
    if (top.get() == nullptr) return title;
    return [NSString stringWithFormat:@"%@ - %@", title, CommandName(top)];
}

- (NSString*)_undoTitle {
    return [self _stepTitle:YES];
}

- (NSString*)_redoTitle {
    return [self _stepTitle:NO];
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    const int tag = static_cast<int>([item tag]);
    BOOL enabled = YES;
    BOOL checked = NO;
    const BOOL answered = [self _validateCommandUI:item tag:tag isEnabled:&enabled isChecked:&checked];
    if (tag == kTagUndo) [item setTitle:[self _undoTitle]];
    if (tag == kTagRedo) [item setTitle:[self _redoTitle]];
    if (!answered) return [super validateMenuItem:item];
    [item setState:checked ? NSOnState : NSOffState];
    return enabled;
}

// ---- Undo and redo ----

- (void)receiveEditUndo:(id)sender {
    (void)sender;
    ZfDocumentController* controller = ZfGetDocumentController();
    if (controller != nullptr) (void)controller->Undo(m_pMembers->m_pDocument);
    CheckCommandUI(self);
}

- (void)receiveEditRedo:(id)sender {
    (void)sender;
    ZfDocumentController* controller = ZfGetDocumentController();
    if (controller != nullptr) (void)controller->Redo(m_pMembers->m_pDocument);
    CheckCommandUI(self);
}

- (NSMenu*)_multiStepMenu:(BOOL)undo {
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (document.get() == nullptr) return nil;
    ZfCommandHistory* history = document->GetCommandHistory();
    int count = undo ? history->GetUndoCount() : history->GetRedoCount();
    if (count > kMultiStepItems) count = kMultiStepItems;
    if (count <= 0) return nil;
    NSMenu* menu = [[[NSMenu alloc] initWithTitle:@""] autorelease];
    const SEL action = undo ? @selector(_executeMultiUndo:) : @selector(_executeMultiRedo:);
    for (int i = 0; i < count; ++i) {
        XpSharedPtr<ZfCommand> command = undo ? history->GetUndoCommand(i) : history->GetRedoCommand(i);
        if (command.get() == nullptr) continue;
        NSMenuItem* item = [menu addItemWithTitle:CommandName(command) action:action keyEquivalent:@""];
        [item setTarget:self];
        [item setTag:kTagMultiStepFirst + i];
    }
    return menu;
}

- (NSMenu*)_multiUndoMenu {
    return [self _multiStepMenu:YES];
}

- (NSMenu*)_multiRedoMenu {
    return [self _multiStepMenu:NO];
}

// Pops the menu up 46 points left of the sender's frame origin, with a
// mouse event modelled on the event being handled.
- (void)_popUpMultiStepMenu:(NSMenu*)menu sender:(id)sender {
    if (menu == nil) return;
    NSPoint location = NSZeroPoint;
    if ([sender respondsToSelector:@selector(frame)]) location = [static_cast<NSView*>(sender) frame].origin;
    location.x -= kMultiStepMenuOffset;
    NSEvent* current = [NSApp currentEvent];
    NSEvent* event = [NSEvent mouseEventWithType:current != nil ? [current type] : static_cast<NSEventType>(NSLeftMouseDown)
                                        location:location
                                   modifierFlags:current != nil ? [current modifierFlags] : 0
                                       timestamp:current != nil ? [current timestamp] : 0
                                    windowNumber:current != nil ? [current windowNumber] : 0
                                         context:current != nil ? [current context] : nil
                                     eventNumber:current != nil && [current type] <= NSMouseExited
                                                     ? [current eventNumber]
                                                     : 0
                                      clickCount:current != nil && [current type] <= NSMouseExited
                                                     ? [current clickCount]
                                                     : 1
                                        pressure:current != nil && [current type] <= NSMouseExited
                                                     ? [current pressure]
                                                     : 1.0f];
    // Open from the press that asked for it: the release that follows is
    // not taken for a choice, so the list stays until an item is chosen or
    // a click lands outside it.
    platform_layer::PopUpContextMenu(menu, event, nil);
}

- (void)receiveEditMultiUndo:(id)sender {
    [self _popUpMultiStepMenu:[self _multiUndoMenu] sender:sender];
}

- (void)receiveEditMultiRedo:(id)sender {
    [self _popUpMultiStepMenu:[self _multiRedoMenu] sender:sender];
}

- (void)_executeMultiUndo:(id)sender {
    const int steps = static_cast<int>([sender tag]);
    ZfDocumentController* controller = ZfGetDocumentController();
    if (steps > 0 && controller != nullptr) (void)controller->MultiUndo(m_pMembers->m_pDocument, steps);
    CheckCommandUI(self);
}

- (void)_executeMultiRedo:(id)sender {
    const int steps = static_cast<int>([sender tag]);
    ZfDocumentController* controller = ZfGetDocumentController();
    if (steps > 0 && controller != nullptr) (void)controller->MultiRedo(m_pMembers->m_pDocument, steps);
    CheckCommandUI(self);
}

// ---- Copy and paste of development parameters ----

- (void)receiveEditCopy:(id)sender {
    (void)sender;
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (document.get() == nullptr || document->GetType() != zfDocumentTypeRaw) return;
    XpAutoreleasePool pool;
    RootPtr root(XpIniDict::CreateRoot());
    NSData* data = nil;
    if (root != nullptr) {
        (void)document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Write(root.get());
        if (root->SaveToData(&data) != 0) data = nil;
    }
    if (data == nil || [data length] == 0) {
        PostWarning(document, "Warnings/Development/CantCopy");
        return;
    }
    NSString* type = ZmGetDevelopmentParametersPasteboardType();
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    // The data goes with the declaration, so no owner is asked for it later;
    // an owner would be held for the pasteboard beyond its window's life.
    [pasteboard declareTypes:[NSArray arrayWithObject:type] owner:nil];
    [pasteboard setData:data forType:type];
}

// The parameters the general pasteboard offers, read into a new set; null
// when it offers none or they cannot be read.
- (std::unique_ptr<ZfDevelopmentParameters>)_pastedParameters {
    NSString* type = ZmGetDevelopmentParametersPasteboardType();
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    if (![[pasteboard availableTypeFromArray:[NSArray arrayWithObject:type]] isEqualToString:type]) return nullptr;
    NSData* data = [pasteboard dataForType:type];
    if (data == nil) return nullptr;
    RootPtr root(XpIniDict::CreateRoot());
    if (root == nullptr || root->LoadFromData(data) != 0) return nullptr;
    std::unique_ptr<ZfDevelopmentParameters> pasted(new ZfDevelopmentParameters());
    if (pasted->Read(root.get()) != 0) return nullptr;
    return pasted;
}

- (void)receiveEditPaste:(id)sender {
    (void)sender;
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (document.get() == nullptr || document->GetType() != zfDocumentTypeRaw) return;
    XpAutoreleasePool pool;
    std::unique_ptr<ZfDevelopmentParameters> pasted = [self _pastedParameters];
    std::unique_ptr<ZfDevelopmentParameters> target;
    if (pasted != nullptr) target.reset(document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Clone());
    if (target == nullptr) {
        PostWarning(document, "Warnings/Development/CantPaste");
        return;
    }
    target->CopyCurrentSettingsFrom(*pasted);
    XpSharedPtr<ZfCommand> command(
        new ZfCommandDevelopment(document, zfCommandKindPasteParameters, std::move(target)));
    ZfExecuteCommand(command);
    CheckCommandUI(self);
}

// ---- Rotation ----

- (void)receiveEditRotateLeft:(id)sender {
    (void)sender;
    if (m_pMembers->m_pDocument.get() == nullptr) return;
    ZfExecuteCommand(XpSharedPtr<ZfCommand>(new ZfCommandRotateLeft90(m_pMembers->m_pDocument)));
    CheckCommandUI(self);
}

- (void)receiveEditRotateRight:(id)sender {
    (void)sender;
    if (m_pMembers->m_pDocument.get() == nullptr) return;
    ZfExecuteCommand(XpSharedPtr<ZfCommand>(new ZfCommandRotateRight90(m_pMembers->m_pDocument)));
    CheckCommandUI(self);
}

// ---- View commands ----

- (void)receiveViewZoomIn:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController()) (void)controller->ZoomIn(m_pMembers->m_pDocument);
    CheckCommandUI(self);
}

- (void)receiveViewZoomOut:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController()) (void)controller->ZoomOut(m_pMembers->m_pDocument);
    CheckCommandUI(self);
}

- (void)receiveViewZoomFit:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController())
        (void)controller->ToggleZoomFit(m_pMembers->m_pDocument);
    CheckCommandUI(self);
}

- (void)receiveViewZoom100:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController())
        (void)controller->ToggleZoom100(m_pMembers->m_pDocument);
    CheckCommandUI(self);
}

- (void)receiveViewTwoPane:(id)sender {
    (void)sender;
    ZfDocumentController* controller = ZfGetDocumentController();
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (controller == nullptr || document.get() == nullptr) return;
    if (ReadViewState(document).twoPane)
        (void)controller->DisableTwoPane(document);
    else
        (void)controller->EnableTwoPane(document);
}

- (void)receiveViewSyncBefore:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController())
        (void)controller->SyncBeforeAfter(m_pMembers->m_pDocument, 1);
}

- (void)receiveViewSyncAfter:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController())
        (void)controller->SyncBeforeAfter(m_pMembers->m_pDocument, 0);
}

// One warning-colour bit on when it is off, off when it is on.
- (void)_toggleOverRange:(int)bit {
    ZfDocumentController* controller = ZfGetDocumentController();
    const XpSharedPtr<ZfDocument>& document = m_pMembers->m_pDocument;
    if (controller == nullptr || document.get() == nullptr) return;
    if ((ReadViewState(document).overRange & bit) != 0)
        (void)controller->SetOverRangeDisplay(document, 0, bit);
    else
        (void)controller->SetOverRangeDisplay(document, bit, 0);
}

- (void)receiveViewBlackOver:(id)sender {
    (void)sender;
    [self _toggleOverRange:zfOverRangeBlack];
}

- (void)receiveViewWhiteOver:(id)sender {
    (void)sender;
    [self _toggleOverRange:zfOverRangeWhite];
}

- (void)receiveViewOutOfBounds:(id)sender {
    (void)sender;
    [self _toggleOverRange:zfOverRangeOutOfBounds];
}

- (void)receiveViewColorSpacesRGB:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController())
        (void)controller->SetWorkingColorSpace(m_pMembers->m_pDocument, 1);
}

- (void)receiveViewColorSpaceAdobeRGB:(id)sender {
    (void)sender;
    if (ZfDocumentController* controller = ZfGetDocumentController())
        (void)controller->SetWorkingColorSpace(m_pMembers->m_pDocument, 2);
}

// ---- Printing ----

- (void)printDocument:(id)sender {
    (void)sender;
    PrintDialogController* dialog = [PrintDialogController _createWindow];
    if (dialog == nil) return;
    if (platform_layer::PrinterNames().empty()) {
        [dialog release];
        PostWarning(m_pMembers->m_pDocument, "Warnings/Print/Unprepared", kPrintWarningCode);
        return;
    }
    [dialog _initialize:&m_pMembers->m_pDocument];
    [dialog doModal];
    [dialog release];
}

@end
