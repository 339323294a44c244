// The post-processor: line-step order and ring filling, the 255 borders,
// chroma region correction, region counts, noise reduction and final luma.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "ChipFixtures.h"
#include "PostProcessor.h"
#include "ReferencePostProcessor.h"

using namespace voxa_tavik;

namespace {

std::vector<uint16_t> Line(uint16_t v) { return std::vector<uint16_t>(pop00::kColumns, v); }

} // namespace

TEST(PostProcessor, NothingBeyondRingsBeforeLinePtPlus4) {
    const AsicReg reg = testfix::NeutralRegisters();
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    const auto luma = Line(100), chroma = Line(128);
    const int pt = 10, L = 20, H = 61;
    for (int i = pt; i < pt + 4; ++i) {
        pop->Step(luma.data(), chroma.data(), pt, L, 100, H, i);
        for (int x = 0; x < pop00::kColumns; ++x) ASSERT_EQ(pop->Luma()[x], 255) << "line " << i;
    }
    pop->Step(luma.data(), chroma.data(), pt, L, 100, H, pt + 4);
    // 312 = 0, wc = 1: (8191 c) >> 5, then pop11 with no aperture: s - (s >> 9)
    const int32_t s = (8191 * 100) >> 5;
    for (int x = L; x <= H; ++x) ASSERT_EQ(pop->Luma()[x], s - (s >> 9));
    EXPECT_EQ(pop->Luma()[L - 1], 255);
    EXPECT_EQ(pop->Luma()[H + 1], 255);
}

TEST(PostProcessor, NeighboursOutsideTheRangeRead255) {
    // pop05 with n = 2 at L reads pop04[L - 2], which was never written.
    AsicReg reg = testfix::NeutralRegisters();
    reg[554] = 1;
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    const auto luma = Line(10), chroma = Line(128);
    const int L = 20, H = 41;
    for (int i = 0; i <= 4; ++i) pop->Step(luma.data(), chroma.data(), 0, L, 100, H, i);
    // pop04 of a flat 10: R((10 + 10) / 2 + 2 (20) + 30) = R(80) = 40
    EXPECT_EQ(pop->m_pop04.m_out[L], 40);
    EXPECT_EQ(pop->m_pop04.m_out[L - 2], 255);
    EXPECT_EQ(pop->m_pop05.m_out[L], chip::R((2 * 40 - 255 - 40) >> 1));
    EXPECT_EQ(pop->m_pop05.m_out[L + 2], 0);
    EXPECT_EQ(pop->m_pop05.m_out[H], chip::R((2 * 40 - 40 - 255) >> 1));
}

TEST(PostProcessor, NoiseReductionCentreOnly) {
    // 312 = 0 selects no neighbour: (t(wc) x wc x c) >> 5.
    struct Case {
        uint32_t wc;
        int32_t c, expected;
    };
    const Case cases[] = {
        {1, 200, (8191 * 200) >> 5},
        {2, 200, (4096 * 2 * 200) >> 5},
        {3, 77, (2731 * 3 * 77) >> 5},
        {0, 200, 0},   // t(0) = 0
        {32, 200, 0},  // t(n) = 0 from 32 on
    };
    for (const Case& c : cases) {
        AsicReg reg = testfix::NeutralRegisters();
        reg[322] = c.wc;
        std::unique_ptr<pop_top> pop(new pop_top(reg));
        const auto luma = Line(uint16_t(c.c)), chroma = Line(128);
        for (int i = 0; i <= 4; ++i) pop->Step(luma.data(), chroma.data(), 0, 20, 100, 41, i);
        EXPECT_EQ(pop->m_pop10.m_out[30], c.expected) << "wc " << c.wc;
    }
    EXPECT_EQ(pop10::Reciprocal(1), 8191);
    EXPECT_EQ(pop10::Reciprocal(3), 2731);
    EXPECT_EQ(pop10::Reciprocal(31), 264);
    EXPECT_EQ(pop10::Reciprocal(32), 0);
    EXPECT_EQ(pop10::Reciprocal(0), 0);
}

