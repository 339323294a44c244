// DevToneCurvePalettePanel: the tone-curve palette, for every document type.
// A pop-up chooses the channel edited (luminance, red, green, blue) and
// brings it to the front of the editor; one reset button puts the current
// curve back to the identity, the other all four. The editor itself is the
// ToneCurveView below them.
//
// Made by the "Panels" layout, kept by the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "DevToneCurvePalettePanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "DevPalettePanel.h"

@class ToneCurveView;

// The reset buttons' tags: the current curve, all curves.
enum : int {
    kToneCurveResetCurrent = 0,
    kToneCurveResetAll = 1,
};

@interface DevToneCurvePalettePanel : DevPalettePanel {
@protected
    NSPopUpButton* m_popupChannel;
    ToneCurveView* m_viewToneCurve;
}

// The palette's and the editor's set-up; the luminance channel comes first.
- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view;
// The editor shows the view model's curves again.
- (void)_updateControls;
// The chosen channel goes to the front of the editor.
- (void)receivePopup:(id)sender;
// Tag 0 resets the current curve, any other tag all four (one undo step).
- (void)receiveReset:(id)sender;

@end

// The outlets, read by the tests and the test drivers.
@interface DevToneCurvePalettePanel (Outlets)
- (NSPopUpButton*)popupChannel;
- (ToneCurveView*)viewToneCurve;
@end
