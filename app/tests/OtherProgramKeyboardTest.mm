// The keyboard between the application and another program's window on the
// same desktop (a second X client's plain window with a title, as a
// terminal's), under a window manager (openbox, its stock configuration, on
// the private X server), driven through the X server as the user drives it:
// clicks on title bars, Alt-Tab, command keys. When a question or a dialog
// ends, the keyboard goes back to the window of the application that had
// it before, whatever happened while it ran; a click on any window of the
// application (the menu bar, the toolbar) while the other program has the
// keyboard makes the application active with the keyboard its own.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BatchDialogController.h"
#include "BrowserController.h"
#include "DevValuePalettePanels.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformWithdrawal.h"
#include "ToolbarPanel.h"
#include "XpPathUtil.h"
#include "XpTestApplication.h"
#include "XpTestXServer.h"
#include "ZfCommandHistory.h"
#include "ZfDocument.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace other_program_keyboard_test {

using xptest::ClickAt;
using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;
using zmtest::AppController;
using zmtest::HasInputFocus;
using zmtest::MappedOnServer;
using zmtest::OtherProgramWindow;

PaletteManager* Palettes() { return [AppController() paletteManager]; }

NSWindow* MenuBar() { return [[NSApp mainMenu] window]; }

// Whether a window of the application shown, other than `under` (one the
// window manager stacks below), covers the point of the screen (with room
// for the window manager's frame around it).
bool OnApplicationWindow(ScreenPoint point, NSWindow* under) {
    const CGFloat screenHeight = NSHeight([[NSScreen mainScreen] frame]);
    const NSPoint at = NSMakePoint(point.x, screenHeight - point.y);
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (window != under && [window isVisible] && NSPointInRect(at, NSInsetRect([window frame], -8, -32)))
            return true;
    }
    return false;
}

// Where the keyboard is and what the application shows, for a failure.
std::string State() {
    NSWindow* key = [NSApp keyWindow];
    NSWindow* main = [NSApp mainWindow];
    return std::string("application ") + ([NSApp isActive] ? "active" : "not active") + ", key " +
           (key != nil ? [[key title] UTF8String] : "none") + ", main " +
           (main != nil ? [[main title] UTF8String] : "none") + ", menu bar " +
           (MappedOnServer(MenuBar()) ? "on the screen" : "off the screen") + ", input focus on " +
           zmtest::InputFocusText();
}

// Opens the browser window on the scratch folder, key and main with the
// keyboard; nil when it does not come.
NSWindow* ShowBrowser(const std::string& folder) {
    ApplicationController* controller = AppController();
    [controller openBrowser];
    BrowserController* browser = [controller browserController];
    if (browser == nil) return nil;
    [browser setCurrentFolderPath:XpPathToHFS(XpString(folder.c_str())).GetNSString()];
    return zmtest::MakeKey([browser window]) ? [browser window] : nil;
}

using OtherProgramKeyboardBase = zmtest::RunningWindowManagerGuiTest;

// ---------------------------------------------------------------------------
// The keyboard after a question or a dialog.

class KeyboardAfterDialogWmGui : public OtherProgramKeyboardBase {};

