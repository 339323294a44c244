// Asking the window manager to bring one of the application's windows to
// the front.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSWindow);

namespace platform_layer {

// Asks the window manager to activate the window as the EWMH has an
// application ask for one of its own windows (_NET_ACTIVE_WINDOW): it shows
// it again when it was iconified, raises it above the other programs'
// windows and gives it the keyboard. A window manager does not let a plain
// raise or focus request of an application take the front from the window
// the user works in, and follows this one. For the application's answer to
// a user's request that did not reach it as an X event (the program started
// again). False when no window manager announces itself or the window has
// no X window yet (nothing was asked). Main thread only.
bool AskToActivateWindow(NSWindow* window);

} // namespace platform_layer
