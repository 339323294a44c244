// DevWhiteBalancePalettePanel: its content builder, the mode radios, the
// preset pop-up, the grey pick buttons and the refresh by mode.
#import <AppKit/AppKit.h>

#include "DevWhiteBalancePalettePanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ColorBarView.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfViewDevelopment.h"
#include "ZfViewSettings.h"
#include "ZmControlKit.h"

namespace {

// The view model's white-balance choices.
enum : int {
    kModeNone = -1,
    kModeAsShot = 0,
    kModeColorTemperature = 1,
    kModeGrayPoint = 2,
    kModePreset = 3,
};

// The presets of the pop-up in the order shown ("WBPreset/<n>", tag n).
const int kPresets[] = {4, 5, 6, 8, 9, 7, 10, 11, 12};

// Layout (points): a radio that shares its row with other controls keeps
// to the row's left part.
constexpr CGFloat kLine = 20.0;
constexpr CGFloat kLineGap = 4.0;
constexpr CGFloat kBarHeight = 6.0;
constexpr CGFloat kRadioWidth = 120.0;
constexpr CGFloat kPickWidth = 56.0;
constexpr CGFloat kPresetFontSize = 11.0;
// A value group with its colour bar under the slider.
constexpr CGFloat kBarGroupHeight = kDevValueGroupHeight + kBarHeight;
constexpr CGFloat kBoxHeight = 4 * (kLine + kLineGap) + kBarGroupHeight + kDevValueGroupHeight;

// The colour bar under a value group's slider (whose frame it follows).
ColorBarView* BarUnder(NSView* superView, NSSlider* slider) {
    const NSRect frame = [slider frame];
    ColorBarView* bar = [[[ColorBarView alloc]
        initWithFrame:NSMakeRect(frame.origin.x, frame.origin.y - kBarHeight, frame.size.width, kBarHeight)]
        autorelease];
    [superView addSubview:bar];
    return bar;
}

} // namespace

using zmkit::ButtonStyle;
using zmkit::NewButton;
using zmkit::Text;

