// camgiptop: masks, reciprocal table, weight, valid delay and latencies,
// driven through the tap words.
#include <gtest/gtest.h>

#include <random>

#include "ChipCamgiptop.h"

using namespace voxa_tavik;

namespace {

struct GipRig {
    AsicReg reg;
    ChipSignals sig{};
    std::vector<std::array<int32_t, 5>> out;  // gipOut1..4, gipValid

    GipRig() { reg[82] = 1; reg[500] = 1; reg[386] = 1; }

    template <class F>
    void Run(int n, F input) {
        camgiptop g(reg, &sig);
        out.clear();
        for (int t = 0; t < n; ++t) {
            input(t, sig);
            g.Clock();
            out.push_back({sig.gipOut1, sig.gipOut2, sig.gipOut3, sig.gipOut4, sig.gipValid});
        }
    }
};

void Flat(ChipSignals& s, int32_t v) {
    for (int k = 0; k < 10; ++k) s.tap[k] = v;
}

std::vector<std::array<int32_t, 10>> RandomTaps(int n, unsigned seed) {
    std::mt19937 rnd(seed);
    std::vector<std::array<int32_t, 10>> taps(size_t(n), std::array<int32_t, 10>{});
    for (auto& tp : taps)
        for (auto& v : tp) v = int32_t(rnd() % 4093);
    return taps;
}

} // namespace

TEST(ChipCamgiptop, ReciprocalTable) {
    const struct { int32_t n, d; } cases[] = {
        {0, 0}, {1, 8191}, {2, 4096}, {3, 2731}, {5, 1638}, {6, 1365}, {7, 1170},
        {16383, 0}, {4095, 2}, {4096, 0}, {5461, 0}, {-1, 0},
    };
    for (auto c : cases) EXPECT_EQ(camgiptop::Reciprocal(c.n), c.d) << c.n;
    // 8192 / 5461.33 rounds to 1.5 -> 2 with halves up: n = 5461 is beyond 4095 anyway;
    // inside the range, n = 3277 gives 2.4998 -> 2 and n = 3276 gives 2.5006 -> 3.
    EXPECT_EQ(camgiptop::Reciprocal(3277), 2);
    EXPECT_EQ(camgiptop::Reciprocal(3276), 3);
}

TEST(ChipCamgiptop, GradientMagnitudeAndEdgeWeight) {
    EXPECT_EQ(camgiptop::GradientMagnitude(-5), 5);
    EXPECT_EQ(camgiptop::GradientMagnitude(-4095), 4095);
    EXPECT_EQ(camgiptop::GradientMagnitude(-4096), 4095);
    EXPECT_EQ(camgiptop::GradientMagnitude(-100000), 4095);
    EXPECT_EQ(camgiptop::GradientMagnitude(5000), 5000);
    // W(x, f) = R((f&1 ? x>>1 : 0) + (f&2 ? x : 0)) + (f&4 ? x : 0) + (f&8 ? 2x : 0)
    const struct { int32_t x, f, w; } cases[] = {
        {100, 0, 0}, {100, 1, 25}, {100, 2, 50}, {100, 3, 75}, {100, 4, 100},
        {100, 8, 200}, {100, 15, 375}, {-7, 1, -2}, {-7, 2, -3}, {-7, 12, -21},
    };
    for (auto c : cases) EXPECT_EQ(camgiptop::EdgeWeight(c.x, c.f), c.w) << c.x << " " << c.f;
}

TEST(ChipCamgiptop, StageOffGivesMinusOffsetEverywhere) {
    const auto taps = RandomTaps(100, 3);
    for (uint32_t r102 : {0u, 1u}) {
        GipRig rig;
        rig.reg[82] = 0;
        rig.reg[102] = r102;
        rig.reg[386] = 1;
        rig.reg[396] = 100;  // a large level gain would show any detail
        rig.Run(100, [&taps](int t, ChipSignals& s) {
            for (int k = 0; k < 10; ++k) s.tap[k] = taps[size_t(t)][size_t(k)];
            s.dlColumnPhase = t & 1;
            s.dlRowPhase = (t / 9) & 1;
        });
        const int32_t off = r102 ? 256 : 128;
        for (int t = 20; t < 100; ++t) {
            EXPECT_EQ(rig.out[size_t(t)][0], -off);
            EXPECT_EQ(rig.out[size_t(t)][1], -off);
            EXPECT_EQ(rig.out[size_t(t)][2], -off);
            EXPECT_EQ(rig.out[size_t(t)][3], 0);
        }
    }
}

