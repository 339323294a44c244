// AboutBoxWindowController: the application's about box (layout "AboutBox"),
// run modally by the document controller's about command and ended by its
// OK button or by closing the window. Main thread only.
#pragma once

#ifndef __OBJC__
#error "AboutBoxWindowController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@interface AboutBoxWindowController : NSWindowController

// A controller with its window loaded (autoreleased); nil when the layout
// cannot be loaded.
+ (AboutBoxWindowController*)_createWindow;

// Closes the window, which ends the modal run it is in.
- (void)receiveOk:(id)sender;

@end
