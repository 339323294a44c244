// The image pane's arithmetic: coordinates, the drawn part of the pixmap,
// centring, finished-area redraws, the hand, the band, cursors and mouse-ups.
#import <Foundation/Foundation.h>

#include "ZmViewGeometry.h"

#include <algorithm>
#include <cmath>

#include "ZfOperationSettings.h"
#include "ZfViewSettings.h"

namespace {

int Trunc(double value) { return static_cast<int>(value); }

const ZmCursorEntry kCursors[kZmCursorCount] = {
    {"CursorHandOpen", 7, 7},  {"CursorHandClose", 7, 7},  {"CursorZoomIn", 5, 10},     {"CursorZoomOut", 5, 10},
    {"CursorCantZoom", 5, 10}, {"CursorAreaSelect", 7, 8}, {"CursorColorPickup", 1, 15},
};

} // namespace

XpPointTemplate<long> ZmPointerPixel(NSPoint location, CGFloat boundsHeight) {
    return XpPointTemplate<long>(static_cast<long>(std::floor(location.x)),
                                 static_cast<long>(std::floor(boundsHeight - location.y)));
}

XpRect ZmTopDownRect(NSRect rect, CGFloat boundsHeight) {
    return XpRect(Trunc(rect.origin.x), Trunc(boundsHeight - (rect.origin.y + rect.size.height)),
                  Trunc(rect.origin.x + rect.size.width), Trunc(boundsHeight - rect.origin.y));
}

NSRect ZmBandRectOfTopDown(const XpRect& rect, CGFloat boundsHeight) {
    return NSMakeRect(rect.left, boundsHeight - rect.bottom - 1, rect.Width(), rect.Height());
}

bool ZmSourceRect(NSRect dirty, const XpRect& level, int boundsWidth, int boundsHeight, int pixmapHeight,
                  NSRect* source) {
    if (boundsWidth <= 0 || boundsHeight <= 0 || source == nullptr) return false;
    // A source rounded to whole pixels would shift each dirty rectangle by up
    // to half a pixel of the pixmap: a pixel of a magnified image would be
    // drawn one point off where the rectangle starts at an odd point.
    const double across = static_cast<double>(level.Width()) / boundsWidth;
    const double down = static_cast<double>(level.Height()) / boundsHeight;
    *source = NSMakeRect(dirty.origin.x * across + level.left,
                         dirty.origin.y * down + (pixmapHeight - level.bottom), dirty.size.width * across,
                         dirty.size.height * down);
    return true;
}

ZmCentring ZmCentre(NSSize bare, NSSize barred, int width, int height) {
    const int aw = Trunc(bare.width), ah = Trunc(bare.height);
    const int cw = Trunc(barred.width), ch = Trunc(barred.height);
    ZmCentring c;
    c.horizontal = width > aw;
    c.vertical = height > ah;
    if (c.vertical && width > cw) c.horizontal = true;
    if (c.horizontal && height > ch) c.vertical = true;
    if (!c.horizontal && !c.vertical) {
        c.container = NSMakeSize(aw, ah);
        c.origin = NSMakePoint((aw - width) / 2, (ah - height) / 2);
    } else if (c.vertical && !c.horizontal) {
        c.container = NSMakeSize(cw, height);
        c.origin = NSMakePoint((cw - width) / 2, 0);
    } else if (c.horizontal && !c.vertical) {
        c.container = NSMakeSize(width, ch);
        c.origin = NSMakePoint(0, (ch - height) / 2);
    } else {
        c.container = NSMakeSize(width, height);
        c.origin = NSMakePoint(0, 0);
    }
    return c;
}

NSPoint ZmScrollPoint(const XpRect& visible, const XpRect& image, double zoom, int height, bool horizontal,
                      bool vertical) {
    const int x = horizontal ? Trunc((visible.left - image.left) * zoom + 0.5) : 0;
    const int y = vertical ? height - Trunc((visible.bottom - image.top) * zoom + 0.5) : 0;
    return NSMakePoint(x, y);
}

bool ZmUpdateRedrawRect(const XpRect& update, const XpRect& image, double zoom, const XpSize& scaled,
                        const XpRect& visible, NSRect* redraw) {
    XpRect view(Trunc((update.left - image.left) * zoom + 0.5), Trunc((update.top - image.top) * zoom + 0.5),
                Trunc((update.right - image.left) * zoom + 0.5), Trunc((update.bottom - image.top) * zoom + 0.5));
    view.Inflate(1, 1);
    XpRect onImage;
    if (!onImage.Intersect(view, XpRect(0, 0, scaled.w, scaled.h))) return false;
    XpRect shown;
    if (!shown.Intersect(onImage, visible)) return false;
    if (redraw != nullptr)
        *redraw = NSMakeRect(shown.left, scaled.h - shown.bottom - 1, shown.Width(), shown.Height() + 1);
    return true;
}

namespace {

double Area(NSRect r) { return r.size.width * r.size.height; }

} // namespace

