// ZmView and the scroll views of the image panes: set-up and ending, drawing
// the display pixmap and the band, centring and scrolling, the view model's
// notifications, the mouse tools and the cursor.
#import <AppKit/AppKit.h>

#include "ZmView.h"

#include <algorithm>

#include "DevPalettePanel.h"
#include "PlatformBitmapDrawing.h"
#include "PlatformKeyboard.h"
#include "PlatformMainThread.h"
#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfImage.h"
#include "ZfImageInformation.h"
#include "ZfOperationSettings.h"
#include "ZfPixmap.h"
#include "ZfViewImage.h"
#include "ZfViewSettings.h"
#include "ZmApplication.h"
#include "ZmControlKit.h"
#include "ZmViewGeometry.h"

namespace {

constexpr NSTimeInterval kBandInterval = 0.5;
constexpr float kDashLength = 4.0f;
constexpr float kPhaseCount = 8.0f;
constexpr int kMainPane = 0;
constexpr int kSecondPane = 1;
constexpr int kFullSizeLevel = 3;
// The finished areas of a display pixmap being filled are redrawn a piece
// at a time, each piece reading at most this many pixels of the pixmap,
// with a pause after each piece in which the main thread waits for events.
constexpr double kRedrawPiecePixels = 512.0 * 1024.0;
constexpr NSTimeInterval kRedrawPiecePause = 0.004;
// A notch of the wheel (and a click on a scroll bar's arrow) moves this many
// lines of text, as in the browser pane: the scroll view's own line of 10
// points was two and a half rows of the picture at 400 %.
constexpr int kWheelLines = 3;

// What the pane reads of its document in one go, under the read lock.
struct PaneState {
    bool loaded = false;
    double zoom = 1.0;
    int grayPickMode = 0;
    bool canZoomIn = false;
    bool canZoomOut = false;
    bool twoPane = false;
};

PaneState ReadPaneState(const XpSharedPtr<ZfDocument>& document) {
    PaneState state;
    if (document.get() == nullptr) return state;
    state.loaded = document->IsLoaded();
    ZfDocumentReadGuard lock(document);
    const ZfViewSettings* settings = document->GetViewSettings();
    state.zoom = settings->GetZoom();
    state.grayPickMode = settings->GetGrayPickMode();
    state.canZoomIn = settings->CanZoomIn();
    state.canZoomOut = settings->CanZoomOut();
    state.twoPane = settings->IsTwoPane();
    return state;
}

int CurrentTool() {
    ZfApplication* application = ZfGetApplication();
    return application != nullptr ? application->GetOperationSettings()->GetTool() : zfToolHand;
}

NSCursor* NewCursor(int index) {
    const ZmCursorEntry& entry = ZmCursorEntryAt(index);
    NSImage* image = [NSImage imageNamed:[NSString stringWithUTF8String:entry.image]];
    if (image == nil) return [[NSCursor arrowCursor] retain];
    return [[NSCursor alloc] initWithImage:image hotSpot:NSMakePoint(entry.hotX, entry.hotY)];
}

} // namespace

@interface ZmView (Private)
- (XpSharedPtr<ZfDocument>)_document;
- (int)_pane;
- (BOOL)_isHiddenSecondPane;
- (NSRect)_bandRect:(BOOL*)exists;
- (void)_fitImageForNotification:(id)ignored;
- (void)_markNextPiece;
- (void)_nextPieceAfterPause:(id)ignored;
- (void)_windowWillClose:(NSNotification*)notification;
- (void)_stop;
- (BOOL)_pointerPixel:(XpPointTemplate<long>*)pixel at:(NSPoint)location;
- (void)_readOutUnderPointer;
@end

@implementation ZmView

// ---- Life cycle ----

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        m_pMembers = new MyViewMembers();
        m_pViewImage = new ZfViewImage();
        m_ignoreUpdateVisibleRect = NO;
        m_currentCursor = nil;
        m_trackingRectTag = 0;
    }
    return self;
}

