// Where the application's windows stand on a desktop with a window manager
// (openbox on the private X server): palettes come back at the next start
// where they stood, and the menu bar and the docked toolbar keep their
// strips of the screen, for the window manager (a maximised window stays
// below them) and for the application's own placing (ZmVisibleFrame).
// The window manager's configuration is not relied on: windows are
// maximised by the desktop's own request to it (_NET_WM_STATE).
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformWithdrawal.h"
#include "ToolbarPanel.h"
#include "XpAutoreleasePool.h"
#include "XpTestXServer.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmScreenFrame.h"
#include "ZmTestKit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using xptest::DeviceOf;

// The palettes a raw image shows for a fresh user (the table's defaults).
const int kRawPalettes[] = {701, 702, 703, 705, 706};
const int kAllPalettes[] = {701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 715};

// A connection of the test's own to the X server (opened at the first
// question, once the test's server runs), for questions about the
// application's windows as the server and the window manager see them; X
// errors of a window that went meanwhile are no fault.
class XQuestions : public zmtest::ShownWindows {
public:
    // Whether the window manager has let the window go: it is back on the
    // screen's root, without a frame.
    bool BackOnRoot(NSWindow* window) const {
        const Window device = DeviceOf(window);
        Display* const display = Open();
        return display != nullptr && device != 0 && xptest::TopLevelFrameOf(display, device) == device;
    }

    // The window's 32-bit cardinal property (empty when it has none).
    std::vector<long> Cardinals(NSWindow* window, const char* name) const {
        return xptest::PropertyItems32(Open(), DeviceOf(window), name, XA_CARDINAL);
    }
};

std::string Text(NSRect rect) { return [NSStringFromRect(rect) UTF8String]; }

using zmtest::AppController;

// The item of the main menu's menus with that action; nil when none.
NSMenuItem* MenuItemWithAction(SEL action) {
    NSArray* menus = [[NSApp mainMenu] itemArray];
    for (NSUInteger i = 0; i < [menus count]; ++i) {
        NSMenu* menu = [[menus objectAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            NSMenuItem* item = [menu itemAtIndex:j];
            if (sel_isEqual([item action], action)) return item;
        }
    }
    return nil;
}

// Chooses the item as the menu does.
void Choose(NSMenuItem* item) { [[item menu] performActionForItemAtIndex:[[item menu] indexOfItem:item]]; }

// The application launched once in the process, under the window manager
// unless a suite says otherwise (its toolbar, palettes and browser window as
// the program makes them).
class ScreenPlacementBase : public zmtest::WindowManagerGuiTest {
protected:
    // The palettes quit as at the application's end (what they store is
    // written), and a new manager makes them as the next start does: the
    // same layout, read from the same defaults.
    static void RestartPalettes(bool freshUser = false) {
        ApplicationController* controller = AppController();
        {
            XpAutoreleasePool pool;
            [[controller paletteManager] _closePalettes];
            [[NSUserDefaults standardUserDefaults] synchronize];
            [controller _zmtestReplacePaletteManager:nil];
        }
        zmtest::DrainEvents();
        if (freshUser) zmtest::ForgetWindowFrames();
        XpAutoreleasePool pool;
        PaletteManager* manager = [[[PaletteManager alloc] init] autorelease];
        [manager _initialize:controller];
        [controller _zmtestReplacePaletteManager:manager];
    }

    static PaletteBasePanel* Panel(int tag) { return [[[AppController() paletteManager] _findPaletteByTag:tag] panel]; }

    XQuestions m_x;
};

// ---------------------------------------------------------------------------
// The palettes of a raw image, over three starts.

class PaletteRestartBase : public ScreenPlacementBase {
protected:
    bool Managed() const { return TestDesktop() == zmtest::Desktop::kWindowManager; }

    // Open a raw image, close it (its palettes go), quit and start again,
    // three times: every palette stands on the screen exactly where it stood
    // at the first start, and where its frame says.
    void PalettesComeBackOverThreeStarts() {
        RestartPalettes(true);
        const std::string raw = Wjx("a.wjx");
        std::map<int, NSRect> first;
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(testing::Message() << "start " << start);
            ZmDocument* document = Open(raw);
            ASSERT_NE(nil, document);
            // Shown once the window manager (if any) has framed each one
            // where its frame says (a frame it has just placed may still
            // change once).
            const bool placed = zmtest::RunUntil([&] {
                for (int tag : kRawPalettes) {
                    PaletteBasePanel* panel = Panel(tag);
                    if (![panel isVisible]) return false;
                    if (Managed() && platform_layer::HoldOf(panel) != platform_layer::kManaged) return false;
                    if (!NSEqualRects(m_x.FrameOnScreen(panel), [panel frame])) return false;
                }
                return true;
            });
            for (int tag : kRawPalettes) {
                PaletteBasePanel* panel = Panel(tag);
                const NSRect shown = m_x.FrameOnScreen(panel);
                EXPECT_TRUE(placed) << tag << " on screen " << Text(shown) << ", its frame " << Text([panel frame]);
                if (start == 1) {
                    first[tag] = shown;
                    EXPECT_TRUE(NSContainsRect(ZmVisibleFrame(nil), shown)) << tag << " " << Text(shown);
                } else {
                    EXPECT_TRUE(NSEqualRects(first[tag], shown))
                        << tag << " stood at " << Text(first[tag]) << ", now at " << Text(shown);
                }
            }
            // The image closes, its palettes go (and the window manager lets
            // them go); the application then quits and starts again.
            [WindowOf(document) performClose:nil];
            EXPECT_TRUE(zmtest::RunUntil([&] {
                for (int tag : kRawPalettes) {
                    PaletteBasePanel* panel = Panel(tag);
                    if ([panel isVisible]) return false;
                    if (Managed() ? platform_layer::HoldOf(panel) == platform_layer::kManaged || !m_x.BackOnRoot(panel)
                                  : !NSIsEmptyRect(m_x.FrameOnScreen(panel))) {
                        return false;
                    }
                }
                return true;
            }));
            // What the window manager did meanwhile reaches the application.
            XSync(static_cast<Display*>([GSCurrentServer() serverDevice]), False);
            zmtest::DrainEvents();
            RestartPalettes();
        }
    }
};

