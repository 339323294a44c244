// Strips along the top of the screen that a panel keeps for itself (the
// menu bar, a toolbar docked under it), declared to the window manager as
// the desktop's strut properties (_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL),
// so that a maximised or newly placed window stays below them.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSWindow);

namespace platform_layer {

// Whether the window holds the strip from the screen's top edge down to its
// own bottom edge, over its own width; a held window whose top does not
// reach the top of the screen's visible area (moved away from it) keeps no
// strip until it is back there. Held, the strut properties of its X
// window say so (written again whenever it moves or is resized, and as soon
// as it has an X window); let go, they are all 0. Call it again with the
// same answer after the window was ordered in, so that an X window made
// meanwhile gets its properties. The application's own placing of windows
// (TopStripsHeight) counts a held strip at once, also before the window is
// on the screen. The window is not retained: it lets its strip go before
// it is freed. Main thread only.
void HoldTopStrip(NSWindow* window, bool holds);

// The height, from the screen's top edge down, that the held strips of the
// application's windows keep; 0 when none is held.
double TopStripsHeight();

} // namespace platform_layer