TEST(PostProcessor, NoiseReductionSelectsMatchingNeighbours) {
    // Centre 100 with two neighbours far off (tap1[i - 1] = 250 above-left,
    // tap3[i + 1] = 0 below-right): threshold 10 keeps the other six.
    AsicReg reg = testfix::NeutralRegisters();
    reg[312] = 1;
    reg[322] = 2;
    reg[324] = reg[326] = reg[328] = reg[330] = 10;
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    const auto chroma = Line(128);
    const int x = 30;
    for (int i = 0; i <= 4; ++i) {
        auto luma = Line(100);
        if (i == 1) luma[x - 1] = 250;  // tap 1 of line 4 is line 1
        if (i == 3) luma[x + 1] = 0;    // tap 3 is line 3
        pop->Step(luma.data(), chroma.data(), 0, 20, 100, 41, i);
    }
    // s = f: six neighbours of 100 + 2 x 100 -> n = 8: t(8) = 1024
    EXPECT_EQ(pop->m_pop10.m_out[x], (1024 * 800) >> 5);
    // Pair mode (314 != 0): opposite neighbours must both match.
    reg[314] = 1;
    std::unique_ptr<pop_top> pairs(new pop_top(reg));
    for (int i = 0; i <= 4; ++i) {
        auto luma = Line(100);
        if (i == 1) luma[x + 1] = 250;  // e2 = tap1[i + 1] fails; its partner e5 matches
        pairs->Step(luma.data(), chroma.data(), 0, 20, 100, 41, i);
    }
    // f: all but e2 -> pairs 0-7, 1-6, 3-4 kept (6 neighbours), 2-5 dropped:
    // n = 6 + 2 = 8, sum = 6 x 100 + 2 x 100.
    EXPECT_EQ(pairs->m_pop10.m_out[x], (1024 * 800) >> 5);
    // without pairs the same line keeps e5: 7 neighbours, n = 9, t = 910
    reg[314] = 0;
    std::unique_ptr<pop_top> plain(new pop_top(reg));
    for (int i = 0; i <= 4; ++i) {
        auto luma = Line(100);
        if (i == 1) luma[x + 1] = 250;
        plain->Step(luma.data(), chroma.data(), 0, 20, 100, 41, i);
    }
    EXPECT_EQ(plain->m_pop10.m_out[x], (910 * 900) >> 5);
}

