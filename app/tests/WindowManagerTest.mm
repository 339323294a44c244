// The application on a desktop with a window manager (openbox on the private
// X server), driven the way a user drives it: real clicks and keys through
// the X server (xdotool), the window manager focusing and raising the
// windows. The first click of the run, the keyboard and the commands after
// a window closes, the first click into a palette that is not key, the
// browser pane's context menus and the menu bar's menus while a dialog runs.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BatchDialogController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "DevPopupPalettePanels.h"
#include "DevToneCurvePalettePanel.h"
#include "MessageDialogController.h"
#include "MyDocumentMembers.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformKeyboard.h"
#include "PlatformPrinters.h"
#include "PlatformWithdrawal.h"
#include "PrintDialogController.h"
#include "ToneCurveView.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "XpTestPrintServer.h"
#include "XpTestXServer.h"
#include "ZbUIObject.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfCommandHistory.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfOperationSettings.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"
#include "ZmWindowController.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Counts the menus' tracking of the mouse (a press on a menu starts it),
// for a failure's look.
@interface WindowManagerMenuTracking : NSObject {
@public
    int m_began;
    NSMenu* m_lastMenu;
}
- (void)began:(NSNotification*)notification;
@end

@implementation WindowManagerMenuTracking
- (void)began:(NSNotification*)notification {
    ++m_began;
    m_lastMenu = [notification object];
}
@end

namespace {

using xptest::ClickAt;
using xptest::DeviceOf;
using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;
using zmtest::ButtonTitled;
using zmtest::DeviceMapped;
using zmtest::HasInputFocus;
using zmtest::InFrontOf;
using zmtest::MakeKey;
using zmtest::MappedOnServer;
using zmtest::PalettesShown;
using zmtest::ShownWithKeyboard;

// Palette tags (the palette table); the command tags are the application's.
constexpr int kPaletteToneCurve = 714;
constexpr int kPaletteSpecialEffect = 713;
// The special effect "Sepia" (the pop-up's item tags are the effects).
constexpr int kEffectSepia = 2;

using zmtest::AppController;

PaletteManager* Palettes() { return [AppController() paletteManager]; }

XpSharedPtr<ZfDocument> Framework(ZmDocument* document) {
    MyDocumentMembers* members = [document GetZfDocumentPtr];
    return members != nullptr ? members->m_pDocument : XpSharedPtr<ZfDocument>();
}

int UndoCount(ZmDocument* document) {
    const XpSharedPtr<ZfDocument> framework = Framework(document);
    return framework.get() != nullptr ? framework->GetCommandHistory()->GetUndoCount() : -1;
}

// The toolbar's button of the tag (nil when there is none).
NSButton* ToolbarButton(int tag) {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (![window isKindOfClass:NSClassFromString(@"ToolbarPanel")]) continue;
        NSView* view = [[window contentView] viewWithTag:tag];
        return [view isKindOfClass:[NSButton class]] ? static_cast<NSButton*>(view) : nil;
    }
    return nil;
}

// The text being typed into the field; empty when it is not being edited.
std::string EditedText(NSTextField* field) {
    NSText* editor = [field currentEditor];
    return editor != nil ? [[editor string] UTF8String] : std::string();
}

// Where an item of a menu on screen is.
ScreenPoint ItemPoint(NSMenu* menu, NSInteger index) {
    NSMenuView* view = [menu menuRepresentation];
    const NSRect item = [view rectOfItemAtIndex:index];
    return ScreenPointOf(view, NSMakePoint(NSMidX(item), NSMidY(item)));
}

bool MenuOnScreen(NSMenu* menu) { return menu != nil && [[menu window] isVisible]; }


// Moves the pointer there and waits until the server has it there.
bool MovePointer(ScreenPoint point) {
    const std::vector<std::string> move = xptest::MovePointerArgs(point);
    return move.empty() || Xdotool(move);
}

// A condition for an event script: the item of the menu on screen is lit
// under the pointer, and the window manager shows the menu there (the
// application takes a menu for shown as soon as it asks for it; a press
// before the window manager has shown it lands on what was there).
// Until then, the pointer is moved onto the item whenever the item is
// elsewhere than where the pointer was sent (the window manager may still
// move a menu that has just appeared).
std::function<bool()> PointAt(NSMenu* menu, NSInteger index) {
    auto sent = std::make_shared<ScreenPoint>(ScreenPoint{-1, -1});
    return [=] {
        if (!MenuOnScreen(menu)) return false;
        const ScreenPoint item = ItemPoint(menu, index);
        if ([[menu menuRepresentation] highlightedItemIndex] == index) return Reaches([menu window], item);
        if (item.x != sent->x || item.y != sent->y) {
            *sent = item;
            (void)MovePointer(item);
        }
        return false;
    };
}

// X errors of a window that has gone from the server meanwhile are no
// fault (Xlib's own handler would end the process).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// What the server shows under the pointer, for a failure: the title of the
// application's window whose frame it is, or the X window's number, and
// whether the application is active.
std::string UnderPointer() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return "(no display)";
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    std::string what = "X window " + std::to_string(child);
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (child != 0 && xptest::TopLevelFrameOf(display, DeviceOf(window)) == child) {
            NSString* title = [window title];
            what = "\"" + std::string(title != nil ? [title UTF8String] : "") + "\" (" +
                   [NSStringFromClass([window class]) UTF8String] + ")";
        }
    }
    XCloseDisplay(display);
    return what + " at " + std::to_string(rootX) + "," + std::to_string(rootY) + ", application " +
           ([NSApp isActive] ? "active" : "not active");
}

// Steps that replace the text of a field as the user does: a click into it
// (it takes the keyboard), the whole line selected and the text typed over
// it. The field is asked for when the steps run (its window may be made by
// an earlier step).
void TypeInto(EventScript& script, std::function<NSTextField*()> field, const std::string& text) {
    script.Then("the field's window shown with the keyboard", [=] { return ShownWithKeyboard([field() window]); },
                [=] { return ClickAt(ScreenPointOf(field())); })
        .Then("the field takes the keyboard", [=] { return [field() currentEditor] != nil; },
              [=] { return Xdotool({"key", "End", "shift+Home"}) && Xdotool({"type", "--delay", "10", text}); })
        .Then("the text typed into the field", [=] { return EditedText(field()) == text; });
}

// Steps that cancel the batch dialog and wait until its run has ended.
void CancelBatchDialog(EventScript& script, BatchDialogController*& dialog) {
    script.Then("the dialog cancelled", [] { return true; },
                [&dialog] {
                    [dialog _receiveCancel:nil];
                    return true;
                })
        .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
}

// The application's menus other than the menu bar that are on screen or
// mapped on the server.
std::vector<std::string> MenusShown() {
    std::vector<std::string> shown;
    NSWindow* bar = [[NSApp mainMenu] window];
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (window == bar || ![window isKindOfClass:NSClassFromString(@"NSMenuPanel")]) continue;
        if ([window isVisible] || MappedOnServer(window)) shown.push_back([[window title] UTF8String]);
    }
    return shown;
}

// A point of the window's content that no other window of the application
// covers: none shown, and no palette, shown or not (a palette just hidden
// may still be on the screen when the click arrives, and takes it).
bool Uncovered(NSWindow* window, ScreenPoint* point) {
    std::vector<NSRect> others;
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* other = [windows objectAtIndex:i];
        if (other == window || !([other isVisible] || [other isKindOfClass:[PaletteBasePanel class]])) continue;
        others.push_back(NSInsetRect([other frame], -4, -4));
    }
    const NSRect content = [[window contentView] bounds];
    for (CGFloat x = NSMaxX(content) - 20; x > 20; x -= 40) {
        for (CGFloat y = NSMaxY(content) - 60; y > 40; y -= 40) {
            const NSPoint onScreen = [window convertBaseToScreen:NSMakePoint(x, y)];
            if (std::none_of(others.begin(), others.end(), [&](NSRect r) { return NSPointInRect(onScreen, r); })) {
                *point = ScreenPointOf([window contentView], NSMakePoint(x, y));
                return true;
            }
        }
    }
    return false;
}

// Whether one of the palettes is shown, or still on its way to the screen
// or off it: the X server shows it, or the window manager manages it (a
// palette the application has just shown reaches the screen once the window
// manager has framed it, and one withdrawn meanwhile is withdrawn only after
// that).
bool PaletteShown() {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if ([window isKindOfClass:[PaletteBasePanel class]] &&
            (MappedOnServer(window) || platform_layer::HoldOf(window) == platform_layer::kManaged)) {
            return true;
        }
    }
    return false;
}

