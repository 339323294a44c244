// The application controller and the document controller as the main layout
// makes them: the command validator (tags, documents, modal runs), the
// send-to menu, the once-per-user image-editor search over a tree of
// application folders and desktop entries, the browser's "ShowCmd", the
// preferences folder and config.xml at quit, the browser's state stored
// and its core stopped at quit, the help page, the open panel
// and the extension lookup; a start-up error held by the framework until
// the controller plugs in; and the launch's toolbar while no window has the
// input focus.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "FileUtilForMac.h"
#include "PaletteManager.h"
#include "PlatformApplications.h"
#include "RegisterApplicationSettingsWindow.h"
#include "RegisteredApplicationTab.h"
#include "SettingsDialogController.h"
#include "ToolbarPanel.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "XpRegistry_Mac.h"
#include "XpTestSupport.h"
#include "ZbCoreSettings.h"
#include "ZbSettingsTestKit.h"
#include "ZfApplication.h"
#include "ZmApplication.h"
#include "ZmDocumentController.h"
#include "ZmTestKit.h"

// The controller with its two outward seams recorded: the question about
// found editors (answered from `answer`) and the opening of the help page.
@interface ZmRecordingController : ApplicationController {
@public
    std::vector<std::string>* questions;
    std::vector<std::string>* opened;
    std::vector<int>* postedKinds;
    BOOL answer;
}
@end

// The X11 server object's connection (the back end implements it).
@interface GSDisplayServer (ZmTestXDisplay)
- (Display*)xDisplay;
@end

@implementation ZmRecordingController
- (id)init {
    self = [super init];
    if (self != nil) {
        questions = new std::vector<std::string>();
        opened = new std::vector<std::string>();
        postedKinds = new std::vector<int>();
    }
    return self;
}
- (void)dealloc {
    delete questions;
    delete opened;
    delete postedKinds;
    [super dealloc];
}
- (BOOL)_askToRegisterEditors:(NSString*)message {
    questions->push_back([message UTF8String]);
    return answer;
}
- (void)_openHelpFile:(NSString*)path {
    opened->push_back([path UTF8String]);
}
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    postedKinds->push_back((*notification)->GetType());
    return NO;
}
@end

namespace {

// The applications the test's locator knows: file name -> full path.
std::map<std::string, std::string>& KnownApplications() {
    static std::map<std::string, std::string> known;
    return known;
}

std::string TestLocator(const std::string& fileName) {
    auto found = KnownApplications().find(fileName);
    return found != KnownApplications().end() ? found->second : std::string();
}

std::string Text(const char* key) { return ZfGetString(key).c_str(); }

// Counts the X errors "BadWindow" of ConfigureWindow requests, of any
// connection of the process, while it lives; every error is swallowed then.
class ConfigureWindowErrors {
public:
    ConfigureWindowErrors() : m_previous(XSetErrorHandler(&ConfigureWindowErrors::Count)) { s_count = 0; }
    ~ConfigureWindowErrors() { XSetErrorHandler(m_previous); }
    ConfigureWindowErrors(const ConfigureWindowErrors&) = delete;
    ConfigureWindowErrors& operator=(const ConfigureWindowErrors&) = delete;
    int Count() const { return s_count; }

private:
    static int Count(Display*, XErrorEvent* error) {
        if (error->error_code == BadWindow && error->request_code == X_ConfigureWindow) ++s_count;
        return 0;
    }
    static int s_count;
    XErrorHandler m_previous;
};
int ConfigureWindowErrors::s_count = 0;

class ApplicationControllerGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        m_controller = zmtest::LoadMainLayout();
        ASSERT_TRUE([m_controller isKindOfClass:[ApplicationController class]]);
        // (The program's start makes it the shared one; the test kit's start
        // made a plain shared one before the layout.)
        m_documents = [m_controller documentController];
        ASSERT_TRUE([m_documents isKindOfClass:[ZmDocumentController class]]);
        // The launch opens the browser unless told not to; these tests are
        // about the controller, and the browser's "ShowCmd" stays unset.
        XpRegistry* key = ZfOpenRegistryKeyReadWrite("FileBrowser");
        ASSERT_NE(nullptr, key);
        EXPECT_EQ(0, key->SetInt("ShowCmd", 0));
        XpRegCloseKey(key);
        [m_controller applicationWillFinishLaunching:nil];
        zbtest::RemoveBrowserSetting("ShowCmd");
    }

    // A controller of the recording kind working with the layout's document
    // controller.
    ZmRecordingController* RecordingController() {
        ZmRecordingController* controller = [[[ZmRecordingController alloc] init] autorelease];
        [controller _setDocumentController:m_documents];
        return controller;
    }

    // A test that quits removes the preferences folder the quit made (the
    // configuration saved there would be the next launch's).
    void RemovePreferencesMadeAtQuit(NSString* folder, bool hadFolder) {
        if (hadFolder) return;
        (void)std::remove(XpPathAppend(XpString(folder), "config.xml").c_str());
        (void)std::remove([folder fileSystemRepresentation]);
    }

    ApplicationController* m_controller = nil;
    ZmDocumentController* m_documents = nil;
};

