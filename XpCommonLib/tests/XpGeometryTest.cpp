/*
 * Checks the rectangle, point and size types and the fit and fill scaling functions against worked
 * results. Tables drive the cases with many edge conditions, and the outputs of intersection,
 * union and scaling calls start with junk values so that a missing write shows. Rotation is also
 * checked as a round trip over random rectangles, since Rotate and RotateBack must undo each other
 * for the same number of turns.
 */
#include "XpGeometry.h"

#include <gtest/gtest.h>

#include <random>

namespace {

void ExpectRect(const XpRect& r, int l, int t, int rr, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

TEST(XpRect, ConstructionKeepsEdgesAndReversedIsEmpty) {
    XpRect r(10, 20, 5, 30);
    ExpectRect(r, 10, 20, 5, 30);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.Width(), -5);
    // Only the horizontal edges are reversed, so Normalize swaps 10 and 5 and leaves 20 and 30 in
    // place.
    r.Normalize();
    ExpectRect(r, 5, 20, 10, 30);
    EXPECT_FALSE(r.IsEmpty());

    XpRect fromOrigin(XpPointTemplate<long>(3, 4), XpSize(5, 6));
    ExpectRect(fromOrigin, 3, 4, 8, 10);
    EXPECT_TRUE(XpRect().IsEmpty());
    EXPECT_TRUE(XpRect(0, 0, 1, 0).IsEmpty());
}

TEST(XpRect, IntersectUnionAndIntersects) {
    struct Case {
        XpRect a, b;
        bool intersects;
        XpRect inter;
        bool unionOk;
        XpRect uni;
    } cases[] = {
        // touching edges share no pixel
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}, true, {0, 0, 20, 10}},
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, true, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}, true, {0, 0, 10, 10}},
        // an empty input never widens the box
        {{0, 0, 0, 0}, {5, 5, 6, 6}, false, {0, 0, 0, 0}, true, {5, 5, 6, 6}},
        {{50, 50, 40, 60}, {5, 5, 6, 6}, false, {0, 0, 0, 0}, true, {5, 5, 6, 6}},
        {{0, 0, 0, 0}, {3, 3, 3, 9}, false, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.left << "," << c.a.top << " / " << c.b.left << "," << c.b.top);
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects);
        // The target starts non-empty and unlike the expected results, so a failed Intersect must
        // reset it to 0,0,0,0 to pass. The same holds for Union below when both inputs are empty.
        XpRect r(7, 7, 8, 8);
        EXPECT_EQ(r.Intersect(c.a, c.b), c.intersects);
        EXPECT_EQ(r, c.inter);
        XpRect u(7, 7, 8, 8);
        EXPECT_EQ(u.Union(c.a, c.b), c.unionOk);
        EXPECT_EQ(u, c.uni);
    }
}

TEST(XpRect, ContainsIsHalfOpen) {
    const XpRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(XpPointTemplate<long>(0, 0)));
    EXPECT_TRUE(r.Contains(XpPointTemplate<long>(9, 9)));
    EXPECT_FALSE(r.Contains(XpPointTemplate<long>(10, 0)));
    EXPECT_FALSE(r.Contains(XpPointTemplate<long>(0, 10)));
    EXPECT_FALSE(r.Contains(XpPointTemplate<long>(-1, 5)));
}

TEST(XpRect, OffsetAndInflate) {
    XpRect r(1, 2, 3, 4);
    r.Offset(10, -2);
    ExpectRect(r, 11, 0, 13, 2);
    // Inflate changes r itself and moves each edge outward by its own amount: 11-1, 0-2, 13+3,
    // 2+4. The two-argument call starts from that result, and its negative values pull all four
    // edges in by 1.
    ExpectRect(r.Inflate(1, 2, 3, 4), 10, -2, 16, 6);
    ExpectRect(r.Inflate(-1, -1), 11, -1, 15, 5);
}

