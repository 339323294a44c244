// The palettes and the toolbar with real image windows: which palettes show
// for raw and JPEG documents and in what order, the user's wishes through
// the palette commands, Tab and the image window's activation, the fade
// between the two opacities, the visibility and folded-state defaults
// written at quit and read at the next start, the master palette's buttons,
// Close Window and mouse movement from a palette, the toolbar's grip, its
// tooltips and send-to buttons, and the development view model's end.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "FileUtilForMac.h"
#include "MasterPalettePanel.h"
#include "MyDocumentMembers.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformWindowLevel.h"
#include "TiffEmitter.h"
#include "ToolbarPanel.h"
#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "XpTestXServer.h"
#include "ZfApplication.h"
#include "ZfCommandHistory.h"
#include "ZfConfiguration.h"
#include "ZfDocumentManager.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"
#include "ZmDocument.h"
#include "ZmDocumentController.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// A palette manager that records the palettes the user's side of ordering
// reports (in order, those that came on screen) and counts the calls its
// development view model makes.
@interface ZmRecordingPaletteManager : PaletteManager {
@public
    std::vector<int>* shown;
    std::atomic<int>* callbacks;
}
@end

@implementation ZmRecordingPaletteManager
- (id)init {
    self = [super init];
    if (self != nil) {
        shown = new std::vector<int>();
        callbacks = new std::atomic<int>(0);
    }
    return self;
}
- (void)dealloc {
    delete shown;
    delete callbacks;
    [super dealloc];
}
- (void)_changeCommandUI:(id)panel {
    [super _changeCommandUI:panel];
    PanelData* row = [self _findPaletteById:panel];
    if (row != nil && [panel isVisible]) shown->push_back([row tag]);
}
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    ++*callbacks;
    return [super PostNotification:notification];
}
- (void)UpdateUI {
    ++*callbacks;
    [super UpdateUI];
}
@end

// A main window that records the mouse-moved events it is sent.
@interface ZmMouseMovedWindow : NSWindow {
@public
    std::vector<NSPoint>* moves;
}
@end

@implementation ZmMouseMovedWindow
- (void)sendEvent:(NSEvent*)event {
    if ([event type] == NSMouseMoved && moves != nullptr) moves->push_back([event locationInWindow]);
    [super sendEvent:event];
}
@end

namespace {

bool SameText(NSString* a, NSString* b) { return a != nil && b != nil && [a isEqualToString:b]; }

// The screen's height, for turning window frames into X coordinates.
CGFloat ScreenHeight() { return [[NSScreen mainScreen] frame].size.height; }

// xdotool arguments for a point given in screen coordinates (y up).
std::string X(CGFloat x) { return std::to_string(static_cast<int>(x)); }
std::string Y(CGFloat y) { return std::to_string(static_cast<int>(ScreenHeight() - y)); }

// Presses the left button at `from`, moves to `to` in steps and lets go
// (screen coordinates).
bool Drag(NSPoint from, NSPoint to) {
    if (zmtest::RunProgram({"xdotool", "mousemove", X(from.x), Y(from.y), "mousedown", "1"}) != 0) return false;
    zmtest::DrainEvents();
    for (int step = 1; step <= 4; ++step) {
        const CGFloat x = from.x + (to.x - from.x) * step / 4;
        const CGFloat y = from.y + (to.y - from.y) * step / 4;
        if (zmtest::RunProgram({"xdotool", "mousemove", X(x), Y(y)}) != 0) return false;
        zmtest::DrainEvents();
    }
    if (zmtest::RunProgram({"xdotool", "mouseup", "1"}) != 0) return false;
    zmtest::DrainEvents();
    return true;
}

// The item of the main menu's menus with that target and action; nil when
// there is none.
NSMenuItem* MenuItem(id target, SEL action) {
    NSArray* menus = [[NSApp mainMenu] itemArray];
    for (NSUInteger i = 0; i < [menus count]; ++i) {
        NSMenu* menu = [[menus objectAtIndex:i] submenu];
        const NSInteger index = [menu indexOfItemWithTarget:target andAction:action];
        if (index >= 0) return [menu itemAtIndex:index];
    }
    return nil;
}

const int kAllPalettes[] = {701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 715};

class PaletteManagerGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        m_controller = ApplicationDelegate();
        // The launch makes the palettes and the toolbar (and opens the
        // browser window).
        zmtest::LaunchOnce();
        // A fresh user as far as the palettes go, with a manager of the test's
        // own (the one of an earlier test of this process goes first, so that
        // its palettes give up their names).
        Restart(true);
        ASSERT_NE(nil, m_palettes);
    }

    void TearDown() override {
        zmtest::DocumentGuiTest::TearDown();
        // Nothing to put back when the application did not start.
        if (ZfApplication* application = ZfGetApplication()) {
            application->GetConfiguration()->ClearRegisteredApplications();
            application->GetConfiguration()->SetUseTransparentPalette(false);
        }
    }

    // Quits the palettes as the application does and starts a new manager,
    // as the next run of the program would.
    void Restart(bool freshUser = false) {
        {
            XpAutoreleasePool pool;
            [[m_controller paletteManager] _closePalettes];
            [m_controller _zmtestReplacePaletteManager:nil];
            m_palettes = nil;
        }
        zmtest::DrainEvents();
        if (freshUser) zmtest::ForgetWindowFrames();
        XpAutoreleasePool pool;
        ZmRecordingPaletteManager* manager = [[[ZmRecordingPaletteManager alloc] init] autorelease];
        [manager _initialize:m_controller];
        [m_controller _zmtestReplacePaletteManager:manager];
        m_palettes = manager;
    }

    PaletteBasePanel* Panel(int tag) { return [[m_palettes _findPaletteByTag:tag] panel]; }

    // The tags of the palettes on screen, in tag order.
    std::vector<int> OnScreen() {
        std::vector<int> tags;
        for (int tag : kAllPalettes)
            if ([Panel(tag) isVisible]) tags.push_back(tag);
        return tags;
    }

    // Waits until exactly these palettes are on screen.
    bool WaitForPalettes(const std::vector<int>& tags) {
        return zmtest::RunUntil([&] { return OnScreen() == tags; });
    }

    // Makes the document's window the main window (as a click on it would).
    static bool MakeMain(ZmDocument* document) {
        NSWindow* window = WindowOf(document);
        [window makeKeyAndOrderFront:nil];
        [window makeMainWindow];
        return zmtest::RunUntil([&] { return [window isMainWindow] == YES; });
    }

    ApplicationController* m_controller = nil;
    ZmRecordingPaletteManager* m_palettes = nil;
};