// The suites' base: the application with its main layout and the launch's
// own windows under the window manager, and the browser window on a folder
// of the test's own.
class WindowManagerGuiBase : public zmtest::WindowManagerGuiTest {
protected:
    // The browser window in front, key, on the scratch folder with its
    // files listed (count of them). With inputFocus, also until the X
    // server gives it the keyboard, for a test that types into it; the
    // back end does not always get the input focus back from a window of
    // ours that just took it (an image window opened before).
    BrowserController* ShowBrowser(int files, bool inputFocus = true) {
        ApplicationController* controller = AppController();
        [controller openBrowser];
        BrowserController* browser = [controller browserController];
        if (browser == nil) return nil;
        // Every image file, not only the raw ones.
        [[browser checkShowOnlyRawFiles] setState:NSOffState];
        [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
        [browser setCurrentFolderPath:XpPathToHFS(XpString(m_dir.path().c_str())).GetNSString()];
        [browser startEnumeration];
        BrowserMainViewController* bridge = [browser mainViewController];
        const bool listed =
            zmtest::RunUntil([&] { return bridge != nullptr && bridge->GetUIObjectCount() == files; });
        EXPECT_TRUE(listed) << (bridge != nullptr ? bridge->GetUIObjectCount() : -1) << " files listed";
        // The window manager may still be handing the focus back to a window
        // that took it before (a window that closed gives it to the one
        // behind): the browser asks for it once the files are listed.
        const bool key = listed && MakeKey([browser window], inputFocus ? HasInputFocus : nullptr);
        EXPECT_TRUE(key) << "key " << [[[NSApp keyWindow] title] UTF8String] << ", main "
                         << [[[NSApp mainWindow] title] UTF8String] << ", input focus " << zmtest::InputFocusText()
                         << ", browser mapped " << MappedOnServer([browser window]);
        // The palettes go with the image window's place as the main window;
        // one the window manager still shows takes a click meant for the
        // browser window under it.
        const bool palettesGone = key && zmtest::RunUntil([] {
            NSArray* windows = [NSApp windows];
            for (NSUInteger i = 0; i < [windows count]; ++i) {
                NSWindow* window = [windows objectAtIndex:i];
                if ([window isKindOfClass:[PaletteBasePanel class]] && MappedOnServer(window)) return false;
            }
            return true;
        });
        EXPECT_TRUE(!key || palettesGone) << "a palette still on the screen";
        return key && palettesGone ? browser : nil;
    }
};

// The first click of a run: a suite of its own, with one test, so that the
// click tested is the first press its process handles.
class FirstClickGui : public WindowManagerGuiBase {};

// The mode button that is not lit switches the pane's view mode with the
// first click, and it alone is lit afterwards. The press and the release of
// the run's first click once arrived in the wrong order: the button stayed
// pressed, waiting for a release, and the view did not change.
TEST_F(FirstClickGui, TheFirstClickOfTheRunOnAModeButtonSwitchesTheView) {
    Jpeg("one.jpg");
    BrowserController* browser = ShowBrowser(1);
    ASSERT_NE(nil, browser);
    BrowserMainViewController* bridge = [browser mainViewController];
    NSButton* buttons[] = {[browser buttonThumbnailView], [browser buttonDetailView], [browser buttonReportView]};
    const int from = bridge->GetViewMode();
    ASSERT_GE(from, 0);
    ASSERT_LE(from, 2);
    const int to = from == 0 ? 1 : 0;
    const ScreenPoint target = ScreenPointOf(buttons[to]);

    EventScript script;
    script.Then("the mode button clicked", [] { return true; }, [&] { return ClickAt(target); })
        .Then("the view switched", [&] { return bridge->GetViewMode() == to && ![[buttons[to] cell] isHighlighted]; });
    EXPECT_TRUE(script.Run()) << script.Failure();
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(mode == to ? NSOnState : NSOffState, [buttons[mode] state]) << "mode " << mode;
}

// A run that opens a file at launch: a suite of its own, whose process
// launches once, in the program's order.
class LaunchGui : public zmtest::DocumentGuiTest {
protected:
    zmtest::Desktop TestDesktop() const override { return zmtest::Desktop::kWindowManager; }
};

// The file opened with the program is the key and main window when the
// launch is over, with its palettes, its commands and the keyboard. (The
// window manager's offer of the focus to the browser window, shown first,
// was served only after the launch had opened the file, and made the
// browser window key and main again.)
TEST_F(LaunchGui, TheFileOpenedAtLaunchIsKeyAndMain) {
    const std::string path = Jpeg("opened.jpg", 1600, 1200);
    ApplicationController* controller = AppController();
    ASSERT_NE(nil, controller);
    // The launch serves no event between its steps: the preparation shows
    // the browser window, then the file opens, then the launch ends.
    [controller applicationWillFinishLaunching:nil];
    id document = [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:zmtest::Ns(path)
                                                                                          display:YES];
    ASSERT_TRUE([document isKindOfClass:[ZmDocument class]]);
    [ZmGetApplication() _keepLaunchKeyWindow];
    NSWindow* image = WindowOf(document);
    NSWindow* browser = [[controller browserController] window];
    ASSERT_NE(nil, browser);
    NSButton* zoomIn = ToolbarButton(kTagZoomIn);
    ASSERT_NE(nil, zoomIn);

    const auto settled = [&] {
        return MappedOnServer(browser) && ShownWithKeyboard(image) && [image isMainWindow] &&
               [Palettes() _isActivePalettes] && [zoomIn isEnabled];
    };
    EXPECT_TRUE(zmtest::RunUntil(settled)) << "key " << [[[NSApp keyWindow] title] UTF8String] << ", main "
                                           << [[[NSApp mainWindow] title] UTF8String] << ", input focus "
                                           << zmtest::InputFocusText();
    // Whatever the server has sent by now is served: the image window stays.
    XSync(static_cast<Display*>([GSServerForWindow(image) serverDevice]), False);
    zmtest::DrainEvents();
    EXPECT_TRUE(settled()) << "key " << [[[NSApp keyWindow] title] UTF8String];
}

class WindowManagerGui : public WindowManagerGuiBase {
protected:
    void TearDown() override {
        // A palette shown by a test goes again (its wish stays the user's).
        [Palettes() _setVisible:kPaletteToneCurve visible:NO];
        [Palettes() _setVisible:kPaletteSpecialEffect visible:NO];
        WindowManagerGuiBase::TearDown();
    }

    // Opens the file and waits until its window is key, main and focused.
    ZmDocument* OpenKey(const std::string& path) {
        ZmDocument* document = Open(path);
        if (document == nil || !MakeKey(WindowOf(document))) return nil;
        return document;
    }
};

// Command-W on the front image window, as the user closes it: the window
// that remains gets the keyboard and the commands (not a palette or the
// toolbar, which float in front): the other image window becomes key and
// main with its palettes and its own state in the toolbar; with the
// browser window left, the browser, and the palettes and image commands go.
TEST_F(WindowManagerGui, AfterAWindowClosesTheOneBehindItGetsTheKeyboardAndTheCommands) {
    ZmDocument* behind = OpenKey(Jpeg("behind.jpg"));
    ASSERT_NE(nil, behind);
    // The window behind shows the picture at 100 % (the toolbar's button),
    // the front one fitted.
    NSButton* zoom100 = ToolbarButton(kTagZoom100);
    ASSERT_NE(nil, zoom100);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [zoom100 isEnabled]; }));
    ASSERT_TRUE(zmtest::RunUntil([&] { return Reaches([zoom100 window], ScreenPointOf(zoom100)); }))
        << "under the pointer " << UnderPointer();
    ASSERT_TRUE(ClickAt(ScreenPointOf(zoom100)));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [zoom100 state] == NSOnState; }))
        << "under the pointer " << UnderPointer() << ", key " << [[[NSApp keyWindow] title] UTF8String];
    ZmDocument* front = OpenKey(Jpeg("front.jpg"));
    ASSERT_NE(nil, front);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [zoom100 state] == NSOffState; })) << "the front window opens fitted";

    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+w"}));
    NSWindow* remaining = WindowOf(behind);
    EXPECT_TRUE(zmtest::RunUntil([&] {
        return [[[NSDocumentController sharedDocumentController] documents] count] == 1 && [remaining isKeyWindow] &&
               [remaining isMainWindow] && HasInputFocus(remaining);
    })) << "key " << [[[NSApp keyWindow] title] UTF8String] << ", main " << [[[NSApp mainWindow] title] UTF8String];
    EXPECT_TRUE([Palettes() _isActivePalettes]);
    ZfDocumentManager* documents = ZfGetDocumentManager();
    ASSERT_NE(nullptr, documents);
    EXPECT_TRUE(zmtest::RunUntil([&] { return documents->GetActiveDocument().get() == Framework(behind).get(); }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [zoom100 state] == NSOnState; }))
        << "the toolbar shows the remaining window's zoom";

    // The last image window closes with the browser window open.
    BrowserController* browser = ShowBrowser(2);
    ASSERT_NE(nil, browser);
    ASSERT_TRUE(MakeKey(remaining));
    ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+w"}));
    EXPECT_TRUE(zmtest::RunUntil([&] {
        return [[[NSDocumentController sharedDocumentController] documents] count] == 0 &&
               [[browser window] isKeyWindow] && [[browser window] isMainWindow] && HasInputFocus([browser window]);
    })) << "key " << [[[NSApp keyWindow] title] UTF8String];
    EXPECT_FALSE([Palettes() _isActivePalettes]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return ![ToolbarButton(kTagZoomIn) isEnabled]; }));
}