TEST_F(ApplicationControllerGui, TheMainLayoutMakesTheControllersAndTheTaggedMenus) {
    EXPECT_EQ(m_documents, [m_controller documentController]);
    NSMenu* main = [NSApp mainMenu];
    NSMenu* edit = [[main itemWithTag:300] submenu];
    ASSERT_NE(nil, edit);
    EXPECT_NE(nil, [edit itemWithTag:301]);
    EXPECT_NE(nil, [edit itemWithTag:302]);
    EXPECT_TRUE([[m_documents _getOriginalUndoName] isEqualToString:[[edit itemWithTag:301] title]]);
    EXPECT_TRUE([[m_documents _getOriginalRedoName] isEqualToString:[[edit itemWithTag:302] title]]);
    NSMenu* tools = [[main itemWithTag:600] submenu];
    ASSERT_NE(nil, tools);
    for (int tag : {601, 602, 603, 604}) EXPECT_NE(nil, [tools itemWithTag:tag]) << tag;

    // Every command tag has its item somewhere in the menus.
    std::vector<int> found;
    std::vector<NSMenu*> menus{main};
    while (!menus.empty()) {
        NSMenu* menu = menus.back();
        menus.pop_back();
        for (NSInteger i = 0; i < [menu numberOfItems]; ++i) {
            NSMenuItem* item = [menu itemAtIndex:i];
            found.push_back(static_cast<int>([item tag]));
            if ([item hasSubmenu]) menus.push_back([item submenu]);
        }
    }
    const std::vector<int> tags = {201,  205,  206,  207,  303,  304,  305,  306,  401,  402,  403,  404,  405,
                                   406,  4071, 4072, 408,  409,  410,  4111, 4112, 501,  502,  503,  504,  505,
                                   506,  507,  509,  5051, 5052, 5053, 5061, 5062, 5063, 5071, 5072, 5073,
                                   5074, 5075, 5076, 5077, 701,  702,  703,  704,  705,  706,  707,  708,  709,
                                   710,  711,  712,  713,  714,  715,  716,  902};
    for (int tag : tags) EXPECT_NE(found.end(), std::find(found.begin(), found.end(), tag)) << tag;
}

