// The X side of the application's windows and what the window manager has
// written on X windows (GNUstep's X11 back end). Private to the platform
// layer; include it after AppKit's and Xlib's headers, with <vector>
// included before Xlib's (its macros would clash with the library's).
#pragma once

#include <vector>

namespace platform_layer {

// The X window of an AppKit window and its connection; 0 (the connection
// untouched) while the window has none or the back end does not know it.
Window XWindowOf(NSWindow* window, Display** display);

// The 32-bit items of the X window's property `name` when it is of type
// `type`, at most `most` of them; empty when the window has no such
// property (or the property is of another type or format). A round trip to
// the server.
std::vector<long> PropertyItems(Display* display, Window window, const char* name, Atom type, long most = 1024);

// The X window's ICCCM state as its window manager wrote it (NormalState,
// IconicState); WithdrawnState when it has none. A round trip to the server.
long WindowStateOf(Display* display, Window window);

// Whether a window manager manages the X window (its WM_STATE is normal or
// iconic). A round trip to the server.
bool IsManagedXWindow(Display* display, Window window);

// The window manager's check window (the root's _NET_SUPPORTING_WM_CHECK);
// 0 when no window manager announces itself. A round trip to the server.
Window WindowManagerCheckWindow(Display* display);

} // namespace platform_layer
