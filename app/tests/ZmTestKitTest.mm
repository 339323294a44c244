// The application test kit itself: the application it makes, the main
// layout loaded again (the controller it replaces ends its launch), and the
// modal helpers a dialog test relies on (acting inside the session, and the
// guard that ends a session nobody ends).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <vector>

#include "ApplicationController.h"
#include "MasterPalettePanel.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "XpAutoreleasePool.h"
#include "XpRegistry_Mac.h"
#include "XpTestXServer.h"
#include "ZbSettingsTestKit.h"
#include "ZfApplication.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

// The X11 server object's connection (the back end implements it).
@interface GSDisplayServer (ZmTestKitXDisplay)
- (Display*)xDisplay;
@end

namespace {

class ZmTestKitGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        m_panel = xptest::NewTestPanel(NSMakeRect(200, 200, 200, 100));
    }
    void TearDown() override {
        [m_panel close];
        [m_panel release];
    }

    NSPanel* m_panel = nil;
};

TEST_F(ZmTestKitGui, ApplicationIsMadeAsTheProgramMakesIt) {
    EXPECT_TRUE([NSApp isKindOfClass:[ZmApplication class]]);
    EXPECT_EQ(NSApp, zmtest::StartApplication());
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    EXPECT_TRUE([[defaults stringForKey:@"NSMenuInterfaceStyle"] isEqual:@"NSMacintoshInterfaceStyle"]);
    EXPECT_TRUE([defaults boolForKey:@"GSSuppressAppIcon"]);
    // The layout loader is in place: the main layout loads by name.
    zmtest::CloseMainMenu();
    EXPECT_TRUE([NSBundle loadNibNamed:@"MainMenu" owner:NSApp]);
    EXPECT_NE(nil, [NSApp mainMenu]);
}

// Every GUI suite loads the main layout again, whether the application is
// active or not (a window ordered out takes the focus away). A menu replaced
// while its panel waits, hidden by the deactivation, to be shown at the next
// activation must not be reached there once it is gone.
TEST_F(ZmTestKitGui, TheMainLayoutLoadsAgainWhileTheApplicationIsInactive) {
    [NSApp activateIgnoringOtherApps:YES];
    ASSERT_NE(nil, zmtest::LoadMainLayout());
    [NSApp deactivate];
    ASSERT_FALSE([NSApp isActive]);
    NSMenu* replaced = [NSApp mainMenu];
    ASSERT_NE(nil, zmtest::LoadMainLayout());
    EXPECT_NE(replaced, [NSApp mainMenu]);
    [NSApp activateIgnoringOtherApps:YES];
    EXPECT_TRUE([NSApp isActive]);
}

// The layout's controller launched as the program's start launches it (its
// palettes and toolbar), without the browser window; nil when the layout
// did not load.
ApplicationController* LoadAndLaunch() {
    id controller = zmtest::LoadMainLayout();
    if (![controller isKindOfClass:[ApplicationController class]]) return nil;
    XpRegistry* key = ZfOpenRegistryKeyReadWrite("FileBrowser");
    if (key == nullptr) return nil;
    (void)key->SetInt("ShowCmd", 0);
    XpRegCloseKey(key);
    [controller applicationWillFinishLaunching:nil];
    zbtest::RemoveBrowserSetting("ShowCmd");
    return static_cast<ApplicationController*>(controller);
}

