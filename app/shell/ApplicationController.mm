// ApplicationController: start-up, quit, the browser, the send-to menu, the
// application-wide actions and their validation.
#import <AppKit/AppKit.h>

#include "ApplicationController.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "BatchDialogController.h"
#include "BrowserController.h"
#include "FileUtilForMac.h"
#include "MessageDialogController.h"
#include "MyDocumentMembers.h"
#include "PaletteManager.h"
#include "PlatformApplications.h"
#include "PlatformPromptEvent.h"
#include "PlatformWindowMapping.h"
#include "SettingsDialogController.h"
#include "ToolbarPanel.h"
#include "XpAutoreleasePool.h"
#include "XpDir.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "XpRegistry_Mac.h"
#include "XpResult.h"
#include "ZfApplication.h"
#include "ZfDocument.h"
#include "ZfWaitHelper.h"
#include "ZmCommandTags.h"
#include "ZmControlKit.h"
#include "ZmDocumentController.h"
#include "ZmLaunch.h"

namespace {

const char kConfigurationFile[] = "config.xml";
const char kBrowserKey[] = "FileBrowser";
const char kShowCmd[] = "ShowCmd";
NSString* const kCheckPhotoshop = @"CheckPhotoshop";

// The tools of the tool commands, in tag order (hand, zoom, area select).
constexpr int kToolOfTag[] = {0, 1, 2};

XpString ConfigurationPath(BOOL create) {
    NSString* folder = [FileUtilForMac _getPreferencePath:create];
    return folder != nil ? XpPathAppend(XpString(folder), kConfigurationFile) : XpString();
}

bool SamePath(NSString* a, NSString* b) {
    return a != nil && b != nil && [a caseInsensitiveCompare:b] == NSOrderedSame;
}

// An application is the folder (or desktop entry) the locator answers for
// its own file name.
bool IsApplication(NSString* path) {
    const std::string found = platform_layer::FindApplication([[path lastPathComponent] fileSystemRepresentation]);
    return !found.empty() && SamePath([NSString stringWithUTF8String:found.c_str()], path);
}

// The name a found editor is shown and registered under: an application
// folder's name without ".app", a desktop entry's Name.
NSString* EditorName(NSString* path) {
    if ([[path pathExtension] caseInsensitiveCompare:@"desktop"] == NSOrderedSame) {
        std::string name;
        if (platform_layer::ReadDesktopEntryValue([path fileSystemRepresentation], "Name", &name)) {
            return [NSString stringWithUTF8String:name.c_str()];
        }
        return [[path lastPathComponent] stringByDeletingPathExtension];
    }
    NSString* name = [path lastPathComponent];
    return [[name pathExtension] caseInsensitiveCompare:@"app"] == NSOrderedSame ? [name stringByDeletingPathExtension]
                                                                                 : name;
}

// Sorts an application into the editors or the light editors by its name
// (case-sensitive tests): an editor's name holds "Photoshop" and neither
// "pdate" (its updaters) nor "Help".
void SortEditor(NSString* name, NSString* path, NSMutableArray* photoshops, NSMutableArray* elements) {
    if ([name rangeOfString:@"Photoshop"].location == NSNotFound) return;
    if ([name rangeOfString:@"pdate"].location != NSNotFound || [name rangeOfString:@"Help"].location != NSNotFound) return;
    if ([name rangeOfString:@"Elements"].location != NSNotFound) {
        [elements addObject:path];
    } else {
        [photoshops addObject:path];
    }
}

void RegisterEditor(NSString* path) {
    ZfExportParameters editor;
    editor.SetName(XpString(EditorName(path)));
    editor.SetPath(XpString(path));
    editor.SetType(3);        // TIFF
    editor.SetBitCount(16);
    editor.SetColorSpace(1);  // sRGB
    editor.SetQuality(3);
    ZfGetApplication()->GetConfiguration()->AddRegisteredApplication(editor);
}

// The one message for a name that cannot be opened (it names the file and
// says why), as an error prompt.
void ReportCannotOpen(const XpString& message) {
    auto* error = new ZfNotificationError(XpSharedPtr<ZfDocument>(), zfCommandKindOpen, XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(error);
    error->SetMessage(message);
    ZfPostNotification(notification);
}

// The message of an error of reading a document, with the file's name
// before it when the reader's own text does not name it ("The file is
// damaged": which one, when several were opened together?).
NSString* MessageNamingTheFile(ZfNotification* notification, const XpString& message) {
    NSString* text = message.GetNSString();
    const XpSharedPtr<ZfDocument> document = notification->GetDocument();
    if (notification->GetType() != zfKindError || notification->GetCode() != zfCommandKindOpen ||
        document.get() == nullptr)
        return text;
    const XpString name = document->GetName();
    if (name.IsEmpty() || [text rangeOfString:name.GetNSString()].location != NSNotFound) return text;
    return ZfFormatString("Errors/DocumentRead/CantOpenNamed", name.c_str(), message.c_str()).GetNSString();
}

} // namespace

// The platform's own expansion of "~" reads the account's home, not $HOME.
NSString* ZmFullPathOfName(NSString* name) {
    NSString* path = name;
    if ([name hasPrefix:@"~"]) {
        // "~name" of no account stays a name in the working folder.
        const XpString expanded = XpPathFromUserPath(XpString(name));
        if (!expanded.IsEmpty()) path = expanded.GetNSString();
    }
    if (![path isAbsolutePath]) {
        path = [[[NSFileManager defaultManager] currentDirectoryPath] stringByAppendingPathComponent:path];
    }
    return [path stringByStandardizingPath];
}

// The browser's folder for the open panel.
@interface ApplicationController (ZmBrowserFolder) <ZmBrowserFolderSource>
@end

@implementation ApplicationController (ZmBrowserFolder)

- (NSString*)_browserFolderPath {
    if (m_browserController == nil) return nil;
    const XpString folder = [m_browserController getCurrentFolderPath];
    return folder.IsEmpty() ? nil : folder.GetNSString();
}

@end

@implementation ApplicationController

- (void)awakeFromNib {
    NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
    [defaults setObject:[NSNumber numberWithBool:NO] forKey:@"NSNavLastUserSetHideExtensionButtonState"];
    [defaults setObject:[NSNumber numberWithBool:YES] forKey:@"NSDisabledCharacterPaletteMenuItem"];
    [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
    [m_originalRegisteredApplicationName release];
    m_originalRegisteredApplicationName = nil;
    ZfCreateApplication();
    ZfGetApplication()->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback, static_cast<void*>(self));
}

- (void)dealloc {
    [m_originalRegisteredApplicationName release];
    [m_paletteManager release];
    [m_toolbar release];
    [m_browserController release];
    [super dealloc];
}

- (void)applicationWillFinishLaunching:(NSNotification*)notification {
    (void)notification;
    XpAutoreleasePool pool;
    ZfApplication* application = ZfGetApplication();
    const XpString configuration = ConfigurationPath(NO);
    // A missing or unreadable file leaves the defaults in place.
    if (!configuration.IsEmpty()) (void)application->LoadConfiguration(configuration);

    if (!ZfApplication::IsSupportedPlatform()) {
        auto* warning = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfOperationUnsupportedSystem,
                                                  XpSharedPtr<ZfObject>());
        warning->SetMessage(ZfGetString("Warnings/Platform/NotSupportedPlatform"));
        warning->SetCheckMessage(ZfGetString("Messages/NotDisplayedAgain"));
        warning->SetSignature("NotSupportedPlatform");
        ZfPostNotification(XpSharedPtr<ZfNotification>(warning));
    }

