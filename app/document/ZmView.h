// ZmView: one image pane of an image window, and the scroll views that hold
// the panes: MainImageView for the main pane (pane 0) and SubImageView for
// the second pane (pane 1) of the two-pane display. The scroll view's
// document view is a plain container whose first subview is the pane's
// ZmView; the pane sizes that container itself.
//
// The pane owns the view model of one pane (ZfViewImage). It draws the part
// of the display pixmap under the dirty rectangle, straight from the
// pixmap's buffer (the pixmap fills tile by tile while it is shown); keeps
// its frame, the scroll bars and the scroll position in step with the zoom
// and the document's visible rectangle, and reports the visible rectangle
// back; draws the rubber band and the selection as a moving dashed frame;
// turns the mouse into the hand, the zoom and the area tools and into the
// armed grey picks; and chooses the cursor.
//
// The view is not flipped. The framework counts top-down in whole numbers:
// a view point (x, y) is (x, H - y - 1) for it, H being the bounds' height,
// and the bounds are the image scaled by the zoom. The pointer is the one
// exception: the platform reports it at its pixel's top edge, so the pixel
// under it is (x, H - y) (ZmPointerPixel). The pixel read-out follows the
// pointer, the image moving under a pointer at rest (a scroll, a zoom), and
// the picture changing under it (a finished area under the pointer).
//
// A notch of the wheel scrolls three lines of text, as the browser pane does.
//
// Threads: PostNotification: and UpdateUI come from the framework's
// dispatcher threads and hand every AppKit step to the main thread;
// everything else runs on the main thread.
#pragma once

#ifndef __OBJC__
#error "ZmView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "MyDocumentMembers.h"
#include "XpGeometry.h"
#include "ZmUIPlugCallbacks.h"
#include "ZmViewGeometry.h"

class ZfViewImage;

// What the pane remembers between calls.
struct MyViewMembers {
    // The visible rectangle (view coordinates, top-down) last reported to
    // the view model; empty before the first report.
    XpRect m_visibleRect;
    // Finished areas of a display pixmap still being filled, redrawn a
    // piece at a time (see ZmPendingRedraws).
    ZmPendingRedraws m_pendingRedraws;
    // A piece has been marked as needing display and is not drawn yet.
    bool m_pieceMarked = false;
    // The next piece is asked for after a pause.
    bool m_pieceScheduled = false;
};

@interface ZmView : NSView <ZmViewModelOwner> {
    // Owned.
    MyViewMembers* m_pMembers;
    // Owned; its plug is connected to this view once the pane has a
    // document, and it is ended with Dispose, never deleted.
    ZfViewImage* m_pViewImage;
    // Set while the view itself moves its frame and the scroll position.
    BOOL m_ignoreUpdateVisibleRect;
    // A mouse button is down in the view.
    BOOL m_drag;
    // Window positions of the mouse-down and of the last drag event.
    NSPoint m_dragPoint;
    NSPoint m_currentPoint;
    // The visible rectangle at the mouse-down.
    NSRect m_dragVisibleRect;
    // A rubber band is being dragged.
    BOOL m_drawRubberBand;
    // Index into the cursor table (ZmCursorIndex).
    int m_cursor;
    // Retained; nil until first needed.
    NSCursor* m_currentCursor;
    // The tracking rectangle over the image; 0 when there is none.
    NSTrackingRectTag m_trackingRectTag;
    // Repeating 0.5 s timer moving the dash pattern; it retains the view, so
    // it is stopped when the window closes.
    NSTimer* m_patternTimer;
    // Phase of the dash pattern, 0 to 7.
    float m_patternPhase;
    // The read-out shows the pixel under the pointer (the pointer moved over
    // the image and has not left it since).
    BOOL m_readingOut;
}

// Set-up once the window's layout has loaded: the pane's document (the
// record stays the document's). The pane connects its view model, starts
// observing the frame of its scroll view, becomes pane 1 and hides its
// scroll view inside a SubImageView or starts showing the image otherwise,
// fits the image to the window and starts the band timer. A null record, or
// a second call, does nothing.
- (void)_initialize:(MyDocumentMembers*)members;

// ---- Drawing and geometry ----
// Draws the dashed band `rect` (view coordinates) at the current phase.
- (void)_drawRubberBand:(NSRect*)rect;
// Marks the four one-point edges of the band `rect` as needing display.
- (void)_invalidateRubberBand:(NSRect*)rect;
- (void)_rubberBandTimer:(NSTimer*)timer;
// nil: the whole view needs display; else the rectangle the value holds.
- (void)_redrawRect:(NSValue*)rect;
// A finished area (full-size image rectangle in the value): its view
// rectangle where it is on screen joins the areas redrawn a piece at a
// time; once the display pixmap is complete, the whole view is redrawn.
// When the area lies under the pointer, the read-out asks for the pixel
// again.
- (void)_imageUpdated:(NSValue*)fullSizeRect;
// Fits the turned image into the scroll view's content without scroll bars:
// the fit mode's zoom with YES, a plain zoom with NO. Main pane of a loaded
// document only.
- (void)fitImage:(BOOL)fitMode;
// Scroll bars, container size, the view's frame and the scroll position for
// the zoom and the document's visible rectangle.
- (void)_setCenteredView:(id)ignored;
// Follows the document's visible rectangle (scrolls to it).
- (void)_visibleRectChanged:(id)ignored;
// Reports the view's visible rectangle to the view model when it changed;
// the read-out follows the image under the pointer.
- (void)updateVisibleRect;
// The view's visible rectangle in top-down view coordinates.
- (void)currentVisibleRect:(XpRect*)rect;
- (void)frameDidChange:(NSNotification*)notification;

// ---- Cursor ----
// With check YES: only while the pointer is over the visible rectangle.
// Makes the cursor of the table entry when the choice changed, and sets it.
- (void)_updateCursor:(BOOL)check;
- (void)_delayUpdateCursor:(id)ignored;
// Chooses the cursor index for the tool, the pick and the Option key; YES
// when it changed.
- (BOOL)_checkCursor;
// Zooms one step: delta < 0 in, > 0 out, 0 nothing.
- (void)zoomByWheel:(float)delta;

// ---- The view model's plug (dispatcher threads) ----
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;
@end

@interface MainImageView : NSScrollView {
@protected
    // Outlet: the pane (inside the container that is the document view).
    ZmView* m_view;
}
// The pane; nil when the layout set none.
- (ZmView*)view;
@end

// Sets the pane outlet (for the layout builder and the tests that build a pane).
@interface MainImageView (Outlets)
- (void)_setView:(ZmView*)view;
@end

// The second pane's scroll view (its class name makes the pane pane 1).
@interface SubImageView : MainImageView
@end
