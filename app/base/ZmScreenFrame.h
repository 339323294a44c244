// Keeping a window on the screen.
#pragma once

#ifndef __OBJC__
#error "ZmScreenFrame.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

// `frame` moved (never resized) so that it lies inside `screen`; a frame
// larger than the screen keeps its left or bottom edge at the screen's.
NSRect ZmFrameOnScreen(NSRect frame, NSRect screen);
