// ZmApplication (Keyboard): the keyboard made the application's again by the
// user's own doing, also from another program's window: the end of a
// question or a dialog that had it, and a press on one of the
// application's windows. Private to the application object's sources.
#pragma once

#ifndef __OBJC__
#error "ZmApplicationKeyboard.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "ZmApplication.h"

@interface ZmApplication (Keyboard)
// After the modal run on `window` has returned: the keyboard and the
// commands go back to the windows that had them before it ran (the main
// window when a palette or the toolbar was key), whatever became key
// meanwhile; when the user ended the run while the application was active,
// the keyboard is claimed for that window from the window manager too,
// once the run's window has left the screen.
- (void)_giveKeyboardBackAfterModal:(NSWindow*)window key:(NSWindow*)previousKey main:(NSWindow*)previousMain;
// A press of the left button on one of the application's windows: the
// user chose the application, whose key window (or menu bar) takes the
// keyboard at the next look, from another program too.
- (void)_notePressInWindow:(NSWindow*)window;
// At a look at the key window's keyboard: claims it for the window when a
// press asked for it (see _notePressInWindow:).
- (void)_claimKeyboardAfterPress:(NSWindow*)window;
@end
