// Miniaturized windows and a hidden application on a desktop whose window
// manager iconifies windows: the window manager keeps them (its task list
// shows them, and brings them back from there), at the place they stood.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSWindow);

namespace platform_layer {

// GNUstep's X back end puts a miniaturized window away itself by default: it
// withdraws the window and shows a tile of its own (as a window manager of
// its own kind shows an application's windows), which other desktops
// neither know nor place. The tile stood at the screen's bottom-left corner,
// the window was out of the window manager's task list, and the window
// manager, letting the withdrawn window go, moved it by its title bar.
//
// When a window manager runs on the display DISPLAY names, registers (in the
// registration domain: a user's own setting wins) that the window manager
// iconifies a miniaturized window instead (GSAppOwnsMiniwindow = NO);
// without one GNUstep's tiles stay, as nothing else would show the windows
// again. Call before the application object exists (it reads the setting
// once); main thread.
void LeaveMiniwindowsToWindowManager();

// Whether a window manager runs on the application's display (it announces
// itself as the EWMH has it). Main thread; a round trip to the server.
[[nodiscard]] bool WindowManagerRuns();

// Asks the window manager to iconify the window (the ICCCM's WM_CHANGE_STATE
// request); AppKit's state of the window is left as it is. False, with
// nothing asked, when no window manager manages the window or it does not
// let the window be minimised (a dock such as the menu bar). Main thread.
bool IconifyWindow(NSWindow* window);

// Whether the window manager shows the window (manages it, not iconified).
// Main thread; a round trip to the server.
[[nodiscard]] bool IsShownByWindowManager(NSWindow* window);

// Asks the window manager to show the window again when it has iconified it;
// nothing otherwise. The ICCCM's way is to map the window, which a window
// manager may take for a wish to activate it (openbox raises it and gives it
// the keyboard: the windows of a hidden application took the keyboard one
// after the other as they came back). The window manager is asked first to
// put it back in the normal state (WM_CHANGE_STATE, which openbox takes for
// that without activating the window); the map that follows is then no
// request any more, or the ICCCM's one for a window manager that does not
// take the first. Main thread.
void DeiconifyWindow(NSWindow* window);

} // namespace platform_layer