TEST_F(ApplicationControllerGui, ValidatorAnswersItsTagsAndDisablesEverythingWhileAModalWindowRuns) {
    struct Case {
        int tag;
        int documents;
        int tool;
        bool answered, enabled, checked;
    } const cases[] = {
        {201, 0, 0, true, true, false},   // open: enabled
        {205, 0, 0, true, false, false},  // close all: nothing open
        {205, 1, 0, true, true, false},   // close all: a document
        {401, 0, 0, true, true, true},    // toolbar: shown at launch
        {601, 0, 1, true, true, false},   // tools: checked by the current tool
        {602, 0, 1, true, true, true},
        {603, 0, 2, true, true, true},
        {701, 0, 0, true, false, true},   // palettes: no document in front; checked by the wish
        {704, 0, 0, true, false, false},
        {716, 0, 0, true, false, false},  // all palettes: not hidden as a group
        {306, 0, 0, false, true, false},  // not this validator's business
        {9999, 0, 0, false, true, false},
    };
    ZfApplication* application = ZfGetApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " documents " << c.documents << " tool " << c.tool);
        NSDocument* document = [[[NSDocument alloc] init] autorelease];
        if (c.documents > 0) [m_documents addDocument:document];
        ASSERT_EQ(0, application->GetDocumentController()->SetTool(c.tool));
        BOOL enabled = YES;
        BOOL checked = NO;
        EXPECT_EQ(c.answered, [m_controller _validateCommandUI:nil tag:c.tag isEnabled:&enabled isChecked:&checked] == YES);
        EXPECT_EQ(c.enabled, enabled == YES);
        EXPECT_EQ(c.checked, checked == YES);

        // A menu item of the tag: the answer shows, an unknown tag stays enabled.
        NSMenuItem* item = [[[NSMenuItem alloc] initWithTitle:@"x" action:NULL keyEquivalent:@""] autorelease];
        [item setTag:c.tag];
        EXPECT_EQ(c.enabled, [m_controller validateMenuItem:item] == YES);
        EXPECT_EQ(c.checked ? NSOnState : NSOffState, [item state]);
        if (c.documents > 0) [m_documents removeDocument:document];
    }

    // While a modal window runs every tag is answered, disabled.
    NSPanel* dialog = [xptest::NewTestPanel(NSMakeRect(200, 200, 200, 80)) autorelease];
    std::vector<int> enabledInside;
    zmtest::PerformLater([&] {
        for (const Case& c : cases) {
            BOOL enabled = YES;
            BOOL checked = NO;
            if ([m_controller _validateCommandUI:nil tag:c.tag isEnabled:&enabled isChecked:&checked] != YES || enabled) {
                enabledInside.push_back(c.tag);
            }
        }
        zmtest::StopModal(1);
    });
    zmtest::ModalGuard guard;
    EXPECT_EQ(1, [NSApp runModalForWindow:dialog]);
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(enabledInside.empty()) << enabledInside.front();
}

TEST_F(ApplicationControllerGui, ToolActionsSetTheToolAndRefreshTheTaggedButtons) {
    NSButton* zoom = [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 30, 30)] autorelease];
    NSButton* hand = [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 30, 30)] autorelease];
    [zoom setTag:602];
    [hand setTag:601];
    [ZmGetApplication() _addCommandObserver:zoom];
    [ZmGetApplication() _addCommandObserver:hand];

    [m_controller receiveToolZoom:nil];
    EXPECT_EQ(1, ZfGetApplication()->GetOperationSettings()->GetTool());
    EXPECT_EQ(NSOnState, [zoom state]);
    EXPECT_EQ(NSOffState, [hand state]);
    [m_controller receiveToolHand:nil];
    EXPECT_EQ(0, ZfGetApplication()->GetOperationSettings()->GetTool());
    EXPECT_EQ(NSOffState, [zoom state]);
    EXPECT_EQ(NSOnState, [hand state]);
    // The application keeps no reference on its observers: the buttons leave
    // its list before the pool frees them.
    [ZmGetApplication() _removeCommandObserver:zoom];
    [ZmGetApplication() _removeCommandObserver:hand];
}

