// The arithmetic of the image pane (ZmView), kept apart from the view so that
// each rule can be checked on its own: the conversions between the view's
// bottom-up coordinates and the framework's top-down whole numbers, the part
// of the display pixmap under a dirty rectangle, where the scroll bars and
// the image go in the scroll view, which rectangle a finished area redraws,
// the hand tool's scroll origin, the band's four edges, the cursor and what
// a mouse-up does.
//
// Plain functions without state; callable from any thread.
#pragma once

#ifndef __OBJC__
#error "ZmViewGeometry.h is for Objective-C++ sources"
#endif

#import <Foundation/NSGeometry.h>

#include <deque>

#include "XpGeometry.h"

// ---- Coordinates ----

// The pixel under the pointer at `location` (view coordinates), top-down as
// the framework counts: (x, H - y), each rounded down, H being the height
// of the view's bounds. The platform puts the pointer at its pixel's left
// and top edge: over the pixel of row r from the top, y is H - r (as
// NSMouseInRect of an unflipped view counts it: y in (0, H]).
XpPointTemplate<long> ZmPointerPixel(NSPoint location, CGFloat boundsHeight);
// A view rectangle as the framework counts it: {left x, top H - (y + h),
// right x + w, bottom H - y}, each truncated.
XpRect ZmTopDownRect(NSRect rect, CGFloat boundsHeight);
// A framework rectangle (top-down) drawn as a band: {left, H - bottom - 1,
// width, height}.
NSRect ZmBandRectOfTopDown(const XpRect& rect, CGFloat boundsHeight);

// ---- Drawing ----

// The part of the display pixmap under the dirty rectangle `dirty` of a view
// whose bounds are bw x bh (truncated): `level` is the image rectangle at the
// pixmap's level (W x H), `pixmapHeight` the pixmap's height P. The result is
// in the pixmap's bottom-up pixels, in exact proportion (fractions kept, so
// every dirty rectangle draws the image where the whole view does):
// x = R.x W / bw + L.left, y = R.y H / bh + (P - L.bottom), width
// R.width W / bw, height R.height H / bh. False, with `source` untouched, when
// bw or bh is not positive (an image scaled to less than one point): nothing
// to draw.
bool ZmSourceRect(NSRect dirty, const XpRect& level, int boundsWidth, int boundsHeight, int pixmapHeight,
                  NSRect* source);

// ---- Centring ----

// Where the scaled image of w x h goes in a scroll view whose content is
// `bare` without scroll bars and `barred` with both.
struct ZmCentring {
    bool horizontal = false;  // the horizontal scroll bar is shown
    bool vertical = false;    // the vertical one
    NSSize container = NSMakeSize(0, 0);
    NSPoint origin = NSMakePoint(0, 0);  // the view's origin in the container
};
// A bar is needed where the image is larger than the bare content; a
// vertical bar that leaves too little width adds the horizontal one, and a
// horizontal bar that leaves too little height the vertical one. Without
// bars the container is the bare content with the image centred; with one
// bar the container spans the barred content across and the image along;
// with both it is the image. Halves are truncated.
ZmCentring ZmCentre(NSSize bare, NSSize barred, int width, int height);

// The container's scroll point that shows the visible rectangle `visible`
// (image coordinates) of an image whose full-size rectangle is `image` at
// `zoom`, scaled height `height`: x = (V.left - I.left) z + 0.5 truncated
// with a horizontal bar, else 0; y = height - ((V.bottom - I.top) z + 0.5
// truncated) with a vertical bar, else 0.
NSPoint ZmScrollPoint(const XpRect& visible, const XpRect& image, double zoom, int height, bool horizontal,
                      bool vertical);

// ---- Redrawing finished areas ----

// The view rectangle (bottom-up) to redraw for a finished area `update`
// (full-size image coordinates) of an image whose full-size rectangle is
// `image`, shown at `zoom` in a view of scaled size `scaled` of which
// `visible` (top-down view coordinates) is on screen: the area scaled (+0.5,
// truncated), grown by one on every side, cut at the scaled image and at the
// visible rectangle, then {left, H - bottom - 1, width, height + 1} with H
// the scaled height. False when nothing remains.
bool ZmUpdateRedrawRect(const XpRect& update, const XpRect& image, double zoom, const XpSize& scaled,
                        const XpRect& visible, NSRect* redraw);