- (void)_initialize:(MyDocumentMembers*)members {
    if (members == nullptr || m_pViewImage == nullptr || m_pViewImage->GetDocument().get() != nullptr) return;
    // Connected, then registered: no notification reaches a pane that is not
    // set up.
    m_pViewImage->SetDocument(members->m_pDocument);
    m_pViewImage->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);

    NSScrollView* scrollView = [self enclosingScrollView];
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    if (scrollView != nil) {
        // The clip view paints its background behind the image, yet a new
        // GNUstep clip view does not count itself opaque until its drawing
        // of the background is set once more. Opaque, it keeps the pane's
        // redraws inside the scroll view; otherwise the platform joins them
        // to those of the window's other views (the progress bar below the
        // pane is redrawn at every finished area) in one bounding rectangle
        // and redraws the pane under all of it.
        NSClipView* clip = [scrollView contentView];
        if ([clip drawsBackground] && ![clip isOpaque]) {
            [clip setDrawsBackground:NO];
            [clip setDrawsBackground:YES];
        }
        [scrollView setLineScroll:kWheelLines * std::max(1, zmkit::TextLineHeight())];
        [scrollView setPostsFrameChangedNotifications:YES];
        [center addObserver:self
                   selector:@selector(frameDidChange:)
                       name:NSViewFrameDidChangeNotification
                     object:scrollView];
    }
    if ([self window] != nil)
        [center addObserver:self
                   selector:@selector(_windowWillClose:)
                       name:NSWindowWillCloseNotification
                     object:[self window]];

    if (scrollView != nil && [NSStringFromClass([scrollView class]) isEqualToString:@"SubImageView"]) {
        m_pViewImage->SetPane(kSecondPane);
        [scrollView setHidden:YES];
    }
    m_pViewImage->StartObserving();
    if (m_pViewImage->GetPane() == kMainPane) m_pViewImage->Initialize();

    [self fitImage:NO];
    m_cursor = kZmCursorHandClose;
    m_patternPhase = 0;
    [m_patternTimer invalidate];
    m_patternTimer = [NSTimer scheduledTimerWithTimeInterval:kBandInterval
                                                      target:self
                                                    selector:@selector(_rubberBandTimer:)
                                                    userInfo:nil
                                                     repeats:YES];
}

// The window is closing: the timer lets go of the view, nothing more reaches
// it from the framework, and the document is let go.
- (void)_windowWillClose:(NSNotification*)notification {
    (void)notification;
    [self _stop];
}

- (void)_stop {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [NSObject cancelPreviousPerformRequestsWithTarget:self selector:@selector(_nextPieceAfterPause:) object:nil];
    m_pMembers->m_pieceScheduled = false;
    m_pMembers->m_pendingRedraws.Clear();
    [m_patternTimer invalidate];
    m_patternTimer = nil;
    if (m_trackingRectTag != 0) [self removeTrackingRect:m_trackingRectTag];
    m_trackingRectTag = 0;
    m_drag = NO;
    m_drawRubberBand = NO;
    if (m_pViewImage != nullptr) {
        m_pViewImage->Connect(nullptr, nullptr, nullptr);
        m_pViewImage->SetDocument(XpSharedPtr<ZfDocument>());
    }
}

- (void)removeFromSuperview {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [super removeFromSuperview];
}

- (void)removeFromSuperviewWithoutNeedingDisplay {
    [super removeFromSuperviewWithoutNeedingDisplay];
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [m_patternTimer invalidate];
    m_patternTimer = nil;
    [m_currentCursor release];
    m_currentCursor = nil;
    if (m_pViewImage != nullptr) {
        // Deleted later by a dispatcher: the document goes now.
        m_pViewImage->Connect(nullptr, nullptr, nullptr);
        m_pViewImage->SetDocument(XpSharedPtr<ZfDocument>());
        m_pViewImage->Dispose();
    }
    m_pViewImage = nullptr;
    delete m_pMembers;
    m_pMembers = nullptr;
    [super dealloc];
}