void ZmPendingRedraws::Add(NSRect rect) {
    if (NSIsEmptyRect(rect)) return;
    for (const NSRect& waiting : m_rects)
        if (NSContainsRect(waiting, rect)) return;
    const auto covered = [rect](const NSRect& waiting) { return NSContainsRect(rect, waiting) ? true : false; };
    m_rects.erase(std::remove_if(m_rects.begin(), m_rects.end(), covered), m_rects.end());
    m_rects.push_back(rect);
}

NSRect ZmPendingRedraws::TakePiece(double pieceArea) {
    if (m_rects.empty()) return NSZeroRect;
    NSRect piece = m_rects.front();
    m_rects.pop_front();
    if (Area(piece) > pieceArea) {
        // The top rows (the view is not flipped: the highest y), whole points.
        const CGFloat rows = std::max<CGFloat>(1, std::floor(pieceArea / piece.size.width));
        if (rows < piece.size.height) {
            NSRect rest = piece;
            rest.size.height -= rows;
            piece.origin.y += rest.size.height;
            piece.size.height = rows;
            m_rects.push_front(rest);
        }
        return piece;
    }
    for (auto it = m_rects.begin(); it != m_rects.end();) {
        const NSRect joined = NSUnionRect(piece, *it);
        if (Area(joined) <= pieceArea && Area(joined) <= Area(piece) + Area(*it)) {
            piece = joined;
            m_rects.erase(it);
            it = m_rects.begin();  // the larger piece may now take one passed over
        } else {
            ++it;
        }
    }
    return piece;
}

void ZmPendingRedraws::Drawn(NSRect drawn) {
    const auto shown = [drawn](const NSRect& waiting) { return NSContainsRect(drawn, waiting) ? true : false; };
    m_rects.erase(std::remove_if(m_rects.begin(), m_rects.end(), shown), m_rects.end());
}

double ZmRedrawPieceArea(double zoom, double pixmapPixels) {
    if (!(zoom > 0)) return pixmapPixels;
    return zoom < 1 ? pixmapPixels * zoom * zoom : pixmapPixels;
}

NSPoint ZmHandScrollOrigin(NSRect downVisible, NSPoint down, NSPoint now, NSSize bounds) {
    const CGFloat maxX = std::max<CGFloat>(0, bounds.width - downVisible.size.width);
    const CGFloat maxY = std::max<CGFloat>(0, bounds.height - downVisible.size.height);
    const CGFloat x = downVisible.origin.x + (down.x - now.x);
    const CGFloat y = downVisible.origin.y + (down.y - now.y);
    return NSMakePoint(std::min(std::max<CGFloat>(0, x), maxX), std::min(std::max<CGFloat>(0, y), maxY));
}

NSRect ZmBandRect(NSPoint from, NSPoint to) {
    return NSMakeRect(std::min(from.x, to.x), std::min(from.y, to.y), std::fabs(to.x - from.x),
                      std::fabs(to.y - from.y));
}

void ZmBandEdges(NSRect band, NSRect edges[4]) {
    const CGFloat x = band.origin.x, y = band.origin.y, w = band.size.width, h = band.size.height;
    edges[0] = NSMakeRect(x, y, w, 1);
    edges[1] = NSMakeRect(x, y, 1, h);
    edges[2] = NSMakeRect(x, y + h, w, 1);
    edges[3] = NSMakeRect(x + w, y, 1, h);
}

ZmMouseUpAction ZmMouseUpActionFor(int grayPickMode, int tool, bool option, const XpRect& dragged) {
    if (grayPickMode == zfGrayPickPointArmed) return kZmMouseUpPickPoint;
    if (grayPickMode == zfGrayPickAreaArmed) return kZmMouseUpPickArea;
    if (tool == zfToolZoom) return option ? kZmMouseUpZoomOut : kZmMouseUpZoomIn;
    if (tool == zfToolAreaSelect) return dragged.IsEmpty() ? kZmMouseUpClearSelection : kZmMouseUpSelectArea;
    return kZmMouseUpNothing;
}

bool ZmMouseDownDrawsBand(int grayPickMode, int tool) {
    if (grayPickMode == zfGrayPickAreaArmed) return true;
    if (grayPickMode == zfGrayPickPointArmed) return false;
    return tool == zfToolZoom || tool == zfToolAreaSelect;
}

int ZmCursorFor(int grayPickMode, int tool, bool option, bool canZoomIn, bool canZoomOut, bool buttonDown) {
    if (grayPickMode == zfGrayPickPointArmed) return kZmCursorColorPickup;
    if (grayPickMode == zfGrayPickAreaArmed) return kZmCursorAreaSelect;
    switch (tool) {
    case zfToolZoom:
        if (option) return canZoomOut ? kZmCursorZoomOut : kZmCursorCantZoom;
        return canZoomIn ? kZmCursorZoomIn : kZmCursorCantZoom;
    case zfToolAreaSelect:
        return kZmCursorAreaSelect;
    default:
        return buttonDown ? kZmCursorHandClose : kZmCursorHandOpen;
    }
}

const ZmCursorEntry& ZmCursorEntryAt(int index) {
    return kCursors[index >= 0 && index < kZmCursorCount ? index : 0];
}