TEST(PostProcessor, FinalLumaLimitsAndCoring) {
    AsicReg reg = testfix::NeutralRegisters();
    pop11 p(reg);
    std::vector<int32_t> zero(pop00::kColumns, 0);
    std::vector<uint16_t> count(pop00::kPairs, 0);
    std::vector<uint16_t> luma(pop00::kColumns, 65535);
    p.Step(zero.data(), zero.data(), zero.data(), count.data(), luma.data(), 10, 20);
    EXPECT_EQ(p.m_out[10], 65408);  // 65535 - 127
    EXPECT_EQ(p.m_out[9], 255);

    // e x gain above 32703 limits to 511, and at -511 or below to -511.
    struct Case {
        int32_t h, gain;
        int32_t x;  // aperture added (d = e << 6)
    };
    const Case cases[] = {
        {32703, 1, (32703 >> 6) * 64},
        {32704, 1, 511 * 64},
        {100000, 255, 511 * 64},
        {-40000, 1, -511 * 64},
        {-32700, 1, (-32700 >> 6) * 64},
    };
    reg[528] = 4;  // horizontal weight 1
    pop11 q(reg);
    for (const Case& c : cases) {
        std::vector<int32_t> h(pop00::kColumns, c.h), g(pop00::kColumns, c.gain);
        std::vector<uint16_t> base(pop00::kColumns, 40000);
        q.Step(h.data(), zero.data(), g.data(), count.data(), base.data(), 10, 20);
        const int32_t s = 40000 + c.x;
        EXPECT_EQ(q.m_out[15], std::min(std::max(s - (s >> 9), 0), 65535)) << c.h;
    }

    // Region reduction: f = 566 x count; k = 63 - (f >> 4), 0 from 1024 on.
    reg[562] = 1;
    reg[566] = 16;
    pop11 r(reg);
    std::vector<int32_t> h(pop00::kColumns, 64), g(pop00::kColumns, 64);  // e = 64
    std::vector<uint16_t> base(pop00::kColumns, 1000);
    std::vector<uint16_t> cnt(pop00::kPairs, 0);
    cnt[5] = 3;   // f = 48: k = 60
    cnt[6] = 64;  // f = 1024: k = 0
    r.Step(h.data(), zero.data(), g.data(), cnt.data(), base.data(), 10, 13);
    auto out = [](int32_t s) { return s - (s >> 9); };
    EXPECT_EQ(r.m_out[10], out(1000 + 60 * 64));
    EXPECT_EQ(r.m_out[12], out(1000));

    // Coring T = 544 << 8 and knee K = 548 << 9 with shift 546.
    AsicReg c2 = testfix::NeutralRegisters();
    c2[528] = 4;
    c2[544] = 4;   // T = 1024
    c2[548] = 2;   // K = 1024
    c2[546] = 2;
    pop11 k(c2);
    std::vector<int32_t> hv(pop00::kColumns, 0), gv(pop00::kColumns, 64);
    std::vector<uint16_t> mid(pop00::kColumns, 5000);
    hv[10] = 10;   // d = 640 -> cored to 0
    hv[11] = 100;  // d = 6400 -> 5376 -> knee: 1024 + (4352 >> 2) = 2112
    hv[12] = -100; // d = -6400 -> -5376 -> -1024 + (-4352 >> 2) = -2112
    k.Step(hv.data(), zero.data(), gv.data(), count.data(), mid.data(), 10, 12);
    EXPECT_EQ(k.m_out[10], out(5000));
    EXPECT_EQ(k.m_out[11], out(5000 + 2112));
    EXPECT_EQ(k.m_out[12], out(5000 - 2112));
}

TEST(PostProcessor, ChromaBypassWidensBytes) {
    testfix::NeutralOptions o;
    o.chromaBypass = true;
    std::unique_ptr<pop_top> pop(new pop_top(testfix::NeutralRegisters(o)));
    auto luma = Line(50), chroma = Line(0);
    const int L = 20;
    const uint16_t cb[] = {128, 0, 255, 1, 200};
    for (int k = 0; k < 5; ++k) {
        chroma[size_t(L + 2 * k)] = cb[k];
        chroma[size_t(L + 2 * k + 1)] = uint16_t(255 - cb[k]);
    }
    pop->Step(luma.data(), chroma.data(), 0, L, 100, L + 9, 0);
    const uint16_t* ring = pop->ChromaLine(0);
    for (int k = 0; k < 5; ++k) {
        const int32_t a = cb[k], b = 255 - cb[k];
        EXPECT_EQ(ring[L + 2 * k], a * 256 - (a >> 1));
        EXPECT_EQ(ring[L + 2 * k + 1], b * 256 - (b >> 1));
    }
    EXPECT_EQ(ring[L], 32704);  // 128
    EXPECT_EQ(ring[L - 1], 255);
}

