// The image pane's arithmetic, case by case: coordinate conversions, the
// drawn part of the display pixmap, centring with and without scroll bars,
// finished-area redraw rectangles and the pieces the waiting ones are
// redrawn in, the hand's clamped scroll origin, the
// band's edges, the cursor choice and the mouse-up dispatch.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <vector>

#include "ZfOperationSettings.h"
#include "ZfViewSettings.h"
#include "ZmTestKit.h"
#include "ZmViewGeometry.h"

namespace {

using zmtest::SameRect;
using zmtest::SameXpRect;

TEST(ZmViewGeometry, ViewCoordinatesBecomeTopDownWholeNumbers) {
    // A 100-point-high view: the pointer over its top row has y = 100, over
    // its bottom row (row 99) y = 1.
    struct PointCase {
        NSPoint point;
        long x, y;
    } const points[] = {
        {{0, 100}, 0, 0}, {{0, 1}, 0, 99}, {{10.7, 20.2}, 10, 79}, {{99.9, 99.5}, 99, 0}, {{5, 80}, 5, 20},
    };
    for (const PointCase& c : points) {
        const XpPointTemplate<long> p = ZmPointerPixel(c.point, 100);
        EXPECT_EQ(c.x, p.x) << c.point.x;
        EXPECT_EQ(c.y, p.y) << c.point.y;
    }
    struct RectCase {
        NSRect view;
        XpRect topDown;
    } const rects[] = {
        {NSMakeRect(0, 0, 100, 100), XpRect(0, 0, 100, 100)},
        {NSMakeRect(10, 20, 30, 40), XpRect(10, 40, 40, 80)},
        {NSMakeRect(0, 90, 5, 10), XpRect(0, 0, 5, 10)},
        {NSMakeRect(1.5, 2.5, 3.25, 4.75), XpRect(1, 92, 4, 97)},
    };
    for (const RectCase& c : rects) EXPECT_TRUE(SameXpRect(c.topDown, ZmTopDownRect(c.view, 100)));
    // A selection (top-down) is drawn one row lower than the plain inverse.
    EXPECT_TRUE(SameRect(NSMakeRect(10, 59, 30, 40), ZmBandRectOfTopDown(XpRect(10, 0, 40, 40), 100)));
}

TEST(ZmViewGeometry, SourceRectangleScalesTheDirtyRectangleIntoThePixmap) {
    struct Case {
        const char* what;
        NSRect dirty;
        XpRect level;
        int bw, bh, pixmapHeight;
        NSRect source;
    } const cases[] = {
        {"zoom 1, whole", NSMakeRect(0, 0, 600, 400), XpRect(0, 0, 600, 400), 600, 400, 400,
         NSMakeRect(0, 0, 600, 400)},
        {"zoom 1, part", NSMakeRect(100, 50, 200, 100), XpRect(0, 0, 600, 400), 600, 400, 400,
         NSMakeRect(100, 50, 200, 100)},
        {"zoom 1/4 of a full-size pixmap", NSMakeRect(10, 20, 30, 40), XpRect(0, 0, 600, 400), 150, 100, 400,
         NSMakeRect(40, 80, 120, 160)},
        {"one point at zoom 1/4", NSMakeRect(3, 1, 1, 1), XpRect(0, 0, 600, 400), 150, 100, 400,
         NSMakeRect(12, 4, 4, 4)},
        {"zoom 4", NSMakeRect(8, 8, 16, 16), XpRect(0, 0, 50, 40), 200, 160, 40, NSMakeRect(2, 2, 4, 4)},
        // Odd points of a magnified image are half pixels of the pixmap, not
        // rounded: a rectangle starting there draws each pixel where the
        // whole view draws it.
        {"zoom 2, odd edges", NSMakeRect(3, 5, 7, 9), XpRect(0, 0, 50, 40), 100, 80, 40,
         NSMakeRect(1.5, 2.5, 3.5, 4.5)},
        {"zoom 4, odd edges", NSMakeRect(1, 3, 2, 6), XpRect(0, 0, 50, 40), 200, 160, 40,
         NSMakeRect(0.25, 0.75, 0.5, 1.5)},
        // The image rectangle inside a larger pixmap: x from its left, y
        // (bottom-up) from the pixmap's height less its bottom.
        {"image rectangle with a border", NSMakeRect(0, 0, 10, 10), XpRect(4, 2, 104, 82), 100, 80, 90,
         NSMakeRect(4, 8, 10, 10)},
    };
    for (const Case& c : cases) {
        NSRect source = NSZeroRect;
        ASSERT_TRUE(ZmSourceRect(c.dirty, c.level, c.bw, c.bh, c.pixmapHeight, &source)) << c.what;
        EXPECT_TRUE(SameRect(c.source, source)) << c.what;
    }
    // An image scaled below one point (1 x 1 at 12.5 %): nothing to draw, no
    // division by zero.
    NSRect untouched = NSMakeRect(1, 2, 3, 4);
    EXPECT_FALSE(ZmSourceRect(NSMakeRect(0, 0, 1, 1), XpRect(0, 0, 1, 1), 0, 0, 1, &untouched));
    EXPECT_FALSE(ZmSourceRect(NSMakeRect(0, 0, 1, 1), XpRect(0, 0, 9, 1), 1, 0, 1, &untouched));
    EXPECT_TRUE(SameRect(NSMakeRect(1, 2, 3, 4), untouched));
}

TEST(ZmViewGeometry, CentringChoosesScrollBarsContainerAndOrigin) {
    // Content 500 x 400 without bars, 485 x 385 with both.
    const NSSize bare = NSMakeSize(500, 400), barred = NSMakeSize(485, 385);
    struct Case {
        const char* what;
        int w, h;
        bool horizontal, vertical;
        NSSize container;
        NSPoint origin;
    } const cases[] = {
        {"smaller: centred, no bars", 301, 200, false, false, {500, 400}, {99, 100}},
        {"exactly the room", 500, 400, false, false, {500, 400}, {0, 0}},
        {"wider only", 800, 300, true, false, {800, 385}, {0, 42}},
        {"higher only", 300, 900, false, true, {485, 900}, {92, 0}},
        {"both", 1000, 900, true, true, {1000, 900}, {0, 0}},
        // The vertical bar leaves 485 across: the horizontal one follows.
        {"vertical forces horizontal", 490, 600, true, true, {490, 600}, {0, 0}},
        // The horizontal bar leaves 385 down: the vertical one follows.
        {"horizontal forces vertical", 700, 390, true, true, {700, 390}, {0, 0}},
        {"higher, narrow enough", 485, 600, false, true, {485, 600}, {0, 0}},
    };
    for (const Case& c : cases) {
        const ZmCentring r = ZmCentre(bare, barred, c.w, c.h);
        EXPECT_EQ(c.horizontal, r.horizontal) << c.what;
        EXPECT_EQ(c.vertical, r.vertical) << c.what;
        EXPECT_TRUE(NSEqualSizes(c.container, r.container)) << c.what << ": " << r.container.width << " x "
                                                            << r.container.height;
        EXPECT_TRUE(NSEqualPoints(c.origin, r.origin)) << c.what << ": " << r.origin.x << ", " << r.origin.y;
    }
}

TEST(ZmViewGeometry, ScrollPointShowsTheVisibleRectangle) {
    const XpRect image(10, 20, 610, 420);  // full size, origin not at 0
    const XpRect visible(110, 120, 310, 320);
    // At zoom 0.5: left (110 - 10) / 2 = 50; bottom (320 - 20) / 2 = 150
    // from the top of a 200-high view, so 50 bottom-up.
    EXPECT_TRUE(NSEqualPoints(NSMakePoint(50, 50), ZmScrollPoint(visible, image, 0.5, 200, true, true)));
    EXPECT_TRUE(NSEqualPoints(NSMakePoint(0, 50), ZmScrollPoint(visible, image, 0.5, 200, false, true)));
    EXPECT_TRUE(NSEqualPoints(NSMakePoint(50, 0), ZmScrollPoint(visible, image, 0.5, 200, true, false)));
    // 0.5 is added before truncating: (321 - 20) / 2 = 150.5 -> 151.
    EXPECT_TRUE(NSEqualPoints(NSMakePoint(50, 49),
                              ZmScrollPoint(XpRect(110, 120, 310, 321), image, 0.5, 200, true, true)));
}

TEST(ZmViewGeometry, FinishedAreaRedrawsItsGrownRectangleWhereItIsShown) {
    const XpRect image(0, 0, 800, 600);
    const XpSize scaled(400, 300);  // zoom 0.5, H = 300
    const XpRect everything(0, 0, 400, 300);
    struct Case {
        const char* what;
        XpRect update;
        XpRect visible;
        bool redraws;
        NSRect redraw;
    } const cases[] = {
        // {50, 25, 100, 75} grown to {49, 24, 101, 76}: bottom-up y =
        // 300 - 76 - 1, height 52 + 1.
        {"inside", XpRect(100, 50, 200, 150), everything, true, NSMakeRect(49, 223, 52, 53)},
        {"cut at the image", XpRect(0, 0, 20, 20), everything, true, NSMakeRect(0, 288, 11, 12)},
        {"cut at the visible part", XpRect(100, 50, 200, 150), XpRect(60, 0, 400, 300), true,
         NSMakeRect(60, 223, 41, 53)},
        {"outside the visible part", XpRect(100, 50, 200, 150), XpRect(200, 200, 400, 300), false, NSZeroRect},
        {"empty area grown stays on the image", XpRect(800, 600, 800, 600), everything, true,
         NSMakeRect(399, -1, 1, 2)},
    };
    for (const Case& c : cases) {
        NSRect redraw = NSZeroRect;
        EXPECT_EQ(c.redraws, ZmUpdateRedrawRect(c.update, image, 0.5, scaled, c.visible, &redraw)) << c.what;
        if (c.redraws) {
            EXPECT_TRUE(SameRect(c.redraw, redraw)) << c.what;
        }
    }
    // The image rectangle's origin is taken off first.
    NSRect redraw = NSZeroRect;
    ASSERT_TRUE(ZmUpdateRedrawRect(XpRect(110, 20, 120, 30), XpRect(100, 10, 300, 210), 1.0, XpSize(200, 200),
                                   XpRect(0, 0, 200, 200), &redraw));
    EXPECT_TRUE(SameRect(NSMakeRect(9, 178, 12, 13), redraw));
}

// Finished areas as tiles of a 300 x 200 view in a grid of 100 x 100
// (bottom-up), waiting to be redrawn a piece at a time.
TEST(ZmViewGeometry, WaitingAreasAreTakenAsPiecesOfSideBySideAreasWithinTheirSize) {
    struct Case {
        const char* what;
        std::vector<NSRect> added;
        double pieceArea;
        std::vector<NSRect> pieces;  // in the order taken, until none waits
    } const cases[] = {
        {"one row of three joins into one piece", {{0, 100, 100, 100}, {100, 100, 100, 100}, {200, 100, 100, 100}},
         1e9, {{0, 100, 300, 100}}},
        {"diagonal neighbours stay apart (their box holds two more tiles)",
         {{0, 100, 100, 100}, {100, 0, 100, 100}}, 1e9, {{0, 100, 100, 100}, {100, 0, 100, 100}}},
        {"a column joins too, the oldest first", {{200, 0, 100, 100}, {0, 0, 100, 100}, {200, 100, 100, 100}}, 1e9,
         {{200, 0, 100, 200}, {0, 0, 100, 100}}},
        {"no piece grows past its size", {{0, 0, 100, 100}, {100, 0, 100, 100}, {200, 0, 100, 100}}, 20000,
         {{0, 0, 200, 100}, {200, 0, 100, 100}}},
        {"an area larger than a piece goes by its top rows", {{0, 0, 300, 200}}, 30000,
         {{0, 100, 300, 100}, {0, 0, 300, 100}}},
        {"rows are whole points, at least one", {{0, 0, 300, 2}}, 100, {{0, 1, 300, 1}, {0, 0, 300, 1}}},
        {"an area inside a waiting one adds nothing", {{0, 0, 300, 200}, {10, 10, 20, 20}}, 1e9, {{0, 0, 300, 200}}},
        {"an area over waiting ones replaces them", {{10, 10, 20, 20}, {200, 150, 10, 10}, {0, 0, 300, 200}}, 1e9,
         {{0, 0, 300, 200}}},
        {"empty areas are not kept", {{0, 0, 0, 100}, {5, 5, 10, 0}}, 1e9, {}},
    };
    for (const Case& c : cases) {
        ZmPendingRedraws pending;
        for (const NSRect& r : c.added) pending.Add(r);
        std::vector<NSRect> taken;
        while (!pending.Empty() && taken.size() < 20) taken.push_back(pending.TakePiece(c.pieceArea));
        ASSERT_EQ(c.pieces.size(), taken.size()) << c.what;
        for (size_t i = 0; i < taken.size(); ++i) EXPECT_TRUE(SameRect(c.pieces[i], taken[i])) << c.what << " #" << i;
        EXPECT_TRUE(NSIsEmptyRect(pending.TakePiece(c.pieceArea))) << c.what;
    }
}

TEST(ZmViewGeometry, ARedrawShowsTheWaitingAreasInsideItAndEveryOtherStillComes) {
    // Tiles of a 4 x 3 grid of 50 x 50, all waiting; a redraw of the left
    // half shows six of them.
    ZmPendingRedraws pending;
    std::vector<NSRect> tiles;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) tiles.push_back(NSMakeRect(50 * x, 50 * y, 50, 50));
    for (const NSRect& t : tiles) pending.Add(t);
    pending.Drawn(NSMakeRect(0, 0, 100, 150));
    EXPECT_EQ(6u, pending.Count());
    // A redraw that only cuts into a waiting area leaves it waiting.
    pending.Drawn(NSMakeRect(100, 0, 40, 150));
    EXPECT_EQ(6u, pending.Count());
    // Pieces of one tile each: together they are every tile the redraw did
    // not show, once.
    std::vector<NSRect> taken;
    while (!pending.Empty()) taken.push_back(pending.TakePiece(2500));
    ASSERT_EQ(6u, taken.size());
    for (const NSRect& t : tiles) {
        if (t.origin.x < 100) continue;
        int covering = 0;
        for (const NSRect& piece : taken) covering += NSContainsRect(piece, t) ? 1 : 0;
        EXPECT_EQ(1, covering) << t.origin.x << "," << t.origin.y;
    }
    pending.Add(NSMakeRect(0, 0, 10, 10));
    pending.Clear();
    EXPECT_TRUE(pending.Empty());
}