TEST_F(ApplicationControllerGui, SendToItemsFollowTheRegisteredApplications) {
    NSMenu* tools = [[[NSApp mainMenu] itemWithTag:600] submenu];
    ASSERT_NE(nil, tools);
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    // Without registered applications the item shows the layout's title
    // (a copy: the item goes at the next refresh).
    configuration->ClearRegisteredApplications();
    [m_controller _updateMenuBar];
    NSString* laidOut = [[[[tools itemWithTag:604] title] copy] autorelease];
    ASSERT_NE(nil, laidOut);

    // The send-to items of the menu: tag, title, whether it has an action.
    struct Item {
        int tag;
        std::string title;
        bool action;
        bool operator==(const Item& o) const { return tag == o.tag && title == o.title && action == o.action; }
    };
    auto items = [&] {
        std::vector<Item> result;
        for (NSInteger i = 0; i < [tools numberOfItems]; ++i) {
            NSMenuItem* item = [tools itemAtIndex:i];
            if ([item tag] >= 604 && [item tag] <= 608) {
                result.push_back({static_cast<int>([item tag]), [[item title] UTF8String], [item action] != NULL});
            }
        }
        return result;
    };
    auto sendTo = [](const char* name) { return std::string(ZfFormatString("Strings/SendTo", name).c_str()); };
    auto add = [&](const char* name) {
        ZfExportParameters application;
        application.SetName(name);
        application.SetPath("/opt/editor");
        (void)configuration->AddRegisteredApplication(application);
    };

    configuration->ClearRegisteredApplications();
    [m_controller _updateMenuBar];
    EXPECT_EQ((std::vector<Item>{{604, [laidOut UTF8String], false}}), items());

    add("Retouch");
    [m_controller _updateMenuBar];
    EXPECT_EQ((std::vector<Item>{{604, sendTo("Retouch"), true}}), items());

    add("Paint 2");
    [m_controller _updateMenuBar];
    EXPECT_EQ((std::vector<Item>{{604, sendTo("Retouch"), true}, {605, sendTo("Paint 2"), true}}), items());

    configuration->ClearRegisteredApplications();
    [m_controller _updateMenuBar];
    EXPECT_EQ((std::vector<Item>{{604, [laidOut UTF8String], false}}), items());
}

// The settings command runs the dialog; a run in which something was
// applied gives the Tool menu the send-to applications registered there,
// one closed without it leaves the menu alone.
TEST_F(ApplicationControllerGui, SettingsCommandRunsTheDialogAndAnAppliedRunRebuildsTheSendToItems) {
    NSMenu* tools = [[[NSApp mainMenu] itemWithTag:600] submenu];
    ASSERT_NE(nil, tools);
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    configuration->ClearRegisteredApplications();
    [m_controller _updateMenuBar];
    NSString* laidOut = [[[tools itemWithTag:604] title] copy];
    xptest::TempDir dir;
    const std::string viewer = dir.file("Viewer.app");
    ASSERT_EQ(0, XpCreateFolders(viewer.c_str()));

    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply ? "applied" : "cancelled");
        zmtest::ModalGuard guard;
        zmtest::PerformWhen settings([] { return [[[NSApp modalWindow] delegate] isKindOfClass:[SettingsDialogController class]]; }, [&] {
            SettingsDialogController* dialog = [[NSApp modalWindow] delegate];
            RegisteredApplicationTab* tab = [dialog registeredApplicationTab];
            zmtest::PerformLater([&] {
                RegisterApplicationSettingsWindow* window = [tab detailSettingsWindow];
                [window _takeApplicationPath:zmtest::Ns(viewer)];
                [[window buttonOk] performClick:nil];
            });
            [[tab buttonAdd] performClick:nil];
            if (apply) [[dialog buttonApply] performClick:nil];
            [[dialog window] performClose:nil];
        });
        [m_controller receiveApplicationSettings:nil];
        EXPECT_FALSE(guard.Fired());
        EXPECT_TRUE(settings.Acted());
        EXPECT_EQ(apply ? 1 : 0, configuration->GetRegisteredApplicationCount());
        NSString* title = [[tools itemWithTag:604] title];
        EXPECT_EQ(apply ? ZfFormatString("Strings/SendTo", "Viewer").c_str() : std::string([laidOut UTF8String]),
                  std::string([title UTF8String]));
    }
    configuration->ClearRegisteredApplications();
    [m_controller _updateMenuBar];
    [laidOut release];
}

// A tree of application folders and desktop entries below two roots; the
// test's locator knows the applications.
class EditorSearchGui : public ApplicationControllerGui {
protected:
    void SetUp() override {
        ApplicationControllerGui::SetUp();
        platform_layer::SetApplicationLocator(&TestLocator);
    }
    void TearDown() override {
        platform_layer::SetApplicationLocator(nullptr);
        KnownApplications().clear();
    }