TEST_F(PaletteManagerGui, AFreshUsersFirstRawWindowShowsTheDefaultPalettesInTableOrder) {
    EXPECT_TRUE(OnScreen().empty());
    EXPECT_TRUE([m_palettes _isVisiblePalettes]);
    EXPECT_FALSE([m_palettes _isActivePalettes]);

    ASSERT_NE(nil, Open(Wjx("a.wjx")));
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706})) << OnScreen().size();
    EXPECT_TRUE([m_palettes _isActivePalettes]);
    // They came in table order: master, histogram, navigator, white balance,
    // exposure (each document notification orders the set front again, which
    // brings no palette of its own).
    std::vector<int> firstShown;
    for (int tag : *m_palettes->shown)
        if (std::find(firstShown.begin(), firstShown.end(), tag) == firstShown.end()) firstShown.push_back(tag);
    const std::vector<int> expected = {701, 703, 702, 705, 706};
    EXPECT_EQ(expected, firstShown);
    for (int tag : kAllPalettes) {
        EXPECT_EQ(tag == 704 || tag >= 707 ? NO : YES, [m_palettes _isVisibleByTag:tag]) << tag;
        EXPECT_TRUE([Panel(tag) isFloatingPanel]) << tag;
    }
    // The master palette's buttons show the wishes.
    NSArray* buttons = [[[m_palettes masterPalettePanel] contentView] subviews];
    for (NSUInteger i = 0; i < [buttons count]; ++i) {
        NSButton* button = [buttons objectAtIndex:i];
        if ([button tag] == 0) continue;
        EXPECT_EQ([m_palettes _isVisibleByTag:static_cast<int>([button tag])] ? NSOnState : NSOffState, [button state])
            << [button tag];
    }
}

TEST_F(PaletteManagerGui, ThePaletteSetFollowsTheFrontDocumentsTypeAndKeepsTheWishes) {
    ZmDocument* raw = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, raw);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    // The user adds the tone curve (every type) and the sharpness (raw only).
    [m_palettes _toggleVisible:714];
    [m_palettes _toggleVisible:707];
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706, 707, 714}));

    ZmDocument* jpeg = Open(Jpeg("b.jpg"));
    ASSERT_NE(nil, jpeg);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 714}));
    for (int tag : {705, 706, 707, 714}) EXPECT_TRUE([m_palettes _isVisibleByTag:tag]) << tag;
    // A raw-only palette has nothing to show for a JPEG document.
    EXPECT_FALSE([m_palettes _isSupportedByTag:705 withDocumentType:2]);
    EXPECT_TRUE([m_palettes _isSupportedByTag:714 withDocumentType:2]);
    EXPECT_TRUE([m_palettes _isSupportedByTag:701 withDocumentType:0]);
    EXPECT_FALSE([m_palettes _isSupportedByTag:715 withDocumentType:0]);
    EXPECT_FALSE([m_palettes _isSupportedByTag:799 withDocumentType:1]);
    EXPECT_FALSE([m_palettes _isVisibleByTag:799]);

    ASSERT_TRUE(MakeMain(raw));
    EXPECT_TRUE(WaitForPalettes({701, 702, 703, 705, 706, 707, 714}));

    // The last image window gone, every palette goes; the wishes stay.
    zmtest::CloseAllDocuments();
    EXPECT_TRUE(WaitForPalettes({}));
    EXPECT_FALSE([m_palettes _isActivePalettes]);
    for (int tag : {701, 702, 703, 705, 706, 707, 714}) EXPECT_TRUE([m_palettes _isVisibleByTag:tag]) << tag;
}

TEST_F(PaletteManagerGui, PalettesAndTheToolbarStayAboveWhicheverImageWindowComesForward) {
    ZmDocument* first = Open(Jpeg("a.jpg"));
    ASSERT_NE(nil, first);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703}));
    // A second window, placed over the palettes; then the first and the
    // second window take turns as the main window.
    ZmDocument* second = Open(Jpeg("b.jpg", 320, 240));
    ASSERT_NE(nil, second);
    NSWindow* windows[] = {WindowOf(first), WindowOf(second)};
    [windows[1] setFrameOrigin:[Panel(701) frame].origin];
    NSPanel* toolbar = [m_controller toolbar];
    ASSERT_TRUE([toolbar isVisible]);
    const int floating = platform_layer::WindowLevelForKey(platform_layer::kWindowLevelKeyFloating);
    // The X server's own stacking: every palette and the toolbar above both
    // image windows.
    auto floatingAbove = [&](const char* when) {
        SCOPED_TRACE(when);
        zmtest::DrainEvents();
        const std::vector<unsigned long> stack = zmtest::StackingOrder();
        for (NSWindow* window : windows) {
            const long image = zmtest::StackingIndex(stack, window);
            ASSERT_GE(image, 0);
            EXPECT_LT([window level], floating);
            EXPECT_GT(zmtest::StackingIndex(stack, toolbar), image);
            for (int tag : {701, 702, 703}) {
                EXPECT_EQ(floating, [Panel(tag) level]) << tag;
                EXPECT_GT(zmtest::StackingIndex(stack, Panel(tag)), image) << tag;
            }
        }
    };
    for (ZmDocument* front : {first, second, first}) {
        ASSERT_TRUE(MakeMain(front));
        floatingAbove(front == first ? "first main" : "second main");
    }
    // A click in a palette makes it key; a click back in the main window
    // brings that window forward as the key window again.
    [Panel(701) makeKeyWindow];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [Panel(701) isKeyWindow] == YES; }));
    [windows[0] makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [windows[0] isKeyWindow] == YES; }));
    floatingAbove("main window key again");
}

