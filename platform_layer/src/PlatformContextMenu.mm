// Context menus that stay open after a quick click.
#import <AppKit/AppKit.h>

#include "PlatformContextMenu.h"

namespace platform_layer {

void PopUpContextMenu(NSMenu* menu, NSEvent* event, NSView* view) {
    if (menu == nil || event == nil) return;
    id representation = [menu menuRepresentation];
    if ([representation isKindOfClass:[NSResponder class]])
        [static_cast<NSResponder*>(representation) setInterfaceStyle:NSWindows95InterfaceStyle];
    [NSMenu popUpContextMenu:menu withEvent:event forView:view];
}

} // namespace platform_layer
