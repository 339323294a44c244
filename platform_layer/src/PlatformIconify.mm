// Miniaturizing and hiding through the window manager (GNUstep's X11 back
// end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformIconify.h"

#include "XpAutoreleasePool.h"

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Whether a window manager announces itself: the root names its check
// window, which names itself (a window manager that has ended leaves the
// root's property behind on a server that is not reset).
bool AnnouncedWindowManager(Display* display) {
    const Window check = WindowManagerCheckWindow(display);
    if (check == 0) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const std::vector<long> itself = PropertyItems(display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !itself.empty() && static_cast<Window>(itself[0]) == check;
}

// Whether the window manager lets the window be minimised: its allowed
// actions name it, or it names none (it does not tell).
bool MayMinimise(Display* display, Window window) {
    const std::vector<long> actions = PropertyItems(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
    if (actions.empty()) return true;
    const Atom minimise = XInternAtom(display, "_NET_WM_ACTION_MINIMIZE", False);
    for (long action : actions) {
        if (static_cast<Atom>(action) == minimise) return true;
    }
    return false;
}

} // namespace

void LeaveMiniwindowsToWindowManager() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const bool managed = AnnouncedWindowManager(display);
    XCloseDisplay(display);
    if (!managed) return;
    XpAutoreleasePool pool;
    [[NSUserDefaults standardUserDefaults]
        registerDefaults:[NSDictionary dictionaryWithObject:@"NO" forKey:@"GSAppOwnsMiniwindow"]];
}

bool WindowManagerRuns() {
    GSDisplayServer* server = GSCurrentServer();
    Display* display = server != nil ? static_cast<Display*>([server serverDevice]) : nullptr;
    return display != nullptr && AnnouncedWindowManager(display);
}

bool IconifyWindow(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || WindowStateOf(display, device) != NormalState || !MayMinimise(display, device)) return false;
    const bool asked = XIconifyWindow(display, device, DefaultScreen(display)) != 0;
    XFlush(display);
    return asked;
}

bool IsShownByWindowManager(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    return device != 0 && WindowStateOf(display, device) == NormalState;
}

void DeiconifyWindow(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || WindowStateOf(display, device) != IconicState) return;
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = device;
    request.xclient.message_type = XInternAtom(display, "WM_CHANGE_STATE", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = NormalState;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XMapWindow(display, device);
    XFlush(display);
}

} // namespace platform_layer
