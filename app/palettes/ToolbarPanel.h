// ToolbarPanel: the free-standing toolbar of the tool, file, edit and zoom
// buttons and up to three send-to buttons, a panel of the main layout.
//
// The toolbar's own buttons are not built yet: the main layout gets no
// toolbar panel (+_newToolbarPanel answers nil), and everything that asks
// the toolbar then talks to nil. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ToolbarPanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@interface ToolbarPanel : NSPanel

// The toolbar panel of the main layout with its buttons, made for the main
// layout's builder (the caller owns the retain of its alloc); nil when the
// toolbar cannot be made.
+ (ToolbarPanel*)_newToolbarPanel;

// Tooltips of the tool buttons and their registration with the
// application's command tags.
- (void)_initialize;
// One send-to button per registered application of the configuration (at
// most three).
- (void)_updateToolbar;

@end
