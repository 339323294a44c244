// PaletteManager and its table rows: start-up, the wishes, the group and
// active flags, the document type's filter, transparency and the
// development view model's plug.
#import <AppKit/AppKit.h>

#include "PaletteManager.h"

#include "HistogramView.h"
#include "MasterPalettePanel.h"
#include "PaletteBasePanel.h"
#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

namespace {

NSString* const kPanelsLayout = @"Panels";

// Support masks: every document type (also none), raw documents only.
constexpr int kSupportAll = -1;
constexpr int kSupportRaw = 1 << 1;

NSString* VisibleKey(NSString* name) { return [NSString stringWithFormat:@"NSWindow Visible %@", name]; }

} // namespace

// The development palettes' own interface (their classes come with their
// palettes).
@interface NSObject (ZmDevelopmentPalette)
- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view;
- (void)_updateControls;
@end

// The palette views' set-up, sent by the manager once they are in place.
@interface NSObject (ZmPaletteView)
- (void)_initialize;
@end

@interface PaletteManager (Private)
- (void)_closeViewModel;
- (int)_frontDocumentType;
- (void)_orderWishedPalettes:(BOOL)show;
@end

@implementation PanelData

- (id)initWithData:(PaletteBasePanel*)panel tag:(int)tag visible:(BOOL)visible supportType:(int)supportType {
    self = [super init];
    if (self != nil) {
        m_panel = panel;
        m_tag = tag;
        m_visible = visible;
        m_supportType = supportType;
        NSString* name = [panel frameAutosaveName];
        if ([name length] > 0) {
            id stored = [[NSUserDefaults standardUserDefaults] objectForKey:VisibleKey(name)];
            if (stored != nil && [stored respondsToSelector:@selector(boolValue)]) m_visible = [stored boolValue];
        }
    }
    return self;
}

- (PaletteBasePanel*)panel {
    return m_panel;
}

- (NSInteger)tag {
    return m_tag;
}

- (BOOL)isVisible {
    return m_visible;
}

- (void)setVisible:(BOOL)visible {
    m_visible = visible;
}

- (BOOL)isSupported:(int)type {
    if (type < 0 || type >= 32) return NO;
    return ((m_supportType >> type) & 1) != 0 ? YES : NO;
}

@end

@implementation PaletteManager

- (void)dealloc {
    [self _closeViewModel];
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) [[[m_palettes objectAtIndex:i] panel] _detachFromManager];
    [m_palettes release];
    for (NSUInteger i = 0; i < [m_topLevelObjects count]; ++i) [[m_topLevelObjects objectAtIndex:i] release];
    [m_topLevelObjects release];
    [super dealloc];
}

- (void)_initialize:(id)parent {
    XpAutoreleasePool pool;
    m_parent = parent;
    m_visiblePalettes = YES;
    m_activePalettes = NO;
    if (!ZmLayoutExists(kPanelsLayout) || ![NSBundle loadNibNamed:kPanelsLayout owner:self]) {
        NSLog(@"The palettes' layout %@ could not be loaded; no palettes", kPanelsLayout);
        return;
    }

    // Connected first, observing once complete: no notification reaches
    // the manager before its table exists.
    m_pViewDevelopment = new ZfViewDevelopment();
    m_pViewDevelopment->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback, static_cast<void*>(self));

    struct Row {
        PaletteBasePanel* panel;
        int tag;
        BOOL visible;
        int support;
    } const rows[] = {
        {m_masterPalettePanel, kPaletteTagMaster, YES, kSupportAll},
        {m_histogramPanel, kPaletteTagHistogram, YES, kSupportAll},
        {m_navigatorPanel, kPaletteTagNavigator, YES, kSupportAll},
        {m_imageInformationPanel, kPaletteTagInformation, NO, kSupportAll},
        {m_devWhiteBalancePanel, kPaletteTagWhiteBalance, YES, kSupportRaw},
        {m_devExposurePanel, kPaletteTagExposure, YES, kSupportRaw},
        {m_devSharpnessPanel, kPaletteTagSharpness, NO, kSupportRaw},
        {m_devNRPanel, kPaletteTagNoiseReduction, NO, kSupportRaw},
        {m_devContrastPanel, kPaletteTagContrast, NO, kSupportRaw},
        {m_devHuePanel, kPaletteTagHue, NO, kSupportRaw},
        {m_devSaturationPanel, kPaletteTagSaturation, NO, kSupportRaw},
        {m_devColorModePanel, kPaletteTagColorMode, NO, kSupportRaw},
        {m_devSpecialEffectPanel, kPaletteTagSpecialEffect, NO, kSupportRaw},
        {m_devToneCurvePanel, kPaletteTagToneCurve, NO, kSupportAll},
        {m_devParameterPoolPanel, kPaletteTagParameterPool, NO, kSupportRaw},
    };
    [m_palettes release];
    m_palettes = [[NSMutableArray alloc] init];
    for (const Row& row : rows) {
        if (row.panel == nil) continue;
        PanelData* data = [[PanelData alloc] initWithData:row.panel tag:row.tag visible:row.visible supportType:row.support];
        [m_palettes addObject:data];
        [data release];
    }

    [m_navigator _initialize];
    [m_histogram _initialize];
    [m_imageInformation _initialize];

    Class development = NSClassFromString(@"DevPalettePanel");
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PaletteBasePanel* panel = [[m_palettes objectAtIndex:i] panel];
        if (development != Nil && [panel isKindOfClass:development] &&
            [panel respondsToSelector:@selector(_initialize:withView:)]) {
            [panel _initialize:self withView:m_pViewDevelopment];
        } else {
            [panel _initialize:self];
        }
        [panel setFloatingPanel:YES];
    }
    m_pViewDevelopment->StartObserving();
}

