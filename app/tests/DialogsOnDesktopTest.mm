// Messages, questions and dialogs on a desktop with a window manager
// (openbox on the private X server, its stock configuration): a modal run
// comes with no palette on the screen, also when a palette had the keyboard
// as it started (the question at quit, the open panel, a message), and
// every one is a dialog the window manager offers neither to minimise nor
// to maximise. What the user asks for comes to the virtual desktop the user
// is on, and a panel a dialog opens stays above that dialog.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "MessageDialogController.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PrintDialogController.h"
#include "SettingsDialogController.h"
#include "ToolbarPanel.h"
#include "XpAutoreleasePool.h"
#include "XpTestApplication.h"
#include "XpTestPrintServer.h"
#include "XpTestXServer.h"
#include "ZfNotification.h"
#include "ZmDocument.h"
#include "ZmDocumentController.h"
#include "ZmPaletteTestKit.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace dialogs_on_desktop_test {

using xptest::ClickAt;
using xptest::DeviceOf;
using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;
using zmtest::ButtonTitled;
using zmtest::HasInputFocus;
using zmtest::InFrontOf;
using zmtest::MappedOnServer;
using zmtest::PalettesShown;
using zmtest::ShownWithKeyboard;

// The names of the X window's items of an atom-list property.
std::vector<std::string> AtomsOf(NSWindow* window, const char* property) {
    std::vector<std::string> names;
    const Window device = DeviceOf(window);
    if (device == 0) return names;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return names;
    names = xptest::AtomNamesOf(display, device, property);
    XCloseDisplay(display);
    return names;
}

// The height of the window manager's frame above the window (its title
// bar); 0 without one.
long FrameTop(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    // left, right, top, bottom
    const std::vector<long> extents = xptest::PropertyItems32(display, device, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    XCloseDisplay(display);
    return extents.size() == 4 ? extents[2] : 0;
}

// The Motif hints' functions and decorations of minimising and maximising,
// which window managers that honour the hints take from the title bar.
constexpr long kMotifMinimizeMaximizeFunctions = (1L << 3) | (1L << 4);
constexpr long kMotifMinimizeMaximizeDecorations = (1L << 5) | (1L << 6);

// The Motif hints' functions and decorations; false without the hints.
bool MotifHints(NSWindow* window, long* functions, long* decorations) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const std::vector<long> hints =
        xptest::PropertyItems32(display, device, "_MOTIF_WM_HINTS", XInternAtom(display, "_MOTIF_WM_HINTS", False));
    XCloseDisplay(display);
    if (hints.size() < 3) return false;
    // Without its flag an item says nothing: every function and decoration.
    *functions = (hints[0] & 1) != 0 ? hints[1] : ~0L;
    *decorations = (hints[0] & 2) != 0 ? hints[2] : ~0L;
    return true;
}

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// No palette shown, and none left on the X server's screen.
bool NoPaletteOnScreen() {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if ([window isKindOfClass:[PaletteBasePanel class]] && ([window isVisible] || MappedOnServer(window)))
            return false;
    }
    return true;
}

// A message dialog with OK and Cancel, run at the run loop's next turn.
class MessageRun {
public:
    MessageRun() = default;
    ~MessageRun() { [m_dialog release]; }
    MessageRun(const MessageRun&) = delete;
    MessageRun& operator=(const MessageRun&) = delete;

    bool Start() {
        xptest::PerformLater([this] {
            XpAutoreleasePool pool;
            [m_dialog release];
            m_dialog = [[MessageDialogController _create] retain];
            if (m_dialog == nil) return;
            [m_dialog _initialize:@"A message that needs an answer."
                   withPromptType:zfPromptKindWarning | zfPromptOK | zfPromptCancel];
            [m_dialog _setCheckMessage:@"" withSignature:@""];
            (void)[m_dialog _doModal];
        });
        return true;
    }
    NSWindow* Window() const { return m_dialog != nil ? [m_dialog window] : nil; }
    NSButton* Cancel() const { return [m_dialog buttonCancel]; }

private:
    MessageDialogController* m_dialog = nil;
};

