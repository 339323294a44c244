// The image pane on screen: a pane in a window of its own showing a document
// built in memory whose display pixmaps hold four coloured quadrants. The
// pixels read back from the window at full and at quarter zoom, a finished
// area redrawn in place while the rest stays as drawn, finished areas far
// apart redrawn each on its own, the second pane that
// stays blank while the two-pane display is off, an image scaled below one
// point, the hand stopping at the image's edge, the zoom and area tools on
// mouse-up, where GNUstep puts a cursor's hot spot, the pixel read-out under
// the real pointer (also after a scroll or a zoom that moves the image under
// a pointer at rest), and a raw image developed again at full size while
// the pane keeps drawing it.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlatformKeyboard.h"
#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfData.h"
#include "ZfDocumentBuilders.h"
#include "ZfFrameworkTestKit.h"
#include "ZfDocumentController.h"
#include "ZfNotificationManager.h"
#include "ZfOperationSettings.h"
#include "ZfPixelInformation.h"
#include "ZfViewImage.h"
#include "ZmApplication.h"
#include "ZmDocumentController.h"
#include "ZmTestKit.h"
#include "ZmView.h"
#include "ZmViewGeometry.h"

// Read access to the pane's state for the checks.
@interface ZmView (ZmViewTestAccess)
- (ZfViewImage*)_testViewImage;
- (int)_testCursor;
@end

@implementation ZmView (ZmViewTestAccess)
- (ZfViewImage*)_testViewImage {
    return m_pViewImage;
}
- (int)_testCursor {
    return m_cursor;
}
@end

// A pane that keeps the rectangle of each of its redraws.
@interface ZmRecordingView : ZmView {
@public
    std::vector<NSRect>* m_drawn;
}
@end

@implementation ZmRecordingView
- (void)drawRect:(NSRect)rect {
    if (m_drawn != nullptr) m_drawn->push_back(rect);
    [super drawRect:rect];
}
@end

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kYellow{255, 255, 0};

// Paints `rect` (pixels of the pixmap, top-down) of a display pixmap.
void Paint(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect, const Rgb& color) {
    const int rowBytes = pixmap->GetPixelStore()->GetPlane(0)->GetRowBytes();
    for (int y = rect.top; y < rect.bottom; ++y) {
        unsigned char* p = pixmap->GetBuffer() + y * rowBytes + rect.left * 4;
        for (int x = rect.left; x < rect.right; ++x, p += 4) {
            p[0] = static_cast<unsigned char>(color.r);
            p[1] = static_cast<unsigned char>(color.g);
            p[2] = static_cast<unsigned char>(color.b);
            p[3] = 255;
        }
    }
}

// Quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right, in every display pixmap of image 0.
void PaintQuadrants(const XpSharedPtr<ZfDocument>& document) {
    for (int level : {1, 3}) {
        XpSharedPtr<ZfPixmap> pixmap = document->GetImage(kZfWorkingImage)->GetPixmap(ZF_PIXMAP_DISPLAY, level);
        if (pixmap.get() == nullptr) continue;
        const int w = pixmap->GetWidth(), h = pixmap->GetHeight();
        Paint(pixmap, XpRect(0, 0, w / 2, h / 2), kRed);
        Paint(pixmap, XpRect(w / 2, 0, w, h / 2), kGreen);
        Paint(pixmap, XpRect(0, h / 2, w / 2, h), kBlue);
        Paint(pixmap, XpRect(w / 2, h / 2, w, h), kWhite);
    }
}

// What the window shows at a point of `view` (bottom-up view coordinates),
// read back without drawing.
Rgb Shown(NSView* view, NSPoint point) {
    XpAutoreleasePool pool;
    const NSRect one = NSMakeRect(point.x, point.y, 1, 1);
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:one];
    if (rep == nil) return Rgb{-1, -1, -1};
    [view cacheDisplayInRect:one toBitmapImageRep:rep];
    NSColor* color = [[rep colorAtX:0 y:0] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    if (color == nil) return Rgb{-1, -1, -1};
    return Rgb{static_cast<int>([color redComponent] * 255 + 0.5), static_cast<int>([color greenComponent] * 255 + 0.5),
               static_cast<int>([color blueComponent] * 255 + 0.5)};
}

