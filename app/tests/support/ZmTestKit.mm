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

id LoadMainLayout() {
    [[NSUserDefaults standardUserDefaults] setBool:YES forKey:@"CheckPhotoshop"];
    if (![NSBundle loadNibNamed:@"MainMenu" owner:NSApp]) return nil;
    return [NSApp delegate];
}

} // namespace zmtest