// File > Show Browser brings the browser window in front of the image
// window that covers it, on the bare X server as under a window manager,
// and gives it the keyboard and the commands. (Ordered in as a plain
// window, it went in just below the window with the X input focus: the
// image window stayed over it.)
TEST_F(PaletteManagerGui, ShowBrowserBringsTheBrowserWindowInFrontOfTheImageWindow) {
    [m_controller openBrowser];
    NSWindow* browser = [[m_controller browserController] window];
    ASSERT_NE(nil, browser);
    ZmDocument* document = Open(Jpeg("cover.jpg", 320, 240));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    [image setFrame:[browser frame] display:YES];
    ASSERT_TRUE(MakeMain(document));
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const std::vector<unsigned long> stack = zmtest::StackingOrder();
        return zmtest::StackingIndex(stack, image) > zmtest::StackingIndex(stack, browser) &&
               zmtest::StackingIndex(stack, browser) >= 0;
    })) << "the image window over the browser window";

    NSMenuItem* item = MenuItem(m_controller, @selector(receiveFileOpenBrowser:));
    ASSERT_NE(nil, item) << "no Show Browser item";
    [[item menu] performActionForItemAtIndex:[[item menu] indexOfItem:item]];
    EXPECT_TRUE(zmtest::RunUntil([&] {
        const std::vector<unsigned long> stack = zmtest::StackingOrder();
        return zmtest::StackingIndex(stack, browser) > zmtest::StackingIndex(stack, image);
    })) << "the browser window in front";
    EXPECT_TRUE(zmtest::RunUntil([&] { return [browser isKeyWindow] && [browser isMainWindow]; }));
}

TEST_F(PaletteManagerGui, PalettesStartSideBySideOnTheScreenAndRememberedFramesAreKeptOnIt) {
    const NSRect visible = [[NSScreen mainScreen] visibleFrame];
    // A fresh user: every palette on the screen, none over another.
    for (int tag : kAllPalettes) {
        const NSRect frame = [Panel(tag) frame];
        EXPECT_TRUE(NSContainsRect(visible, frame)) << tag << " " << [NSStringFromRect(frame) UTF8String];
        for (int other : kAllPalettes) {
            if (other <= tag) continue;
            EXPECT_FALSE(NSIntersectsRect(frame, [Panel(other) frame])) << tag << " and " << other;
        }
    }
    // The tone curve no longer fits below the palette list and the
    // information; the saved settings, which do, stay in that column near
    // the edge instead of following the tone curve further over the image.
    const NSRect savedSettings = [Panel(715) frame];
    EXPECT_DOUBLE_EQ(NSMaxX([Panel(701) frame]), NSMaxX(savedSettings));
    EXPECT_LE(NSMaxY(savedSettings), NSMinY([Panel(704) frame]));

    // Frames left beyond the screen's edges come back onto it at the next
    // start, the same size; one left on the screen stays where it was.
    struct Case {
        int tag;
        NSPoint origin;  // relative to the visible area's corners
        bool beyond;
    } const cases[] = {
        {701, {NSMaxX(visible) + 300, NSMinY(visible) - 400}, true},  // off right and below
        {702, {NSMinX(visible) - 900, NSMaxY(visible) + 50}, true},   // off left and above
        {703, {NSMinX(visible) + 40, NSMaxY(visible) - 10}, true},    // title bar above the top
        {706, {NSMinX(visible) + 200, NSMinY(visible) + 100}, false}, // on the screen
    };
    std::vector<NSSize> sizes;
    for (const Case& c : cases) {
        PaletteBasePanel* panel = Panel(c.tag);
        [panel setFrameOrigin:c.origin];
        [panel saveFrameUsingName:[panel frameAutosaveName]];
        sizes.push_back([panel frame].size);
    }
    Restart();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const NSRect frame = [Panel(c.tag) frame];
        SCOPED_TRACE(testing::Message() << c.tag << " " << [NSStringFromRect(frame) UTF8String]);
        EXPECT_TRUE(NSContainsRect(visible, frame));
        EXPECT_DOUBLE_EQ(sizes[i].width, frame.size.width);
        EXPECT_DOUBLE_EQ(sizes[i].height, frame.size.height);
        if (!c.beyond) {
            EXPECT_DOUBLE_EQ(c.origin.x, frame.origin.x);
            EXPECT_DOUBLE_EQ(c.origin.y, frame.origin.y);
        }
    }
    // Opened, a document shows them there.
    ASSERT_NE(nil, Open(Wjx("a.wjx")));
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    for (const Case& c : cases) EXPECT_TRUE(NSContainsRect(visible, [Panel(c.tag) frame])) << c.tag;
}

TEST_F(PaletteManagerGui, TabHidesThePalettesUntilTabAgainWhateverWindowBecomesMainMeanwhile) {
    ZmDocument* raw = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, raw);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    NSWindow* window = WindowOf(raw);
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));

    ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", "Tab"}));
    ASSERT_TRUE(WaitForPalettes({}));
    EXPECT_FALSE([m_palettes _isVisiblePalettes]);
    for (int tag : {701, 702, 703, 705, 706}) EXPECT_TRUE([m_palettes _isVisibleByTag:tag]) << tag;

    // The browser window becomes main and puts the palettes away; the image
    // window comes back: they stay hidden.
    [m_controller openBrowser];
    NSWindow* browser = [[m_controller browserController] window];
    ASSERT_NE(nil, browser);
    [browser makeMainWindow];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [browser isMainWindow] == YES; }));
    EXPECT_FALSE([m_palettes _isActivePalettes]);
    ASSERT_TRUE(MakeMain(raw));
    EXPECT_TRUE([m_palettes _isActivePalettes]);
    zmtest::DrainEvents();
    EXPECT_TRUE(OnScreen().empty());

    // A palette the user asks for meanwhile shows at once.
    [m_palettes _toggleVisible:709];
    EXPECT_TRUE(WaitForPalettes({709}));
    [m_palettes _toggleVisible:709];
    EXPECT_FALSE([m_palettes _isVisibleByTag:709]);

    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
    ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", "Tab"}));
    EXPECT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    EXPECT_TRUE([m_palettes _isVisiblePalettes]);
}

