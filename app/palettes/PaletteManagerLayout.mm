// The "Panels" layout (owner: PaletteManager): the fifteen palette panels
// with the manager's panel outlets, and the views of the navigator,
// histogram and information palettes (a view that places itself does so,
// with its controls). Each panel is made of its palette's
// own class when that class exists (else the plain palette class) and fills
// its own content (-_buildPaletteContent:); the builder gives it its title,
// frame autosave name and first place on the screen: two columns along the
// right edge, below the strips of the menu bar and the toolbar, and for a
// palette that no longer fits below the others of its own, the first column
// further left with room. A frame the user left in an earlier run is taken
// instead, moved onto the screen where it lies beyond an edge or under the
// strips.
#import <AppKit/AppKit.h>

#include <algorithm>
#include <vector>

#include "MasterPalettePanel.h"
#include "PaletteBasePanel.h"
#include "PaletteContentView.h"
#include "PaletteManager.h"
#include "ZfApplication.h"
#include "ZmLayoutLoader.h"
#include "ZmScreenFrame.h"

@interface PaletteManager (PanelsLayout)
- (void)_buildPanelsLayout:(ZmLayoutBuild*)build;
@end

namespace {

// Room left below the strips along the top of the screen (the menu bar's
// and the docked toolbar's), and between palettes.
constexpr CGFloat kTopRoom = 14.0;
constexpr CGFloat kGap = 6.0;

// The column a palette starts in: the right edge or the one left of it.
enum Column { kRight, kLeft };

// One column of palettes as the layout fills it: the next free top edge
// and the width of its widest palette.
struct ColumnSlot {
    CGFloat top;
    CGFloat width;
};

struct PanelSpec {
    int tag;
    const char* panelClass;  // the palette's own class, when it exists
    NSString* autosaveName;  // also names its visibility default
    const char* titleKey;
    CGFloat width, height;   // content size until the palette fills it
    Column column;
    const char* viewClass;   // the palette's view, when it exists
};

const PanelSpec kPanels[] = {
    {kPaletteTagMaster, "MasterPalettePanel", @"MasterPalette", "Strings/Menu/Palette/Master", 140, 340, kLeft, nullptr},
    {kPaletteTagHistogram, "PaletteBasePanel", @"HistogramPalette", "Strings/Menu/Palette/Histogram", 256, 150, kRight,
     "HistogramView"},
    {kPaletteTagNavigator, "PaletteBasePanel", @"NavigatorPalette", "Strings/Menu/Palette/Navigator", 256, 180, kRight,
     "NavigatorView"},
    {kPaletteTagInformation, "PaletteBasePanel", @"InformationPalette", "Strings/Menu/Palette/Information", 300, 300,
     kLeft, "ImageInformationView"},
    {kPaletteTagWhiteBalance, "DevWhiteBalancePalettePanel", @"WhiteBalancePalette", "Strings/Menu/Palette/WhiteBalance",
     256, 220, kRight, nullptr},
    {kPaletteTagExposure, "DevExposurePalettePanel", @"ExposurePalette", "Strings/Menu/Palette/Exposure", 256, 70, kRight,
     nullptr},
    {kPaletteTagSharpness, "DevSharpnessPalettePanel", @"SharpnessPalette", "Strings/Menu/Palette/Sharpness", 256, 150,
     kRight, nullptr},
    {kPaletteTagNoiseReduction, "DevNRPalettePanel", @"NoiseReductionPalette", "Strings/Menu/Palette/NoiseReduction", 256,
     90, kRight, nullptr},
    {kPaletteTagContrast, "DevContrastPalettePanel", @"ContrastPalette", "Strings/Menu/Palette/Contrast", 256, 70, kRight,
     nullptr},
    {kPaletteTagHue, "DevHuePalettePanel", @"HuePalette", "Strings/Menu/Palette/Hue", 256, 70, kRight, nullptr},
    {kPaletteTagSaturation, "DevSaturationPalettePanel", @"SaturationPalette", "Strings/Menu/Palette/Saturation", 256, 70,
     kRight, nullptr},
    {kPaletteTagColorMode, "DevColorModePalettePanel", @"ColorModePalette", "Strings/Menu/Palette/ColorMode", 256, 60,
     kRight, nullptr},
    {kPaletteTagSpecialEffect, "DevSpecialEffectPalettePanel", @"SpecialEffectPalette",
     "Strings/Menu/Palette/SpecialEffect", 256, 60, kRight, nullptr},
    {kPaletteTagToneCurve, "DevToneCurvePalettePanel", @"ToneCurvePalette", "Strings/Menu/Palette/ToneCurve", 256, 300,
     kLeft, nullptr},
    {kPaletteTagParameterPool, "DevParameterPoolPalettePanel", @"ParameterPoolPalette",
     "Strings/Menu/Palette/ParameterPool", 256, 220, kLeft, nullptr},
};

// The palette class named, when it is one; the plain palette otherwise.
Class PanelClass(const char* name) {
    Class found = NSClassFromString([NSString stringWithUTF8String:name]);
    return found != Nil && [found isSubclassOfClass:[PaletteBasePanel class]] ? found : [PaletteBasePanel class];
}

} // namespace

@implementation PaletteManager (PanelsLayout)

