// The main layout ("MainMenu"), loaded by the application's start with the
// application object as owner: the main menu.
#import <AppKit/AppKit.h>

#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

@interface ZmApplication (MainMenuLayout)
- (void)_buildMainMenuLayout:(ZmLayoutBuild*)build;
@end

@implementation ZmApplication (MainMenuLayout)

- (void)_buildMainMenuLayout:(ZmLayoutBuild*)build {
    (void)build;
    NSMenu* menu = [[[NSMenu alloc] initWithTitle:[[NSProcessInfo processInfo] processName]] autorelease];
    [self setMainMenu:menu];
}

@end