TEST_F(PaletteManagerGui, FadingStepsTenPercentEveryTickTowardsItsTarget) {
    PaletteBasePanel* panel = Panel(703);
    struct Case {
        int from, to;
        std::vector<int> steps;
    } const cases[] = {
        {70, 100, {80, 90, 100}},
        {100, 70, {90, 80, 70}},
        {75, 100, {85, 95, 100}},
        {100, 65, {90, 80, 70, 65}},
        {100, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        [panel _setAlphaIndirect:c.from];
        EXPECT_DOUBLE_EQ(c.from / 100.0, [panel alphaValue]);
        [panel _startFade:c.to];
        std::vector<int> steps;
        for (int tick = 0; tick < 10 && [panel currentAlpha] != c.to; ++tick) {
            [panel _timerProc:nil];
            steps.push_back([panel currentAlpha]);
            EXPECT_NEAR([panel currentAlpha] / 100.0, [panel alphaValue], 1e-6);
        }
        EXPECT_EQ(c.steps, steps);
    }
}

TEST_F(PaletteManagerGui, WithTransparencyTheMouseRaisesAPaletteToFullOpacityAndLeavingLowersIt) {
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    configuration->SetActivePaletteAlpha(100);
    configuration->SetInactivePaletteAlpha(70);
    PaletteBasePanel* panel = Panel(703);

    // Off: opaque whatever the mouse does.
    configuration->SetUseTransparentPalette(false);
    [m_palettes _updateTransparency:YES];
    EXPECT_DOUBLE_EQ(1.0, [panel alphaValue]);
    EXPECT_TRUE([panel isOpaque]);
    [panel mouseEntered:nil];
    [panel mouseExited:nil];
    EXPECT_EQ(100, [panel targetAlpha]);

    // On: the settings' change applies at once, then the mouse fades.
    configuration->SetUseTransparentPalette(true);
    [m_palettes _updateTransparency:YES];
    EXPECT_NEAR(0.7, [panel alphaValue], 1e-6);
    EXPECT_FALSE([panel isOpaque]);

    ZmDocument* raw = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, raw);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    // The palette's tracking rectangle reports the mouse; the fade runs on
    // its timer.
    [panel mouseEntered:nil];
    EXPECT_EQ(100, [panel targetAlpha]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return [panel alphaValue] > 0.999; }));
    [panel mouseExited:nil];
    EXPECT_EQ(70, [panel targetAlpha]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return std::abs([panel alphaValue] - 0.7) < 1e-6; }));

    // Back off with a fade: every palette heads for opaque.
    configuration->SetUseTransparentPalette(false);
    [m_palettes _updateTransparency:NO];
    EXPECT_TRUE(zmtest::RunUntil([&] { return [panel alphaValue] > 0.999; }));
}

TEST_F(PaletteManagerGui, WishesAndTheFoldedMasterAreStoredByCloseAndComeBackAtTheNextStart) {
    ZmDocument* raw = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, raw);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];

    // The menu hides the histogram and shows the information palette: the
    // wishes change, the defaults are not written yet.
    NSMenuItem* item = [[[NSMenuItem alloc] initWithTitle:@"x" action:NULL keyEquivalent:@""] autorelease];
    [item setTag:703];
    [m_controller receivePalette:item];
    [item setTag:704];
    [m_controller receivePalette:item];
    ASSERT_TRUE(WaitForPalettes({701, 702, 704, 705, 706}));
    EXPECT_FALSE([m_palettes _isVisibleByTag:703]);
    EXPECT_TRUE([m_palettes _isVisibleByTag:704]);
    EXPECT_EQ(nil, [defaults objectForKey:@"NSWindow Visible HistogramPalette"]);

    // The master palette folds.
    MasterPalettePanel* master = [m_palettes masterPalettePanel];
    const NSSize unfolded = [master frame].size;
    [[master buttonResize] performClick:nil];
    EXPECT_TRUE(zmtest::RunUntil([&] { return [master frame].size.width == kMasterPaletteMinimizedWidth; }));
    EXPECT_EQ(nil, [defaults objectForKey:@"NSWindow Minimize MasterPalette"]);

    // Quit: every palette closes and stores its wish. The quit also saves
    // the configuration into the preferences folder, made for it when there
    // was none: both go afterwards (they would be the next launch's).
    NSString* folder = [FileUtilForMac _getPreferencePath:NO];
    ASSERT_NE(nil, folder);
    const bool hadFolder = XpIsDirectory(XpString(folder));
    [m_controller applicationWillTerminate:nil];
    if (!hadFolder) {
        (void)std::remove(XpPathAppend(XpString(folder), "config.xml").c_str());
        (void)std::remove([folder fileSystemRepresentation]);
    }
    EXPECT_EQ(NO, [defaults boolForKey:@"NSWindow Visible HistogramPalette"]);
    EXPECT_EQ(YES, [defaults boolForKey:@"NSWindow Visible InformationPalette"]);
    EXPECT_EQ(YES, [defaults boolForKey:@"NSWindow Visible MasterPalette"]);
    EXPECT_EQ(NO, [defaults boolForKey:@"NSWindow Visible ToneCurvePalette"]);
    EXPECT_EQ(YES, [defaults boolForKey:@"NSWindow Minimize MasterPalette"]);
    // The application then closes every window once more: nothing changes.
    for (int tag : kAllPalettes) [Panel(tag) close];
    EXPECT_EQ(NO, [defaults boolForKey:@"NSWindow Visible HistogramPalette"]);
    EXPECT_EQ(YES, [defaults boolForKey:@"NSWindow Visible InformationPalette"]);
    EXPECT_EQ(YES, [defaults boolForKey:@"NSWindow Visible MasterPalette"]);
    EXPECT_EQ(YES, [defaults boolForKey:@"NSWindow Visible WhiteBalancePalette"]);

    zmtest::CloseAllDocuments();
    Restart();
    EXPECT_FALSE([m_palettes _isVisibleByTag:703]);
    EXPECT_TRUE([m_palettes _isVisibleByTag:704]);
    EXPECT_TRUE([m_palettes _isVisibleByTag:705]);
    EXPECT_FALSE([m_palettes _isVisibleByTag:714]);
    master = [m_palettes masterPalettePanel];
    EXPECT_TRUE([master isMinimized]);
    EXPECT_DOUBLE_EQ(kMasterPaletteMinimizedWidth, [master frame].size.width);
    EXPECT_EQ([NSImage imageNamed:@"PaletteMaximize"], [[master buttonResize] image]);
    ASSERT_NE(nil, Open(Jpeg("b.jpg")));
    EXPECT_TRUE(WaitForPalettes({701, 702, 704}));

    // Unfolding takes the layout's size again.
    [[master buttonResize] performClick:nil];
    EXPECT_TRUE(zmtest::RunUntil([&] { return [master frame].size.width == unfolded.width; }));
    EXPECT_DOUBLE_EQ(unfolded.height, [master frame].size.height);
    EXPECT_EQ([NSImage imageNamed:@"PaletteMinimize"], [[master buttonResize] image]);
}

