// The window manager's state of a withdrawn window (GNUstep's X11 back end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformWithdrawal.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform_layer {

bool WindowManagerHoldsWithdrawn(NSWindow* window) {
    if (window == nil || [window windowNumber] <= 0) return false;
    GSDisplayServer* server = GSServerForWindow(window);
    if (server == nil) return false;
    Display* display = static_cast<Display*>([server serverDevice]);
    const Window device = reinterpret_cast<Window>([server windowDevice:static_cast<int>([window windowNumber])]);
    if (display == nullptr || device == 0) return false;
    // The request is a round trip: it also sends the back end's own
    // requests made before it (the unmapping) to the server.
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, device, wmState, 0, 1, False, wmState, &type, &format, &items, &after, &data) !=
        Success) {
        return false;
    }
    long state = WithdrawnState;
    if (data != nullptr) {
        if (type == wmState && format == 32 && items >= 1) state = reinterpret_cast<long*>(data)[0];
        XFree(data);
    }
    return state == NormalState || state == IconicState;
}

} // namespace platform_layer