// The application running, as the program's start (NSApplicationMain) has
// it while it lives: a test serves the events itself and never runs the
// application, and the kit then hands the keyboard of a window that goes
// away to no other window. Running, it hands it to the main window.
class RunningApplication {
public:
    RunningApplication() : m_flag(Flag()) {
        if (m_flag == nullptr) return;
        m_was = *m_flag;
        *m_flag = YES;
    }
    ~RunningApplication() {
        if (m_flag != nullptr) *m_flag = m_was;
    }
    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    bool Running() const { return m_flag != nullptr && [NSApp isRunning]; }

private:
    static BOOL* Flag() {
        Ivar running = class_getInstanceVariable([NSApplication class], "_app_is_running");
        if (NSApp == nil || running == nullptr) return nullptr;
        return reinterpret_cast<BOOL*>(reinterpret_cast<char*>(NSApp) + ivar_getOffset(running));
    }

    BOOL* m_flag;
    BOOL m_was = NO;
};

// The suites' base: the application with its main layout and the launch's
// own windows (toolbar, palettes, browser) under the window manager.
class DialogsOnDesktopGuiBase : public zmtest::WindowManagerGuiTest {
protected:
    static PaletteManager* Palettes() { return [zmtest::AppController() paletteManager]; }
};

class ModalAbovePalettesWmGui : public DialogsOnDesktopGuiBase {};

// Each modal run comes with no palette on the screen while a palette has the
// keyboard as it starts (the user's last change was made in it): the
// question at quit (Control-Q with the change unsaved), the open panel
// (Control-O) and a message; the dialog's Cancel takes a real click and
// the palettes come back. (Putting the key palette away made the image
// window key again, which had every palette shown again before the run
// began: they stood above the question and covered its title bar.)
TEST_F(ModalAbovePalettesWmGui, ARunStartedWhileAPaletteIsKeyHasNoPaletteOnTheScreen) {
    ZmDocument* document = Open(Wjx("raw.wjx"));
    ASSERT_NE(nil, document);
    PaletteManager* palettes = Palettes();
    NSWindow* exposure = [[palettes _findPaletteByTag:kPaletteTagExposure] panel];
    ASSERT_NE(nil, exposure);
    NSControl* plus = zmtest::ControlWithAction([exposure contentView], "receivePlus:");
    ASSERT_NE(nil, plus);
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const std::vector<NSWindow*> shown = PalettesShown();
        return [palettes _isActivePalettes] && [exposure isVisible] &&
               std::all_of(shown.begin(), shown.end(), [](NSWindow* palette) { return MappedOnServer(palette); });
    }));
    const std::vector<NSWindow*> shown = PalettesShown();

    MessageRun message;
    struct Case {
        const char* what;
        std::function<bool()> start;
        std::function<bool(NSWindow*)> isDialog;
        std::function<NSButton*(NSWindow*)> cancel;
    } const cases[] = {
        {"the question at quit", [] { return Xdotool({"key", "--clearmodifiers", "ctrl+q"}); },
         [](NSWindow* window) { return [window isKindOfClass:NSClassFromString(@"GSAlertPanel")] == YES; },
         [](NSWindow* window) { return ButtonTitled([window contentView], "Cancel"); }},
        {"the open panel", [] { return Xdotool({"key", "--clearmodifiers", "ctrl+o"}); },
         [](NSWindow* window) { return [window isKindOfClass:[NSOpenPanel class]] == YES; },
         [](NSWindow* window) { return ButtonTitled([window contentView], "Cancel"); }},
        {"a message", [&] { return message.Start(); }, [&](NSWindow* window) { return window == message.Window(); },
         [&](NSWindow*) { return message.Cancel(); }},
    };
    const RunningApplication running;
    ASSERT_TRUE(running.Running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The user's last change is made in a palette, which keeps the
        // keyboard.
        // (The palette's controls are enabled once the image window's
        // document is the current one, at a later turn of the run loop: a
        // click on the disabled "+" made the palette key and changed
        // nothing.)
        ASSERT_TRUE(zmtest::RunUntil([&] { return [plus isEnabled] && xptest::Reaches(exposure, ScreenPointOf(plus)); }))
            << "\"+\" " << ([plus isEnabled] ? "enabled" : "disabled");
        ASSERT_TRUE(ClickAt(ScreenPointOf(plus)));
        ASSERT_TRUE(zmtest::RunUntil(
            [&] { return [document isDocumentEdited] && [exposure isKeyWindow] && HasInputFocus(exposure); }))
            << "document " << ([document isDocumentEdited] ? "edited" : "not edited") << ", key "
            << [[[NSApp keyWindow] title] UTF8String] << ", the X input focus with " << zmtest::InputFocusText();

        EventScript script;
        script.Then("the dialog asked for while the palette has the keyboard", [] { return true; }, c.start)
            .Then("the dialog runs with the keyboard and no palette on the screen",
                  [&] {
                      NSWindow* modal = [NSApp modalWindow];
                      return modal != nil && c.isDialog(modal) && ShownWithKeyboard(modal) && NoPaletteOnScreen();
                  },
                  [&] {
                      NSButton* cancel = c.cancel([NSApp modalWindow]);
                      return cancel != nil && ClickAt(ScreenPointOf(cancel));
                  })
            .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
        const bool ran = script.Run();
        EXPECT_TRUE(ran) << script.Failure() << ": " << PalettesShown().size() << " palettes shown";
        EXPECT_TRUE(zmtest::RunUntil([&] { return PalettesShown() == shown; }))
            << PalettesShown().size() << " of " << shown.size() << " palettes shown again";
    }
}