    // An application folder (relative to the apps root) the locator knows.
    std::string App(const std::string& relative) {
        const std::string path = m_apps->path() + "/" + relative;
        EXPECT_TRUE(MakeFolders(path));
        KnownApplications()[relative.substr(relative.rfind('/') + 1)] = path;
        return path;
    }
    std::string Desktop(const std::string& fileName, const std::string& name) {
        const std::string path = m_entries->path() + "/" + fileName;
        const std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=editor %f\n";
        EXPECT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end())));
        KnownApplications()[fileName] = path;
        return path;
    }

    std::vector<std::string> Roots() const { return {m_apps->path(), m_entries->path()}; }
    static bool MakeFolders(const std::string& path) { return XpCreateFolders(XpString(path.c_str())) == 0; }

    std::unique_ptr<xptest::TempDir> m_apps;
    std::unique_ptr<xptest::TempDir> m_entries;
};

TEST_F(EditorSearchGui, FindsEditorsThreeLevelsDownAsksOnceAndRegistersOnYes) {
    struct Case {
        std::vector<std::string> apps;  // application folders below the root
        std::vector<std::string> plainFolders;
        std::vector<std::pair<std::string, std::string>> entries;  // desktop file, Name
        const char* question;                                       // null: none asked
        BOOL answer;
        // Registered: display name, and the app folder or entry Name it is.
        std::vector<std::pair<std::string, std::string>> registered;
    } const cases[] = {
        // One question for both kinds; both registered on Yes.
        {{"Photoshop CS.app", "Photoshop Elements 3.app"}, {}, {}, "Messages/FoundPhotoshop", YES,
         {{"Photoshop CS", "Photoshop CS.app"}, {"Photoshop Elements 3", "Photoshop Elements 3.app"}}},
        {{"Photoshop CS.app"}, {}, {}, "Messages/FoundPhotoshop", NO, {}},
        {{"Photoshop Elements 3.app"}, {}, {}, "Messages/FoundPhotoshopElements", YES,
         {{"Photoshop Elements 3", "Photoshop Elements 3.app"}}},
        // Updaters, help, other case and other applications are no editors.
        {{"Photoshop Update.app", "Photoshop Help.app", "photoshop.app", "Preview.app"}, {}, {}, nullptr, YES, {}},
        // Three folder levels below the root are searched, four are not.
        {{"Suite/Tools/Photoshop 7.app"}, {}, {}, "Messages/FoundPhotoshop", YES,
         {{"Photoshop 7", "Suite/Tools/Photoshop 7.app"}}},
        {{"Suite/Tools/More/Photoshop 7.app"}, {}, {}, nullptr, YES, {}},
        // A folder the locator does not know is searched like any folder.
        {{"Suite/Photoshop CS2.app"}, {"Suite/Unknown.app"}, {}, "Messages/FoundPhotoshop", YES,
         {{"Photoshop CS2", "Suite/Photoshop CS2.app"}}},
        // Desktop entries go by their Name.
        {{}, {}, {{"retouch.desktop", "Photoshop Elements 4"}, {"viewer.desktop", "Viewer"}},
         "Messages/FoundPhotoshopElements", YES, {{"Photoshop Elements 4", "Photoshop Elements 4"}}},
    };
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index++);
        // A fresh tree for each case.
        m_apps.reset(new xptest::TempDir);
        m_entries.reset(new xptest::TempDir);
        KnownApplications().clear();
        std::map<std::string, std::string> pathOf;
        for (const std::string& app : c.apps) pathOf[app] = App(app);
        for (const std::string& folder : c.plainFolders) ASSERT_TRUE(MakeFolders(m_apps->path() + "/" + folder));
        for (const auto& entry : c.entries) pathOf[entry.second] = Desktop(entry.first, entry.second);
        configuration->ClearRegisteredApplications();
        [defaults removeObjectForKey:@"CheckPhotoshop"];

        ZmRecordingController* controller = RecordingController();
        controller->answer = c.answer;
        [controller _checkPhotoshopInFolders:Roots()];

        if (c.question == nullptr) {
            EXPECT_TRUE(controller->questions->empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{Text(c.question)}, *controller->questions);
        }
        ASSERT_EQ(static_cast<int>(c.registered.size()), configuration->GetRegisteredApplicationCount());
        for (size_t i = 0; i < c.registered.size(); ++i) {
            ZfExportParameters* editor = configuration->GetRegisteredApplication(static_cast<int>(i));
            EXPECT_EQ(c.registered[i].first, editor->GetName().c_str());
            EXPECT_EQ(pathOf[c.registered[i].second], editor->GetPath().c_str());
            EXPECT_EQ(3, editor->GetType());
            EXPECT_EQ(16, editor->GetBitCount());
            EXPECT_EQ(1, editor->GetColorSpace());
            EXPECT_EQ(3, editor->GetQuality());
        }
        // Asked once per user, whatever was found or answered.
        EXPECT_TRUE([defaults boolForKey:@"CheckPhotoshop"]);
        controller->questions->clear();
        [controller _checkPhotoshopInFolders:Roots()];
        EXPECT_TRUE(controller->questions->empty());
        EXPECT_EQ(static_cast<int>(c.registered.size()), configuration->GetRegisteredApplicationCount());
    }
}