TEST(PostProcessor, ChromaRegionAndWeight) {
    // Thresholds t1 = 0 (Cb), t2 = 0 (Cr) split the plane into quadrants:
    // region 0 (v >= 0, u >= 0), 1 (v >= 0, u < 0), 2 (v < 0, u >= 0), 3.
    AsicReg reg = testfix::NeutralRegisters();
    for (int k = 0; k < 4; ++k) {
        reg[358 + 2 * k] = 32;  // distance gain 1.0 (>> 5)
        reg[350 + 2 * k] = 64;  // D = 1.0
    }
    reg[340] = 16;  // A
    reg[342] = 32;  // B
    reg[344] = 64;  // -> S3 = 32, S2 = 64
    reg[382] = 0x5; // regions 0 and 2 flag their type
    reg[366 + 2 * 2] = 10;  // region 2 centre Cb
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    struct Case {
        int32_t cb, cr;
        int type;
        int32_t outCb, outCr;
    };
    // (cb, cr) = (138, 138): region 0, u' = v' = 10: g = h = 10,
    // d = R((|10|' + |-10|' + 0) >> 2) = R(19 >> 2) = 2, e = 22 -> type 2,
    // w = R((32 x 10) >> 4) + 16 = 10 + 16 = 26, s = 230: (10 x 230) >> 8 = 8.
    // (128, 200): region 0, u' = 0, v' = 72: g = 0, h = 72, d = R((71 + 143 +
    // 107) >> 2) = R(80) = 40, e = 112 -> type 0, w = 1, s = 255: 71 + 128 = 199.
    // (138, 100): region 2 (v < 0, u >= 0) with centre Cb 10: u' = 0, v' = -28
    // (|.|' = 27): d = R((27 + 53 + 40) >> 2) = R(30) = 15, e = 42 -> type 1,
    // w = R((16 x 22) >> 4) = 11, s = 245: Cb 0 + 10 + 128 = 138, Cr ((-28 x
    // 245) >> 8) + 128 = -27 + 128 = 101.
    // (100, 140): region 1, flags off -> type 0; u' = -28, v' = 12: g = 27,
    // h = 12, d = R((42 + 3 + 22) >> 2) = R(16) = 8, e = 47, w = R((16 x 17) >> 4)
    // = 9, s = 247: Cb ((-28 x 247) >> 8) + 128 = -28 + 128 = 100, Cr 11 + 128.
    const Case cases[] = {
        {138, 138, 2, 136, 136},
        {128, 200, 0, 128, 199},
        {138, 100, 1, 138, 101},
        {100, 140, 0, 100, 139},
    };
    auto luma = Line(50), chroma = Line(0);
    const int L = 20;
    for (int k = 0; k < 4; ++k) {
        chroma[size_t(L + 2 * k)] = uint16_t(cases[k].cb);
        chroma[size_t(L + 2 * k + 1)] = uint16_t(cases[k].cr);
    }
    pop->Step(luma.data(), chroma.data(), 0, L, 100, L + 7, 0);
    for (int k = 0; k < 4; ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(pop->m_pop01.FlagLine(0)[L / 2 + k], c.type) << k;
        EXPECT_EQ(pop->ChromaLine(0)[L + 2 * k], c.outCb * 256 - (c.outCb >> 1)) << k;
        EXPECT_EQ(pop->ChromaLine(0)[L + 2 * k + 1], c.outCr * 256 - (c.outCr >> 1)) << k;
    }
}

TEST(PostProcessor, RegionCountsStayWithin45InsideThePicture) {
    AsicReg reg = testfix::NeutralRegisters();
    for (int k = 0; k < 4; ++k) {
        reg[358 + 2 * k] = 8;
        reg[350 + 2 * k] = 64;
    }
    reg[382] = 0xF;
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    std::mt19937 rnd(11);
    const int L = 30, H = 301;
    for (int i = 0; i < 12; ++i) {
        auto luma = Line(60), chroma = Line(0);
        for (int x = L; x <= H + 1; ++x) chroma[size_t(x)] = uint16_t(100 + rnd() % 56);
        pop->Step(luma.data(), chroma.data(), 0, L, 100, H, i);
    }
    int nonzero = 0;
    for (int p = L / 2 + 1; p <= H / 2 - 1; ++p) {
        EXPECT_LE(pop->m_pop02.m_out[p], 45);
        nonzero += pop->m_pop02.m_out[p] != 0;
    }
    EXPECT_GT(nonzero, 50);
    // the pairs next to the range include the flag map's initial 255
    EXPECT_GE(pop->m_pop02.m_out[L / 2], 255);
}

