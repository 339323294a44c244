/*
 * Checks that stretching, resizing, cropping and pasting pixmaps give exactly the expected
 * samples, and that refused calls leave their pixmaps as they were. Expected results are either
 * literal numbers or the output of ModelImage, which recomputes a whole image in plain integers
 * with the help of ModelLine. Fill and Read carry samples between vectors of int and the pixmap
 * buffers, so the same comparison serves 8-bit and 16-bit formats. The random test stretches into
 * a second pixmap, then resizes the source in place, and holds both against one model result.
 * Tests of refused arguments, sizes and memory compare buffers and dimensions before and after the
 * call.
 */
#include "XpPixmapResample.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "XpTestSupport.h"

namespace {

// ---- a literal, slow model of the resampling rules -------------------------

// One line of n samples (stride apart) to m samples.
std::vector<int> ModelLine(const std::vector<int>& s, int m, int maxValue) {
    // The branches are tried in this order: equal lengths copy, an exact half averages pairs, any
    // other reduction weighs samples by covered area, a single sample is repeated, and any other
    // enlargement interpolates. The line must not be empty and m must be at least 1.
    const int n = int(s.size());
    std::vector<int> out(m);
    if (m == n) return s;
    if (2 * m == n) {
        // The pair average rounds down: 10 and 21 give 31 >> 1 = 15.
        for (int x = 0; x < m; ++x) out[x] = (s[2 * x] + s[2 * x + 1]) >> 1;
    } else if (m < n) {
        // Euclid's algorithm leaves the greatest common divisor in a, so that the ratio can be
        // reduced. For 12 to 9, a ends as 3, and c : d becomes 3 : 4.
        long long a = n, b = m;
        while (b) {
            long long t = a % b;
            a = b;
            b = t;
        }
        // Each source sample carries the weight c and each output collects the weight d. For 3 to
        // 2, c = 2 and d = 3: output 0 takes 2 of sample 0 and 1 of sample 1, output 1 takes the
        // other 1 of sample 1 and 2 of sample 2.
        const unsigned long long c = m / a, d = n / a;
        // Division by d is replaced by a multiplication with a truncated 32-bit reciprocal, which
        // can lose one unit. With d = 3, R is 1431655765, so a uniform 255 sums to 765 and 765 * R
        // >> 32 gives 254.
        const unsigned long long R = (1ull << 32) / d;
        unsigned long long r = 0;
        int src = 0;
        for (int k = 0; k < m; ++k) {
            unsigned long long acc = 0;
            // On entry r is the weight of s[src] that the previous output left over. It is used up
            // here, and only then does src move on.
            if (r >= 1) acc = r * s[src++];
            while (r + c <= d) {
                acc += c * s[src++];
                r += c;
            }
            // This sample straddles two outputs. It gives the missing d - r now and src stays on
            // it, so the next output can take the rest.
            if (r < d) {
                acc += (d - r) * s[src];
                r += c;
            }
            out[k] = int((static_cast<unsigned __int128>(acc) * R) >> 32);
            // What exceeds d is the share of the straddling sample still to be spent: for 3 to 2,
            // r goes from 4 to 1. It is 0 when the output ended on a sample boundary.
            r -= d;
        }
    } else if (n == 1) {
        for (int x = 0; x < m; ++x) out[x] = s[0];
    } else {
        for (int i = 0; i < m; ++i) {
            // The first and last outputs fall exactly on the first and last samples. Here m > n >=
            // 2, so the divisor is never 0.
            const double p = double(i) * (n - 1) / (m - 1);
            double fw;
            const double x = std::modf(p, &fw);
            const int f = int(fw);
            // The four cubic nodes sit at 0, 1, 2 and 3, with s[f] at node 1, so the wanted point
            // t lies from 1 up to, but not including, 2.
            const double t = x + 1;
            // Handled first because the branches below read s[f + 1], which would lie past the
            // end.
            if (f == n - 1) {
                out[i] = s[n - 1];
            } else if (f <= 0 || f >= n - 2) {
                // A cubic needs a neighbour on both sides. In the first interval s[f - 1] and in
                // the last s[f + 2] do not exist, so these two are linear.
                out[i] = int(s[f] * (1 - x) + s[f + 1] * x + 0.5);
            } else {
                // Lagrange weights in 16-bit fixed point. The cast cuts toward zero, so adding 0.5
                // does not round the negative outer weights to nearest. Halfway between samples
                // the weights are -4095, 36864, 36864 and -4095, which add up to 65538 instead of
                // 65536. This surplus is part of the expected result.
                const long long w0 = static_cast<long long>((t - 1) * (t - 2) * (t - 3) / -6 * 65536 + 0.5);
                const long long w1 = static_cast<long long>(t * (t - 2) * (t - 3) / 2 * 65536 + 0.5);
                const long long w2 = static_cast<long long>(t * (t - 1) * (t - 3) / -2 * 65536 + 0.5);
                const long long w3 = static_cast<long long>(t * (t - 1) * (t - 2) / 6 * 65536 + 0.5);
                long long sum = w0 * s[f - 1] + w1 * s[f] + w2 * s[f + 1] + w3 * s[f + 2] + 32768;
                // Negative outer weights can push the sum out of range on either side. Samples 0,
                // 0, 0, 255 at the midpoint give -4095 * 255 + 32768, which becomes 0.
                if (sum < 0) sum = 0;
                if (sum > static_cast<long long>(maxValue) * 65536) sum = static_cast<long long>(maxValue) * 65536;
                out[i] = int(sum >> 16);
            }
        }
    }
    return out;
}

// Whole image W x H (N samples per pixel) to w x h.
std::vector<int> ModelImage(const std::vector<int>& src, int W, int H, int N, int w, int h, int maxValue) {
    std::vector<int> out(size_t(w) * h * N);
    // Applies only if both directions halve exactly. One rounding of the sum of four differs from
    // two pair averages: 0, 1 above 1, 2 gives 4 >> 2 = 1, while averaging the rows first gives 0
    // and 1, and then 0.
    if (2 * w == W && 2 * h == H) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < N; ++s) {
                    auto at = [&](int xx, int yy) { return src[(size_t(yy) * W + xx) * N + s]; };
                    out[(size_t(y) * w + x) * N + s] =
                        (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 2;
                }
        return out;
    }
    // An exact third in both directions divides the sum by 9 without the truncated reciprocal. A
    // uniform 9 stays 9 here, whereas two area passes would bring it down to 8 and then 7.
    if (3 * w == W && 3 * h == H) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int s = 0; s < N; ++s) {
                    int sum = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) sum += src[(size_t(3 * y + dy) * W + 3 * x + dx) * N + s];
                    out[(size_t(y) * w + x) * N + s] = sum / 9;
                }
        return out;
    }
    // Width comes first, over all H source rows, then height. Each pass rounds its own result, so
    // swapping them can change samples. A direction whose size stays the same passes through
    // ModelLine as a copy.
    std::vector<int> mid(size_t(w) * H * N);
    for (int y = 0; y < H; ++y)
        for (int s = 0; s < N; ++s) {
            std::vector<int> line(W);
            for (int x = 0; x < W; ++x) line[x] = src[(size_t(y) * W + x) * N + s];
            const std::vector<int> r = ModelLine(line, w, maxValue);
            for (int x = 0; x < w; ++x) mid[(size_t(y) * w + x) * N + s] = r[x];
        }
    for (int x = 0; x < w; ++x)
        for (int s = 0; s < N; ++s) {
            std::vector<int> line(H);
            for (int y = 0; y < H; ++y) line[y] = mid[(size_t(y) * w + x) * N + s];
            const std::vector<int> r = ModelLine(line, h, maxValue);
            for (int y = 0; y < h; ++y) out[(size_t(y) * w + x) * N + s] = r[y];
        }
    return out;
}

