// The toolbar against a real raw image window: its Undo and Redo (and their
// list buttons) follow every step of the history, whichever control or view
// made it, and the narrow list buttons open their list at the press.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "DevPalettePanel.h"
#include "DevPopupPalettePanels.h"
#include "DevToneCurvePalettePanel.h"
#include "DevValuePalettePanels.h"
#include "DevWhiteBalancePalettePanel.h"
#include "MyDocumentMembers.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "ToneCurveView.h"
#include "ToolbarPanel.h"
#include "XpToneCurve.h"
#include "ZfCommandHistory.h"
#include "ZfDocument.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// Keeps the menu whose tracking of the mouse began last (the list a list
// button pops up is made anew each time, and goes once it is closed).
@interface ToolbarListTracking : NSObject {
@public
    NSMenu* m_menu;
}
- (void)began:(NSNotification*)notification;
- (void)forget;
@end

@implementation ToolbarListTracking
- (void)began:(NSNotification*)notification {
    [m_menu release];
    m_menu = [[notification object] retain];
}
- (void)forget {
    [m_menu release];
    m_menu = nil;
}
- (void)dealloc {
    [m_menu release];
    [super dealloc];
}
@end

namespace {

using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;

class ToolbarCommandsGui : public zmtest::PaletteGuiTest {
protected:
    static ToolbarPanel* Toolbar() { return [static_cast<ApplicationController*>(ApplicationDelegate()) toolbar]; }

    // The toolbar's buttons of the tag (Undo and Redo have two: the command
    // and its list).
    static std::vector<NSButton*> Buttons(int tag) {
        std::vector<NSButton*> buttons;
        NSArray* subviews = [[Toolbar() contentView] subviews];
        for (NSUInteger i = 0; i < [subviews count]; ++i) {
            id view = [subviews objectAtIndex:i];
            if ([view isKindOfClass:[NSButton class]] && [view tag] == tag) buttons.push_back(view);
        }
        return buttons;
    }

    static NSButton* ButtonSending(SEL action) {
        NSArray* subviews = [[Toolbar() contentView] subviews];
        for (NSUInteger i = 0; i < [subviews count]; ++i) {
            id view = [subviews objectAtIndex:i];
            if ([view isKindOfClass:[NSButton class]] && sel_isEqual([view action], action)) return view;
        }
        return nil;
    }

    // Whether the toolbar shows every button of the tag enabled (or every
    // one disabled).
    static bool Shows(int tag, bool enabled) {
        const std::vector<NSButton*> buttons = Buttons(tag);
        if (buttons.empty()) return false;
        for (NSButton* button : buttons)
            if (([button isEnabled] == YES) != enabled) return false;
        return true;
    }

    bool CanUndo() const { return m_zfDocument->GetCommandHistory()->CanUndo(); }
    bool CanRedo() const { return m_zfDocument->GetCommandHistory()->CanRedo(); }
    int RedoCount() const { return m_zfDocument->GetCommandHistory()->GetRedoCount(); }

    // The history and the toolbar side by side, for a failure.
    std::string State() const {
        const auto toolbar = [](int tag) {
            return Shows(tag, true) ? std::string("enabled") : Shows(tag, false) ? "disabled" : "mixed";
        };
        return "history: " + std::to_string(UndoCount()) + " to undo, " + std::to_string(RedoCount()) +
               " to redo; toolbar: Undo " + toolbar(kTagUndo) + ", Redo " + toolbar(kTagRedo);
    }

    static bool MakeKey(NSWindow* window) {
        [window makeKeyAndOrderFront:nil];
        if (!zmtest::RunUntil([&] { return [window isKeyWindow] == YES; })) return false;
        zmtest::DrainEvents();
        return true;
    }

