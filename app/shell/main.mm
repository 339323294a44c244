// The program's entry: the set-up that must precede the application object,
// then AppKit's start, which makes the principal class (ZmApplication) and
// loads the main layout ("MainMenu") named in Info-gnustep.plist. A start
// while a copy runs on the same settings hands its names to that copy and
// ends.
#import <AppKit/AppKit.h>

#include "ZmLaunch.h"
#include "ZmSecondStart.h"

int main(int argc, const char** argv) {
    ZmPrepareLaunch();
    int status = 0;
    if (!ZmClaimOrHandOverStart(&status)) return status;
    return NSApplicationMain(argc, argv);
}