// A window holding one pane as the image window's layout makes it: a scroll
// view of `cls` without border, a container, the pane.
struct PaneWindow {
    NSWindow* window = nil;
    MainImageView* scroll = nil;
    ZmView* view = nil;
    MyDocumentMembers members;

    PaneWindow(Class cls, NSRect content, Class paneClass = Nil) {
        window = [[NSWindow alloc] initWithContentRect:content
                                             styleMask:NSTitledWindowMask | NSClosableWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [window setReleasedWhenClosed:NO];
        scroll = [[[cls alloc] initWithFrame:NSMakeRect(0, 0, content.size.width, content.size.height)] autorelease];
        [scroll setHasVerticalScroller:YES];
        [scroll setHasHorizontalScroller:YES];
        [scroll setBorderType:NSNoBorder];
        const NSSize size = [scroll contentSize];
        NSView* container = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, size.width, size.height)] autorelease];
        Class pane = paneClass != Nil ? paneClass : [ZmView class];
        view = [[[pane alloc] initWithFrame:[container bounds]] autorelease];
        [container addSubview:view];
        [scroll setDocumentView:container];
        [scroll _setView:view];
        [[window contentView] addSubview:scroll];
        [window orderFront:nil];
    }
    ~PaneWindow() {
        [window close];
        [window release];
        zmtest::DrainEvents();
    }
    void Show(const XpSharedPtr<ZfDocument>& document) {
        members.m_pDocument = document;
        [view _initialize:&members];
    }
    bool WaitForFrame(NSRect frame) {
        return zmtest::RunUntil([&] { return NSEqualRects([view frame], frame) ? true : false; });
    }
    PaneWindow(const PaneWindow&) = delete;
    PaneWindow& operator=(const PaneWindow&) = delete;
};

using zmtest::MouseEvent;

class ZmViewGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        static bool loaded = false;
        if (!loaded) {
            ASSERT_NE(nil, zmtest::LoadMainLayout());
            loaded = true;
        }
        ASSERT_NE(nullptr, ZfGetApplication());
        ASSERT_NE(nullptr, ZfGetDocumentController());
        ZfGetApplication()->GetOperationSettings()->SetTool(zfToolHand);
    }

    // Each document a test built is closed as the application closes one:
    // its finished conversions and histogram stay with its images and hold
    // the document until then.
    void TearDown() override {
        for (const XpSharedPtr<ZfDocument>& document : m_documents)
            EXPECT_EQ(0, ZfGetDocumentController()->CloseDocument(document));
        m_documents.clear();
    }

    XpSharedPtr<ZfDocument> Build(const zftest::PaneDocument& shape) {
        XpSharedPtr<ZfDocument> document = zftest::BuildPaneDocument(shape);
        m_documents.push_back(document);
        PaintQuadrants(document);
        return document;
    }

    XpSharedPtr<ZfDocument> Quadrants(int width, int height) {
        zftest::PaneDocument shape;
        shape.width = width;
        shape.height = height;
        shape.visible = XpRect(0, 0, width, height);
        return Build(shape);
    }

    static void SetZoom(const XpSharedPtr<ZfDocument>& document, double zoom) {
        ASSERT_EQ(0, ZfGetDocumentController()->SetZoom(document, zoom));
    }

    // The pane shows a quadrant document of width x height, asked for at
    // zoom 1 (the caller waits for the pane's frame).
    XpSharedPtr<ZfDocument> ShowQuadrantsAtZoomOne(PaneWindow& pane, int width, int height) {
        XpSharedPtr<ZfDocument> document = Quadrants(width, height);
        pane.Show(document);
        EXPECT_EQ(0, ZfGetDocumentController()->SetZoom(document, 1.0));
        return document;
    }

    // The colour of each quadrant of an image shown in `frame` of the
    // container, probed a quarter in from each corner.
    static void ExpectQuadrants(ZmView* view, const char* what) {
        const NSRect b = [view bounds];
        const CGFloat x0 = b.size.width / 4, x1 = b.size.width * 3 / 4;
        const CGFloat yTop = b.size.height * 3 / 4, yBottom = b.size.height / 4;
        EXPECT_EQ(kRed, Shown(view, NSMakePoint(x0, yTop))) << what;
        EXPECT_EQ(kGreen, Shown(view, NSMakePoint(x1, yTop))) << what;
        EXPECT_EQ(kBlue, Shown(view, NSMakePoint(x0, yBottom))) << what;
        EXPECT_EQ(kWhite, Shown(view, NSMakePoint(x1, yBottom))) << what;
    }

    std::vector<XpSharedPtr<ZfDocument>> m_documents;
};

