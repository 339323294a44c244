// What the window manager learns of a window as it is mapped: on which of
// the virtual desktops it stands, and whether it is the window manager's to
// place at all.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSWindow);

namespace platform_layer {

// Marks the window as standing on every virtual desktop, as a desktop's
// panels do, or takes the mark off. Marked, its X window is declared on
// every desktop (_NET_WM_DESKTOP 0xFFFFFFFF) each time it is mapped (a
// window manager drops the declaration as it lets a withdrawn window go),
// and the window manager is asked at once when it manages the window
// already. Taking the mark off leaves a window shown where it is. The
// window is not retained: it takes its mark off before it is freed. Main
// thread only.
void ShowOnEveryDesktop(NSWindow* window, bool every);

// Whether the window carries the mark.
[[nodiscard]] bool ShowsOnEveryDesktop(NSWindow* window);

// Whether the window manager keeps the window on another virtual desktop
// than the one on the screen (the window's _NET_WM_DESKTOP against the
// root's _NET_CURRENT_DESKTOP): the window is shown as far as the
// application knows, but the window manager has taken it off the screen
// until the user goes back to its desktop. False for a window on every
// desktop, one the window manager has given no desktop (not managed, no
// window manager) and one without an X window. Round trips to the server.
// Main thread only.
[[nodiscard]] bool IsOnAnotherDesktop(NSWindow* window);

// Whether the window manager has the window on the virtual desktop the user
// is on, or on every desktop: false only for a window it holds on another
// (which AppKit takes for visible, though the user sees nothing of it and
// the keyboard cannot reach it). True without a window manager that names
// the desktops, and for a window it does not hold. Main thread only.
[[nodiscard]] bool StandsOnCurrentDesktop(NSWindow* window);

// Brings a window the user asked for (a dialog that runs, a window a
// command shows) to the virtual desktop on the screen when the window
// manager has it, or would put it, on another: one it manages on another
// desktop is moved now (the desktop's request to the root); one it does
// not manage yet (a deferred window has no X window before it is first
// shown) is declared on the desktop on the screen as it is next mapped,
// which the call must be followed by (openbox puts a dialog with no parent
// on the desktop of the application's other windows, where the user, on
// another desktop, never saw it). Nothing for a window on every desktop,
// or without a window manager that keeps desktops. Main thread only.
void BringToCurrentDesktop(NSWindow* window);

// Menus open where they ask to. A window manager places the windows it
// manages by its own rules: openbox moved a short menu that lay wholly in
// the strip the toolbar holds below it (the Help menu under its title) out
// of the strip, over the toolbar's buttons, and puts a pop-up list wholly on
// the free part of the screen. From the call on, the window of every menu
// but the menu bar (the menus of the menu bar, their submenus, pop-up lists
// and context menus) is kept out of the window manager's hands
// (override-redirect, as the desktop's other toolkits make their menus)
// whenever it is mapped: it stands where the menu puts it, above the
// windows the window manager stacks, with no frame. Each is kept whole on
// the screen as it is ordered in, as the window manager kept it: a submenu
// that would run off the right edge opens on the left of its menu, a menu
// opened at the pointer (a context menu) opens to the left of it or above
// it, any other menu (a pop-up list) moves left or up. The menu bar stays the
// window manager's (a dock that holds its strip of the screen). Main
// thread; idempotent.
void OpenMenusWhereTheyAsk();

} // namespace platform_layer
