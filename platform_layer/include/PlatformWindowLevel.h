// Window levels by level key, as the classic graphics services number the
// keys, answered with the levels GNUstep's windows use.
#pragma once

namespace platform_layer {

// The level keys that have a counterpart among GNUstep's window levels.
enum WindowLevelKey {
    kWindowLevelKeyDesktop = 2,
    kWindowLevelKeyNormal = 4,
    kWindowLevelKeyFloating = 5,
    kWindowLevelKeyTornOffMenu = 6,
    kWindowLevelKeyDock = 7,
    kWindowLevelKeyMainMenu = 8,
    kWindowLevelKeyStatus = 9,
    kWindowLevelKeyModalPanel = 10,
    kWindowLevelKeyPopUpMenu = 11,
    kWindowLevelKeyScreenSaver = 13,
};

// The window level (a value for -[NSWindow setLevel:]) of a level key:
// floating -> NSFloatingWindowLevel, torn-off menu -> NSTornOffMenuWindowLevel,
// and so on for the keys above; any other key -> NSNormalWindowLevel.
int WindowLevelForKey(int key);

} // namespace platform_layer
