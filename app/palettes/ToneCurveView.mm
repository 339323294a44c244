// ToneCurveView: drawing of the histogram and the curves, the mouse's edits,
// the preview timer and the cursors.
#import <AppKit/AppKit.h>

#include "ToneCurveView.h"

#include <algorithm>

#include "PlatformBitmapDrawing.h"
#include "XpPixmap.h"
#include "XpAutoreleasePool.h"
#include "XpToneCurve.h"
#include "ZfViewDevelopment.h"
#include "ZmApplication.h"

namespace {

// Drawing in curve units.
constexpr CGFloat kCurveWidth = 0.005;
constexpr CGFloat kKnobDiameter = 0.03;
constexpr CGFloat kKnobLineWidth = 0.002;
constexpr CGFloat kOtherChannelAlpha = 0.25;

struct CursorSpec {
    NSString* image;
    CGFloat x, y;
};
const CursorSpec kCursors[] = {
    {@"CursorHandOpen", 7, 7},
    {@"CursorHandClose", 7, 7},
    {@"CursorAreaSelect", 7, 8},
};

NSBezierPath* CurvePath(const XpToneCurve& curve) {
    const std::vector<XpToneCurve::Point>& points = curve.GetControlPoints();
    const std::vector<XpToneCurve::Point>& bezier = curve.GetBezierPoints();
    NSBezierPath* path = [NSBezierPath bezierPath];
    if (points.empty()) return path;
    [path moveToPoint:NSMakePoint(0, points.front().y)];
    [path lineToPoint:NSMakePoint(points.front().x, points.front().y)];
    // Segment s runs over Bezier points 3s .. 3s + 3.
    for (size_t s = 0; s + 1 < points.size() && 3 * s + 3 < bezier.size(); ++s) {
        const XpToneCurve::Point& c1 = bezier[3 * s + 1];
        const XpToneCurve::Point& c2 = bezier[3 * s + 2];
        const XpToneCurve::Point& end = bezier[3 * s + 3];
        [path curveToPoint:NSMakePoint(end.x, end.y) controlPoint1:NSMakePoint(c1.x, c1.y)
             controlPoint2:NSMakePoint(c2.x, c2.y)];
    }
    [path lineToPoint:NSMakePoint(1, points.back().y)];
    return path;
}

// The point is exactly there.
bool IsAt(const XpToneCurve::Point& point, NSPoint place) {
    return point.x == place.x && point.y == place.y;
}

} // namespace

@implementation ToneCurveView

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        m_dragIndex = -1;
        m_ptDrag = NSZeroPoint;
        m_ptLast = NSZeroPoint;
    }
    return self;
}

- (void)dealloc {
    [m_updateTimer invalidate];
    m_updateTimer = nil;
    for (NSCursor*& cursor : m_pCursor) {
        [cursor release];
        cursor = nil;
    }
    [super dealloc];
}

- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view {
    (void)manager;
    m_pViewDevelopment = view;
    const NSRect bounds = [self bounds];
    if (view != nullptr &&
        view->ResizeHistogram(static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height)) != 0) {
        NSLog(@"The tone-curve editor's histogram picture could not be made; the curves are drawn alone");
    }
    m_cursor = kToneCurveCursorArrow;
    for (NSCursor*& cursor : m_pCursor) [cursor release];
    m_pCursor[kToneCurveCursorArrow] = [[NSCursor arrowCursor] retain];
    for (int i = 0; i < 3; ++i) {
        NSImage* image = [NSImage imageNamed:kCursors[i].image];
        m_pCursor[i + 1] = image != nil ? [[NSCursor alloc] initWithImage:image
                                                                  hotSpot:NSMakePoint(kCursors[i].x, kCursors[i].y)]
                                        : [[NSCursor arrowCursor] retain];
    }
}

- (BOOL)acceptsFirstResponder {
    return YES;
}

- (BOOL)becomeFirstResponder {
    return YES;
}

- (BOOL)resignFirstResponder {
    return YES;
}

- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    (void)event;
    return YES;
}

- (int)currentCursor {
    return m_cursor;
}