- (void)awakeFromNib {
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

- (void)keyDown:(NSEvent*)event {
    (void)event;
}

- (void)keyUp:(NSEvent*)event {
    (void)event;
}

// ---- Private helpers ----

- (XpSharedPtr<ZfDocument>)_document {
    return m_pViewImage != nullptr ? m_pViewImage->GetDocument() : XpSharedPtr<ZfDocument>();
}

- (int)_pane {
    return m_pViewImage != nullptr ? m_pViewImage->GetPane() : kMainPane;
}

- (BOOL)_isHiddenSecondPane {
    return [self _pane] == kSecondPane && !(m_pViewImage != nullptr && m_pViewImage->IsTwoPane());
}

// The band being dragged, else the selection of this pane, in view
// coordinates; `exists` says whether there is one.
- (NSRect)_bandRect:(BOOL*)exists {
    *exists = NO;
    if (m_drawRubberBand) {
        *exists = YES;
        return ZmBandRect([self convertPoint:m_dragPoint fromView:nil], [self convertPoint:m_currentPoint fromView:nil]);
    }
    const XpRect selection = m_pViewImage->GetSelectionRect();
    if (selection.IsEmpty()) return NSZeroRect;
    *exists = YES;
    return ZmBandRectOfTopDown(selection, [self bounds].size.height);
}

// ---- Drawing ----

- (void)drawRect:(NSRect)rect {
    // Whatever asked for this redraw, the finished areas inside it are
    // shown now; the next piece of the others follows after a pause.
    m_pMembers->m_pendingRedraws.Drawn(rect);
    m_pMembers->m_pieceMarked = false;
    if (!m_pMembers->m_pendingRedraws.Empty() && !m_pMembers->m_pieceScheduled) {
        m_pMembers->m_pieceScheduled = true;
        [self performSelector:@selector(_nextPieceAfterPause:)
                   withObject:nil
                   afterDelay:kRedrawPiecePause
                      inModes:platform_layer::MainThreadPerformModes()];
    }
    if (NSIsEmptyRect(rect) || m_pViewImage == nullptr || [self _isHiddenSecondPane]) return;
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr || !document->IsLoaded()) return;

    const int level = m_pViewImage->ChooseDisplayLevel();
    const XpSharedPtr<ZfPixmap> pixmap = m_pViewImage->GetDisplayPixmap();
    if (pixmap.get() != nullptr) {
        // The lock keeps the pixel store in place (a turn replaces it).
        ZfDocumentReadGuard lock(document);
        const XpPixmapBase* store = pixmap->GetPixelStore();
        const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
        const ZfImage* image = document->GetImage([self _pane]);
        const NSRect bounds = [self bounds];
        NSRect source;
        if (plane != nullptr && image != nullptr &&
            ZmSourceRect(rect, image->GetImageRect(ZF_PIXMAP_DISPLAY, pixmap->GetResolution()),
                         static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height),
                         pixmap->GetHeight(), &source)) {
            NSGraphicsContext* context = [NSGraphicsContext currentContext];
            [context saveGraphicsState];
            if (level == kFullSizeLevel) [context setImageInterpolation:NSImageInterpolationNone];
            // Nothing is drawn for a source outside the pixmap.
            (void)platform_layer::DrawBitmapRect(pixmap->GetBuffer(), pixmap->GetWidth(), pixmap->GetHeight(),
                                                 plane->GetRowBytes(), source, rect);
            [context restoreGraphicsState];
        }
    }

    BOOL exists = NO;
    NSRect band = [self _bandRect:&exists];
    if (exists) [self _drawRubberBand:&band];
}

- (void)_drawRubberBand:(NSRect*)rect {
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    [context saveGraphicsState];
    [context setShouldAntialias:NO];
    NSBezierPath* path = [NSBezierPath bezierPathWithRect:*rect];
    [path setLineWidth:1.0];
    const CGFloat dash[2] = {kDashLength, kDashLength};
    [path setLineDash:dash count:2 phase:m_patternPhase];
    [[NSColor blackColor] set];
    [path stroke];
    [path setLineDash:dash count:2 phase:m_patternPhase + kDashLength];
    [[NSColor whiteColor] set];
    [path stroke];
    [context restoreGraphicsState];
}

