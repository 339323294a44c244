// The "Panels" layout (owner: PaletteManager): the fifteen palette panels
// with the manager's panel outlets, and the views of the navigator,
// histogram and information palettes (a view that places itself does so,
// with its controls). Each panel is made of its palette's
// own class when that class exists (else the plain palette class) and fills
// its own content (-_buildPaletteContent:); the builder gives it its title,
// frame autosave name and first place on the screen: two columns along the
// right edge, below the toolbar's row. A frame the user left in an earlier
// run is taken instead.
#import <AppKit/AppKit.h>

#include <algorithm>

#include "MasterPalettePanel.h"
#include "PaletteBasePanel.h"
#include "PaletteContentView.h"
#include "PaletteManager.h"
#include "ZfApplication.h"
#include "ZmLayoutLoader.h"

@interface PaletteManager (PanelsLayout)
- (void)_buildPanelsLayout:(ZmLayoutBuild*)build;
@end

namespace {

// Room left at the top of the screen for the toolbar, and between palettes.
constexpr CGFloat kTopRoom = 64.0;
constexpr CGFloat kGap = 6.0;

// The column a palette starts in: the right edge or the one left of it.
enum Column { kRight, kLeft };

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
    const NSRect visible = screen != nil ? [screen visibleFrame] : NSMakeRect(0, 0, 1280, 1024);
    // The next free top edge of each column; the right column's left edge.
    CGFloat tops[2] = {NSMaxY(visible) - kTopRoom, NSMaxY(visible) - kTopRoom};
    CGFloat rightColumnLeft = NSMaxX(visible);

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

        // First place: the column's next free spot; the right column hugs
        // the screen's edge, the left one stands beside the right one.
        const NSSize size = [panel frame].size;
        const int column = spec.column == kRight ? 0 : 1;
        if (column == 0) rightColumnLeft = std::min(rightColumnLeft, NSMaxX(visible) - kGap - size.width);
        const CGFloat left = column == 0 ? NSMaxX(visible) - kGap - size.width : 0;
        CGFloat top = tops[column];
        if (top - size.height < NSMinY(visible)) top = NSMaxY(visible) - kTopRoom;  // start the column again
        [panel setFrameTopLeftPoint:NSMakePoint(left, top)];
        tops[column] = top - size.height - kGap;
    }

    // The left column stands just left of the right one.
    for (const PanelSpec& spec : kPanels) {
        if (spec.column != kLeft) continue;
        PaletteBasePanel* panel = *[self _panelOutlet:spec.tag];
        NSRect frame = [panel frame];
        frame.origin.x = rightColumnLeft - kGap - frame.size.width;
        [panel setFrame:frame display:NO];
    }

    // Where the user left them last time.
    for (const PanelSpec& spec : kPanels) [*[self _panelOutlet:spec.tag] setFrameAutosaveName:spec.autosaveName];

    m_topLevelObjects = [[build topLevelObjects] copy];
}

@end
