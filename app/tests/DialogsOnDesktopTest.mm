// Messages, questions and dialogs on a desktop with a window manager
// (openbox on the private X server, its stock configuration): every one is
// a dialog the window manager offers neither to minimise nor to maximise.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "MessageDialogController.h"
#include "PaletteManager.h"
#include "PrintDialogController.h"
#include "XpAutoreleasePool.h"
#include "XpTestApplication.h"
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

using xptest::DeviceOf;
using xptest::EventScript;

// A window that has gone from the server is not shown: the error of the
// question is no fault (Xlib's own handler would end the process).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

bool MappedOnServer(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, device, &attributes) != 0 && attributes.map_state == IsViewable;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return viewable;
}

bool HasInputFocus(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XCloseDisplay(display);
    return focus == device;
}

// Shown by the X server with the keyboard: what the user sees and types into.
bool ShownWithKeyboard(NSWindow* window) {
    return window != nil && [window isKeyWindow] && MappedOnServer(window) && HasInputFocus(window);
}

// The names of the X window's items of an atom-list property.
std::vector<std::string> AtomsOf(NSWindow* window, const char* property) {
    std::vector<std::string> names;
    const Window device = DeviceOf(window);
    if (device == 0) return names;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return names;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, device, XInternAtom(display, property, False), 0, 64, False, XA_ATOM, &type,
                           &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32) {
        for (unsigned long i = 0; i < items; ++i) {
            char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
            if (name != nullptr) {
                names.push_back(name);
                XFree(name);
            }
        }
    }
    if (data != nullptr) XFree(data);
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
    long top = 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, device, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 32 && items == 4) {
        top = reinterpret_cast<long*>(data)[2];
    }
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return top;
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
    bool found = false;
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, device, motif, 0, 5, False, motif, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && items >= 3) {
        const long* hints = reinterpret_cast<long*>(data);
        // Without its flag an item says nothing: every function and decoration.
        *functions = (hints[0] & 1) != 0 ? hints[1] : ~0L;
        *decorations = (hints[0] & 2) != 0 ? hints[2] : ~0L;
        found = true;
    }
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return found;
}

bool Has(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Joined(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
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

// The suites' base: the application with its main layout and the launch's
// own windows (toolbar, palettes, browser) under the window manager.
class DialogsOnDesktopGuiBase : public zmtest::DocumentGuiTest {
protected:
    zmtest::Desktop TestDesktop() const override { return zmtest::Desktop::kWindowManager; }

    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        zmtest::LaunchOnce();
        ASSERT_NE(nil, Palettes());
    }

    static PaletteManager* Palettes() { return [zmtest::AppController() paletteManager]; }
};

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

} // namespace dialogs_on_desktop_test
