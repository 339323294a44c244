// PrintDialogPreviewView: the print dialog's picture of the page, and the
// view the print operation prints. On the screen it draws a grey
// background, the paper of the current print info fitted into the view, the
// printable area and, inside that area, the preview image placed as the
// print type says (fit inside, or fill and crop). Printed, it draws the
// print image into the imageable area of the page, placed the same way.
//
// The pixels come from the dialog's print-preview view model, which the
// view borrows; image 0 of the view model's document gives the image
// rectangle inside each pixmap. Main thread only.
#pragma once

#ifndef __OBJC__
#error "PrintDialogPreviewView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpGeometry.h"

class ZfViewPrintPreview;

// Where the paper goes in the view: the paper size (truncated to whole
// points) fitted, aspect kept and centred, into `bounds` inset by 16 on
// every side. Empty for an empty paper size or bounds too small to hold it.
NSRect ZmPrintPaperRect(NSSize paperSize, NSRect bounds);
// The printable area on the drawn paper: the imageable bounds scaled by
// paper rectangle width / paper width (0 for a paper width of 0) and moved
// by the paper rectangle's origin.
NSRect ZmPrintableRect(NSRect paperRect, NSSize paperSize, NSRect imageableBounds);
// Where an image of the size of `source` goes in `target`: fitted inside it
// (inscribe) or covering it (otherwise), aspect kept and centred; a result
// within 2 points of the target's width (height) takes the target's x and
// width (y and height). Empty for an empty source or target.
NSRect ZmPrintImageRect(const XpRect& source, NSRect target, bool inscribe);

@interface PrintDialogPreviewView : NSView {
@protected
    // YES: fit the image inside the printable area; NO: fill it.
    BOOL m_bInscribe;
    // The print info whose paper is drawn (not retained).
    NSPrintInfo* m_pCurrentPrintInfo;
    // The dialog's view model (not owned).
    ZfViewPrintPreview* m_pViewPrintPreview;
    // The colour profile attached to the print image (retained; nil for none).
    NSData* m_printProfile;
}

// The view model the pixels come from; the caller keeps it alive while the
// view may draw and sets null before ending it.
- (void)setView:(ZfViewPrintPreview*)view;
- (void)setPrintType:(BOOL)inscribe;
- (BOOL)printType;
// Not retained: the caller keeps the print info alive while it is set.
- (void)setCurrentPrintInfo:(NSPrintInfo*)printInfo;
- (NSPrintInfo*)currentPrintInfo;
// The colour profile of the print image's pixels (copied; nil: none). The
// pixels are already in the chosen colour space when they are printed, so
// the profile only describes them.
- (void)setPrintProfile:(NSData*)profile;
- (NSData*)printProfile;

// The whole view on the screen, the page when printing.
- (void)drawRect:(NSRect)rect;
// Background and paper on the screen; answers the printable area drawn.
- (NSRect)drawPaper:(NSRect)rect;
// The preview (toScreen) or print image placed into rect and clipped to it;
// nothing when the view model has no complete image.
- (void)drawImage:(NSRect)rect toScreen:(BOOL)toScreen;

// One page, the imageable bounds of the print info, the document's name.
- (BOOL)knowsPageRange:(NSRangePointer)range;
- (NSRect)rectForPage:(NSInteger)page;
- (NSPoint)locationOfPrintRect:(NSRect)rect;
- (NSString*)printJobTitle;

@end
