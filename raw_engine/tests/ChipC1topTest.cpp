// c1top: colour kernels and assignment, output limits, the luma source, the
// aperture filters and the edge level, driven through the tap words.
#include <gtest/gtest.h>

#include <random>

#include "ChipC1top.h"

using namespace voxa_tavik;

namespace {

struct C1Rig {
    AsicReg reg;
    ChipSignals sig{};
    std::vector<std::array<int32_t, 7>> out;

    // Clocks n times; input(t, sig) sets the taps and phases of clock t.
    template <class F>
    void Run(int n, F input) {
        c1top c1(reg, &sig);
        out.clear();
        for (int t = 0; t < n; ++t) {
            input(t, sig);
            c1.Clock();
            out.push_back({sig.c1Out1, sig.c1Out2, sig.c1Out3, sig.c1Out4, sig.c1Out5, sig.c1Out6,
                           sig.c1Out7});
        }
    }
};

void Flat(ChipSignals& s, int32_t v) {
    for (int k = 0; k < 10; ++k) s.tap[k] = v;
}

// Clock at which output k of an impulse run first leaves its rest value (the
// value at the end of the run, once the impulse has passed), counted from
// clock `from`.
int FirstChange(const std::vector<std::array<int32_t, 7>>& out, int k, int from) {
    for (size_t t = size_t(from); t < out.size(); ++t)
        if (out[t][size_t(k)] != out.back()[size_t(k)]) return int(t);
    return -1;
}

int PeakAt(const std::vector<std::array<int32_t, 7>>& out, int k) {
    size_t best = 0;
    for (size_t t = 0; t < out.size(); ++t)
        if (out[t][size_t(k)] > out[best][size_t(k)]) best = t;
    return int(best);
}

} // namespace

TEST(ChipC1top, FlatFieldComesOutAsItsValueInEveryKernelAndSmoothing) {
    // Kernel 5 on a flat field: P = Q = 2v, v after R, on both paths.
    for (uint32_t kernel = 0; kernel < 8; ++kernel) {
        for (uint32_t smooth : {0u, 1u, 2u, 3u}) {
            for (uint32_t kind : {0u, 1u}) {
                C1Rig rig;
                rig.reg[126] = kernel;
                rig.reg[128] = smooth;
                rig.reg[124] = kind;
                rig.Run(40, [](int t, ChipSignals& s) {
                    Flat(s, 1000);
                    s.dlColumnPhase = t & 1;
                    s.dlRowPhase = (t / 7) & 1;
                });
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(rig.out.back()[size_t(k)], 1000 - 128)
                        << "kernel " << kernel << " smooth " << smooth << " kind " << kind << " out " << k;
                }
            }
        }
    }
}

TEST(ChipC1top, UnknownKernelGivesZeroMinusOffset) {
    C1Rig rig;
    rig.reg[126] = 9;
    rig.reg[122] = 1;
    rig.Run(30, [](int, ChipSignals& s) { Flat(s, 1000); });
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.out.back()[size_t(k)], -256);
}

TEST(ChipC1top, OutputLimitBitThirteenAndOffset) {
    // A flat field of v reaches the ring as v (kernel 0), so the table drives
    // the limit directly: above 4092 -> 4092, bit 13 set -> 0, then - offset.
    struct Case {
        int32_t v;
        uint32_t reg122;
        int32_t expected;
    };
    const Case cases[] = {
        {-1, 0, -128},   {-1, 1, -256},     {5000, 0, 4092 - 128}, {5000, 1, 4092 - 256},
        {4092, 0, 3964}, {4093, 0, 3964},   {0, 0, -128},          {-8192, 0, -128},      {-16384, 0, -16384 - 128},
    };
    for (const Case& c : cases) {
        C1Rig rig;
        rig.reg[122] = c.reg122;
        const int32_t v = c.v;
        rig.Run(30, [v](int, ChipSignals& s) { Flat(s, v); });
        for (int k = 0; k < 4; ++k) EXPECT_EQ(rig.out.back()[size_t(k)], c.expected) << "v " << c.v;
    }
}

TEST(ChipC1top, RowPhaseRegisterSwapsThePaths) {
    // t4 carries 1000, t3/t5 carry 200: P = 2000, Q = 400 (kernel 0). Path A
    // (c1Out1, c1Out4) takes P when the row phase equals register 18.
    for (uint32_t r18 : {0u, 1u}) {
        for (int32_t row : {0, 1}) {
            C1Rig rig;
            rig.reg[18] = r18;
            rig.Run(30, [row](int, ChipSignals& s) {
                Flat(s, 200);
                s.tap[4] = 1000;
                s.dlRowPhase = row;
            });
            const bool aTakesP = uint32_t(row) == r18;
            EXPECT_EQ(rig.out.back()[0], (aTakesP ? 1000 : 200) - 128);
            EXPECT_EQ(rig.out.back()[1], (aTakesP ? 200 : 1000) - 128);
        }
    }
}

