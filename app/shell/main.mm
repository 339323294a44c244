// The program's entry: the set-up that must precede the application object,
// then AppKit's start, which makes the principal class (ZmApplication) and
// loads the main layout ("MainMenu") named in Info-gnustep.plist.
#import <AppKit/AppKit.h>

#include "ZmLaunch.h"

int main(int argc, const char** argv) {
    ZmPrepareLaunch();
    return NSApplicationMain(argc, argv);
}
