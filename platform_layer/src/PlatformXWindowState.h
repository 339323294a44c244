// The X side of the application's windows and what the window manager has
// written on X windows (GNUstep's X11 back end). Private to the platform
// layer; include it after AppKit's and Xlib's headers.
#pragma once

namespace platform_layer {

// The X window of an AppKit window and its connection; 0 (the connection
// untouched) while the window has none or the back end does not know it.
Window XWindowOf(NSWindow* window, Display** display);

// Whether a window manager manages the X window (its WM_STATE is normal or
// iconic). A round trip to the server.
bool IsManagedXWindow(Display* display, Window window);

// The window manager's check window (the root's _NET_SUPPORTING_WM_CHECK);
// 0 when no window manager announces itself. A round trip to the server.
Window WindowManagerCheckWindow(Display* display);

} // namespace platform_layer