@implementation DevWhiteBalancePalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const CGFloat width = kDevPaletteWidth - 2 * kDevPaletteMargin;
    const CGFloat height = 2 * kDevPaletteMargin + kBoxHeight + kBarGroupHeight;
    DevSetContentHeight(self, height);
    NSView* content = [self contentView];

    NSBox* box = [[[NSBox alloc]
        initWithFrame:NSMakeRect(kDevPaletteMargin, height - kDevPaletteMargin - kBoxHeight, width, kBoxHeight)]
        autorelease];
    [box setTitlePosition:NSNoTitle];
    [box setBorderType:NSNoBorder];
    [box setContentViewMargins:NSMakeSize(0, 0)];
    [content addSubview:box];
    NSView* modes = [box contentView];
    CGFloat top = kBoxHeight;

    const SEL radioCheck = @selector(receiveRadioCheck:);
    m_radioAsShot = NewButton(modes, NSMakeRect(0, top - kLine, width, kLine), Text("WBPreset/1"), self, radioCheck,
                              ButtonStyle().WithType(NSRadioButton).WithTag(kDevRadioAsShot));
    top -= kLine + kLineGap;

    m_radioColorTemp = NewButton(modes, NSMakeRect(0, top - kLine, width, kLine), Text("WBPreset/2"), self, radioCheck,
                                 ButtonStyle().WithType(NSRadioButton).WithTag(kDevRadioColorTemp));
    top -= kLine + kLineGap;
    DevBuildValueGroup(modes, self, kDevTagColorTemperature, nil, kDevColorTemperatureMin, kDevColorTemperatureMax, 0,
                       top, width, &m_sliderColorTemp, &m_editColorTemp);
    m_colorBarTemp = BarUnder(modes, m_sliderColorTemp);
    [m_colorBarTemp _setColor1Red:0 Green:0 Blue:1];
    [m_colorBarTemp _setColor2Red:1 Green:1 Blue:0];
    top -= kBarGroupHeight;

    m_radioGrayPoint = NewButton(modes, NSMakeRect(0, top - kLine, kRadioWidth, kLine), Text("WBPreset/3"), self,
                                 radioCheck, ButtonStyle().WithType(NSRadioButton).WithTag(kDevRadioGrayPoint));
    // The two pick buttons share the grey point's tag.
    const ButtonStyle pick = ButtonStyle()
                                 .WithType(NSPushOnPushOffButton)
                                 .WithFont([NSFont systemFontOfSize:10.0])
                                 .WithTag(kDevTagGrayPoint);
    m_buttonGrayPoint = NewButton(modes, NSMakeRect(width - 2 * kPickWidth - kLineGap, top - kLine, kPickWidth, kLine),
                                  Text("Strings/Palette/GrayPoint"), self, @selector(receiveWbGrayPoint:), pick);
    m_buttonGrayArea = NewButton(modes, NSMakeRect(width - kPickWidth, top - kLine, kPickWidth, kLine),
                                 Text("Strings/Palette/GrayArea"), self, @selector(receiveWbGrayArea:), pick);
    top -= kLine + kLineGap;

    m_radioPreset = NewButton(modes, NSMakeRect(0, top - kLine, kRadioWidth - 40, kLine),
                              Text("Strings/Palette/Preset"), self, radioCheck,
                              ButtonStyle().WithType(NSRadioButton).WithTag(kDevRadioPreset));
    // The pop-up takes the rest of the line after the radio's own text, in
    // the small font of the pick buttons, so that its longest preset shows
    // whole.
    const CGFloat popupLeft = std::min(kRadioWidth - 40, std::ceil([[m_radioPreset cell] cellSize].width) + 4);
    m_popupWbPreset =
        [[[NSPopUpButton alloc] initWithFrame:NSMakeRect(popupLeft, top - kLine, width - popupLeft, kLine) pullsDown:NO]
            autorelease];
    [m_popupWbPreset setFont:[NSFont systemFontOfSize:kPresetFontSize]];
    // The preset's pop-up belongs to the preset mode, with its fine
    // adjustment.
    [m_popupWbPreset setTag:kDevTagTemperatureAdjust];
    [m_popupWbPreset setTarget:self];
    [m_popupWbPreset setAction:@selector(receivePopup:)];
    [m_popupWbPreset removeAllItems];
    for (int preset : kPresets) {
        zmkit::AddPopupItem(m_popupWbPreset, ZfGetString("WBPreset", std::to_string(preset).c_str()).GetNSString(),
                            preset);
    }
    [modes addSubview:m_popupWbPreset];
    top -= kLine + kLineGap;

    DevBuildValueGroup(modes, self, kDevTagTemperatureAdjust, Text("Strings/Palette/FineAdjustment"),
                       -kDevTemperatureAdjustMax, kDevTemperatureAdjustMax, 0, top, width, &m_sliderAdjustTemp,
                       &m_editAdjustTemp);

    // The colour rendering stands outside the box: command validation
    // enables it with the document.
    DevBuildValueGroup(content, self, kDevTagColorRendering, Text("Commands/8"), -kDevValueSliderMax,
                       kDevValueSliderMax, kDevPaletteMargin, kDevPaletteMargin + kBarGroupHeight, width,
                       &m_sliderColorRendering, &m_editColorRendering);
    m_colorBarRendering = BarUnder(content, m_sliderColorRendering);
    [m_colorBarRendering _setColor1Red:0 Green:1 Blue:0];
    [m_colorBarRendering _setColor2Red:1 Green:0 Blue:1];
}

- (int)_numDivide:(int)tag {
    return tag == kDevTagColorTemperature ? 30 : 20;
}

- (void)_enableControls:(BOOL)flag tag:(int)tag superView:(NSView*)superView {
    NSArray* subviews = [superView subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        id view = [subviews objectAtIndex:i];
        // Set only when it changes: the palette is refreshed at every change
        // of the settings, and each setting redraws the control.
        if ([view tag] != tag || ![view respondsToSelector:@selector(setEnabled:)]) continue;
        if (![view respondsToSelector:@selector(isEnabled)] || [view isEnabled] != flag) [view setEnabled:flag];
    }
}

- (int)_getCurrentWhiteBalanceMode {
    if (m_pViewDevelopment == nullptr) return kModeNone;
    if (m_pViewDevelopment->GetGrayPickMode() != zfGrayPickNone) return kModeGrayPoint;
    return m_pViewDevelopment->GetWhiteBalanceMode();
}