// A click into an image window while the browser window is main makes the
// image window main as well as key: its palettes come and the toolbar's
// image commands are enabled. (The click made it key only, and the
// browser window stayed main.)
TEST_F(WindowManagerGui, AClickIntoAnImageWindowMakesItTheMainWindow) {
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    // The browser window key and main, with the keyboard, as the user
    // leaves it before clicking the image window.
    BrowserController* browser = ShowBrowser(1);
    ASSERT_NE(nil, browser);
    ASSERT_TRUE(zmtest::RunUntil([&] { return ![Palettes() _isActivePalettes]; }));
    NSButton* zoomIn = ToolbarButton(kTagZoomIn);
    ASSERT_NE(nil, zoomIn);
    ASSERT_TRUE(zmtest::RunUntil([&] { return ![zoomIn isEnabled]; }));

    ScreenPoint inside{0, 0};
    ASSERT_TRUE(Uncovered(image, &inside));
    ASSERT_TRUE(ClickAt(inside));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [image isKeyWindow] && [image isMainWindow]; }))
        << "key " << [[[NSApp keyWindow] title] UTF8String] << ", main " << [[[NSApp mainWindow] title] UTF8String]
        << ", input focus " << zmtest::InputFocusText();
    EXPECT_TRUE(zmtest::RunUntil([&] { return [Palettes() _isActivePalettes]; }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [zoomIn isEnabled]; }));
}

// The window manager's offer of the keyboard to an image window that it
// made before Show Browser brought the browser window forward (its fallback
// after another window closed), read by the application only after that,
// leaves the browser window key and main with the palettes away: the
// image window became key and main again, its palettes over the browser.
// An offer made once the browser window is in front (the user clicked the
// image window's title bar) makes the image window key and main with its
// palettes.
TEST_F(WindowManagerGui, AnOfferOfTheKeyboardMadeBeforeShowBrowserLeavesTheBrowserKey) {
    ASSERT_NE(nil, ShowBrowser(0));
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    NSWindow* browser = [[AppController() browserController] window];
    Display* display = static_cast<Display*>([GSServerForWindow(image) serverDevice]);
    const struct {
        const char* what;
        bool offerFirst;  // the offer made before the browser window comes forward
    } cases[] = {
        {"offer made before Show Browser", true},
        {"offer made after Show Browser", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeKey(image));
        ASSERT_TRUE(zmtest::RunUntil([] { return [Palettes() _isActivePalettes] && PaletteShown(); }));
        if (c.offerFirst) {
            ASSERT_TRUE(xptest::OfferKeyboard(image));
        }
        // Show Browser, as the command does it; the application reads the
        // offer made before only afterwards.
        [AppController() openBrowser];
        if (!c.offerFirst) {
            ASSERT_TRUE(zmtest::RunUntil(
                [&] { return ShownWithKeyboard(browser) && [browser isMainWindow] && !PaletteShown(); }));
            ASSERT_TRUE(xptest::OfferKeyboard(image));
        }
        NSWindow* front = c.offerFirst ? browser : image;
        const auto settled = [&] {
            return [front isKeyWindow] && [front isMainWindow] && HasInputFocus(front) &&
                   [Palettes() _isActivePalettes] == !c.offerFirst && PaletteShown() == !c.offerFirst;
        };
        const auto state = [] {
            const auto title = [](NSWindow* window) {
                return window != nil ? std::string([[window title] UTF8String]) : std::string("none");
            };
            return "key " + title([NSApp keyWindow]) + ", main " + title([NSApp mainWindow]) + ", input focus " +
                   zmtest::InputFocusText() + ", palettes " + ([Palettes() _isActivePalettes] ? "active" : "inactive") +
                   (PaletteShown() ? ", one shown" : "");
        };
        // Whatever the server has sent by now is served.
        XSync(display, False);
        zmtest::DrainEvents();
        EXPECT_TRUE(zmtest::RunUntil(settled)) << state();
    }
}

// A dialog that runs right after a click into a window gets the keyboard:
// the window manager shows it active and what the user types reaches its
// field. The dialog was made key but the X input focus stayed on the window
// clicked (the window manager's first offer of the focus to the dialog was
// ignored), so the first click into a field found the dialog without the
// keyboard.
TEST_F(WindowManagerGui, ADialogRunRightAfterAClickIntoAWindowGetsTheKeyboard) {
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    BrowserController* browser = ShowBrowser(1);
    ASSERT_NE(nil, browser);
    ScreenPoint inside{0, 0};
    ASSERT_TRUE(Uncovered(image, &inside));
    BatchDialogController* dialog = nil;
    const auto target = [&] { return [dialog editTargetFolder]; };

    EventScript script;
    script.Then("the image window clicked", [] { return true; }, [&] { return ClickAt(inside); })
        .Then("the image window key with the keyboard", [&] { return ShownWithKeyboard(image); },
              [] {
                  [AppController() performSelector:@selector(receiveBatch:) withObject:nil afterDelay:0];
                  return true;
              })
        .Then("the batch dialog runs", [&] {
            dialog = [[NSApp modalWindow] delegate];
            return [dialog isKindOfClass:[BatchDialogController class]];
        });
    TypeInto(script, target, "xyz");
    CancelBatchDialog(script, dialog);
    EXPECT_TRUE(script.Run()) << script.Failure() << ": key " << [[[NSApp keyWindow] title] UTF8String]
                              << ", input focus " << zmtest::InputFocusText();
}

// A modal dialog comes above the palettes: a click at the centre of the
// print dialog's Page Setup button runs the page set-up while the image
// window's palettes are shown, and the palettes are back once the dialog
// has ended. (The palettes stayed above the dialog and took the click.)
TEST_F(WindowManagerGui, AModalDialogComesAboveThePalettes) {
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [Palettes() _isActivePalettes] == YES; }));
    const std::vector<NSWindow*> palettes = PalettesShown();
    ASSERT_FALSE(palettes.empty());
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return std::all_of(palettes.begin(), palettes.end(), [](NSWindow* palette) { return MappedOnServer(palette); });
    }));
    PrintDialogController* dialog = zmtest::NewPrintDialog(document);
    ASSERT_NE(nil, dialog);
    NSPanel* window = [dialog dialog];
    NSControl* pageSetup = zmtest::ControlWithAction([window contentView], "onPageSetup:");
    ASSERT_NE(nil, pageSetup);

    EventScript script;
    script.Then("the print dialog asked to run", [] { return true; },
                [&] {
                    [dialog performSelector:@selector(doModal) withObject:nil afterDelay:0];
                    return true;
                })
        .Then("the print dialog shown with the keyboard",
              [&] { return [NSApp modalWindow] == window && ShownWithKeyboard(window); },
              [&] { return ClickAt(ScreenPointOf(pageSetup)); })
        .Then("the page set-up runs", [] { return [[NSApp modalWindow] isKindOfClass:[NSPageLayout class]]; },
              [] {
                  xptest::StopModal(NSCancelButton);
                  return true;
              })
        .Then("the print dialog runs again", [&] { return [NSApp modalWindow] == window; },
              [&] {
                  [dialog onCancel:nil];
                  return true;
              })
        .Then("the print dialog ended", [] { return [NSApp modalWindow] == nil; });
    const bool ran = script.Run();
    EXPECT_TRUE(ran) << script.Failure();
    [dialog release];
    EXPECT_TRUE(zmtest::RunUntil([&] { return PalettesShown() == palettes; })) << PalettesShown().size() << " of "
                                                                             << palettes.size() << " palettes shown";
}