// The line filters against the post-processor they were reorganised from,
// in both builds of the vectorised loops: random register states (small
// values that reach every mode, and any 16-bit value) over random lines of
// random widths, flat stretches next to noise so that the noise
// reduction's thresholds fall on both sides; every column of the luma and
// chroma outputs compared after every line.
TEST(PostProcessor, BothBuildsMatchTheReferenceFilters) {
    std::mt19937 rnd(37);
    auto pick = [&rnd](uint32_t n) { return uint32_t(rnd() % n); };
    for (int c = 0; c < 120; ++c) {
        AsicReg reg = testfix::NeutralRegisters();
        const bool anyValue = c % 3 == 2;
        for (int r = 200; r <= 570; r += 2) reg[r] = anyValue ? pick(65536) : pick(4);
        if (!anyValue) {
            reg[312] = pick(3);
            reg[314] = pick(3);
            reg[316] = pick(4);
            reg[320] = pick(40);
            reg[322] = pick(40);
            for (int r = 324; r <= 330; r += 2) reg[r] = pick(3) == 0 ? pick(300) : pick(24);
            reg[336] = pick(7);
            reg[338] = pick(256);
            for (int r = 340; r <= 380; r += 2) reg[r] = pick(128);
            reg[382] = pick(16);
            reg[530] = pick(64);
            for (int r = 532; r <= 548; r += 2) reg[r] = pick(64);
            reg[566] = pick(64);
        }
        const int L = 2 * int(pick(40)), H = c % 10 == 0 ? pop00::kColumns - 1 : L + int(pick(300));
        for (pop00::Vectors v : {pop00::Vectors::Baseline, pop00::Vectors::Widest}) {
            std::unique_ptr<pop_top> pop(new pop_top(reg, v));
            std::unique_ptr<reference::pop_top> ref(new reference::pop_top(reg));
            std::mt19937 lines(static_cast<uint32_t>(c));
            for (int i = 0; i < 9; ++i) {
                std::vector<uint16_t> luma(pop00::kColumns), chroma(pop00::kColumns);
                const int base = int(lines() % 256);
                for (size_t x = 0; x < luma.size(); ++x) {
                    const bool flat = (x / 16) % 3 == 0;
                    const int y = flat ? base + int(lines() % 5) - 2 : int(lines() % 256);
                    luma[x] = uint16_t((y & 255) | (lines() % 4 == 0 ? 0x300 : 0));
                    chroma[x] = uint16_t(lines() % 1024);
                }
                pop->Step(luma.data(), chroma.data(), 0, L, 100, H, i);
                ref->Step(luma.data(), chroma.data(), 0, L, 100, H, i);
                const char* build = v == pop00::Vectors::Baseline ? "baseline" : "wide";
                for (int x = 0; x < pop00::kColumns; ++x) {
                    ASSERT_EQ(pop->Luma()[x], ref->Luma()[x])
                        << "case " << c << ", " << build << " build, line " << i << ", column " << x;
                    for (int k = 0; k < pop00::kLines; ++k)
                        ASSERT_EQ(pop->ChromaLine(k)[x], ref->ChromaLine(k)[x])
                            << "case " << c << ", " << build << " build, line " << i << ", ring " << k;
                }
            }
        }
    }
}

