// SavePanelView: the accessory view of the save panel of an image document.
// The user picks the output type (developed raw WJ2, JPEG or TIFF), the
// colour space, the JPEG quality and the TIFF bit depth; the choices are
// remembered between saves in "ExportParameter.xml" in the application's
// preferences folder. The view only collects the choices: the document
// reads them through the accessors when it writes, and calls
// _storeParameter after a save that succeeded.
//
// Values: type 1 WJ2, 2 JPEG, 3 TIFF; colour space 1 sRGB, 2 Adobe RGB;
// bit count 8 or 16; quality 0 low, 1 middle, 2 high, 3 max.
//
// One view lives in each image window's layout (its controller owns it and
// lends it to the document). Main thread only.
#pragma once

#ifndef __OBJC__
#error "SavePanelView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpSharedPtr.h"
#include "ZfDocument.h"

class ZfExportParameters;

@interface SavePanelView : NSView {
@protected
    // Outlets (made by -_buildControls).
    // Two items: tag 1 sRGB, tag 2 Adobe RGB.
    NSPopUpButton* m_popupColorSpace;
    // Four items; the index is the quality.
    NSPopUpButton* m_popupQuality;
    // Items tagged 1 (WJ2, raw documents only), 2 (JPEG), 3 (TIFF).
    NSPopUpButton* m_popupType;
    // One row: column 0 8 bits, column 1 16 bits.
    NSMatrix* m_radioBitCount;
    // The panel hosting the view (not retained).
    NSSavePanel* m_savePanel;
    // Owned holder of the document being saved (a strong reference until
    // the next initialisation, _releaseDocument or the view's release).
    XpSharedPtr<ZfDocument>* m_ppDocument;
    // Owned; the current choices.
    ZfExportParameters* m_pParams;
    // The document is a raw document (WJ2 is offered).
    BOOL m_documentIsWjx;
}

// An empty document holder, default choices (TIFF, sRGB, 8 bits, high).
- (id)initWithFrame:(NSRect)frame;

// Prepares the controls for one save: reloads the remembered choices from
// the preferences file (a missing or unreadable file keeps what the view
// held), keeps the panel and a reference to the document, takes the colour
// space found in the image (0 unknown, 1 sRGB, 2 Adobe RGB) in place of the
// remembered one, fills the pop-ups (WJ2 only for a raw document; a
// remembered type that is not offered stays remembered but is not
// selected), selects the remembered quality and bit depth and sets the
// panel's required file type for the selected type. A null document
// pointer leaves the view without a document.
- (void)_initialize:(NSSavePanel*)savePanel
           withDocument:(const XpSharedPtr<ZfDocument>*)document
    withInitialColorSpace:(int)colorSpace;

// Lets go of the document the last initialisation kept (its window is
// closing): the view may live on in the platform's save panel, which keeps
// its last accessory view.
- (void)_releaseDocument;

// Writes the current choices to the preferences file, making the
// preferences folder when there is none yet. A failure keeps the file as it
// was and is told to the user by a warning about the document (not waited
// for). A colour space the image left unknown is stored as the pop-up
// shows it.
- (void)_storeParameter;

// The choices as the controls show them.
// Tag of the selected type item; 0 when none is selected.
- (int)_documentType;
// Tag of the selected colour-space item.
- (int)_colorSpace;
// Index of the selected quality item.
- (int)_quality;
// 8 or 16.
- (int)_bitCount;

// Each copies its control into the choices at once.
- (void)receivePopupType:(id)sender;
- (void)receivePopupColorSpace:(id)sender;
- (void)receivePopupQuality:(id)sender;
- (void)receiveRadioBitCount:(id)sender;

// Enables the controls that apply to the selected type and sets the
// panel's required file type; nothing changes while no type is selected.
- (void)_updateControls;

@end

// The outlets, read by the tests and the test drivers.
@interface SavePanelView (Outlets)
- (NSPopUpButton*)popupColorSpace;
- (NSPopUpButton*)popupQuality;
- (NSPopUpButton*)popupType;
- (NSMatrix*)radioBitCount;
@end

@interface SavePanelView (SavePanelViewLayout)
// Makes the four controls inside the view, wired to the actions above.
// Called once by the layout that makes the view.
- (void)_buildControls;
@end