    [self _checkPhotoshop];

    [m_paletteManager release];
    m_paletteManager = [[PaletteManager alloc] init];
    [m_paletteManager _initialize:self];

    [m_toolbar _initialize];
    [m_toolbar _updateToolbar];
    // Regardless: the application is not active yet, and a plain order to
    // the front would place the toolbar below the window holding the X input
    // focus; without a window manager none holds it yet, and the X server
    // refuses that request (an error in the log at every start).
    [m_toolbar orderFrontRegardless];

    [self _updateMenuBar];

    ZmApplication* app = ZmGetApplication();
    [app _addCheckCommandObserver:self];
    [app _addCheckCommandObserver:m_documentController];
    [app _checkCommandUI:self];

    m_browserController = nil;
    if ([self shouldBrowserOpen]) [self openBrowser];
    // Now rather than at the first development of an image.
    ZmLoadToolkitImages();
    // The toolkit's own panels (print, page set-up) show a chosen radio as
    // the program's radios do.
    zmkit::ShowToolkitRadiosDotted();
}

- (BOOL)applicationShouldOpenUntitledFile:(NSApplication*)sender {
    (void)sender;
    return NO;
}

- (void)application:(NSApplication*)sender openFiles:(NSArray*)filenames {
    (void)sender;
    for (NSUInteger i = 0; i < [filenames count]; ++i) {
        id name = [filenames objectAtIndex:i];
        if ([name isKindOfClass:[NSString class]]) (void)[self _openNamedPath:name];
    }
}