// The aperture gain by level in 32 bits against the 64-bit form it replaced,
// at every level 0..255: extreme registers, and random ones whose bright
// and dark terms cancel to within a few steps (where a product limited in
// the wrong place would show).
TEST(PostProcessor, ApertureGainByLevelOverEveryRegisterRange) {
    std::mt19937 rnd(707);
    std::vector<int32_t> levels(pop00::kColumns, 0);
    for (int v = 0; v < 256; ++v) levels[size_t(8 + v)] = v;
    auto check = [&levels](const AsicReg& reg, const std::string& what) {
        pop07 fast(reg);
        reference::pop07 expected(reg);
        fast.Step(levels.data(), 8, 8 + 255);
        expected.Step(levels.data(), 8, 8 + 255);
        for (int x = 0; x < pop00::kColumns; ++x) ASSERT_EQ(fast.m_out[x], expected.m_out[x]) << what << ", column " << x;
    };
    const uint32_t kExtremes[] = {0, 1, 255, 256, 65534, 65535};
    for (uint32_t gain : kExtremes)
        for (uint32_t slope : kExtremes)
            for (uint32_t start : kExtremes) {
                AsicReg reg = testfix::NeutralRegisters();
                reg[530] = gain;
                reg[532] = reg[536] = slope;
                reg[534] = reg[538] = start;
                check(reg, "gain " + std::to_string(gain) + " slope " + std::to_string(slope) + " start " +
                               std::to_string(start));
            }
    for (int k = 0; k < 2000; ++k) {
        AsicReg reg = testfix::NeutralRegisters();
        reg[530] = rnd() % 65536;
        reg[532] = rnd() % 65536;
        reg[534] = rnd() % 64;
        reg[536] = 1 + rnd() % 65535;
        // a dark start whose product with the slope at some level lands near
        // bright + 2 gain
        const uint64_t target = 2ull * reg[530] + rnd() % 300;
        const uint64_t dark = target / (reg[536] + 1) + rnd() % 3;
        reg[538] = uint32_t(std::min<uint64_t>((dark + rnd() % 256) / 4, 65535));
        check(reg, "random " + std::to_string(k));
    }
}

// The chroma correction in 32 bits against its 64-bit form, over every
// (Cb, Cr) byte pair, at the strengths' extremes: each product the level
// picks must stay exact up to 16-bit registers.
TEST(PostProcessor, ChromaCorrectionOverEveryPairAtExtremeStrengths) {
    struct Strengths {
        uint32_t a, b, c, d, gain;
    };
    const Strengths kCases[] = {
        // gains of 4 to 10 spread the levels over all four weight bands
        {65535, 65535, 65535, 65535, 1}, {65535, 0, 65535, 65535, 8},     {65535, 65535, 0, 65535, 6},
        {0, 65535, 0, 65535, 10},        {1, 65535, 32768, 65535, 4},     {65535, 32767, 0, 40000, 65535},
        {64, 128, 255, 64, 8},
    };
    for (const Strengths& st : kCases) {
        AsicReg reg = testfix::NeutralRegisters();
        reg[340] = st.a;
        reg[342] = st.b;
        reg[344] = st.c;
        for (int k = 0; k < 4; ++k) {
            reg[350 + 2 * k] = st.d;
            reg[358 + 2 * k] = st.gain;
            reg[366 + 2 * k] = uint32_t(k * 40 - 60) & 255u;
            reg[374 + 2 * k] = uint32_t(50 - k * 30) & 255u;
        }
        reg[346] = 10;
        reg[348] = uint32_t(-20) & 255u;
        reg[382] = 0xB;
        std::unique_ptr<pop01> fast(new pop01(reg));
        std::unique_ptr<reference::pop01> expected(new reference::pop01(reg));
        const int L = 4, H = pop00::kColumns - 8;
        int pair = 0;
        for (int line = 0; pair < 65536; ++line) {
            std::vector<uint16_t> chroma(pop00::kColumns, 0);
            for (int x = L; x <= H; x += 2, ++pair) {
                chroma[size_t(x)] = uint16_t(pair & 255);
                chroma[size_t(x) + 1] = uint16_t((pair >> 8) & 255);
            }
            fast->Step(chroma.data(), L, H);
            expected->Step(chroma.data(), L, H);
            const int k = (fast->Index() + pop00::kLines - 1) % pop00::kLines;
            for (int x = 0; x < pop00::kColumns; ++x)
                ASSERT_EQ(fast->RingLine(k)[x], expected->RingLine(k)[x]) << "strength " << st.a << ", line " << line;
            for (int p = 0; p < pop00::kPairs; ++p)
                ASSERT_EQ(fast->FlagLine(k)[p], expected->FlagLine(k)[p]) << "strength " << st.a << ", line " << line;
        }
    }
}
