// The colour and luma stage's run form against the clocked stage: random
// register images and curves (camera range and any stored value), random
// input signals (within the interpolation stages' output ranges, and now and
// then anywhere in 16 bits), runs of random lengths from a single clock up
// to the longest, for the baseline build and the wide build of the loops.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "ChipCamyctop.h"
#include "ChipCamyctopLine.h"
#include "ChipFixtures.h"
#include "RandomRender.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

namespace {

constexpr int kClocks = 6000;

struct Signals {
    std::vector<int32_t> v[12];  // gipOut1..4, c1Out1..7, phase
};

Signals RandomSignals(Rng& rng, bool wide) {
    Signals s;
    for (auto& a : s.v) a.resize(kClocks);
    for (int t = 0; t < kClocks; ++t) {
        auto draw = [&](int32_t lo, int32_t hi) {
            return wide && rng.Range(0, 15) == 0 ? int32_t(rng.Range(-32768, 32767)) : int32_t(rng.Range(lo, hi));
        };
        for (int k = 0; k < 4; ++k) s.v[k][size_t(t)] = draw(-4096, 4095);
        for (int k = 4; k < 9; ++k) s.v[k][size_t(t)] = draw(-256, 3964);
        s.v[9][size_t(t)] = draw(-4088, 4088);
        s.v[10][size_t(t)] = int32_t(rng.Range(0, 3));
        s.v[11][size_t(t)] = rng.Range(0, 7) == 0 ? int32_t(rng.Range(0, 1)) : (t & 1);
    }
    return s;
}

std::vector<int32_t> Clocked(const AsicReg& reg, const uint16_t* curves, const Signals& s) {
    ChipSignals sig{};
    int32_t out = 0, flag = 0, valid = 0;
    camyctop stage(reg, curves, &sig, &out, &flag, &valid);
    std::vector<int32_t> words(kClocks);
    for (int t = 0; t < kClocks; ++t) {
        const size_t i = size_t(t);
        sig.gipOut1 = s.v[0][i];
        sig.gipOut2 = s.v[1][i];
        sig.gipOut3 = s.v[2][i];
        sig.gipOut4 = s.v[3][i];
        sig.c1Out1 = s.v[4][i];
        sig.c1Out2 = s.v[5][i];
        sig.c1Out3 = s.v[6][i];
        sig.c1Out4 = s.v[7][i];
        sig.c1Out5 = s.v[8][i];
        sig.c1Out6 = s.v[9][i];
        sig.c1Out7 = s.v[10][i];
        sig.ycColumnPhase = s.v[11][i];
        stage.Clock();
        words[i] = out;
    }
    return words;
}

std::vector<int32_t> InRuns(const AsicReg& reg, const uint16_t* curves, const Signals& s,
                            camyctopLine::Vectors vectors, Rng& rng) {
    camyctopLine stage(reg, curves, vectors);
    std::unique_ptr<camyctopLine::Inputs> in(new camyctopLine::Inputs);
    std::vector<int32_t> words(kClocks);
    for (int at = 0; at < kClocks;) {
        // Short runs (below the stage's history) as well as long ones.
        const int n = std::min<int>(kClocks - at, rng.Range(0, 2) == 0 ? int(rng.Range(1, 20))
                                                                        : int(rng.Range(1, camyctopLine::kMaxRun)));
        for (int k = 0; k < n; ++k) {
            const size_t i = size_t(at + k);
            for (int g = 0; g < 4; ++g) in->gip[g][k] = s.v[g][i];
            for (int c = 0; c < 7; ++c) in->c1[c][k] = s.v[4 + c][i];
            in->phase[k] = s.v[11][i];
        }
        stage.Run(*in, n, &words[size_t(at)]);
        at += n;
    }
    return words;
}

}  // namespace