// The X window's state as the server and the window manager see it, for a
// failure: mapped or not, inside a frame or on the root, and the window
// manager's state property.
std::string ServerState(NSWindow* window) {
    const Window device = DeviceOf(window);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return "(no display)";
    std::string state = "X window " + std::to_string(device);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    if (device != 0 && XGetWindowAttributes(display, device, &attributes) != 0) {
        state += attributes.map_state == IsViewable ? " viewable" : attributes.map_state == IsUnmapped ? " unmapped"
                                                                                                        : " unviewable";
    }
    const Window frame = device != 0 ? xptest::TopLevelFrameOf(display, device) : 0;
    state += frame == device ? ", on the root" : ", in a frame";
    const std::vector<long> wmState =
        xptest::PropertyItems32(display, device, "WM_STATE", XInternAtom(display, "WM_STATE", False));
    state += wmState.empty() ? ", no WM_STATE" : ", WM_STATE " + std::to_string(wmState[0]);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return state;
}

// A palette ordered out and at once in again (before the window manager has
// handled the ordering out) reaches the screen. The window manager dropped
// the new map request when it still had the window's unmapping queued: the
// palette stayed off the screen for good while the application took it for
// shown.
TEST_F(WindowManagerGui, APaletteOrderedOutAndInAgainReachesTheScreen) {
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [Palettes() _isActivePalettes] == YES; }));
    const std::vector<NSWindow*> palettes = PalettesShown();
    ASSERT_FALSE(palettes.empty());
    const auto allMapped = [&] {
        return std::all_of(palettes.begin(), palettes.end(), [](NSWindow* palette) { return MappedOnServer(palette); });
    };
    const auto states = [&] {
        std::string all;
        for (NSWindow* palette : palettes) {
            all += std::string("\n  ") + [[palette title] UTF8String] + ": " + ServerState(palette) +
                   ([palette isVisible] ? ", shown for the application" : ", hidden for the application");
        }
        return all;
    };
    struct Case {
        const char* name;
        int times; // out and in again, so many times in a row
    } const cases[] = {{"out and in", 1}, {"out and in twice", 2}};
    // Each case a few times over: the window manager meets the orderings at
    // another point of its work each time.
    for (const Case& c : cases) {
        for (int round = 0; round < 8; ++round) {
            ASSERT_TRUE(zmtest::RunUntil(allMapped)) << c.name << ", before round " << round << states();
            for (NSWindow* palette : palettes) {
                for (int i = 0; i < c.times; ++i) {
                    [palette orderOut:nil];
                    [palette orderFrontRegardless];
                }
            }
            EXPECT_TRUE(std::all_of(palettes.begin(), palettes.end(), [](NSWindow* p) { return [p isVisible]; }));
            ASSERT_TRUE(zmtest::RunUntil(allMapped)) << c.name << ", round " << round << states();
        }
    }
}

// A dialog stays in front while it runs: a click into the image window
// behind it (the window manager raises the window clicked, or keeps the
// dialog above it, and offers it the focus), once the window manager has
// handled it, leaves the dialog in front with the keyboard, and the next
// click on its Cancel button ends it. (The image window came in front of the dialog
// and stayed there; the run ignores its clicks and keys, so the user saw
// no dialog and nothing answered.)
TEST_F(WindowManagerGui, ADialogStaysInFrontOfAWindowClickedWhileItRuns) {
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    // The user has worked in the image window: a click into it first. (The
    // platform ignores the window manager's first offer of the focus to a
    // window it has just shown; the click's offer is that one when the
    // window manager made none as the window appeared.)
    ScreenPoint inside{0, 0};
    ASSERT_TRUE(Uncovered(image, &inside));
    ASSERT_TRUE(ClickAt(inside));
    ASSERT_TRUE(zmtest::RunUntil([&] { return ShownWithKeyboard(image) && [image isMainWindow]; }));
    PrintDialogController* dialog = zmtest::NewPrintDialog(document);
    ASSERT_NE(nil, dialog);
    NSPanel* window = [dialog dialog];
    NSControl* cancel = zmtest::ControlWithAction([window contentView], "onCancel:");
    ASSERT_NE(nil, cancel);
    std::unique_ptr<zmtest::WindowManagerCatchUp> handled;
    ScreenPoint behind{0, 0};

    EventScript script;
    script.Then("the print dialog asked to run", [] { return true; },
                [&] {
                    [dialog performSelector:@selector(doModal) withObject:nil afterDelay:0];
                    return true;
                })
        .Then("the print dialog shown in front with the keyboard",
              [&] {
                  return [NSApp modalWindow] == window && ShownWithKeyboard(window) && InFrontOf(window, image) &&
                         Uncovered(image, &behind);
              },
              [&] {
                  if (!ClickAt(behind)) return false;
                  handled.reset(new zmtest::WindowManagerCatchUp());
                  return true;
              })
        .Then("the window manager handled the click", [&] { return handled->Done(); })
        .Then("the print dialog in front again with the keyboard",
              [&] { return [NSApp modalWindow] == window && ShownWithKeyboard(window) && InFrontOf(window, image); },
              [&] { return ClickAt(ScreenPointOf(cancel)); })
        .Then("the print dialog ended", [] { return [NSApp modalWindow] == nil; });
    const bool ran = script.Run();
    EXPECT_TRUE(ran) << script.Failure() << ": key " << [[[NSApp keyWindow] title] UTF8String] << ", input focus "
                     << zmtest::InputFocusText() << ", dialog in front " << InFrontOf(window, image);
    [dialog release];
}

// The first click into a palette that is not key acts at once: a click on
// the tone curve adds a point there (one step in the history), and a click
// on the special-effect pop-up opens its menu, whose item then chooses the
// effect.
TEST_F(WindowManagerGui, TheFirstClickIntoAPaletteActsAtOnce) {
    ZmDocument* document = OpenKey(Wjx("raw.wjx"));
    ASSERT_NE(nil, document);
    PaletteManager* palettes = Palettes();
    [palettes _setVisible:kPaletteToneCurve visible:YES];
    [palettes _setVisible:kPaletteSpecialEffect visible:YES];
    DevToneCurvePalettePanel* curvePalette = static_cast<DevToneCurvePalettePanel*>([palettes devToneCurvePanel]);
    DevSpecialEffectPalettePanel* effectPalette =
        static_cast<DevSpecialEffectPalettePanel*>([palettes devSpecialEffectPanel]);
    ZfViewDevelopment* development = [palettes viewDevelopment];
    ToneCurveView* curve = [curvePalette viewToneCurve];
    NSPopUpButton* effects = [effectPalette popupSpecialEffect];
    // On the screen too: a click sent before the window manager shows a
    // palette meets the window behind it.
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return [curvePalette isVisible] && [effectPalette isVisible] && [effects isEnabled] &&
               MappedOnServer(curvePalette) && MappedOnServer(effectPalette);
    }));
    // The identity curve: its middle is on the curve.
    development->ResetAllToneCurves();
    ASSERT_TRUE(zmtest::RunUntil([&] { return development->GetCurrentToneCurve() != nullptr; }));
    const int steps = UndoCount(document);

    ASSERT_TRUE(MakeKey(WindowOf(document)));
    const NSRect bounds = [curve bounds];
    const ScreenPoint middle = ScreenPointOf(curve, NSMakePoint(NSMidX(bounds), NSMidY(bounds)));
    EventScript onCurve;
    onCurve.Then("the curve clicked", [] { return true; }, [&] { return ClickAt(middle); })
        .Then("a point added and the edit committed", [&] {
            const XpToneCurve* current = development->GetCurrentToneCurve();
            return current != nullptr && current->GetControlPointCount() == 3 && UndoCount(document) == steps + 1;
        });
    EXPECT_TRUE(onCurve.Run()) << onCurve.Failure();

    ASSERT_TRUE(MakeKey(WindowOf(document)));
    const NSInteger sepia = [effects indexOfItemWithTag:kEffectSepia];
    ASSERT_GE(sepia, 0);
    EventScript onPopUp;
    onPopUp.Then("the pop-up clicked", [] { return true; }, [&] { return ClickAt(ScreenPointOf(effects)); })
        .Then("its menu open", [&] { return MenuOnScreen([effects menu]); })
        .Then("Sepia lit", PointAt([effects menu], sepia), [] { return Xdotool({"click", "1"}); })
        .Then("the effect chosen", [&] {
            return development->GetSpecialEffect() == kEffectSepia && !MenuOnScreen([effects menu]);
        });
    EXPECT_TRUE(onPopUp.Run()) << onPopUp.Failure();
}