- (void)_invalidateRubberBand:(NSRect*)rect {
    NSRect edges[4];
    ZmBandEdges(*rect, edges);
    for (const NSRect& edge : edges) [self setNeedsDisplayInRect:edge];
}

- (void)_rubberBandTimer:(NSTimer*)timer {
    (void)timer;
    m_patternPhase += 1.0f;
    if (m_patternPhase >= kPhaseCount) m_patternPhase = 0;
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr || !document->IsLoaded()) return;
    BOOL exists = NO;
    NSRect band = [self _bandRect:&exists];
    if (exists) [self _invalidateRubberBand:&band];
}

- (void)_redrawRect:(NSValue*)rect {
    if (rect == nil)
        [self setNeedsDisplay:YES];
    else
        [self setNeedsDisplayInRect:[rect rectValue]];
}

// A finished area: only its rectangle (grown by one) where it is on screen,
// a piece at a time, until the whole pixmap is complete.
- (void)_imageUpdated:(NSValue*)fullSizeRect {
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr || fullSizeRect == nil) return;
    [[NSNotificationCenter defaultCenter] postNotificationName:ZmPictureArrivedNotification object:self];
    const XpSharedPtr<ZfPixmap> pixmap = m_pViewImage->GetDisplayPixmap();
    if (pixmap.get() == nullptr) return;
    bool complete = false;
    {
        ZfDocumentReadGuard lock(document);
        complete = pixmap->GetTileArray().AreAllTilesValid();
    }
    if (complete) {
        m_pMembers->m_pendingRedraws.Clear();
        [self setNeedsDisplay:YES];
        [self _readOutUnderPointer];
        return;
    }
    const NSRect r = [fullSizeRect rectValue];
    const XpRect update(static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                        static_cast<int>(r.origin.x + r.size.width), static_cast<int>(r.origin.y + r.size.height));
    XpRect visible;
    [self currentVisibleRect:&visible];
    NSRect redraw;
    if (!ZmUpdateRedrawRect(update, m_pViewImage->GetImageRect(), ReadPaneState(document).zoom,
                            m_pViewImage->GetScaledImageSize(), visible, &redraw))
        return;
    // The rectangle may reach one point past the view's edges, where
    // nothing is drawn.
    m_pMembers->m_pendingRedraws.Add(NSIntersectionRect(redraw, [self bounds]));
    if (!m_pMembers->m_pieceMarked) [self _markNextPiece];
    // The picture under a pointer at rest changed (a development step, a
    // grey point picked): the read-out names the pixel's new values.
    if (m_readingOut && [self window] != nil &&
        NSPointInRect([self convertPoint:[[self window] mouseLocationOutsideOfEventStream] fromView:nil], redraw))
        [self _readOutUnderPointer];
}

// One piece of the waiting finished areas needs display.
- (void)_markNextPiece {
    const double pieceArea = ZmRedrawPieceArea(ReadPaneState([self _document]).zoom, kRedrawPiecePixels);
    const NSRect piece = m_pMembers->m_pendingRedraws.TakePiece(pieceArea);
    if (NSIsEmptyRect(piece)) return;
    m_pMembers->m_pieceMarked = true;
    [self setNeedsDisplayInRect:piece];
}

- (void)_nextPieceAfterPause:(id)ignored {
    (void)ignored;
    m_pMembers->m_pieceScheduled = false;
    if (!m_pMembers->m_pieceMarked) [self _markNextPiece];
}

// ---- Geometry ----

