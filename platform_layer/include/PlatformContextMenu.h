// Context menus that behave as on a desktop.
#pragma once

#include "XpObjcForward.h"

XP_OBJC_CLASS(NSMenu);
XP_OBJC_CLASS(NSEvent);
XP_OBJC_CLASS(NSView);

namespace platform_layer {

// Pops the menu up at the event (a right-button press, or a left one with
// Control) over the view. A quick click leaves it open until the next click
// chooses an item or lands outside it; a press, a drag to an item and a
// release there choose that item too. GNUstep's own context menus close at
// the release that follows the press, so a quick click chose nothing and
// the menu worked only while the button was held: its tracking keeps the
// menu open past that first release only in the Windows interface style,
// which the menu's view is given here (its drawing and the rest of the
// application's menus keep theirs). Main thread only.
void PopUpContextMenu(NSMenu* menu, NSEvent* event, NSView* view);

// The context menu PopUpContextMenu shows at present (its tracking of the
// mouse runs); nil when none is shown. Main thread only.
NSMenu* ShownContextMenu();

} // namespace platform_layer