// The pane's context menus stay open after a quick click (a press and a
// release in place) until the next click chooses an item or lands outside;
// a press, a drag to an item and a release there choose it too; Control and
// the left button are the right button.
TEST_F(WindowManagerGui, TheContextMenusOfThePaneAnswerAQuickClick) {
    Jpeg("a.jpg");
    Jpeg("b.jpg");
    BrowserController* browser = ShowBrowser(2);
    ASSERT_NE(nil, browser);
    BrowserMainView* pane = [browser mainView];
    BrowserMainViewController* bridge = [browser mainViewController];
    [browser viewModeThumbnail:nil];
    bridge->SelectAll();
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const std::vector<XpSharedPtr<ZbUIObject>> all = bridge->GetSelectedUIObjects();
        return bridge->GetViewMode() == 0 && all.size() == 2 && !bridge->GetUIObjectBounds(all.front()).IsEmpty();
    }));
    NSMenu* background = [pane popupMenuOnBackground];
    NSMenu* contents = [pane popupMenuOnContents];
    // Empty space: the bottom right of the pane's visible part; a cell: the
    // first (cells are laid out from the top left).
    const NSRect visible = [pane visibleRect];
    const ScreenPoint space = ScreenPointOf(pane, NSMakePoint(NSMaxX(visible) - 20, NSMaxY(visible) - 20));
    const std::vector<XpSharedPtr<ZbUIObject>> cells = bridge->GetSelectedUIObjects();
    ASSERT_EQ(2u, cells.size());
    const XpRect first = bridge->GetUIObjectBounds(cells.front());
    const ScreenPoint cell = ScreenPointOf(pane, NSMakePoint((first.left + first.right) / 2, (first.top + first.bottom) / 2));
    const NSInteger selectAll = [background indexOfItemWithTag:505];
    const NSInteger viewReport = [background indexOfItemWithTag:5053];
    const NSInteger viewDetail = [background indexOfItemWithTag:5052];
    ASSERT_GE(selectAll, 0);
    ASSERT_GE(viewReport, 0);
    ASSERT_GE(viewDetail, 0);

    // The menu follows the pointer on its own clock: the choosing click (or
    // release) comes once the item under the pointer is lit, as a user's
    // does (a press at once after a jump of the pointer finds the item not
    // yet lit, and chooses nothing).
    struct Case {
        const char* what;
        ScreenPoint at;              // where the menu is opened
        std::function<bool()> open;  // the right click (or its press)
        NSMenu* menu;                // the menu it opens
        NSInteger item;              // the item chosen; -1: a click outside
        std::function<bool()> choose;  // the click (or release) that chooses
        std::function<bool()> chosen;  // what the choice did
    };
    const auto click = [] { return Xdotool({"click", "1"}); };
    const Case cases[] = {
        {"a quick right click on empty space, then Select All", space, [&] { return ClickAt(space, 3); }, background,
         selectAll, click, [&] { return bridge->GetSelectedUIObjects().size() == 2; }},
        {"a press on empty space, a drag to As Report and the release", space,
         [&] {
             std::vector<std::string> press = xptest::MovePointerArgs(space);
             press.insert(press.end(), {"mousedown", "3"});
             return Xdotool(press);
         },
         background, viewReport, [] { return Xdotool({"mouseup", "3"}); }, [&] { return bridge->GetViewMode() == 2; }},
        {"Control and a quick right click on empty space, then As Details", space,
         [&] { return ClickAt(space, 3, 1, {"ctrl"}); },
         background, viewDetail, click, [&] { return bridge->GetViewMode() == 1; }},
        // The right click selects the cell; the click outside only closes
        // the menu (it does not reach the pane, which would deselect).
        {"a quick right click on a cell, then a click outside the menu", cell, [&] { return ClickAt(cell, 3); }, contents,
         -1, [&] { return ClickAt(space); },
         [&] {
             return bridge->GetSelectedUIObjects().size() == 1 &&
                    [[[NSDocumentController sharedDocumentController] documents] count] == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeKey([browser window]));
        [browser viewModeThumbnail:nil];
        for (const XpSharedPtr<ZbUIObject>& selected : bridge->GetSelectedUIObjects()) selected->SetSelected(false);
        EventScript script;
        // The menu of the case before may still be on the screen there.
        script.Then("the menu opened", [&] { return Reaches([browser window], c.at); }, c.open);
        if (c.item >= 0) {
            script.Then("the menu stays open", [&] { return MenuOnScreen(c.menu); })
                .Then("the item under the pointer lit", PointAt(c.menu, c.item), c.choose);
        } else {
            script.Then("the menu stays open", [&] { return MenuOnScreen(c.menu); }, c.choose);
        }
        // What the last look saw, for a failure: a failed script ends the
        // menu's tracking by clicks of its own, which change all of it.
        std::string last = "(not looked at)";
        script.Then("the menu closed and its choice made", [&] {
            const bool onScreen = MenuOnScreen(c.menu);
            const bool chosen = c.chosen();
            last = "menu on screen " + std::to_string(onScreen) + ", item lit " +
                   std::to_string([[c.menu menuRepresentation] highlightedItemIndex]) + ", view mode " +
                   std::to_string(bridge->GetViewMode()) + ", " +
                   std::to_string(bridge->GetSelectedUIObjects().size()) + " selected";
            return !onScreen && chosen;
        });
        EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << ")";
    }
}

// A menu command that runs a dialog runs it with its menu closed: the menu
// bar's menu is not left painted over the windows while the dialog runs.
TEST_F(WindowManagerGui, AMenuCommandThatRunsADialogLeavesNoMenuOnScreen) {
    NSMenu* bar = [NSApp mainMenu];
    ASSERT_NE(nil, bar);
    BrowserController* browser = ShowBrowser(0);
    ASSERT_NE(nil, browser);
    ASSERT_TRUE(MakeKey([browser window]));
    // The menu holding the batch command, and where both are.
    NSInteger title = -1;
    NSInteger item = -1;
    for (NSInteger i = 0; i < [bar numberOfItems] && item < 0; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            if (sel_isEqual([[menu itemAtIndex:j] action], @selector(receiveBatch:))) {
                title = i;
                item = j;
            }
        }
    }
    ASSERT_GE(item, 0);
    NSMenu* file = [[bar itemAtIndex:title] submenu];
    std::vector<std::string> shownDuringTheDialog = {"(not looked at)"};

    // What the last look saw, for a failure.
    std::string last = "(not looked at)";
    WindowManagerMenuTracking* tracking = [[[WindowManagerMenuTracking alloc] init] autorelease];
    [[NSNotificationCenter defaultCenter] addObserver:tracking
                                             selector:@selector(began:)
                                                 name:NSMenuDidBeginTrackingNotification
                                               object:nil];
    EventScript script;
    script.Then("the menu's title clicked", [&] { return Reaches([bar window], ItemPoint(bar, title)); },
                [&] { return ClickAt(ItemPoint(bar, title)); })
        .Then("its menu open", [&] {
            last = "title lit " + std::to_string([[bar menuRepresentation] highlightedItemIndex]) + " (the title is " +
                   std::to_string(title) + "), attached " + std::to_string([bar attachedMenu] == file) + ", shown " +
                   std::to_string(MenuOnScreen(file)) + ", under the pointer " + UnderPointer() + ", input focus " +
                   zmtest::InputFocusText() + ", menu tracking began " + std::to_string(tracking->m_began) +
                   (tracking->m_lastMenu == bar ? " (the menu bar)" : "") + ", current event " +
                   std::to_string(static_cast<int>([[NSApp currentEvent] type])) + " in \"" +
                   ([[[NSApp currentEvent] window] title] != nil ? [[[[NSApp currentEvent] window] title] UTF8String]
                                                                   : "(none)") +
                   "\"";
            return MenuOnScreen(file);
        })
        .Then("the batch command lit", PointAt(file, item), [] { return Xdotool({"click", "1"}); })
        .Then("the batch dialog runs",
              [] { return [[[NSApp modalWindow] delegate] isKindOfClass:[BatchDialogController class]]; },
              [&] {
                  shownDuringTheDialog = MenusShown();
                  return Xdotool({"key", "Escape"});
              })
        .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
    EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << ")";
    [[NSNotificationCenter defaultCenter] removeObserver:tracking];
    EXPECT_TRUE(shownDuringTheDialog.empty()) << "shown: " << shownDuringTheDialog.front();
}

