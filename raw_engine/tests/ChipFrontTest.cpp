// subtop (black, gains, clip, pre-curve, offset) and camdltop (line delays),
// driven through their signal words one clock at a time.
#include <gtest/gtest.h>

#include "ChipCamdltop.h"
#include "ChipFixtures.h"
#include "ChipSubtop.h"

using namespace voxa_tavik;

namespace {

// Checks two stages by writing registers and signal words, clocking the stage, and comparing the
// words it leaves in ChipSignals. For subtop, Run builds a new stage on each call and clocks it
// once, so register or curve edits between calls take effect and no stage state carries over. The
// registers, curves and signals belong to the rig and stay as the last call left them. The
// camdltop tests keep one stage alive over many clocks, because its taps depend on earlier
// samples.
struct SubtopRig {
    AsicReg reg = testfix::NeutralRegisters();
    std::vector<uint16_t> curves = testfix::IdentityCurves();
    int32_t valid = 0, row = 0, col = 0, sample = 0;
    ChipSignals sig{};

    int32_t Run(int32_t s, int32_t r = 0, int32_t c = 0) {
        subtop st(reg, curves.data(), &col, &row, &valid, &sample, &sig);
        sample = s;
        row = r;
        col = c;
        valid = 1;
        st.Clock();
        return sig.subPixel;
    }
};

} // namespace

TEST(ChipSubtop, IdentityAddsOffsetUpToWhiteClip) {
    // Two limits act in turn: W before the offset, 4092 after it. With register 78 at 0, sample
    // 3133 is cut to 3132 and gives 3260; at 63, sample 4000 passes W but 4128 is cut to 4092.
    // Register 148 raises the offset from 128 to 256, so 100 gives 356.
    struct Case {
        uint32_t reg78, reg148;
        int32_t sample, expected;
    };
    // W = (reg78 << 6) | 0xC3C: 3132 for 0, 4092 for 63.
    const Case cases[] = {
        {0, 0, 0, 128},       {0, 0, 100, 228},     {0, 0, 3132, 3260},
        {0, 0, 3133, 3260},   {0, 0, 4095, 3260},   {63, 0, 3900, 4028},
        {63, 0, 4000, 4092},  {63, 1, 100, 356},    {63, 1, 65535, 4092},
    };
    for (const Case& c : cases) {
        SubtopRig rig;
        rig.reg[78] = c.reg78;
        rig.reg[148] = c.reg148;
        EXPECT_EQ(rig.Run(c.sample), c.expected) << "sample " << c.sample << " reg78 " << c.reg78;
    }
}

TEST(ChipSubtop, BelowBlackGoesNegativeThroughCurveButNeverBelowZero) {
    // A curve that doubles: a negative f must come back as -2|f| before the offset.
    SubtopRig rig;
    for (int k = 0; k < 97; ++k)
        rig.curves[kCurveBlockSize + k] = uint16_t(std::min(2 * testfix::Curve97Point(k), 4095));
    // All four black levels are equal, so the phase cannot affect the result.
    for (int k = 0; k < 4; ++k) rig.reg[38 + 2 * k] = 100;
    EXPECT_EQ(rig.Run(150), 128 + 100);  // f = 50 -> 100
    EXPECT_EQ(rig.Run(50), 128 - 100);   // f = -50 -> -100
    // The exact boundary: the offset cancels the curve value, so 0 is reached without clipping.
    EXPECT_EQ(rig.Run(36), 128 - 128);   // f = -64 -> -128
    EXPECT_EQ(rig.Run(0), 0);            // f = -100 -> -200, clipped to 0
    for (int k = 0; k < 4; ++k) rig.reg[38 + 2 * k] = 1000;
    EXPECT_EQ(rig.Run(0), 0);            // -2000 + 128 is clipped to 0
}

TEST(ChipSubtop, ExposureAndGainRoundAndClip) {
    SubtopRig rig;
    rig.reg[46] = 256;                 // x2
    EXPECT_EQ(rig.Run(1000), 2128);
    rig.reg[46] = 64;                  // x0.5, rounded: 3 -> 1.5 -> 2
    EXPECT_EQ(rig.Run(3), 130);
    rig.reg[46] = 511;                 // e is clipped to 16383, f to 4095 then W
    EXPECT_EQ(rig.Run(65535), 4092);
    // Back to unity (128), so that only the phase gains scale the next sample: 1001 / 2 = 500.5,
    // rounded up to 501.
    rig.reg[46] = 128;
    for (int k = 0; k < 4; ++k) rig.reg[48 + 2 * k] = 512;  // x0.5
    EXPECT_EQ(rig.Run(1001), 128 + 501);
}

