// Level keys to GNUstep window levels.
#import <AppKit/AppKit.h>

#include "PlatformWindowLevel.h"

namespace platform_layer {

int WindowLevelForKey(int key) {
    switch (key) {
    case kWindowLevelKeyDesktop:
        return NSDesktopWindowLevel;
    case kWindowLevelKeyFloating:
        return NSFloatingWindowLevel;
    case kWindowLevelKeyTornOffMenu:
        return NSTornOffMenuWindowLevel;
    case kWindowLevelKeyDock:
        return NSDockWindowLevel;
    case kWindowLevelKeyMainMenu:
        return NSMainMenuWindowLevel;
    case kWindowLevelKeyStatus:
        return NSStatusWindowLevel;
    case kWindowLevelKeyModalPanel:
        return NSModalPanelWindowLevel;
    case kWindowLevelKeyPopUpMenu:
        return NSPopUpMenuWindowLevel;
    case kWindowLevelKeyScreenSaver:
        return NSScreenSaverWindowLevel;
    case kWindowLevelKeyNormal:
    default:
        return NSNormalWindowLevel;
    }
}

} // namespace platform_layer