// After a prompt of the batch dialog (the target folder does not exist:
// create it?) is answered, the first click into the target folder field
// puts the keyboard there: the text typed goes into the field. Each click
// waits until its window is on the screen with the keyboard, as the user
// sees it.
TEST_F(WindowManagerGui, AfterABatchPromptTheFirstClickIntoAFieldTakesTheTyping) {
    Wjx("raw.wjx");
    BrowserController* browser = ShowBrowser(1);
    ASSERT_NE(nil, browser);
    const std::string folder = XpPathToHFS(XpString(m_dir.path().c_str())).c_str();
    // (The settings' form of a path names an existing folder; the new one is
    // the scratch folder's name with one more part.)
    const std::string missing = folder + ":missing";
    BatchDialogController* dialog = nil;
    NSButton* cancel = nil;
    Window prompt = 0;  // the prompt's X window (the prompt goes once answered)
    const auto source = [&] { return [dialog editSourceFolder]; };
    const auto target = [&] { return [dialog editTargetFolder]; };

    EventScript script;
    script.Then("the batch dialog asked for", [] { return true; },
                [] {
                    [AppController() performSelector:@selector(receiveBatch:) withObject:nil afterDelay:0];
                    return true;
                })
        .Then("the batch dialog runs",
              [&] {
                  dialog = [[NSApp modalWindow] delegate];
                  return [dialog isKindOfClass:[BatchDialogController class]] && [[NSApp modalWindow] isKeyWindow];
              },
              [&] {
                  [[dialog radioSourceFolder] performClick:nil];
                  return true;
              });
    // The folder of the raw file, to be converted into a folder that does
    // not exist yet: Convert asks whether to make it.
    TypeInto(script, source, folder);
    TypeInto(script, target, missing);
    script.Then("Convert clicked", [] { return true; }, [&] { return ClickAt(ScreenPointOf([dialog buttonSave])); })
        .Then("the create-folder prompt runs",
              [&] {
                  id controller = [[NSApp modalWindow] delegate];
                  if (![controller isKindOfClass:[MessageDialogController class]]) return false;
                  cancel = [static_cast<MessageDialogController*>(controller) buttonCancel];
                  prompt = DeviceOf([NSApp modalWindow]);
                  return [cancel isEnabled] && ShownWithKeyboard([NSApp modalWindow]);
              },
              [&] { return ClickAt(ScreenPointOf(cancel)); })
        .Then("the dialog is back",
              [&] { return [NSApp modalWindow] == [dialog window] && [[dialog window] isKeyWindow]; })
        .Then("the prompt gone from the screen", [&] { return !DeviceMapped(prompt); });
    TypeInto(script, target, "xyz");
    CancelBatchDialog(script, dialog);
    EXPECT_TRUE(script.Run()) << script.Failure();
}


// Panels that are shown again: a suite of its own, so that each panel's
// first opening in its process is the first of the run.
class ReusedPanelsGui : public WindowManagerGuiBase {};

// The X window's size as the server has it; zero when it has none.
NSSize DeviceSize(NSWindow* window) {
    const Window device = DeviceOf(window);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || device == 0) {
        if (display != nullptr) XCloseDisplay(display);
        return NSZeroSize;
    }
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    NSSize size = NSZeroSize;
    if (XGetWindowAttributes(display, device, &attributes) != 0) size = NSMakeSize(attributes.width, attributes.height);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return size;
}

// Whether the window manager shows the window in its frame: it manages the
// window, the server shows it and the frame's title bar is there.
bool Framed(NSWindow* window) {
    if (platform_layer::HoldOf(window) != platform_layer::kManaged || !MappedOnServer(window)) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // left, right, top, bottom
    const std::vector<long> extents =
        xptest::PropertyItems32(display, DeviceOf(window), "_NET_FRAME_EXTENTS", XA_CARDINAL);
    XCloseDisplay(display);
    return extents.size() == 4 && extents[2] > 0;
}

std::string SizeText(NSSize size) {
    return std::to_string(static_cast<int>(size.width)) + " x " + std::to_string(static_cast<int>(size.height));
}

// A panel the application shows more than once, and how it is run (a
// modal run, called at the next turn of the run loop).
struct ReusedPanel {
    const char* name;
    std::function<void()> run;
};

// Each opening of a panel that is reused shows it at its content's size: the
// X window the window manager frames is as large as the panel's content
// view, no larger. From the second opening on, a panel the window manager
// had let go was placed with no frame around it, and its X window took the
// whole frame's size (title bar and bottom edge): a black band under the
// title bar and a black line at the bottom.
TEST_F(ReusedPanelsGui, EveryOpeningOfAPanelIsTheSizeOfItsContent) {
    Jpeg("one.jpg");
    BrowserController* browser = ShowBrowser(1, false);
    ASSERT_NE(nil, browser);
    const std::vector<ReusedPanel> panels = {
        {"the folder panel", [browser] { [browser openFolder:nil]; }},
        {"the alert panel", [] { (void)NSRunAlertPanel(@"Tervalon", @"A message", @"OK", nil, nil); }},
        {"the page set-up panel", [] { (void)[[NSPageLayout pageLayout] runModal]; }},
    };
    for (const ReusedPanel& panel : panels) {
        for (int opening = 1; opening <= 3; ++opening) {
            SCOPED_TRACE(std::string(panel.name) + ", opening " + std::to_string(opening));
            NSWindow* window = nil;
            NSSize device = NSZeroSize, content = NSZeroSize;
            const std::function<void()> run = panel.run;
            EventScript script;
            script.Then("the panel asked to run", [] { return true; },
                        [&] {
                            xptest::PerformLater(run);
                            return true;
                        })
                .Then("the panel runs, framed by the window manager",
                      [&] {
                          window = [NSApp modalWindow];
                          return window != nil && Framed(window);
                      },
                      [&] {
                          device = DeviceSize(window);
                          content = [[window contentView] frame].size;
                          xptest::PerformLater([] { xptest::StopModal(NSCancelButton); });
                          return true;
                      })
                .Then("the panel ended and let go by the window manager", [&] {
                    return [NSApp modalWindow] == nil && platform_layer::HoldOf(window) != platform_layer::kManaged;
                });
            ASSERT_TRUE(script.Run()) << script.Failure();
            EXPECT_EQ(SizeText(content), SizeText(device)) << "content view and X window";
        }
    }
}


// The print dialog's Page Setup: a suite of its own, so that its first
// click is the first of the run into the page set-up. A printer of the
// test's own, so that File > Print runs the print dialog.
class PageSetupGui : public WindowManagerGuiBase {
protected:
    void SetUp() override {
        WindowManagerGuiBase::SetUp();
        if (HasFatalFailure()) return;
        m_printer.reset(new zmtest::TestPrinter());
        ASSERT_TRUE(m_printer->Ready());
    }

    void TearDown() override {
        zmtest::CloseAllDocuments();
        WindowManagerGuiBase::TearDown();
        m_printer.reset();
    }

    ZmDocument* OpenKey(const std::string& path) {
        ZmDocument* document = Open(path);
        if (document == nil || !MakeKey(WindowOf(document))) return nil;
        return document;
    }

    std::unique_ptr<zmtest::TestPrinter> m_printer;
};

// The print dialog that File > Print runs (chosen with the mouse, as the
// user does) acts at every click on its Page Setup button, the first one
// too: each runs the page set-up, again and again while the print dialog
// runs (each page set-up ended by a click on its OK).
TEST_F(PageSetupGui, EveryClickOnPageSetupRunsThePageSetUp) {
    ZmDocument* document = OpenKey(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    NSMenu* bar = [NSApp mainMenu];
    ASSERT_NE(nil, bar);
    NSInteger title = -1;
    NSInteger item = -1;
    for (NSInteger i = 0; i < [bar numberOfItems] && item < 0; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            if (sel_isEqual([[menu itemAtIndex:j] action], @selector(printDocument:))) {
                title = i;
                item = j;
            }
        }
    }
    ASSERT_GE(item, 0);
    NSMenu* file = [[bar itemAtIndex:title] submenu];
    NSWindow* window = nil;
    NSControl* pageSetup = nil;

    EventScript script;
    script.Then("the menu's title clicked", [&] { return Reaches([bar window], ItemPoint(bar, title)); },
                [&] { return ClickAt(ItemPoint(bar, title)); })
        .Then("its menu open", [&] { return MenuOnScreen(file); })
        .Then("Print lit", PointAt(file, item), [] { return Xdotool({"click", "1"}); });
    for (int round = 1; round <= 3; ++round) {
        const std::string at = " (" + std::to_string(round) + ")";
        script
            .Then("the print dialog shown with the keyboard" + at,
                  [&] {
                      window = [NSApp modalWindow];
                      id controller = [window delegate];
                      if (![controller isKindOfClass:[PrintDialogController class]]) return false;
                      pageSetup = zmtest::ControlWithAction([window contentView], "onPageSetup:");
                      return pageSetup != nil && ShownWithKeyboard(window) && MenusShown().empty();
                  },
                  [&] { return ClickAt(ScreenPointOf(pageSetup)); })
            .Then("the page set-up runs, shown with the keyboard" + at,
                  [] {
                      NSWindow* modal = [NSApp modalWindow];
                      return [modal isKindOfClass:[NSPageLayout class]] && ShownWithKeyboard(modal);
                  },
                  [] {
                      NSWindow* modal = [NSApp modalWindow];
                      NSButton* ok = ButtonTitled([modal contentView], "OK");
                      if (ok == nil) return false;
                      return ClickAt(ScreenPointOf(ok));
                  });
    }
    script
        .Then("the print dialog runs again", [&] { return [NSApp modalWindow] == window; },
              [&] {
                  [static_cast<PrintDialogController*>([window delegate]) onCancel:nil];
                  return true;
              })
        .Then("the print dialog ended", [] { return [NSApp modalWindow] == nil; });
    EXPECT_TRUE(script.Run()) << script.Failure() << ": " << UnderPointer();
}

