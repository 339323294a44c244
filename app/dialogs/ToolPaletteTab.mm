// The palette transparency tab: configuration to controls and back, and
// telling the palette manager when the transparency changed.
#import <AppKit/AppKit.h>

#include "ToolPaletteTab.h"

#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZmPaletteHost.h"

namespace {

constexpr int kMaxPercent = 100;

int Clamp(int percent) { return percent < 0 ? 0 : (percent > kMaxPercent ? kMaxPercent : percent); }

NSString* PercentText(int percent) { return ZfFormatString("Strings/Settings/ToolPalette/Percent", percent).GetNSString(); }

ZfConfiguration* Configuration() {
    ZfApplication* application = ZfGetApplication();
    return application != nullptr ? application->GetConfiguration() : nullptr;
}

} // namespace

@implementation ToolPaletteTab

- (void)_initialize:(id<ZmSettingsTabParent>)parent {
    [super _initialize:parent];
    if (ZfConfiguration* configuration = Configuration()) {
        [m_checkUseTransparent setState:configuration->GetUseTransparentPalette() ? NSOnState : NSOffState];
        [m_sliderActiveAlpha setIntValue:Clamp(kMaxPercent - configuration->GetActivePaletteAlpha())];
        [m_sliderInactiveAlpha setIntValue:Clamp(kMaxPercent - configuration->GetInactivePaletteAlpha())];
    }
    [self _updateControls];
}

- (void)_updateControls {
    const BOOL enabled = [m_checkUseTransparent state] == NSOnState;
    [m_sliderActiveAlpha setEnabled:enabled];
    [m_sliderInactiveAlpha setEnabled:enabled];
    [m_textActiveAlpha setEnabled:enabled];
    [m_textInactiveAlpha setEnabled:enabled];
    [m_textActiveAlpha setStringValue:PercentText([m_sliderActiveAlpha intValue])];
    [m_textInactiveAlpha setStringValue:PercentText([m_sliderInactiveAlpha intValue])];
}

- (void)_apply {
    if (!m_modified) return;
    // A value typed but not yet entered counts as entered.
    [m_sliderActiveAlpha setIntValue:Clamp([m_textActiveAlpha intValue])];
    [m_sliderInactiveAlpha setIntValue:Clamp([m_textInactiveAlpha intValue])];
    if (ZfConfiguration* configuration = Configuration()) {
        if ([m_checkUseTransparent state] == NSOnState) {
            configuration->SetUseTransparentPalette(true);
            configuration->SetActivePaletteAlpha(kMaxPercent - Clamp([m_sliderActiveAlpha intValue]));
            configuration->SetInactivePaletteAlpha(kMaxPercent - Clamp([m_sliderInactiveAlpha intValue]));
        } else {
            configuration->SetUseTransparentPalette(false);
        }
    }
    [[ZmGetPaletteHost() palettes] _updateTransparency:YES];
    [super _apply];
}

- (void)receiveCheckUseTransparent:(id)sender {
    (void)sender;
    [self _updateControls];
    [self _setModified:YES];
}

- (void)receiveSliderActiveAlpha:(id)sender {
    [self receiveCheckUseTransparent:sender];
}

- (void)receiveSliderInactiveAlpha:(id)sender {
    [self receiveCheckUseTransparent:sender];
}

- (void)controlTextDidChange:(NSNotification*)notification {
    (void)notification;
    [self _setModified:YES];
}

- (void)receiveTextActiveAlpha:(id)sender {
    (void)sender;
    [m_sliderActiveAlpha setIntValue:Clamp([m_textActiveAlpha intValue])];
    [self _updateControls];
    [self _setModified:YES];
}

- (void)receiveTextInactiveAlpha:(id)sender {
    (void)sender;
    [m_sliderInactiveAlpha setIntValue:Clamp([m_textInactiveAlpha intValue])];
    [self _updateControls];
    [self _setModified:YES];
}

@end

@implementation ToolPaletteTab (Outlets)

- (NSButton*)checkUseTransparent {
    return m_checkUseTransparent;
}

- (NSSlider*)sliderActiveAlpha {
    return m_sliderActiveAlpha;
}

- (NSSlider*)sliderInactiveAlpha {
    return m_sliderInactiveAlpha;
}

- (NSTextField*)textActiveAlpha {
    return m_textActiveAlpha;
}

- (NSTextField*)textInactiveAlpha {
    return m_textInactiveAlpha;
}

@end