TEST(ZmViewGeometry, APieceReadsAsManyPixmapPixelsAtEveryZoom) {
    // Below 100 % a point shows 1 / zoom^2 pixels of the pixmap.
    EXPECT_DOUBLE_EQ(1000.0 / 16, ZmRedrawPieceArea(0.25, 1000));
    EXPECT_DOUBLE_EQ(250.0, ZmRedrawPieceArea(0.5, 1000));
    EXPECT_DOUBLE_EQ(1000.0, ZmRedrawPieceArea(1.0, 1000));
    EXPECT_DOUBLE_EQ(1000.0, ZmRedrawPieceArea(4.0, 1000));
    EXPECT_DOUBLE_EQ(1000.0, ZmRedrawPieceArea(0.0, 1000));
}

TEST(ZmViewGeometry, HandDragStopsAtTheEdges) {
    const NSSize bounds = NSMakeSize(1000, 800);
    const NSRect visible = NSMakeRect(100, 100, 400, 300);
    struct Case {
        const char* what;
        NSPoint now;
        NSPoint origin;
    } const cases[] = {
        {"no move", {50, 50}, {100, 100}},
        {"drag left shows more right", {20, 60}, {130, 90}},
        {"far right stops at the left edge", {5000, 50}, {0, 100}},
        {"far left stops at the right edge", {-5000, 50}, {600, 100}},
        {"far down stops at the top", {50, -5000}, {100, 500}},
        {"far up stops at the bottom", {50, 5000}, {100, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(NSEqualPoints(c.origin, ZmHandScrollOrigin(visible, NSMakePoint(50, 50), c.now, bounds)))
            << c.what;
    // An image smaller than the visible part does not move.
    EXPECT_TRUE(NSEqualPoints(NSMakePoint(0, 0), ZmHandScrollOrigin(NSMakeRect(0, 0, 400, 300), NSMakePoint(0, 0),
                                                                      NSMakePoint(-90, -90), NSMakeSize(200, 100))));
}

TEST(ZmViewGeometry, BandIsSpannedByTwoPointsAndRedrawnAlongItsEdgesOnly) {
    EXPECT_TRUE(SameRect(NSMakeRect(10, 20, 30, 40), ZmBandRect(NSMakePoint(40, 20), NSMakePoint(10, 60))));
    EXPECT_TRUE(SameRect(NSMakeRect(10, 20, 0, 0), ZmBandRect(NSMakePoint(10, 20), NSMakePoint(10, 20))));
    NSRect edges[4];
    ZmBandEdges(NSMakeRect(10, 20, 30, 40), edges);
    EXPECT_TRUE(SameRect(NSMakeRect(10, 20, 30, 1), edges[0]));
    EXPECT_TRUE(SameRect(NSMakeRect(10, 20, 1, 40), edges[1]));
    EXPECT_TRUE(SameRect(NSMakeRect(10, 60, 30, 1), edges[2]));
    EXPECT_TRUE(SameRect(NSMakeRect(40, 20, 1, 40), edges[3]));
}

TEST(ZmViewGeometry, CursorFollowsPickToolOptionAndZoomLimits) {
    const int none = zfGrayPickNone, point = zfGrayPickPointArmed, area = zfGrayPickAreaArmed;
    struct Case {
        int pick, tool;
        bool option, canIn, canOut, down;
        int cursor;
    } const cases[] = {
        {point, zfToolHand, false, true, true, false, kZmCursorColorPickup},
        {point, zfToolZoom, true, true, true, true, kZmCursorColorPickup},
        {area, zfToolZoom, false, true, true, false, kZmCursorAreaSelect},
        {area, zfToolHand, false, true, true, true, kZmCursorAreaSelect},
        {zfGrayPickChosen, zfToolZoom, false, true, true, false, kZmCursorZoomIn},
        {none, zfToolZoom, false, true, true, false, kZmCursorZoomIn},
        {none, zfToolZoom, false, false, true, false, kZmCursorCantZoom},
        {none, zfToolZoom, true, true, true, false, kZmCursorZoomOut},
        {none, zfToolZoom, true, true, false, false, kZmCursorCantZoom},
        {none, zfToolAreaSelect, true, false, false, true, kZmCursorAreaSelect},
        {none, zfToolHand, false, true, true, false, kZmCursorHandOpen},
        {none, zfToolHand, true, true, true, true, kZmCursorHandClose},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cursor, ZmCursorFor(c.pick, c.tool, c.option, c.canIn, c.canOut, c.down))
            << "pick " << c.pick << " tool " << c.tool << " option " << c.option << " in " << c.canIn << " out "
            << c.canOut << " down " << c.down;
    EXPECT_STREQ("CursorColorPickup", ZmCursorEntryAt(kZmCursorColorPickup).image);
    EXPECT_EQ(1, ZmCursorEntryAt(kZmCursorColorPickup).hotX);
    EXPECT_EQ(15, ZmCursorEntryAt(kZmCursorColorPickup).hotY);
    EXPECT_STREQ("CursorHandOpen", ZmCursorEntryAt(99).image);
}

TEST(ZmViewGeometry, MouseUpGoesToThePickOrTheTool) {
    const XpRect click(5, 5, 5, 5), drag(5, 5, 50, 40);
    struct Case {
        int pick, tool;
        bool option;
        XpRect dragged;
        ZmMouseUpAction action;
    } const cases[] = {
        {zfGrayPickPointArmed, zfToolAreaSelect, false, drag, kZmMouseUpPickPoint},
        {zfGrayPickAreaArmed, zfToolZoom, false, click, kZmMouseUpPickArea},
        {zfGrayPickNone, zfToolZoom, false, drag, kZmMouseUpZoomIn},
        {zfGrayPickNone, zfToolZoom, true, click, kZmMouseUpZoomOut},
        {zfGrayPickChosen, zfToolAreaSelect, false, click, kZmMouseUpClearSelection},
        {zfGrayPickNone, zfToolAreaSelect, false, drag, kZmMouseUpSelectArea},
        {zfGrayPickNone, zfToolHand, false, drag, kZmMouseUpNothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action, ZmMouseUpActionFor(c.pick, c.tool, c.option, c.dragged))
            << "pick " << c.pick << " tool " << c.tool;
    // A band is drawn for an area pick and for the zoom and area tools, not
    // for a point pick or the hand.
    EXPECT_TRUE(ZmMouseDownDrawsBand(zfGrayPickAreaArmed, zfToolHand));
    EXPECT_FALSE(ZmMouseDownDrawsBand(zfGrayPickPointArmed, zfToolZoom));
    EXPECT_TRUE(ZmMouseDownDrawsBand(zfGrayPickNone, zfToolZoom));
    EXPECT_TRUE(ZmMouseDownDrawsBand(zfGrayPickChosen, zfToolAreaSelect));
    EXPECT_FALSE(ZmMouseDownDrawsBand(zfGrayPickNone, zfToolHand));
}

} // namespace