// The menu item of the menu bar's menus whose action is the selector, and
// the text its cell shows for its key equivalent; empty when there is none.
std::string ShownKeyEquivalent(SEL action) {
    NSMenu* bar = [NSApp mainMenu];
    for (NSInteger i = 0; i < [bar numberOfItems]; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            if (!sel_isEqual([[menu itemAtIndex:j] action], action)) continue;
            id cell = [static_cast<NSMenuView*>([menu menuRepresentation]) menuItemCellForItemAtIndex:j];
            NSString* text = [cell performSelector:@selector(_keyEquivalentString)];
            return text != nil ? [text UTF8String] : "";
        }
    }
    return "";
}

// The desktop's modifier keys under the window manager's stock bindings: a
// suite of its own, whose process meets these keys first.
class DesktopKeysGui : public WindowManagerGui {};

// The desktop's command key: Control-O, typed into the browser window under
// the window manager's stock bindings, runs File > Open (its open panel),
// and the menus show their key equivalents as "Ctrl+O".
TEST_F(DesktopKeysGui, ControlAndAKeyRunTheMenuCommandAndTheMenusShowIt) {
    BrowserController* browser = ShowBrowser(0);
    ASSERT_NE(nil, browser);
    EventScript script;
    script.Then("the browser window has the keyboard", [&] { return ShownWithKeyboard([browser window]); },
                [] { return Xdotool({"key", "--clearmodifiers", "ctrl+o"}); })
        .Then("the open panel runs", [] { return [[NSApp modalWindow] isKindOfClass:[NSOpenPanel class]]; },
              [] {
                  [static_cast<NSSavePanel*>([NSApp modalWindow]) cancel:nil];
                  return true;
              })
        .Then("the panel ended", [] { return [NSApp modalWindow] == nil; });
    EXPECT_TRUE(script.Run()) << script.Failure();

    struct Case {
        SEL action;
        const char* shown;
    } const cases[] = {
        {@selector(openDocument:), "Ctrl+O"},
        {@selector(saveDocumentAs:), "Shift+Ctrl+S"},
        {@selector(receiveEditRedo:), "Shift+Ctrl+Z"},
        {@selector(receiveEditUndo:), "Ctrl+Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, ShownKeyEquivalent(c.action)) << sel_getName(c.action);
}

// The pane's modifier clicks and the wheel, sent through the X server with
// the window manager's stock bindings in place (they take Alt with the
// mouse): a click selects, Shift and a click extend the selection as a
// range (detail view), Control and a click toggle a cell, the right button
// opens the cell's menu, and Control with the wheel changes the cell size
// without scrolling.
TEST_F(DesktopKeysGui, ThePaneTakesControlShiftTheRightButtonAndControlWithTheWheel) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Jpeg(name);
    BrowserController* browser = ShowBrowser(3);
    ASSERT_NE(nil, browser);
    BrowserMainView* pane = [browser mainView];
    BrowserMainViewController* bridge = [browser mainViewController];
    // The detail view at its smallest cells, scrolled to the top, so that
    // every cell is in sight whatever the tests before left.
    [browser viewModeDetail:nil];
    const SliderPosInfo range = ZmBrowserSliderRange(1);
    [browser setSliderPos:range.min];
    bridge->SelectAll();
    std::vector<XpSharedPtr<ZbUIObject>> cells;
    ASSERT_TRUE(zmtest::RunUntil([&] {
        [pane scrollPoint:NSZeroPoint];
        cells = bridge->GetSelectedUIObjects();
        if (bridge->GetViewMode() != 1 || cells.size() != 3) return false;
        for (const XpSharedPtr<ZbUIObject>& cell : cells) {
            const XpRect r = bridge->GetUIObjectFrameRect(cell);
            if (r.IsEmpty() || !NSContainsRect([pane visibleRect], NSMakeRect(r.left, r.top, r.Width(), r.Height())))
                return false;
        }
        return true;
    }));
    // A cell takes clicks where it was drawn last (its hit rectangles): the
    // pane is drawn at this size before the clicks.
    [pane display];
    // The cells' geometry is read under the pane's cell lock: a layout on the
    // notification thread may still be placing them.
    std::sort(cells.begin(), cells.end(), [&](const XpSharedPtr<ZbUIObject>& a, const XpSharedPtr<ZbUIObject>& b) {
        return bridge->GetUIObjectBounds(a).top < bridge->GetUIObjectBounds(b).top;
    });
    const auto at = [&](size_t i) {
        // The framed information area, a place that takes clicks (drawn
        // with the cell).
        const XpRect r = bridge->GetUIObjectFrameRect(cells[i]);
        return ScreenPointOf(pane, NSMakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    // The selection by the cells' files (the pane may make its cells anew
    // while the folder is read again).
    std::vector<std::string> urls;
    for (const XpSharedPtr<ZbUIObject>& cell : cells) urls.push_back(cell->GetUrl().c_str());
    const auto selected = [&] {
        std::vector<size_t> indexes;
        std::vector<std::string> now;
        for (const XpString& url : bridge->GetSelectedUrls()) now.push_back(url.c_str());
        for (size_t i = 0; i < urls.size(); ++i)
            if (std::find(now.begin(), now.end(), urls[i]) != now.end()) indexes.push_back(i);
        return indexes;
    };
    using Indexes = std::vector<size_t>;
    struct Case {
        const char* what;
        size_t cell;
        std::vector<std::string> keys;
        Indexes selected;
    } const cases[] = {
        // Each click on another cell than the click before (two quick clicks
        // on one cell are a double click, which opens the file).
        {"a click", 0, {}, {0}},
        {"Shift and a click", 2, {"shift"}, {0, 1, 2}},
        {"Control and a click on a selected cell", 1, {"ctrl"}, {0, 2}},
        {"Control and a click on another selected cell", 0, {"ctrl"}, {2}},
        {"Control and a click on a cell not selected", 1, {"ctrl"}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(zmtest::RunUntil([&] { return Reaches([pane window], at(c.cell)); })) << UnderPointer();
        ASSERT_TRUE(ClickAt(at(c.cell), 1, 1, c.keys));
        EXPECT_TRUE(zmtest::RunUntil([&] { return selected() == c.selected; }))
            << selected().size() << " selected; under the pointer " << UnderPointer() << " mode "
            << bridge->GetViewMode() << " modifiers " << platform_layer::KeyModifiers();
        EXPECT_FALSE(MenuOnScreen([pane popupMenuOnContents]));
    }

    // Control with the wheel: the cell size follows it, a tenth of the
    // detail view's range (11 of 90 to 200) a notch, up larger, and the pane
    // does not scroll (nor does the window go to another desktop).
    const double middle = static_cast<double>(static_cast<int>((range.min + range.max) / 2));
    [browser setSliderPos:middle];
    const NSRect visible = [pane visibleRect];
    ASSERT_TRUE(ClickAt(at(0), 4, 1, {"ctrl"}));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [browser getSliderPos] == middle + 11; })) << [browser getSliderPos];
    for (const double size : {middle, middle - 11}) {
        ASSERT_TRUE(ClickAt(at(0), 5, 1, {"ctrl"}));
        EXPECT_TRUE(zmtest::RunUntil([&] { return [browser getSliderPos] == size; })) << [browser getSliderPos];
    }
    EXPECT_TRUE(NSEqualPoints(visible.origin, [pane visibleRect].origin));
    EXPECT_TRUE(MappedOnServer([browser window]));

    // The right button opens the menu of the cell under it (a selected cell
    // keeps the selection); a click outside closes it.
    NSMenu* contents = [pane popupMenuOnContents];
    [browser setSliderPos:range.min];
    ASSERT_TRUE(zmtest::RunUntil([&] {
        [pane scrollPoint:NSZeroPoint];
        const XpRect r = bridge->GetUIObjectFrameRect(cells[1]);
        return NSContainsRect([pane visibleRect], NSMakeRect(r.left, r.top, r.Width(), r.Height())) &&
               Reaches([pane window], at(1));
    })) << UnderPointer();
    [pane display];
    const NSRect shown = [pane visibleRect];
    const ScreenPoint space = ScreenPointOf(pane, NSMakePoint(NSMaxX(shown) - 20, NSMaxY(shown) - 20));
    Indexes selectedWithTheMenu;
    // The menu tracks the pointer in a loop of its own: the steps run there.
    EventScript script;
    script.Then("the right button pressed on a cell", [] { return true; }, [&] { return ClickAt(at(1), 3); })
        .Then("the cell's menu shown", [&] { return MenuOnScreen(contents); },
              [&] {
                  selectedWithTheMenu = selected();
                  return ClickAt(space);
              })
        .Then("the menu closed", [&] { return !MenuOnScreen(contents); });
    EXPECT_TRUE(script.Run()) << script.Failure();
    EXPECT_EQ((Indexes{1, 2}), selectedWithTheMenu);
}

// The image window under the window manager's stock bindings: Control with
// the wheel zooms (down in, up out), and the zoom tool zooms in at a click
// and out at a click with Control.
TEST_F(DesktopKeysGui, TheImageWindowZoomsWithControl) {
    ZmDocument* document = OpenKey(Jpeg("zoom.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    NSWindow* window = WindowOf(document);
    const XpSharedPtr<ZfDocument> framework = Framework(document);
    const auto zoom = [&] { return framework->GetViewSettings()->GetZoom(); };
    NSView* content = [window contentView];
    const NSRect bounds = [content bounds];
    // Two places, so that two clicks in a row are no double click.
    const ScreenPoint places[] = {ScreenPointOf(content, NSMakePoint(NSMidX(bounds) - 40, NSMidY(bounds))),
                                  ScreenPointOf(content, NSMakePoint(NSMidX(bounds) + 40, NSMidY(bounds)))};
    ASSERT_TRUE(zmtest::RunUntil([&] { return Reaches(window, places[0]) && Reaches(window, places[1]); }))
        << UnderPointer();
    struct Case {
        const char* what;
        int tool;
        int button;
        std::vector<std::string> keys;
        bool in;
    } const cases[] = {
        {"Control and the wheel down", zfToolHand, 5, {"ctrl"}, true},
        {"Control and the wheel up", zfToolHand, 4, {"ctrl"}, false},
        {"a click of the zoom tool", zfToolZoom, 1, {}, true},
        {"a click of the zoom tool with Control", zfToolZoom, 1, {"ctrl"}, false},
    };
    int place = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, ZfGetApplication()->GetDocumentController()->SetTool(c.tool));
        const double before = zoom();
        ASSERT_TRUE(ClickAt(places[place], c.button, 1, c.keys));
        place = 1 - place;
        EXPECT_TRUE(zmtest::RunUntil([&] { return c.in ? zoom() > before : zoom() < before; }))
            << before << " -> " << zoom();
        EXPECT_TRUE(MappedOnServer(window));
    }
    ASSERT_EQ(0, ZfGetApplication()->GetDocumentController()->SetTool(zfToolHand));
}

// The toolbar's Open acts at the first click right after the last image
// window closed (File > Close Window), with the browser window left and
// with no window left: the open panel runs. (The first click was lost, and
// only a second one opened the panel.)
TEST_F(WindowManagerGui, TheToolbarsOpenActsAtTheFirstClickAfterTheLastImageWindowCloses) {
    NSButton* open = ToolbarButton(kTagFileOpen);
    ASSERT_NE(nil, open);
    const ScreenPoint press = ScreenPointOf(open);
    const struct {
        const char* what;
        bool browser;  // the browser window stays open
    } cases[] = {
        {"the browser window left", true},
        {"no window left", false},
    };
    int files = 0;  // in the browser's folder: each case adds its image
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserController* browser = ShowBrowser(files, false);
        ASSERT_NE(nil, browser);
        if (!c.browser) {
            [[browser window] performClose:nil];
            ASSERT_TRUE(zmtest::RunUntil([&] { return !MappedOnServer([browser window]); }));
        }
        ZmDocument* document = OpenKey(Jpeg("image" + std::to_string(files++) + ".jpg", 640, 480));
        ASSERT_NE(nil, document);
        NSMenuItem* close = nil;
        NSMenu* bar = [NSApp mainMenu];
        for (NSInteger i = 0; i < [bar numberOfItems] && close == nil; ++i) {
            NSMenu* menu = [[bar itemAtIndex:i] submenu];
            for (NSInteger j = 0; j < [menu numberOfItems] && close == nil; ++j)
                if (sel_isEqual([[menu itemAtIndex:j] action], @selector(performClose:))) close = [menu itemAtIndex:j];
        }
        ASSERT_NE(nil, close);

        EventScript script;
        script.Then("Close Window chosen", [] { return true; },
                    [&] {
                        [[close menu] performActionForItemAtIndex:[[close menu] indexOfItem:close]];
                        return true;
                    })
            .Then("the last image window closed",
                  [&] {
                      return [[[NSDocumentController sharedDocumentController] documents] count] == 0 &&
                             Reaches([open window], press);
                  },
                  [&] { return ClickAt(press); })
            .Then("the open panel runs", [] { return [[NSApp modalWindow] isKindOfClass:[NSOpenPanel class]]; },
                  [] {
                      [static_cast<NSOpenPanel*>([NSApp modalWindow]) cancel:nil];
                      return true;
                  })
            .Then("the open panel ended", [] { return [NSApp modalWindow] == nil; });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": under the pointer " << UnderPointer() << ", key "
                                  << ([NSApp keyWindow] != nil ? [[[NSApp keyWindow] title] UTF8String] : "none")
                                  << ", input focus " << zmtest::InputFocusText();
    }
}

