// Mosaic reduction: copying, colour-phase keeping in the margin, mirroring,
// kernels, big-endian samples and the arguments it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "ReduceMosaic.h"

using voxa_tavik::ReduceMosaic;

namespace {

struct Mosaic {
    int w, h;
    std::vector<uint8_t> bytes;
    Mosaic(int w_, int h_, const std::function<int(int, int)>& value) : w(w_), h(h_), bytes(size_t(w_) * h_ * 2) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = value(x, y);
                bytes[2 * (size_t(y) * w + x)] = static_cast<uint8_t>(v >> 8);
                bytes[2 * (size_t(y) * w + x) + 1] = static_cast<uint8_t>(v);
            }
    }
};

struct Reduced {
    int w, h;  // including the margin
    std::vector<uint8_t> bytes;
    int at(int x, int y) const { return (bytes[2 * (size_t(y) * w + x)] << 8) | bytes[2 * (size_t(y) * w + x) + 1]; }
};

Reduced Reduce(const Mosaic& m, int factor, const int* kernel, int xOff, int yOff, int margin, int mirror) {
    Reduced r;
    r.w = 2 * ((m.w / 2) / factor) + 2 * margin;
    r.h = 2 * ((m.h / 2) / factor) + 2 * margin;
    r.bytes.assign(size_t(r.w) * r.h * 2 + 8, 0xEE);  // guard bytes behind
    ReduceMosaic(factor, kernel, m.bytes.data(), r.bytes.data(), m.w, m.h, xOff, yOff, margin, mirror);
    for (size_t i = r.bytes.size() - 8; i < r.bytes.size(); ++i) EXPECT_EQ(r.bytes[i], 0xEE) << "wrote past the end";
    return r;
}

} // namespace

TEST(ReduceMosaic, FactorOneCopiesAndAnOddSizeLosesItsLastColumnAndRow) {
    for (auto size : {std::pair<int, int>{8, 6}, {7, 5}}) {
        Mosaic m(size.first, size.second, [](int x, int y) { return 0x100 * y + x + 0x8000; });
        Reduced r = Reduce(m, 1, nullptr, 0, 0, 0, 0);
        ASSERT_EQ(r.w, size.first & ~1);
        ASSERT_EQ(r.h, size.second & ~1);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) ASSERT_EQ(r.at(x, y), 0x100 * y + x + 0x8000) << x << "," << y;
    }
}

// Each of the four colour phases gets its own constant; with mirroring every
// output sample, margin included, must carry exactly its phase's constant.
TEST(ReduceMosaic, EvenFactorKeepsTheColourPhaseEverywhere) {
    const int phase[2][2] = {{1000, 2000}, {3000, 4000}};
    Mosaic m(64, 48, [&](int x, int y) { return phase[y & 1][x & 1]; });
    const int ones[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    struct Case { int factor; const int* kernel; int xOff, yOff; } cases[] = {
        {2, nullptr, 0, 0}, {2, ones, 0, 0}, {2, nullptr, 2, -4}, {4, ones, -2, 0}, {3, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        Reduced r = Reduce(m, c.factor, c.kernel, c.xOff, c.yOff, 8, 1);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x)
                ASSERT_EQ(r.at(x, y), phase[(y - 8) & 1][(x - 8) & 1])
                    << "factor " << c.factor << " at " << x - 8 << "," << y - 8;
    }
}

// Without mirroring, margin samples see only part of their taps, but never a
// sample of another colour.
TEST(ReduceMosaic, WithoutMirroringNoPhaseBleedsIntoAnother) {
    for (int p = 0; p < 4; ++p) {
        Mosaic m(40, 30, [&](int x, int y) { return ((y & 1) * 2 + (x & 1)) == p ? 4000 : 0; });
        Reduced r = Reduce(m, 2, nullptr, 0, 0, 8, 0);
        int inPhase = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                int q = ((y - 8) & 1) * 2 + ((x - 8) & 1);
                if (q != p) ASSERT_EQ(r.at(x, y), 0) << "phase " << p << " at " << x - 8 << "," << y - 8;
                else inPhase += r.at(x, y) != 0;
            }
        EXPECT_GT(inPhase, 20 * 15 / 4);
        // Column -1 of an even factor reads source columns -1 and 1: half of it.
        if (p == 1) {
            EXPECT_EQ(r.at(7, 8), 2000);
        }
    }
}

TEST(ReduceMosaic, MirroringReflectsNearBothEdges) {
    const int w = 20;
    Mosaic m(w, 16, [](int x, int y) { return 100 + x + 1000 * y; });
    Reduced r = Reduce(m, 1, nullptr, 0, 0, 0, 1);
    std::vector<int> expect(w);
    for (int x = 0; x < w; ++x) expect[x] = 100 + (x < 4 ? 8 - x : x > w - 5 ? 2 * w - 10 - x : x);
    for (int x = 0; x < w; ++x) EXPECT_EQ(r.at(x, 8), 8000 + expect[x]) << "column " << x;
    EXPECT_EQ(r.at(2, 8), 8106);
    EXPECT_EQ(r.at(w - 4, 8), 8100 + w - 6);
    // Rows reflect the same way: row 1 reads 7, row 12 (h - 4) reads 10.
    EXPECT_EQ(r.at(5, 1), 7105);
    EXPECT_EQ(r.at(5, 12), 10105);
}

