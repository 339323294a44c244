// The X input focus kept with the key window (GNUstep's X11 back end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformInputFocus.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace platform_layer {

namespace {

// The X window of an AppKit window; 0 when it has none.
Window DeviceOf(GSDisplayServer* server, NSWindow* window) {
    if (server == nil || window == nil || [window windowNumber] <= 0) return 0;
    return reinterpret_cast<Window>([server windowDevice:static_cast<int>([window windowNumber])]);
}

// Whether the X window is the device of one of this process's windows, or a
// window inside one (the focus may be on a child).
bool IsOurs(Display* display, GSDisplayServer* server, Window focus) {
    NSArray* windows = [NSApp windows];
    for (;;) {
        for (NSUInteger i = 0; i < [windows count]; ++i) {
            if (DeviceOf(server, [windows objectAtIndex:i]) == focus) return true;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        if (parent == 0 || parent == root) return false;
        focus = parent;
    }
}

} // namespace

InputFocusResult FollowKeyWindow(NSWindow* window) {
    if (window == nil || NSApp == nil) return kInputFocusNoWindow;
    GSDisplayServer* server = GSServerForWindow(window);
    if (server == nil) return kInputFocusNoWindow;
    Display* display = static_cast<Display*>([server serverDevice]);
    const Window device = DeviceOf(server, window);
    if (display == nullptr || device == 0) return kInputFocusNoWindow;

    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == device) return kInputFocusHeld;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, device, &attributes) == 0 || attributes.map_state != IsViewable) {
        return kInputFocusNotShown;
    }
    // None and PointerRoot: nobody's keyboard.
    if (focus != None && focus != PointerRoot && !IsOurs(display, server, focus)) return kInputFocusElsewhere;
    XSetInputFocus(display, device, RevertToParent, CurrentTime);
    XFlush(display);
    return kInputFocusAsked;
}

} // namespace platform_layer