- (void)_setCursor:(int)index {
    m_cursor = index;
    if (m_pCursor[index] != nil) [m_pCursor[index] set];
    [[self window] invalidateCursorRectsForView:self];
}

- (void)resetCursorRects {
    if (m_pCursor[m_cursor] != nil) [self addCursorRect:[self bounds] cursor:m_pCursor[m_cursor]];
}

// The event's place in view coordinates and in curve units.
- (NSPoint)_location:(NSEvent*)event curve:(XpToneCurve::Point*)curve {
    const NSPoint location = [self convertPoint:[event locationInWindow] fromView:nil];
    const NSSize size = [self bounds].size;
    curve->x = size.width > 0 ? location.x / size.width : 0;
    curve->y = size.height > 0 ? location.y / size.height : 0;
    return location;
}

// Remembers where the drag leaves its point and the curve.
- (void)_noteDraggedPoint:(const XpToneCurve&)curve {
    const std::vector<XpToneCurve::Point>& points = curve.GetControlPoints();
    m_dragCount = static_cast<int>(points.size());
    if (m_dragIndex >= 0 && m_dragIndex < m_dragCount)
        m_dragPoint = NSMakePoint(points[m_dragIndex].x, points[m_dragIndex].y);
}

// The view model refreshes its copy of the curves whenever development
// settings change, also while the mouse is held (a preview that comes back
// after the mouse moved on, another document's change): the dragged point
// may then have moved, sit at another index or be gone. A curve with as many
// points as the drag left keeps the index (a refresh of this drag's own
// preview moves only the dragged point); otherwise the point is looked for
// where the drag left it, an end point stays the same end, and a point not
// found is treated as one dragged out of the view (the mouse inside puts it
// back). The x range follows the neighbours the point has now.
- (void)_findDraggedPoint:(const XpToneCurve&)curve {
    if (m_dragIndex < 0) return;
    const std::vector<XpToneCurve::Point>& points = curve.GetControlPoints();
    const int count = static_cast<int>(points.size());
    const NSPoint left = m_dragPoint;
    int found = -1;
    if (count == m_dragCount && m_dragIndex < count) {
        if (IsAt(points[m_dragIndex], left)) return;
        found = m_dragIndex;
    } else {
        for (int i = 0; i < count && found < 0; ++i) {
            if (IsAt(points[i], left)) found = i;
        }
        if (found < 0 && m_clipped && count > 0) found = m_dragIndex == 0 ? 0 : count - 1;
    }
    m_dragIndex = found;
    m_dragCount = count;
    if (found < 0) return;
    const int last = count - 1;
    m_minX = found > 0 ? static_cast<float>(points[found - 1].x + kToneCurveNeighbourGap) : 0.0f;
    m_maxX = found < last ? static_cast<float>(points[found + 1].x - kToneCurveNeighbourGap) : 1.0f;
    m_clipped = found == 0 || found == last ? YES : NO;
}

- (void)_updateTimer {
    [m_updateTimer invalidate];
    m_updateTimer = [NSTimer scheduledTimerWithTimeInterval:kToneCurvePreviewDelay
                                                     target:self
                                                   selector:@selector(_timerProc:)
                                                   userInfo:nil
                                                    repeats:NO];
}

- (void)_stopTimer {
    [m_updateTimer invalidate];
    m_updateTimer = nil;
}

- (void)_timerProc:(NSTimer*)timer {
    (void)timer;
    XpAutoreleasePool pool;
    m_updateTimer = nil;
    if (m_pViewDevelopment != nullptr) m_pViewDevelopment->ApplyToneCurves();
}