TEST(ReduceMosaic, KernelWeightsAndBigEndianSamples) {
    // Factor 2 over a 4 x 4 source of one colour per phase position.
    Mosaic m(4, 4, [](int x, int y) { return 0x0102 * (1 + x + 4 * y); });
    const int kernel[4] = {1, 3, 0, 4};  // divisor 8
    Reduced r = Reduce(m, 2, kernel, 0, 0, 0, 0);
    ASSERT_EQ(r.w, 2);
    // Output (0,0): taps (0,0) w1, (2,0) w3, (0,2) w0, (2,2) w4.
    int s00 = 0x0102 * 1, s20 = 0x0102 * 3, s22 = 0x0102 * 11;
    EXPECT_EQ(r.at(0, 0), (s00 + 3 * s20 + 4 * s22) / 8);
    // Output (1,1): odd x and y start one further: taps (3,3) only inside.
    EXPECT_EQ(r.at(1, 1), (0x0102 * 16) / 8);
    EXPECT_EQ(r.bytes[0], static_cast<uint8_t>(r.at(0, 0) >> 8));
}

TEST(ReduceMosaic, RefusedArgumentsLeaveTheDestination) {
    Mosaic m(16, 16, [](int, int) { return 500; });
    std::vector<uint8_t> dst(2 * 24 * 24, 0xEE);
    ReduceMosaic(0, nullptr, m.bytes.data(), dst.data(), 16, 16, 0, 0, 4, 1);
    ReduceMosaic(-2, nullptr, m.bytes.data(), dst.data(), 16, 16, 0, 0, 4, 1);
    ReduceMosaic(2, nullptr, m.bytes.data(), dst.data(), -16, 16, 0, 0, 4, 1);
    ReduceMosaic(2, nullptr, m.bytes.data(), dst.data(), 16, 16, 0, 0, -1, 1);
    ReduceMosaic(2, nullptr, nullptr, dst.data(), 16, 16, 0, 0, 4, 1);
    for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
    // A kernel adding up to 0 leaves the cleared destination.
    const int zero[4] = {1, -1, 2, -2};
    Reduced r = Reduce(m, 2, zero, 0, 0, 4, 1);
    for (size_t i = 0; i + 8 < r.bytes.size(); ++i) ASSERT_EQ(r.bytes[i], 0);
    // Offsets far outside: every tap misses, everything stays 0.
    Reduced far = Reduce(m, 2, nullptr, 1 << 30, -(1 << 30), 2, 1);
    for (int i = 0; i < far.w * far.h; ++i) ASSERT_EQ(far.at(i % far.w, i / far.w), 0);
}

// Row ranges put together give the whole reduction byte for byte, whatever
// the cuts; rows outside a range keep what they held, and ranges reaching
// past either end are clipped.
TEST(ReduceMosaic, RowRangesMakeTheWholeReductionAndTouchNothingElse) {
    Mosaic m(97, 83, [](int x, int y) { return (x * 7919 + y * 104729 + x * y * 31) & 0xFFFF; });
    const int weights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    struct Case {
        int factor;
        const int* kernel;
        int xOff, yOff, margin, mirror;
        std::vector<int> cuts;  // inner boundaries, in order
    } const cases[] = {
        {5, nullptr, 2, -4, 8, 1, {1, 2, 9, 17}},
        {15, nullptr, 0, 0, 8, 1, {3, 4, 5}},
        {3, weights, 0, 0, 2, 1, {7}},
        {4, nullptr, -2, 3, 0, 0, {2, 6, 10, 11}},
        {2, nullptr, 0, 0, 4, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        const Reduced whole = Reduce(m, c.factor, c.kernel, c.xOff, c.yOff, c.margin, c.mirror);
        ASSERT_EQ(whole.h, voxa_tavik::ReducedMosaicRows(c.factor, m.h, c.margin));
        std::vector<int> bounds = {-3};
        bounds.insert(bounds.end(), c.cuts.begin(), c.cuts.end());
        bounds.push_back(whole.h + 5);
        std::vector<uint8_t> banded(whole.bytes.size(), 0xEE);
        for (size_t b = 0; b + 1 < bounds.size(); ++b) {
            voxa_tavik::ReduceMosaicRows(c.factor, c.kernel, m.bytes.data(), banded.data(), m.w, m.h, c.xOff, c.yOff,
                                         c.margin, c.mirror, bounds[b], bounds[b + 1]);
            // Rows below the range are still untouched.
            const size_t reached = size_t(std::max(0, std::min(bounds[b + 1], whole.h))) * whole.w * 2;
            for (size_t i = reached; i < banded.size(); ++i) ASSERT_EQ(banded[i], 0xEE) << "band " << b;
        }
        EXPECT_EQ(whole.bytes, banded);
    }
    // An empty or reversed range writes nothing.
    std::vector<uint8_t> dst(2 * 26 * 24, 0xEE);
    voxa_tavik::ReduceMosaicRows(5, nullptr, m.bytes.data(), dst.data(), 97, 83, 0, 0, 2, 1, 4, 4);
    voxa_tavik::ReduceMosaicRows(5, nullptr, m.bytes.data(), dst.data(), 97, 83, 0, 0, 2, 1, 9, 3);
    for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(0, voxa_tavik::ReducedMosaicRows(0, 83, 2));
    EXPECT_EQ(0, voxa_tavik::ReducedMosaicRows(5, 83, -1));
}
