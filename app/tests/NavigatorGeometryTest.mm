// The navigator palette's arithmetic, case by case: the picture fitted and
// centred in the view, the red frame of a visible rectangle, the visible
// rectangle of a moved frame (kept inside the image, size kept) and the
// frame under the mouse during a drag.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include "NavigatorGeometry.h"
#include "ZmTestKit.h"

namespace {

using zmtest::SameRect;
using zmtest::SameXpRect;

// A 3000 x 2000 image in a 256 x 180 navigator: a picture of 256 x 170,
// five points above and below it.
const XpRect kImage(0, 0, 3000, 2000);
constexpr int kWidth = 256;
constexpr int kHeight = 180;

TEST(NavigatorGeometry, ThePictureFitsTheViewAndIsCentred) {
    struct Case {
        const char* what;
        XpRect image;
        int width, height;
        ZmNavigatorPicture picture;
    } const cases[] = {
        {"wider than the view's aspect: centred vertically", kImage, kWidth, kHeight, {256, 170, 0, 5}},
        {"a narrow navigator: a thin band in the middle", XpRect(0, 0, 400, 100), 200, 180, {200, 50, 0, 65}},
        {"taller: centred across", XpRect(0, 0, 100, 400), kWidth, kHeight, {45, 180, 105, 0}},
        {"an image not at the origin keeps its size", XpRect(100, 50, 3100, 2050), kWidth, kHeight, {256, 170, 0, 5}},
        {"no image", XpRect(), kWidth, kHeight, {0, 0, 0, 0}},
        {"a view of no size", kImage, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ZmNavigatorPicture p = ZmNavigatorPictureFor(c.image, c.width, c.height);
        EXPECT_EQ(c.picture.width, p.width) << c.what;
        EXPECT_EQ(c.picture.height, p.height) << c.what;
        EXPECT_EQ(c.picture.offsetX, p.offsetX) << c.what;
        EXPECT_EQ(c.picture.offsetY, p.offsetY) << c.what;
    }
}

TEST(NavigatorGeometry, TheFrameShowsTheVisibleRectangleOnThePicture) {
    struct Case {
        const char* what;
        XpRect image, visible;
        int width, height;
        NSRect frame;
    } const cases[] = {
        {"the middle quarter", kImage, XpRect(750, 500, 1500, 1000), kWidth, kHeight, {{64, 89}, {64, 42}}},
        {"the whole image: the whole picture", kImage, kImage, kWidth, kHeight, {{0, 4}, {256, 170}}},
        {"the top-left corner", kImage, XpRect(0, 0, 300, 200), kWidth, kHeight, {{0, 157}, {25, 17}}},
        {"an image not at the origin", XpRect(100, 50, 3100, 2050), XpRect(850, 550, 1600, 1050), kWidth, kHeight,
         {{64, 89}, {64, 42}}},
        {"a narrow navigator: the frame in the band", XpRect(0, 0, 400, 100), XpRect(100, 0, 200, 100), 200, 180,
         {{50, 64}, {50, 50}}},
        {"no image", XpRect(), XpRect(0, 0, 10, 10), kWidth, kHeight, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(c.frame, ZmNavigatorFrameRect(c.image, c.visible, c.width, c.height))) << c.what;
}

TEST(NavigatorGeometry, AMovedFrameMapsBackInsideTheImageKeepingItsSize) {
    struct Case {
        const char* what;
        XpRect frame;  // top-down view coordinates
        XpRect visible;
    } const cases[] = {
        // The frame of the middle quarter, as the view draws it, maps back
        // to it up to a row lost to the picture's whole numbers.
        {"in the picture", XpRect(64, 48, 128, 90), XpRect(750, 505, 1500, 1000)},
        {"past the left edge", XpRect(-20, 48, 44, 90), XpRect(0, 505, 749, 1000)},
        {"past the right edge", XpRect(230, 48, 294, 90), XpRect(2250, 505, 3000, 1000)},
        {"past the top", XpRect(64, -10, 128, 32), XpRect(750, 0, 1500, 493)},
        {"past the bottom", XpRect(64, 150, 128, 192), XpRect(750, 1505, 1500, 2000)},
        {"past a corner", XpRect(-300, -300, -236, -258), XpRect(0, 0, 750, 494)},
    };
    for (const Case& c : cases) {
        XpRect visible(-1, -1, -1, -1);
        ASSERT_TRUE(ZmNavigatorVisibleRect(c.frame, kImage, kWidth, kHeight, &visible)) << c.what;
        EXPECT_TRUE(SameXpRect(c.visible, visible)) << c.what;
    }
    // Nothing to map through: the result stays as it was.
    XpRect untouched(1, 2, 3, 4);
    EXPECT_FALSE(ZmNavigatorVisibleRect(XpRect(0, 0, 10, 10), XpRect(), kWidth, kHeight, &untouched));
    EXPECT_TRUE(SameXpRect(XpRect(1, 2, 3, 4), untouched));
    EXPECT_FALSE(ZmNavigatorVisibleRect(XpRect(0, 0, 10, 10), kImage, 0, 0, &untouched));
    EXPECT_TRUE(SameXpRect(XpRect(1, 2, 3, 4), untouched));
}

TEST(NavigatorGeometry, TheDraggedFrameFollowsTheMouseFromWhereItWasGrabbed) {
    // Grabbed 10 right and 5 above the frame's origin; a frame of 64 x 42.
    const NSPoint offset = NSMakePoint(-10, -5);
    const NSSize size = NSMakeSize(64, 42);
    EXPECT_TRUE(SameXpRect(XpRect(90, 91, 154, 133), ZmNavigatorDraggedFrame(NSMakePoint(100.6, 50.2), offset, size, 180)));
    // Not moved at all: the frame as it was drawn ({64, 89, 64, 42}).
    const NSRect drawn = ZmNavigatorFrameRect(kImage, XpRect(750, 500, 1500, 1000), kWidth, kHeight);
    const NSPoint down = NSMakePoint(drawn.origin.x + 20, drawn.origin.y + 10);
    EXPECT_TRUE(SameXpRect(XpRect(64, 48, 128, 90),
                           ZmNavigatorDraggedFrame(down, NSMakePoint(-20, -10), drawn.size, kHeight)));
}

} // namespace