- (void)mouseDown:(NSEvent*)event {
    XpAutoreleasePool pool;
    if (m_pViewDevelopment == nullptr || m_drag) return;
    XpToneCurve::Point at;
    const NSPoint location = [self _location:event curve:&at];
    bool commit = false;
    {
        ZfViewDevelopment::ToneCurveAccess access = m_pViewDevelopment->AccessToneCurves();
        XpToneCurve* curve = access.GetCurrentToneCurve();
        if (curve == nullptr) return;
        int index = curve->FindControlPoint(at);
        const int count = curve->GetControlPointCount();
        if ([event clickCount] >= 2) {
            // End points stay.
            if (index <= 0 || index >= count - 1) return;
            curve->RemoveControlPoint(static_cast<unsigned>(index));
            m_dragIndex = -1;
            commit = true;
        } else {
            m_newPoint = NO;
            if (index < 0) {
                if (!access.CanAddToneCurvePoint() || !curve->IsNearCurve(at)) return;
                index = curve->InsertControlPoint(at);
                if (index < 0) return;
                m_newPoint = YES;
            }
            m_drag = YES;
            m_moved = NO;
            m_ptDrag = location;
            m_ptLast = location;
            m_dragIndex = index;
            const std::vector<XpToneCurve::Point>& points = curve->GetControlPoints();
            const int last = static_cast<int>(points.size()) - 1;
            m_minX = index > 0 ? static_cast<float>(points[index - 1].x + kToneCurveNeighbourGap) : 0.0f;
            m_maxX = index < last ? static_cast<float>(points[index + 1].x - kToneCurveNeighbourGap) : 1.0f;
            m_clipped = index == 0 || index == last ? YES : NO;
            [self _noteDraggedPoint:*curve];
        }
    }
    // The curve access is given back before the view model executes.
    if (commit) {
        m_pViewDevelopment->CommitToneCurves();
    } else {
        [self _updateTimer];
    }
    [self setNeedsDisplay:YES];
    [self _setCursor:kToneCurveCursorHandClosed];
}

- (void)mouseDragged:(NSEvent*)event {
    XpAutoreleasePool pool;
    if (m_pViewDevelopment == nullptr) return;
    if (!m_drag) {
        [self mouseMoved:event];
        return;
    }
    XpToneCurve::Point at;
    const NSPoint location = [self _location:event curve:&at];
    if (NSEqualPoints(location, m_ptLast)) return;
    const bool inside = NSPointInRect(location, [self bounds]);
    {
        ZfViewDevelopment::ToneCurveAccess access = m_pViewDevelopment->AccessToneCurves();
        XpToneCurve* curve = access.GetCurrentToneCurve();
        if (curve == nullptr) return;
        [self _findDraggedPoint:*curve];
        if (m_dragIndex < 0) {
            // The point dragged out comes back with the mouse, between the
            // neighbours it has there (while the curve has room for it).
            if (inside) {
                if (!access.CanAddToneCurvePoint()) return;
                const int index = curve->InsertControlPoint(at);
                if (index < 0) return;
                const std::vector<XpToneCurve::Point>& points = curve->GetControlPoints();
                const int last = static_cast<int>(points.size()) - 1;
                m_dragIndex = index;
                m_minX = index > 0 ? static_cast<float>(points[index - 1].x) : 0.0f;
                m_maxX = index < last ? static_cast<float>(points[index + 1].x) : 1.0f;
                m_moved = YES;
            }
        } else if (m_clipped || inside) {
            const double x = std::min(std::max(at.x, static_cast<double>(m_minX)), static_cast<double>(m_maxX));
            const double y = std::min(std::max(at.y, 0.0), 1.0);
            curve->SetControlPoint(static_cast<unsigned>(m_dragIndex), XpToneCurve::Point(x, y));
            m_moved = YES;
        } else {
            curve->RemoveControlPoint(static_cast<unsigned>(m_dragIndex));
            m_dragIndex = -1;
            m_moved = YES;
        }
        [self _noteDraggedPoint:*curve];
    }
    [self _updateTimer];
    [self setNeedsDisplay:YES];
    m_ptLast = location;
    [self _setCursor:kToneCurveCursorHandClosed];
}