- (void)_closeViewModel {
    if (m_pViewDevelopment == nullptr) return;
    ZfViewDevelopment* model = m_pViewDevelopment;
    m_pViewDevelopment = nullptr;
    model->Dispose();
}

- (void)_closePalettes {
    if (m_closed) return;
    m_closed = YES;
    XpAutoreleasePool pool;
    NSArray* rows = [[m_palettes copy] autorelease];
    for (NSUInteger i = 0; i < [rows count]; ++i) [[[rows objectAtIndex:i] panel] close];
    [self _closeViewModel];
    // The histogram keeps the last closed document while the application
    // runs; at quit it lets go, so that no document outlives the
    // application.
    id histogram = m_histogram;
    if ([histogram isKindOfClass:[HistogramView class]]) [static_cast<HistogramView*>(histogram) _closeViewModel];
}

- (ZfViewDevelopment*)viewDevelopment {
    return m_pViewDevelopment;
}

- (PanelData*)_findPaletteByTag:(int)tag {
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PanelData* data = [m_palettes objectAtIndex:i];
        if ([data tag] == tag) return data;
    }
    return nil;
}

- (PanelData*)_findPaletteById:(id)panel {
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PanelData* data = [m_palettes objectAtIndex:i];
        if ([data panel] == panel) return data;
    }
    return nil;
}

- (BOOL)_isVisibleByTag:(int)tag {
    return [[self _findPaletteByTag:tag] isVisible];
}

- (BOOL)_isVisibleById:(id)panel {
    return [[self _findPaletteById:panel] isVisible];
}

- (void)_toggleVisible:(int)tag {
    PanelData* data = [self _findPaletteByTag:tag];
    if (data == nil) return;
    PaletteBasePanel* panel = [data panel];
    const BOOL shown = [panel isVisible];
    if (shown) {
        [panel orderOut:self];
    } else {
        [panel orderFront:self];
    }
    [data setVisible:!shown];
}

- (void)_setVisible:(int)tag visible:(BOOL)visible {
    PanelData* data = [self _findPaletteByTag:tag];
    if (data == nil) return;
    if (visible) {
        [[data panel] orderFront:self];
    } else {
        [[data panel] orderOut:self];
    }
    [data setVisible:visible];
}

- (BOOL)_isSupportedByTag:(int)tag withDocumentType:(int)type {
    return [[self _findPaletteByTag:tag] isSupported:type];
}

- (BOOL)_isVisiblePalettes {
    return m_visiblePalettes;
}

- (BOOL)_isActivePalettes {
    return m_activePalettes;
}

// The type of the development view model's document; 0 without one.
- (int)_frontDocumentType {
    if (m_pViewDevelopment == nullptr) return 0;
    const XpSharedPtr<ZfDocument> document = m_pViewDevelopment->GetDocument();
    return document.get() != nullptr ? document->GetType() : 0;
}