TEST_F(ApplicationControllerGui, ShowCmdOpensTheBrowserUnlessStoredAsZero) {
    struct Case {
        int stored;  // -1: no value
        bool opens;
    } const cases[] = {{-1, true}, {0, false}, {1, true}};  // a first launch has none
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        XpRegistry* key = ZfOpenRegistryKeyReadWrite("FileBrowser");
        ASSERT_NE(nullptr, key);
        if (c.stored >= 0) {
            EXPECT_EQ(0, key->SetInt("ShowCmd", c.stored));
        }
        XpRegCloseKey(key);
        EXPECT_EQ(c.opens, [m_controller shouldBrowserOpen] == YES);

        // No browser was ever made: quitting leaves the value as it was.
        [m_controller saveBrowserState];
        key = ZfOpenRegistryKeyReadOnly("FileBrowser");
        ASSERT_NE(nullptr, key);
        EXPECT_EQ(c.stored >= 0, key->Exists("ShowCmd"));
        if (c.stored >= 0) {
            EXPECT_EQ(c.stored, key->GetInt("ShowCmd"));
        }
        XpRegCloseKey(key);
    }
}

TEST_F(ApplicationControllerGui, FirstLaunchMakesThePreferencesFolderOnlyAtQuit) {
    NSString* folder = [FileUtilForMac _getPreferencePath:NO];
    ASSERT_NE(nil, folder);
    EXPECT_TRUE([[folder lastPathComponent] isEqualToString:@"1.0"]);
    EXPECT_FALSE(XpIsDirectory(XpString(folder))) << "launch made " << [folder UTF8String];

    ZfExportParameters editor;
    editor.SetName("Kept");
    editor.SetPath("/opt/kept");
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    configuration->ClearRegisteredApplications();
    (void)configuration->AddRegisteredApplication(editor);
    [m_controller applicationWillTerminate:nil];

    const XpString file = XpPathAppend(XpString(folder), "config.xml");
    ASSERT_TRUE(XpFileExists(file));
    // What was saved is what the next launch loads.
    configuration->ClearRegisteredApplications();
    ASSERT_EQ(0, ZfGetApplication()->LoadConfiguration(file));
    ASSERT_EQ(1, configuration->GetRegisteredApplicationCount());
    EXPECT_STREQ("Kept", configuration->GetRegisteredApplication(0)->GetName().c_str());
    configuration->ClearRegisteredApplications();
    RemovePreferencesMadeAtQuit(folder, false);
}

