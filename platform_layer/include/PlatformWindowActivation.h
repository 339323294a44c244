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
//
// `source` is who the request speaks for: the application by default; the
// user when it passes on the user's own choice that reached the application
// only through the window manager (a window brought back from its task
// list), as a pager passes it on.
enum class ActivationSource { kApplication = 1, kUser = 2 };
bool AskToActivateWindow(NSWindow* window, ActivationSource source = ActivationSource::kApplication);

} // namespace platform_layer