TEST_F(ZmViewGui, DrawsTheDisplayPixmapAtFullAndQuarterZoomCentredWithoutBars) {
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    XpSharedPtr<ZfDocument> document = ShowQuadrantsAtZoomOne(pane, 200, 160);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(100, 70, 200, 160)));
    EXPECT_FALSE([pane.scroll hasHorizontalScroller]);
    EXPECT_FALSE([pane.scroll hasVerticalScroller]);
    [pane.scroll display];
    ExpectQuadrants(pane.view, "zoom 1");
    // Outside the image, the container shows no image pixels.
    EXPECT_NE(kBlue, Shown([pane.scroll documentView], NSMakePoint(50, 80)));

    // A quarter: the reduced level (50 x 40) one to one.
    SetZoom(document, 0.25);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(175, 130, 50, 40)));
    EXPECT_EQ(1, [pane.view _testViewImage]->ChooseDisplayLevel());
    [pane.scroll display];
    ExpectQuadrants(pane.view, "zoom 0.25");
}

TEST_F(ZmViewGui, FinishedAreaRedrawsOnlyItsOwnRectangle) {
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    XpSharedPtr<ZfDocument> document = ShowQuadrantsAtZoomOne(pane, 200, 160);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(100, 70, 200, 160)));
    [pane.scroll display];
    ExpectQuadrants(pane.view, "before");

    // The top-left tile converts again (the pixmap is incomplete meanwhile),
    // and the bottom-right one changes without telling anyone.
    XpSharedPtr<ZfPixmap> display = document->GetImage(kZfWorkingImage)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    display->GetTileArray()[0]->Invalidate();
    Paint(display, XpRect(0, 0, 100, 80), kYellow);
    Paint(display, XpRect(100, 80, 200, 160), kGreen);
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
        document, zfNotifyImageUpdated,
        XpSharedPtr<ZfObject>(new ZfUpdateRect(3, XpRect(0, 0, 100, 80), XpRect(0, 0, 100, 80))), false, true)));

    ASSERT_TRUE(zmtest::RunUntil([&] { return Shown(pane.view, NSMakePoint(50, 120)) == kYellow; }));
    EXPECT_EQ(kWhite, Shown(pane.view, NSMakePoint(150, 40)));  // not redrawn
    EXPECT_EQ(kGreen, Shown(pane.view, NSMakePoint(150, 120)));

    // The last tile done: the whole view follows.
    display->GetTileArray()[0]->Validate();
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
        document, zfNotifyImageUpdated,
        XpSharedPtr<ZfObject>(new ZfUpdateRect(3, XpRect(0, 0, 100, 80), XpRect(0, 0, 100, 80))), false, true)));
    ASSERT_TRUE(zmtest::RunUntil([&] { return Shown(pane.view, NSMakePoint(150, 40)) == kGreen; }));
}

