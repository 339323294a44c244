// PaletteManager: the floating palettes of the image windows (master,
// histogram, navigator, information and the development palettes), the
// user's wish to see each one, and the palette group's hidden and active
// states. A palette is on screen when it is wished for, the group is not
// hidden (Tab, kTagHidePalettes), an image window is the main window and the
// palette suits the front document's type; the user's own showing and hiding
// through the palette commands changes the wish, the manager's own ordering
// never does. The manager also owns the one development view model every
// development palette works with.
//
// Made once by the application controller at launch and kept until the
// process ends. Main thread only, except PostNotification: and UpdateUI
// (the framework's threads), which hand their work to the main thread.
#pragma once

#ifndef __OBJC__
#error "PaletteManager.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpSharedPtr.h"
#include "ZfNotification.h"
#include "ZmCommandTags.h"
#include "ZmPaletteHost.h"
#include "ZmUIPlugCallbacks.h"

class ZfViewDevelopment;
@class MasterPalettePanel;
@class PaletteBasePanel;

// One row of the palette table: the palette, its tag, the user's wish to
// see it and the document types it supports (bit t for type t).
@interface PanelData : NSObject {
    PaletteBasePanel* m_panel;
    int m_tag;
    BOOL m_visible;
    int m_supportType;
}
// The wish starts as the stored "NSWindow Visible <name>" of the panel's
// frame autosave name when there is one, else as visible. The panel is not
// retained (the manager owns it).
- (id)initWithData:(PaletteBasePanel*)panel tag:(int)tag visible:(BOOL)visible supportType:(int)supportType;
- (PaletteBasePanel*)panel;
- (NSInteger)tag;
- (BOOL)isVisible;
- (void)setVisible:(BOOL)visible;
// Whether bit `type` of the support mask is set (an arithmetic shift, so a
// mask of -1 supports every type).
- (BOOL)isSupported:(int)type;
@end

@interface PaletteManager : NSObject <ZmViewModelOwner, ZmPalettes> {
@protected
    // Outlets of the "Panels" layout (set by its builder; the panels are
    // its top-level objects, released by the manager; the views belong to
    // their panels and are nil until their classes exist).
    PaletteBasePanel* m_devColorModePanel;
    PaletteBasePanel* m_devContrastPanel;
    PaletteBasePanel* m_devExposurePanel;
    PaletteBasePanel* m_devHuePanel;
    PaletteBasePanel* m_devNRPanel;
    PaletteBasePanel* m_devParameterPoolPanel;
    PaletteBasePanel* m_devSaturationPanel;
    PaletteBasePanel* m_devSharpnessPanel;
    PaletteBasePanel* m_devSpecialEffectPanel;
    PaletteBasePanel* m_devToneCurvePanel;
    PaletteBasePanel* m_devWhiteBalancePanel;
    NSView* m_histogram;
    PaletteBasePanel* m_histogramPanel;
    NSView* m_imageInformation;
    PaletteBasePanel* m_imageInformationPanel;
    MasterPalettePanel* m_masterPalettePanel;
    NSView* m_navigator;
    PaletteBasePanel* m_navigatorPanel;
    id m_parent;
    NSMutableArray* m_palettes;
    BOOL m_visiblePalettes;
    BOOL m_activePalettes;
    ZfViewDevelopment* m_pViewDevelopment;
    // The layout's top-level objects (the panels), released in dealloc.
    NSArray* m_topLevelObjects;
    // The palettes were closed at quit.
    BOOL m_closed;
}

// Start-up with the application controller as parent (not retained): loads
// the "Panels" layout (without it the program runs without palettes and
// every palette question answers NO), makes the development view model,
// builds the palette table and sets every palette up, all hidden until an
// image window becomes main.
- (void)_initialize:(id)parent;
// At quit: every palette is closed (which stores its wish and the master
// palette's minimised state), the development view model is disposed of
// and the histogram's view model lets go of the document it still keeps. Nothing reaches the manager from the framework afterwards; a second
// call does nothing more.
- (void)_closePalettes;

// The development view model (owned; null without the layout and after
// _closePalettes).
- (ZfViewDevelopment*)viewDevelopment;

// The user's wish to see a palette; NO when there is no such row.
- (BOOL)_isVisibleByTag:(int)tag;
- (BOOL)_isVisibleById:(id)panel;
// The palette shown when on screen, hidden otherwise, whatever the group,
// the active flag and the document say; its wish follows. Nothing for an
// unknown tag.
- (void)_toggleVisible:(int)tag;
// Orders the palette front or out; its wish follows.
- (void)_setVisible:(int)tag visible:(BOOL)visible;
// The first row with that tag or panel; nil when none.
- (PanelData*)_findPaletteByTag:(int)tag;
- (PanelData*)_findPaletteById:(id)panel;
// Whether the palette of this tag suits a document type (1 raw, 2 JPEG,
// 3 TIFF, 0 none); NO when there is no such palette.
- (BOOL)_isSupportedByTag:(int)tag withDocumentType:(int)type;

// The group flag: the palettes are not hidden as a group. Showing or hiding
// the group orders the wished palettes in or out while an image window is
// main; the wishes stay.
- (BOOL)_isVisiblePalettes;
- (void)_showVisiblePalettes:(BOOL)show;
// The active flag: an image window is the main window. Activating shows the
// wished palettes that suit the front document while the group is shown;
// deactivating puts them away, wishes kept.
- (BOOL)_isActivePalettes;
- (void)_activePalettes:(BOOL)active;
// Shows and hides the wished palettes for the front document's type while
// the group is shown and active.
- (void)_updateVisiblePalettes;
// The frames of the palettes on the screen for an image window of a
// document of `type` (NSValue rectangles): wished and suiting the type
// while the group is shown, or on the screen and suiting it.
- (NSArray*)_paletteFramesForDocumentType:(int)type;

// A palette was shown or hidden by the user: its wish becomes its on-screen
// state and the commands are revalidated.
- (void)_changeCommandUI:(id)panel;
// Every palette takes the inactive opacity of the configuration (opaque
// with transparency off): at once when immediately is YES, else fading.
- (void)_updateTransparency:(BOOL)immediately;

// The development view model's plug (framework threads): documents opened
// (20001) or activated (20005) re-apply the document type on the main
// thread; answers NO. UpdateUI refreshes the development palettes on the
// main thread.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;

@end

// The outlets, read by the tests and the test drivers.
@interface PaletteManager (Outlets)
- (PaletteBasePanel*)devExposurePanel;
- (PaletteBasePanel*)devSpecialEffectPanel;
- (PaletteBasePanel*)devToneCurvePanel;
- (NSView*)histogram;
- (PaletteBasePanel*)histogramPanel;
- (NSView*)imageInformation;
- (PaletteBasePanel*)imageInformationPanel;
- (MasterPalettePanel*)masterPalettePanel;
- (NSView*)navigator;
- (PaletteBasePanel*)navigatorPanel;
@end