- (void)receiveRadioCheck:(id)sender {
    XpAutoreleasePool pool;
    if (m_pViewDevelopment == nullptr || ![sender respondsToSelector:@selector(tag)]) return;
    ZfViewDevelopment* view = m_pViewDevelopment;
    switch ([sender tag]) {
    case kDevRadioAsShot:
        view->CancelGrayPick();
        view->SetWhiteBalanceMode(kModeAsShot);
        break;
    case kDevRadioPreset:
        view->CancelGrayPick();
        view->SetWhiteBalanceMode(kModePreset);
        break;
    case kDevRadioColorTemp:
        view->CancelGrayPick();
        view->SetWhiteBalanceMode(kModeColorTemperature);
        break;
    case kDevRadioGrayPoint:
        view->SetWhiteBalanceMode(kModeGrayPoint);
        break;
    default:
        break;
    }
    [self _updateControls];
    [self _updateCommandUI];
}

- (void)receivePopup:(id)sender {
    XpAutoreleasePool pool;
    int preset = 0;
    if (![self _choiceOfPopup:sender tag:&preset]) return;
    m_pViewDevelopment->SetWhiteBalancePreset(preset);
    [self _updateCommandUI];
}

// Arms the pick of that kind, or cancels it when it is armed already.
- (void)_togglePick:(int)armed area:(bool)area {
    if (m_pViewDevelopment == nullptr) return;
    if (m_pViewDevelopment->GetGrayPickMode() == armed) {
        m_pViewDevelopment->CancelGrayPick();
        m_pViewDevelopment->SetWhiteBalanceMode(kModeGrayPoint);
    } else {
        m_pViewDevelopment->StartGrayPick(area);
    }
    [self _updateControls];
}

- (void)receiveWbGrayPoint:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    [self _togglePick:zfGrayPickPointArmed area:false];
}

- (void)receiveWbGrayArea:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    [self _togglePick:zfGrayPickAreaArmed area:true];
}

- (void)_updateControls {
    if (m_pViewDevelopment == nullptr) return;
    const int mode = [self _getCurrentWhiteBalanceMode];
    if (mode != kModeNone) {
        NSButton* const radios[] = {m_radioAsShot, m_radioColorTemp, m_radioGrayPoint, m_radioPreset};
        const int shown = mode >= kModePreset ? kModePreset : mode;
        for (int i = 0; i < 4; ++i) {
            const NSInteger state = i == shown ? NSOnState : NSOffState;
            if ([radios[i] state] != state) [radios[i] setState:state];
        }
        NSView* modes = [m_radioAsShot superview];
        [self _enableControls:shown == kModePreset tag:kDevTagTemperatureAdjust superView:modes];
        [self _enableControls:shown == kModeColorTemperature tag:kDevTagColorTemperature superView:modes];
        [self _enableControls:shown == kModeGrayPoint tag:kDevTagGrayPoint superView:modes];
        if (shown == kModePreset) DevSelectPopupItem(m_popupWbPreset, m_pViewDevelopment->GetWhiteBalancePreset());
    }
    [self _showValue:kDevTagColorTemperature slider:m_sliderColorTemp field:m_editColorTemp];
    [self _showValue:kDevTagTemperatureAdjust slider:m_sliderAdjustTemp field:m_editAdjustTemp];
    [self _showValue:kDevTagColorRendering slider:m_sliderColorRendering field:m_editColorRendering];
    const int pick = m_pViewDevelopment->GetGrayPickMode();
    const NSInteger point = pick == zfGrayPickPointArmed ? NSOnState : NSOffState;
    const NSInteger area = pick == zfGrayPickAreaArmed ? NSOnState : NSOffState;
    if ([m_buttonGrayPoint state] != point) [m_buttonGrayPoint setState:point];
    if ([m_buttonGrayArea state] != area) [m_buttonGrayArea setState:area];
}

@end

@implementation DevWhiteBalancePalettePanel (Outlets)

- (NSButton*)buttonGrayArea {
    return m_buttonGrayArea;
}

- (NSButton*)buttonGrayPoint {
    return m_buttonGrayPoint;
}

- (NSTextField*)editAdjustTemp {
    return m_editAdjustTemp;
}

- (NSTextField*)editColorTemp {
    return m_editColorTemp;
}

- (NSPopUpButton*)popupWbPreset {
    return m_popupWbPreset;
}

- (NSButton*)radioAsShot {
    return m_radioAsShot;
}

- (NSButton*)radioColorTemp {
    return m_radioColorTemp;
}

- (NSButton*)radioGrayPoint {
    return m_radioGrayPoint;
}

- (NSButton*)radioPreset {
    return m_radioPreset;
}

- (NSSlider*)sliderAdjustTemp {
    return m_sliderAdjustTemp;
}

- (NSSlider*)sliderColorRendering {
    return m_sliderColorRendering;
}

- (NSSlider*)sliderColorTemp {
    return m_sliderColorTemp;
}

@end