- (void)fitImage:(BOOL)fitMode {
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr || !document->IsLoaded() || [self _pane] != kMainPane) return;
    XpRect rect;
    {
        ZfDocumentReadGuard lock(document);
        const ZfImage* image = document->GetImage(kMainPane);
        const XpSharedPtr<ZfPixmap> original = image != nullptr ? image->GetOriginalPixmap(kFullSizeLevel)
                                                                 : XpSharedPtr<ZfPixmap>();
        if (original.get() == nullptr) return;
        rect = image->GetImageRect(original->GetType(), original->GetResolution());
        rect.Rotate(static_cast<unsigned>(document->GetImageInformation()->GetRotation()), original->GetWidth(),
                    original->GetHeight());
    }
    rect.Normalize();
    if (rect.IsEmpty()) return;
    NSScrollView* scrollView = [self enclosingScrollView];
    if (scrollView == nil) return;
    const NSSize room = [NSScrollView contentSizeForFrameSize:[scrollView frame].size
                                        hasHorizontalScroller:NO
                                          hasVerticalScroller:NO
                                                   borderType:[scrollView borderType]];
    int width = 0;
    int height = 0;
    XpFitSize(rect.Width(), rect.Height(), static_cast<int>(room.width), static_cast<int>(room.height), &width,
              &height);
    if (width <= 0 || height <= 0) return;
    const double across = static_cast<double>(width) / rect.Width();
    const double down = static_cast<double>(height) / rect.Height();
    const double zoom = across < down ? across : down;
    ZfDocumentController* controller = ZfGetDocumentController();
    if (controller == nullptr) return;
    if (fitMode)
        (void)controller->SetFitZoom(document, zoom);
    else
        (void)controller->SetZoom(document, zoom);
}

- (void)_fitImageForNotification:(id)ignored {
    (void)ignored;
    [self fitImage:YES];
}

- (void)_setCenteredView:(id)ignored {
    (void)ignored;
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr || !document->IsLoaded()) return;
    NSScrollView* scrollView = [self enclosingScrollView];
    NSView* container = [self superview];
    if (scrollView == nil || container == nil) return;
    const NSSize frameSize = [scrollView frame].size;
    const NSBorderType border = [scrollView borderType];
    const NSSize bare = [NSScrollView contentSizeForFrameSize:frameSize
                                        hasHorizontalScroller:NO
                                          hasVerticalScroller:NO
                                                   borderType:border];
    const NSSize barred = [NSScrollView contentSizeForFrameSize:frameSize
                                          hasHorizontalScroller:YES
                                            hasVerticalScroller:YES
                                                     borderType:border];
    const XpSize scaled = m_pViewImage->GetScaledImageSize();
    if (scaled.w <= 0 || scaled.h <= 0) return;
    const ZmCentring centring = ZmCentre(bare, barred, scaled.w, scaled.h);
    // Showing or hiding a scroll bar and resizing the container scroll the
    // clip view on their own: none of those passing positions may replace
    // the document's visible rectangle before it is scrolled to.
    m_ignoreUpdateVisibleRect = YES;
    [scrollView setHasVerticalScroller:centring.vertical ? YES : NO];
    [scrollView setHasHorizontalScroller:centring.horizontal ? YES : NO];
    BOOL changed = NO;
    if (!NSEqualSizes([container frame].size, centring.container)) {
        [container setFrameSize:centring.container];
        changed = YES;
    }
    const NSRect frame = NSMakeRect(centring.origin.x, centring.origin.y, scaled.w, scaled.h);
    if (!NSEqualRects([self frame], frame)) {
        [self setFrame:frame];
        changed = YES;
    }
    const XpRect visible = m_pViewImage->GetVisibleRect();
    if (!visible.IsEmpty())
        [container scrollPoint:ZmScrollPoint(visible, m_pViewImage->GetImageRect(), ReadPaneState(document).zoom,
                                             scaled.h, centring.horizontal, centring.vertical)];
    m_ignoreUpdateVisibleRect = NO;
    if (changed) {
        [self setNeedsDisplay:YES];
        [container setNeedsDisplay:YES];
        [self updateVisibleRect];
    } else {
        [self _readOutUnderPointer];
    }

    if (m_trackingRectTag != 0) [self removeTrackingRect:m_trackingRectTag];
    m_trackingRectTag = [self addTrackingRect:NSMakeRect(0, 0, scaled.w, scaled.h)
                                        owner:self
                                     userData:NULL
                                 assumeInside:NO];
}