// The platform ends the process from within its quit without freeing the
// application's objects: the browser stores its state and its core goes
// (its threads with it) in the terminate notification, not later.
TEST_F(ApplicationControllerGui, QuitStoresTheBrowsersStateThenStopsItsCore) {
    NSString* folder = [FileUtilForMac _getPreferencePath:NO];
    ASSERT_NE(nil, folder);
    const bool hadPreferences = XpIsDirectory(XpString(folder));
    zbtest::ClearBrowserSettings();
    [m_controller openBrowser];
    BrowserController* browser = [m_controller browserController];
    ASSERT_NE(nil, browser);
    ASSERT_NE(nullptr, [browser browserCore]);
    ASSERT_TRUE([browser isWindowVisible]);
    // A slider position is stored when the window closes, not before.
    ZbCoreSettings* settings = ZbCoreSettings::GetInstance();
    const int mode = settings->GetViewMode();
    const int position = static_cast<int>(ZmBrowserSliderRange(mode).min) + 1;
    [browser setSliderPos:position];
    ASSERT_NE(position, settings->GetSliderPos(mode));

    [m_controller applicationWillTerminate:nil];

    XpRegistry* key = ZfOpenRegistryKeyReadOnly("FileBrowser");
    ASSERT_NE(nullptr, key);
    EXPECT_TRUE(key->Exists("ShowCmd") && key->GetInt("ShowCmd") == 1) << "shown at quit";
    XpRegCloseKey(key);
    EXPECT_EQ(position, settings->GetSliderPos(mode)) << "the window's settings stored";
    EXPECT_FALSE([browser isWindowVisible]);
    EXPECT_EQ(nullptr, [browser browserCore]);
    EXPECT_EQ(nullptr, [browser mainViewController]);
    // What the platform does next, closing every window, and a second stop
    // find nothing left to do.
    [[browser window] close];
    [browser stopAtQuit];
    EXPECT_EQ(position, settings->GetSliderPos(mode));

    zbtest::ClearBrowserSettings();
    RemovePreferencesMadeAtQuit(folder, hadPreferences);
}

TEST_F(ApplicationControllerGui, HelpOpensTheBundlesHelpPage) {
    ZmRecordingController* controller = RecordingController();
    [controller receiveHelp:nil];
    ASSERT_EQ(1u, controller->opened->size());
    const std::string& page = controller->opened->front();
    EXPECT_NE(std::string::npos, page.rfind("/Help/Quillon.html")) << page;
    EXPECT_TRUE(XpFileExists(XpString(page.c_str())));
}

TEST_F(ApplicationControllerGui, NoUntitledDocumentAndTheOpenPanelTakesOneFile) {
    EXPECT_FALSE([m_controller applicationShouldOpenUntitledFile:NSApp]);

    NSOpenPanel* panel = [NSOpenPanel openPanel];
    [panel setAllowsMultipleSelection:YES];
    BOOL multipleInside = YES;
    zmtest::PerformWhen cancel([&] { return [NSApp modalWindow] == panel; }, [&] {
        multipleInside = [panel allowsMultipleSelection];
        zmtest::StopModal(NSCancelButton);
    });
    zmtest::ModalGuard guard;
    EXPECT_EQ(NSCancelButton, [m_documents runModalOpenPanel:panel forTypes:[m_documents fileExtensionsFromType:@"JPEG"]]);
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(cancel.Acted());
    EXPECT_FALSE(multipleInside);
}

TEST_F(ApplicationControllerGui, ExtensionsFindTheirTypeWhateverTheirCase) {
    struct Case {
        NSString* extension;
        NSString* type;  // nil: none
    } const cases[] = {
        {@"jpg", @"JPEG"}, {@"Jpg", @"JPEG"}, {@"jPeG", @"JPEG"}, {@"Tif", @"TIFF"}, {@"TIFF", @"TIFF"},
        {@"wJx", @"WJX"},  {@"Wj2", @"WJ2"},  {@"png", nil},      {@"", nil},
    };
    for (const Case& c : cases) {
        NSString* type = [m_documents typeFromFileExtension:c.extension];
        EXPECT_TRUE(c.type == nil ? type == nil : [type isEqualToString:c.type]) << [c.extension UTF8String];
    }
}

