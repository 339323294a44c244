// Adjuster: construction and copying, Reset, the text conversions and the
// nine Apply steps on a synthetic camera state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "AdjusterCurves.h"
#include "AsicReg.h"

using namespace voxa_tavik;

namespace {

// A camera state of model 0 whose camera curve is the identity (Y = X), so
// the level registers survive G and F unchanged; every register the Apply
// steps write holds a value inside its width.
struct Camera {
    // The curve table is used as rows of 128 entries, so 3 * 128 + i is entry i of row 3. Both
    // members are plain values, so a test can copy a Camera and change single registers before
    // calling Make.
    std::vector<uint16_t> curves = std::vector<uint16_t>(kCurveTableSize, 0);
    AsicReg regs;

    Camera()
    {
        CameraCurve shape;
        // Row 3 stores Y times 4, so four times each X position gives Y = X at these 128 points.
        // Point 128 has no entry in this row and is built from the last entry here plus the one
        // set next in row 2.
        for (int i = 0; i < 128; ++i) curves[3 * 128 + i] = static_cast<uint16_t>(4 * shape.m_x[i]);
        curves[2 * 128 + 127] = 4 * 1024; // Y[128] = (61440 + 4096) / 4 = 16384
        // The i % 7 term makes the contrast curve uneven, so a neutral Apply that replaced it with
        // a straight line would be noticed.
        for (int i = 0; i < 128; ++i) curves[6 * 128 + i] = static_cast<uint16_t>(16 * (i + 1) + i % 7);
        for (int i = 0; i < 128; ++i) curves[5 * 128 + i] = static_cast<uint16_t>(i * 3);
        // The pattern fills the registers with differing values from 0 to 250, so that one that is
        // moved or cleared shows up in a comparison. The assignments below then replace those that
        // need a particular value or a narrower range.
        for (int i = 0; i < AsicReg::kWords; ++i) regs[i] = static_cast<uint32_t>((i * 7) % 251);
        regs[46] = 130;
        regs[50] = 800;
        regs[52] = 900;
        regs[56] = 1500;
        regs[60] = 1600;
        // Registers 62 to 68 hold signed bytes: 0xE0 is -32 and 0xFB is -5. So 64 is the negative
        // of 62, and 68 the negative of 66.
        regs[62] = 0x20;
        regs[64] = 0xE0;
        regs[66] = 0x05;
        regs[68] = 0xFB;
        // The four chroma gains must not all be 0 here, because effect modes 2, 5 and 6 would then
        // use their fallback gains instead of these.
        regs[70] = 100;
        regs[72] = 40;
        regs[74] = 60;
        regs[76] = 55;
        // With 0 here the white-balance step writes its gains to 50 and 52; with 1 it writes them
        // to 56 and 60.
        regs[152] = 0;
        // Register 260 has to stay at or below 255. The levels step limits it to that, and a
        // neutral Apply could not give a larger value back.
        regs[260] = 200;
        regs[264] = 40;
        regs[266] = 200;
        regs[268] = 90;
        regs[310] = 1;
        // Apply sets 312 to 1 and limits 322 to 1..23 whatever the sliders say. The neutral test
        // can only expect the camera state back because 312 is already 1 and 322 already lies
        // inside that range.
        regs[312] = 1;
        regs[322] = 9;
        regs[324] = 3;
        regs[326] = 7;
        regs[328] = 11;
        regs[330] = 20;
        regs[530] = 200;
        regs[540] = 2;
        regs[542] = 1;
        regs[544] = 5;
    }

    // Both modes are set to 1, which keeps the camera's own effect and white balance; the
    // constructor leaves m_effectMode at 0. The Adjuster holds its own copies of the curves and
    // registers, so it does not depend on this Camera afterwards.
    Adjuster Make(int model = 0) const
    {
        Adjuster a(curves.data(), regs, model, 2, 0);
        a.m_effectMode = 1;
        a.m_whiteBalanceMode = 1;
        return a;
    }
};

// Presets with slopes that are exact binary fractions: rHigh 0.25,
// bHigh -0.125, rMid 0.125, bMid -0.25, rLow 0.25, bLow -0.5.
void SetPresets(Adjuster& a)
{
    // Column 0 is the red gain and column 2 the blue gain. Rows 0 to 3 give the slopes: (1250 -
    // 1000) / 1000 = 0.25 per kelvin for rHigh, (1000 - 875) / 1000 = 0.125 for rMid and (875 -
    // 550) / 1300 = 0.25 for rLow. The other rows have distinct numbers, so an expected gain tells
    // which row a mode read.
    const int32_t presets[10][3] = {
        {1250, 256, 575}, {1000, 256, 700}, {875, 256, 950}, {550, 256, 1600},
        {1404, 256, 1404}, {1505, 256, 1705}, {1606, 256, 1706}, {1707, 256, 1807},
        {1808, 256, 1908}, {1909, 256, 2009},
    };
    std::memcpy(a.m_presetGains, presets, sizeof(presets));
}

// Compares the working state and the camera state byte by byte, at 4 bytes a register and 2 bytes
// a curve entry. Sliders, modes and preset gains are not compared, so tests that care about them
// check them separately.
void ExpectSameState(const Adjuster& a, const Adjuster& b)
{
    EXPECT_EQ(0, std::memcmp(a.m_pRegisters->Data(), b.m_pRegisters->Data(), AsicReg::kWords * 4));
    EXPECT_EQ(0, std::memcmp(a.m_pCurves, b.m_pCurves, kCurveTableSize * 2));
    EXPECT_EQ(0, std::memcmp(a.m_pCameraRegisters->Data(), b.m_pCameraRegisters->Data(), AsicReg::kWords * 4));
    EXPECT_EQ(0, std::memcmp(a.m_pCameraCurves, b.m_pCameraCurves, kCurveTableSize * 2));
}

// Runs one of the Format methods through a member pointer and returns its text. The buffer starts
// full of 'x', so the string ends only where the method wrote a zero; n must therefore be at least
// 1, and no more than the 40 bytes of the buffer.
std::string Text(const Adjuster& a, void (Adjuster::*format)(double, char*, int) const, double v, int n = 32)
{
    char buf[40];
    std::memset(buf, 'x', sizeof(buf));
    (a.*format)(v, buf, n);
    return std::string(buf);
}

} // namespace