- (BOOL)application:(NSApplication*)sender openFile:(NSString*)filename {
    (void)sender;
    return [filename isKindOfClass:[NSString class]] ? [self _openNamedPath:filename] : NO;
}

// Without this the platform handed a folder to the document controller,
// which cannot open one, and showed an empty alert for every name it could
// not open, besides the reader's own message.
- (BOOL)_openNamedPath:(NSString*)name {
    XpAutoreleasePool pool;
    if ([name length] == 0) return NO;
    NSString* path = ZmFullPathOfName(name);
    struct stat status;
    if (::stat([path fileSystemRepresentation], &status) != 0) {
        const unsigned why = errno == EACCES ? XP_E_FILE_ACCESS : XP_E_FILE_NOT_FOUND;
        ReportCannotOpen(
            ZfFormatString("Errors/DocumentRead/CantOpenNamed", [path UTF8String], ZfGetErrorString(why).c_str()));
        return NO;
    }
    if (S_ISDIR(status.st_mode)) {
        [self openBrowser];
        return [m_browserController showFolderAtPath:path];
    }
    NSDocumentController* documents = [NSDocumentController sharedDocumentController];
    if ([documents typeFromFileExtension:[path pathExtension]] == nil) {
        ReportCannotOpen(ZfFormatString("Errors/DocumentRead/NonSupportedFile", [[path lastPathComponent] UTF8String]));
        return NO;
    }
    // A file that cannot be read is reported by its reader.
    return [documents openDocumentWithContentsOfFile:path display:YES] != nil;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
    (void)notification;
    XpAutoreleasePool pool;
    // The palettes store their visibility and folded state as they close.
    [m_paletteManager _closePalettes];
    [self saveBrowserState];
    // The platform ends the process from within its quit, without freeing
    // the application's objects: the browser's threads end here, before the
    // process's static objects (the cell layout's among them) are destroyed
    // under them.
    [m_browserController stopAtQuit];
    ZfApplication* application = ZfGetApplication();
    if (application == nullptr) return;
    const XpString configuration = ConfigurationPath(YES);
    // On failure there is nothing to be done at quit: the next start uses
    // the defaults.
    if (!configuration.IsEmpty()) (void)application->SaveConfiguration(configuration);
}

- (PaletteManager*)paletteManager {
    return m_paletteManager;
}

- (id<ZmPalettes>)palettes {
    return m_paletteManager;
}

- (BrowserController*)browserController {
    return m_browserController;
}

- (ZmDocumentController*)documentController {
    return m_documentController;
}

- (void)_setDocumentController:(ZmDocumentController*)documentController {
    m_documentController = documentController;
}

- (ToolbarPanel*)toolbar {
    return m_toolbar;
}

- (void)_setToolbar:(ToolbarPanel*)toolbar {
    m_toolbar = toolbar;
}

- (void)_orderToolbarFront {
    if ([m_toolbar isVisible]) [m_toolbar orderFrontRegardless];
}

- (void)openBrowser {
    if (m_browserController == nil) {
        m_browserController = [BrowserController _createWindow];
        if (m_browserController != nil) [ZmGetApplication() _addCheckCommandObserver:m_browserController];
    }
    // To the user, also from another virtual desktop.
    platform_layer::BringToCurrentDesktop([m_browserController window]);
    [[m_browserController window] makeKeyAndOrderFront:self];
}

- (BOOL)shouldBrowserOpen {
    XpRegistry* key = ZfOpenRegistryKeyReadOnly(kBrowserKey);
    if (key == nullptr) return YES;
    const BOOL open = key->Exists(kShowCmd) && key->GetInt(kShowCmd) == 0 ? NO : YES;
    XpRegCloseKey(key);
    return open;
}

