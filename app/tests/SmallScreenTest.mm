// The application on small screens (800 x 600, and 1024 x 768 as many a
// virtual machine has) under a window manager (openbox, its stock
// configuration): every control of the browser and of the toolbar lies on
// the screen, none over another, and no window needs more room at its
// smallest than the screen leaves below the menu bar and the toolbar.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "ParametersViewController.h"
#include "PlatformWithdrawal.h"
#include "PrintDialogController.h"
#include "ToolbarPanel.h"
#include "XpAutoreleasePool.h"
#include "XpTestApplication.h"
#include "XpTestXServer.h"
#include "ZfDevelopmentParameters.h"
#include "ZmDocument.h"
#include "ZmDocumentController.h"
#include "ZmPaletteTestKit.h"
#include "ZmPrintTestKit.h"
#include "ZmScreenFrame.h"
#include "ZmTestKit.h"

namespace small_screen_test {

using zmtest::AppController;

std::string Text(NSRect rect) { return [NSStringFromRect(rect) UTF8String]; }
std::string Text(NSSize size) { return [NSStringFromSize(size) UTF8String]; }
std::string NameOf(NSView* view) {
    std::string name = [NSStringFromClass([view class]) UTF8String];
    if ([view isKindOfClass:[NSButton class]])
        name += std::string(" \"") + [[static_cast<NSButton*>(view) title] UTF8String] + "\"";
    return name + " at " + Text([view frame]);
}

// Each shown view of `views` lies inside `bounds` with some width and
// height, and none over another.
void ExpectWholeAndApart(NSArray* views, NSRect bounds) {
    for (NSUInteger i = 0; i < [views count]; ++i) {
        NSView* one = [views objectAtIndex:i];
        if ([one isHidden]) continue;
        const NSRect a = [one frame];
        EXPECT_TRUE(NSContainsRect(bounds, a)) << NameOf(one) << " outside " << Text(bounds);
        EXPECT_GT(a.size.width, 0) << NameOf(one);
        EXPECT_GT(a.size.height, 0) << NameOf(one);
        for (NSUInteger j = i + 1; j < [views count]; ++j) {
            NSView* other = [views objectAtIndex:j];
            if ([other isHidden]) continue;
            EXPECT_FALSE(NSIntersectsRect(a, [other frame])) << NameOf(one) << " over " << NameOf(other);
        }
    }
}

// The application with its main layout (menu bar, toolbar, palettes) under
// the window manager, on the private X server of the screen size the suite
// asks for (before the server starts: each suite runs in a process of its
// own).
class SmallScreenBase : public zmtest::WindowManagerGuiTest {
protected:
    static NSRect Screen() { return [[NSScreen mainScreen] frame]; }
    static ToolbarPanel* Toolbar() { return [AppController() toolbar]; }

