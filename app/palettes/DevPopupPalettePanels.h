// The development palettes made of one pop-up each: the colour mode (one
// item per colour mode of the front raw image, rebuilt at every refresh;
// the view model asks the user before it changes the mode) and the special
// effect (six effects).
//
// Made by the "Panels" layout, kept by the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "DevPopupPalettePanels.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "DevPalettePanel.h"

@interface DevColorModePalettePanel : DevPalettePanel {
@protected
    NSPopUpButton* m_popupColorMode;
}
@end

// The outlets, read by the tests and the test drivers.
@interface DevColorModePalettePanel (Outlets)
- (NSPopUpButton*)popupColorMode;
@end

@interface DevSpecialEffectPalettePanel : DevPalettePanel {
@protected
    NSPopUpButton* m_popupSpecialEffect;
}
@end

// The outlets, read by the tests and the test drivers.
@interface DevSpecialEffectPalettePanel (Outlets)
- (NSPopUpButton*)popupSpecialEffect;
@end