// Finished areas that come in together far apart (here opposite corners),
// and a view elsewhere in the window asking for a redraw at the same time
// (as the progress bar below the image does at every finished area): the
// pane redraws each area on its own, never the box around them all, and
// every area reaches the screen.
TEST_F(ZmViewGui, FinishedAreasFarApartAreRedrawnEachOnItsOwn) {
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300), [ZmRecordingView class]);
    std::vector<NSRect> drawn;
    static_cast<ZmRecordingView*>(pane.view)->m_drawn = &drawn;
    // The pane above, another view below it.
    [pane.scroll setFrame:NSMakeRect(0, 60, 400, 240)];
    NSView* below = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 400, 40)] autorelease];
    [[pane.window contentView] addSubview:below];
    XpSharedPtr<ZfDocument> document = ShowQuadrantsAtZoomOne(pane, 200, 160);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(100, 40, 200, 160)));
    [pane.scroll display];
    ExpectQuadrants(pane.view, "before");

    // The top-left and the bottom-right tile develop again (the pixmap is
    // incomplete meanwhile); both are done in the same turn.
    XpSharedPtr<ZfPixmap> display = document->GetImage(kZfWorkingImage)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    display->GetTileArray()[0]->Invalidate();
    Paint(display, XpRect(0, 0, 100, 80), kYellow);
    Paint(display, XpRect(100, 80, 200, 160), kGreen);
    drawn.clear();
    [below setNeedsDisplay:YES];
    [pane.view _imageUpdated:[NSValue valueWithRect:NSMakeRect(0, 0, 100, 80)]];
    [pane.view _imageUpdated:[NSValue valueWithRect:NSMakeRect(100, 80, 100, 80)]];
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return Shown(pane.view, NSMakePoint(50, 120)) == kYellow && Shown(pane.view, NSMakePoint(150, 40)) == kGreen;
    }));
    // Each redraw of the pane lies within one finished area (grown by a
    // point): the top-left one (view y 78 to 160) or the bottom-right one
    // (view y 0 to 81).
    const NSRect topLeft = NSMakeRect(0, 78, 101, 82), bottomRight = NSMakeRect(99, 0, 101, 81);
    ASSERT_FALSE(drawn.empty());
    for (const NSRect& r : drawn) {
        if (NSWidth(r) <= 1 && NSHeight(r) <= 1) continue;  // a probe of the read-back
        EXPECT_TRUE(NSContainsRect(topLeft, r) || NSContainsRect(bottomRight, r))
            << r.origin.x << "," << r.origin.y << " " << r.size.width << "x" << r.size.height;
    }
    static_cast<ZmRecordingView*>(pane.view)->m_drawn = nullptr;
}

TEST_F(ZmViewGui, SecondPaneDrawsOnlyInTheTwoPaneDisplay) {
    PaneWindow pane([SubImageView class], NSMakeRect(100, 100, 400, 300));
    zftest::PaneDocument shape;
    shape.width = 200;
    shape.height = 160;
    shape.zoom = 1.0;
    shape.visible = XpRect(0, 0, 200, 160);
    shape.twoPane = true;  // the second image shares the first one's pixmaps
    XpSharedPtr<ZfDocument> document = Build(shape);
    document->GetViewSettings()->SetTwoPane(false);
    pane.Show(document);
    EXPECT_EQ(1, [pane.view _testViewImage]->GetPane());
    EXPECT_TRUE([pane.scroll isHidden]);

    [pane.scroll setHidden:NO];
    [pane.view setFrame:NSMakeRect(0, 0, 200, 160)];
    [pane.scroll display];
    EXPECT_NE(kRed, Shown(pane.view, NSMakePoint(50, 120)));
    EXPECT_NE(kWhite, Shown(pane.view, NSMakePoint(150, 40)));

    document->GetViewSettings()->SetTwoPane(true);
    [pane.scroll display];
    ExpectQuadrants(pane.view, "two panes");
}