class DialogLookWmGui : public DialogsOnDesktopGuiBase {};

// Every message, question and dialog is a dialog to the window manager: a
// title bar, moved and closed from it, but neither minimised (the
// application would wait for an answer nobody sees) nor maximised (three
// lines of a message across the screen). Looked at in the actions the
// window manager allows each one (_NET_WM_ALLOWED_ACTIONS) while it runs,
// and in the Motif hints that other window managers follow.
TEST_F(DialogLookWmGui, MessagesQuestionsAndDialogsAreNeitherMinimisedNorMaximised) {
    ZmDocument* document = Open(Jpeg("image.jpg", 640, 480));
    ASSERT_NE(nil, document);
    ApplicationController* controller = zmtest::AppController();
    ZmDocumentController* documents = static_cast<ZmDocumentController*>([NSDocumentController sharedDocumentController]);
    MessageRun message;
    PrintDialogController* print = zmtest::NewPrintDialog(document);
    ASSERT_NE(nil, print);
    const auto later = [](std::function<void()> work) {
        xptest::PerformLater(work);
        return true;
    };
    const auto closeIt = [](NSWindow* window) {
        [window performClose:nil];
        return true;
    };

    struct Case {
        const char* what;
        std::function<bool()> start;
        std::function<bool(NSWindow*)> end;
    } const cases[] = {
        {"a message", [&] { return message.Start(); },
         [&](NSWindow*) {
             [message.Cancel() performClick:nil];
             return true;
         }},
        {"the kit's alert panel",
         [&] {
             return later([] {
                 (void)NSRunAlertPanel(@"Tervalon", @"%@", @"OK", @"Cancel", nil, @"A question of the kit's.");
             });
         },
         [](NSWindow*) {
             xptest::StopModal(NSAlertAlternateReturn);
             return true;
         }},
        {"the about box", [&] { return later([documents] { [documents receiveHelpAboutBox:nil]; }); }, closeIt},
        {"the settings dialog", [&] { return later([controller] { [controller receiveApplicationSettings:nil]; }); },
         closeIt},
        {"the batch dialog", [&] { return later([controller] { [controller receiveBatch:nil]; }); }, closeIt},
        {"the print dialog", [&] { return later([print] { [print doModal]; }); }, closeIt},
        {"the open panel",
         [&] { return later([] { (void)[[NSOpenPanel openPanel] runModalForDirectory:nil file:nil types:nil]; }); },
         [](NSWindow* window) {
             [static_cast<NSSavePanel*>(window) cancel:nil];
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NSWindow* dialog = nil;
        std::vector<std::string> actions;
        long top = 0;
        long functions = ~0L, decorations = ~0L;
        EventScript script;
        script.Then("the dialog asked for", [] { return true; }, c.start)
            .Then("the dialog runs, shown with the keyboard",
                  [&] {
                      dialog = [NSApp modalWindow];
                      return dialog != nil && ShownWithKeyboard(dialog) &&
                             !AtomsOf(dialog, "_NET_WM_ALLOWED_ACTIONS").empty();
                  },
                  [&] {
                      actions = AtomsOf(dialog, "_NET_WM_ALLOWED_ACTIONS");
                      top = FrameTop(dialog);
                      (void)MotifHints(dialog, &functions, &decorations);
                      return c.end(dialog);
                  })
            .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
        const bool ran = script.Run();
        EXPECT_TRUE(ran) << script.Failure();
        EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MINIMIZE")) << Joined(actions);
        EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ")) << Joined(actions);
        EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_VERT")) << Joined(actions);
        EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_MOVE")) << Joined(actions);
        EXPECT_GT(top, 0) << "a title bar";
        // As other window managers than this one are told.
        EXPECT_EQ(0, functions & kMotifMinimizeMaximizeFunctions) << std::hex << functions;
        EXPECT_EQ(0, decorations & kMotifMinimizeMaximizeDecorations) << std::hex << decorations;
    }
    [print release];
}

// ---------------------------------------------------------------------------
// What the user asks for on another virtual desktop than the first.

// The test's own questions to the X server about the desktops.
class Desktops : public zmtest::XConnection {};

std::string DesktopText(const Desktops& x, NSWindow* window) {
    return window != nil ? std::to_string(x.DesktopOf(window)) + (MappedOnServer(window) ? " (shown)" : " (not shown)")
                         : std::string("none");
}

class DialogsOnTheUsersDesktopWmGui : public DialogsOnDesktopGuiBase {};

// The user works on the second virtual desktop (changed to through the
// window manager, as a pager or wmctrl -s 1 asks) while the browser window
// stays open on the first; the menu bar, the toolbar and the palettes stand
// on every desktop. The open panel (the toolbar's Open) and the settings
// dialog (Control-comma, the menu bar holding the keyboard) each run on the
// user's desktop with the keyboard, and Escape ends them; the menu bar then
// holds the keyboard there. Show Browser (Control-B) brings the browser
// window to the user's desktop with the keyboard, and a file opened there
// opens in a window there. (The window manager put each dialog on the first
// desktop, with the application's other windows: the palettes went, the
// toolbar greyed, Escape reached nothing and the program seemed to hang;
// Show Browser showed nothing.)
TEST_F(DialogsOnTheUsersDesktopWmGui, WhatTheUserAsksForComesToTheDesktopTheUserIsOn) {
    ApplicationController* controller = zmtest::AppController();
    [controller openBrowser];
    NSWindow* browser = [[controller browserController] window];
    ASSERT_NE(nil, browser);
    const Desktops x;
    ASSERT_TRUE(zmtest::RunUntil(
        [&] { return ShownWithKeyboard(browser) && x.CurrentDesktop() == 0 && x.DesktopOf(browser) == 0; }))
        << "browser window " << DesktopText(x, browser) << ", desktop " << x.CurrentDesktop();
    NSWindow* bar = [[NSApp mainMenu] window];
    NSControl* open = zmtest::ControlWithAction([[controller toolbar] contentView], "openDocument:");
    ASSERT_NE(nil, open);

    struct BackToFirstDesktop {
        ~BackToFirstDesktop() { (void)Xdotool({"set_desktop", "0"}); }
    } back;
    ASSERT_TRUE(Xdotool({"set_desktop", "1"}));
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return x.CurrentDesktop() == 1 && !MappedOnServer(browser) && MappedOnServer(bar) && [open isEnabled] &&
               Reaches([open window], ScreenPointOf(open));
    })) << "desktop " << x.CurrentDesktop() << ", browser window " << DesktopText(x, browser);

    const auto state = [&] {
        return "desktop " + std::to_string(x.CurrentDesktop()) + ", dialog " + DesktopText(x, [NSApp modalWindow]) +
               ", browser window " + DesktopText(x, browser) + ", menu bar " +
               ([bar isVisible] ? "visible" : "not visible") + ", key window " +
               ([NSApp keyWindow] != nil ? [[[NSApp keyWindow] title] UTF8String] : "none") + ", main window " +
               ([NSApp mainWindow] != nil ? [[[NSApp mainWindow] title] UTF8String] : "none") +
               ", the X input focus with " + zmtest::InputFocusText();
    };
    struct Case {
        const char* what;
        std::function<bool()> ask;
        std::function<bool(NSWindow*)> isIt;
    } const cases[] = {
        {"the open panel, from the toolbar's Open", [&] { return ClickAt(ScreenPointOf(open)); },
         [](NSWindow* window) { return [window isKindOfClass:[NSOpenPanel class]] == YES; }},
        {"the settings dialog, by Control-comma", [] { return Xdotool({"key", "--clearmodifiers", "ctrl+comma"}); },
         [](NSWindow* window) { return [[window delegate] isKindOfClass:[SettingsDialogController class]] == YES; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where the dialog was last seen running.
        std::string seen = "none";
        EventScript script;
        script.Then("asked for", [] { return [NSApp modalWindow] == nil; }, c.ask)
            .Then("the dialog runs on the user's desktop, shown with the keyboard",
                  [&] {
                      NSWindow* dialog = [NSApp modalWindow];
                      if (dialog != nil) seen = DesktopText(x, dialog);
                      return dialog != nil && c.isIt(dialog) && x.DesktopOf(dialog) == 1 && ShownWithKeyboard(dialog);
                  },
                  [] { return Xdotool({"key", "Escape"}); })
            .Then("Escape ended it", [] { return [NSApp modalWindow] == nil; })
            .Then("the menu bar on the screen with the keyboard",
                  [&] { return [bar isVisible] && MappedOnServer(bar) && HasInputFocus(bar); });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": dialog seen on " << seen << "; " << state();
    }

    EventScript show;
    show.Then("Show Browser's key typed", [] { return true; },
              [] { return Xdotool({"key", "--clearmodifiers", "ctrl+b"}); })
        .Then("the browser window on the user's desktop with the keyboard",
              [&] { return x.DesktopOf(browser) == 1 && ShownWithKeyboard(browser); });
    EXPECT_TRUE(show.Run()) << show.Failure() << ": " << state();

    ZmDocument* document = Open(Jpeg("here.jpg"));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    EXPECT_TRUE(zmtest::RunUntil([&] { return MappedOnServer(image) && x.DesktopOf(image) == 1; }))
        << "image window " << DesktopText(x, image) << "; " << state();
}

// ---------------------------------------------------------------------------
// A panel a dialog opens.

// The window the X window of `window` is transient for (WM_TRANSIENT_FOR);
// 0 when none.
unsigned long TransientFor(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const std::vector<long> owner = xptest::PropertyItems32(display, device, "WM_TRANSIENT_FOR", XA_WINDOW);
    XCloseDisplay(display);
    return owner.size() == 1 ? static_cast<unsigned long>(owner[0]) : 0;
}

// A point of the window's content, near one of its corners, well away from
// the other window (on the screen, y down); false when every corner is near
// it.
bool PointBeside(NSWindow* window, NSWindow* other, ScreenPoint* point) {
    const NSRect content = [[window contentView] bounds];
    const CGFloat inset = 8;
    const NSPoint corners[] = {
        NSMakePoint(NSMinX(content) + inset, NSMinY(content) + inset),
        NSMakePoint(NSMaxX(content) - inset, NSMinY(content) + inset),
        NSMakePoint(NSMinX(content) + inset, NSMaxY(content) - inset),
        NSMakePoint(NSMaxX(content) - inset, NSMaxY(content) - inset),
    };
    // The other window's frame with room for the window manager's frame
    // around it.
    const NSRect away = NSInsetRect([other frame], -40, -40);
    for (const NSPoint& corner : corners) {
        const NSPoint onScreen = [window convertBaseToScreen:[[window contentView] convertPoint:corner toView:nil]];
        if (NSPointInRect(onScreen, away)) continue;
        *point = ScreenPointOf([window contentView], corner);
        return true;
    }
    return false;
}

// A printer of the test's own, so that File > Print runs the print dialog.
class PanelAboveItsDialogWmGui : public DialogsOnDesktopGuiBase {
protected:
    void SetUp() override {
        DialogsOnDesktopGuiBase::SetUp();
        if (HasFatalFailure()) return;
        m_printer.reset(new zmtest::TestPrinter());
        ASSERT_TRUE(m_printer->Ready());
    }

    void TearDown() override {
        zmtest::CloseAllDocuments();
        DialogsOnDesktopGuiBase::TearDown();
        m_printer.reset();
    }

    std::unique_ptr<zmtest::TestPrinter> m_printer;
};

// The print dialog's Page Setup, double-clicked as users do, runs the page
// set-up, which belongs to the print dialog (transient for it) and stays in
// front of it when the user then clicks the print dialog. (It opened behind
// the print dialog, which hid its paper size and orientation, and took no
// input: the window manager raised the print dialog clicked.)
TEST_F(PanelAboveItsDialogWmGui, ThePageSetUpStaysInFrontOfThePrintDialogWhateverIsClicked) {
    ZmDocument* document = Open(Jpeg("image.jpg", 1600, 1200));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(zmtest::MakeKey(WindowOf(document)));
    NSWindow* print = nil;
    NSWindow* pageSetUp = nil;
    NSControl* button = nil;
    ScreenPoint beside;
    std::unique_ptr<zmtest::WindowManagerCatchUp> handled;
    // Read while the windows live (the dialog goes with its run).
    unsigned long printDevice = 0, owner = 0;
    bool inFront = false;

    EventScript script;
    script
        .Then("File > Print asked for", [] { return true; },
              [&] {
                  xptest::PerformLater([document] { [document printDocument:nil]; });
                  return true;
              })
        .Then("the print dialog shown with the keyboard",
              [&] {
                  print = [NSApp modalWindow];
                  if (![[print delegate] isKindOfClass:[PrintDialogController class]]) return false;
                  button = zmtest::ControlWithAction([print contentView], "onPageSetup:");
                  return button != nil && ShownWithKeyboard(print) && Reaches(print, ScreenPointOf(button));
              },
              [&] { return ClickAt(ScreenPointOf(button), 1, 2); })
        .Then("the page set-up runs, shown with the keyboard",
              [&] {
                  pageSetUp = [NSApp modalWindow];
                  return [pageSetUp isKindOfClass:[NSPageLayout class]] && ShownWithKeyboard(pageSetUp) &&
                         PointBeside(print, pageSetUp, &beside) && Reaches(print, beside);
              },
              [&] {
                  if (!ClickAt(beside)) return false;
                  handled.reset(new zmtest::WindowManagerCatchUp());
                  return true;
              })
        .Then("the window manager handled the click on the print dialog", [&] { return handled->Done(); },
              [&] {
                  printDevice = DeviceOf(print);
                  owner = TransientFor(pageSetUp);
                  inFront = InFrontOf(pageSetUp, print);
                  xptest::PerformLater([] { xptest::StopModal(NSCancelButton); });
                  return true;
              })
        .Then("the print dialog runs again", [&] { return [NSApp modalWindow] == print; },
              [&] {
                  [static_cast<PrintDialogController*>([print delegate]) onCancel:nil];
                  return true;
              })
        .Then("the print dialog ended", [] { return [NSApp modalWindow] == nil; });
    EXPECT_TRUE(script.Run()) << script.Failure();
    EXPECT_NE(0u, printDevice);
    EXPECT_EQ(printDevice, owner) << "the page set-up transient for the print dialog";
    EXPECT_TRUE(inFront) << "the page set-up in front of the print dialog";
}

} // namespace dialogs_on_desktop_test
