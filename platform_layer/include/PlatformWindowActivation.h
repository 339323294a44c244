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

// Brings the window to the virtual desktop the user is on (the root's
// _NET_CURRENT_DESKTOP), for what the application shows at the user's
// request: a window the window manager has on another desktop is asked onto
// the user's (_NET_WM_DESKTOP, as a pager asks), one not yet on the screen
// is declared on it for the window manager to read as it maps it (it would
// otherwise put a dialog on the desktop of the application's other
// windows). A window on every desktop stays so; nothing without a window
// manager that names a current desktop. True when the window stands, or
// will stand once mapped, on the user's desktop. Main thread only.
bool BringToCurrentDesktop(NSWindow* window);

// Whether the window manager has the window on the virtual desktop the user
// is on, or on every desktop: false only for a window it holds on another
// (which AppKit takes for visible, though the user sees nothing of it and
// the keyboard cannot reach it). True without a window manager that names
// the desktops, and for a window it does not hold. Main thread only.
[[nodiscard]] bool StandsOnCurrentDesktop(NSWindow* window);

} // namespace platform_layer
