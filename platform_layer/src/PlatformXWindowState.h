// What the window manager has written on an X window (GNUstep's X11 back
// end). Private to the platform layer; include it after Xlib's headers.
#pragma once

namespace platform_layer {

// Whether a window manager manages the X window (its WM_STATE is normal or
// iconic). A round trip to the server.
bool IsManagedXWindow(Display* display, Window window);

} // namespace platform_layer
