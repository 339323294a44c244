// Running a method on the main thread from any thread, also while the main
// thread runs a modal dialog or tracks the mouse. GNUstep's plain
// performSelectorOnMainThread:withObject:waitUntilDone: runs only in the
// default and connection-reply run-loop modes: inside a modal dialog it
// never runs, and a waiting caller then waits for ever. Objective-C++ only.
#pragma once

#ifndef __OBJC__
#error "PlatformMainThread.h is for Objective-C++ sources"
#endif

#import <Foundation/NSObject.h>

namespace platform_layer {

// Sends selector to target with argument (target and argument are retained
// until then) on the main thread, in whichever of the default, modal-panel
// and event-tracking run-loop modes the main thread runs next. With
// waitUntilDone the call returns after the method ran; called on the main
// thread it then runs at once. Without waiting it returns at once and the
// method runs at the main thread's next turn of its run loop (on the main
// thread too). A nil target does nothing.
void PerformOnMainThread(id target, SEL selector, id argument, bool waitUntilDone);

// The run-loop modes PerformOnMainThread serves (default, modal panel,
// event tracking).
NSArray* MainThreadPerformModes();

} // namespace platform_layer
