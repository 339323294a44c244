// Ending a modal session with a wake-up event (see PlatformModalStop.h).
#include "PlatformModalStop.h"

#import <AppKit/AppKit.h>

#include "XpAutoreleasePool.h"

namespace platform_layer {

void StopModalSession(long code) {
    NSWindow* window = [NSApp modalWindow];
    if (window == nil) return;
    XpAutoreleasePool pool;
    [NSApp stopModalWithCode:code];
    NSEvent* wake = [NSEvent otherEventWithType:NSApplicationDefined
                                       location:NSZeroPoint
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:[window windowNumber]
                                        context:[window graphicsContext]
                                        subtype:0
                                          data1:0
                                          data2:0];
    [NSApp postEvent:wake atStart:NO];
}

} // namespace platform_layer