TEST(ChipSubtop, PhaseIndexSelectsBlackAndGainWithFlips) {
    // black index (row ^ reg2) << 1 | (col ^ reg0); gain index likewise with 6, 4
    struct Case {
        uint32_t flipCol, flipRow;
        int32_t row, col;
        int32_t blackIndex;
    };
    // The first four cases walk the phases unflipped, the next two flip one axis each, and the
    // last flips both, taking index 3 back to 0.
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 0, 1, 0, 2}, {0, 0, 1, 1, 3},
        {1, 0, 0, 0, 1}, {0, 1, 0, 0, 2}, {1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SubtopRig rig;
        // A different level per index makes the output reveal which one was used: row 1, column 0
        // picks index 2, black 30, giving 1098.
        for (int k = 0; k < 4; ++k) rig.reg[38 + 2 * k] = uint32_t(10 * (k + 1));
        rig.reg[0] = c.flipCol;
        rig.reg[2] = c.flipRow;
        EXPECT_EQ(rig.Run(1000, c.row, c.col), 128 + 1000 - 10 * (c.blackIndex + 1));
        SubtopRig g;
        // Gains x1 to x4 in steps of 1024; index 3 would reach 4128, hence the limit of 4092 in
        // the expectation.
        for (int k = 0; k < 4; ++k) g.reg[48 + 2 * k] = uint32_t(1024 + 1024 * k);
        g.reg[4] = c.flipCol;
        g.reg[6] = c.flipRow;
        EXPECT_EQ(g.Run(1000, c.row, c.col), std::min(128 + 1000 * (c.blackIndex + 1), 4092));
    }
}

TEST(ChipSubtop, PassesPhasesAndValidOfItsPixel) {
    SubtopRig rig;
    subtop st(rig.reg, rig.curves.data(), &rig.col, &rig.row, &rig.valid, &rig.sample, &rig.sig);
    // Set after construction: the stage reads these words through its pointers when clocked. Row
    // and column differ so that swapped phases would show.
    rig.row = 1;
    rig.col = 0;
    rig.valid = 1;
    rig.sample = 7;
    st.Clock();
    EXPECT_EQ(rig.sig.subRowPhase, 1);
    EXPECT_EQ(rig.sig.subColumnPhase, 0);
    EXPECT_EQ(rig.sig.subValid, 1);
    EXPECT_EQ(rig.sig.subPixel, 135);
}

TEST(ChipCamdltop, TapsAreWholeLinesApart) {
    AsicReg reg;
    reg[28] = 7;  // delay of 8 clocks
    ChipSignals sig{};
    camdltop dl(reg, &sig);
    EXPECT_EQ(dl.Delay(), 8);
    std::vector<int32_t> in;
    std::vector<std::array<int32_t, 10>> out;
    for (int t = 0; t < 100; ++t) {
        // Never 0 and without repeats over the 100 clocks, so a tap that is off by a clock, or
        // still empty, cannot pass for the right one.
        sig.subPixel = 1 + (t * 37) % 1000;
        sig.subRowPhase = (t / 8) & 1;
        sig.subColumnPhase = t & 1;
        sig.subValid = 1;
        in.push_back(sig.subPixel);
        dl.Clock();
        std::array<int32_t, 10> taps;
        for (int k = 0; k < 10; ++k) taps[k] = sig.tap[k];
        out.push_back(taps);
        // The phases come out in the clock they went in, in step with tap 0.
        ASSERT_EQ(sig.dlColumnPhase, t & 1);
        ASSERT_EQ(sig.dlRowPhase, (t / 8) & 1);
    }
    for (int t = 0; t < 100; ++t) {
        for (int k = 0; k < 10; ++k) {
            // At clock 20, tap 2 holds the sample of clock 4, which is 149; at clock 15 it would
            // need clock -1 and still reads 0.
            const int32_t expected = t - 8 * k >= 0 ? in[size_t(t - 8 * k)] : 0;
            ASSERT_EQ(out[size_t(t)][size_t(k)], expected) << "clock " << t << " tap " << k;
        }
    }
    // tap 9 is tap 0 delayed by 72 clocks; before that it reads 0
    EXPECT_EQ(out[71][9], 0);
    EXPECT_EQ(out[72][9], in[0]);
}

TEST(ChipCamdltop, RegisterBelowOneSlotIsClampedNotAllocatedNegative) {
    // As signed words these are -1, the lowest 32-bit value and -2, so adding one gives no
    // positive delay.
    for (uint32_t r28 : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFEu}) {
        AsicReg reg;
        reg[28] = r28;
        ChipSignals sig{};
        camdltop dl(reg, &sig);
        EXPECT_EQ(dl.Delay(), 1);
        sig.subPixel = 5;
        dl.Clock();
        sig.subPixel = 6;
        dl.Clock();
        // With a delay of one clock, tap 1 holds the previous sample, while tap 2 would need one
        // from before the first clock.
        EXPECT_EQ(sig.tap[1], 5);
        EXPECT_EQ(sig.tap[2], 0);
    }
    AsicReg reg;
    reg[28] = 0x7FFFFFFF;  // absurdly long line: clamped, not allocated
    ChipSignals sig{};
    camdltop dl(reg, &sig);
    EXPECT_EQ(dl.Delay(), camdltop::kMaxLine);
}
