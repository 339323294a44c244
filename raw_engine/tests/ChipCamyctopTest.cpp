// camyctop on its own (matrix wrap, chroma bytes, luma curve saturation) and
// the whole chip model through camdsptop (latency, idle path, monotonic luma).
#include <gtest/gtest.h>

#include "ChipCamdsptop.h"
#include "ChipCamyctop.h"
#include "ChipFixtures.h"

using namespace voxa_tavik;

namespace {

// Drives camyctop with fixed input words.
struct YcRig {
    AsicReg reg = testfix::NeutralRegisters();
    std::vector<uint16_t> curves = testfix::IdentityCurves();
    ChipSignals sig{};
    int32_t out = 0, flag = 0, vflag = 0;
    std::vector<int32_t> words;
    std::vector<int32_t> phases;

    template <class F>
    void Run(int n, F input) {
        camyctop yc(reg, curves.data(), &sig, &out, &flag, &vflag);
        words.clear();
        phases.clear();
        for (int t = 0; t < n; ++t) {
            input(t, sig);
            yc.Clock();
            words.push_back(out);
            phases.push_back(sig.ycColumnPhase);
            EXPECT_EQ(flag, sig.ycColumnPhase == 0 ? 1 : 0);
        }
    }
};

// Drives the whole chip model with a flat field.
struct DspRig {
    AsicReg reg;
    std::vector<uint16_t> curves = testfix::IdentityCurves();
    int32_t valid = 0, row = 0, col = 0, sample = 0, flag = 0, vflag = 0, out = 0;
    std::vector<int32_t> words, phases;

    explicit DspRig(const testfix::NeutralOptions& o) : reg(testfix::NeutralRegisters(o)) {}

    // Line of n photosites; the sample of clock t is value(t).
    template <class F>
    ChipSignals Run(int lineLength, int clocks, F value) {
        reg[28] = uint32_t(lineLength - 1);
        camdsptop dsp(reg, curves.data(), &valid, &row, &col, &sample, &flag, &vflag, &out);
        words.clear();
        phases.clear();
        for (int t = 0; t < clocks; ++t) {
            col = t % lineLength & 1;
            row = (t / lineLength) & 1;
            valid = 1;
            sample = value(t);
            dsp.Clock();
            words.push_back(out);
            phases.push_back(dsp.Signals().ycColumnPhase);
        }
        return dsp.Signals();
    }
};

} // namespace