TEST_F(ZmViewGui, ImageBelowOnePointDrawsNothing) {
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    zftest::PaneDocument shape;
    shape.width = 1;
    shape.height = 1;
    shape.levels = {3};
    shape.visible = XpRect(0, 0, 1, 1);
    XpSharedPtr<ZfDocument> document = Build(shape);  // the one pixel is white
    pane.Show(document);
    SetZoom(document, 0.125);
    ASSERT_TRUE(zmtest::RunUntil([&] { return document->GetViewSettings()->GetZoom() == 0.125; }));
    zmtest::DrainEvents();
    EXPECT_EQ(0, [pane.view _testViewImage]->GetScaledImageSize().w);
    // Bounds below one point: nothing is drawn, nothing divides by zero.
    [pane.view setFrame:NSMakeRect(10, 10, 0.5, 0.5)];
    [pane.view lockFocus];
    [pane.view drawRect:NSMakeRect(0, 0, 0.5, 0.5)];
    [pane.view unlockFocus];
    [pane.view setFrame:NSMakeRect(10, 10, 40, 40)];
    [pane.view setBounds:NSMakeRect(0, 0, 0.5, 0.5)];
    [pane.scroll display];
    EXPECT_NE(kWhite, Shown([pane.scroll documentView], NSMakePoint(30, 30)));
}

TEST_F(ZmViewGui, HandDragScrollsAndStopsAtTheImageEdge) {
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    XpSharedPtr<ZfDocument> document = ShowQuadrantsAtZoomOne(pane, 800, 600);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(0, 0, 800, 600)));
    ASSERT_TRUE([pane.scroll hasHorizontalScroller]);
    ASSERT_TRUE([pane.scroll hasVerticalScroller]);
    ZmView* view = pane.view;
    const NSRect start = [view visibleRect];
    // The zoom keeps the centre of the image in the middle of the window,
    // and the document's visible rectangle is the one shown.
    EXPECT_TRUE(NSPointInRect(NSMakePoint(400, 300), NSInsetRect(start, 150, 100)))
        << NSStringFromRect(start).UTF8String;
    XpRect shown;
    [view currentVisibleRect:&shown];
    EXPECT_EQ(shown, document->GetViewSettings()->GetVisibleRect());

    // Dragged 30 left and 20 up: the image follows the hand.
    const NSPoint down = NSMakePoint(NSMidX(start), NSMidY(start));
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, down)];
    EXPECT_EQ(kZmCursorHandClose, [view _testCursor]);
    [view mouseDragged:MouseEvent(NSLeftMouseDragged, view, NSMakePoint(down.x - 30, down.y + 20))];
    NSRect moved = [view visibleRect];
    EXPECT_EQ(start.origin.x + 30, moved.origin.x);
    EXPECT_EQ(start.origin.y - 20, moved.origin.y);
    // Far beyond the top-left corner: the scroll stops at the right and
    // bottom edges of the image.
    [view mouseDragged:MouseEvent(NSLeftMouseDragged, view, NSMakePoint(down.x - 5000, down.y + 5000))];
    moved = [view visibleRect];
    EXPECT_EQ(800 - moved.size.width, moved.origin.x);
    EXPECT_EQ(0, moved.origin.y);
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, NSMakePoint(down.x - 5000, down.y + 5000))];
    EXPECT_EQ(kZmCursorHandOpen, [view _testCursor]);

    // The document learns the new visible rectangle: the bottom-right
    // corner of the image.
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const XpRect v = document->GetViewSettings()->GetVisibleRect();
        return v.right == 800 && v.bottom == 600;
    }));
}