// The folder field shows the folder the pane shows: closing the window
// (Control-W) puts it back over a text typed and not entered before the
// window comes back (File > Show Browser). (A text typed and not entered
// stayed in the field, naming a folder the pane did not show.)
TEST_F(DesktopKeysGui, ClosingTheBrowserPutsTheFolderShownBackIntoTheFolderField) {
    BrowserController* browser = ShowBrowser(0);
    ASSERT_NE(nil, browser);
    NSWindow* window = [browser window];
    NSComboBox* field = [browser currentPathCombobox];
    // What the field shows: the text being typed while it is edited.
    const auto shown = [&] {
        NSText* editor = [field currentEditor];
        return std::string([(editor != nil ? [editor string] : [field stringValue]) UTF8String]);
    };
    // Whether it names the folder the pane shows (in any of the forms the
    // field takes).
    const std::string folder = [browser getCurrentFolderPath].c_str();
    ASSERT_FALSE(folder.empty());
    const auto showsFolder = [&] { return XpPathFromUserPath(XpString(shown().c_str())) == XpString(folder.c_str()); };
    const NSRect bounds = [field bounds];
    const ScreenPoint text = ScreenPointOf(field, NSMakePoint(NSMinX(bounds) + NSWidth(bounds) / 4, NSMidY(bounds)));
    const auto typeInto = [&](EventScript& script, const std::string& typed) {
        script.Then("the folder field shown", [&] { return ShownWithKeyboard(window) && Reaches(window, text); },
                    [&] { return ClickAt(text); })
            .Then("the folder field edited", [&] { return [field currentEditor] != nil; },
                  [typed] { return Xdotool({"key", "--clearmodifiers", "ctrl+a"}) && Xdotool({"type", typed}); })
            .Then("\"" + typed + "\" typed", [&, typed] { return shown() == typed; });
    };
    EventScript closing;
    typeInto(closing, "/nowhere/again");
    closing.Then("Control-W typed", [] { return true; },
                 [] { return Xdotool({"key", "--clearmodifiers", "ctrl+w"}); })
        .Then("the browser window closed", [&] { return ![window isVisible] && !MappedOnServer(window); },
              [] {
                  // File > Show Browser.
                  [AppController() receiveFileOpenBrowser:nil];
                  return true;
              })
        .Then("the browser window back, showing the folder",
              [&] { return [window isVisible] && MappedOnServer(window) && showsFolder(); });
    EXPECT_TRUE(closing.Run()) << closing.Failure() << ": the field shows \"" << shown() << "\", the pane " << folder
                                   << "; the browser " << ([window isVisible] ? "visible" : "not visible")
                                   << (MappedOnServer(window) ? ", mapped" : ", not mapped") << "; key window "
                                   << ([NSApp keyWindow] != nil ? [[[NSApp keyWindow] title] UTF8String] : "none")
                                   << ", input focus " << zmtest::InputFocusText();
}

} // namespace
