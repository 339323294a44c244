// Curve lookups, scaling rules and the camera curve shared by the Adjuster
// and the chip model, on non-identity curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "AdjusterCurves.h"
#include "AsicReg.h"

using namespace voxa_tavik;

namespace {

std::vector<uint16_t> Block(int start, int step)
{
    std::vector<uint16_t> b(kCurveBlockSize);
    for (int k = 0; k < kCurveBlockSize; ++k) b[k] = static_cast<uint16_t>(start + step * k);
    return b;
}

} // namespace

TEST(AdjusterCurves, Lookup97AtBandEdges)
{
    // Entry k = 40 k rises at a different slope in every band; 4000 - 41 k
    // falls and exercises the arithmetic shift of negative differences.
    const std::vector<uint16_t> up = Block(0, 40);
    const std::vector<uint16_t> down = Block(4000, -41);
    struct Case { int32_t in, up, down; } cases[] = {
        {255, 1275, 2693},   {256, 1280, 2688},   {511, 1918, 2035}, {512, 1920, 2032},
        {1023, 2559, 1377},  {1024, 2560, 1376},  {2047, 3199, 721}, {2048, 3200, 720},
        {4095, 3840, 64},    {0, 0, 4000},
        {-255, -1275, -2693}, {-1, -5, -3995},
        {-4096, 0, -4000},    // magnitude taken modulo 4096
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupCurve97(up.data(), c.in), c.up) << c.in;
        EXPECT_EQ(LookupCurve97(down.data(), c.in), c.down) << c.in;
    }
}

TEST(AdjusterCurves, Lookup97LimitsTo4095AndStaysInsideTheBlock)
{
    std::vector<uint16_t> steep = Block(0, 40);
    steep[96] = 5000;
    EXPECT_EQ(LookupCurve97(steep.data(), 4095), 4095);
    EXPECT_EQ(LookupCurve97(steep.data(), -4095), -4095);
    // Magnitudes past 4095 wrap inside the last band instead of reading past
    // point 96.
    EXPECT_EQ(LookupCurve97(steep.data(), 4096), LookupCurve97(steep.data(), 2048));
    EXPECT_EQ(LookupCurve97(steep.data(), INT32_MIN), 0);
}

TEST(AdjusterCurves, LumaCurve80)
{
    std::vector<uint16_t> luma(kCurveBlockSize, 0);
    for (int i = 0; i < 80; ++i) luma[i] = static_cast<uint16_t>(32 * (i + 1));
    struct Case { int32_t in, out; } cases[] = {
        {0, 0}, {8, 16}, {16, 32}, {24, 48}, {1264, 2047}, {5000, 2047}, {-8, -16},
    };
    for (const Case& c : cases) EXPECT_EQ(LookupLumaCurve80(luma.data(), c.in), c.out) << c.in;
    // Below the limit: value at 1264 is entry 78, at 1256 halfway from 77.
    for (int i = 0; i < 80; ++i) luma[i] = static_cast<uint16_t>(i * 10);
    EXPECT_EQ(LookupLumaCurve80(luma.data(), 1264), 780);
    EXPECT_EQ(LookupLumaCurve80(luma.data(), 1256), 775);
    EXPECT_EQ(LookupLumaCurve80(luma.data(), INT32_MIN), -780);
}

TEST(AdjusterCurves, ScaleRules)
{
    struct U { uint32_t base; float amount; int bits; uint32_t out; } unsignedCases[] = {
        {100, 1.0f, 8, 255}, {100, -1.0f, 8, 0}, {100, 0.0f, 8, 100}, {100, 0.5f, 8, 177},
        {100, -0.5f, 8, 50}, {3, -1.0f, 2, 0}, {1, 1.0f, 2, 3}, {800, 0.25f, 12, 1623},
        {128, -0.75f, 9, 32},
        // Beyond [-1, 1] the result saturates; NaN gives 0; a camera value
        // beyond the width stays reachable.
        {100, 2.0f, 8, 255}, {100, -3.0f, 8, 0}, {255, INFINITY, 8, 255}, {0, -INFINITY, 8, 0},
        {100, NAN, 8, 0}, {600, 0.0f, 9, 600}, {600, 1e30f, 9, 0},
    };
    for (const U& c : unsignedCases)
        EXPECT_EQ(ScaleUnsigned(c.base, c.amount, c.bits), c.out) << c.base << " " << c.amount;

    struct S { uint32_t base; float amount; uint32_t out; } signedCases[] = {
        {0x10, 0.5f, 71}, {0xF0, -0.5f, 0xB8}, {0x10, 1.0f, 127}, {0x10, -1.0f, 0x80},
        {0x7F, 0.0f, 0x7F}, {0x1F0, 0.0f, 0xF0}, // only the low byte counts
        {0x10, 5.0f, 127}, {0x10, -5.0f, 0x80}, {0x7F, INFINITY, 127}, {0x80, -INFINITY, 0x80},
        {0x10, NAN, 0},
    };
    for (const S& c : signedCases)
        EXPECT_EQ(ScaleSigned8(c.base, c.amount), c.out) << c.base << " " << c.amount;
}