TEST_F(ApplicationControllerGui, UndoAndRedoWithoutADocumentShowTheLaidOutTitlesDisabled) {
    NSMenu* edit = [[[NSApp mainMenu] itemWithTag:300] submenu];
    NSMenuItem* undo = [edit itemWithTag:301];
    NSMenuItem* redo = [edit itemWithTag:302];
    NSString* undoTitle = [[[undo title] copy] autorelease];
    [undo setTitle:@"Undo Exposure"];
    [redo setTitle:@"Redo Exposure"];
    EXPECT_FALSE([m_documents validateMenuItem:undo]);
    EXPECT_FALSE([m_documents validateMenuItem:redo]);
    EXPECT_TRUE([[undo title] isEqualToString:undoTitle]);
    EXPECT_TRUE([[redo title] isEqualToString:[m_documents _getOriginalRedoName]]);
    NSMenuItem* about = [[[NSMenuItem alloc] initWithTitle:@"About" action:NULL keyEquivalent:@""] autorelease];
    [about setTag:902];
    EXPECT_TRUE([m_documents validateMenuItem:about]);
}

TEST_F(ApplicationControllerGui, TheAboutBoxRunsModallyUntilOk) {
    NSWindow* shown = nil;
    zmtest::PerformWhen ok([] { return [NSApp modalWindow] != nil; }, [&] {
        shown = [NSApp modalWindow];
        NSArray* views = [[shown contentView] subviews];
        for (NSUInteger i = 0; i < [views count]; ++i) {
            id view = [views objectAtIndex:i];
            if ([view isKindOfClass:[NSButton class]]) [view performClick:nil];
        }
    });
    zmtest::ModalGuard guard;
    [m_documents receiveHelpAboutBox:nil];
    EXPECT_FALSE(guard.Fired());
    EXPECT_NE(nil, shown);
}

// Before the layout: an error posted while nothing was plugged into the
// application object reaches the controller once it plugs in, once. Only
// an application object that was never plugged in holds it: a suite of its
// own, so that no other test of its process plugs in first.
TEST(ApplicationControllerFirstPlugGui, AStartUpErrorPostedBeforeThePlugReachesTheControllerOnce) {
    ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
    ZfCreateApplication();
    auto* error = new ZfNotificationError(XpSharedPtr<ZfDocument>(), 0x8000, XpSharedPtr<ZfObject>());
    error->SetMessage("Can't load Strings.xml");
    ZfPostNotification(XpSharedPtr<ZfNotification>(error));
    // Delivered to the application object (which keeps it) before the plug:
    // the fence follows it on the same queue.
    XpSharedPtr<ZfNotification> fence(
        new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), 1, XpSharedPtr<ZfObject>(), true, true));
    ZfPostNotification(fence);
    ASSERT_TRUE(zmtest::RunUntil([&] { return fence->IsHandled() != 0; }));

    ZmRecordingController* controller = [[[ZmRecordingController alloc] init] autorelease];
    [controller awakeFromNib];
    EXPECT_EQ((std::vector<int>{zfKindError}), *controller->postedKinds);
    ZfGetApplication()->Connect(nullptr, nullptr, nullptr);
}

// Without a window manager (and before any window of the application took
// it) the X server's input focus is the pointer root, not a window: the
// launch still shows the toolbar, and asks the server nothing about a
// window that does not exist.
TEST(ApplicationControllerStartGui, TheLaunchShowsTheToolbarWhileNoWindowHasTheInputFocus) {
    ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
    ApplicationController* controller = zmtest::LoadMainLayout();
    ASSERT_TRUE([controller isKindOfClass:[ApplicationController class]]);
    XpRegistry* key = ZfOpenRegistryKeyReadWrite("FileBrowser");
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(0, key->SetInt("ShowCmd", 0));
    XpRegCloseKey(key);

    // As at a real start: the application becomes active only after the
    // launch (an active one keeps every window it orders in on top itself).
    [NSApp deactivate];
    ASSERT_FALSE([NSApp isActive]);
    Display* display = [GSCurrentServer() xDisplay];
    ASSERT_NE(nullptr, display);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    ASSERT_EQ(static_cast<Window>(PointerRoot), focus);
    {
        ConfigureWindowErrors errors;
        [controller applicationWillFinishLaunching:nil];
        XSync(display, False);
        EXPECT_EQ(0, errors.Count());
    }
    EXPECT_TRUE([[controller toolbar] isVisible]);
    [NSApp activateIgnoringOtherApps:YES];
    zbtest::RemoveBrowserSetting("ShowCmd");
}

} // namespace