TEST_F(PaletteManagerGui, MasterButtonsShowAndHideTheirPalettesAndNameThemWhenFolded) {
    ASSERT_NE(nil, Open(Wjx("a.wjx")));
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    MasterPalettePanel* master = [m_palettes masterPalettePanel];
    NSButton* sharpness = [[master contentView] viewWithTag:707];
    ASSERT_NE(nil, sharpness);
    EXPECT_EQ(NSOffState, [sharpness state]);

    [sharpness performClick:nil];
    EXPECT_TRUE(WaitForPalettes({701, 702, 703, 705, 706, 707}));
    EXPECT_EQ(NSOnState, [sharpness state]);
    [sharpness performClick:nil];
    EXPECT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    EXPECT_EQ(NSOffState, [sharpness state]);

    // Folded, each button tells its palette's name; unfolded, none does.
    EXPECT_EQ(nil, [sharpness toolTip]);
    [[master buttonResize] performClick:nil];
    EXPECT_TRUE(SameText([sharpness title], [sharpness toolTip]));
    EXPECT_EQ(nil, [[master buttonResize] toolTip]);
    [[master buttonResize] performClick:nil];
    EXPECT_EQ(nil, [sharpness toolTip]);
}

TEST_F(PaletteManagerGui, CloseWindowInAPaletteClosesTheFrontImageWindow) {
    ZmDocument* jpeg = Open(Jpeg("a.jpg"));
    ASSERT_NE(nil, jpeg);
    ASSERT_TRUE(WaitForPalettes({701, 702, 703}));
    PaletteBasePanel* master = Panel(701);
    [master performClose:nil];
    EXPECT_TRUE(zmtest::RunUntil([] { return [[[NSDocumentController sharedDocumentController] documents] count] == 0; }));
    EXPECT_TRUE(WaitForPalettes({}));
    // Without a document it does nothing.
    [master performClose:nil];
    EXPECT_TRUE([m_palettes _isVisibleByTag:701]);
}

TEST_F(PaletteManagerGui, MouseMovementOutsideAPaletteGoesToTheMainWindow) {
    ZmMouseMovedWindow* main = [[ZmMouseMovedWindow alloc] initWithContentRect:NSMakeRect(100, 100, 400, 300)
                                                                      styleMask:NSTitledWindowMask
                                                                        backing:NSBackingStoreBuffered
                                                                          defer:NO];
    std::vector<NSPoint> moves;
    main->moves = &moves;
    [main makeKeyAndOrderFront:nil];
    [main makeMainWindow];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [main isMainWindow] == YES; }));
    PaletteBasePanel* panel = Panel(703);
    [panel orderFront:nil];
    const NSRect frame = [panel frame];

    auto moved = [&](NSPoint location) {
        return [NSEvent mouseEventWithType:NSMouseMoved
                                  location:location
                             modifierFlags:0
                                 timestamp:0
                              windowNumber:[panel windowNumber]
                                   context:nil
                               eventNumber:0
                                clickCount:0
                                  pressure:0];
    };
    // Inside the palette the event stays there.
    [panel sendEvent:moved(NSMakePoint(10, 10))];
    EXPECT_TRUE(moves.empty());
    // Outside it reaches the main window, in the main window's coordinates.
    [panel sendEvent:moved(NSMakePoint(-30, 20))];
    ASSERT_EQ(1u, moves.size());
    const NSPoint onScreen = NSMakePoint(frame.origin.x - 30, frame.origin.y + 20);
    const NSPoint expected = [main convertScreenToBase:onScreen];
    EXPECT_DOUBLE_EQ(expected.x, moves[0].x);
    EXPECT_DOUBLE_EQ(expected.y, moves[0].y);

    main->moves = nullptr;
    [main orderOut:nil];
    [main release];
}

TEST_F(PaletteManagerGui, QuittingEndsTheDevelopmentViewModelOnce) {
    ASSERT_NE(nullptr, [m_palettes viewDevelopment]);
    ZmDocument* raw = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, raw);
    ASSERT_TRUE(zmtest::RunUntil([&] { return m_palettes->callbacks->load() > 0; }));
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));

    [m_palettes _closePalettes];
    EXPECT_EQ(nullptr, [m_palettes viewDevelopment]);
    const int heard = m_palettes->callbacks->load();
    // A second quit, documents opening and closing: nothing reaches the
    // manager any more, and its release disposes of nothing twice.
    [m_palettes _closePalettes];
    ZmDocument* jpeg = Open(Jpeg("b.jpg"));
    ASSERT_NE(nil, jpeg);
    zmtest::CloseAllDocuments();
    zftest::RecordingObserver recorder;
    ZfGetNotificationManager()->AddObserver(&recorder);
    ASSERT_TRUE(zftest::Drain(recorder));
    EXPECT_EQ(zfObserverRemoved, ZfGetNotificationManager()->RemoveObserver(&recorder));
    EXPECT_EQ(heard, m_palettes->callbacks->load());
    [m_controller _zmtestReplacePaletteManager:nil];
    m_palettes = nil;
    zmtest::DrainEvents();
}

// The development view model's dispatcher asks for a refresh of the
// development palettes, performed later on the main thread; a quit may come
// first, and the view model it ends is deleted by the dispatcher before the
// refresh runs. The refresh then reaches no palette's view of it.
TEST_F(PaletteManagerGui, ARefreshQueuedBeforeTheQuitRunsWithoutTheEndedViewModel) {
    ASSERT_NE(nil, Open(Wjx("a.wjx")));
    ASSERT_TRUE(WaitForPalettes({701, 702, 703, 705, 706}));
    [m_palettes UpdateUI];
    [m_palettes _closePalettes];
    EXPECT_EQ(nullptr, [m_palettes viewDevelopment]);
    // The ordinary dispatcher deletes what was handed over to it after
    // each delivery: past the second sentinel the view model is gone.
    zftest::RecordingObserver recorder;
    ZfGetNotificationManager()->AddObserver(&recorder);
    ASSERT_TRUE(zftest::Drain(recorder));
    ASSERT_TRUE(zftest::Drain(recorder));
    EXPECT_EQ(zfObserverRemoved, ZfGetNotificationManager()->RemoveObserver(&recorder));
    // The refresh runs now.
    zmtest::DrainEvents();
    EXPECT_EQ(nullptr, [m_palettes viewDevelopment]);
}

