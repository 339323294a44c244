// PaletteManager: the floating palettes of the image windows (master,
// navigator, histogram, information and the development palettes), the
// user's wish to see each one, and the palette group's hidden and active
// states.
//
// This is the manager as it stands without its "Panels" layout: no palette
// rows exist, so every palette question answers NO and the palette commands
// do nothing; the group flags are kept. Main thread only.
#pragma once

#ifndef __OBJC__
#error "PaletteManager.h is for Objective-C++ sources"
#endif

#import <Foundation/Foundation.h>

@interface PaletteManager : NSObject {
    id m_parent;
    BOOL m_visiblePalettes;
    BOOL m_activePalettes;
}

// Start-up with the application controller as parent (not retained): the
// group is shown and not active. Without the palettes' layout nothing else
// is made.
- (void)_initialize:(id)parent;

// The palette with this command tag (701-715) shown when hidden and hidden
// when shown; nothing when there is no such palette.
- (void)_toggleVisible:(int)tag;
// The user's wish to see the palette of this tag; NO when there is none.
- (BOOL)_isVisibleByTag:(int)tag;
// Whether the palette of this tag suits a document type (1 raw, 2 JPEG,
// 3 TIFF, 0 none); NO when there is no such palette.
- (BOOL)_isSupportedByTag:(int)tag withDocumentType:(int)type;

// The group flag: the palettes are not hidden as a group (Tab, tag 716).
- (BOOL)_isVisiblePalettes;
- (void)_showVisiblePalettes:(BOOL)show;
// The active flag: an image window is the main window.
- (BOOL)_isActivePalettes;
- (void)_activePalettes:(BOOL)active;

@end
