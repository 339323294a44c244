// DevWhiteBalancePalettePanel: the white-balance palette. Four radio
// buttons choose the mode (as shot, preset, colour temperature, grey
// point); each mode's own controls - the preset pop-up and its fine
// adjustment (tag 7), the colour temperature (tag 6), the grey point and
// grey area pick buttons (tag 19) - are enabled only in that mode. Below
// them the colour rendering (tag 8). Colour bars run under the colour
// temperature (blue to yellow) and colour rendering (green to magenta)
// sliders.
//
// The radios and the mode groups live in a box inside the content view:
// command validation, which enables the content view's direct subviews by
// their tags, leaves them to the palette's own enabling.
//
// Made by the "Panels" layout, kept by the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "DevWhiteBalancePalettePanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "DevPalettePanel.h"

@class ColorBarView;

// The radios' tags.
enum : int {
    kDevRadioAsShot = 0,
    kDevRadioPreset = 1,
    kDevRadioColorTemp = 2,
    kDevRadioGrayPoint = 3,
};

// Slider ranges: kelvin, and the fine adjustment's units.
constexpr double kDevColorTemperatureMin = 3000.0;
constexpr double kDevColorTemperatureMax = 9000.0;
constexpr double kDevTemperatureAdjustMax = 500.0;

@interface DevWhiteBalancePalettePanel : DevPalettePanel {
@protected
    NSButton* m_buttonGrayArea;
    NSButton* m_buttonGrayPoint;
    ColorBarView* m_colorBarRendering;
    ColorBarView* m_colorBarTemp;
    NSTextField* m_editAdjustTemp;
    NSTextField* m_editColorRendering;
    NSTextField* m_editColorTemp;
    NSPopUpButton* m_popupWbPreset;
    NSButton* m_radioAsShot;
    NSButton* m_radioColorTemp;
    NSButton* m_radioGrayPoint;
    NSButton* m_radioPreset;
    NSSlider* m_sliderAdjustTemp;
    NSSlider* m_sliderColorRendering;
    NSSlider* m_sliderColorTemp;
}

// A radio chose a mode: as shot, preset and colour temperature first cancel
// an armed grey pick; the grey point radio keeps it.
- (void)receiveRadioCheck:(id)sender;
// The preset pop-up: the chosen preset's white balance.
- (void)receivePopup:(id)sender;
// The grey point and grey area buttons arm their pick, or cancel the pick
// they armed (the palette stays in grey point mode). The image view makes
// the pick.
- (void)receiveWbGrayPoint:(id)sender;
- (void)receiveWbGrayArea:(id)sender;
// Enables or disables every subview of superView carrying the tag.
- (void)_enableControls:(BOOL)flag tag:(int)tag superView:(NSView*)superView;
// The mode the palette shows: grey point (2) while a grey pick is set,
// else the view model's choice (0 as shot, 1 colour temperature, 2 grey
// point, 3 preset, -1 none).
- (int)_getCurrentWhiteBalanceMode;

@end

// The outlets, read by the tests and the test drivers.
@interface DevWhiteBalancePalettePanel (Outlets)
- (NSButton*)buttonGrayArea;
- (NSButton*)buttonGrayPoint;
- (NSTextField*)editAdjustTemp;
- (NSTextField*)editColorTemp;
- (NSPopUpButton*)popupWbPreset;
- (NSButton*)radioAsShot;
- (NSButton*)radioColorTemp;
- (NSButton*)radioGrayPoint;
- (NSButton*)radioPreset;
- (NSSlider*)sliderAdjustTemp;
- (NSSlider*)sliderColorRendering;
- (NSSlider*)sliderColorTemp;
@end
