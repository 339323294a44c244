// The value palettes: their content builders, set-up and refresh.
#import <AppKit/AppKit.h>

#include "DevValuePalettePanels.h"

#include "ZfApplication.h"

namespace {

// One group of a palette: its tag, its label's key (null: none, the
// palette's title names it), its range and where its slider and field go.
struct GroupSpec {
    int tag;
    const char* labelKey;
    double maximum;
    NSSlider** slider;
    NSTextField** field;
};

// Fills the palette's content with the groups from the top, ranges
// symmetric around 0, and sizes it to them.
void BuildGroups(DevPalettePanel* panel, const GroupSpec* groups, int count) {
    const CGFloat height = 2 * kDevPaletteMargin + count * kDevValueGroupHeight;
    DevSetContentHeight(panel, height);
    NSView* content = [panel contentView];
    CGFloat top = height - kDevPaletteMargin;
    for (int i = 0; i < count; ++i) {
        const GroupSpec& group = groups[i];
        NSString* label = group.labelKey != nullptr ? ZfGetString(group.labelKey).GetNSString() : nil;
        DevBuildValueGroup(content, panel, group.tag, label, -group.maximum, group.maximum, kDevPaletteMargin, top,
                           kDevPaletteWidth - 2 * kDevPaletteMargin, group.slider, group.field);
        top -= kDevValueGroupHeight;
    }
}

} // namespace

@implementation DevExposurePalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const GroupSpec groups[] = {
        {kDevTagExposure, nullptr, kDevExposureSliderMax, &m_sliderExposure, &m_editExposure},
    };
    BuildGroups(self, groups, 1);
}

// A step is a third of an EV.
- (int)_numDivide:(int)tag {
    (void)tag;
    return 12;
}

- (int)_multiplyEditValue:(int)tag {
    (void)tag;
    return 99;
}

- (void)receiveEditDirect:(id)sender {
    if (![sender isKindOfClass:[NSTextField class]]) return;
    [self _editDirect:sender scale:[self _multiplyEditValue:static_cast<int>([sender tag])]];
}

- (void)_updateControls {
    [self _showValue:kDevTagExposure slider:m_sliderExposure field:m_editExposure];
}

@end

@implementation DevSharpnessPalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const GroupSpec groups[] = {
        {kDevTagApConGain, "Strings/Palette/Gain", kDevValueSliderMax, &m_sliderApconGain, &m_editApconGain},
        {kDevTagOverShoot, "Strings/Palette/Overshoot", kDevValueSliderMax, &m_sliderApconOvershoot,
         &m_editApconOvershoot},
        {kDevTagUnderShoot, "Strings/Palette/Undershoot", kDevValueSliderMax, &m_sliderApconUndershoot,
         &m_editApconUndershoot},
        {kDevTagThreshold, "Strings/Palette/Threshold", kDevValueSliderMax, &m_sliderApconThreshold,
         &m_editApconThreshold},
    };
    BuildGroups(self, groups, 4);
}

- (void)_updateControls {
    [self _showValue:kDevTagApConGain slider:m_sliderApconGain field:m_editApconGain];
    [self _showValue:kDevTagOverShoot slider:m_sliderApconOvershoot field:m_editApconOvershoot];
    [self _showValue:kDevTagUnderShoot slider:m_sliderApconUndershoot field:m_editApconUndershoot];
    [self _showValue:kDevTagThreshold slider:m_sliderApconThreshold field:m_editApconThreshold];
}

@end

@implementation DevNRPalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const GroupSpec groups[] = {
        {kDevTagNrGain, "Strings/Palette/Gain", kDevValueSliderMax, &m_sliderNRGain, &m_editNRGain},
        {kDevTagNrRange, "Strings/Palette/Range", kDevValueSliderMax, &m_sliderNRRange, &m_editNRRange},
    };
    BuildGroups(self, groups, 2);
}

- (void)_updateControls {
    [self _showValue:kDevTagNrGain slider:m_sliderNRGain field:m_editNRGain];
    [self _showValue:kDevTagNrRange slider:m_sliderNRRange field:m_editNRRange];
}

@end

@implementation DevContrastPalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const GroupSpec groups[] = {
        {kDevTagContrast, nullptr, kDevValueSliderMax, &m_sliderContrast, &m_editContrast},
    };
    BuildGroups(self, groups, 1);
}

- (void)_updateControls {
    [self _showValue:kDevTagContrast slider:m_sliderContrast field:m_editContrast];
}

@end

@implementation DevHuePalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const GroupSpec groups[] = {
        {kDevTagHue, nullptr, kDevValueSliderMax, &m_sliderHue, &m_editHue},
    };
    BuildGroups(self, groups, 1);
}

- (void)_updateControls {
    [self _showValue:kDevTagHue slider:m_sliderHue field:m_editHue];
}

@end

@implementation DevSaturationPalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const GroupSpec groups[] = {
        {kDevTagSaturation, nullptr, kDevValueSliderMax, &m_sliderSaturation, &m_editSaturation},
    };
    BuildGroups(self, groups, 1);
}

- (void)_updateControls {
    [self _showValue:kDevTagSaturation slider:m_sliderSaturation field:m_editSaturation];
}

@end

@implementation DevExposurePalettePanel (Outlets)

- (NSTextField*)editExposure {
    return m_editExposure;
}

- (NSSlider*)sliderExposure {
    return m_sliderExposure;
}

@end

@implementation DevSharpnessPalettePanel (Outlets)

- (NSTextField*)editApconUndershoot {
    return m_editApconUndershoot;
}

- (NSSlider*)sliderApconGain {
    return m_sliderApconGain;
}

- (NSSlider*)sliderApconOvershoot {
    return m_sliderApconOvershoot;
}

- (NSSlider*)sliderApconThreshold {
    return m_sliderApconThreshold;
}

- (NSSlider*)sliderApconUndershoot {
    return m_sliderApconUndershoot;
}

@end

@implementation DevSaturationPalettePanel (Outlets)

- (NSTextField*)editSaturation {
    return m_editSaturation;
}

- (NSSlider*)sliderSaturation {
    return m_sliderSaturation;
}

@end