class ToolbarGui : public PaletteManagerGui {
protected:
    void SetUp() override {
        PaletteManagerGui::SetUp();
        m_toolbar = [m_controller toolbar];
        ASSERT_NE(nil, m_toolbar);
        ASSERT_TRUE([m_toolbar isVisible]);
        // Without a window manager a window ordered in later stays above the
        // toolbar whatever the levels say: the browser window the launch
        // opened goes, so that the mouse reaches the toolbar wherever it is
        // dragged.
        [[[m_controller browserController] window] orderOut:nil];
        m_startFrame = [m_toolbar frame];
    }

    // The toolbar is made once per process: a test that moved it puts it
    // back, so that every test finds it where the launch placed it.
    void TearDown() override {
        if (m_toolbar != nil && !NSEqualRects(m_startFrame, [m_toolbar frame])) {
            [m_toolbar setFrame:m_startFrame display:YES];
            EXPECT_TRUE(zmtest::RunUntil([&] { return NSEqualRects(m_startFrame, [m_toolbar frame]); }));
        }
        PaletteManagerGui::TearDown();
    }

    ToolbarPanel* m_toolbar = nil;
    NSRect m_startFrame = NSZeroRect;
};

TEST_F(ToolbarGui, ItStandsAtTheTopLeftWithTooltipsAndRegisteredButtons) {
    const NSRect visible = [[[NSScreen screens] objectAtIndex:0] visibleFrame];
    const NSRect frame = [m_toolbar frame];
    EXPECT_DOUBLE_EQ(NSMinX(visible), frame.origin.x);
    EXPECT_DOUBLE_EQ(NSMaxY(visible), NSMaxY(frame));
    EXPECT_DOUBLE_EQ(kToolbarHeight, frame.size.height);
    // Docked at the top, it reaches the right edge.
    EXPECT_DOUBLE_EQ(NSMaxX(visible), NSMaxX(frame));
    EXPECT_EQ(0u, [m_toolbar styleMask] & NSTitledWindowMask);
    // Above the image windows, as the palettes are.
    EXPECT_EQ(NSFloatingWindowLevel, [m_toolbar level]);
    EXPECT_EQ(NSFloatingWindowLevel, [Panel(701) level]);

    const struct {
        int tag;
        const char* key;
    } tips[] = {{201, "FileOpen"},   {207, "FileSaveAs"},  {301, "EditUndo"},   {302, "EditRedo"},
                {305, "EditRotateLeft90"}, {306, "EditRotateRight90"}, {402, "ViewZoomIn"}, {403, "ViewZoomOut"},
                {404, "ViewZoomFit"}, {405, "ViewZoom100"}, {601, "ToolHand"}, {602, "ToolZoom"},
                {603, "ToolSelectArea"}};
    for (const auto& tip : tips) {
        NSView* button = [[m_toolbar contentView] viewWithTag:tip.tag];
        ASSERT_NE(nil, button) << tip.tag;
        EXPECT_TRUE(SameText(ZfGetString("Strings/ToolTips", tip.key).GetNSString(), [button toolTip])) << tip.tag;
        EXPECT_GT([[button toolTip] length], 0u) << tip.tag;
    }
    // The current tool's button is checked.
    ASSERT_EQ(0, ZfGetApplication()->GetDocumentController()->SetTool(1));
    [ZmGetApplication() _checkCommandUI:nil];
    EXPECT_EQ(NSOnState, [[[m_toolbar contentView] viewWithTag:602] state]);
    EXPECT_EQ(NSOffState, [[[m_toolbar contentView] viewWithTag:601] state]);

    // Five registered applications: three buttons; then one.
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    configuration->ClearRegisteredApplications();
    for (int i = 0; i < 5; ++i) {
        ZfExportParameters application;
        application.SetName(XpString(("Editor " + std::to_string(i)).c_str()));
        application.SetPath(XpString(m_dir.file("Editor" + std::to_string(i) + ".app").c_str()));
        ASSERT_GE(configuration->AddRegisteredApplication(application), 0);
    }
    [m_toolbar _updateToolbar];
    NSButton* sendTo[] = {[m_toolbar sendToButton:0], [m_toolbar sendToButton:1], [m_toolbar sendToButton:2]};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(604 + i, [sendTo[i] tag]);
        EXPECT_FALSE([sendTo[i] isHidden]) << i;
        EXPECT_TRUE(SameText(zmtest::Ns("Editor " + std::to_string(i)), [sendTo[i] toolTip])) << i;
    }
    EXPECT_EQ(nil, [[m_toolbar contentView] viewWithTag:607]);
    configuration->RemoveRegisteredApplication(4);
    configuration->RemoveRegisteredApplication(3);
    configuration->RemoveRegisteredApplication(2);
    configuration->RemoveRegisteredApplication(1);
    [m_toolbar _updateToolbar];
    EXPECT_FALSE([sendTo[0] isHidden]);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE([sendTo[i] isHidden]) << i;
        EXPECT_EQ(nil, [sendTo[i] toolTip]) << i;
    }
}

