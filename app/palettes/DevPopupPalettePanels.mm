// The pop-up palettes: their content builders and refresh.
#import <AppKit/AppKit.h>

#include "DevPopupPalettePanels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ZfApplication.h"
#include "ZfViewDevelopment.h"
#include "ZmControlKit.h"

namespace {

constexpr CGFloat kPopupHeight = 24.0;
constexpr int kSpecialEffectCount = 6;

// A palette holding one pop-up with the tag, the palette as its target.
NSPopUpButton* BuildPopup(DevPalettePanel* panel, int tag) {
    DevSetContentHeight(panel, 2 * kDevPaletteMargin + kPopupHeight);
    NSPopUpButton* popup = [[[NSPopUpButton alloc]
        initWithFrame:NSMakeRect(kDevPaletteMargin, kDevPaletteMargin, kDevPaletteWidth - 2 * kDevPaletteMargin,
                                 kPopupHeight)
            pullsDown:NO] autorelease];
    [popup removeAllItems];
    [popup setTag:tag];
    [popup setTarget:panel];
    [popup setAction:@selector(receivePopup:)];
    [[panel contentView] addSubview:popup];
    return popup;
}

} // namespace

@implementation DevColorModePalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    m_popupColorMode = BuildPopup(self, kDevTagColorMode);
}

- (void)_updateControls {
    if (m_pViewDevelopment == nullptr) return;
    const int count = m_pViewDevelopment->GetColorModeCount();
    NSMutableArray* titles = [NSMutableArray arrayWithCapacity:static_cast<NSUInteger>(std::max(count, 0))];
    std::vector<int> modes;
    for (int i = 0; i < count; ++i) {
        const int mode = m_pViewDevelopment->GetColorModeAt(static_cast<unsigned>(i));
        modes.push_back(mode);
        [titles addObject:ZfGetString("ColorMode", std::to_string(mode).c_str()).GetNSString()];
    }
    // Every development step refreshes the palettes; the items are built
    // again only when the image's modes differ from those shown.
    bool same = [m_popupColorMode numberOfItems] == static_cast<NSInteger>(modes.size());
    for (size_t i = 0; same && i < modes.size(); ++i) {
        NSMenuItem* item = [m_popupColorMode itemAtIndex:static_cast<NSInteger>(i)];
        same = [item tag] == modes[i] && [[item title] isEqualToString:[titles objectAtIndex:i]];
    }
    if (!same) {
        [m_popupColorMode removeAllItems];
        for (size_t i = 0; i < modes.size(); ++i) {
            zmkit::AddPopupItem(m_popupColorMode, [titles objectAtIndex:i], modes[i]);
        }
    }
    // New items: the title follows the selection even where it stayed.
    DevSelectPopupItem(m_popupColorMode, m_pViewDevelopment->GetColorMode(), !same);
}

@end

@implementation DevSpecialEffectPalettePanel

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
    m_popupSpecialEffect = BuildPopup(self, kDevTagSpecialEffect);
    for (int effect = 0; effect < kSpecialEffectCount; ++effect) {
        const std::string key = std::to_string(effect + 1);
        zmkit::AddPopupItem(m_popupSpecialEffect, ZfGetString("SpecialEffect", key.c_str()).GetNSString(), effect);
    }
}

- (void)_updateControls {
    if (m_pViewDevelopment == nullptr) return;
    // No effect of the pop-up (-1): the selection stays.
    DevSelectPopupItem(m_popupSpecialEffect, m_pViewDevelopment->GetSpecialEffect());
}

@end

@implementation DevColorModePalettePanel (Outlets)

- (NSPopUpButton*)popupColorMode {
    return m_popupColorMode;
}

@end

@implementation DevSpecialEffectPalettePanel (Outlets)

- (NSPopUpButton*)popupSpecialEffect {
    return m_popupSpecialEffect;
}

@end