TEST(XpFitFill, SizesTable) {
    struct Case {
        int w, h, boxW, boxH;
        int fitW, fitH, fillW, fillH;
    } cases[] = {
        {400, 300, 100, 100, 100, 75, 133, 100},
        {300, 400, 100, 100, 75, 100, 100, 133},
        {100, 100, 50, 50, 50, 50, 50, 50},
        {400, 300, 100, 0, 0, 0, 0, 0},   // box height 0
        {400, 0, 100, 100, 0, 0, 0, 0},   // source height 0
        // source width 0 has no aspect ratio: no division by zero
        {0, 300, 100, 100, 0, 0, 0, 0},
        {0, 300, 0, 100, 0, 0, 0, 0},
        // products beyond 32 bits still scale correctly
        {60000, 40000, 50000, 50000, 50000, 33333, 75000, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
        int w = -1, h = -1;
        // For 400x300 in 100x100, fitting is limited by the width, 300*100/400 = 75, and filling
        // by the height, 400*100/300 = 133 with the fraction dropped. In the last case 60000*50000
        // is 3,000,000,000, past a signed 32-bit int.
        XpFitSize(c.w, c.h, c.boxW, c.boxH, &w, &h);
        EXPECT_EQ(w, c.fitW);
        EXPECT_EQ(h, c.fitH);
        w = h = -1;
        XpFillSize(c.w, c.h, c.boxW, c.boxH, &w, &h);
        EXPECT_EQ(w, c.fillW);
        EXPECT_EQ(h, c.fillH);
    }
}

TEST(XpRect, CenterFitAndFill) {
    XpRect r(0, 0, 3, 3);
    r.CenterIn(XpRect(0, 0, 10, 10));
    ExpectRect(r, 3, 3, 6, 6);

    // larger than the frame: hangs out, one pixel more after
    XpRect big(0, 0, 13, 13);
    // The spare space is 10-13 = -3, and halving it toward zero gives -1; rounding down would give
    // -2 and shift the result.
    big.CenterIn(XpRect(0, 0, 10, 10));
    ExpectRect(big, -1, -1, 12, 12);

    XpRect fit(7, 7, 407, 307);
    fit.FitIn(XpRect(10, 20, 110, 120));
    ExpectRect(fit, 10, 32, 110, 107);

    XpRect fill(7, 7, 407, 307);
    // The size becomes 133x100 and the left edge 10 + (100-133)/2 = 10-16 = -6, so the result
    // sticks out of the frame on both sides.
    fill.FillIn(XpRect(10, 20, 110, 120));
    ExpectRect(fill, -6, 20, 127, 120);
}

TEST(XpRect, RotateTable) {
    struct Case {
        unsigned turns;
        XpRect out;
    } cases[] = {
        {0, {10, 5, 30, 15}}, {1, {5, 70, 15, 90}}, {2, {70, 35, 90, 45}},
        {3, {35, 10, 45, 30}}, {5, {5, 70, 15, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        XpRect r(10, 5, 30, 15);
        // One turn maps left, top, right, bottom to top, 100-right, bottom, 100-left, here 5, 70,
        // 15, 90. Turns count modulo 4, so 5 gives the same as 1.
        r.Rotate(c.turns, 100, 50);
        EXPECT_EQ(r, c.out);
    }
    XpRect r(5, 70, 15, 90);
    // RotateBack takes the size of the already turned frame, 50x100, not the original 100x50.
    r.RotateBack(1, 50, 100);
    ExpectRect(r, 10, 5, 30, 15);
}

TEST(XpRect, RotateBackRestoresRandomRects) {
    std::mt19937 rng(1234);
    for (int iter = 0; iter < 500; ++iter) {
        const int W = 1 + int(rng() % 500);
        const int H = 1 + int(rng() % 500);
        const int l = int(rng() % W), t = int(rng() % H);
        // Since l < W and t < H, neither modulus is zero, and each side is at least 1 long and
        // ends within the frame.
        const XpRect orig(l, t, l + 1 + int(rng() % (W - l)), t + 1 + int(rng() % (H - t)));
        for (unsigned n = 0; n < 8; ++n) {
            XpRect r = orig;
            r.Rotate(n, W, H);
            EXPECT_FALSE(r.IsEmpty());
            // The rotated rectangle lies inside the turned frame.
            const bool quarter = (n & 1) != 0;
            const int tw = quarter ? H : W, th = quarter ? W : H;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= tw && r.bottom <= th);
            r.RotateBack(n, tw, th);
            ASSERT_EQ(r, orig) << "turns " << n << " frame " << W << "x" << H;
        }
    }
}

TEST(XpPointAndSize, DefaultsAndCopies) {
    XpPointTemplate<double> p;
    EXPECT_EQ(p.x, 0.0);
    XpPointTemplate<double> q(1.5, -2.5);
    p = q;
    EXPECT_EQ(p.y, -2.5);
    XpSize s;
    EXPECT_EQ(s.w, 0);
    s = XpSize(3, 4);
    EXPECT_EQ(s.h, 4);
}

} // namespace