// ---- helpers ----------------------------------------------------------------

template <class Pixmap>
typename Pixmap::SampleType* Samples(Pixmap& p) {
    return reinterpret_cast<typename Pixmap::SampleType*>(p.GetBuffer());
}

template <class Pixmap>
std::vector<int> Read(Pixmap& p) {
    // The buffer size is in bytes. All of it is read as samples, row after row, and compared with
    // vectors of width x height x N, so the tests count on rows without padding.
    const int n = p.GetBufferSize() / int(sizeof(typename Pixmap::SampleType));
    return std::vector<int>(Samples(p), Samples(p) + n);
}

template <class Pixmap>
void Fill(Pixmap& p, const std::vector<int>& values) {
    // Nothing checks the length: values must not hold more samples than the pixmap. Each one is
    // narrowed to the sample type.
    auto* s = Samples(p);
    for (size_t i = 0; i < values.size(); ++i) s[i] = typename Pixmap::SampleType(values[i]);
}

// A one-sample-per-channel line: pixel i has value line[i] in every sample.
template <class Pixmap>
std::vector<int> Spread(const std::vector<int>& line) {
    const int N = Pixmap::PixelType::kSamplesPerPixel;
    std::vector<int> v;
    for (int x : line)
        for (int s = 0; s < N; ++s) v.push_back(x);
    return v;
}

