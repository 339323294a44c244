// ToolbarPanel: the free-standing toolbar of the file, edit, zoom and tool
// buttons and up to three send-to buttons, a panel of the main layout
// without a title bar. ToolbarContentView, its content view, lets the user
// drag it by the grip at its left end; docked at the top of the screen it
// reaches the right screen edge.
//
// Made by the main layout's builder, owned by the application controller
// and kept until the process ends. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ToolbarPanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

// The toolbar's height and the width of the grip it is dragged by.
constexpr CGFloat kToolbarHeight = 50.0;
constexpr CGFloat kToolbarGripWidth = 13.0;

@interface ToolbarPanel : NSPanel {
@protected
    // Outlets of the layout: the grip, and the send-to buttons (tags
    // 604-606).
    NSButton* m_baseButton;
    NSButton* m_regApp1;
    NSButton* m_regApp2;
    NSButton* m_regApp3;
    // Ordered out (View > Toolbar): it holds no strip of the screen.
    BOOL m_putAway;
}

// The toolbar panel of the main layout with its buttons, made for the main
// layout's builder (the caller owns the retain of its alloc); nil when the
// toolbar cannot be made.
+ (ToolbarPanel*)_newToolbarPanel;

// The grip, and the send-to button at `index` (0-2, left to right; nil for
// any other index).
- (NSButton*)baseButton;
- (NSButton*)sendToButton:(NSInteger)index;

// Any style asked for loses its title bar; the panel stands at the top
// left of the first screen's visible area, kToolbarHeight high and as wide
// as rect.
- (id)initWithContentRect:(NSRect)rect
                styleMask:(NSUInteger)style
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer;

// The tooltips of the tool buttons, and every button registered with the
// application's command tags.
- (void)_initialize;
// One send-to button per registered application of the configuration (at
// most three, in order): the application's icon (the laid-out image when
// it has none) and its name as tooltip; the others hidden.
- (void)_updateToolbar;

@end

@interface ToolbarContentView : NSView {
    BOOL m_dragging;
    NSPoint m_offset;
    NSRect m_originalFrame;
}

// The frame the toolbar takes for its window's origin `origin` on a screen
// whose visible area is `visible`: kept between the visible bottom and top
// (at or above the top it docks there), and as wide as the layout
// (`layoutWidth`) or, docked, up to the right edge of the visible area.
+ (NSRect)frameForOrigin:(NSPoint)origin
                  height:(CGFloat)height
             layoutWidth:(CGFloat)layoutWidth
                 visible:(NSRect)visible;

@end