    // A palette in front and key, its events served.
    static bool PaletteInFront(PaletteBasePanel* palette) {
        if (!zmtest::RunUntil([&] { return [palette isVisible] == YES; })) return false;
        [palette _ignoreOrderWindow];
        return MakeKey(palette);
    }
};

// Each command that adds a step to the history, as the user gives it, leaves
// the toolbar's Undo (and its list button) enabled and its Redo disabled, as
// the Edit menu shows them. A step made outside a control's action (a grey
// pick in the image view, a tone-curve point removed by a double click) left
// the toolbar as it was until the next change. Before each command a step is
// done and undone, so that Redo is offered and the command must end it.
TEST_F(ToolbarCommandsGui, EveryStepOfTheHistoryEnablesUndoAndEndsRedoInTheToolbar) {
    ASSERT_NE(nil, Toolbar());
    [m_palettes _setVisible:kPaletteTagToneCurve visible:YES];
    [m_palettes _setVisible:kPaletteTagSpecialEffect visible:YES];
    DevExposurePalettePanel* exposure = Panel<DevExposurePalettePanel>(kPaletteTagExposure);
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    DevSpecialEffectPalettePanel* effects = Panel<DevSpecialEffectPalettePanel>(kPaletteTagSpecialEffect);
    DevToneCurvePalettePanel* curves = Panel<DevToneCurvePalettePanel>(kPaletteTagToneCurve);
    ASSERT_TRUE(exposure != nil && balance != nil && effects != nil && curves != nil);
    ToneCurveView* curve = [curves viewToneCurve];
    NSWindow* window = WindowOf(m_document);
    ZmView* pane = [[Controller(m_document) imageViewMain] view];
    ASSERT_TRUE(curve != nil && window != nil && pane != nil);
    NSButton* plus = nil;
    NSArray* exposureViews = [[exposure contentView] subviews];
    for (NSUInteger i = 0; i < [exposureViews count]; ++i) {
        id view = [exposureViews objectAtIndex:i];
        if ([view isMemberOfClass:[NSButton class]] && [view tag] == kDevTagExposure &&
            sel_isEqual([view action], @selector(receivePlus:)))
            plus = view;
    }
    ASSERT_NE(nil, plus);
    // The identity curve: its middle lies on it.
    m_view->ResetAllToneCurves();
    // The curves are read as the editor reads them: a refresh meanwhile
    // reassigns them on a dispatcher thread.
    const auto curvePoints = [&] {
        ZfViewDevelopment::ToneCurveAccess access(*m_view);
        const XpToneCurve* current = access.GetCurrentToneCurve();
        return current != nullptr ? static_cast<int>(current->GetControlPointCount()) : -1;
    };
    ASSERT_TRUE(zmtest::RunUntil([&] { return curvePoints() == 2; }));
    const auto curveMiddle = [&] {
        const NSRect bounds = [curve bounds];
        return NSMakePoint(NSMidX(bounds), NSMidY(bounds));
    };
    // A pane point well inside the picture, left of the palettes.
    const auto panePoint = [&](CGFloat fraction) {
        const NSRect visible = [pane visibleRect];
        return NSMakePoint(NSMinX(visible) + visible.size.width * fraction, NSMidY(visible));
    };
    const auto choose = [](NSPopUpButton* popup, int tag) {
        const NSInteger index = [popup indexOfItemWithTag:tag];
        if (index < 0) return false;
        [popup selectItemAtIndex:index];
        return [popup sendAction:[popup action] to:[popup target]] == YES;
    };

    struct Row {
        const char* what;
        std::function<bool()> prepare;  // may be empty
        std::function<bool()> act;
    };
    const Row rows[] = {
        {"exposure plus button", nullptr, [&] { return [plus sendAction:[plus action] to:[plus target]] == YES; }},
        {"white-balance preset chosen", nullptr,
         [&] { return choose([balance popupWbPreset], m_view->GetWhiteBalancePreset() == 6 ? 4 : 6); }},
        {"special effect chosen", nullptr,
         [&] { return choose([effects popupSpecialEffect], m_view->GetSpecialEffect() == 2 ? 3 : 2); }},
        {"tone-curve point added by a click", [&] { return PaletteInFront(curves); },
         [&] { return zmtest::ClickAt(curve, curveMiddle()); }},
        {"tone-curve point removed by a double click",
         [&] { return PaletteInFront(curves) && zmtest::RunUntil([&] { return curvePoints() == 3; }); },
         [&] { return zmtest::ClickAt(curve, curveMiddle(), 1, 2); }},
        {"grey point picked in the image",
         [&] {
             m_view->StartGrayPick(false);
             return MakeKey(window);
         },
         [&] { return zmtest::ClickAt(pane, panePoint(0.2)); }},
        {"picture turned by the toolbar's button", nullptr,
         [&] {
             NSButton* rotate = Buttons(kTagRotateRight).empty() ? nil : Buttons(kTagRotateRight).front();
             return rotate != nil && [rotate sendAction:[rotate action] to:[rotate target]] == YES;
         }},
        {"grey area picked in the image",
         [&] {
             m_view->StartGrayPick(true);
             return MakeKey(window);
         },
         [&] {
             const std::vector<std::string> from = zmtest::ScreenArgs(pane, panePoint(0.15));
             const std::vector<std::string> to = zmtest::ScreenArgs(pane, panePoint(0.25));
             return zmtest::RunProgram({"xdotool", "mousemove", from[0], from[1], "mousedown", "1", "mousemove",
                                        to[0], to[1], "mouseup", "1"}) == 0;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // One step done and undone: Redo is offered. (A step ends an armed
        // grey pick: the pick is armed afterwards.)
        [m_document receiveEditRotateLeft:nil];
        [m_document receiveEditUndo:nil];
        ASSERT_TRUE(zmtest::RunUntil([&] { return CanRedo() && Shows(kTagRedo, true); })) << State();
        if (row.prepare) {
            ASSERT_TRUE(row.prepare());
        }
        const int steps = UndoCount();

        ASSERT_TRUE(row.act());
        ASSERT_TRUE(zmtest::RunUntil([&] { return UndoCount() > steps && !CanRedo(); })) << State();
        EXPECT_TRUE(zmtest::RunUntil([&] { return Shows(kTagUndo, true) && Shows(kTagRedo, false); })) << State();
    }
}

// The narrow button right of Undo opens the list of the steps to undo at
// the press, while the button is held; the release of that press leaves it
// open, and a click on its second item undoes two steps. The one right of
// Redo does the same for the steps to redo, and a click outside its list
// closes it with nothing redone. (The list opened only after the release,
// and a second click meanwhile closed it.)
TEST_F(ToolbarCommandsGui, TheStepListsOpenAtThePressAndStayUntilAChoiceOrAClickOutside) {
    ASSERT_NE(nil, Toolbar());
    for (int i = 0; i < 3; ++i) [m_document receiveEditRotateRight:nil];
    const int steps = UndoCount();
    NSButton* undoList = ButtonSending(@selector(receiveEditMultiUndo:));
    NSButton* redoList = ButtonSending(@selector(receiveEditMultiRedo:));
    ASSERT_TRUE(undoList != nil && redoList != nil);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [undoList isEnabled] == YES; }));
    ToolbarListTracking* tracking = [[[ToolbarListTracking alloc] init] autorelease];
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center addObserver:tracking selector:@selector(began:) name:NSMenuDidBeginTrackingNotification object:nil];
    struct Unobserve {
        ToolbarListTracking* tracking;
        ~Unobserve() { [[NSNotificationCenter defaultCenter] removeObserver:tracking]; }
    } unobserve{tracking};

    // The list on the screen: its first item is where the server shows the
    // list's window.
    const auto itemPoint = [](NSMenu* menu, NSInteger index) {
        NSMenuView* view = [menu menuRepresentation];
        const NSRect item = [view rectOfItemAtIndex:index];
        return ScreenPointOf(view, NSMakePoint(NSMidX(item), NSMidY(item)));
    };
    const auto listShown = [=] {
        NSMenu* menu = tracking->m_menu;
        return menu != nil && [[menu window] isVisible] && Reaches([menu window], itemPoint(menu, 0));
    };
    const auto move = [](ScreenPoint point) {
        const std::vector<std::string> args = xptest::MovePointerArgs(point);
        return args.empty() || Xdotool(args);
    };
    // The item lit under the pointer (moved onto it until it is).
    const auto lit = [=](NSInteger index) {
        NSMenu* menu = tracking->m_menu;
        if (menu == nil || ![[menu window] isVisible]) return false;
        if ([[menu menuRepresentation] highlightedItemIndex] == index) return true;
        (void)move(itemPoint(menu, index));
        return false;
    };
    const ScreenPoint undoPress = ScreenPointOf(undoList);
    ASSERT_TRUE(zmtest::RunUntil([&] { return Reaches([undoList window], undoPress); }));

    EventScript undo;
    undo.Then("the undo list button pressed", [] { return true; },
              [&] { return move(undoPress) && Xdotool({"mousedown", "1"}); })
        .Then("the list on the screen while the button is held", listShown,
              [] { return Xdotool({"mouseup", "1"}); })
        .Then("the second item lit after the release", [=] { return lit(1); },
              [] { return Xdotool({"click", "1"}); })
        .Then("two steps undone and the list gone",
              [&] { return UndoCount() == steps - 2 && ![[tracking->m_menu window] isVisible]; });
    EXPECT_TRUE(undo.Run()) << undo.Failure() << "; " << State();

    ASSERT_TRUE(zmtest::RunUntil([&] { return [redoList isEnabled] == YES; })) << State();
    [tracking forget];
    const ScreenPoint redoPress = ScreenPointOf(redoList);
    const NSRect paneBounds = [[[Controller(m_document) imageViewMain] view] visibleRect];
    const ScreenPoint outside = ScreenPointOf([[Controller(m_document) imageViewMain] view],
                                              NSMakePoint(NSMidX(paneBounds), NSMidY(paneBounds)));
    EventScript redo;
    redo.Then("the redo list button clicked", [] { return true; },
              [&] { return move(redoPress) && Xdotool({"click", "1"}); })
        .Then("its list on the screen after the release", listShown,
              [&] { return move(outside) && Xdotool({"click", "1"}); })
        .Then("the list gone with nothing redone", [&] { return ![[tracking->m_menu window] isVisible]; });
    EXPECT_TRUE(redo.Run()) << redo.Failure() << "; " << State();
    zmtest::DrainEvents();
    EXPECT_EQ(steps - 2, UndoCount()) << State();
    EXPECT_EQ(2, RedoCount()) << State();
}

