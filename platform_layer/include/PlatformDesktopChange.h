// The virtual desktop the window manager shows, as the application hears of
// its changes.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSString);

namespace platform_layer {

// Posted to the default notification center (with no object), on the main
// thread, each time the window manager has shown another virtual desktop
// (the root window's _NET_CURRENT_DESKTOP changed), once
// WatchDesktopChanges has been called. The desktop a window manager shows
// when it starts is no change.
extern NSString* const kDesktopDidChangeNotification;

// Starts listening to the window manager's changes of the desktop shown
// (once; idempotent). Nothing is heard under another back end than X11's.
// Main thread, once the application is connected to its display.
void WatchDesktopChanges();

} // namespace platform_layer
