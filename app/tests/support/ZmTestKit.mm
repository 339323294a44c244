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
    // The test application finished launching before this layout made its
    // delegate, which would have declined the untitled document AppKit opens
    // for a document-based application: it goes again.
    NSArray* opened = [[[[NSDocumentController sharedDocumentController] documents] copy] autorelease];
    for (NSUInteger i = 0; i < [opened count]; ++i) [[opened objectAtIndex:i] close];
    return [NSApp delegate];
}

} // namespace zmtest