// The last image window closed with no other window open: the toolbar's
// image commands go disabled (they stayed enabled for the closed window,
// whose document was still the current one when the commands were last
// asked), and Open stays enabled.
TEST_F(ToolbarCommandsGui, AfterTheLastImageWindowClosesTheToolbarOffersNoImageCommand) {
    ASSERT_NE(nil, Toolbar());
    BrowserController* browser = [static_cast<ApplicationController*>(ApplicationDelegate()) browserController];
    if (browser != nil) [[browser window] orderOut:nil];
    const int tags[] = {kTagSaveAs, kTagRotateLeft, kTagRotateRight, kTagZoomIn, kTagZoomOut};
    const auto shown = [&](bool enabled) {
        for (int tag : tags)
            if (!Shows(tag, enabled)) return false;
        return true;
    };
    ASSERT_TRUE(zmtest::RunUntil([&] { return shown(true); })) << State();

    NSWindow* window = WindowOf(m_document);
    ASSERT_NE(nil, window);
    [window performClose:nil];
    ASSERT_TRUE(zmtest::RunUntil([] { return [[[NSDocumentController sharedDocumentController] documents] count] == 0; }));
    zmtest::DrainEvents();
    EXPECT_TRUE(zmtest::RunUntil([&] { return shown(false); }))
        << "Save As " << Shows(kTagSaveAs, false) << ", Zoom In " << Shows(kTagZoomIn, false);
    EXPECT_TRUE(Shows(kTagFileOpen, true));
}

} // namespace