TEST_F(ZmViewGui, ZoomAndAreaToolsActOnMouseUp) {
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    XpSharedPtr<ZfDocument> document = ShowQuadrantsAtZoomOne(pane, 200, 160);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(100, 70, 200, 160)));
    ZmView* view = pane.view;
    ZfGetApplication()->GetOperationSettings()->SetTool(zfToolZoom);

    // A click zooms one step in, with the zoom-out key (Control) one step out.
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, NSMakePoint(50, 50))];
    EXPECT_EQ(kZmCursorZoomIn, [view _testCursor]);
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, NSMakePoint(50, 50))];
    EXPECT_EQ(2.0, document->GetViewSettings()->GetZoom());
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(0, 0, 400, 320)));
    const NSPoint middle = NSMakePoint(NSMidX([view visibleRect]), NSMidY([view visibleRect]));
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, middle, platform_layer::kZoomOutClickMask)];
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, middle, platform_layer::kZoomOutClickMask)];
    EXPECT_EQ(1.0, document->GetViewSettings()->GetZoom());
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(100, 70, 200, 160)));

    // The area tool: a drag selects (in image coordinates), a click clears.
    ZfGetApplication()->GetOperationSettings()->SetTool(zfToolAreaSelect);
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, NSMakePoint(10, 150))];
    [view mouseDragged:MouseEvent(NSLeftMouseDragged, view, NSMakePoint(60, 110))];
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, NSMakePoint(60, 110))];
    ASSERT_TRUE(document->GetSelection()->IsActiveFor(kZfWorkingImage));
    EXPECT_EQ(XpRect(10, 9, 60, 49), document->GetSelection()->GetRect());
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, NSMakePoint(30, 30))];
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, NSMakePoint(30, 30))];
    EXPECT_FALSE(document->GetSelection()->IsActiveFor(kZfWorkingImage));
    ZfGetApplication()->GetOperationSettings()->SetTool(zfToolHand);
}

// GNUstep takes a cursor's hot spot as AppKit does, x from the left and y
// from the top of the image: the X server reports the same point.
TEST_F(ZmViewGui, CursorHotSpotCountsFromTheTopLeft) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "the X server has no XFixes extension";
    }
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    XpSharedPtr<ZfDocument> document = Quadrants(200, 160);
    pane.Show(document);
    // The pointer over the window.
    const NSRect frame = [pane.window frame];
    const NSRect screen = [[NSScreen mainScreen] frame];
    const int x = static_cast<int>(NSMidX(frame));
    const int y = static_cast<int>(screen.size.height - NSMidY(frame));
    ASSERT_EQ(0, zmtest::RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}));
    for (int index : {kZmCursorColorPickup, kZmCursorZoomIn}) {
        const ZmCursorEntry& entry = ZmCursorEntryAt(index);
        NSImage* image = [NSImage imageNamed:[NSString stringWithUTF8String:entry.image]];
        ASSERT_NE(nil, image) << entry.image;
        NSCursor* cursor = [[[NSCursor alloc] initWithImage:image
                                                    hotSpot:NSMakePoint(entry.hotX, entry.hotY)] autorelease];
        [cursor set];
        zmtest::DrainEvents();
        bool seen = false;
        ASSERT_TRUE(zmtest::RunUntil([&] {
            XFixesCursorImage* shown = XFixesGetCursorImage(display);
            if (shown == nullptr) return false;
            seen = shown->width == 16 && shown->xhot == entry.hotX && shown->yhot == entry.hotY;
            XFree(shown);
            return seen;
        })) << entry.image;
    }
    XCloseDisplay(display);
}

// The X screen's pixel under a pixel of the view (column, row from the
// view's top): where the window puts it, by geometry alone.
struct ScreenPixel {
    int x = 0, y = 0;
};

ScreenPixel OnScreen(NSView* view, int column, int row) {
    const NSRect part = NSMakeRect(column, [view bounds].size.height - row - 1, 1, 1);
    const NSRect inWindow = [view convertRect:part toView:nil];
    const NSPoint origin = [[view window] convertBaseToScreen:inWindow.origin];
    const CGFloat screenHeight = NSHeight([[NSScreen mainScreen] frame]);
    ScreenPixel p;
    p.x = static_cast<int>(std::lround(origin.x));
    p.y = static_cast<int>(std::lround(screenHeight - origin.y - 1));
    return p;
}

Rgb ScreenColor(Display* display, const ScreenPixel& p) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return Rgb{-1, -1, -1};
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const Rgb c{static_cast<int>((pixel & image->red_mask) >> 16), static_cast<int>((pixel & image->green_mask) >> 8),
                static_cast<int>(pixel & image->blue_mask)};
    XDestroyImage(image);
    return c;
}

bool MovePointer(const ScreenPixel& p) {
    return zmtest::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}) == 0;
}