// The outlet of each palette tag.
- (PaletteBasePanel**)_panelOutlet:(int)tag {
    switch (tag) {
    case kPaletteTagMaster: return reinterpret_cast<PaletteBasePanel**>(&m_masterPalettePanel);
    case kPaletteTagNavigator: return &m_navigatorPanel;
    case kPaletteTagHistogram: return &m_histogramPanel;
    case kPaletteTagInformation: return &m_imageInformationPanel;
    case kPaletteTagWhiteBalance: return &m_devWhiteBalancePanel;
    case kPaletteTagExposure: return &m_devExposurePanel;
    case kPaletteTagSharpness: return &m_devSharpnessPanel;
    case kPaletteTagNoiseReduction: return &m_devNRPanel;
    case kPaletteTagContrast: return &m_devContrastPanel;
    case kPaletteTagHue: return &m_devHuePanel;
    case kPaletteTagSaturation: return &m_devSaturationPanel;
    case kPaletteTagColorMode: return &m_devColorModePanel;
    case kPaletteTagSpecialEffect: return &m_devSpecialEffectPanel;
    case kPaletteTagToneCurve: return &m_devToneCurvePanel;
    case kPaletteTagParameterPool: return &m_devParameterPoolPanel;
    default: return nullptr;
    }
}

- (NSView**)_viewOutlet:(int)tag {
    switch (tag) {
    case kPaletteTagNavigator: return &m_navigator;
    case kPaletteTagHistogram: return &m_histogram;
    case kPaletteTagInformation: return &m_imageInformation;
    default: return nullptr;
    }
}

- (void)_buildPanelsLayout:(ZmLayoutBuild*)build {
    NSScreen* screen = [NSScreen mainScreen];
    const NSRect visible = screen != nil ? ZmVisibleFrame(screen) : NSMakeRect(0, 0, 1280, 1024);
    const CGFloat top = NSMaxY(visible) - kTopRoom;

    // The columns, right to left: each palette's column, the next free top
    // edge and the widest palette of each.
    std::vector<ColumnSlot> columns = {{top, 0}, {top, 0}};
    std::vector<size_t> columnOf;

    for (const PanelSpec& spec : kPanels) {
        PaletteBasePanel* panel = [[PanelClass(spec.panelClass) alloc]
            initWithContentRect:NSMakeRect(0, 0, spec.width, spec.height)
                      styleMask:NSTitledWindowMask | NSUtilityWindowMask
                        backing:NSBackingStoreBuffered
                          defer:YES];
        [build addTopLevelObject:panel];
        *[self _panelOutlet:spec.tag] = panel;
        [panel setTitle:ZfGetString(spec.titleKey).GetNSString()];

        if (NSView** outlet = [self _viewOutlet:spec.tag]) {
            Class viewClass = spec.viewClass != nullptr ? NSClassFromString([NSString stringWithUTF8String:spec.viewClass])
                                                        : Nil;
            if (viewClass != Nil && [viewClass isSubclassOfClass:[NSView class]]) {
                NSView* content = [panel contentView];
                NSView* view = [[[viewClass alloc] initWithFrame:[content bounds]] autorelease];
                [view setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
                if ([view conformsToProtocol:@protocol(ZmPaletteContentView)]) {
                    id placed = view;
                    [placed _placeInPalette:content];
                } else {
                    [content addSubview:view];
                }
                *outlet = view;
            }
        }
        [panel _buildPaletteContent:build];

        // First place: below the last palette of its own edge column; a
        // palette that no longer fits there goes below the others of the
        // first column further left that still has room (those columns are
        // shared by both groups), and only when none has, it starts a new
        // one. So no palette covers another, and none stands further from
        // the edge than the room on the screen makes it.
        const NSSize size = [panel frame].size;
        const auto fits = [&](size_t at) {
            return columns[at].top - size.height >= NSMinY(visible) || columns[at].top >= top;
        };
        size_t column = spec.column == kRight ? 0 : 1;
        if (!fits(column)) {
            column = 2;
            while (column < columns.size() && !fits(column)) ++column;
            if (column == columns.size()) columns.push_back(ColumnSlot{top, 0});
        }
        [panel setFrameTopLeftPoint:NSMakePoint(0, columns[column].top)];
        columns[column].top -= size.height + kGap;
        columns[column].width = std::max(columns[column].width, size.width);
        columnOf.push_back(column);
    }

    // Each column stands just left of the one before it; the first hugs
    // the screen's right edge.
    std::vector<CGFloat> right(columns.size(), NSMaxX(visible) - kGap);
    for (size_t i = 1; i < columns.size(); ++i) right[i] = right[i - 1] - columns[i - 1].width - kGap;
    for (size_t i = 0; i < columnOf.size(); ++i) {
        PaletteBasePanel* panel = *[self _panelOutlet:kPanels[i].tag];
        NSRect frame = [panel frame];
        frame.origin.x = right[columnOf[i]] - frame.size.width;
        [panel setFrame:frame display:NO];
    }

    // Where the user left them last time, kept on the screen (the screen
    // may have become smaller, or a palette was left beyond its edge).
    for (const PanelSpec& spec : kPanels) {
        PaletteBasePanel* panel = *[self _panelOutlet:spec.tag];
        [panel setFrameAutosaveName:spec.autosaveName];
        const NSRect restored = [panel frame];
        const NSRect onScreen = ZmFrameOnScreen(restored, visible);
        if (!NSEqualRects(restored, onScreen)) {
            [panel setFrame:onScreen display:NO];
            // Stored as it stands (a palette not yet on the server stores no
            // move of its own).
            [panel saveFrameUsingName:spec.autosaveName];
        }
    }

    m_topLevelObjects = [[build topLevelObjects] copy];
}

@end