// Under a window manager. (The window manager, letting a withdrawn palette
// go, put its X window where the title bar had stood; the palette took that
// for a move and stored a frame one title bar higher, so at every start the
// palettes stood higher, until their title bars lay under the toolbar.)
class PaletteRestartGui : public PaletteRestartBase {};

TEST_F(PaletteRestartGui, EveryPaletteComesBackWhereItStoodAtEachStart) { PalettesComeBackOverThreeStarts(); }

// Without a window manager (GNUstep places the windows itself).
class PaletteRestartBareGui : public PaletteRestartBase {
protected:
    zmtest::Desktop TestDesktop() const override { return zmtest::Desktop::kBare; }
};

TEST_F(PaletteRestartBareGui, EveryPaletteComesBackWhereItStoodAtEachStart) { PalettesComeBackOverThreeStarts(); }

// ---------------------------------------------------------------------------
// The strips of the menu bar and the toolbar.

class ScreenStripsGui : public ScreenPlacementBase {
protected:
    static NSWindow* MenuBar() { return [[NSApp mainMenu] window]; }
    static ToolbarPanel* Toolbar() { return [AppController() toolbar]; }

    // The strut the window should declare for a strip from the screen's top
    // down to its bottom edge, over its width; all 0 for none.
    static std::vector<long> StripOf(NSWindow* window, bool holds) {
        std::vector<long> partial(12, 0);
        if (holds) {
            const NSRect frame = [window frame];
            partial[2] = static_cast<long>(NSMaxY([[NSScreen mainScreen] frame]) - NSMinY(frame));
            partial[8] = static_cast<long>(NSMinX(frame));
            partial[9] = static_cast<long>(NSMaxX(frame)) - 1;
        }
        return partial;
    }

    // Whether both strut properties of the window declare that strip.
    bool Declares(NSWindow* window, bool holds) const {
        const std::vector<long> partial = StripOf(window, holds);
        const std::vector<long> strut(partial.begin(), partial.begin() + 4);
        return m_x.Cardinals(window, "_NET_WM_STRUT_PARTIAL") == partial &&
               m_x.Cardinals(window, "_NET_WM_STRUT") == strut;
    }

    static std::string Values(const std::vector<long>& values) {
        std::string text;
        for (long value : values) text += std::to_string(value) + " ";
        return text;
    }

    std::string Declared(NSWindow* window) const {
        return "strut " + Values(m_x.Cardinals(window, "_NET_WM_STRUT")) + "partial " +
               Values(m_x.Cardinals(window, "_NET_WM_STRUT_PARTIAL"));
    }
};