// The last pixel the read-out of pane 0 asked for, as "x, y"; "none"
// before any.
std::string LastAsked(zftest::PayloadCatcher& asked) {
    const std::vector<XpSharedPtr<ZfObject>> payloads = asked.Payloads();
    for (size_t i = payloads.size(); i-- > 0;) {
        const auto* point = dynamic_cast<const ZfPointImage*>(payloads[i].get());
        if (point != nullptr && point->m_pane == 0)
            return std::to_string(point->m_x) + ", " + std::to_string(point->m_y);
    }
    return "none";
}

std::string Pixel(long x, long y) { return std::to_string(x) + ", " + std::to_string(y); }

// Waits for the read-out to ask for a pixel after the `before` requests
// seen so far, and for the last one to be `expected`.
bool AskedAfter(zftest::PayloadCatcher& asked, size_t before, const std::string& expected) {
    return zmtest::RunUntil([&] { return asked.Payloads().size() > before && LastAsked(asked) == expected; });
}

// Observes the framework's notifications for its lifetime.
class Observing {
public:
    explicit Observing(IZfNotificationObserver* observer) : m_observer(observer) {
        ZfGetNotificationManager()->AddObserver(observer);
    }
    ~Observing() { (void)ZfGetNotificationManager()->RemoveObserver(m_observer); }
    Observing(const Observing&) = delete;
    Observing& operator=(const Observing&) = delete;

private:
    IZfNotificationObserver* m_observer;
};

// The read-out names the image pixel the pointer is over: checked against
// the colour the X server shows under the pointer at the red / blue edge of
// the quadrants (image rows 199 and 200), at 100 % and at 200 %, and kept
// up to date when a scroll or a zoom moves the image under a pointer that
// does not move.
TEST_F(ZmViewGui, PixelReadOutNamesThePixelUnderThePointer) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    std::unique_ptr<Display, int (*)(Display*)> closing(display, &XCloseDisplay);
    PaneWindow pane([MainImageView class], NSMakeRect(100, 100, 400, 300));
    [pane.window setAcceptsMouseMovedEvents:YES];
    XpSharedPtr<ZfDocument> document = ShowQuadrantsAtZoomOne(pane, 600, 400);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(0, 0, 600, 400)));
    ZmView* view = pane.view;
    zftest::PayloadCatcher asked(zfNotifyPixelInfoRequest);
    Observing observing(&asked);

    // Shown rows of the view, top-down, and a column in the left half.
    XpRect shown;
    [view currentVisibleRect:&shown];
    const int column = shown.left + 20;
    ASSERT_LT(column, 300);
    struct Row {
        int row;  // of the view (and of the image at 100 %)
        Rgb color;
    } const rows[] = {{200, kBlue}, {199, kRed}, {shown.top, kRed}, {shown.bottom - 1, kBlue}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        ASSERT_TRUE(r.row >= shown.top && r.row < shown.bottom);
        const ScreenPixel p = OnScreen(view, column, r.row);
        ASSERT_TRUE(zmtest::RunUntil([&] {
            [pane.scroll display];
            return ScreenColor(display, p) == r.color;
        })) << "the screen shows " << ScreenColor(display, p);
        const size_t before = asked.Payloads().size();
        ASSERT_TRUE(MovePointer(p));
        EXPECT_TRUE(AskedAfter(asked, before, Pixel(column, r.row))) << LastAsked(asked);
    }

    // The image scrolled 15 to the left and 25 up under the pointer (left
    // at the last row of the table): the read-out follows.
    const ScreenPixel rest = OnScreen(view, column, shown.bottom - 1);
    const NSRect visible = [view visibleRect];
    size_t before = asked.Payloads().size();
    [view scrollPoint:NSMakePoint(visible.origin.x + 15, visible.origin.y - 25)];
    EXPECT_TRUE(AskedAfter(asked, before, Pixel(column + 15, shown.bottom - 1 + 25))) << LastAsked(asked);

    // 200 %: each image pixel covers two view pixels. After the zoom the
    // read-out names the pixel now under the pointer at rest; then the
    // pointer goes to the view rows either side of the red / blue edge.
    before = asked.Payloads().size();
    SetZoom(document, 2.0);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [view bounds].size.height == 800; }));
    zmtest::DrainEvents();
    const ScreenPixel top = OnScreen(view, 0, 0);
    const int restColumn = rest.x - top.x, restRow = rest.y - top.y;
    EXPECT_TRUE(AskedAfter(asked, before, Pixel(restColumn / 2, restRow / 2)))
        << LastAsked(asked) << " for the view pixel " << Pixel(restColumn, restRow);
    // The edge brought to the middle of the pane, with a column of the left
    // half.
    const NSRect seen = [view visibleRect];
    [view scrollPoint:NSMakePoint(std::floor(200 - NSWidth(seen) / 2), std::floor(400 - NSHeight(seen) / 2))];
    [view currentVisibleRect:&shown];
    const int wide = shown.left + 21;  // an odd column
    struct Zoomed {
        int row;  // of the view
        Rgb color;
        long imageRow;
    } const zoomed[] = {{401, kBlue, 200}, {399, kRed, 199}, {400, kBlue, 200}};
    for (const Zoomed& z : zoomed) {
        SCOPED_TRACE(z.row);
        ASSERT_TRUE(z.row >= shown.top && z.row < shown.bottom && wide < 600)
            << shown.left << ", " << shown.top << " - " << shown.right << ", " << shown.bottom;
        const ScreenPixel p = OnScreen(view, wide, z.row);
        ASSERT_TRUE(zmtest::RunUntil([&] {
            [pane.scroll display];
            return ScreenColor(display, p) == z.color;
        })) << "the screen shows " << ScreenColor(display, p);
        before = asked.Payloads().size();
        ASSERT_TRUE(MovePointer(p));
        EXPECT_TRUE(AskedAfter(asked, before, Pixel(wide / 2, z.imageRow))) << LastAsked(asked);
    }
    EXPECT_TRUE(MovePointer(ScreenPixel{0, 0}));
}

