// Miniaturizing and hiding through the window manager (GNUstep's X11 back
// end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformIconify.h"

#include "XpAutoreleasePool.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// The 32-bit items of the window's property of that type (empty when it has
// none).
std::vector<long> Items(Display* display, Window window, const char* name, Atom wanted) {
    std::vector<long> items;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, wanted, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && type == wanted && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        items.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Whether a window manager announces itself: the root names its check
// window, which names itself (a window manager that has ended leaves the
// root's property behind on a server that is not reset).
bool AnnouncedWindowManager(Display* display) {
    const Window check = WindowManagerCheckWindow(display);
    if (check == 0) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    const std::vector<long> itself = Items(display, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !itself.empty() && static_cast<Window>(itself[0]) == check;
}

// The window's ICCCM state (NormalState, IconicState); WithdrawnState when
// it has none.
long StateOf(Display* display, Window window) {
    const Atom type = XInternAtom(display, "WM_STATE", False);
    const std::vector<long> state = Items(display, window, "WM_STATE", type);
    return state.empty() ? WithdrawnState : state[0];
}

// Whether the window manager lets the window be minimised: its allowed
// actions name it, or it names none (it does not tell).
bool MayMinimise(Display* display, Window window) {
    const std::vector<long> actions = Items(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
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
    if (device == 0 || StateOf(display, device) != NormalState || !MayMinimise(display, device)) return false;
    const bool asked = XIconifyWindow(display, device, DefaultScreen(display)) != 0;
    XFlush(display);
    return asked;
}

bool IsShownByWindowManager(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    return device != 0 && StateOf(display, device) == NormalState;
}

void DeiconifyWindow(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || StateOf(display, device) != IconicState) return;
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

void ActivateWindow(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || !IsManagedXWindow(display, device)) return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = device;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // the user's choice, as a pager passes it on
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

} // namespace platform_layer
