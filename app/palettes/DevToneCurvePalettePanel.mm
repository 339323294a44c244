// DevToneCurvePalettePanel: its content builder, set-up, channel pop-up and
// resets.
#import <AppKit/AppKit.h>

#include "DevToneCurvePalettePanel.h"

#include "ToneCurveView.h"
#include "XpAutoreleasePool.h"
#include "ZfViewDevelopment.h"
#include "ZmControlKit.h"

namespace {

// The channels of the pop-up in order: title key and channel id.
struct Channel {
    const char* titleKey;
    int channelId;
};
const Channel kChannels[] = {
    {"Strings/ToneCurveType/Y", 3},
    {"Strings/ToneCurveType/R", 0},
    {"Strings/ToneCurveType/G", 1},
    {"Strings/ToneCurveType/B", 2},
};

constexpr CGFloat kRow = 24.0;
constexpr CGFloat kGap = 6.0;
constexpr CGFloat kResetWidth = 56.0;

} // namespace

@implementation DevToneCurvePalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    const CGFloat width = kDevPaletteWidth - 2 * kDevPaletteMargin;
    const CGFloat height = 2 * kDevPaletteMargin + kRow + kGap + width;
    DevSetContentHeight(self, height);
    NSView* content = [self contentView];
    const CGFloat top = height - kDevPaletteMargin - kRow;

    const CGFloat popupWidth = width - 2 * (kResetWidth + kGap);
    m_popupChannel = [[[NSPopUpButton alloc] initWithFrame:NSMakeRect(kDevPaletteMargin, top, popupWidth, kRow)
                                                 pullsDown:NO] autorelease];
    [m_popupChannel removeAllItems];
    for (const Channel& channel : kChannels)
        zmkit::AddPopupItem(m_popupChannel, zmkit::Text(channel.titleKey), channel.channelId);
    [m_popupChannel setTarget:self];
    [m_popupChannel setAction:@selector(receivePopup:)];
    [content addSubview:m_popupChannel];

    const CGFloat resetLeft = kDevPaletteMargin + popupWidth + kGap;
    NSFont* resetFont = [NSFont systemFontOfSize:10.0];
    zmkit::NewButton(content, NSMakeRect(resetLeft, top, kResetWidth, kRow), zmkit::Text("Strings/Palette/Reset"), self,
                     @selector(receiveReset:),
                     zmkit::ButtonStyle().WithFont(resetFont).WithTag(kToneCurveResetCurrent));
    zmkit::NewButton(content, NSMakeRect(resetLeft + kResetWidth + kGap, top, kResetWidth, kRow),
                     zmkit::Text("Strings/Palette/ResetAll"), self, @selector(receiveReset:),
                     zmkit::ButtonStyle().WithFont(resetFont).WithTag(kToneCurveResetAll));

    m_viewToneCurve =
        [[[ToneCurveView alloc] initWithFrame:NSMakeRect(kDevPaletteMargin, kDevPaletteMargin, width, width)] autorelease];
    [content addSubview:m_viewToneCurve];
}

- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view {
    [super _initialize:manager withView:view];
    [m_viewToneCurve _initialize:manager withView:view];
    [m_popupChannel selectItemAtIndex:0];
    if (view != nullptr) view->SelectToneCurveChannel(kChannels[0].channelId);
    [self _updateControls];
}

- (void)_updateControls {
    [m_viewToneCurve setNeedsDisplay:YES];
}

- (void)receivePopup:(id)sender {
    XpAutoreleasePool pool;
    int channel = 0;
    if (![self _choiceOfPopup:sender tag:&channel]) return;
    m_pViewDevelopment->SelectToneCurveChannel(channel);
    [m_viewToneCurve setNeedsDisplay:YES];
}

- (void)receiveReset:(id)sender {
    XpAutoreleasePool pool;
    if (m_pViewDevelopment == nullptr || ![sender respondsToSelector:@selector(tag)]) return;
    if ([sender tag] == kToneCurveResetCurrent) {
        m_pViewDevelopment->ResetCurrentToneCurve();
    } else {
        m_pViewDevelopment->ResetAllToneCurves();
    }
    [self _updateCommandUI];
    [m_viewToneCurve setNeedsDisplay:YES];
}

@end

@implementation DevToneCurvePalettePanel (Outlets)

- (NSPopUpButton*)popupChannel {
    return m_popupChannel;
}

- (ToneCurveView*)viewToneCurve {
    return m_viewToneCurve;
}

@end