// Suites of one process load the main layout again and launch its
// controller. The controller replaced ends what its launch made, as at the
// program's end: its palettes close and give up their frame names (the next
// controller's palettes take them, and read and store under them), its
// palette manager goes (it would follow the next controller's image windows),
// and it no longer answers for the commands' state (the palette commands'
// checks among them).
TEST_F(ZmTestKitGui, ALayoutLoadedAgainEndsTheLaunchOfTheControllerItReplaces) {
    ApplicationController* replaced = LoadAndLaunch();
    ASSERT_NE(nil, replaced);
    ASSERT_NE(nil, [replaced paletteManager]);
    NSWindow* histogram = [[[[[replaced paletteManager] _findPaletteByTag:703] panel] retain] autorelease];
    ASSERT_NE(nil, histogram);
    NSString* name = [[[histogram frameAutosaveName] copy] autorelease];
    ASSERT_GT([name length], 0u);

    ApplicationController* next = LoadAndLaunch();
    ASSERT_NE(nil, next);
    ASSERT_NE(replaced, next);
    EXPECT_EQ(nil, [replaced paletteManager]);
    EXPECT_FALSE([histogram isVisible]);
    EXPECT_EQ(0u, [[histogram frameAutosaveName] length]);
    PaletteManager* palettes = [next paletteManager];
    ASSERT_NE(nil, palettes);
    EXPECT_TRUE([[[[palettes _findPaletteByTag:703] panel] frameAutosaveName] isEqualToString:name]);

    // The master palette's buttons show the next manager's wishes only.
    [ZmGetApplication() _checkCommandUI:nil];
    NSArray* buttons = [[[palettes masterPalettePanel] contentView] subviews];
    int checked = 0;
    for (NSUInteger i = 0; i < [buttons count]; ++i) {
        id button = [buttons objectAtIndex:i];
        if (![button isKindOfClass:[NSButton class]] || [button tag] == 0) continue;
        ++checked;
        const int tag = static_cast<int>([button tag]);
        EXPECT_EQ([palettes _isVisibleByTag:tag] ? NSOnState : NSOffState, [button state]) << tag;
    }
    EXPECT_GT(checked, 0);
}

// The suites that open documents share the main layout's application
// controller; a suite of another kind may load the layout again in the same
// process, and from then on the controller that load made is the one the
// application works with (its palettes follow the image windows). The next
// document test's set-up answers that one.
class ZmTestKitDocumentGui : public zmtest::DocumentGuiTest {};

TEST_F(ZmTestKitDocumentGui, TheNextTestTakesTheControllerOfALayoutLoadedAgain) {
    ASSERT_EQ([NSApp delegate], ApplicationDelegate());
    // Another suite in between.
    ASSERT_NE(nil, zmtest::LoadMainLayout());
    // The next test.
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ([NSApp delegate], ApplicationDelegate());
}

TEST_F(ZmTestKitGui, WorkDoneInsideTheModalSessionEndsIt) {
    bool sawModal = false;
    zmtest::PerformLater([&] {
        sawModal = [NSApp modalWindow] == m_panel;
        zmtest::StopModal(5);
    });
    zmtest::ModalGuard guard;
    EXPECT_EQ(5, [NSApp runModalForWindow:m_panel]);
    EXPECT_TRUE(sawModal);
    EXPECT_FALSE(guard.Fired());
}

TEST_F(ZmTestKitGui, GuardEndsADialogNobodyEnds) {
    zmtest::ModalGuard guard(0.5);
    EXPECT_EQ(zmtest::kModalGuardCode, [NSApp runModalForWindow:m_panel]);
    EXPECT_TRUE(guard.Fired());
}

// A suite of its own, and so a process of its own: its press is the first
// of the process. A press and its release that reach the application
// together, on the bare server most GUI tests use, are served in their
// order: the application reads the back end's mouse settings as it finishes
// launching (read at the first press instead, in a nested run loop, they
// let the release be served first, and a control tracking the press waited
// for good).
TEST(ZmTestKitFirstPressGui, TheFirstPressIsServedBeforeItsRelease) {
    ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
    XpAutoreleasePool pool;
    NSPanel* panel = [xptest::NewTestPanel(NSMakeRect(300, 300, 200, 100)) autorelease];
    [panel orderFront:nil];
    // Mapped before the press is sent: the press goes to the panel.
    Display* display = [GSCurrentServer() xDisplay];
    ASSERT_NE(nullptr, display);
    XSync(display, False);
    const NSRect frame = [panel frame];
    const int x = static_cast<int>(NSMidX(frame));
    const int y = static_cast<int>([[NSScreen mainScreen] frame].size.height - NSMidY(frame));
    ASSERT_TRUE(xptest::PrivateXServer::SendClicks(x, y, 1, 1));
    std::vector<int> seen;
    while (seen.size() < 2) {
        NSEvent* event = [NSApp nextEventMatchingMask:NSLeftMouseDownMask | NSLeftMouseUpMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:xptest::kGuardSeconds]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        if (event == nil) break;
        EXPECT_EQ(panel, [event window]);
        seen.push_back(static_cast<int>([event type]));
    }
    EXPECT_EQ((std::vector<int>{NSLeftMouseDown, NSLeftMouseUp}), seen);
    [panel close];
}

} // namespace