// The model number of -1 and the all-zero registers make this the emptiest input Apply can get. It
// has to run through without a camera curve and without inventing values.
TEST(Adjuster, DefaultIsAZeroPlaceholder)
{
    Adjuster a;
    EXPECT_EQ(a.GetModelNumber(), -1);
    EXPECT_EQ(a.GetColorMode(), 0);
    EXPECT_EQ(a.GetColorSpace(), -1);
    for (const auto& preset : a.m_presetGains)
        for (int32_t g : preset) EXPECT_EQ(g, 256);
    a.Apply();
    // Noise reduction always switches itself on (312) and keeps 322 in 1..23.
    for (int i = 0; i < AsicReg::kWords; ++i)
        ASSERT_EQ((*a.m_pRegisters)[i], (i == 312 || i == 322) ? 1u : 0u) << i;
    for (int i = 0; i < kCurveTableSize; ++i) ASSERT_EQ(a.m_pCurves[i], 0) << i;
}

// Apply reads the camera copy and writes the working copy, so the two must start equal but be
// separate objects. If they shared storage, the first Apply would destroy the values the next one
// starts from.
TEST(Adjuster, ConstructedFromCameraStateHoldsTwoCopies)
{
    const Camera cam;
    Adjuster a(cam.curves.data(), cam.regs, 2, 3, 1);
    EXPECT_EQ(a.GetModelNumber(), 2);
    EXPECT_EQ(a.GetColorMode(), 3);
    EXPECT_EQ(a.GetColorSpace(), 1);
    EXPECT_EQ(0, std::memcmp(a.m_pCurves, cam.curves.data(), kCurveTableSize * 2));
    EXPECT_EQ(0, std::memcmp(a.m_pCameraCurves, cam.curves.data(), kCurveTableSize * 2));
    EXPECT_NE(a.m_pCurves, a.m_pCameraCurves);
    EXPECT_NE(a.m_pRegisters, a.m_pCameraRegisters);
    EXPECT_EQ((*a.m_pRegisters)[46], 130u);
    EXPECT_EQ((*a.m_pCameraRegisters)[46], 130u);
    EXPECT_EQ(a.m_effectMode, 0);
    EXPECT_EQ(a.m_presetGains[9][2], 256);
}

TEST(Adjuster, NeutralApplyGivesBackTheCameraState)
{
    const Camera cam;
    Adjuster a = cam.Make();
    a.Apply();
    for (int i = 0; i < AsicReg::kWords; ++i)
        EXPECT_EQ((*a.m_pRegisters)[i], cam.regs[i]) << "register " << i;
    for (int i = 0; i < kCurveTableSize; ++i) ASSERT_EQ(a.m_pCurves[i], cam.curves[i]) << "curve " << i;
    // Running Apply again changes nothing.
    const Adjuster once(a);
    // The second run must start from the camera copy again. A step that read its own earlier
    // output would drift away from the snapshot taken just before.
    a.Apply();
    ExpectSameState(a, once);
}