    void SetUp() override {
        zmtest::WindowManagerGuiTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(NSEqualSizes(AskedSize(), Screen().size)) << Text(Screen());
        ToolbarPanel* toolbar = Toolbar();
        ASSERT_NE(nil, toolbar);
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return [toolbar isVisible] && NSEqualRects(m_x.FrameOnScreen(toolbar), [toolbar frame]);
        })) << Text(m_x.FrameOnScreen(toolbar));
    }

    virtual NSSize AskedSize() const = 0;

    // The browser window, shown as it opens, at its smallest and maximised:
    // the window manager shows it inside the screen (its title bar and its
    // buttons too), its content as large as GNUstep lays it out, and each
    // control inside the content, none over another.
    void BrowserControlsStayOnTheScreen() {
        ApplicationController* controller = AppController();
        [controller openBrowser];
        NSWindow* window = [[controller browserController] window];
        ASSERT_NE(nil, window);
        ASSERT_TRUE(zmtest::RunUntil([&] { return platform_layer::HoldOf(window) == platform_layer::kManaged; }));
        const NSRect visible = ZmVisibleFrame(nil);
        const NSSize smallest = [window minSize];
        EXPECT_LE(smallest.width, NSWidth(visible)) << Text(smallest) << " in " << Text(visible);
        EXPECT_LE(smallest.height, NSHeight(visible)) << Text(smallest) << " in " << Text(visible);

        struct State {
            const char* what;
            std::function<void()> make;
            // Whether the window manager has shown the state.
            std::function<bool(NSRect)> shown;
        } const states[] = {
            // Placed by the window manager where its frame says (until then
            // a later answer of the window manager's to the window's mapping
            // may still change the frame).
            {"as it opens", [] {}, [&](NSRect shown) { return NSEqualRects(shown, [window frame]); }},
            {"at its smallest",
             [&] {
                 [window setFrame:NSMakeRect(NSMinX(visible), NSMaxY(visible) - smallest.height, smallest.width,
                                             smallest.height)
                          display:YES];
             },
             [&](NSRect shown) { return NSEqualSizes(shown.size, smallest) && NSEqualRects(shown, [window frame]); }},
            {"maximised", [&] { ASSERT_TRUE(m_x.Maximise(window)); },
             [&](NSRect shown) { return NSWidth(shown) == NSWidth(Screen()) && NSMaxY(shown) == NSMaxY(visible); }},
        };
        for (const State& state : states) {
            SCOPED_TRACE(state.what);
            state.make();
            NSView* content = [window contentView];
            // Shown, and its content laid out for the size shown.
            EXPECT_TRUE(zmtest::RunUntil([&] {
                const NSRect shown = m_x.FrameOnScreen(window);
                const NSSize onScreen = m_x.ContentSizeOnScreen(window);
                return !NSIsEmptyRect(shown) && state.shown(shown) && NSWidth([content frame]) <= onScreen.width &&
                       NSHeight([content frame]) <= onScreen.height;
            })) << "shown " << Text(m_x.FrameOnScreen(window)) << ", content " << Text(m_x.ContentSizeOnScreen(window))
                << " laid out for " << Text([content frame]);
            zmtest::DrainEvents();
            const NSRect shown = m_x.FrameOnScreen(window);
            EXPECT_TRUE(NSContainsRect(Screen(), shown)) << Text(shown);
            // (GNUstep's own frame of a maximised window may stay a few
            // points inside the window manager's.)
            const NSSize onScreen = m_x.ContentSizeOnScreen(window);
            EXPECT_TRUE(NSWidth([content frame]) <= onScreen.width && NSHeight([content frame]) <= onScreen.height)
                << Text(onScreen) << " laid out for " << Text([content frame]);
            ExpectWholeAndApart([content subviews], [content bounds]);
        }
        [window orderOut:nil];
    }

    // The docked toolbar lies on the screen, and so does each of its
    // buttons, none over another.
    void ToolbarButtonsStayOnTheScreen() {
        ToolbarPanel* toolbar = Toolbar();
        const NSRect shown = m_x.FrameOnScreen(toolbar);
        EXPECT_TRUE(NSContainsRect(Screen(), shown)) << Text(shown);
        const NSRect inside = NSIntersectionRect([[toolbar contentView] bounds],
                                                 NSOffsetRect(Screen(), -NSMinX(shown), -NSMinY(shown)));
        ExpectWholeAndApart([[toolbar contentView] subviews], inside);
    }

    // Every window at its smallest fits the frame the menu bar and the
    // toolbar leave: the browser, the toolbar's buttons, each palette and
    // each dialog; each dialog as it runs lies on the screen.
    void EveryWindowFitsAtItsSmallest() {
        const NSRect visible = ZmVisibleFrame(nil);
        const auto smallest = [](NSWindow* window) {
            return ([window styleMask] & NSResizableWindowMask) != 0 ? [window minSize] : [window frame].size;
        };
        const auto fits = [&](const std::string& what, NSSize size) {
            EXPECT_LE(size.width, NSWidth(visible)) << what << " " << Text(size) << " in " << Text(visible);
            EXPECT_LE(size.height, NSHeight(visible)) << what << " " << Text(size) << " in " << Text(visible);
        };

        ApplicationController* controller = AppController();
        [controller openBrowser];
        fits("the browser", smallest([[controller browserController] window]));
        [[[controller browserController] window] orderOut:nil];

        NSRect buttons = NSZeroRect;
        NSArray* views = [[Toolbar() contentView] subviews];
        for (NSUInteger i = 0; i < [views count]; ++i) buttons = NSUnionRect(buttons, [[views objectAtIndex:i] frame]);
        fits("the toolbar's buttons", NSMakeSize(NSMaxX(buttons), NSHeight([Toolbar() frame])));

        for (int tag = 701; tag <= 715; ++tag) {
            PaletteBasePanel* palette = [[[controller paletteManager] _findPaletteByTag:tag] panel];
            ASSERT_NE(nil, palette) << tag;
            fits("palette " + std::to_string(tag), smallest(palette));
        }

        ZmDocument* document = Open(Jpeg("image.jpg", 640, 480));
        ASSERT_NE(nil, document);
        ZmDocumentController* documents =
            static_cast<ZmDocumentController*>([NSDocumentController sharedDocumentController]);
        PrintDialogController* print = zmtest::NewPrintDialog(document);
        ASSERT_NE(nil, print);
        ParametersViewController* parameters = [ParametersViewController _create];
        ASSERT_NE(nil, parameters);
        ZfDevelopmentParameters set;
        set.SetName(XpString("Set"));
        [parameters _initialize:&set];
        NSSavePanel* save = [NSSavePanel savePanel];
        ASSERT_TRUE([document prepareSavePanel:save]);
        const auto later = [](std::function<void()> work) { xptest::PerformLater(work); };
        const auto closeIt = [](NSWindow* window) { [window performClose:nil]; };
        struct Dialog {
            const char* what;
            std::function<void()> start;
            std::function<void(NSWindow*)> end;
        } const dialogs[] = {
            {"the about box", [&] { later([documents] { [documents receiveHelpAboutBox:nil]; }); }, closeIt},
            {"the settings dialog", [&] { later([controller] { [controller receiveApplicationSettings:nil]; }); },
             closeIt},
            {"the batch dialog", [&] { later([controller] { [controller receiveBatch:nil]; }); }, closeIt},
            {"the print dialog", [&] { later([print] { [print doModal]; }); }, closeIt},
            {"the parameters view", [&] { later([parameters] { [NSApp runModalForWindow:[parameters window]]; }); },
             closeIt},
            {"the save panel with its accessory", [&] { later([save] { (void)[save runModal]; }); },
             [](NSWindow* window) { [static_cast<NSSavePanel*>(window) cancel:nil]; }},
        };
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(d.what);
            NSWindow* dialog = nil;
            NSRect shown = NSZeroRect;
            NSSize least = NSZeroSize;
            xptest::EventScript script;
            script.Then("the dialog asked for", [] { return true; }, [&] {
                      d.start();
                      return true;
                  })
                .Then("the dialog runs, shown",
                      [&] {
                          dialog = [NSApp modalWindow];
                          return dialog != nil && platform_layer::HoldOf(dialog) == platform_layer::kManaged &&
                                 !NSIsEmptyRect(m_x.FrameOnScreen(dialog));
                      },
                      [&] {
                          shown = m_x.FrameOnScreen(dialog);
                          least = smallest(dialog);
                          d.end(dialog);
                          return true;
                      })
                .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
            EXPECT_TRUE(script.Run()) << script.Failure();
            fits(d.what, least);
            fits(d.what, shown.size);
            EXPECT_TRUE(NSContainsRect(Screen(), shown)) << Text(shown);
        }
        [print release];
    }

    zmtest::ShownWindows m_x;
};

