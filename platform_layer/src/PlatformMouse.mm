// The X11 back end's mouse settings read before the first press.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformMouse.h"

namespace platform_layer {

void ReadMouseSettingsBeforeFirstPress() {
    if (NSApp == nil) return;
    GSDisplayServer* server = GSCurrentServer();
    // The back end's own set-up of the mouse (XGServer's initializeMouse),
    // which its first press would run otherwise.
    const SEL readSettings = NSSelectorFromString(@"initializeMouse");
    if (server != nil && [server respondsToSelector:readSettings]) [server performSelector:readSettings];
}

} // namespace platform_layer
