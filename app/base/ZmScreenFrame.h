// Keeping a window on the screen.
#pragma once

#ifndef __OBJC__
#error "ZmScreenFrame.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

// `frame` moved (never resized) so that it lies inside `screen`; a frame
// larger than the screen keeps its left or bottom edge at the screen's.
NSRect ZmFrameOnScreen(NSRect frame, NSRect screen);

// The part of the screen where the application places its windows and
// palettes: the screen's visible area less the strips along its top that
// the menu bar and the docked toolbar hold (see PlatformScreenStrip.h).
// The main screen when screen is nil; a zero rectangle without a screen.
NSRect ZmVisibleFrame(NSScreen* screen);