TEST(ChipC1top, Register8BitThreeNeverTakesFirstBArrangement) {
    std::mt19937 rnd(7);
    std::vector<std::array<int32_t, 10>> taps(200);
    for (auto& tp : taps)
        for (auto& v : tp) v = int32_t(rnd() % 4000);
    auto input = [&taps](int t, ChipSignals& s) {
        for (int k = 0; k < 10; ++k) s.tap[k] = taps[size_t(t)][size_t(k)];
        s.dlColumnPhase = t & 1;
        s.dlRowPhase = 0;
    };
    C1Rig plain, bit3;
    bit3.reg[8] = 8;
    plain.Run(200, input);
    bit3.Run(200, input);
    int differing = 0;
    for (int t = 10; t < 200; ++t) {
        // the assignment happened 3 clocks before the ring's output
        const int phase = (t - 3) & 1;
        // bit 3 set: first B = Y2, second B = Y1 whatever the phase; without it
        // phase 0 takes (Y1, Y2) and phase 1 (Y2, Y1).
        if (phase == 0) {
            EXPECT_EQ(bit3.out[size_t(t)][1], plain.out[size_t(t)][2]);
            EXPECT_EQ(bit3.out[size_t(t)][2], plain.out[size_t(t)][1]);
            differing += bit3.out[size_t(t)][1] != plain.out[size_t(t)][1];
        } else {
            EXPECT_EQ(bit3.out[size_t(t)][1], plain.out[size_t(t)][1]);
            EXPECT_EQ(bit3.out[size_t(t)][2], plain.out[size_t(t)][2]);
        }
        // path A is untouched by bit 3
        EXPECT_EQ(bit3.out[size_t(t)][0], plain.out[size_t(t)][0]);
    }
    EXPECT_GT(differing, 50);
}

TEST(ChipC1top, ImpulseLatencies) {
    // Impulse of 1000 on every tap at clock 5 over a field of 100.
    const int at = 30;
    auto impulse = [at](int t, ChipSignals& s) {
        Flat(s, t == at ? 1000 : 100);
        s.dlColumnPhase = 0;
        s.dlRowPhase = 0;
    };
    C1Rig rig;
    rig.reg[132] = 5;  // luma source: t4 vertically,
    rig.reg[134] = 5;  // h(t - 1) horizontally
    rig.reg[432 + 6] = 1;  // aperture: k3 (t4) only, both halves on
    rig.reg[420] = 1;
    rig.reg[422] = 1;      // shift 5: v = R(t4 << 5 >> 5) = R(t4)
    rig.reg[448] = 1;      // c0 = 1
    rig.reg[424] = 2;      // shift 4
    rig.reg[496] = 2;      // mix = R(2 H1 >> 1)
    rig.reg[282] = 1;      // edge: both halves, t4 coefficient 1
    rig.reg[296] = 1;
    rig.reg[284] = 1;
    rig.reg[302] = 40;  // the field's level (25) stays below every threshold;
    rig.reg[304] = 40;  // the impulse's first smoothed value (53) is above
    rig.reg[306] = 40;
    rig.reg[308] = 40;
    rig.Run(80, impulse);
    // colour: ring 3 (2) + a'(t - 3)... a(t - 2) (0) + a'(t - 3) (3) +
    // horizontal centre a''(t - 3) (3) + held (1) + ring 4 (3) = 12
    EXPECT_EQ(PeakAt(rig.out, 0), at + 12);
    EXPECT_EQ(PeakAt(rig.out, 1), at + 12);
    // c1Out5: ring 4 (3) + h(t - 1) (1) + ring 9 (8) = 12
    EXPECT_EQ(FirstChange(rig.out, 4, at), at + 12);
    // c1Out6: same-clock vertical, c0 tap (0), ring 12 (11) = 11
    EXPECT_EQ(FirstChange(rig.out, 5, at), at + 11);
    // c1Out7: level on the impulse clock (0), ring 14 (13) = 13
    EXPECT_EQ(FirstChange(rig.out, 6, at), at + 13);
}

TEST(ChipC1top, LumaSourceModes) {
    // Flat field 1000: every vertical and horizontal mode keeps 1000.
    for (uint32_t v = 0; v < 8; ++v) {
        for (uint32_t h = 0; h < 6; ++h) {
            C1Rig rig;
            rig.reg[132] = v;
            rig.reg[134] = h;
            rig.reg[130] = 1;
            rig.Run(40, [](int t, ChipSignals& s) {
                Flat(s, 1000);
                s.dlColumnPhase = t & 1;
            });
            EXPECT_EQ(rig.out.back()[4], 1000 - 128) << "v " << v << " h " << h;
        }
    }
    C1Rig off;
    off.reg[134] = 6;  // unknown horizontal mode gives 0
    off.Run(40, [](int, ChipSignals& s) { Flat(s, 1000); });
    EXPECT_EQ(off.out.back()[4], -128);
    // Mode 2 clips an overshooting vertical to 0..4092.
    C1Rig clip;
    clip.reg[132] = 2;
    clip.reg[134] = 5;
    clip.Run(40, [](int, ChipSignals& s) {
        Flat(s, 0);  // R((7 (t3 + t5) + 24 t4) >> 4) = 4859 before the clip
        s.tap[3] = s.tap[4] = s.tap[5] = 4092;
    });
    EXPECT_EQ(clip.out.back()[4], 4092 - 128);
}

