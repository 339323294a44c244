// The prompt event's hidden carrier panel and the posting on the main thread.
#import <AppKit/AppKit.h>

#include "PlatformPromptEvent.h"

#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"

// The window prompt events are addressed to: never shown, never key, and
// served by a modal session like the session's own window.
@interface PlatformPromptCarrier : NSPanel
// Posts the event for the record the value points to (main thread only).
+ (void)postPromptRecord:(NSValue*)record;
@end

@implementation PlatformPromptCarrier

// Made on the main thread at the first posting and kept for the process.
+ (PlatformPromptCarrier*)_sharedCarrier {
    static PlatformPromptCarrier* carrier = nil;
    if (carrier == nil) {
        // Not deferred: the panel needs its window number now.
        carrier = [[PlatformPromptCarrier alloc] initWithContentRect:NSMakeRect(0, 0, 1, 1)
                                                            styleMask:NSBorderlessWindowMask
                                                              backing:NSBackingStoreBuffered
                                                                defer:NO];
        [carrier setReleasedWhenClosed:NO];
        [carrier setExcludedFromWindowsMenu:YES];
        [carrier setWorksWhenModal:YES];
    }
    return carrier;
}

- (BOOL)worksWhenModal {
    return YES;
}

- (BOOL)canBecomeKeyWindow {
    return NO;
}

- (BOOL)canBecomeMainWindow {
    return NO;
}

+ (void)postPromptRecord:(NSValue*)record {
    XpAutoreleasePool pool;
    PlatformPromptCarrier* carrier = [self _sharedCarrier];
    NSEvent* event = [NSEvent otherEventWithType:NSApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:[carrier windowNumber]
                                         context:[carrier graphicsContext]
                                         subtype:0
                                           data1:reinterpret_cast<NSInteger>([record pointerValue])
                                           data2:0];
    [NSApp postEvent:event atStart:NO];
}

@end

namespace platform_layer {

bool PostPromptEvent(void* record) {
    if (record == nullptr || NSApp == nil) return false;
    XpAutoreleasePool pool;
    NSValue* value = [NSValue valueWithPointer:record];
    if ([NSThread isMainThread]) {
        [PlatformPromptCarrier postPromptRecord:value];
    } else {
        PerformOnMainThread([PlatformPromptCarrier class], @selector(postPromptRecord:), value, false);
    }
    return true;
}

} // namespace platform_layer
