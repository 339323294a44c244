// The window manager's frame around a window that it has let go.
#pragma once

namespace platform_layer {

// A window manager that follows the EWMH sets a window's frame extents
// (_NET_FRAME_EXTENTS) to nothing when it stops managing it (the window was
// ordered out). GNUstep's X back end trusts that property over everything
// else while it converts a window's frame (title bar included) to the X
// window's rectangle, so a titled window placed or resized while it was
// ordered out (a dialog or panel that is reused: the open, print and alert
// panels, a dialog sized before it runs) got an X window as large as its
// whole frame: the content stood in a window a title bar and a bottom edge
// taller, with black bands above and below it, for good.
//
// Once called, a titled window that no window manager manages and whose
// frame extents are all 0 is converted with the extents the back end
// learned for its style (those the window manager gave such windows, which
// it gives it again once it shows it). Windows the window manager manages
// keep the extents it gives them, none included. Main thread; idempotent.
void KeepFrameExtentsOfWithdrawnWindows();

} // namespace platform_layer