- (void)updateVisibleRect {
    if (m_ignoreUpdateVisibleRect || m_pViewImage == nullptr) return;
    [self _readOutUnderPointer];
    XpRect rect;
    [self currentVisibleRect:&rect];
    if (rect.IsEmpty() || rect == m_pMembers->m_visibleRect) return;
    m_pViewImage->SetVisibleRect(m_pViewImage->ViewRectToImageRect(rect));
    m_pMembers->m_visibleRect = rect;
}

- (void)_visibleRectChanged:(id)ignored {
    (void)ignored;
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr || !document->IsLoaded()) return;
    XpRect current;
    [self currentVisibleRect:&current];
    const XpRect shown = m_pViewImage->ViewRectToImageRect(current);
    const XpRect wanted = m_pViewImage->GetVisibleRect();
    if (shown == wanted) return;
    if (shown.Width() != wanted.Width() || shown.Height() != wanted.Height()) [self _setCenteredView:nil];
    NSScrollView* scrollView = [self enclosingScrollView];
    NSView* container = [self superview];
    if (scrollView == nil || container == nil || wanted.IsEmpty()) return;
    [container scrollPoint:ZmScrollPoint(wanted, m_pViewImage->GetImageRect(), ReadPaneState(document).zoom,
                                         static_cast<int>([self bounds].size.height),
                                         [scrollView hasHorizontalScroller] ? true : false,
                                         [scrollView hasVerticalScroller] ? true : false)];
}

- (void)currentVisibleRect:(XpRect*)rect {
    if (rect == nullptr) return;
    *rect = ZmTopDownRect([self visibleRect], [self bounds].size.height);
}

- (void)frameDidChange:(NSNotification*)notification {
    (void)notification;
    [self _setCenteredView:nil];
}

// ---- The view model's plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr || m_pViewImage == nullptr) return NO;
    const XpSharedPtr<ZfNotification>& n = *notification;
    const int pane = m_pViewImage->GetPane();
    switch (n->GetCode()) {
    case zfNotifyRedrawImage:
    case zfNotifyZoomChanged:
        platform_layer::PerformOnMainThread(self, @selector(_setCenteredView:), nil, false);
        return YES;
    case zfNotifyImageUpdated: {
        const ZfUpdateRect* update = dynamic_cast<const ZfUpdateRect*>(n->GetData().get());
        if (update == nullptr) return NO;
        const XpRect& r = update->GetFullSizeRect();
        platform_layer::PerformOnMainThread(self, @selector(_imageUpdated:),
                                            [NSValue valueWithRect:NSMakeRect(r.left, r.top, r.Width(), r.Height())],
                                            false);
        return NO;
    }
    case zfNotifyZoomFit:
        if (pane != kMainPane) return NO;
        platform_layer::PerformOnMainThread(self, @selector(_fitImageForNotification:), nil, false);
        return YES;
    case zfNotifyVisibleRectChanged:
        if (pane == kSecondPane && !m_pViewImage->IsTwoPane()) return NO;
        platform_layer::PerformOnMainThread(self, @selector(_visibleRectChanged:), nil, false);
        return NO;
    case zfNotifyToolChanged:
        if (pane == kMainPane || !m_pViewImage->IsTwoPane())
            platform_layer::PerformOnMainThread(self, @selector(_delayUpdateCursor:), nil, false);
        return NO;
    default:
        return NO;
    }
}

- (void)UpdateUI {
    platform_layer::PerformOnMainThread(self, @selector(_redrawRect:), nil, false);
}

// ---- Mouse ----

- (void)mouseDown:(NSEvent*)event {
    m_dragPoint = m_currentPoint = [event locationInWindow];
    m_dragVisibleRect = [self visibleRect];
    m_drag = YES;
    const PaneState state = ReadPaneState([self _document]);
    m_drawRubberBand = ZmMouseDownDrawsBand(state.grayPickMode, CurrentTool()) ? YES : NO;
    [self _updateCursor:NO];
}

