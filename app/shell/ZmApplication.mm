// ZmApplication: the application class; every event passes its sendEvent:.
#import <AppKit/AppKit.h>

#include "ZmApplication.h"

#include "PlatformKeyboard.h"

@implementation ZmApplication

// Every event passes here first, so that the key modifiers of the last
// input event can be asked for at any time (GNUstep keeps none).
- (void)sendEvent:(NSEvent*)event {
    platform_layer::NoteDispatchedEvent(event);
    [super sendEvent:event];
}

@end
