// MasterPalettePanel: the palette of palettes. One button per palette (tags
// 701-715, checked while the palette is wished for) shows and hides it; the
// resize button folds the palette to a narrow strip and back, and the folded
// state survives a restart.
//
// Made by the "Panels" layout, kept by the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "MasterPalettePanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "PaletteBasePanel.h"

// The width of the folded master palette.
constexpr CGFloat kMasterPaletteMinimizedWidth = 36.0;

@interface MasterPalettePanel : PaletteBasePanel {
@protected
    // Outlets of the layout.
    NSButton* m_buttonHistogram;
    NSButton* m_buttonResize;
    BOOL m_minimize;
    NSSize m_originalSize;
}

// The palette set-up, then the layout's size is remembered and the folded
// state stored under "NSWindow Minimize <name>" is taken without animation.
- (void)_initialize:(PaletteManager*)manager;
// Folds or unfolds the palette (animated).
- (void)receiveResize:(id)sender;
// Each tagged button shows its own title as tooltip when flag is YES (the
// folded palette cuts the titles off), none otherwise.
- (void)_setToolTip:(BOOL)flag;
- (BOOL)isMinimized;
// Stores the folded state, then closes as every palette does.
- (void)close;

@end

// The outlets, read by the tests and the test drivers.
@interface MasterPalettePanel (Outlets)
- (NSButton*)buttonResize;
@end