// Orders every wished palette front (when shown and it suits the front
// document) or out; the manager's own ordering leaves the wishes alone.
- (void)_orderWishedPalettes:(BOOL)show {
    XpAutoreleasePool pool;
    const int type = [self _frontDocumentType];
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PanelData* data = [m_palettes objectAtIndex:i];
        if (![data isVisible]) continue;
        PaletteBasePanel* panel = [data panel];
        if (show && [data isSupported:type]) {
            // Above every other window, also while the application is not
            // active (a plain ordering front would then stay below the
            // window that has the input focus).
            [panel orderFrontRegardless];
        } else if ([panel isVisible]) {
            [panel _ignoreOrderWindow];
            [panel orderOut:self];
        }
    }
}

// Each flag is set before the palettes are ordered: ordering out the key
// palette makes the image window key again, which has the palettes shown
// afresh for the state the flags tell.
- (void)_showVisiblePalettes:(BOOL)show {
    if (show == m_visiblePalettes) return;
    m_visiblePalettes = show;
    if (m_activePalettes) [self _orderWishedPalettes:show];
}

- (void)_activePalettes:(BOOL)active {
    if (active == m_activePalettes) return;
    m_activePalettes = active;
    if (m_visiblePalettes) [self _orderWishedPalettes:active];
}

- (void)_updateVisiblePalettes {
    if (m_visiblePalettes && m_activePalettes) [self _orderWishedPalettes:YES];
}

- (NSArray*)_paletteFramesForDocumentType:(int)type {
    NSMutableArray* frames = [NSMutableArray array];
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PanelData* data = [m_palettes objectAtIndex:i];
        PaletteBasePanel* panel = [data panel];
        if (![data isSupported:type] || !([panel isVisible] || ([data isVisible] && m_visiblePalettes))) continue;
        [frames addObject:[NSValue valueWithRect:[panel frame]]];
    }
    return frames;
}

- (void)_changeCommandUI:(id)panel {
    PanelData* data = [self _findPaletteById:panel];
    [data setVisible:[panel isVisible]];
    [ZmGetApplication() _checkCommandUI:self];
}

- (void)_updateTransparency:(BOOL)immediately {
    const int percent = PaletteInactiveAlpha();
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PaletteBasePanel* panel = [[m_palettes objectAtIndex:i] panel];
        if (immediately) {
            [panel _setAlphaIndirect:percent];
        } else {
            [panel _startFade:percent];
        }
    }
}

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr) return NO;
    const int code = (*notification)->GetCode();
    if (code == zfNotifyDocumentOpened || code == zfNotifyDocumentActivated) {
        platform_layer::PerformOnMainThread(self, @selector(_updateVisiblePalettesLater:), nil, false);
    }
    return NO;
}

- (void)_updateVisiblePalettesLater:(id)ignored {
    (void)ignored;
    XpAutoreleasePool pool;
    [self _updateVisiblePalettes];
}

- (void)UpdateUI {
    platform_layer::PerformOnMainThread(self, @selector(_updateDevelopmentPalettes:), nil, false);
}

- (void)_updateDevelopmentPalettes:(id)ignored {
    (void)ignored;
    // Asked for before the view model ended (the palettes closed at quit):
    // the palettes' view of it is gone, the dispatcher deletes it.
    if (m_pViewDevelopment == nullptr) return;
    XpAutoreleasePool pool;
    Class development = NSClassFromString(@"DevPalettePanel");
    if (development == Nil) return;
    for (NSUInteger i = 0; i < [m_palettes count]; ++i) {
        PaletteBasePanel* panel = [[m_palettes objectAtIndex:i] panel];
        if ([panel isKindOfClass:development] && [panel respondsToSelector:@selector(_updateControls)]) {
            [panel _updateControls];
        }
    }
}

@end

@implementation PaletteManager (Outlets)

- (PaletteBasePanel*)devExposurePanel {
    return m_devExposurePanel;
}

- (PaletteBasePanel*)devSpecialEffectPanel {
    return m_devSpecialEffectPanel;
}

- (PaletteBasePanel*)devToneCurvePanel {
    return m_devToneCurvePanel;
}

- (NSView*)histogram {
    return m_histogram;
}

- (PaletteBasePanel*)histogramPanel {
    return m_histogramPanel;
}

- (NSView*)imageInformation {
    return m_imageInformation;
}

- (PaletteBasePanel*)imageInformationPanel {
    return m_imageInformationPanel;
}

- (MasterPalettePanel*)masterPalettePanel {
    return m_masterPalettePanel;
}

- (NSView*)navigator {
    return m_navigator;
}

- (PaletteBasePanel*)navigatorPanel {
    return m_navigatorPanel;
}

@end