// The finished areas of a display pixmap still being filled, waiting to be
// redrawn, and the piece of them the next redraw takes. The platform keeps
// one rectangle to redraw per view, the bounding box of everything asked
// for: finished areas far apart would redraw most of the view at once, and
// one redraw of the whole view at a low zoom reads the whole full-size
// pixmap. The pane redraws them a piece at a time instead. View
// coordinates throughout.
class ZmPendingRedraws {
public:
    // An area inside one already waiting adds nothing; areas inside the new
    // one go (it covers them).
    void Add(NSRect rect);
    bool Empty() const { return m_rects.empty(); }
    size_t Count() const { return m_rects.size(); }
    // The next piece, at most `pieceArea` (square points, at least one row):
    // the area waiting longest, joined by any other waiting area that lies
    // beside or over it so that their bounding box is no larger than the
    // two together and within `pieceArea`. An area larger than `pieceArea`
    // gives its top rows; the rest waits first in line. An empty rectangle
    // when nothing waits.
    NSRect TakePiece(double pieceArea);
    // A redraw of `drawn` (for whatever reason) shows the areas inside it.
    void Drawn(NSRect drawn);
    void Clear() { m_rects.clear(); }

private:
    std::deque<NSRect> m_rects;
};

// The largest piece of finished areas one redraw takes (square points) at
// `zoom`: a redraw reads about area / zoom^2 pixels of the pixmap below 100 %,
// so that a piece reads at most `pixmapPixels` of them; at 100 % and above,
// `pixmapPixels` points.
double ZmRedrawPieceArea(double zoom, double pixmapPixels);

// ---- Mouse ----

// The hand tool's scroll origin: the visible rectangle at the mouse-down
// moved by (down - now) on each axis, kept inside [0, bounds - visible size].
NSPoint ZmHandScrollOrigin(NSRect downVisible, NSPoint down, NSPoint now, NSSize bounds);

// The band spanned by two view points: origin the smaller x and y, size the
// absolute differences.
NSRect ZmBandRect(NSPoint from, NSPoint to);

// The four one-point strips that hold a band's dashed frame: bottom, left,
// top and right edge.
void ZmBandEdges(NSRect band, NSRect edges[4]);

// What a mouse-up does in the pane.
enum ZmMouseUpAction {
    kZmMouseUpNothing,
    kZmMouseUpPickPoint,       // grey point under the pointer
    kZmMouseUpPickArea,        // grey area of the dragged rectangle
    kZmMouseUpZoomIn,          // zoom tool
    kZmMouseUpZoomOut,         // zoom tool with Option
    kZmMouseUpClearSelection,  // area tool, a click
    kZmMouseUpSelectArea,      // area tool, a drag
};
// An armed grey pick comes first (mode 2 point, 3 area); then the tool (1
// zoom, 2 area selection; the hand does nothing here). `dragged` is the
// top-down rectangle between the down and the up point, normalised.
ZmMouseUpAction ZmMouseUpActionFor(int grayPickMode, int tool, bool option, const XpRect& dragged);

// Whether a mouse-down starts a band: an armed area pick, or the zoom or
// area tool without an armed point pick.
bool ZmMouseDownDrawsBand(int grayPickMode, int tool);

// The cursors of the pane, in the order of the cursor table.
enum ZmCursorIndex {
    kZmCursorHandOpen = 0,
    kZmCursorHandClose = 1,
    kZmCursorZoomIn = 2,
    kZmCursorZoomOut = 3,
    kZmCursorCantZoom = 4,
    kZmCursorAreaSelect = 5,
    kZmCursorColorPickup = 6,
    kZmCursorCount = 7,
};
// The cursor for an armed pick (point 6, area 5), else for the tool: zoom 2
// (or 3 with Option), 4 at the limit it would go past; area 5; hand 1 while
// the button is down, else 0.
int ZmCursorFor(int grayPickMode, int tool, bool option, bool canZoomIn, bool canZoomOut, bool buttonDown);

// The cursor table: image name in the application's resources and hot spot
// (x from the left, y from the top of the image).
struct ZmCursorEntry {
    const char* image;
    int hotX;
    int hotY;
};
// The entry for an index of ZmCursorIndex; index 0 for anything outside.
const ZmCursorEntry& ZmCursorEntryAt(int index);