class SmallScreen800WmGui : public SmallScreenBase {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(xptest::PrivateXServer::UseSharedSize(800, 600)); }

protected:
    NSSize AskedSize() const override { return NSMakeSize(800, 600); }
};

// (The browser was no narrower than its second row, 820 pixels: 20 pixels
// of it lay beyond the screen's edge, maximised its title bar's buttons
// too; its top rows lay above its window, which showed the pane there.)
TEST_F(SmallScreen800WmGui, TheBrowsersControlsStayOnTheScreen) { BrowserControlsStayOnTheScreen(); }
// (The toolbar, 1151 pixels wide, lost its zoom and tool buttons beyond the
// screen's edge.)
TEST_F(SmallScreen800WmGui, TheToolbarsButtonsStayOnTheScreen) { ToolbarButtonsStayOnTheScreen(); }
TEST_F(SmallScreen800WmGui, EveryWindowFitsAtItsSmallest) { EveryWindowFitsAtItsSmallest(); }

class SmallScreen1024WmGui : public SmallScreenBase {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(xptest::PrivateXServer::UseSharedSize(1024, 768)); }

protected:
    NSSize AskedSize() const override { return NSMakeSize(1024, 768); }
};

TEST_F(SmallScreen1024WmGui, TheBrowsersControlsStayOnTheScreen) { BrowserControlsStayOnTheScreen(); }
TEST_F(SmallScreen1024WmGui, TheToolbarsButtonsStayOnTheScreen) { ToolbarButtonsStayOnTheScreen(); }
TEST_F(SmallScreen1024WmGui, EveryWindowFitsAtItsSmallest) { EveryWindowFitsAtItsSmallest(); }

} // namespace small_screen_test