TEST(ChipC1top, ApertureSignedCoefficientsShiftsAndMix) {
    // Second filter only (mix 0, 2): vertical k3 = s4(15) = -1 over t4.
    C1Rig rig;
    rig.reg[426] = 1;
    rig.reg[464 + 6] = 15;  // -1
    rig.reg[428] = 1;       // shift 5
    rig.reg[480] = 1;       // horizontal c0 = 1 (plain)
    rig.reg[430] = 2;       // shift 4
    rig.reg[498] = 2;
    rig.Run(30, [](int, ChipSignals& s) { Flat(s, 1000); });
    // v = R(-1000 << 5 >> 5) = -500; H2 = R(-500 << 4 >> 4) = -250; mix = R(-500 >> 1)
    EXPECT_EQ(rig.out.back()[5], -125);
    // Shift register 428 > 6 gives shift 0: v = R(-1000 >> 5) = -16 (clip -4092)
    rig.reg[428] = 7;
    rig.Run(30, [](int, ChipSignals& s) { Flat(s, 1000); });
    EXPECT_EQ(rig.out.back()[5], chip::R(chip::R(chip::R(-1000 >> 5) * 16 >> 4) * 2 >> 1));
    // The mixed value is clipped to -4088..4088.
    C1Rig big;
    big.reg[420] = 1;
    big.reg[432 + 6] = 15;  // first filter's vertical coefficients are plain: 15
    big.reg[422] = 1;
    big.reg[448] = 7;       // s4(7) = 7
    big.reg[424] = 2;
    big.reg[496] = 255;
    big.Run(30, [](int, ChipSignals& s) { Flat(s, 1000); });
    EXPECT_EQ(big.out.back()[5], 4088);
}

TEST(ChipC1top, EdgeLevelsFromThresholds) {
    // Flat t4 = 400 with coefficient 1 on t4: E2 = 100; e1 = 0 and
    // e2 = e3 = R(200 >> 0) = 100; the smoothing gives 8 x 100 >> 3 = 100.
    struct Case {
        uint32_t t1, t0, u1, u0, levelsOn;
        int32_t level;
    };
    const Case cases[] = {
        {200, 200, 200, 200, 1, 0},  // nothing above
        {99, 200, 200, 200, 1, 1},   // bit 0
        {99, 99, 200, 200, 1, 3},    // bits 0, 1, 2
        {200, 200, 200, 99, 1, 3},   // bit 2 only (f3 > U0) -> index 4
        {99, 300, 99, 300, 1, 2},    // bits 0 and 1: (99 + 300) >> 1 = 199 > 100? no
        {99, 99, 99, 99, 0, 0},      // levels off
    };
    for (const Case& c : cases) {
        C1Rig rig;
        rig.reg[282] = 1;
        rig.reg[296] = 1;
        rig.reg[286] = 0;
        rig.reg[288] = 0;
        rig.reg[284] = c.levelsOn;
        rig.reg[302] = c.t1;
        rig.reg[304] = c.t0;
        rig.reg[306] = c.u1;
        rig.reg[308] = c.u0;
        rig.Run(40, [](int, ChipSignals& s) {
            Flat(s, 0);
            s.tap[4] = 400;
        });
        int expected = c.level;
        if (c.t1 == 99 && c.t0 == 300) expected = 1;  // only bit 0: mid threshold 199 > 100
        EXPECT_EQ(rig.out.back()[6], expected) << c.t1 << " " << c.t0 << " " << c.u1 << " " << c.u0;
    }
}

TEST(ChipC1top, NegativeEdgeMagnitudeIsOnesComplement) {
    // t4 coefficient s3(7) = -1: e2 = -100 -> f = -(-100) - 1 = 99; threshold 99
    // is not exceeded, 98 is.
    for (uint32_t t1 : {99u, 98u}) {
        C1Rig rig;
        rig.reg[282] = 1;
        rig.reg[296] = 7;
        rig.reg[286] = 0;
        rig.reg[288] = 0;
        rig.reg[284] = 1;
        rig.reg[302] = t1;
        rig.reg[304] = 300;
        rig.reg[306] = 300;
        rig.reg[308] = 300;
        rig.Run(40, [](int, ChipSignals& s) {
            Flat(s, 0);
            s.tap[4] = 400;
        });
        EXPECT_EQ(rig.out.back()[6], t1 == 98u ? 1 : 0);
    }
}