- (void)saveBrowserState {
    if (m_browserController == nil) return;
    XpRegistry* key = ZfOpenRegistryKeyReadWrite(kBrowserKey);
    if (key == nullptr) return;
    (void)key->SetInt(kShowCmd, [m_browserController isWindowVisible] ? 1 : 0);
    XpRegCloseKey(key);
}

- (void)_updateMenuBar {
    XpAutoreleasePool pool;
    NSMenu* tools = [[[NSApp mainMenu] itemWithTag:kTagToolMenu] submenu];
    if (tools == nil) return;
    if (m_originalRegisteredApplicationName == nil) {
        NSString* laidOut = [[tools itemWithTag:kTagSendToFirst] title];
        m_originalRegisteredApplicationName = [(laidOut != nil ? laidOut : @"") copy];
    }
    for (;;) {
        NSInteger found = -1;
        for (NSInteger i = 0; i < [tools numberOfItems] && found < 0; ++i) {
            const NSInteger tag = [[tools itemAtIndex:i] tag];
            if (tag >= kTagSendToFirst && tag <= kTagSendToLast) found = i;
        }
        if (found < 0) break;
        [tools removeItemAtIndex:found];
    }

    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    const int count = configuration->GetRegisteredApplicationCount();
    if (count <= 0) {
        NSMenuItem* item = [tools addItemWithTitle:m_originalRegisteredApplicationName action:NULL keyEquivalent:@""];
        [item setTag:kTagSendToFirst];
        return;
    }
    // The send-to tags are those of the first five applications.
    for (int j = 0; j < count && kTagSendToFirst + j <= kTagSendToLast; ++j) {
        const XpString name = configuration->GetRegisteredApplication(j)->GetName();
        NSMenuItem* item = [tools addItemWithTitle:ZfFormatString("Strings/SendTo", name.c_str()).GetNSString()
                                            action:@selector(receiveToolSendToRegisteredApplication:)
                                     keyEquivalent:@""];
        [item setTag:kTagSendToFirst + j];
    }
}

- (void)_checkPhotoshop {
    [self _checkPhotoshopInFolders:platform_layer::ApplicationFolders()];
}

- (void)_checkPhotoshopInFolders:(const std::vector<std::string>&)folders {
    XpAutoreleasePool pool;
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    if ([defaults boolForKey:kCheckPhotoshop]) return;

    NSMutableArray* photoshops = [NSMutableArray array];
    NSMutableArray* elements = [NSMutableArray array];
    for (const std::string& folder : folders) {
        [self _enumApplications:[NSString stringWithUTF8String:folder.c_str()] depth:0 photoshops:photoshops elements:elements];
    }
    NSString* question = nil;
    if ([photoshops count] > 0) {
        question = ZfGetString("Messages/FoundPhotoshop").GetNSString();
    } else if ([elements count] > 0) {
        question = ZfGetString("Messages/FoundPhotoshopElements").GetNSString();
    }
    if (question != nil && [self _askToRegisterEditors:question]) {
        if ([photoshops count] > 0) RegisterEditor([photoshops lastObject]);
        if ([elements count] > 0) RegisterEditor([elements lastObject]);
    }
    [defaults setBool:YES forKey:kCheckPhotoshop];
    [defaults synchronize];
}

- (void)_enumApplications:(NSString*)folder
                    depth:(int)depth
               photoshops:(NSMutableArray*)photoshops
                 elements:(NSMutableArray*)elements {
    if (depth > 2 || folder == nil) return;
    XpDir dir{XpString(folder)};
    if (dir.FindFirst() != 0) return;
    for (XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext(); entry.get() != nullptr; entry = dir.FindNext()) {
        XpAutoreleasePool pool;
        const XpString path = entry->GetPath();
        NSString* entryPath = path.GetNSString();
        if (XpDynamicPtrCast<XpAbstractDir>(entry).get() != nullptr && XpIsDirectory(path)) {
            if (IsApplication(entryPath)) {
                SortEditor(XpPathGetFileName(path).GetNSString(), entryPath, photoshops, elements);
            } else {
                [self _enumApplications:entryPath depth:depth + 1 photoshops:photoshops elements:elements];
            }
        } else if ([[entryPath pathExtension] isEqualToString:@"desktop"] && IsApplication(entryPath)) {
            SortEditor(EditorName(entryPath), entryPath, photoshops, elements);
        }
    }
    (void)dir.FindClose();
}

