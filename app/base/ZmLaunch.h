// What the program sets up before the application object exists (and
// before any thread starts): the allocator policy, the registered defaults
// that shape GNUstep's look, and the layout loader; and what it loads while
// it launches so that the first use of a window does not wait for it.
#pragma once

// Decides the process's allocator policy (ZfApplyAllocatorPolicy), then
// registers, in the registration domain (so the user's own settings win),
// the menu bar at the top of the screen (NSMenuInterfaceStyle =
// NSMacintoshInterfaceStyle), the scroll views' vertical scrollers on the
// right (NSScrollViewInterfaceStyle = NSMacintoshInterfaceStyle), no
// application icon window (GSSuppressAppIcon = YES), miniaturized windows
// left to the window manager when one runs
// (platform_layer::LeaveMiniwindowsToWindowManager) and the desktop's
// modifier keys (platform_layer::RegisterDesktopModifierKeys: Control is the
// menus' key), makes the menus show key equivalents in the desktop's form
// ("Ctrl+O"), makes the layout loader known, and keeps the frames of windows
// off the screen (platform_layer::KeepFramesOfWithdrawnWindows). Call on the
// main thread before NSApp is made and before any other thread starts;
// main() does, and so does the GUI test kit.
void ZmPrepareLaunch(void);

// Loads the images GNUstep's theme draws a progress indicator and a scroller
// with, and the close button of a window whose document is edited. The theme
// looks them up the first time it draws them, a search of every image folder
// for every image type, and reads each file: about 100 ms on the main thread
// at the first development of an image (when its window first shows the
// progress and becomes edited), felt as a stall of the first slider step, and
// 5-15 ms when a folder first fills the browser's pane and its scroller shows.
// Draws one progress indicator and two scrollers into an image of its own,
// which nothing shows. Call on the main thread once the application object
// exists; the application does while it finishes launching. Failing lookups
// cost that time again but change nothing.
void ZmLoadToolkitImages(void);