// The menu bar declares its strip, the toolbar docked under it its own
// (from the screen's top down to its bottom edge); a maximised browser
// window lies below both, on the screen as the window manager shows it. Put
// away with View > Toolbar, the toolbar declares none and
// the maximised window reaches up to the menu bar; back, it declares its
// strip again and the window goes below it.
TEST_F(ScreenStripsGui, AMaximisedWindowStaysBelowTheMenuBarAndTheToolbar) {
    NSWindow* menuBar = MenuBar();
    ToolbarPanel* toolbar = Toolbar();
    ASSERT_NE(nil, menuBar);
    ASSERT_NE(nil, toolbar);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [toolbar isVisible] && [menuBar isVisible]; }));
    EXPECT_DOUBLE_EQ(NSMinY([menuBar frame]), NSMaxY([toolbar frame])) << "the toolbar docked under the menu bar";
    EXPECT_TRUE(zmtest::RunUntil([&] { return Declares(menuBar, true); })) << Declared(menuBar);
    EXPECT_TRUE(zmtest::RunUntil([&] { return Declares(toolbar, true); })) << Declared(toolbar);
    EXPECT_DOUBLE_EQ(NSMinY([toolbar frame]), NSMaxY(ZmVisibleFrame(nil))) << Text(ZmVisibleFrame(nil));

    ApplicationController* controller = AppController();
    [controller openBrowser];
    NSWindow* browser = [[controller browserController] window];
    ASSERT_NE(nil, browser);
    ASSERT_TRUE(zmtest::RunUntil([&] { return platform_layer::HoldOf(browser) == platform_layer::kManaged; }));
    ASSERT_TRUE(m_x.Maximise(browser));
    const CGFloat screenWidth = [[NSScreen mainScreen] frame].size.width;
    // Maximised: as wide as the screen and its top where the strips end, as
    // the window manager shows it. (GNUstep's own frame of a maximised
    // window may stay a few points off: it converts the window manager's
    // report with the frame extents of the moment, which the window manager
    // changes as it maximises.)
    const auto maximisedBelow = [&](NSWindow* strip) {
        const NSRect shown = m_x.FrameOnScreen(browser);
        return shown.size.width == screenWidth && NSMaxY(shown) == NSMinY([strip frame]);
    };
    EXPECT_TRUE(zmtest::RunUntil([&] { return maximisedBelow(toolbar); }))
        << Text(m_x.FrameOnScreen(browser)) << ", its frame " << Text([browser frame]) << ", toolbar "
        << Text([toolbar frame]);

    NSMenuItem* item = MenuItemWithAction(@selector(receiveViewToolbar:));
    ASSERT_NE(nil, item);
    Choose(item);
    EXPECT_TRUE(zmtest::RunUntil([&] { return ![toolbar isVisible] && Declares(toolbar, false); }))
        << Declared(toolbar);
    EXPECT_DOUBLE_EQ(NSMinY([menuBar frame]), NSMaxY(ZmVisibleFrame(nil)));
    EXPECT_TRUE(zmtest::RunUntil([&] { return maximisedBelow(menuBar); })) << Text(m_x.FrameOnScreen(browser));

    Choose(item);
    EXPECT_TRUE(zmtest::RunUntil([&] { return [toolbar isVisible] && Declares(toolbar, true); }))
        << Declared(toolbar);
    EXPECT_TRUE(zmtest::RunUntil([&] { return maximisedBelow(toolbar); })) << Text(m_x.FrameOnScreen(browser));
    EXPECT_TRUE(Declares(menuBar, true)) << Declared(menuBar);
    [browser orderOut:nil];
}

