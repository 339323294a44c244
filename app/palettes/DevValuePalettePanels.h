// The development palettes made of value groups only: exposure, sharpness
// (gain, overshoot, undershoot, threshold), noise reduction (gain, range),
// contrast, hue and saturation. Each fills its content with its groups and
// shows the view model's values in them; the exposure palette steps its
// slider in twelfths of its range and reads its text field in EV.
//
// Made by the "Panels" layout, kept by the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "DevValuePalettePanels.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "DevPalettePanel.h"

// The exposure slider's range in slider units: -2 EV to +2 EV (x 99).
constexpr double kDevExposureSliderMax = 198.0;

@interface DevExposurePalettePanel : DevPalettePanel {
@protected
    NSTextField* m_editExposure;
    NSSlider* m_sliderExposure;
}
// The field shows EV: its number x 99 goes to the slider.
- (void)receiveEditDirect:(id)sender;
@end

// The outlets, read by the tests and the test drivers.
@interface DevExposurePalettePanel (Outlets)
- (NSTextField*)editExposure;
- (NSSlider*)sliderExposure;
@end

@interface DevSharpnessPalettePanel : DevPalettePanel {
@protected
    NSTextField* m_editApconGain;
    NSTextField* m_editApconOvershoot;
    NSTextField* m_editApconThreshold;
    NSTextField* m_editApconUndershoot;
    NSSlider* m_sliderApconGain;
    NSSlider* m_sliderApconOvershoot;
    NSSlider* m_sliderApconThreshold;
    NSSlider* m_sliderApconUndershoot;
}
@end

// The outlets, read by the tests and the test drivers.
@interface DevSharpnessPalettePanel (Outlets)
- (NSTextField*)editApconUndershoot;
- (NSSlider*)sliderApconGain;
- (NSSlider*)sliderApconOvershoot;
- (NSSlider*)sliderApconThreshold;
- (NSSlider*)sliderApconUndershoot;
@end

@interface DevNRPalettePanel : DevPalettePanel {
@protected
    NSTextField* m_editNRGain;
    NSTextField* m_editNRRange;
    NSSlider* m_sliderNRGain;
    NSSlider* m_sliderNRRange;
}
@end

@interface DevContrastPalettePanel : DevPalettePanel {
@protected
    NSTextField* m_editContrast;
    NSSlider* m_sliderContrast;
}
@end

@interface DevHuePalettePanel : DevPalettePanel {
@protected
    NSTextField* m_editHue;
    NSSlider* m_sliderHue;
}
@end

@interface DevSaturationPalettePanel : DevPalettePanel {
@protected
    NSTextField* m_editSaturation;
    NSSlider* m_sliderSaturation;
}
@end

// The outlets, read by the tests and the test drivers.
@interface DevSaturationPalettePanel (Outlets)
- (NSTextField*)editSaturation;
- (NSSlider*)sliderSaturation;
@end