// A raw image is developed again three times while the pane draws its
// full-size display over and over: the quick preview (the smaller display
// scaled up) and the real tiles are written into the same pixmap the pane
// reads. Under the thread sanitizer any unordered write of one pixel by two
// workers, or a write the pane's read is not ordered with, ends the test.
TEST_F(ZmViewGui, RawImageDevelopedAgainWhileThePaneDraws) {
    xptest::TempDir dir;
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = 7;
    // A picture of 640 x 480: the mosaic less the border development
    // leaves (8 columns and 6 rows on each side).
    plan.width = 640 + 16;
    plan.height = 480 + 12;
    const std::string path = dir.file("large.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    int error = -1;
    XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(XpString(path.c_str()), &error);
    ASSERT_NE(nullptr, document.get());
    ASSERT_EQ(0, error);
    ASSERT_TRUE(zmtest::RunUntil([&] { return document->IsLoaded(); }));

    PaneWindow pane([MainImageView class], NSMakeRect(0, 0, 700, 520));
    pane.Show(document);
    SetZoom(document, 1.0);
    ASSERT_TRUE(pane.WaitForFrame(NSMakeRect(30, 20, 640, 480)));
    ZfViewImage* model = [pane.view _testViewImage];
    ASSERT_TRUE(zmtest::RunUntil([&] {
        [pane.scroll display];
        return zmtest::DisplayDeveloped(document);
    }));
    for (float exposure : {0.7f, -0.4f, 1.1f}) {
        std::unique_ptr<ZfDevelopmentParameters> target(
            document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Clone());
        target->GetCurrentAdjuster()->m_exposure = exposure;
        ZfExecuteCommand(XpSharedPtr<ZfCommand>(
            new ZfCommandDevelopment(document, zfCommandKindExposure, std::move(target))));
        ASSERT_TRUE(zmtest::RunUntil([&] {
            [pane.scroll display];
            return zmtest::DisplayDeveloped(document);
        })) << exposure;
        EXPECT_EQ(3, model->ChooseDisplayLevel());
    }
    ASSERT_EQ(0, ZfGetDocumentController()->CloseDocument(document));
}

} // namespace