// The toolbar dragged by its grip away from the top declares no strip; dropped
// at the top again it declares its strip.
TEST_F(ScreenStripsGui, TheToolbarDraggedAwayFromTheTopLetsItsStripGo) {
    ToolbarPanel* toolbar = Toolbar();
    ASSERT_NE(nil, toolbar);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [toolbar isVisible] && Declares(toolbar, true); }))
        << Declared(toolbar);
    const NSRect docked = [toolbar frame];
    const CGFloat height = [[NSScreen mainScreen] frame].size.height;
    const auto drag = [&](CGFloat fromY, CGFloat toY) {
        const std::string x = std::to_string(static_cast<int>(NSMinX(docked) + 5));
        const std::string from = std::to_string(static_cast<int>(height - fromY));
        const std::string to = std::to_string(static_cast<int>(height - toY));
        const std::string middle = std::to_string(static_cast<int>(height - (fromY + toY) / 2));
        EXPECT_EQ(0, zmtest::RunProgram({"xdotool", "mousemove", x, from, "mousedown", "1"}));
        zmtest::DrainEvents();
        EXPECT_EQ(0, zmtest::RunProgram({"xdotool", "mousemove", x, middle}));
        zmtest::DrainEvents();
        EXPECT_EQ(0, zmtest::RunProgram({"xdotool", "mousemove", x, to}));
        zmtest::DrainEvents();
        EXPECT_EQ(0, zmtest::RunProgram({"xdotool", "mouseup", "1"}));
        zmtest::DrainEvents();
    };
    const CGFloat grip = NSMidY(docked);
    drag(grip, grip - 300);
    EXPECT_TRUE(zmtest::RunUntil([&] { return NSMaxY([toolbar frame]) < NSMaxY(docked) - 100; }))
        << Text([toolbar frame]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return Declares(toolbar, false); })) << Declared(toolbar);
    EXPECT_DOUBLE_EQ(NSMinY([MenuBar() frame]), NSMaxY(ZmVisibleFrame(nil)));

    drag(NSMidY([toolbar frame]), grip + 100);
    EXPECT_TRUE(zmtest::RunUntil([&] { return NSEqualRects(docked, [toolbar frame]); })) << Text([toolbar frame]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return Declares(toolbar, true); })) << Declared(toolbar);
    EXPECT_DOUBLE_EQ(NSMinY(docked), NSMaxY(ZmVisibleFrame(nil)));
}

// A fresh user's palettes stand within the visible frame, below both
// strips; a palette stored in an earlier run with its title bar under the
// toolbar (where the earlier runs' creeping left it) comes back below the
// toolbar at the next start, the same size, and is stored there.
TEST_F(ScreenStripsGui, PalettesStandWithinTheFrameTheStripsLeave) {
    RestartPalettes(true);
    ToolbarPanel* toolbar = Toolbar();
    ASSERT_NE(nil, toolbar);
    const NSRect visible = ZmVisibleFrame(nil);
    EXPECT_LE(NSMaxY(visible), NSMinY([toolbar frame]));
    for (int tag : kAllPalettes) {
        const NSRect frame = [Panel(tag) frame];
        EXPECT_TRUE(NSContainsRect(visible, frame)) << tag << " " << Text(frame) << " in " << Text(visible);
    }

    PaletteBasePanel* histogram = Panel(703);
    const NSSize size = [histogram frame].size;
    const NSPoint underTheToolbar = NSMakePoint(300, NSMaxY([toolbar frame]) - 10 - size.height);
    [histogram setFrameOrigin:underTheToolbar];
    [histogram saveFrameUsingName:[histogram frameAutosaveName]];
    RestartPalettes();
    histogram = Panel(703);
    const NSRect frame = [histogram frame];
    EXPECT_TRUE(NSContainsRect(ZmVisibleFrame(nil), frame)) << Text(frame);
    EXPECT_DOUBLE_EQ(NSMinY([toolbar frame]), NSMaxY(frame)) << Text(frame);
    EXPECT_DOUBLE_EQ(underTheToolbar.x, frame.origin.x);
    EXPECT_DOUBLE_EQ(size.width, frame.size.width);
    EXPECT_DOUBLE_EQ(size.height, frame.size.height);
    // Stored so, too.
    NSString* stored = [[NSUserDefaults standardUserDefaults] stringForKey:@"NSWindow Frame HistogramPalette"];
    NSArray* numbers = [stored componentsSeparatedByString:@" "];
    ASSERT_GE([numbers count], 4u) << [stored UTF8String];
    const NSRect storedFrame =
        NSMakeRect([[numbers objectAtIndex:0] doubleValue], [[numbers objectAtIndex:1] doubleValue],
                   [[numbers objectAtIndex:2] doubleValue], [[numbers objectAtIndex:3] doubleValue]);
    EXPECT_TRUE(NSEqualRects(frame, storedFrame)) << [stored UTF8String];

    ZmDocument* document = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, document);
    EXPECT_TRUE(zmtest::RunUntil([&] { return NSEqualRects(m_x.FrameOnScreen(histogram), frame); }))
        << Text(m_x.FrameOnScreen(histogram));
}

} // namespace
