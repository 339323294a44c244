// ToneCurveView: the tone-curve editor. It draws the front image's
// histogram and the four tone curves over it (the current channel opaque
// with its control points, the others faint) and turns the mouse into edits
// of the current curve: a press on a point grabs it, a press near the curve
// adds a point (at most nine), a drag moves the point between its
// neighbours (an inner point dragged out of the view goes, and comes back
// when the mouse does), a double click removes an inner point. An edit is
// previewed 0.3 s after its last change and becomes one undo step at the
// release; a press that changed nothing leaves the history as it was.
//
// The curves are the development view model's copy, edited in place; the
// view reads and edits them only through the view model's curve access.
//
// Made by the tone-curve palette's content builder. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ToneCurveView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@class PaletteManager;
class ZfViewDevelopment;

// The cursors the editor shows.
enum : int {
    kToneCurveCursorArrow = 0,
    kToneCurveCursorHandOpen = 1,
    kToneCurveCursorHandClosed = 2,
    kToneCurveCursorAddPoint = 3,
};

// The room an inner point keeps to its neighbours, in curve units.
constexpr double kToneCurveNeighbourGap = 0.001;
// Seconds from the last change of a drag to its preview.
constexpr NSTimeInterval kToneCurvePreviewDelay = 0.3;

@interface ToneCurveView : NSView {
@protected
    // The palette manager's view model (not owned; null until set up).
    ZfViewDevelopment* m_pViewDevelopment;
    BOOL m_drag;
    BOOL m_newPoint;
    BOOL m_clipped;
    // The drag changed the curve's point (moved, removed or put back).
    BOOL m_moved;
    NSPoint m_ptDrag;
    NSPoint m_ptLast;
    int m_dragIndex;
    // Where the drag left its point (curve units) and how many points the
    // curve had then: the view model may refresh the curves while the
    // mouse is held, and the point is then found again.
    NSPoint m_dragPoint;
    int m_dragCount;
    float m_minX;
    float m_maxX;
    // The pending preview (the run loop keeps it), nil when none.
    NSTimer* m_updateTimer;
    int m_cursor;
    NSCursor* m_pCursor[4];
}

// Keeps the view model, sizes its histogram picture to the view (nothing
// is drawn behind the curves when that fails) and makes the cursors.
- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view;
// Restarts the preview's delay.
- (void)_updateTimer;
// The preview: the edited curves go to the document as an unfinished step.
- (void)_timerProc:(NSTimer*)timer;
// The cursor shown now (kToneCurveCursor...).
- (int)currentCursor;

@end

// The drag's state and the pending preview, read by the tests.
@interface ToneCurveView (Outlets)
- (BOOL)drag;
- (BOOL)newPoint;
- (int)dragIndex;
- (NSTimer*)updateTimer;
@end