TEST(Adjuster, TextConversions)
{
    const Adjuster a;
    using F = void (Adjuster::*)(double, char*, int) const;
    // Input is limited to [-1, 1] before it is scaled, so 2.0 prints as +100 % and 5.0 as 9000 K.
    // Temperature is 6000 + 3000 x v and exposure is 2 x v. Percentages are rounded: -0.006
    // becomes -0.6 and prints as -1, while -0.004 rounds to zero and prints with a plus sign.
    // Colour rendering shows the sign as a letter, M above zero and G below, and two spaces stand
    // in for the letter at zero.
    struct Case { F format; double v; const char* text; } cases[] = {
        {&Adjuster::FormatPercent, 0.004, "+0 %"},
        {&Adjuster::FormatPercent, -0.006, "-1 %"},
        {&Adjuster::FormatPercent, -0.004, "+0 %"},
        {&Adjuster::FormatPercent, 2.0, "+100 %"},
        {&Adjuster::FormatPercent, -0.5, "-50 %"},
        {&Adjuster::FormatColorRendering, 0.0, "  +0 %"},
        {&Adjuster::FormatColorRendering, 0.25, "M +25 %"},
        {&Adjuster::FormatColorRendering, -0.25, "G +25 %"},
        {&Adjuster::FormatColorRendering, -3.0, "G +100 %"},
        {&Adjuster::FormatColorTemperature, -1.0, "3000 K"},
        {&Adjuster::FormatColorTemperature, 1.0, "9000 K"},
        {&Adjuster::FormatColorTemperature, 5.0, "9000 K"},
        {&Adjuster::FormatExposure, -0.5, "-1.00 EV"},
        {&Adjuster::FormatExposure, 0.333, "+0.67 EV"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(a, c.format, c.v), c.text) << c.v;

    char buf[16];
    // The adjustment spans 500 K to either side: 0.5 gives +250 K, and -2 is first limited to -1.
    a.FormatTemperatureAdjust(0.5f, buf, sizeof(buf));
    EXPECT_STREQ(buf, "+250 K");
    a.FormatTemperatureAdjust(-2.0f, buf, sizeof(buf));
    EXPECT_STREQ(buf, "-500 K");

    // The To methods use the same limits and scales as the texts but return the number alone.
    // ToColorRendering drops the sign, which the text carries in its letter, so -0.3 gives 30.
    EXPECT_FLOAT_EQ(a.ToPercent(0.25), 25.0f);
    EXPECT_FLOAT_EQ(a.ToExposure(-3), -2.0f);
    EXPECT_FLOAT_EQ(a.ToColorTemperature(0.5), 7500.0f);
    EXPECT_FLOAT_EQ(a.ToColorRendering(-0.3), 30.0f);
    EXPECT_FLOAT_EQ(a.ToTemperatureAdjust(2), 500.0f);
}

TEST(Adjuster, TextIsCutToTheDestination)
{
    const Adjuster a;
    // Length 8: six characters of "-1.00 EV", then zeros at 6 and 7; the
    // rest of the buffer untouched.
    char buf[12];
    std::memset(buf, 'x', sizeof(buf));
    a.FormatExposure(-0.5, buf, 8);
    // The length is passed explicitly because both sides contain zeros. Without it the expected
    // string would end at its first zero, and the second one would go unchecked.
    EXPECT_EQ(std::string(buf, 8), std::string("-1.00 \0\0", 8));
    EXPECT_EQ(buf[8], 'x');

    // A short text is zero-filled up to the end.
    std::memset(buf, 'x', sizeof(buf));
    a.FormatPercent(0.0, buf, 10);
    EXPECT_EQ(std::string(buf, 10), std::string("+0 %\0\0\0\0\0\0", 10));
    EXPECT_EQ(buf[10], 'x');

    // n = 1 writes only the zero, n <= 0 writes nothing, a null destination
    // is ignored.
    std::memset(buf, 'x', sizeof(buf));
    a.FormatPercent(0.5, buf, 1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
    std::memset(buf, 'x', sizeof(buf));
    a.FormatPercent(0.5, buf, 0);
    a.FormatPercent(0.5, buf, -4);
    a.FormatPercent(0.5, nullptr, 8);
    EXPECT_EQ(buf[0], 'x');

    // n above 32 is taken as 32: at most 30 characters, zero at 31.
    char big[40];
    std::memset(big, 'x', sizeof(big));
    a.FormatColorTemperature(0.0, big, 40);
    EXPECT_STREQ(big, "6000 K");
    // The length passed is 40, but it is treated as 32, so byte 31 is the last one written and
    // byte 32 keeps its fill.
    EXPECT_EQ(big[31], '\0');
    EXPECT_EQ(big[32], 'x');
}

TEST(Adjuster, ContrastUsesTheFullContrastTables)
{
    Camera cam;
    // The camera curve is a straight line of 32 per entry. On it, full contrast must give exactly
    // twice the table entry for the first 80 entries, while entries 80 to 127 must stay as the
    // camera has them.
    for (int i = 0; i < 128; ++i) cam.curves[6 * 128 + i] = static_cast<uint16_t>(32 * (i + 1));
    for (float c : {1.0f, -1.0f}) {
        Adjuster a = cam.Make();
        a.m_contrast = c;
        a.Apply();
        const uint16_t* table = c > 0 ? kContrastPositive : kContrastNegative;
        for (int i = 0; i < 80; ++i) EXPECT_EQ(a.m_pCurves[6 * 128 + i], 2 * table[i]) << c << " " << i;
        for (int i = 80; i < 128; ++i) EXPECT_EQ(a.m_pCurves[6 * 128 + i], 32 * (i + 1)) << i;
    }
    // Half contrast lies halfway between: entry 0 of 32 goes to (16 + 40) / 16 x 32 / 2.
    Adjuster half = cam.Make();
    half.m_contrast = -0.5f;
    half.Apply();
    EXPECT_EQ(half.m_pCurves[6 * 128 + 0], 112);
}

TEST(Adjuster, ExposureSpansAQuarterTo511)
{
    const Camera cam;
    // Below zero the gain follows powers of two: -0.5 halves 130 to 65, and -1 quarters it to
    // 32.5, which is cut to 32. Above zero it climbs from 130 to the register's top of 511, a
    // distance of 381. At 0.5 that is 130 + 125.02, cut to 255.
    struct Case { float x; uint32_t gain; } cases[] = {
        {-1.0f, 32},   // trunc(130 x 0.25)
        {-0.5f, 65},
        {0.0f, 130},
        {1.0f, 511},
        {0.5f, 255},   // 130 + 381 x 0.328125
        {0.75f, 383},  // 130 + 381 x (0.328125 + 0.3359375)
    };
    for (const Case& c : cases) {
        Adjuster a = cam.Make();
        a.m_exposure = c.x;
        a.Apply();
        EXPECT_EQ((*a.m_pRegisters)[46], c.gain) << c.x;
    }
}

// Registers 62 and 66 move together, and 64 and 68 move the opposite way. The limits are those of
// a signed byte, 127 and -128, with -128 stored as 128. The second Apply reuses the same object,
// so it must reach the other end from the camera values and not from the first result.
TEST(Adjuster, HueDrivesTheRotationToItsLimits)
{
    const Camera cam;
    Adjuster a = cam.Make();
    a.m_hue = 1;
    a.Apply();
    EXPECT_EQ((*a.m_pRegisters)[62], 127u);
    EXPECT_EQ((*a.m_pRegisters)[66], 127u);
    EXPECT_EQ((*a.m_pRegisters)[64], 128u); // -128
    EXPECT_EQ((*a.m_pRegisters)[68], 128u);
    a.m_hue = -1;
    a.Apply();
    EXPECT_EQ((*a.m_pRegisters)[62], 128u);
    EXPECT_EQ((*a.m_pRegisters)[64], 127u);
}

TEST(Adjuster, EffectModesAndSaturation)
{
    // Registers 248 and 250 start non-zero to show that modes 2, 4, 5 and 6 clear them. Registers
    // 194, 196 and 252 start at 0 to show which of them modes 5 and 6 switch on.
    Camera cam;
    cam.regs[248] = 5;
    cam.regs[250] = 6;
    cam.regs[194] = 0;
    cam.regs[196] = 0;
    cam.regs[252] = 0;
    struct Case {
        int mode;
        uint32_t r70, r72, r74, r76, r248, r250, r194, r196, r252;
    } cases[] = {
        {1, 100, 40, 60, 55, 5, 6, 0, 0, 0},
        {2, 100, 40, 60, 55, 0, 0, 0, 0, 0},
        {3, 0, 0, 0, 0, 244, 16, 0, 0, 0},
        {4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {5, 100, 40, 60, 55, 0, 0, 1, 0, 0},
        {6, 100, 40, 60, 55, 0, 0, 0, 1, 1},
        {9, 100, 40, 60, 55, 5, 6, 0, 0, 0}, // unknown: the camera's setting
    };
    for (const Case& c : cases) {
        Adjuster a = cam.Make();
        a.m_effectMode = c.mode;
        a.Apply();
        const AsicReg& w = *a.m_pRegisters;
        const uint32_t got[9] = {w[70], w[72], w[74], w[76], w[248], w[250], w[194], w[196], w[252]};
        const uint32_t want[9] = {c.r70, c.r72, c.r74, c.r76, c.r248, c.r250, c.r194, c.r196, c.r252};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << "mode " << c.mode << " item " << i;
    }

    // Camera chroma gains all 0: modes 2, 5, 6 fall back to 111, 48, 67, 65.
    cam.regs[70] = cam.regs[72] = cam.regs[74] = cam.regs[76] = 0;
    Adjuster fallback = cam.Make();
    fallback.m_effectMode = 2;
    fallback.Apply();
    EXPECT_EQ((*fallback.m_pRegisters)[70], 111u);
    EXPECT_EQ((*fallback.m_pRegisters)[72], 48u);
    EXPECT_EQ((*fallback.m_pRegisters)[74], 67u);
    EXPECT_EQ((*fallback.m_pRegisters)[76], 65u);

    // Saturation scales what the effect step wrote, except in monochrome.
    fallback.m_saturation = 1;
    fallback.Apply();
    // The fallback gains are far below the register's end, yet full saturation must bring each of
    // them to 255.
    for (int r = 70; r <= 76; r += 2) EXPECT_EQ((*fallback.m_pRegisters)[r], 255u) << r;
    fallback.m_saturation = -0.5f;
    fallback.Apply();
    // Half the fallback gain is 111 x 0.5 = 55.5, cut to 55. Starting from the 255 left by the run
    // before would have given 127.
    EXPECT_EQ((*fallback.m_pRegisters)[70], 55u);
    fallback.Apply(); // applying again does not compound
    EXPECT_EQ((*fallback.m_pRegisters)[70], 55u);
    fallback.m_effectMode = 3;
    fallback.m_saturation = 1;
    fallback.Apply();
    // Mode 3 sets the chroma gains to 0, and full saturation must not bring colour back.
    EXPECT_EQ((*fallback.m_pRegisters)[70], 0u);

    // An unknown mode after a saturated one does not compound either.
    fallback.m_effectMode = 8;
    fallback.m_saturation = 0.5f;
    fallback.Apply();
    // No particular value is expected here, only that a second Apply repeats the first. An unknown
    // mode must therefore also start from the camera's gains and not from the working register.
    const uint32_t first = (*fallback.m_pRegisters)[70];
    fallback.Apply();
    EXPECT_EQ((*fallback.m_pRegisters)[70], first);
}

TEST(Adjuster, WhiteBalanceModes)
{
    Camera cam;
    // Equal chroma gains and zero in the two rotation registers keep the grey-point arithmetic of
    // mode 3 simple. The other modes do not depend on these values.
    cam.regs[70] = 128;
    cam.regs[72] = 128;
    cam.regs[62] = cam.regs[64] = 0;
    // The red gain r and the blue gain b are expected in 50 and 52. R1 is preset row 1, which
    // stands for 5500 K, and R2 is row 2, for 4500 K. A slider of 0 means 6000 K, so r is 1000 +
    // 500 x 0.25 = 1125 and b is 700 - 62.5 = 637.5, cut to 637. Modes 0 and 13 lie outside the
    // known range 1..12 and must leave the camera's gains.
    struct Case {
        int mode;
        float temperature;
        uint16_t spoitY, spoitCb, spoitCr;
        uint32_t r, b;
    } cases[] = {
        {1, 0, 0, 0, 0, 800, 900},
        {2, 0, 0, 0, 0, 1125, 637},            // 6000 K: R1 + 500 rHigh
        {2, -0.25f, 0, 0, 0, 968, 762},        // 5250 K: R2 + 750 rMid
        {2, -0.6f, 0, 0, 0, 800, 1100},        // 4200 K: R2 - 300 rLow
        {3, 0, 51200, 0x7000, 0x9000, 739, 979}, // Y 200, Cb -16, Cr +16
        {4, 0, 0, 0, 0, 1000, 700},
        {5, 0, 0, 0, 0, 1250, 575},
        {6, 0, 0, 0, 0, 1375, 512},            // R1 + 1500 rHigh
        {7, 0, 0, 0, 0, 1606, 1706},
        {8, 0, 0, 0, 0, 1808, 1908},
        {9, 0, 0, 0, 0, 1707, 1807},
        {10, 0, 0, 0, 0, 1909, 2009},
        {11, 0, 0, 0, 0, 550, 1600},
        {12, 0, 0, 0, 0, 1505, 1705},
        {0, 0, 0, 0, 0, 800, 900},
        {13, 0, 0, 0, 0, 800, 900},
    };
    for (const Case& c : cases) {
        Adjuster a = cam.Make();
        SetPresets(a);
        a.m_whiteBalanceMode = c.mode;
        a.m_colorTemperature = c.temperature;
        a.m_spoitY = c.spoitY;
        a.m_spoitCb = c.spoitCb;
        a.m_spoitCr = c.spoitCr;
        a.Apply();
        EXPECT_EQ((*a.m_pRegisters)[50], c.r) << "mode " << c.mode << " T " << c.temperature;
        EXPECT_EQ((*a.m_pRegisters)[52], c.b) << "mode " << c.mode << " T " << c.temperature;
        // Register 152 is 0 in this camera, so the second pair of gains must stay untouched in
        // every mode.
        EXPECT_EQ((*a.m_pRegisters)[56], 1500u);
        EXPECT_EQ((*a.m_pRegisters)[60], 1600u);
    }
}

TEST(Adjuster, WhiteBalanceAdjustRenderingAndTarget)
{
    const Camera cam;
    // Temperature adjust +250 K in each of the three ranges of r.
    struct Case { int mode; float colorRendering; uint32_t r, b; } cases[] = {
        {5, 0, 1312, 544},   // r above R1: high slopes
        {4, 0, 1031, 638},   // R2 <= r <= R1: middle slopes
        {11, 0, 612, 1475},  // r below R2: low slopes
        {1, 0, 800, 900},    // camera gains take no adjustment
        {1, 0.5f, 1623, 1698},  // a quarter of the way toward 4095
        {1, -0.5f, 600, 675},
    };
    for (const Case& c : cases) {
        Adjuster a = cam.Make();
        SetPresets(a);
        a.m_whiteBalanceMode = c.mode;
        a.m_temperatureAdjust = 0.5f;
        a.m_colorRendering = c.colorRendering;
        a.Apply();
        EXPECT_EQ((*a.m_pRegisters)[50], c.r) << c.mode << " " << c.colorRendering;
        EXPECT_EQ((*a.m_pRegisters)[52], c.b) << c.mode << " " << c.colorRendering;
    }

    // Register 152 set: the gains go to 56 and 60, 50 and 52 stay.
    Camera c1top = cam;
    c1top.regs[152] = 1;
    Adjuster a = c1top.Make();
    SetPresets(a);
    a.m_whiteBalanceMode = 5;
    a.Apply();
    EXPECT_EQ((*a.m_pRegisters)[56], 1250u);
    EXPECT_EQ((*a.m_pRegisters)[60], 575u);
    EXPECT_EQ((*a.m_pRegisters)[50], 800u);
    EXPECT_EQ((*a.m_pRegisters)[52], 900u);

    // Keeping the white balance copies all four camera gains.
    (*a.m_pRegisters)[50] = 1;
    // This flag takes precedence over mode 5, which is still set. Register 50 was overwritten with
    // 1 and 56 still holds 1250 from the run before, so the values expected below can only come
    // from the camera copy.
    a.m_keepWhiteBalance = 1;
    a.Apply();
    EXPECT_EQ((*a.m_pRegisters)[50], 800u);
    EXPECT_EQ((*a.m_pRegisters)[56], 1500u);
    EXPECT_EQ((*a.m_pRegisters)[60], 1600u);

    // Gains beyond 12 bits are limited to 4095 before colour rendering.
    Adjuster big = cam.Make();
    SetPresets(big);
    // Mode 7 reads row 6. The value 0x10005 would become 5 if only its low 16 bits were kept, so
    // 4095 shows that it is limited and not cut. The negative blue gain must end at 0 in the same
    // way.
    big.m_presetGains[6][0] = 0x10005;
    big.m_presetGains[6][2] = -20;
    big.m_whiteBalanceMode = 7;
    big.Apply();
    EXPECT_EQ((*big.m_pRegisters)[50], 4095u);
    EXPECT_EQ((*big.m_pRegisters)[52], 0u);
}

TEST(Adjuster, GreyPoint)
{
    Camera cam;
    cam.regs[70] = 128;
    cam.regs[72] = 128;
    cam.regs[62] = cam.regs[64] = 0;
    // A neutral pick keeps the camera's gains.
    Adjuster a = cam.Make();
    // A value of 0x8000 in Cb and Cr is the middle of their range, which means no colour offset
    // and therefore no correction.
    a.m_whiteBalanceMode = 3;
    a.m_spoitY = 0x8000;
    a.m_spoitCb = 0x8000;
    a.m_spoitCr = 0x8000;
    a.Apply();
    EXPECT_EQ((*a.m_pRegisters)[50], 800u);
    EXPECT_EQ((*a.m_pRegisters)[52], 900u);

    // A strongly coloured pick gives a negative quotient: limited to 0.
    a.m_spoitY = 0x0400;
    a.m_spoitCb = 0x0000;
    a.m_spoitCr = 0xFFFF;
    a.Apply();
    // Only the upper limit is checked for red, whose exact value does not matter here. Blue is the
    // gain whose quotient turns negative.
    EXPECT_LE((*a.m_pRegisters)[50], 4095u);
    EXPECT_EQ((*a.m_pRegisters)[52], 0u);

    // Nothing is written when a gain is 0 or when there is no camera curve.
    struct Case { const char* what; uint32_t r72; int model; } skips[] = {
        {"kA = 0", 0, 0},
        {"model without a camera curve", 128, 5},
    };
    // The markers 4242 and 4243 lie above the 4095 limit and differ from the camera's 800 and 900.
    // If they survive Apply, the step neither computed gains nor restored the camera's.
    for (const auto& s : skips) {
        Camera c = cam;
        c.regs[72] = s.r72;
        Adjuster g = c.Make(s.model);
        g.m_whiteBalanceMode = 3;
        g.m_spoitY = 0x8000;
        g.m_spoitCb = 0x7000;
        g.m_spoitCr = 0x9000;
        (*g.m_pRegisters)[50] = 4242;
        (*g.m_pRegisters)[52] = 4243;
        g.Apply();
        EXPECT_EQ((*g.m_pRegisters)[50], 4242u) << s.what;
        EXPECT_EQ((*g.m_pRegisters)[52], 4243u) << s.what;
    }
}

TEST(Adjuster, Aperture)
{
    const Camera cam;
    Adjuster a = cam.Make();
    // Each slider is pushed to one end so that its register reaches an end of its range.
    // Undershoot works in reverse like overshoot, so -1 raises 542 to its top value of 3.
    a.m_apConGain = 1;
    a.m_overShoot = 1;
    a.m_underShoot = -1;
    a.m_threshold = -1;
    a.Apply();
    EXPECT_EQ((*a.m_pRegisters)[530], 255u);
    EXPECT_EQ((*a.m_pRegisters)[540], 0u); // overshoot up lowers the limit
    EXPECT_EQ((*a.m_pRegisters)[542], 3u);
    EXPECT_EQ((*a.m_pRegisters)[544], 0u);
    EXPECT_EQ((*a.m_pRegisters)[534], cam.regs[534]);

    // The sliders stay at their extremes, but the fixed block must win: 530 falls from 255 to 48,
    // and 544 rises from 0 to 2.
    a.m_fixedAperture = 1;
    a.Apply();
    // The two arrays are matched by position, so an entry added to one needs its partner at the
    // same place in the other.
    const int regs[] = {270, 276, 280, 526, 528, 530, 534, 544, 554, 558, 560, 540};
    const uint32_t want[] = {0, 1, 1, 4, 4, 48, 63, 2, 1, 1, 0, 0};
    for (size_t i = 0; i < sizeof(regs) / sizeof(regs[0]); ++i)
        EXPECT_EQ((*a.m_pRegisters)[regs[i]], want[i]) << regs[i];
    EXPECT_EQ((*a.m_pRegisters)[562], cam.regs[562]); // outside the block
}

TEST(Adjuster, NoiseReduction)
{
    const Camera cam; // 324..330 = 3, 7, 11, 20; 322 = 9
    // A positive range forces registers to 31 from 330 downward, one more at each of the values
    // tried, and a negative one forces them to 0 from 324 upward. Gain moves each register toward
    // 31 or 0 by its own distance: at 0.5, register 324 goes from 3 to 3 + 28 / 2 = 17, and 330
    // from 20 to 25.5, cut to 25.
    struct Case { float gain, range; uint32_t a, b, c, d, s; } cases[] = {
        {0, 0.2f, 3, 7, 11, 31, 9},
        {0, -0.2f, 0, 7, 11, 20, 9},
        {0, 0.5f, 3, 7, 31, 31, 9},
        {0, 0.7f, 3, 31, 31, 31, 9},
        {0, 0.9f, 31, 31, 31, 31, 9},
        {0, -0.5f, 0, 0, 11, 20, 9},
        {0, -0.7f, 0, 0, 0, 20, 9},
        {0, -0.9f, 0, 0, 0, 0, 9},
        {1, 0, 31, 31, 31, 31, 1},
        {-1, 0, 0, 0, 0, 0, 23},
        {0.5f, 0, 17, 19, 21, 25, 5},   // 9 + trunc(-8 x 0.5)
        {-0.5f, 0, 1, 3, 5, 10, 16},    // 9 + trunc(14 x 0.5)
    };
    for (const Case& c : cases) {
        Adjuster a = cam.Make();
        a.m_nrGain = c.gain;
        a.m_nrRange = c.range;
        a.Apply();
        const AsicReg& w = *a.m_pRegisters;
        EXPECT_EQ(w[324], c.a) << c.gain << " " << c.range;
        EXPECT_EQ(w[326], c.b) << c.gain << " " << c.range;
        EXPECT_EQ(w[328], c.c) << c.gain << " " << c.range;
        EXPECT_EQ(w[330], c.d) << c.gain << " " << c.range;
        EXPECT_EQ(w[322], c.s) << c.gain << " " << c.range;
        EXPECT_EQ(w[312], 1u);
    }
    // Register 322 is kept in 1..23 whatever the camera holds.
    for (uint32_t camS : {0u, 40u}) {
        Camera c = cam;
        c.regs[322] = camS;
        // The shared camera has 312 at 1 already. Clearing it first means the check below passes
        // only if Apply really sets it.
        c.regs[312] = 0;
        Adjuster a = c.Make();
        a.Apply();
        EXPECT_EQ((*a.m_pRegisters)[322], camS == 0 ? 1u : 23u);
        EXPECT_EQ((*a.m_pRegisters)[312], 1u);
    }
}

TEST(Adjuster, LevelsFollowExposure)
{
    const Camera cam; // identity camera curve; 260 200, 264 40, 266 200, 268 90; 46 130
    Adjuster a = cam.Make();
    // The ratio uses the gain as written to register 46, after cutting. With 32 / 130, level 200
    // becomes 49.2 and is stored as 49; with an exact quarter it would be 50. Register 266 is
    // derived from the new 260, which is why its line starts from 49.2.
    a.m_exposure = -1; // gain 32 of 130
    a.Apply();
    // Exposure ratio 32 / 130 on the identity camera curve.
    EXPECT_EQ((*a.m_pRegisters)[260], 49u); // 200 x 32 / 130
    EXPECT_EQ((*a.m_pRegisters)[264], 9u);  // 40 x 32 / 130
    EXPECT_EQ((*a.m_pRegisters)[266], 18u); // 49.2 x (128 - 5 x 96.5 / 6) / 128
    EXPECT_EQ((*a.m_pRegisters)[268], 22u); // 90 x 32 / 130

    // x limited to 1024.
    Camera bright = cam;
    // At full exposure 600 x 511 / 130 is about 2358, well past the limit.
    bright.regs[268] = 600;
    Adjuster b = bright.Make();
    b.m_exposure = 1;
    b.Apply();
    EXPECT_EQ((*b.m_pRegisters)[268], 1024u);

    // Register 260 is read as at most 255.
    Camera high = cam;
    high.regs[260] = 900;
    Adjuster h = high.Make();
    h.Apply();
    EXPECT_EQ((*h.m_pRegisters)[260], 255u);

    // m_keepCurves, or a model without camera curve: the camera's levels.
    for (int variant = 0; variant < 2; ++variant) {
        Camera keep = cam;
        keep.regs[260] = 900;
        Adjuster k = keep.Make(variant == 0 ? 0 : 4);
        // Variant 0 sets the flag on a model that has a curve, and variant 1 clears it on a model
        // without one, so each cause is tested alone. The 900 in register 260 must survive without
        // the limit of 255, and the exposure of 0.7 changes register 46, so levels that still
        // followed it would show.
        k.m_keepCurves = variant == 0;
        k.m_exposure = 0.7f;
        k.Apply();
        EXPECT_NE((*k.m_pRegisters)[46], keep.regs[46]);
        for (int level : {260, 264, 266, 268})
            EXPECT_EQ((*k.m_pRegisters)[level], keep.regs[level]) << variant << " " << level;
    }
}

TEST(Adjuster, CopiesAreIndependent)
{
    const Camera cam;
    Adjuster source = cam.Make();
    SetPresets(source);
    source.m_saturation = 0.25f;
    source.m_keepCurves = 1;
    source.m_spoitCr = 77;
    // Apply runs before copying so that the working state differs from the camera state. A copy
    // that filled both from the same source would then be caught.
    source.Apply();
    const Adjuster before(source);

    Adjuster copy(source);
    EXPECT_EQ(copy.m_saturation, 0.25f);
    EXPECT_EQ(copy.m_keepCurves, 1);
    EXPECT_EQ(copy.m_spoitCr, 77);
    EXPECT_EQ(copy.m_presetGains[9][2], 2009);
    ExpectSameState(copy, source);
    copy.m_exposure = 1;
    copy.m_contrast = 1;
    copy.Apply();
    EXPECT_NE((*copy.m_pRegisters)[46], (*source.m_pRegisters)[46]);
    ExpectSameState(source, before);

    Adjuster assigned;
    // Assignment fills the tables the target has: a pointer taken before
    // stays valid and shows the copy.
    const uint16_t* const heldCurves = assigned.m_pCurves;
    const AsicReg* const heldRegisters = assigned.m_pCameraRegisters;
    // The target starts as a default object with model -1, so the model number checked below must
    // have come across with the tables.
    assigned = copy;
    EXPECT_EQ(assigned.m_pCurves, heldCurves);
    EXPECT_EQ(assigned.m_pCameraRegisters, heldRegisters);
    EXPECT_EQ(assigned.GetModelNumber(), 0);
    EXPECT_EQ(assigned.m_exposure, 1.0f);
    ExpectSameState(assigned, copy);
    assigned.m_pCurves[6 * 128] = 1;
    EXPECT_NE(copy.m_pCurves[6 * 128], 1);

    Adjuster& self = assigned;
    // Assigning an object to itself must leave it as it was. The 1 written into its curve shows
    // that the working table was neither cleared nor filled again from the camera copy.
    assigned = self;
    EXPECT_EQ(assigned.m_exposure, 1.0f);
    EXPECT_EQ(assigned.m_pCurves[6 * 128], 1);
}

TEST(Adjuster, ResetEqualsResetOnAFreshAdjuster)
{
    const Camera cam;
    Adjuster changed = cam.Make(2);
    SetPresets(changed);
    changed.m_keepCurves = 1;
    // The loop reaches the sliders through a pointer to the first, so the thirteen floats must
    // stay next to each other in Adjuster, starting with m_colorTemperature. They receive values
    // from -0.6 to 0.6.
    float* sliders = &changed.m_colorTemperature;
    for (int i = 0; i < 13; ++i) sliders[i] = 0.1f * static_cast<float>(i) - 0.6f;
    changed.m_whiteBalanceMode = 6;
    changed.m_effectMode = 5;
    changed.m_keepWhiteBalance = 1;
    changed.m_fixedAperture = 1;
    changed.m_spoitY = changed.m_spoitCb = changed.m_spoitCr = 1234;
    changed.Apply();
    changed.Reset();

    Adjuster fresh = cam.Make(2);
    SetPresets(fresh);
    // Reset keeps the preset gains and m_keepCurves, so the fresh object needs the same ones
    // before the two can be compared. Everything else that was changed above must leave no trace
    // in the registers or curves.
    fresh.m_keepCurves = 1;
    fresh.Reset();
    ExpectSameState(changed, fresh);
    EXPECT_EQ(changed.m_whiteBalanceMode, 1);
    EXPECT_EQ(changed.m_effectMode, 1);
    EXPECT_EQ(changed.m_keepCurves, 1); // Reset leaves it
    EXPECT_EQ(changed.m_spoitCr, 0);
    EXPECT_EQ(changed.m_presetGains[0][0], 1250);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(sliders[i], 0.0f) << i;
}
