// Asking the window manager to activate a window (GNUstep's X11 back end).
#import <AppKit/AppKit.h>

#include "PlatformWindowActivation.h"

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// The desktop number that stands for every desktop.
constexpr unsigned long kEveryDesktop = 0xFFFFFFFFul;

// The desktop number of a _NET_WM_DESKTOP or _NET_CURRENT_DESKTOP item (a
// CARDINAL, which Xlib hands over in a long).
unsigned long DesktopNumber(long item) { return static_cast<unsigned long>(item) & 0xFFFFFFFFul; }

} // namespace

bool AskToActivateWindow(NSWindow* window, ActivationSource source) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || WindowManagerCheckWindow(display) == 0) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = device;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // No user event's time to give (the request stands for the user's start
    // of the program, or a choice in the window manager's task list); no
    // window of ours is active.
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return true;
}

bool BringToCurrentDesktop(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || WindowManagerCheckWindow(display) == 0) return false;
    const std::vector<long> current =
        PropertyItems(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    if (current.size() != 1) return false;
    const unsigned long user = DesktopNumber(current[0]);
    const std::vector<long> own = PropertyItems(display, device, "_NET_WM_DESKTOP", XA_CARDINAL, 1);
    if (own.size() == 1 && (DesktopNumber(own[0]) == user || DesktopNumber(own[0]) == kEveryDesktop)) return true;
    const Atom desktopAtom = XInternAtom(display, "_NET_WM_DESKTOP", False);
    if (IsManagedXWindow(display, device)) {
        // Shown, or held, on another desktop: the window manager moves it.
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = device;
        event.xclient.message_type = desktopAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(user);
        event.xclient.data.l[1] = 1; // a normal application
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        // Read by the window manager as it maps the window.
        const unsigned long desktop = user;
        XChangeProperty(display, device, desktopAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&desktop), 1);
    }
    XFlush(display);
    return true;
}

bool StandsOnCurrentDesktop(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0 || WindowManagerCheckWindow(display) == 0) return true;
    const std::vector<long> current =
        PropertyItems(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    const std::vector<long> own = PropertyItems(display, device, "_NET_WM_DESKTOP", XA_CARDINAL, 1);
    if (current.size() != 1 || own.size() != 1 || !IsManagedXWindow(display, device)) return true;
    return DesktopNumber(own[0]) == DesktopNumber(current[0]) || DesktopNumber(own[0]) == kEveryDesktop;
}

} // namespace platform_layer
