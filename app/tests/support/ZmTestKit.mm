// The application test kit: the application object as the program makes it.
#import <AppKit/AppKit.h>

#include "ZmTestKit.h"

#include "ZmLaunch.h"

namespace zmtest {

NSApplication* StartApplication(Class appClass) {
    if (NSApp != nil) return NSApp;
    ZmPrepareLaunch();
    return xptest::StartApplication(appClass);
}

} // namespace zmtest
