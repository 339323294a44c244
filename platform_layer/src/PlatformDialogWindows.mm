// Modal windows announced to the window manager as dialogs (GNUstep's X11
// back end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformDialogWindows.h"
#include "PlatformWindowMapping.h"

#include <cstring>
#include <vector>

#include "PlatformMethodReplacement.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// The Motif window-manager hints: flags, functions, decorations, input
// mode, status.
constexpr int kMotifHintItems = 5;
constexpr long kMotifFlagFunctions = 1L << 0;
constexpr long kMotifFlagDecorations = 1L << 1;
constexpr long kMotifFunctionAll = 1L << 0;
constexpr long kMotifFunctionResize = 1L << 1;
constexpr long kMotifFunctionMove = 1L << 2;
constexpr long kMotifFunctionMinimize = 1L << 3;
constexpr long kMotifFunctionMaximize = 1L << 4;
constexpr long kMotifFunctionClose = 1L << 5;
constexpr long kMotifDecorationAll = 1L << 0;
constexpr long kMotifDecorationBorder = 1L << 1;
constexpr long kMotifDecorationResize = 1L << 2;
constexpr long kMotifDecorationTitle = 1L << 3;
constexpr long kMotifDecorationMenu = 1L << 4;
constexpr long kMotifDecorationMinimize = 1L << 5;
constexpr long kMotifDecorationMaximize = 1L << 6;

// The back end's writing of a window's level (and with it of its window
// type), before it maps a window it orders in.
using SetWindowLevelImp = void (*)(id, SEL, int, int);

SetWindowLevelImp g_setWindowLevel = nullptr;

// The application's beginning of a modal session for a window.
using BeginModalSessionImp = NSModalSession (*)(id, SEL, NSWindow*);

BeginModalSessionImp g_beginModalSession = nullptr;

// While a modal session begins: its window, and the window of the modal run
// it begins in (nil when none runs).
NSWindow* g_beginning = nil;
NSWindow* g_beginningInside = nil;

// Whether the window manager that announces itself on the display names
// itself Openbox.
bool UnderOpenbox(Display* display) {
    const Window check = WindowManagerCheckWindow(display);
    if (check == 0) return false;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, check, XInternAtom(display, "_NET_WM_NAME", False), 0, 32, False, utf8, &type,
                           &format, &items, &after, &data) != Success) {
        return false;
    }
    const bool openbox = data != nullptr && type == utf8 && format == 8 && items == std::strlen("Openbox") &&
                         std::memcmp(data, "Openbox", items) == 0;
    if (data != nullptr) XFree(data);
    return openbox;
}

// The Motif hints the back end gave the window for its style, less minimise
// and maximise; a resizable window keeps its resizing.
void WriteMotifHints(Display* display, Window device, NSWindow* window) {
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    long hints[kMotifHintItems] = {};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, device, motif, 0, kMotifHintItems, False, motif, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
        if (type == motif && format == 32) {
            for (unsigned long i = 0; i < items && i < kMotifHintItems; ++i) hints[i] = reinterpret_cast<long*>(data)[i];
        }
        XFree(data);
    }
    const bool resizable = ([window styleMask] & NSResizableWindowMask) != 0;
    long functions = (hints[0] & kMotifFlagFunctions) != 0 ? hints[1] : kMotifFunctionAll;
    if ((functions & kMotifFunctionAll) != 0) {
        // All but those named: spelled out, so that none is left to imply.
        functions = kMotifFunctionMove | kMotifFunctionClose | (resizable ? kMotifFunctionResize : 0);
    }
    long decorations = (hints[0] & kMotifFlagDecorations) != 0 ? hints[2] : kMotifDecorationAll;
    if ((decorations & kMotifDecorationAll) != 0) {
        decorations = kMotifDecorationBorder | kMotifDecorationTitle | kMotifDecorationMenu |
                      (resizable ? kMotifDecorationResize : 0);
    }
    hints[0] |= kMotifFlagFunctions | kMotifFlagDecorations;
    hints[1] = functions & ~(kMotifFunctionMinimize | kMotifFunctionMaximize);
    hints[2] = decorations & ~(kMotifDecorationMinimize | kMotifDecorationMaximize);
    XChangeProperty(display, device, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints),
                    kMotifHintItems);
}

void AnnounceAsDialog(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0) return;
    const Atom type = XInternAtom(display,
                                  UnderOpenbox(display) ? "_NET_WM_WINDOW_TYPE_TOOLBAR" : "_NET_WM_WINDOW_TYPE_DIALOG",
                                  False);
    XChangeProperty(display, device, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    WriteMotifHints(display, device, window);
}

// A window run modally while another runs modally (a panel a dialog opens)
// belongs to that dialog: transient for it (WM_TRANSIENT_FOR), so that the
// window manager keeps it above the dialog whatever is clicked. One run on
// its own belongs to no window (a reused panel may have belonged to one).
void BelongTo(NSWindow* window, NSWindow* dialog) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0) return;
    Display* dialogDisplay = nullptr;
    const Window owner = dialog != nil ? XWindowOf(dialog, &dialogDisplay) : 0;
    if (owner != 0 && dialogDisplay == display) {
        XSetTransientForHint(display, device, owner);
    } else {
        XDeleteProperty(display, device, XA_WM_TRANSIENT_FOR);
    }
}

void SetWindowLevel(id server, SEL selector, int level, int number) {
    g_setWindowLevel(server, selector, level, number);
    if (NSApp == nil || number <= 0) return;
    NSWindow* window = [NSApp modalWindow];
    if (window == nil || [window windowNumber] != number) return;
    AnnounceAsDialog(window);
    // What the user must answer comes to the desktop the user is on (the
    // window manager would put it on the desktop of the application's other
    // windows).
    BringToCurrentDesktop(window);
    if (window == g_beginning) BelongTo(window, g_beginningInside);
}

NSModalSession BeginModalSession(id application, SEL selector, NSWindow* window) {
    NSWindow* const outerBeginning = g_beginning;
    NSWindow* const outerInside = g_beginningInside;
    NSWindow* const running = [application modalWindow];
    g_beginning = window;
    g_beginningInside = running != window ? running : nil;
    NSModalSession session = g_beginModalSession(application, selector, window);
    g_beginning = outerBeginning;
    g_beginningInside = outerInside;
    return session;
}

} // namespace

void AnnounceModalWindowsAsDialogs() {
    if (g_setWindowLevel != nullptr) return;
    g_setWindowLevel = ReplaceBackEndMethod("setwindowlevel::", &SetWindowLevel);
    if (g_setWindowLevel == nullptr || g_beginModalSession != nullptr) return;
    g_beginModalSession =
        ReplaceInstanceMethod([NSApplication class], "beginModalSessionForWindow:", &BeginModalSession);
}

} // namespace platform_layer