TEST(CamyctopLine, RunsGiveTheClockedStagesWordsInBothBuilds) {
    for (uint32_t i = 0; i < 60; ++i) {
        const RegisterRange range = i % 2 ? RegisterRange::Stored : RegisterRange::Camera;
        const RenderCase c = MakeRenderCase(range, i);
        const std::unique_ptr<Adjuster> adjuster = MakeCaseAdjuster(c, i % 3 == 0 ? 0u : 1u + i % 5);
        const AsicReg& reg = *adjuster->m_pRegisters;
        const uint16_t* curves = adjuster->m_pCurves;
        Rng rng(0xC0105ull + i);
        const Signals s = RandomSignals(rng, i % 4 == 1);
        const std::vector<int32_t> clocked = Clocked(reg, curves, s);
        for (camyctopLine::Vectors v : {camyctopLine::Vectors::Baseline, camyctopLine::Vectors::Widest})
            EXPECT_EQ(FirstDifference(InRuns(reg, curves, s, v, rng), clocked), "")
                << "case " << i << (v == camyctopLine::Vectors::Baseline ? ", baseline build" : ", wide build");
    }
}

TEST(CamyctopLine, IsolatedFlagsThroughEveryHistoryWindow) {
    // Edge flags only, each alone with 16 to 47 clear clocks around it, so
    // the suppression level shows where each history window of 1 to 15
    // clocks begins and ends.
    for (uint32_t m = 0; m < 8; ++m) {
        const RenderCase c = MakeRenderCase(RegisterRange::Camera, 2 * m);
        const std::unique_ptr<Adjuster> adjuster = MakeCaseAdjuster(c, 0);
        AsicReg reg = *adjuster->m_pRegisters;
        reg[150] = 0;  // aperture from gipOut4
        reg[276] = 1;  // edge flags on, level flags off
        reg[278] = 0;
        reg[266] = 200;
        reg[274] = m;
        reg[272] = (m + 3) % 8;
        reg[270] = (m + 6) % 8;
        const uint16_t* curves = adjuster->m_pCurves;
        Rng rng(0xF1A6ull + m);
        Signals s = RandomSignals(rng, false);
        int next = int(rng.Range(16, 47));
        for (int t = 0; t < kClocks; ++t) {
            if (t == next) {
                s.v[3][size_t(t)] = rng.Range(0, 1) ? 4000 : -4000;
                next += int(rng.Range(16, 47));
            } else {
                s.v[3][size_t(t)] = int32_t(rng.Range(-1000, 1000));
            }
        }
        const std::vector<int32_t> clocked = Clocked(reg, curves, s);
        for (camyctopLine::Vectors v : {camyctopLine::Vectors::Baseline, camyctopLine::Vectors::Widest})
            EXPECT_EQ(FirstDifference(InRuns(reg, curves, s, v, rng), clocked), "")
                << "masks " << reg[274] << ", " << reg[272] << ", " << reg[270]
                << (v == camyctopLine::Vectors::Baseline ? ", baseline build" : ", wide build");
    }
}

TEST(CamyctopLine, ChromaGainsEitherSideOfTheNarrowProduct) {
    // Gains inside +-2^19 take the 32-bit product, beyond it the 64-bit one;
    // both must give the clocked stage's words, the largest chroma included.
    const int32_t kGains[] = {(1 << 19) - 1, -(1 << 19) + 1, 1 << 19, -(1 << 19), 3 << 20, 1 << 30, INT32_MIN + 1, 64};
    // the busy camera state with strong colour, chroma at full size: no suppression
    const std::vector<uint16_t> curves = IdentityCurves();
    uint32_t i = 0;
    for (const int32_t gain : kGains) {
        NeutralOptions o;
        o.c1Path = i % 2 != 0;
        AsicReg reg = BusyRegisters(o);
        for (int r = 70; r <= 76; r += 2) reg[r] = uint32_t(r == 74 ? gain / 2 : gain);
        reg[256] = 0;
        for (int row = 0; row < 3; ++row)  // each colour from its own input: colour differences
            for (int k = 0; k < 4; ++k) reg[216 + 8 * row + 2 * k] = k == row ? 128 : 0;
        Rng rng(0x6A1ull + i);
        const Signals s = RandomSignals(rng, true);
        const std::vector<int32_t> clocked = Clocked(reg, curves.data(), s);
        for (camyctopLine::Vectors v : {camyctopLine::Vectors::Baseline, camyctopLine::Vectors::Widest})
            EXPECT_EQ(FirstDifference(InRuns(reg, curves.data(), s, v, rng), clocked), "")
                << "gain " << gain << (v == camyctopLine::Vectors::Baseline ? ", baseline build" : ", wide build");
        ++i;
    }
}
