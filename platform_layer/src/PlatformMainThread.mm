// Main-thread performs in every run-loop mode the application's main thread
// waits in.
#import <AppKit/AppKit.h>

#include "PlatformMainThread.h"

#include "XpAutoreleasePool.h"

namespace platform_layer {

NSArray* MainThreadPerformModes() {
    static NSArray* modes = [[NSArray alloc]
        initWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, nil];
    return modes;
}

void PerformOnMainThread(id target, SEL selector, id argument, bool waitUntilDone) {
    if (target == nil) return;
    XpAutoreleasePool pool;
    [target performSelectorOnMainThread:selector
                             withObject:argument
                          waitUntilDone:waitUntilDone ? YES : NO
                                  modes:MainThreadPerformModes()];
}

} // namespace platform_layer