- (void)mouseDragged:(NSEvent*)event {
    if (!m_drag) return;
    m_currentPoint = [event locationInWindow];
    const NSPoint origin = ZmHandScrollOrigin(m_dragVisibleRect, m_dragPoint, m_currentPoint, [self bounds].size);
    const PaneState state = ReadPaneState([self _document]);
    if (state.grayPickMode != zfGrayPickPointArmed && state.grayPickMode != zfGrayPickAreaArmed &&
        CurrentTool() == zfToolHand)
        [self scrollPoint:origin];
    if (m_drawRubberBand) [self setNeedsDisplay:YES];
    if (m_pViewImage != nullptr)
        m_pViewImage->MouseMoved(
            ZmPointerPixel([self convertPoint:m_currentPoint fromView:nil], [self bounds].size.height));
    [self _updateCursor:NO];
}

- (void)mouseUp:(NSEvent*)event {
    if (!m_drag) return;
    const BOOL band = m_drawRubberBand;
    m_drag = NO;
    m_drawRubberBand = NO;
    const CGFloat height = [self bounds].size.height;
    const NSPoint down = [self convertPoint:m_dragPoint fromView:nil];
    const NSPoint up = [self convertPoint:[event locationInWindow] fromView:nil];
    XpRect dragged(static_cast<int>(down.x), static_cast<int>(height - down.y - 1), static_cast<int>(up.x),
                   static_cast<int>(height - up.y - 1));
    dragged.Normalize();
    const PaneState state = ReadPaneState([self _document]);
    const bool option = ([event modifierFlags] & platform_layer::kZoomOutClickMask) != 0;
    switch (ZmMouseUpActionFor(state.grayPickMode, CurrentTool(), option, dragged)) {
    case kZmMouseUpPickPoint:
        m_pViewImage->PickGrayPoint(ZmPointerPixel(up, height));
        break;
    case kZmMouseUpPickArea:
        m_pViewImage->PickGrayArea(dragged);
        break;
    case kZmMouseUpZoomIn:
    case kZmMouseUpZoomOut:
        m_pViewImage->ZoomAt(dragged, !option);
        [ZmGetApplication() performSelector:@selector(_checkCommandUI:) withObject:self];
        break;
    case kZmMouseUpClearSelection:
        m_pViewImage->ClearSelection();
        break;
    case kZmMouseUpSelectArea:
        m_pViewImage->SelectArea(dragged);
        break;
    case kZmMouseUpNothing:
        break;
    }
    if (band) [self setNeedsDisplay:YES];
    [self _updateCursor:NO];
}

// The pixel under the pointer at a window location, when it is a shown
// pixel of the image.
- (BOOL)_pointerPixel:(XpPointTemplate<long>*)pixel at:(NSPoint)location {
    *pixel = ZmPointerPixel([self convertPoint:location fromView:nil], [self bounds].size.height);
    XpRect visible;
    [self currentVisibleRect:&visible];
    return visible.Contains(*pixel) ? YES : NO;
}

- (void)mouseMoved:(NSEvent*)event {
    XpPointTemplate<long> pixel;
    if (![self _pointerPixel:&pixel at:[event locationInWindow]]) return;
    [self _updateCursor:NO];
    if (m_pViewImage == nullptr) return;
    m_pViewImage->MouseMoved(pixel);
    m_readingOut = YES;
}

// The image moved under the pointer without the pointer moving (a scroll, a
// zoom): the read-out names the pixel now under it, or goes off when the
// pointer is no longer over the image.
- (void)_readOutUnderPointer {
    if (!m_readingOut || m_pViewImage == nullptr || [self window] == nil) return;
    XpPointTemplate<long> pixel;
    if ([self _pointerPixel:&pixel at:[[self window] mouseLocationOutsideOfEventStream]]) {
        m_pViewImage->MouseMoved(pixel);
    } else {
        m_pViewImage->MouseExited();
        m_readingOut = NO;
    }
}

