// Whether the window manager manages a window yet, or still; and what it
// does to a window as it lets it go.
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

// A window manager that lets a window go (the application ordered it out or
// closed it) puts its X window back on the screen's root where the window's
// frame, title bar and border included, stood. GNUstep's X back end takes
// that for a move of the window by the title bar's height and the border's
// width, and stores it under the window's frame autosave name: a window
// closed and shown again came back that much higher and further left, and
// one closed before quitting was stored so and came back so at the next
// start, creeping up at every close until its title bar lay out of reach.
//
// Once called, a window that AppKit has off the screen moves only where the
// application places it (setFrame: and what calls it); the moves the window
// manager reports for a window on the screen, the user's included, are
// taken as before. Call before the application object exists, before any
// window is made: the Objective-C runtime copies the methods a class
// inherits as the class is first used and leaves the copies as they are
// when the methods change later (a subclass of NSWindow used before, such
// as the menus' panels and so the palettes, kept AppKit's own). Main
// thread; idempotent.
void KeepFramesOfWithdrawnWindows();

} // namespace platform_layer
