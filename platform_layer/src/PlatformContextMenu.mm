// Context menus that stay open after a quick click.
#import <AppKit/AppKit.h>

#include "PlatformContextMenu.h"

namespace platform_layer {

namespace {

// The context menu shown (not retained: it is shown only while
// PopUpContextMenu runs, which its caller keeps it for).
NSMenu* g_shownContextMenu = nil;

} // namespace

void PopUpContextMenu(NSMenu* menu, NSEvent* event, NSView* view) {
    if (menu == nil || event == nil) return;
    id representation = [menu menuRepresentation];
    if ([representation isKindOfClass:[NSResponder class]])
        [static_cast<NSResponder*>(representation) setInterfaceStyle:NSWindows95InterfaceStyle];
    NSMenu* previous = g_shownContextMenu;
    g_shownContextMenu = menu;
    [NSMenu popUpContextMenu:menu withEvent:event forView:view];
    g_shownContextMenu = previous;
}

NSMenu* ShownContextMenu() { return g_shownContextMenu; }

} // namespace platform_layer
