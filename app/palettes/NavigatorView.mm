// NavigatorView: set-up and ending of its view model, drawing the picture
// and the frame, and dragging the frame.
#import <AppKit/AppKit.h>

#include "NavigatorView.h"

#include "NavigatorGeometry.h"
#include "PlatformBitmapDrawing.h"
#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"
#include "ZfDocumentLockGuard.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfViewNavigator.h"

namespace {

constexpr int kNavigatorImage = 0;

int Whole(CGFloat value) { return static_cast<int>(value); }

} // namespace

@interface NavigatorView (Private)
- (void)_redraw:(id)ignored;
- (BOOL)_hasDocument;
@end

@implementation NavigatorView

- (id)initWithFrame:(NSRect)frame {
    return [super initWithFrame:frame];
}

- (void)_initialize {
    if (m_pViewNavigator != nullptr) return;
    // Connected, then observing: no notification reaches a view that cannot
    // take it.
    m_pViewNavigator = new ZfViewNavigator();
    m_pViewNavigator->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
    m_pViewNavigator->StartObserving();
}

- (void)dealloc {
    if (m_pViewNavigator != nullptr) m_pViewNavigator->Dispose();
    m_pViewNavigator = nullptr;
    [super dealloc];
}

- (ZfViewNavigator*)viewNavigator {
    return m_pViewNavigator;
}

- (BOOL)_hasDocument {
    return m_pViewNavigator != nullptr && m_pViewNavigator->GetDocument().get() != nullptr;
}

// ---- Drawing ----

- (void)drawRect:(NSRect)rect {
    (void)rect;
    if (m_pViewNavigator == nullptr) return;
    const XpSharedPtr<ZfDocument> document = m_pViewNavigator->GetDocument();
    const XpSharedPtr<ZfPixmap> pixmap = m_pViewNavigator->GetNavigatorPixmap();
    if (document.get() == nullptr || pixmap.get() == nullptr) return;

    const NSRect bounds = [self bounds];
    const ZmNavigatorPicture picture = ZmNavigatorPictureFor(m_pViewNavigator->GetImageRect(),
                                                             Whole(bounds.size.width), Whole(bounds.size.height));
    if (picture.width <= 0 || picture.height <= 0) return;
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    [context saveGraphicsState];
    {
        // The lock keeps the pixel store in place (a turn replaces it).
        ZfDocumentReadGuard lock(document);
        const XpPixmapBase* store = pixmap->GetPixelStore();
        const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
        const ZfImage* image = document->GetImage(kNavigatorImage);
        if (plane != nullptr && image != nullptr) {
            // The picture's part of the pixmap, counted bottom-up.
            const XpRect level = image->GetImageRect(ZF_PIXMAP_DISPLAY, pixmap->GetResolution());
            const NSRect source =
                NSMakeRect(level.left, pixmap->GetHeight() - level.bottom, level.Width(), level.Height());
            const NSRect destination = NSMakeRect(picture.offsetX, picture.offsetY, picture.width, picture.height);
            // Nothing is drawn for a source outside the pixmap.
            (void)platform_layer::DrawBitmapRect(pixmap->GetBuffer(), pixmap->GetWidth(), pixmap->GetHeight(),
                                                 plane->GetRowBytes(), source, destination);
        }
    }
    [context setShouldAntialias:NO];
    [[NSColor redColor] set];
    NSRect inside = bounds;
    inside.size.width -= 1;
    const NSRect frame = NSIntersectionRect([self calcFrameRect], inside);
    if (!NSIsEmptyRect(frame)) NSFrameRect(frame);
    [context restoreGraphicsState];
}

// ---- Geometry ----

- (NSRect)calcFrameRect {
    if (![self _hasDocument]) return NSMakeRect(0, 0, 0, 0);
    const NSRect bounds = [self bounds];
    return ZmNavigatorFrameRect(m_pViewNavigator->GetImageRect(), m_pViewNavigator->GetVisibleRect(),
                                Whole(bounds.size.width), Whole(bounds.size.height));
}

- (void)calcVisibleRect:(XpRect*)visibleRect fromFrameRect:(const XpRect*)frameRect {
    if (m_pViewNavigator == nullptr || visibleRect == nullptr || frameRect == nullptr) return;
    const NSRect bounds = [self bounds];
    (void)ZmNavigatorVisibleRect(*frameRect, m_pViewNavigator->GetImageRect(), Whole(bounds.size.width),
                                 Whole(bounds.size.height), visibleRect);
}

// ---- Mouse ----

// A palette does not become key: the first click already grabs the frame.
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    (void)event;
    return YES;
}

- (void)mouseDown:(NSEvent*)event {
    if (![self _hasDocument]) return;
    const NSPoint point = [self convertPoint:[event locationInWindow] fromView:nil];
    const NSRect frame = [self calcFrameRect];
    if (!NSPointInRect(point, frame)) return;
    m_pViewNavigator->BeginDrag();
    m_drag = YES;
    m_offset = NSMakePoint(frame.origin.x - point.x, frame.origin.y - point.y);
    m_frameSize = frame.size;
}

- (void)mouseDragged:(NSEvent*)event {
    if (!m_drag || m_pViewNavigator == nullptr) return;
    const NSPoint point = [self convertPoint:[event locationInWindow] fromView:nil];
    const XpRect frame = ZmNavigatorDraggedFrame(point, m_offset, m_frameSize, [self bounds].size.height);
    const NSRect bounds = [self bounds];
    XpRect visible;
    if (!ZmNavigatorVisibleRect(frame, m_pViewNavigator->GetImageRect(), Whole(bounds.size.width),
                                Whole(bounds.size.height), &visible))
        return;
    m_pViewNavigator->DragTo(visible);
    [self setNeedsDisplay:YES];
}

- (void)mouseUp:(NSEvent*)event {
    (void)event;
    if (!m_drag) return;
    if (m_pViewNavigator != nullptr) m_pViewNavigator->EndDrag();
    m_drag = NO;
    [self setNeedsDisplay:YES];
}

// ---- The view model's plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    (void)notification;
    return NO;
}

- (void)UpdateUI {
    XpAutoreleasePool pool;
    platform_layer::PerformOnMainThread(self, @selector(_redraw:), nil, false);
}

- (void)_redraw:(id)ignored {
    (void)ignored;
    [self setNeedsDisplay:YES];
}

@end