// Stretches a horizontal and a vertical line and returns both (they must agree).
template <class Pixmap>
void StretchLine(const std::vector<int>& line, int m, std::vector<int>* across, std::vector<int>* down) {
    const int N = Pixmap::PixelType::kSamplesPerPixel;
    const int n = int(line.size());
    // Direction 0 makes images one row high and direction 1 images one column wide, so the same
    // numbers go through the width pass and then the height pass.
    for (int dir = 0; dir < 2; ++dir) {
        Pixmap src, dst;
        ASSERT_EQ(src.Create(dir ? 1 : n, dir ? n : 1), 0);
        ASSERT_EQ(dst.Create(dir ? 1 : m, dir ? m : 1), 0);
        Fill(src, Spread<Pixmap>(line));
        ASSERT_EQ(XpStretchPixmap(&dst, &src), 0);
        std::vector<int>* out = dir ? down : across;
        out->clear();
        const std::vector<int> all = Read(dst);
        for (int i = 0; i < m; ++i) {
            // An ASSERT leaves only this helper, not the calling test, which then compares
            // whatever the output vectors hold. Comparing across with down is also left to the
            // caller.
            for (int s = 1; s < N; ++s) ASSERT_EQ(all[size_t(i) * N + s], all[size_t(i) * N]);
            out->push_back(all[size_t(i) * N]);
        }
    }
}

// ---- numeric examples ----------------------------------------------------------