TEST(ChipCamgiptop, ApertureOffGivesZeroAperture) {
    const auto taps = RandomTaps(100, 4);
    auto input = [&taps](int t, ChipSignals& s) {
        for (int k = 0; k < 10; ++k) s.tap[k] = taps[size_t(t)][size_t(k)];
        s.dlColumnPhase = t & 1;
    };
    GipRig on, off;
    off.reg[500] = 0;
    for (GipRig* r : {&on, &off}) r->reg[390] = 4;  // H1 at unit weight
    on.Run(100, input);
    off.Run(100, input);
    int nonzero = 0;
    for (int t = 0; t < 100; ++t) {
        EXPECT_EQ(off.out[size_t(t)][3], 0);
        nonzero += on.out[size_t(t)][3] != 0;
        // the detail path does not depend on register 500
        EXPECT_EQ(off.out[size_t(t)][0], on.out[size_t(t)][0]);
    }
    EXPECT_GT(nonzero, 50);
}

TEST(ChipCamgiptop, ValidFollowsWithFourteenClocks) {
    GipRig rig;
    std::vector<int32_t> valid(200);
    std::mt19937 rnd(5);
    for (auto& v : valid) v = int32_t(rnd() & 1);
    rig.Run(200, [&valid](int t, ChipSignals& s) { s.dlValid = valid[size_t(t)]; });
    for (int t = 0; t < 200; ++t)
        EXPECT_EQ(rig.out[size_t(t)][4], t >= 14 ? valid[size_t(t - 14)] : 0) << t;
}

TEST(ChipCamgiptop, ZeroGradientsGiveWeight128) {
    // Thresholds above every gradient and no gradient offset make gh = gv = 0:
    // the weight is then 128, so with centre 128 the slope cannot matter and
    // w' is the offset of register 100.
    const auto taps = RandomTaps(120, 6);
    auto input = [&taps](int t, ChipSignals& s) {
        for (int k = 0; k < 10; ++k) s.tap[k] = taps[size_t(t)][size_t(k)];
        s.dlColumnPhase = t & 1;
        s.dlRowPhase = (t / 11) & 1;
    };
    auto run = [&input](uint32_t centre, uint32_t slope) {
        GipRig rig;
        rig.reg[94] = 1023;
        rig.reg[92] = 1023;
        rig.reg[98] = centre;
        rig.reg[90] = slope;
        rig.reg[100] = 77;
        rig.Run(120, input);
        return rig.out;
    };
    const auto a = run(128, 16), b = run(128, 200), c = run(0, 16);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(ChipCamgiptop, FlatFieldKeepsItsValue) {
    // Flat field: no gradients, no detail, equal estimates: base = v - offset
    // and both colour differences 0.
    for (uint32_t r110 : {0u, 1u}) {
        GipRig rig;
        rig.reg[110] = r110;
        rig.reg[100] = 128;
        rig.Run(60, [](int t, ChipSignals& s) {
            Flat(s, 1500);
            s.dlColumnPhase = t & 1;
            s.dlRowPhase = (t / 13) & 1;
        });
        // doubled scale halved by R: base = R(2v) - 128
        EXPECT_EQ(rig.out.back()[1], 1500 - 128);
        EXPECT_EQ(rig.out.back()[2], 1500 - 128);
        EXPECT_EQ(rig.out.back()[0], 1500 - 128);
        EXPECT_EQ(rig.out.back()[3], 0);
    }
}

TEST(ChipCamgiptop, ImpulseLatencies) {
    // Impulse on every tap at clock `at` over a field of 500; column and row
    // phase 0.
    const int at = 40;
    GipRig rig;
    rig.reg[390] = 4;  // aperture: H1 at unit weight
    rig.Run(100, [at](int t, ChipSignals& s) { Flat(s, t == at ? 1500 : 500); });
    auto first = [&rig, at](int k) {
        for (size_t t = size_t(at); t < rig.out.size(); ++t)
            if (rig.out[t][size_t(k)] != rig.out.back()[size_t(k)]) return int(t);
        return -1;
    };
    // gipOut4: u(t) enters H1 at once (0), z, ring of 12 (11) = 11
    EXPECT_EQ(first(3), at + 11);
    // colour values with detail: the detail of z (clock 0) is added one clock
    // later (1), ring of 11 (10) = 11
    EXPECT_EQ(first(0), at + 11);
    EXPECT_EQ(first(1), at + 11);
    EXPECT_EQ(first(2), at + 11);

    // without detail: V = B4 = 2 t4(t - 2) (2), blend ring of 3 (2), ring of
    // 11 (10) = 14, the same as E: held (1), ring of 4 (3), ring of 11 (10).
    // (The one-clock-earlier S terms are held by the local limits.)
    GipRig plain;
    plain.reg[386] = 0;
    plain.Run(100, [at](int t, ChipSignals& s) { Flat(s, t == at ? 1500 : 500); });
    for (int k = 0; k < 3; ++k) {
        int t0 = -1;
        for (size_t t = size_t(at); t < plain.out.size(); ++t)
            if (plain.out[t][size_t(k)] != plain.out.back()[size_t(k)]) { t0 = int(t); break; }
        EXPECT_EQ(t0, at + 14) << "gipOut" << k + 1;
    }
}