TEST(AdjusterCurves, CameraCurveBreakpointsAndLoading)
{
    CameraCurve curve;
    EXPECT_FALSE(curve.IsLoaded());
    struct P { int i; double x; } points[] = {
        {0, 0}, {31, 62}, {32, 64}, {47, 124}, {48, 128}, {64, 256}, {80, 512},
        {96, 1024}, {103, 1920}, {104, 2048}, {112, 4096}, {120, 8192}, {128, 16384},
    };
    for (const P& p : points) EXPECT_EQ(curve.m_x[p.i], p.x) << p.i;

    std::vector<uint16_t> table(kCurveTableSize, 0);
    table[127] = 3;                       // block 0, last increment
    table[128 + 5] = 10;                  // block 1
    table[128 + 127] = 6;
    table[2 * 128 + 127] = 7;             // block 2, last increment
    table[3 * 128 + 5] = 22;              // block 3
    table[3 * 128 + 127] = 9;

    ASSERT_TRUE(curve.Load(table.data(), 1));
    EXPECT_DOUBLE_EQ(curve.m_y[5], 2.5);
    EXPECT_DOUBLE_EQ(curve.m_y[127], 1.5);
    EXPECT_DOUBLE_EQ(curve.m_y[128], 2.0); // (6 + 3) / 4 by integer division
    for (int model : {0, 2}) {
        CameraCurve c;
        ASSERT_TRUE(c.Load(table.data(), model));
        EXPECT_DOUBLE_EQ(c.m_y[5], 5.5);
        EXPECT_DOUBLE_EQ(c.m_y[128], 4.0); // (9 + 7) / 4
    }
    for (int model : {-1, 3, 7}) {
        CameraCurve c;
        EXPECT_FALSE(c.Load(table.data(), model));
        EXPECT_FALSE(c.IsLoaded());
    }
}

TEST(AdjusterCurves, CameraCurveInverseAndForward)
{
    // A gamma-like tone curve: Y = 4095 (X / 16384)^0.45 for the 128 points
    // stored, the last one as values + increment.
    CameraCurve shape;
    std::vector<uint16_t> table(kCurveTableSize, 0);
    for (int i = 0; i < 128; ++i)
        table[3 * 128 + i] = static_cast<uint16_t>(4 * 4095.0 * std::pow(shape.m_x[i] / 16384.0, 0.45));
    table[2 * 128 + 127] = static_cast<uint16_t>(4 * 4095 - table[3 * 128 + 127]);
    CameraCurve curve;
    ASSERT_TRUE(curve.Load(table.data(), 0));

    // F takes whole breakpoint units: where the curve rises by at most one
    // level per unit (y above about 700) F(G(y)) is within 1 of y.
    for (int y = 700; y < 4095; y += 7) {
        const double x = curve.G(y);
        EXPECT_NEAR(curve.F(static_cast<int64_t>(std::lround(x))), y, 1) << y;
        EXPECT_DOUBLE_EQ(curve.G(-y), -x);
    }
    for (int y = 1; y < 700; y += 3) {
        const double x = curve.G(y);
        EXPECT_LE(curve.F(static_cast<int64_t>(std::floor(x))), y) << y;
        EXPECT_GE(curve.F(static_cast<int64_t>(std::ceil(x))), y) << y;
    }
    EXPECT_EQ(curve.G(0), 0.0);
    // Between Y[127] and Y[128] the search goes on to the last segment.
    const double mid = (curve.m_y[127] + curve.m_y[128]) / 2;
    EXPECT_DOUBLE_EQ(curve.G(mid), (curve.m_x[127] + curve.m_x[128]) / 2);
    // Beyond the last value: the last breakpoint.
    EXPECT_EQ(curve.G(curve.m_y[128] + 100), 16384.0);
    EXPECT_EQ(curve.G(-(curve.m_y[128] + 100)), -16384.0);
    EXPECT_EQ(curve.F(16384), static_cast<int32_t>(curve.m_y[128]));
    EXPECT_EQ(curve.F(1 << 20), static_cast<int32_t>(curve.m_y[128]));
}

TEST(AdjusterCurves, CameraCurveFlatStartDoesNotDivideByZero)
{
    std::vector<uint16_t> table(kCurveTableSize, 0);
    for (int i = 0; i < 128; ++i) table[128 + i] = static_cast<uint16_t>(i < 2 ? 40 : 40 + 8 * i);
    CameraCurve curve;
    ASSERT_TRUE(curve.Load(table.data(), 1));
    const double x = curve.G(5); // Y[0] = Y[1] = 10
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_EQ(x, 0.0);
}