// A raw image window with the keyboard, the browser window behind it and
// another program's window over part of the image window. A click on the
// exposure palette's "+" develops the image; then a question or a dialog
// runs, and while it runs the user goes to the other program (a click on
// it) and comes back with Alt-Tab, which gives the question the
// keyboard again; the question ends by its key (Escape, Control-W). Then
// the image window has the keyboard (the palette clicked had it before),
// and Control-Z undoes the "+". (The other program had the keyboard while
// the application's menu bar and toolbar still showed, and the Control-Z
// went to it; after the batch dialog the browser window had it.)
TEST_F(KeyboardAfterDialogWmGui, WhenAQuestionOrDialogEndsTheKeyboardGoesBackToTheImageWindow) {
    Class alertPanel = NSClassFromString(@"GSAlertPanel");
    ASSERT_NE(Nil, alertPanel);
    const struct {
        const char* what;
        std::function<bool()> start;
        std::function<bool(NSWindow*)> runs;
        const char* end;  // the key that ends it
        bool away;        // the user goes to the other program meanwhile
    } cases[] = {
        {"the question at Quit, ended by Escape",
         [] { return Xdotool({"key", "--clearmodifiers", "ctrl+q"}); },
         [=](NSWindow* modal) { return [modal isKindOfClass:alertPanel]; }, "Escape", true},
        {"the batch dialog, closed by Control-W",
         [] {
             [AppController() performSelector:@selector(receiveBatch:) withObject:nil afterDelay:0];
             return true;
         },
         [](NSWindow* modal) { return [[modal delegate] isKindOfClass:[BatchDialogController class]]; }, "ctrl+w",
         false},
    };
    NSWindow* browser = ShowBrowser(m_dir.path());
    ASSERT_NE(nil, browser);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZmDocument* document = Open(Wjx("image.wjx"));
        ASSERT_NE(nil, document);
        NSWindow* image = WindowOf(document);
        ASSERT_TRUE(zmtest::MakeKey(image)) << State();
        const XpSharedPtr<ZfDocument> developed = [document GetZfDocumentPtr]->m_pDocument;
        ZfCommandHistory* history = developed->GetCommandHistory();
        NSControl* plus = zmtest::ControlWithAction([[Palettes() devExposurePanel] contentView], "receivePlus:");
        ASSERT_NE(nil, plus);

        // The other program's window, started by the user, over the middle
        // of the image window and reaching above it, where the user clicks
        // it: it has the keyboard. Then the user clicks the image window's
        // title bar (left of the other window): the image window comes
        // forward with the keyboard.
        const NSRect content = [[image contentView] bounds];
        const ScreenPoint topLeft = ScreenPointOf([image contentView], NSMakePoint(NSMinX(content), NSMaxY(content)));
        const int width = static_cast<int>(NSWidth(content));
        const int height = static_cast<int>(NSHeight(content));
        const int above = 150;
        ASSERT_GT(topLeft.y, above + 100) << "room above the image window";
        OtherProgramWindow other(topLeft.x + width / 4, topLeft.y - above, width / 2, height / 2 + above);
        ScreenPoint otherPart;
        ASSERT_TRUE(zmtest::RunUntil([&] { return other.PointAbove(topLeft.y - 40, &otherPart); }))
            << "the other program's window shown above the image window";
        ASSERT_TRUE(other.Overlaps(image));
        ASSERT_FALSE(OnApplicationWindow(otherPart, browser));
        ASSERT_TRUE(ClickAt(otherPart));
        ASSERT_TRUE(zmtest::RunUntil([&] { return other.HasInputFocus(); })) << State();
        ScreenPoint imageTitle;
        ASSERT_TRUE(zmtest::TitleBarPoint(image, &imageTitle));
        imageTitle.x = topLeft.x + width / 8;
        ASSERT_TRUE(ClickAt(imageTitle));
        ASSERT_TRUE(zmtest::RunUntil([&] { return [image isKeyWindow] && HasInputFocus(image); })) << State();

        int steps = 0;
        int keysBefore = 0;
        EventScript script;
        script.Then("the palette's + shown and enabled",
                  [&] { return [plus isEnabled] && Reaches([plus window], ScreenPointOf(plus)); },
                  [&] {
                      steps = history->GetUndoCount();
                      return ClickAt(ScreenPointOf(plus));
                  })
            .Then("the image developed, the palette key",
                  [&] { return history->GetUndoCount() > steps && [[plus window] isKeyWindow]; }, c.start);
        const auto runsWithKeyboard = [&] {
            NSWindow* modal = [NSApp modalWindow];
            return modal != nil && c.runs(modal) && zmtest::ShownWithKeyboard(modal);
        };
        if (c.away) {
            script
                .Then("it runs with the keyboard", runsWithKeyboard,
                      [&] {
                          // No window of the application there but the
                          // browser window, which the other program's covers.
                          return !OnApplicationWindow(otherPart, browser) && ClickAt(otherPart);
                      })
                .Then("the other program has the keyboard", [&] { return other.HasInputFocus(); },
                      [] { return Xdotool({"key", "alt+Tab"}); });
        }
        script
            .Then(c.away ? "back with Alt-Tab: it has the keyboard again" : "it runs with the keyboard",
                  runsWithKeyboard,
                  [&] {
                      keysBefore = other.Keys();
                      return Xdotool({"key", "--clearmodifiers", c.end});
                  })
            .Then("it ended", [] { return [NSApp modalWindow] == nil; });
        ASSERT_TRUE(script.Run()) << script.Failure() << ": " << State();
        // Once the window manager has handled the question's going, the
        // keyboard is the image window's, and the keys act on the image.
        EXPECT_TRUE(zmtest::RunUntil([&] {
            return [image isKeyWindow] && [image isMainWindow] && HasInputFocus(image) && [NSApp isActive];
        })) << State();
        const int developedSteps = history->GetUndoCount();
        EXPECT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+z"}));
        EXPECT_TRUE(zmtest::RunUntil([&] { return history->GetUndoCount() < developedSteps; }))
            << "Control-Z did not undo the +: " << State() << ", keys the other program received "
            << other.Keys() - keysBefore;
        zmtest::CloseAllDocuments();
    }
}

// ---------------------------------------------------------------------------
// A click on a window of the application.

class ClickActivatesWmGui : public OtherProgramKeyboardBase {};