- (void)mouseMoved:(NSEvent*)event {
    XpAutoreleasePool pool;
    if (m_drag || m_pViewDevelopment == nullptr) return;
    XpToneCurve::Point at;
    const NSPoint location = [self _location:event curve:&at];
    int cursor = kToneCurveCursorArrow;
    if (NSPointInRect(location, [self bounds])) {
        ZfViewDevelopment::ToneCurveAccess access = m_pViewDevelopment->AccessToneCurves();
        XpToneCurve* curve = access.GetCurrentToneCurve();
        if (curve != nullptr) {
            const int index = curve->FindControlPoint(at);
            if (index != m_dragIndex) {
                // The highlighted point changes.
                m_dragIndex = index;
                [self setNeedsDisplay:YES];
            }
            if (index >= 0) {
                cursor = kToneCurveCursorHandOpen;
            } else if (curve->IsNearCurve(at)) {
                cursor = kToneCurveCursorAddPoint;
            }
        }
    }
    m_ptLast = location;
    [self _setCursor:cursor];
}

- (void)mouseUp:(NSEvent*)event {
    (void)event;
    XpAutoreleasePool pool;
    if (!m_drag) return;
    [self _stopTimer];
    m_drag = NO;
    if (m_pViewDevelopment != nullptr) {
        if (m_moved || m_newPoint) {
            m_pViewDevelopment->CommitToneCurves();
        } else {
            m_pViewDevelopment->CancelToneCurveEdit();
        }
    }
    [ZmGetApplication() _checkCommandUI:self];
    [self _setCursor:kToneCurveCursorHandOpen];
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
    if (m_pViewDevelopment == nullptr) return;
    ZfPixmapCache* picture = m_pViewDevelopment->GetHistogramPixmap();
    if (picture == nullptr) return;
    const NSRect bounds = [self bounds];
    {
        // The view model redraws the picture in place on its own threads.
        std::unique_lock<std::mutex> surface = m_pViewDevelopment->GetHistogramImage().LockSurface();
        const XpPixmapBase* store = picture->GetPixelStore();
        const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
        if (plane != nullptr) {
            const int width = picture->GetWidth();
            const int height = picture->GetHeight();
            (void)platform_layer::DrawBitmapRect(picture->GetBuffer(), width, height, plane->GetRowBytes(),
                                                 NSMakeRect(0, 0, width, height), bounds);
        }
    }

    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    [context saveGraphicsState];
    NSAffineTransform* unit = [NSAffineTransform transform];
    [unit translateXBy:bounds.origin.x yBy:bounds.origin.y];
    [unit scaleXBy:bounds.size.width yBy:bounds.size.height];
    [unit concat];
    {
        ZfViewDevelopment::ToneCurveAccess access = m_pViewDevelopment->AccessToneCurves();
        const int count = m_pViewDevelopment->GetChannelCount();
        // Back to front: the current channel last, on top.
        for (int position = count - 1; position >= 0; --position) {
            const XpToneCurve* curve = access.GetToneCurveAt(position);
            uint8_t red = 0, green = 0, blue = 0;
            if (curve == nullptr || !m_pViewDevelopment->GetChannelColor(position, red, green, blue)) continue;
            const bool current = position == 0;
            [[NSColor colorWithCalibratedRed:red / 255.0
                                       green:green / 255.0
                                        blue:blue / 255.0
                                       alpha:current ? 1.0 : kOtherChannelAlpha] set];
            NSBezierPath* path = CurvePath(*curve);
            [path setLineWidth:kCurveWidth];
            [path stroke];
            if (!current) continue;
            const std::vector<XpToneCurve::Point>& points = curve->GetControlPoints();
            for (size_t i = 0; i < points.size(); ++i) {
                NSBezierPath* knob = [NSBezierPath
                    bezierPathWithOvalInRect:NSMakeRect(points[i].x - kKnobDiameter / 2, points[i].y - kKnobDiameter / 2,
                                                        kKnobDiameter, kKnobDiameter)];
                [(static_cast<int>(i) == m_dragIndex ? [NSColor blackColor] : [NSColor whiteColor]) set];
                [knob fill];
                [knob setLineWidth:kKnobLineWidth];
                [[NSColor blackColor] set];
                [knob stroke];
            }
        }
    }
    [context restoreGraphicsState];
}

@end

@implementation ToneCurveView (Outlets)

- (BOOL)drag {
    return m_drag;
}

- (BOOL)newPoint {
    return m_newPoint;
}

- (int)dragIndex {
    return m_dragIndex;
}

- (NSTimer*)updateTimer {
    return m_updateTimer;
}

@end
