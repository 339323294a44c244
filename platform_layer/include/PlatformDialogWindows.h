// Windows the application runs modally, as the window manager shows them:
// as dialogs, without the minimise and maximise a document window has.
#pragma once

namespace platform_layer {

// Once called, every window the application runs modally (its messages,
// questions and dialogs, and the kit's alert, open, save, print and page
// set-up panels) is announced to the window manager as a dialog before it
// reaches the screen, and again whenever the back end writes its window
// type: the window type of a dialog (_NET_WM_WINDOW_TYPE_DIALOG), and Motif
// hints whose functions and decorations leave out minimise and maximise.
// A minimised modal window is a trap: the application waits for its answer
// and shows nothing to answer (the back end keeps such windows off the
// taskbar); a maximised message is three lines on an empty screen.
//
// Openbox gives a dialog every button a document window has, whatever its
// Motif hints ask (it never lets them take a button away), and leaves out
// minimise and maximise only for a window torn off the application (the
// toolbar's type, _NET_WM_WINDOW_TYPE_TOOLBAR). Such a window it decorates,
// focuses and keeps above the application's other windows as it does a
// dialog: under Openbox (the window manager names itself so) a modal window
// is announced with that type.
//
// The window manager also learns where such a window stands and whose it
// is: it is brought to the virtual desktop the user is on (a window manager
// puts a dialog on the desktop of the application's other windows, out of
// the user's sight when the user works on another), and one run while
// another window runs modally (a panel a dialog opens) is transient for
// that window (WM_TRANSIENT_FOR), which keeps it above the dialog whatever
// the user clicks.
//
// Main thread; idempotent.
void AnnounceModalWindowsAsDialogs();

} // namespace platform_layer