TEST(ChipCamyctop, MatrixProductOfTwoToThe26Wraps) {
    struct Case {
        int32_t c, in, term;
    };
    const Case cases[] = {
        {-16384, -4096, -(1 << 19)},      // exactly 2^26: the multiplier wraps
        {16383, 4092, (16383 * 4092) >> 7},
        {-16384, 4095, (-16384 * 4095) >> 7},
        {-1, 1, -1},                      // arithmetic shift
        {128, 1000, 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(camyctop::MatrixTerm(c.c, c.in), c.term) << c.c << " " << c.in;

    // Through the stage: R alone feeds the luma; coefficient register 16384
    // is -16384 as s15. With in1 = -4096 the row is -2^19 -> clipped -2048 ->
    // luma 0; coefficient -16383 gives +524256 -> clipped 4092 -> bright.
    for (uint32_t coef : {16384u, 16385u}) {
        YcRig rig;
        rig.reg[152] = 1;
        for (int k = 0; k < 12; ++k) rig.reg[216 + 2 * k] = 0;
        rig.reg[216] = coef;
        rig.reg[168] = 64;
        rig.reg[170] = rig.reg[172] = 0;
        rig.Run(30, [](int, ChipSignals& s) { s.c1Out1 = -4096; });
        const int32_t luma = rig.words.back() >> 8;
        if (coef == 16384u) EXPECT_EQ(luma, 0);
        else EXPECT_GT(luma, 100);
    }
}

TEST(ChipCamyctop, ChromaBytesOfEffectsAndInversion) {
    struct Case {
        int32_t effect;
        uint32_t r248, r250, r252;
        int32_t phase0, phase1;  // chroma byte at phase-0 (Cr) and phase-1 (Cb) clocks
    };
    const Case cases[] = {
        {4, 0, 0, 0, 0x80, 0x80},
        {3, 244, 16, 0, 0x90, 0x74},
        {4, 10, 0, 0, 0x80, 0x8A},   // Cb offset +10
        {4, 10, 0, 1, 0x7F, 0x75},   // register 252 turns 0x8A into 0x75
        {4, 0, 256 - 20, 0, 0x6C, 0x80},
    };
    for (const Case& c : cases) {
        testfix::NeutralOptions o;
        o.effectMode = c.effect;
        YcRig rig;
        rig.reg = testfix::NeutralRegisters(o);
        rig.reg[248] = c.r248 ? c.r248 : rig.reg[248];
        rig.reg[250] = c.r250 ? c.r250 : rig.reg[250];
        rig.reg[252] = c.r252;
        rig.Run(40, [](int t, ChipSignals& s) {
            s.gipOut1 = 900 + 7 * (t % 5);  // some colour: the gains of 0 must remove it
            s.gipOut2 = 300;
            s.gipOut3 = 2000;
            s.ycColumnPhase = t & 1;
        });
        for (size_t t = 20; t < rig.words.size(); ++t)
            EXPECT_EQ(rig.words[t] & 255, rig.phases[t] == 0 ? c.phase0 : c.phase1)
                << "effect " << c.effect << " clock " << t;
    }
}

TEST(ChipCamyctop, LumaCurveSaturatesAt1264) {
    // Luma from source 1 (gipOut1 through block 5, identity); block 6 made
    // steep at the top so that any value above 1264 would show.
    std::vector<int32_t> bytes;
    for (int32_t v : {1263, 1264, 1265, 1500, 2047, 4000}) {
        YcRig rig;
        rig.reg[176] = 2;
        rig.reg[156] = 5;
        for (int i = 0; i < 80; ++i) rig.curves[6 * kCurveBlockSize + i] = uint16_t(i < 78 ? 10 * i : 2000);
        rig.Run(30, [v](int, ChipSignals& s) { s.gipOut1 = v; });
        bytes.push_back(rig.words.back() >> 8);
    }
    EXPECT_LT(bytes[0], bytes[1]);
    for (size_t k = 2; k < bytes.size(); ++k) EXPECT_EQ(bytes[k], bytes[1]);
    // entry 78 interpolated at its own point: 2000 -> tone (2000 + 1) >> 1 =
    // 1000 -> clipped 1020? no: 1000 -> byte (500 + 1) >> 1 = 250
    EXPECT_EQ(bytes[1], 250);
}

// The output word alternates Cr (phase 0) and Cb (phase 1), so a constant
// input gives a constant word per column phase: steady with period 2.
void ExpectSteadyFrom(const std::vector<int32_t>& w, size_t from) {
    const size_t last = w.size() - 1;
    for (size_t t = from; t < w.size(); ++t)
        ASSERT_EQ(w[t], w[last - ((last - t) & 1)]) << "clock " << t;
}

bool SteadyAt(const std::vector<int32_t>& w, size_t t) {
    const size_t last = w.size() - 1;
    return w[t] == w[last - ((last - t) & 1)];
}

TEST(ChipCamdsptop, ConstantInputGivesConstantWordAfterLatency) {
    const int n = 24;
    // c1 path, non-grey matrix so that the chroma is not 0.
    {
        testfix::NeutralOptions o;
        o.c1Path = true;
        DspRig rig(o);
        for (int k = 0; k < 12; ++k) rig.reg[216 + 2 * k] = 0;
        rig.reg[216] = 256;       // R = 2 in1
        rig.reg[224 + 2] = 128;   // G = in2
        rig.reg[232 + 4] = 64;    // B = in3 / 2
        rig.Run(n, 20 * n, [](int) { return 1200; });
        // c1top uses taps up to t5 (kernel 0): filled at 5n. Colour path:
        // a(t - 11) window (11) + held (1) + ring of 4 (3) = 15. camyctop
        // chroma: ring of 8 (7) + the three filters (1 + 2 + 2) + CR held (1)
        // + base three clocks later (3) on phase 0 = 16, or CB ring of 3 (2)
        // + base one clock later (1) on phase 1 = 15. 5n + 15 + 16 = 5n + 31.
        ExpectSteadyFrom(rig.words, size_t(5 * n + 31));
        EXPECT_FALSE(SteadyAt(rig.words, size_t(5 * n + 15)));
    }
    // gradient path: taps up to t6 (filled at 6n); the longest chain is the
    // weight: y history (5) + held vertical source (1) + blend ring of 3 (2)
    // + ring of 11 (10) = 18; the colour stage adds its 16 -> 6n + 34 at most.
    {
        DspRig rig{testfix::NeutralOptions()};
        rig.Run(n, 20 * n, [](int) { return 1200; });
        ExpectSteadyFrom(rig.words, size_t(6 * n + 34));
        EXPECT_FALSE(SteadyAt(rig.words, size_t(4 * n)));
        EXPECT_NE(rig.words.back(), 0);
    }
}

TEST(ChipCamdsptop, IdlePathKeepsItsOutputs) {
    testfix::NeutralOptions c1;
    c1.c1Path = true;
    DspRig a(c1);
    const ChipSignals sa = a.Run(16, 400, [](int t) { return 100 + t % 300; });
    EXPECT_EQ(sa.gipOut1, 0);
    EXPECT_EQ(sa.gipOut2, 0);
    EXPECT_EQ(sa.gipOut3, 0);
    EXPECT_EQ(sa.gipOut4, 0);
    EXPECT_EQ(sa.gipValid, 0);
    EXPECT_NE(sa.c1Out1, 0);
    DspRig b{testfix::NeutralOptions()};
    const ChipSignals sb = b.Run(16, 400, [](int t) { return 100 + t % 300; });
    for (int32_t v : {sb.c1Out1, sb.c1Out2, sb.c1Out3, sb.c1Out4, sb.c1Out5, sb.c1Out6, sb.c1Out7})
        EXPECT_EQ(v, 0);
    EXPECT_NE(sb.gipOut2, 0);
    EXPECT_EQ(sb.gipValid, 1);
    EXPECT_EQ(sb.ycColumnPhase, sb.dlColumnPhase);
}

TEST(ChipCamdsptop, BrighterFlatFieldNeverGivesLowerLuma) {
    for (bool c1 : {false, true}) {
        testfix::NeutralOptions o;
        o.c1Path = c1;
        int32_t last = -1;
        for (int32_t v = 0; v <= 4095; v += 45) {
            DspRig rig(o);
            rig.Run(20, 300, [v](int) { return v; });
            const int32_t luma = rig.words.back() >> 8;
            EXPECT_GE(luma, last) << "sample " << v << (c1 ? " c1top" : " camgiptop");
            last = luma;
        }
        EXPECT_GT(last, 30);
    }
}

TEST(ChipCamdsptop, EffectChromaOnAFullFlatField) {
    for (bool c1 : {false, true}) {
        for (int effect : {3, 4}) {
            testfix::NeutralOptions o;
            o.c1Path = c1;
            o.effectMode = effect;
            DspRig rig(o);
            const int n = 20;
            rig.Run(n, 30 * n, [](int) { return 2500; });
            // full once every tap and stage holds the field (see the latency test)
            for (size_t t = size_t(7 * n + 40); t < rig.words.size(); ++t) {
                const int32_t chroma = rig.words[t] & 255;
                const int32_t expected = effect == 4 ? 0x80 : (rig.phases[t] == 0 ? 0x90 : 0x74);
                ASSERT_EQ(chroma, expected) << "effect " << effect << " clock " << t << (c1 ? " c1top" : " camgiptop");
            }
        }
    }
}
