// AboutBoxWindowController: loading the about box and ending its modal run.
#import <AppKit/AppKit.h>

#include "AboutBoxWindowController.h"

#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

@implementation AboutBoxWindowController

+ (AboutBoxWindowController*)_createWindow {
    // -window raises on GNUstep when the layout's marker is missing.
    if (!ZmLayoutExists(@"AboutBox")) return nil;
    AboutBoxWindowController* controller =
        [[[AboutBoxWindowController alloc] initWithWindowNibName:@"AboutBox"] autorelease];
    return [controller window] != nil ? controller : nil;
}

- (void)windowDidLoad {
    [[self window] setDelegate:self];
}

- (void)receiveOk:(id)sender {
    (void)sender;
    [[self window] close];
}

// However the window goes (OK, its close button), the modal run for it ends.
- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    if ([NSApp modalWindow] == [self window]) ZmStopModal(NSRunStoppedResponse);
}

@end
