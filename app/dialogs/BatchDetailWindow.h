// BatchDetailWindow: the batch dialog's output-settings window, run modally
// over it. It shows a working copy of one output type's settings: colour
// space and JPEG quality in two pop-ups, the TIFF bit depth in a pair of
// radio buttons (the one that does not apply to the type is disabled). OK
// takes the controls into the copy and ends the run with 1; Cancel and the
// close box end it with 0 and the copy keeps what it was given. The batch
// dialog reads the copy back after an OK. Main thread only.
#pragma once

#ifndef __OBJC__
#error "BatchDetailWindow.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "ZmModalPanel.h"

class ZfExportParameters;

@interface BatchDetailWindow : ZmModalPanel {
@protected
    // Outlets (set by the batch dialog's layout builder).
    // Items tagged 1 sRGB and 2 Adobe RGB.
    NSPopUpButton* m_popupColorSpace;
    // Items indexed by quality 0 (low) to 3 (maximum).
    NSPopUpButton* m_popupQuality;
    // One row: column 0 is 8 bits, column 1 is 16 bits.
    NSMatrix* m_radioBitCount;
    // Owned working copy of the settings shown.
    ZfExportParameters* m_pParams;
}

// A panel with default settings in its working copy.
- (id)initWithContentRect:(NSRect)contentRect
                styleMask:(NSUInteger)styleMask
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer;

// Copies `params` (null keeps the defaults), fills the pop-ups, enables
// quality for JPEG and bit depth for TIFF, and selects the copy's colour
// space, quality and bit depth. The end code goes back to 0.
- (void)_initialize:(const ZfExportParameters*)params;

// The working copy's values.
- (int)bitCount;
- (int)colorSpace;
- (int)quality;

// OK: bit depth, colour space and quality from the controls into the copy,
// then the panel ends with 1.
- (void)_receiveOk:(id)sender;

@end

// The outlets, read by the tests and the test drivers (the setters are for the layout builders).
@interface BatchDetailWindow (Outlets)
- (NSPopUpButton*)popupColorSpace;
- (NSPopUpButton*)popupQuality;
- (NSMatrix*)radioBitCount;
- (void)_setPopupColorSpace:(NSPopUpButton*)popupColorSpace;
- (void)_setPopupQuality:(NSPopUpButton*)popupQuality;
- (void)_setRadioBitCount:(NSMatrix*)radioBitCount;
@end