- (void)mouseEntered:(NSEvent*)event {
    (void)event;
    [m_currentCursor release];
    m_currentCursor = nil;
    [self _updateCursor:NO];
}

- (void)mouseExited:(NSEvent*)event {
    (void)event;
    m_readingOut = NO;
    if (m_pViewImage != nullptr) m_pViewImage->MouseExited();
    [m_currentCursor release];
    m_currentCursor = [[NSCursor arrowCursor] retain];
    [m_currentCursor set];
}

- (void)scrollWheel:(NSEvent*)event {
    if (([event modifierFlags] & platform_layer::kZoomWheelMask) != 0)
        [self zoomByWheel:static_cast<float>([event deltaY])];
    else
        [super scrollWheel:event];
    [self _updateCursor:NO];
}

- (void)zoomByWheel:(float)delta {
    ZfDocumentController* controller = ZfGetDocumentController();
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (controller == nullptr || document.get() == nullptr || delta == 0) return;
    if (delta < 0)
        (void)controller->ZoomIn(document);
    else
        (void)controller->ZoomOut(document);
}

- (void)flagsChanged:(NSEvent*)event {
    (void)event;
    [self _updateCursor:NO];
}

// ---- Cursor ----

- (BOOL)_checkCursor {
    const PaneState state = ReadPaneState([self _document]);
    const bool option =
        (platform_layer::KeyModifiers() & platform_layer::ModifierBitsOfFlags(platform_layer::kZoomOutClickMask)) != 0;
    const int cursor =
        ZmCursorFor(state.grayPickMode, CurrentTool(), option, state.canZoomIn, state.canZoomOut, m_drag ? true : false);
    if (cursor == m_cursor) return NO;
    m_cursor = cursor;
    return YES;
}

- (void)_updateCursor:(BOOL)check {
    if (check) {
        NSWindow* window = [self window];
        if (window == nil) return;
        const NSPoint inWindow = [window convertScreenToBase:[NSEvent mouseLocation]];
        if (!NSPointInRect([self convertPoint:inWindow fromView:nil], [self visibleRect])) return;
    }
    if ([self _checkCursor] || m_currentCursor == nil) {
        [m_currentCursor release];
        m_currentCursor = NewCursor(m_cursor);
        [m_currentCursor set];
        return;
    }
    if ([NSCursor currentCursor] != m_currentCursor) [m_currentCursor set];
}

- (void)_delayUpdateCursor:(id)ignored {
    (void)ignored;
    [self _updateCursor:YES];
}

- (void)resetCursorRects {
    [self discardCursorRects];
    if (m_currentCursor != nil) [self addCursorRect:[self bounds] cursor:m_currentCursor];
}

@end

@implementation MainImageView

- (void)awakeFromNib {
    NSWindow* window = [self window];
    if (window == nil) return;
    const NSRect content = [NSWindow contentRectForFrameRect:[window frame] styleMask:[window styleMask]];
    NSRect frame = [self frame];
    frame.origin.x = 0;
    frame.size.width = content.size.width;
    [self setFrame:frame];
}

- (ZmView*)view {
    return m_view;
}

// The first subview of the document view when it is a pane.
static ZmView* PaneOf(NSScrollView* scrollView) {
    NSArray* subviews = [[scrollView documentView] subviews];
    if ([subviews count] == 0) return nil;
    id first = [subviews objectAtIndex:0];
    return [first isKindOfClass:[ZmView class]] ? first : nil;
}

- (void)reflectScrolledClipView:(NSClipView*)clipView {
    [super reflectScrolledClipView:clipView];
    [PaneOf(self) updateVisibleRect];
}

- (void)scrollWheel:(NSEvent*)event {
    ZmView* pane = PaneOf(self);
    if (([event modifierFlags] & platform_layer::kZoomWheelMask) != 0 && pane != nil)
        [pane zoomByWheel:static_cast<float>([event deltaY])];
    [super scrollWheel:event];
}

@end

@implementation SubImageView
@end

@implementation MainImageView (Outlets)

- (void)_setView:(ZmView*)view {
    m_view = view;
}

@end