- (BOOL)_askToRegisterEditors:(NSString*)message {
    // The text is an argument, never a format.
    return NSRunAlertPanel(ZfGetString("Strings/ApplicationName").GetNSString(), @"%@",
                           ZfGetString("Strings/Yes").GetNSString(), ZfGetString("Strings/No").GetNSString(), nil,
                           message) == NSAlertDefaultReturn;
}

- (void)_openHelpFile:(NSString*)path {
    if (platform_layer::OpenFileWithDefaultApplication([path fileSystemRepresentation]) != platform_layer::kApplicationOk) {
        NSLog(@"The help page %@ could not be opened", path);
    }
}

- (void)receiveCloseAllDocuments:(id)sender {
    [m_documentController closeAllDocumentsWithDelegate:m_documentController
                                    didCloseAllSelector:@selector(didCloseAllSelector:didCloseAll:contextInfo:)
                                            contextInfo:NULL];
    [[m_browserController window] performClose:sender];
}

- (void)_selectTool:(int)tool {
    (void)ZfGetApplication()->GetDocumentController()->SetTool(tool);
    [ZmGetApplication() _checkCommandUI:self];
}

- (void)receiveToolHand:(id)sender {
    (void)sender;
    [self _selectTool:kToolOfTag[0]];
}

- (void)receiveToolZoom:(id)sender {
    (void)sender;
    [self _selectTool:kToolOfTag[1]];
}

- (void)receiveToolSelectArea:(id)sender {
    (void)sender;
    [self _selectTool:kToolOfTag[2]];
}

- (void)receivePalette:(id)sender {
    [m_paletteManager _toggleVisible:static_cast<int>([sender tag])];
}

- (void)receivePaletteHidePalettes:(id)sender {
    (void)sender;
    [m_paletteManager _showVisiblePalettes:![m_paletteManager _isVisiblePalettes]];
}

- (void)receiveViewToolbar:(id)sender {
    (void)sender;
    if ([m_toolbar isVisible]) {
        [m_toolbar orderOut:self];
    } else {
        [m_toolbar orderFront:self];
    }
    [ZmGetApplication() _checkCommandUI:self];
}

- (void)receiveFileOpenBrowser:(id)sender {
    (void)sender;
    [self openBrowser];
}

- (void)receiveBatch:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    BatchDialogController* dialog = [BatchDialogController _create];
    if (dialog == nil) return;
    std::vector<XpString> files;
    XpString folder;
    if (m_browserController != nil) {
        [m_browserController getSelectedFilePaths:&files];
        folder = [m_browserController getCurrentFolderPath];
    }
    [dialog _setFilePaths:&files];
    [dialog _setFolderPath:&folder];
    [dialog _initialize];
    NSWindow* window = [dialog window];
    if (window != nil) [NSApp runModalForWindow:window];
}

- (void)receiveApplicationSettings:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    SettingsDialogController* dialog = [SettingsDialogController _create];
    NSWindow* window = [dialog window];
    if (window == nil) return;
    if ([NSApp runModalForWindow:window] != 0) {
        [m_toolbar _updateToolbar];
        [self _updateMenuBar];
    }
}

- (void)receiveHelp:(id)sender {
    (void)sender;
    NSString* help = [[NSBundle mainBundle] pathForResource:@"Quillon" ofType:@"html" inDirectory:@"Help"];
    if (help != nil) [self _openHelpFile:help];
}

- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked {
    (void)sender;
    if ([NSApp modalWindow] != nil) {
        *enabled = NO;
        return YES;
    }
    id document = [m_documentController currentDocument];
    switch (tag) {
    case kTagFileOpen:
        return YES;
    case kTagCloseAll:
        *enabled = [[m_documentController documents] count] > 0 || [m_browserController isWindowVisible];
        return YES;
    case kTagViewToolbar:
        *checked = [m_toolbar isVisible];
        return YES;
    case kTagToolHand:
    case kTagToolZoom:
    case kTagToolSelectArea:
        *checked = ZfGetApplication()->GetOperationSettings()->GetTool() == kToolOfTag[tag - kTagToolHand];
        return YES;
    case kTagHidePalettes:
        *enabled = document != nil && [m_paletteManager _isActivePalettes];
        *checked = ![m_paletteManager _isVisiblePalettes];
        return YES;
    default:
        break;
    }
    if (tag >= kTagPaletteFirst && tag <= kTagPaletteLast) {
        if (document == nil) {
            *enabled = NO;
        } else {
            const XpSharedPtr<ZfDocument> framework = ZmGetFrameworkDocument(document);
            if (framework.get() != nullptr) {
                *enabled = [m_paletteManager _isSupportedByTag:tag withDocumentType:framework->GetType()];
            }
        }
        *checked = [m_paletteManager _isVisibleByTag:tag];
        return YES;
    }
    return NO;
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    BOOL enabled = YES;
    BOOL checked = NO;
    (void)[self _validateCommandUI:item tag:static_cast<int>([item tag]) isEnabled:&enabled isChecked:&checked];
    [item setState:checked ? NSOnState : NSOffState];
    return enabled;
}

// A prompt goes to the main thread as a prompt event; the poster waits
// for the answer. Nothing here counts as taken by the window.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr) return NO;
    switch ((*notification)->GetType()) {
    case zfKindInformation:
    case zfKindWarning:
    case zfKindError:
    case zfKindReserved:
        break;
    default:
        return NO;
    }
    ZfWaitablePromptRecord* record = ZfNewWaitablePromptRecord(self, @selector(_processWaitableNotify:), *notification);
    if (!platform_layer::PostPromptEvent(record)) {
        std::fprintf(stderr, "Tervalon: a prompt could not reach the main thread\n");
        delete record;
    }
    return NO;
}

- (void)UpdateUI {
}

- (void)_processWaitableNotify:(NSValue*)value {
    XpAutoreleasePool pool;
    XpSharedPtr<ZfNotification> notification = *static_cast<XpSharedPtr<ZfNotification>*>([value pointerValue]);
    if (auto* prompt = dynamic_cast<ZfNotificationWithPrompt*>(notification.get())) {
        const int type = prompt->GetPromptType();
        NSString* signature = prompt->GetSignature().GetNSString();
        if (prompt->IsWaitable() && prompt->IsAnswered()) {
            // Answered on its way here (by an observer or an automatic
            // answer): the user is not asked what is decided already.
        } else if (ZmIsPromptSuppressed(signature)) {
            (void)prompt->SetAnswer(ZmAutomaticAnswer(type));
        } else if (MessageDialogController* dialog = [MessageDialogController _create]) {
            [dialog _initialize:MessageNamingTheFile(prompt, prompt->GetMessage()) withPromptType:type];
            [dialog _setCheckMessage:prompt->GetCheckMessage().GetNSString() withSignature:signature];
            [dialog _setDefaultButton:prompt->GetDefaultButton()];
            (void)prompt->SetAnswer([dialog _doModal]);
        } else {
            // Without the dialog nobody can answer: the most careful answer
            // the prompt offers, so that its poster does not wait for ever.
            const int answer = (type & zfPromptCancel) != 0 ? zfPromptCancel
                               : (type & zfPromptNo) != 0   ? zfPromptNo
                                                            : ZmAutomaticAnswer(type);
            std::fprintf(stderr, "Tervalon: the message dialog could not be loaded; answered %d to: %s\n", answer,
                         prompt->GetMessage().c_str());
            (void)prompt->SetAnswer(answer);
        }
    }
    [self _processPostErrorNotify:&notification];
}

// An error about reading a document closes the window opened for it, once
// the user has seen the error.
- (void)_processPostErrorNotify:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr) return;
    const int kind = (*notification)->GetType();
    const XpSharedPtr<ZfDocument> document = (*notification)->GetDocument();
    if (!((kind == zfKindError && document.get() != nullptr) || kind == zfKindReserved)) return;
    if ((*notification)->GetCode() != zfCommandKindOpen || document.get() == nullptr) return;
    NSArray* documents = [[[m_documentController documents] copy] autorelease];
    for (NSUInteger i = 0; i < [documents count]; ++i) {
        id candidate = [documents objectAtIndex:i];
        if (ZmGetFrameworkDocument(candidate).get() == document.get()) {
            [candidate close];
            return;
        }
    }
}

@end