// While another program's window is active, the application's menu bar
// stays on the screen, as its toolbar. The browser window, the only window
// open, closes by its title bar's close button, and the other program's
// window has the keyboard.
// A click on the toolbar, or on a title of the menu bar (its menu opens;
// Escape closes it), makes the application active with the keyboard in its
// menu bar: Control-B shows the browser window at once. (The menu bar left
// the screen; a click on the toolbar brought it back, but the keys went to
// the other program.)
TEST_F(ClickActivatesWmGui, AClickOnTheToolbarOrTheMenuBarGivesTheApplicationTheKeyboard) {
    NSWindow* toolbar = [AppController() toolbar];
    ASSERT_NE(nil, toolbar);
    NSMenu* bar = [NSApp mainMenu];
    ASSERT_GT([bar numberOfItems], 1);
    NSMenu* firstMenu = [[bar itemAtIndex:1] submenu];
    const NSRect firstTitle = [[bar menuRepresentation] rectOfItemAtIndex:1];
    const struct {
        const char* what;
        NSWindow* window;
        std::function<ScreenPoint()> point;
        bool opensMenu;
    } cases[] = {
        {"a click on the toolbar", toolbar,
         [&] {
             // Right of its buttons, on its background.
             const NSRect bounds = [[toolbar contentView] bounds];
             return ScreenPointOf([toolbar contentView], NSMakePoint(NSMaxX(bounds) - 10, NSMidY(bounds)));
         },
         false},
        {"a click on a title of the menu bar", MenuBar(),
         [&] {
             return ScreenPointOf([bar menuRepresentation], NSMakePoint(NSMidX(firstTitle), NSMidY(firstTitle)));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSWindow* browser = ShowBrowser(m_dir.path());
        ASSERT_NE(nil, browser);
        // The other program's window, started by the user right of the
        // browser window. The user works in the browser window again (a
        // click on its title bar), then clicks the other program's window:
        // the other program is the active one. The application's menu bar
        // stays on the screen.
        const int screenWidth = static_cast<int>(NSWidth([[NSScreen mainScreen] frame]));
        const int left = static_cast<int>(NSMaxX([browser frame])) + 20;
        ASSERT_GT(screenWidth - left, 100) << "room right of the browser window";
        OtherProgramWindow other(left, 300, screenWidth - left - 10, 300);
        ScreenPoint otherMiddle;
        ASSERT_TRUE(zmtest::RunUntil([&] { return other.Middle(&otherMiddle); }));
        ASSERT_FALSE(OnApplicationWindow(otherMiddle, nil));
        ScreenPoint browserTitle;
        ASSERT_TRUE(zmtest::TitleBarPoint(browser, &browserTitle));
        ASSERT_TRUE(ClickAt(browserTitle));
        ASSERT_TRUE(zmtest::RunUntil([&] { return HasInputFocus(browser) && [NSApp isActive]; })) << State();
        ASSERT_TRUE(ClickAt(otherMiddle));
        ASSERT_TRUE(zmtest::RunUntil([&] { return other.HasInputFocus() && ![NSApp isActive]; })) << State();
        zmtest::DrainEvents();
        EXPECT_TRUE([MenuBar() isVisible] && MappedOnServer(MenuBar())) << "the menu bar left the screen: " << State();
        ScreenPoint close;
        ASSERT_TRUE(zmtest::CloseButtonPoint(browser, &close));
        ASSERT_TRUE(ClickAt(close));
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return ![browser isVisible] && !MappedOnServer(browser) &&
                   platform_layer::HoldOf(browser) != platform_layer::kManaged;
        })) << State();
        // The window manager gives the keyboard to the other program's
        // window, or the user goes there (the application's menu bar may
        // take it first, as the keyboard is nobody's for a moment).
        ASSERT_TRUE(ClickAt(otherMiddle));
        ASSERT_TRUE(zmtest::RunUntil([&] { return other.HasInputFocus(); })) << State();

        EventScript script;
        script.Then("the window clicked shown", [&] { return Reaches(c.window, c.point()); },
                    [&] { return ClickAt(c.point()); })
            .Then("the application active with the keyboard in its menu bar",
                  [&] {
                      return [NSApp isActive] && MappedOnServer(MenuBar()) &&
                             (c.opensMenu ? [[firstMenu window] isVisible] == YES : HasInputFocus(MenuBar()));
                  },
                  [&] { return !c.opensMenu || Xdotool({"key", "Escape"}); })
            .Then("no menu open, the keyboard in the menu bar",
                  [&] { return ![[firstMenu window] isVisible] && HasInputFocus(MenuBar()); },
                  [] { return Xdotool({"key", "--clearmodifiers", "ctrl+b"}); })
            .Then("Control-B showed the browser window",
                  [&] { return [browser isVisible] && MappedOnServer(browser); });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State() << ", keys the other program received "
                                  << other.Keys();
    }
}

} // namespace other_program_keyboard_test