TEST_F(ToolbarGui, TheGripDragsItAndTheTopOfTheScreenDocksIt) {
    const NSRect visible = [[NSScreen mainScreen] visibleFrame];
    const NSRect docked = [m_toolbar frame];
    // The gap between the grip and the first button is background too.
    const NSPoint grip = NSMakePoint(docked.origin.x + 6, NSMidY(docked));
    const NSPoint background = NSMakePoint(docked.origin.x + kToolbarGripWidth + 5, NSMidY(docked));

    ASSERT_TRUE(Drag(background, NSMakePoint(background.x + 100, background.y - 200)));
    EXPECT_TRUE(NSEqualRects(docked, [m_toolbar frame]));

    ASSERT_TRUE(Drag(grip, NSMakePoint(grip.x + 100, grip.y - 200)));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [m_toolbar frame].origin.y < docked.origin.y - 150; }));
    NSRect moved = [m_toolbar frame];
    EXPECT_NEAR(docked.origin.x + 100, moved.origin.x, 2);
    EXPECT_NEAR(docked.origin.y - 200, moved.origin.y, 2);
    // Away from the top it has the layout's width.
    EXPECT_LT(moved.size.width, docked.size.width);

    // Dragged up past the top it docks there and reaches the right edge.
    const NSPoint held = NSMakePoint(moved.origin.x + 6, NSMidY(moved));
    ASSERT_TRUE(Drag(held, NSMakePoint(held.x, NSMaxY(visible) + 5)));
    ASSERT_TRUE(zmtest::RunUntil([&] { return NSMaxY([m_toolbar frame]) >= NSMaxY(visible) - 0.5; }));
    const NSRect top = [m_toolbar frame];
    EXPECT_DOUBLE_EQ(NSMaxY(visible), NSMaxY(top));
    EXPECT_DOUBLE_EQ(NSMaxX(visible), NSMaxX(top));
}

// The zoom combo typed into for real, the toolbar's 100 % button lit by its
// action before: a character that is not a digit goes and the insertion
// point stays where it was, so the digits before and after it make the
// number; Return zooms, and the 100 % button goes out.
TEST_F(ToolbarGui, AZoomTypedInTheComboKeepsItsDigitsAndPutsOutTheHundredPercentButton) {
    ZmDocument* document = Open(Jpeg("typed.jpg", 320, 240));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    NSWindow* window = WindowOf(document);
    ZmWindowController* controller = Controller(document);
    NSComboBox* combo = [controller comboZoom];
    const XpSharedPtr<ZfDocument> framework = [document GetZfDocumentPtr]->m_pDocument;
    NSButton* hundred = [[m_toolbar contentView] viewWithTag:405];
    ASSERT_TRUE([hundred isKindOfClass:[NSButton class]]);

    struct Case {
        std::vector<std::vector<std::string>> typed;  // xdotool commands, in turn
        NSString* editing;                            // the combo's text before Return
        double zoom;
        NSString* shown;
    } const cases[] = {
        {{{"type", "--delay", "40", "1a5x0"}}, @"150", 1.5, @"150%"},
        {{{"type", "--delay", "40", "25"}, {"key", "Left"}, {"type", "--delay", "40", "a0"}}, @"205", 2.05, @"205%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE([c.editing UTF8String]);
        ASSERT_TRUE([NSApp sendAction:[hundred action] to:[hundred target] from:hundred]);
        ASSERT_TRUE(zmtest::RunUntil([&] { return [hundred state] == NSOnState; }));
        EXPECT_EQ(zfZoomModeActualSize, framework->GetViewSettings()->GetZoomMode());
        ASSERT_TRUE(zmtest::RunUntil([&] { return [[combo stringValue] isEqualToString:@"100%"] == YES; }));

        // Into the combo (as the Tab key goes there): its whole text is
        // selected, and the first key typed replaces it.
        [window makeKeyWindow];
        ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
        if ([combo currentEditor] == nil) {
            ASSERT_TRUE([window makeFirstResponder:combo]);
        }
        ASSERT_TRUE(zmtest::RunUntil([&] { return [combo currentEditor] != nil; }));
        [[combo currentEditor] selectAll:nil];
        for (const std::vector<std::string>& step : c.typed) {
            std::vector<std::string> command = {"xdotool"};
            command.insert(command.end(), step.begin(), step.end());
            ASSERT_EQ(0, zmtest::RunProgram(command));
        }
        EXPECT_TRUE(zmtest::RunUntil([&] { return [[[combo currentEditor] string] isEqualToString:c.editing] == YES; }))
            << [[[combo currentEditor] string] UTF8String];
        ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "key", "Return"}));
        EXPECT_TRUE(zmtest::RunUntil([&] { return [[combo stringValue] isEqualToString:c.shown] == YES; }))
            << [[combo stringValue] UTF8String];
        EXPECT_DOUBLE_EQ(c.zoom, framework->GetViewSettings()->GetZoom());
        EXPECT_EQ(NSOffState, [hundred state]);
    }
}

// The toolbar never takes the keyboard: a click on its buttons (or the
// window system's offer of the focus) leaves the image window key, so File >
// Close Window, sent to the key window, still closes the image window. (The
// toolbar, a window without a close button, became key and the item was
// disabled until the image window was clicked.)
TEST_F(ToolbarGui, AClickOnTheToolbarLeavesTheImageWindowKeyAndCloseWindowEnabled) {
    ZmDocument* document = Open(Jpeg("keep.jpg", 320, 240));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    NSWindow* window = WindowOf(document);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
    NSButton* fit = [[m_toolbar contentView] viewWithTag:404];
    ASSERT_TRUE([fit isKindOfClass:[NSButton class]]);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [fit isEnabled] == YES; }));

    NSMenuItem* close = MenuItem(nil, @selector(performClose:));
    ASSERT_NE(nil, close);
    auto closeEnabled = [&] {
        [[close menu] update];
        return [close isEnabled] == YES;
    };
    ASSERT_TRUE(closeEnabled());

    const NSRect bounds = [fit bounds];
    ASSERT_TRUE(zmtest::ClickAt(fit, NSMakePoint(NSMidX(bounds), NSMidY(bounds))));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[fit cell] isHighlighted] == NO; }));
    zmtest::DrainEvents();
    EXPECT_FALSE([m_toolbar canBecomeKeyWindow]);
    EXPECT_TRUE([window isKeyWindow]) << "key " << [[[NSApp keyWindow] title] UTF8String];
    EXPECT_TRUE(closeEnabled());

    // Asked for the keyboard outright (as the window system's offer of the
    // focus does), the toolbar does not take it either.
    [m_toolbar makeKeyWindow];
    zmtest::DrainEvents();
    EXPECT_TRUE([window isKeyWindow]) << "key " << [[[NSApp keyWindow] title] UTF8String];
    EXPECT_TRUE(closeEnabled());
}

