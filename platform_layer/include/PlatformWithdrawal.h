// Whether the window manager has taken a window's withdrawal yet.
#pragma once

#ifdef __OBJC__
@class NSWindow;
#else
typedef struct objc_object NSWindow;
#endif

namespace platform_layer {

// Whether the window manager still manages the window, which the
// application has ordered out: the X window still carries the state the
// window manager gives a window it manages (normal or iconic), so the
// manager has not yet handled the withdrawal. A window mapped again before
// then can be lost: a window manager that finds an unmapping of the window
// queued when it handles the new map request (its own, made as it lets the
// window go) takes the request as withdrawn and never shows the window,
// which AppKit takes for shown. Clients wait until the window manager has
// removed the state (or set it to withdrawn) before they map the window
// again. Asked of a window the application has ordered out; false when it
// has no X window or no window manager manages it. Main thread only.
[[nodiscard]] bool WindowManagerHoldsWithdrawn(NSWindow* window);

} // namespace platform_layer