TEST(XpResample, LineExamplesAcrossAndDown) {
    // The expected lines are literals and not taken from ModelLine, so an error shared by the
    // model and the library would still show up.
    struct Case {
        const char* what;
        std::vector<int> in;
        int m;
        std::vector<int> out;
    } cases[] = {
        // the reciprocal is truncated: exact averages 40 and 80 come out one low
        {"area 3->2", {30, 60, 90}, 2, {39, 79}},
        {"area uniform 255", {255, 255, 255}, 2, {254, 254}},
        {"area uniform 0", {0, 0, 0}, 2, {0, 0}},
        {"halving", {10, 21, 200, 100}, 2, {15, 150}},
        {"replication 1->5", {77}, 5, {77, 77, 77, 77, 77}},
        // linear over the only interval, midpoint rounded half up
        {"linear 2->3", {10, 21}, 3, {10, 16, 21}},
        // linear over the first and last intervals, cubic between, last copied
        {"cubic 4->7", {0, 100, 50, 200}, 7, {0, 50, 100, 72, 50, 125, 200}},
        // output 5 sums to 287.4 before it is clamped to the sample range
        {"cubic clamps", {0, 0, 255, 255, 0, 0}, 11, {0, 0, 0, 128, 255, 255, 255, 128, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> across, down;
        StretchLine<XpPixmapRGBA8>(c.in, c.m, &across, &down);
        EXPECT_EQ(across, c.out);
        EXPECT_EQ(down, c.out);
        StretchLine<XpPixmapYCbCr8>(c.in, c.m, &across, &down);
        EXPECT_EQ(across, c.out);
        EXPECT_EQ(down, c.out);
    }
}

TEST(XpResample, BoxReductions) {
    // 2x2: a block 10, 11, 12, 13 gives 11
    XpPixmapRGBA8 src, dst;
    ASSERT_EQ(src.Create(4, 4), 0);
    ASSERT_EQ(dst.Create(2, 2), 0);
    std::vector<int> v(64, 0);
    const int block[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Pixels outside the top left 2x2 block stay 0, so a block read from the wrong place would
    // lower the result below 11.
    for (int i = 0; i < 4; ++i)
        for (int s = 0; s < 4; ++s) v[(block[i][1] * 4 + block[i][0]) * 4 + s] = 10 + i;
    Fill(src, v);
    ASSERT_EQ(XpStretchPixmapRGBA8(&dst, &src), 0);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(dst.GetBuffer()[s], 11);

    // 3x3: nine samples 1..9 give 5; 2 x 8 (sum 72) gives 8
    XpPixmapYCbCr8 src3, dst3;
    ASSERT_EQ(src3.Create(6, 3), 0);
    ASSERT_EQ(dst3.Create(2, 1), 0);
    // The left 3x3 block holds 1 to 9, sum 45. The right one holds eight nines and a 0 in its last
    // corner, sum 72. Both divide by 9 without a remainder.
    std::vector<int> v3(54);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            for (int s = 0; s < 3; ++s) v3[(y * 6 + x) * 3 + s] = x < 3 ? 1 + y * 3 + x : (x == 5 && y == 2 ? 0 : 9);
    Fill(src3, v3);
    ASSERT_EQ(XpStretchPixmapYCbCr8(&dst3, &src3), 0);
    EXPECT_EQ(Read(dst3), (std::vector<int>{5, 5, 5, 8, 8, 8}));
}

TEST(XpResample, SixteenBitRange) {
    // A uniform area keeps its value where the fraction is 0 and rises by at
    // most 2 at fraction 0.5; a uniform 65535 stays 65535.
    for (int value : {65535, 40000, 1}) {
        SCOPED_TRACE(value);
        XpPixmapCrCbY16 src, dst;
        ASSERT_EQ(src.Create(5, 5), 0);
        // From 5 to 9 the positions advance by half a sample, so only the fractions 0 and 0.5
        // occur.
        ASSERT_EQ(dst.Create(9, 9), 0);
        Fill(src, std::vector<int>(75, value));
        ASSERT_EQ(XpStretchPixmapCrCbY16(&dst, &src), 0);
        const std::vector<int> out = Read(dst);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_GE(out[i], value) << i;
            // At the midpoint the weights add up to 65538, so 40000 becomes 40001 in the width
            // pass and can become 40002 in the height pass. For 65535 the clamp holds the value.
            ASSERT_LE(out[i], std::min(value + 2, 65535)) << i;
        }
        EXPECT_EQ(out[(4 * 9 + 4) * 3], value);  // on a source pixel
    }
    // 16-bit overshoot: the sum (73728 x 65535) needs more than 32 bits and
    // clamps at 65535
    std::vector<int> across, down;
    // Output 3 is a narrow case: 32769 * 65535 + 32768 is one short of 32769 * 65536, so the shift
    // gives 32768.
    StretchLine<XpPixmapCrCbY16>({0, 0, 65535, 65535, 0, 0}, 11, &across, &down);
    EXPECT_EQ(across, (std::vector<int>{0, 0, 0, 32768, 65535, 65535, 65535, 32768, 0, 0, 0}));
    EXPECT_EQ(down, across);
}

TEST(XpResample, AreaSumsOfVeryLongLinesDoNotWrap) {
    // 200000 pixels of 65535 into one: the weighted sum needs more than 32 bits.
    const int n = 200000;
    // With a single output c is 1 and d is n. R is 21474, cut from 21474.8, which lowers the
    // expected value from 65535 to 65532.
    const unsigned long long R = (1ull << 32) / n;
    const int expected = int((static_cast<unsigned __int128>(65535ull * n) * R) >> 32);
    // Guards the expectation itself: had its own arithmetic wrapped, the comparison below would
    // prove nothing.
    ASSERT_GT(expected, 65000);
    for (int dir = 0; dir < 2; ++dir) {
        SCOPED_TRACE(dir ? "down" : "across");
        XpPixmapCrCbY16 src, dst;
        ASSERT_EQ(src.Create(dir ? 1 : n, dir ? n : 1), 0);
        ASSERT_EQ(dst.Create(1, 1), 0);
        Fill(src, std::vector<int>(size_t(n) * 3, 65535));
        ASSERT_EQ(XpStretchPixmapCrCbY16(&dst, &src), 0);
        EXPECT_EQ(Read(dst), (std::vector<int>{expected, expected, expected}));
    }
}

// ---- against the model on random images -------------------------------------------

template <class Pixmap>
void CompareWithModel(std::mt19937& rng, int maxValue) {
    const int N = Pixmap::PixelType::kSamplesPerPixel;
    const int sizes[] = {1, 2, 3, 4, 5, 6, 7, 9, 12, 13, 17, 24, 31};
    for (int iter = 0; iter < 300; ++iter) {
        const int W = sizes[rng() % 13], H = sizes[rng() % 13];
        int w = sizes[rng() % 13], h = sizes[rng() % 13];
        // Random pairs seldom hit the exact reductions, so every fifth round asks for halves and
        // every seventh for thirds, the latter winning when both apply. Odd sizes give near
        // misses, such as 7 to 3, that must take the area path.
        if (iter % 5 == 0) w = W / 2 > 0 ? W / 2 : 1, h = H / 2 > 0 ? H / 2 : 1;
        if (iter % 7 == 0) w = W / 3 > 0 ? W / 3 : 1, h = H / 3 > 0 ? H / 3 : 1;
        // Equal sizes are a plain copy, which StretchArguments covers.
        if (w == W && h == H) continue;
        std::vector<int> values(size_t(W) * H * N);
        for (int& v : values) v = int(rng() % (maxValue + 1));
        SCOPED_TRACE(testing::Message() << W << "x" << H << " -> " << w << "x" << h);

        Pixmap src, dst;
        ASSERT_EQ(src.Create(W, H), 0);
        ASSERT_EQ(dst.Create(w, h), 0);
        Fill(src, values);
        ASSERT_EQ(XpStretchPixmap(&dst, &src), 0);
        const std::vector<int> expected = ModelImage(values, W, H, N, w, h, maxValue);
        ASSERT_EQ(Read(dst), expected);
        ASSERT_EQ(Read(src), values);  // the source never changes

        // Resizing in place comes last because it replaces the source. The check above has shown
        // that src still holds the original values, so the same expectation applies.
        ASSERT_EQ(XpResizePixmap(&src, w, h), 0);
        ASSERT_EQ(src.GetWidth(), w);
        ASSERT_EQ(src.GetHeight(), h);
        ASSERT_EQ(Read(src), expected);
    }
}

TEST(XpResample, MatchesTheModelOnRandomImages) {
    // The fixed seed repeats the same images on each run. One generator serves all three formats
    // in turn, so changing the number of draws for one changes the images of those after it.
    std::mt19937 rng(7);
    CompareWithModel<XpPixmapRGBA8>(rng, 255);
    CompareWithModel<XpPixmapYCbCr8>(rng, 255);
    CompareWithModel<XpPixmapCrCbY16>(rng, 65535);
}

// ---- arguments and bounds ----------------------------------------------------------

TEST(XpResample, StretchArguments) {
    XpPixmapRGBA8 src, dst, never, invalid;
    ASSERT_EQ(src.Create(6, 4), 0);
    std::vector<int> v(96);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int(i);
    Fill(src, v);

    // equal sizes: one copy
    ASSERT_EQ(dst.Create(6, 4), 0);
    EXPECT_EQ(XpStretchPixmapRGBA8(&dst, &src), 0);
    EXPECT_EQ(Read(dst), v);
    // At equal size the source may also be the destination.
    EXPECT_EQ(XpStretchPixmapRGBA8(&src, &src), 0);
    EXPECT_EQ(Read(src), v);

    // a destination never created, an invalid source
    EXPECT_EQ(XpStretchPixmapRGBA8(&never, &src), XP_E_GENERIC);
    EXPECT_FALSE(never.IsValid());
    EXPECT_EQ(XpStretchPixmapRGBA8(&dst, &invalid), XP_E_GENERIC);
    // The refused call must leave the earlier copy in dst.
    EXPECT_EQ(Read(dst), v);
    EXPECT_EQ(XpStretchPixmapRGBA8(&dst, nullptr), XP_E_GENERIC);
}

TEST(XpResample, ResizeArguments) {
    XpPixmapRGBA8 p;
    EXPECT_EQ(XpResizePixmapRGBA8(&p, 10, 10), XP_E_GENERIC);  // invalid
    ASSERT_EQ(p.Create(8, 6), 0);
    std::vector<int> v(192, 9);
    Fill(p, v);
    unsigned char* buffer = p.GetBuffer();
    EXPECT_EQ(XpResizePixmapRGBA8(&p, 8, 6), 0);  // same size: untouched
    // The same buffer address shows that no new image was made.
    EXPECT_EQ(p.GetBuffer(), buffer);
    for (const auto& size : {std::make_pair(0, 6), std::make_pair(8, 0), std::make_pair(-4, 3)}) {
        EXPECT_EQ(XpResizePixmapRGBA8(&p, size.first, size.second), XP_E_GENERIC);
        EXPECT_EQ(p.GetWidth(), 8);
        EXPECT_EQ(Read(p), v);
    }
    // the display image follows the new size
    ASSERT_EQ(XpResizePixmapRGBA8(&p, 4, 3), 0);
    // Both sides halve, so each output is 36 >> 2 = 9 and the uniform image keeps its value.
    EXPECT_EQ(Read(p), std::vector<int>(48, 9));
    EXPECT_NE(p.GetNSImage(), nullptr);
}

// Sizes whose pixels no pixmap can hold (more than INT_MAX bytes) are refused
// before any pixel is computed: 0x8401, the pixmap or destination as it was.
// The cases are chosen so that the one pass that would run is cheap, but its
// result or its intermediate image is just past the limit.
template <class Pixmap>
void ExpectRefusedBeyondTheLimit(int (*stretch)(Pixmap*, const Pixmap*)) {
    const int bpp = Pixmap::PixelType::kBytesPerPixel;
    // With 4 bytes per pixel this is 536870912 pixels, or 2147483648 bytes, one more than INT_MAX.
    const int wide = INT_MAX / bpp + 1;                     // one row beyond the limit
    // With 4 bytes per pixel the side is 23171, and its square needs 2147580964 bytes.
    const int side = int(std::sqrt(double(INT_MAX) / bpp)) + 1;  // square just beyond it
    const struct {
        int w, h;
    } sizes[] = {{wide, 1}, {1, wide}, {side, side}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        Pixmap p;
        ASSERT_EQ(p.Create(1, 1), 0);
        std::memset(p.GetBuffer(), 0x3C, size_t(p.GetBufferSize()));
        unsigned char* buffer = p.GetBuffer();
        EXPECT_EQ(XpResizePixmap(&p, size.w, size.h), XP_E_NO_MEMORY);
        ASSERT_TRUE(p.IsValid());
        // An unchanged address shows that the old buffer was not even replaced by an equal one.
        EXPECT_EQ(p.GetBuffer(), buffer);
        EXPECT_EQ(p.GetWidth(), 1);
        EXPECT_EQ(p.GetBuffer()[0], 0x3C);
    }

    // Stretch: source and destination are small, but the image between the
    // width pass and the height pass (destination width x source height) is not.
    Pixmap src, dst;
    // Both images are one pixel thick, yet the width pass would have to produce side x side pixels
    // before the height pass could shrink them.
    ASSERT_EQ(src.Create(1, side), 0);
    ASSERT_EQ(dst.Create(side, 1), 0);
    std::memset(src.GetBuffer(), 0x11, size_t(src.GetBufferSize()));
    std::memset(dst.GetBuffer(), 0x5A, size_t(dst.GetBufferSize()));
    EXPECT_EQ(stretch(&dst, &src), XP_E_NO_MEMORY);
    ASSERT_EQ(dst.GetWidth(), side);
    for (int i = 0; i < dst.GetBufferSize(); ++i) ASSERT_EQ(dst.GetBuffer()[i], 0x5A) << i;
}

TEST(XpResample, SizesBeyondThePixmapLimitAreRefusedAtOnce) {
    {
        // The trace lasts until the end of its block, so each format has a block of its own.
        SCOPED_TRACE("RGBA8");
        ExpectRefusedBeyondTheLimit<XpPixmapRGBA8>(XpStretchPixmapRGBA8);
    }
    {
        SCOPED_TRACE("YCbCr8");
        ExpectRefusedBeyondTheLimit<XpPixmapYCbCr8>(XpStretchPixmapYCbCr8);
    }
    {
        SCOPED_TRACE("CrCbY16");
        ExpectRefusedBeyondTheLimit<XpPixmapCrCbY16>(XpStretchPixmapCrCbY16);
    }
}

TEST(XpCropPixmap, RectanglesAndBounds) {
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(5, 4), 0);
    std::vector<int> v(80);
    // Every sample is distinct, and the largest, 193, still fits into 8 bits. A crop shifted by
    // one pixel or one channel would show.
    for (int i = 0; i < 20; ++i)
        for (int s = 0; s < 4; ++s) v[i * 4 + s] = i * 10 + s;
    Fill(p, v);

    const XpRect bad[] = {
        {-1, 0, 3, 3}, {0, -1, 3, 3}, {0, 0, 6, 3}, {0, 0, 3, 5},
        {2, 1, 2, 3},  // empty width
        {2, 3, 4, 1},  // reversed
        {3, 0, 1, 2},
    };
    // All cases share p, so each refusal must leave it complete for the next one.
    for (const XpRect& r : bad) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        EXPECT_EQ(XpCropPixmapRGBA8(&p, r), XP_E_GENERIC);
        EXPECT_EQ(p.GetWidth(), 5);
        EXPECT_EQ(Read(p), v);
    }

    XpPixmapRGBA8 whole;
    ASSERT_EQ(whole.Create(5, 4), 0);
    Fill(whole, v);
    ASSERT_EQ(XpCropPixmapRGBA8(&whole, XpRect(0, 0, 5, 4)), 0);
    EXPECT_EQ(Read(whole), v);

    // Right and bottom are exclusive: columns 1 to 3 and rows 2 to 3 remain, starting with source
    // pixel 11.
    ASSERT_EQ(XpCropPixmapRGBA8(&p, XpRect(1, 2, 4, 4)), 0);
    ASSERT_EQ(p.GetWidth(), 3);
    ASSERT_EQ(p.GetHeight(), 2);
    std::vector<int> expected;
    for (int y = 2; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            for (int s = 0; s < 4; ++s) expected.push_back((y * 5 + x) * 10 + s);
    EXPECT_EQ(Read(p), expected);
    EXPECT_NE(p.GetNSImage(), nullptr);

    XpPixmapRGBA8 empty;
    EXPECT_EQ(XpCropPixmapRGBA8(&empty, XpRect(0, 0, 1, 1)), XP_E_GENERIC);
}

TEST(XpPastePixmap, ClipsToTheDestination) {
    XpPixmapRGBA8 dst, src;
    ASSERT_EQ(dst.Create(640, 640), 0);
    ASSERT_EQ(src.Create(100, 100), 0);
    std::memset(dst.GetBuffer(), 0, size_t(dst.GetBufferSize()));
    auto* s = reinterpret_cast<uint32_t*>(src.GetBuffer());
    // The added 1 keeps every source pixel different from the cleared background, so a copied
    // pixel cannot pass for an untouched one.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) s[y * 100 + x] = uint32_t(y * 1000 + x + 1);

    // Only 40 of the 100 columns and rows fit between 600 and 640; the rest is cut off.
    ASSERT_EQ(XpPastePixmapRGBA8(&dst, &src, 600, 600), 0);
    const auto* d = reinterpret_cast<const uint32_t*>(dst.GetBuffer());
    int changed = 0;
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t px = d[y * 640 + x];
            if (x >= 600 && y >= 600) {
                ASSERT_EQ(px, uint32_t((y - 600) * 1000 + (x - 600) + 1));
                ++changed;
            } else {
                ASSERT_EQ(px, 0u);
            }
        }
    EXPECT_EQ(changed, 40 * 40);

    // beyond the destination: nothing to copy, not an error
    EXPECT_EQ(XpPastePixmapRGBA8(&dst, &src, 640, 0), 0);

    std::vector<unsigned char> before(dst.GetBuffer(), dst.GetBuffer() + dst.GetBufferSize());
    XpPixmapRGBA8 invalid;
    EXPECT_EQ(XpPastePixmapRGBA8(&dst, &src, -1, 0), XP_E_GENERIC);
    EXPECT_EQ(XpPastePixmapRGBA8(&dst, &src, 0, -1), XP_E_GENERIC);
    // Pasting a pixmap onto itself is refused even at the origin.
    EXPECT_EQ(XpPastePixmapRGBA8(&dst, &dst, 0, 0), XP_E_GENERIC);
    EXPECT_EQ(XpPastePixmapRGBA8(&dst, &invalid, 0, 0), XP_E_GENERIC);
    EXPECT_EQ(XpPastePixmapRGBA8(&invalid, &src, 0, 0), XP_E_GENERIC);
    EXPECT_EQ(std::vector<unsigned char>(dst.GetBuffer(), dst.GetBuffer() + dst.GetBufferSize()), before);
}

} // namespace

