// Whether the window manager manages a window yet, or still.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSWindow);

namespace platform_layer {

// What the X window tells of the window manager's hold on it.
enum WindowManagerHold {
    kNoWindowManager = 0, // no window manager runs (or the window has no X window)
    kManaged = 1,         // the window manager manages it (normal or iconic state)
    kNotManaged = 2,      // a window manager runs and does not manage it
};

// The window manager's hold on the window. A window manager handles a
// window's mapping and withdrawal in turn, some time after the application
// asked for them; asked for again before the window manager has handled
// the last one, they can be lost for good: a window manager that finds an
// unmapping of the window queued when it handles a map request (its own,
// made as it let the window go, or the application's) drops the request,
// and the window never reaches the screen while AppKit takes it for shown.
// So a window withdrawn is mapped again only once the window manager no
// longer manages it (the ICCCM's rule), and a window just mapped is
// withdrawn only once the window manager manages it. Main thread only.
[[nodiscard]] WindowManagerHold HoldOf(NSWindow* window);

} // namespace platform_layer
