// ToolPaletteTab: the settings tab of the palettes' transparency. The check
// box turns transparent palettes on; two sliders set how transparent the
// palette of the front image window (active) and the others (inactive) are,
// each with a text field showing its value as a percentage. The sliders
// show transparency, 100 minus the configuration's opacity percentages.
//
// An object of the settings dialog's layout. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ToolPaletteTab.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "SettingsTabBase.h"

@interface ToolPaletteTab : SettingsTabBase <NSTextFieldDelegate> {
@protected
    // Outlets (set by the layout).
    NSButton* m_checkUseTransparent;
    // 0 to 100, percent of transparency.
    NSSlider* m_sliderActiveAlpha;
    NSSlider* m_sliderInactiveAlpha;
    // Editable; show "<value>%". The tab is their delegate.
    NSTextField* m_textActiveAlpha;
    NSTextField* m_textInactiveAlpha;
}

// The base, then the controls from the configuration: the check box from
// UseTransparentPalette, each slider at 100 minus its opacity.
- (void)_initialize:(id<ZmSettingsTabParent>)parent;
// Sliders and texts are enabled only while the check box is on; each text
// shows its slider's value.
- (void)_updateControls;
// Nothing unless modified. With the check box on the configuration takes
// transparency on and both opacities (100 minus the sliders); with it off
// only transparency off, the opacities stay as stored. The palette manager
// then shows the new transparency at once.
- (void)_apply;

- (void)receiveCheckUseTransparent:(id)sender;
- (void)receiveSliderActiveAlpha:(id)sender;
- (void)receiveSliderInactiveAlpha:(id)sender;
// Typing into a text field modifies the tab; Apply takes what was typed.
- (void)controlTextDidChange:(NSNotification*)notification;
// The slider takes the text's leading integer (kept within 0 to 100).
- (void)receiveTextActiveAlpha:(id)sender;
- (void)receiveTextInactiveAlpha:(id)sender;

@end

// The outlets, read by the tests and the test drivers.
@interface ToolPaletteTab (Outlets)
- (NSButton*)checkUseTransparent;
- (NSSlider*)sliderActiveAlpha;
- (NSSlider*)sliderInactiveAlpha;
- (NSTextField*)textActiveAlpha;
- (NSTextField*)textInactiveAlpha;
@end