// A click on the menu bar leaves the image window key: the File menu it
// opens shows Close Window enabled, as its key equivalent works. (The click
// made the menu bar key, a window without a close button, and the item
// showed disabled while Command-W closed the image window.)
TEST_F(ToolbarGui, AClickOnTheMenuBarLeavesCloseWindowEnabled) {
    ZmDocument* document = Open(Jpeg("keep.jpg", 320, 240));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    NSWindow* window = WindowOf(document);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
    NSMenuItem* close = MenuItem(nil, @selector(performClose:));
    ASSERT_NE(nil, close);
    NSMenu* file = [close menu];
    NSMenu* bar = [NSApp mainMenu];
    const NSInteger index = [bar indexOfItemWithSubmenu:file];
    ASSERT_GE(index, 0);
    NSMenuView* barView = [bar menuRepresentation];
    ASSERT_TRUE([[barView window] isVisible]);
    const NSRect title = [barView rectOfItemAtIndex:index];

    const NSPoint titleCenter = NSMakePoint(NSMidX(title), NSMidY(title));
    // The menu opened by a click stays open, its tracking running, until a
    // second click on its title closes it.
    bool enabled = false;
    xptest::EventScript script;
    script.Then("the File menu clicked", [] { return true; }, [&] { return zmtest::ClickAt(barView, titleCenter); })
        .Then("the File menu open", [&] { return [[file window] isVisible] == YES; },
              [&] {
                  enabled = [close isEnabled] == YES;
                  return zmtest::ClickAt(barView, titleCenter);
              })
        .Then("the File menu closed", [&] { return [[file window] isVisible] == NO; });
    EXPECT_TRUE(script.Run()) << script.Failure();
    EXPECT_TRUE(enabled) << "Close Window disabled";
    EXPECT_TRUE([window isKeyWindow]) << "key " << [[[NSApp keyWindow] title] UTF8String];
}

// The narrow buttons beside Undo and Redo: each is enabled only while there
// is a step to undo (redo), and its action reaches the front document, whose
// pop-up lists the steps. (The pop-up itself runs the menu's tracking until
// a click: checked by hand.)
TEST_F(ToolbarGui, TheButtonsBesideUndoAndRedoReachTheDocumentWhileThereAreStepsToTake) {
    ZmDocument* document = Open(Jpeg("steps.jpg", 320, 240));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    const XpSharedPtr<ZfDocument> framework = [document GetZfDocumentPtr]->m_pDocument;
    ZfCommandHistory* history = framework->GetCommandHistory();
    auto buttonSending = [&](SEL action) -> NSButton* {
        NSArray* subviews = [[m_toolbar contentView] subviews];
        for (NSUInteger i = 0; i < [subviews count]; ++i) {
            id view = [subviews objectAtIndex:i];
            if ([view isKindOfClass:[NSButton class]] && sel_isEqual([view action], action)) return view;
        }
        return nil;
    };
    NSButton* multiUndo = buttonSending(@selector(receiveEditMultiUndo:));
    NSButton* multiRedo = buttonSending(@selector(receiveEditMultiRedo:));
    ASSERT_NE(nil, multiUndo);
    ASSERT_NE(nil, multiRedo);
    EXPECT_TRUE(SameText(ZfGetString("Strings/ToolTips", "EditMultiUndo").GetNSString(), [multiUndo toolTip]));
    EXPECT_TRUE(SameText(ZfGetString("Strings/ToolTips", "EditMultiRedo").GetNSString(), [multiRedo toolTip]));
    // Right of their neighbours, and on the screen.
    EXPECT_GT(NSMinX([multiUndo frame]), NSMaxX([[[m_toolbar contentView] viewWithTag:301] frame]) - 1);
    EXPECT_GT(NSMinX([multiRedo frame]), NSMaxX([[[m_toolbar contentView] viewWithTag:302] frame]) - 1);
    EXPECT_LE(NSMaxX([m_toolbar frame]), NSMaxX([[NSScreen mainScreen] visibleFrame]));
    [ZmGetApplication() _checkCommandUI:nil];
    EXPECT_FALSE([multiUndo isEnabled]);
    EXPECT_FALSE([multiRedo isEnabled]);

    for (int i = 0; i < 4; ++i) [document receiveEditRotateRight:nil];
    ASSERT_EQ(4, history->GetUndoCount());
    EXPECT_TRUE([multiUndo isEnabled]);
    EXPECT_FALSE([multiRedo isEnabled]);
    EXPECT_EQ(document, [NSApp targetForAction:[multiUndo action] to:[multiUndo target] from:multiUndo]);
    EXPECT_EQ(4, [[document _multiUndoMenu] numberOfItems]);

    [document _executeMultiUndo:[[document _multiUndoMenu] itemAtIndex:2]];
    ASSERT_EQ(1, history->GetUndoCount());
    EXPECT_TRUE(zmtest::RunUntil([&] { return [multiRedo isEnabled] == YES; }));
    EXPECT_EQ(document, [NSApp targetForAction:[multiRedo action] to:[multiRedo target] from:multiRedo]);
    EXPECT_EQ(3, [[document _multiRedoMenu] numberOfItems]);
}

TEST(ToolbarPlacement, TheFrameStaysOnScreenVerticallyAndStretchesWhenDocked) {
    const NSRect visible = NSMakeRect(0, 0, 1280, 1000);
    const CGFloat layout = 700;
    struct Case {
        NSPoint origin;
        NSRect frame;
    } const cases[] = {
        {{100, 400}, {{100, 400}, {700, 50}}},    // anywhere in between: as laid out
        {{-300, 400}, {{-300, 400}, {700, 50}}},  // sideways it is not held
        {{100, -80}, {{100, 0}, {700, 50}}},      // not below the bottom
        {{100, 949}, {{100, 949}, {700, 50}}},    // just below the top
        {{100, 950}, {{100, 950}, {1180, 50}}},   // touching the top: docked
        {{300, 1200}, {{300, 950}, {980, 50}}},   // above it: docked
        {{900, 990}, {{900, 950}, {700, 50}}},    // docked far right: never narrower than laid out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << ", " << c.origin.y);
        const NSRect frame = [ToolbarContentView frameForOrigin:c.origin height:50 layoutWidth:layout visible:visible];
        EXPECT_DOUBLE_EQ(c.frame.origin.x, frame.origin.x);
        EXPECT_DOUBLE_EQ(c.frame.origin.y, frame.origin.y);
        EXPECT_DOUBLE_EQ(c.frame.size.width, frame.size.width);
        EXPECT_DOUBLE_EQ(c.frame.size.height, frame.size.height);
    }
}

} // namespace