// ---- lack of memory ---------------------------------------------------------------

namespace {

#ifndef XP_TEST_UNDER_SANITIZER
// Source 3 x 100000 to 20000 x 3: the width pass needs 12 GB between the passes.
int StretchWithoutMemory() {
    // Uses return codes in place of gtest assertions: 0 means success, and each other number names
    // the step that failed. Source and destination take about 2 MB together, so creating them fits
    // the limit set by the test below.
    XpPixmapCrCbY16 src, dst;
    if (src.Create(3, 100000) != 0 || dst.Create(20000, 3) != 0) return 10;
    std::memset(src.GetBuffer(), 0x11, size_t(src.GetBufferSize()));
    std::memset(dst.GetBuffer(), 0x5A, size_t(dst.GetBufferSize()));
    if (XpStretchPixmapCrCbY16(&dst, &src) != XP_E_NO_MEMORY) return 11;
    for (int i = 0; i < dst.GetBufferSize(); ++i)
        if (dst.GetBuffer()[i] != 0x5A) return 12;  // destination untouched
    // the in-place form keeps the pixmap as it was
    if (XpResizePixmap(&src, 20000, 3) != XP_E_NO_MEMORY) return 13;
    if (src.GetWidth() != 3 || src.GetHeight() != 100000 || src.GetBuffer()[7] != 0x11) return 14;
    return 0;
}
#endif

TEST(XpResample, LackOfMemoryIsReportedAndChangesNothing) {
#ifdef XP_TEST_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not work under the sanitizers' shadow memory";
#else
    EXPECT_EQ(xptest::RunWithLittleMemory(256ll << 20, StretchWithoutMemory), 0);
#endif
}

} // namespace
