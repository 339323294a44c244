// Asking the window manager to activate a window (GNUstep's X11 back end).
#import <AppKit/AppKit.h>

#include "PlatformWindowActivation.h"

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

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

} // namespace platform_layer
