// The X input focus kept with the key window.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSWindow);

namespace platform_layer {

// What FollowKeyWindow found and did.
enum InputFocusResult {
    kInputFocusHeld = 0,      // the window has the X input focus
    kInputFocusAsked = 1,     // it was on another window of this process (or
                              // the window manager's frame around one), on
                              // none, on the root or on the window manager's
                              // own window: the server was asked to move it
    kInputFocusNotShown = 2,  // the window is not viewable on the server yet
    kInputFocusElsewhere = 3, // another program's window has it: left there
    kInputFocusNoWindow = 4,  // no window, or one the X back end does not know
};

// Gives the window the X server's input focus when the focus is on another
// window of this process or on none (a window manager that leaves no window
// with the keyboard may hold it on a window of its own), so that the window AppKit has made key
// is the one the window manager shows active and the keys typed reach.
// GNUstep's X back end loses its own request in two ways: it asks with the
// time of the last event it read, which the server refuses once the window
// manager moved the focus later (the back end then takes the request as made
// and does not ask again); and for a window it has just ordered in, the
// window manager's first offer of the focus both is ignored and cancels the
// request the back end made before the window was shown. The key window (a
// dialog that runs, a window clicked into) so stayed without the focus while
// the window the user had left kept it. The request made here is one the
// server takes (the current time); the focus of another program's window is
// left alone. Main thread only.
[[nodiscard]] InputFocusResult FollowKeyWindow(NSWindow* window);

// The window manager offers the keyboard to a window (the ICCCM's
// WM_TAKE_FOCUS) when the user clicks its title bar, and also as it falls
// back after a window lost the focus (one that closed or was withdrawn);
// the X back end turns every offer to a window that is not key into a focus
// event without the offer's time, and AppKit makes that window key and
// main. An offer the application read only after it had moved the key
// window itself so took the keyboard back to the window the user had left:
// the window manager's fallback to the window behind one that closed, read
// once the user had brought another window forward with a command, made
// the window behind key and main again.
//
// NoteOwnKeyWindowChange marks a change of the key window the application
// made itself (not one an offer made) with a request to the server: an offer
// the window manager sent before the server reached that request is older
// than the change. The first call starts watching the offers as the
// connection reads them.
void NoteOwnKeyWindowChange(NSWindow* window);

// The user's own doing in the application (a click on one of its windows,
// the answer to a question or a dialog that had the keyboard) makes the
// keyboard the application's: ClaimInputFocus claims the X input focus for
// the window on the user's behalf, and FollowKeyWindow for that window
// then takes it from another program's window too (not only from nobody
// or a window of this process), until the window has it.
//
// With `askWindowManager` the window manager is asked to activate the
// window as well, and the claim stands until it has answered (its offer of
// the keyboard to the window, read after the request): a window of the
// application that has just left the screen (a dialog that ended) makes
// the window manager give the keyboard to the window it falls back to,
// another program's among them, after the application's own request, and
// the claim outlasts that. Nothing is asked when no window manager runs.
// A later claim replaces the one before. Main thread only.
void ClaimInputFocus(NSWindow* window, bool askWindowManager);
// Whether a claim made with askWindowManager still waits for the window
// manager's answer: the keyboard's going to another program meanwhile is
// the window manager's fallback, no choice of the user's.
[[nodiscard]] bool IsInputFocusClaimPending();
// Drops the claim (the application gave up following its key window).
void EndInputFocusClaim();

// GNUstep's X back end deactivates the application as it handles the
// keyboard's leaving the application's windows for a window that is not
// one of them, and takes nobody's keyboard for another program's: the X
// input focus on no window, the pointer's root, the root window or the
// window manager's own check window (where a window manager that has no
// window left to give the keyboard to holds it, as openbox does once the
// application's last window has closed).
//
// After WatchFocusLosses, IsFocusLossToNobody answers whether the back end
// is handling the events it read from the server (where such a
// deactivation comes from) and the X input focus is nobody's: no other
// program took it. False outside that handling (the application's own
// deactivation, a hide). A round trip to the server. Main thread only;
// WatchFocusLosses is idempotent.
void WatchFocusLosses();
[[nodiscard]] bool IsFocusLossToNobody();

// Whether the window manager made its last offer of the keyboard to the
// window before the application's last change of the key window of its
// own reached the server: the offer is out of date, and serving it would
// undo what the application (and the user through it) asked for later.
// False when no such change was noted or no offer to the window was read.
// Main thread only.
[[nodiscard]] bool IsOutdatedFocusOffer(NSWindow* window);

} // namespace platform_layer
