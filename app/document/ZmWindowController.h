// ZmWindowController: the image window of one ZmDocument. The window holds
// the main image pane and the second ("before") pane of the two-pane
// display, a zoom combo box, the name of the working colour space, the pixel
// read-out and a progress bar shown while the image is being developed for
// display; its layout also carries the save panel's accessory view. The
// controller owns the window's view model (ZfViewFrame), sizes the window to
// the image when it opens, lays out the two panes, keeps the zoom combo in
// step with the zoom, and, when its window becomes main, makes its document
// the front one, activates the palettes and favours the image-development
// threads.
//
// Main thread only, except PostNotification: and UpdateUI (the framework's
// dispatcher threads), which hand every change to the main thread.
#pragma once

#ifndef __OBJC__
#error "ZmWindowController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "MyDocumentMembers.h"
#include "XpGeometry.h"
#include "ZmScreenFrame.h"
#include "ZmUIPlugCallbacks.h"

class ZfViewFrame;
@class MainImageView;
@class SubImageView;

@interface ZmWindowController : NSWindowController <ZmViewModelOwner> {
@protected
    // Outlets of the layout "MyDocument" (set by its builder).
    NSComboBox* m_comboZoom;
    MainImageView* m_imageViewMain;
    SubImageView* m_imageViewSub;
    NSProgressIndicator* m_progress;
    NSView* m_saveAccessoryView;
    NSTextField* m_staticColorSpace;
    NSTextField* m_staticPixelInformation;
    NSTabView* m_tabProgress;
    // Owned view model; its plug is disconnected when the window closes and
    // it is ended with Dispose in dealloc.
    ZfViewFrame* m_pViewFrame;
    NSString* m_validFormat;
    NSString* m_invalidFormat;
    // Zoom values in percent, one per combo item.
    NSMutableArray* m_zoomArray;
    // The document's record (owned by the document); null until
    // _initialize: and again once the window closes, since a perform still
    // queued for this controller may run after the document is freed.
    MyDocumentMembers* m_pMembers;
    BOOL m_initialized;
    // The frame the window was given when it was sized to the image (a
    // window manager may move it while it frames it); empty before.
    NSRect m_placedFrame;
}

// Set-up once the layout has loaded (the document calls it): the view model
// gets the document, the zoom combo its ten items, the progress bar its
// range, the colour-space text its name; the window gets this controller as
// delegate and is sized to the image, left of the palettes' column and
// offset from an image window already at its place (see
// -shouldCascadeWindows); both panes get the document. Runs
// once; later calls do nothing.
- (void)_initialize:(MyDocumentMembers*)members;
// The save panel's accessory view of the layout (owned by this controller).
- (NSView*)_saveAccessoryView;
// NO: the platform's own cascade moves each window loaded in the run one
// step further from the last, whatever stands on the screen (and by nothing
// without a title bar); the window is placed by its sizing to the image
// instead, one cascade step from each image window at its place.
- (BOOL)shouldCascadeWindows;

// The two panes side by side (second pane left) in the two-pane display,
// else the main pane across the whole width.
- (void)splitImageViews;
// The combo's text: the document's zoom as "%d%%".
- (void)_updateZoomCombo:(id)ignored;
// nil: no progress bar; a number: the bar at that value.
- (void)_updateProgress:(NSNumber*)percent;
// The read-out text of a pixel-information notification: the valid format
// with R, G, B, Y (upper 8 bits) and x, y, or the invalid format; nil when
// the notification carries no read-out.
- (NSString*)_pixelInformationText:(const XpSharedPtr<ZfNotification>&)notification;

// The view model's plug (dispatcher threads); always NO.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;

@end

// The outlets, read by the tests and the test drivers.
@interface ZmWindowController (Outlets)
- (NSComboBox*)comboZoom;
- (MainImageView*)imageViewMain;
- (SubImageView*)imageViewSub;
- (NSProgressIndicator*)progress;
- (NSTabView*)tabProgress;
@end

// The frame of a window sized to show an image of `image` pixels: the image
// fitted into a box of the visible screen less the window's chrome across
// (frame width less the pane's width) and down (frame height less the pane's
// height, and 50 points more); the content rectangle keeps its origin and
// gains what the content has besides the pane; the frame's bottom sits at
// the visible screen's bottom. The caller turns the content rectangle into a
// frame (`frameForContent`) and keeps it on the screen (`ZmFrameOnScreen`).
struct ZmWindowFit {
    NSRect screen;   // visible frame of the main screen
    NSRect frame;    // the window's frame now
    NSRect content;  // its content rectangle
    NSRect pane;     // the main pane's frame
};
// The content rectangle for an image of width x height (both > 0).
NSRect ZmFittedContentRect(const ZmWindowFit& fit, int width, int height);

// The frame of a window cascaded to `topLeft` (as the platform cascades its
// document windows, each one offset from the one at its place): an image of
// width x height (both > 0) fitted into what the visible `screen` leaves
// right of and below that point, less the window's `chrome` (frame size less
// pane size), the frame's top-left at the point. An empty rectangle when the
// frame would be smaller than `minimum` (frame size) or the point lies
// outside the screen.
NSRect ZmCascadedFrame(NSPoint topLeft, NSRect screen, NSSize chrome, int width, int height, NSSize minimum);
// The top-left point of the window cascaded from a window whose frame is
// `other`: `offset` (the height of a standard title bar) right and down from
// its top-left corner, back to the visible `screen`'s left edge past its
// right edge and to its top below its bottom, as the platform cascades.
NSPoint ZmCascadePoint(NSRect other, CGFloat offset, NSRect screen);
// The part of the visible `screen` where image windows are placed: left of
// the column the floating palettes (`palettes`, their frames) form along
// the screen's right edge, those whose left edge lies in its right half, so
// that no palette covers a window's title bar and the buttons at its right
// end; the whole screen when none stands there. A palette the user moved
// into the left half is left out, as the room left of it would be too
// narrow for a picture.
NSRect ZmRoomBesidePalettes(NSRect screen, const std::vector<NSRect>& palettes);
// Whether a window whose frame is `other` stands at the place of `frame`:
// their top-left corners are less than `offset` apart on both axes.
bool ZmStandsAtPlace(NSRect other, NSRect frame, CGFloat offset);
