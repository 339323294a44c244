// The gradient-directed interpolation stage's run form against the clocked
// stage: random register images (camera range and any stored value), random
// taps over the whole range subtop gives (0..4092) with flat stretches and
// edges, the phases of a feed line pattern (and now and then random ones),
// runs of random lengths from one clock to the longest, for the baseline
// build and the wide build of the loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "ChipCamgiptop.h"
#include "ChipCamgiptopLine.h"
#include "ChipFixtures.h"
#include "RandomRender.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

namespace {

constexpr int kClocks = 6000;
// Odd, so the column phase repeats a 0 across each line border: t = 36 and t = 37 both give 0.
constexpr int kLine = 37;  // feed line length of the phase pattern

struct Inputs {
    // Taps are indexed 1 to 7 as in the chip signals. Entry 0 is sized along with the others but
    // gets no samples and is not passed to a stage.
    std::vector<int32_t> tap[8], row, column;
};

Inputs RandomInputs(Rng& rng) {
    Inputs in;
    for (auto& t : in.tap) t.resize(kClocks);
    in.row.resize(kClocks);
    in.column.resize(kClocks);
    int32_t level = int32_t(rng.Range(0, 4092));
    for (int t = 0; t < kClocks; ++t) {
        // The level carries over from clock to clock, which makes the flat stretches; a new one
        // moves all seven taps together.
        if (rng.Range(0, 30) == 0) level = int32_t(rng.Range(0, 4092));  // an edge
        for (int k = 1; k <= 7; ++k) {
            const int32_t noise = int32_t(rng.Range(-64, 64));
            // The noise is drawn even when the tap takes a free value, so both branches follow the
            // same draw. The clamp turns level 30 with noise -64 into 0.
            in.tap[k][size_t(t)] = rng.Range(0, 9) == 0 ? int32_t(rng.Range(0, 4092))
                                                        : std::min<int32_t>(std::max<int32_t>(level + noise, 0), 4092);
        }
        const bool random = rng.Range(0, 9) == 0;
        in.row[size_t(t)] = random ? int32_t(rng.Range(0, 1)) : (t / kLine) & 1;
        in.column[size_t(t)] = random ? int32_t(rng.Range(0, 1)) : (t % kLine) & 1;
    }
    return in;
}

// Steps the reference stage once per clock and stores four words for each, so clock 3 occupies
// words 12 to 15.
std::vector<int32_t> Clocked(const AsicReg& reg, const Inputs& in) {
    ChipSignals sig{};
    camgiptop stage(reg, &sig);
    std::vector<int32_t> out(size_t(kClocks) * 4);
    for (int t = 0; t < kClocks; ++t) {
        for (int k = 1; k <= 7; ++k) sig.tap[k] = in.tap[k][size_t(t)];
        sig.dlRowPhase = in.row[size_t(t)];
        sig.dlColumnPhase = in.column[size_t(t)];
        // Held at 1 on every clock. The run form is given only taps and phases, so the two are
        // compared for valid input alone.
        sig.dlValid = 1;
        // Clock comes after all inputs are set and before any output is read; moving either would
        // shift the reference by a clock against the runs.
        stage.Clock();
        const int32_t o[4] = {sig.gipOut1, sig.gipOut2, sig.gipOut3, sig.gipOut4};
        std::copy(o, o + 4, &out[size_t(t) * 4]);
    }
    return out;
}

// Feeds the stage through its own input buffers and puts the runs back together in clock order.
// The stage is kept for the whole input, since a new one per run would lose the state from earlier
// clocks.
std::vector<int32_t> InRuns(const AsicReg& reg, const Inputs& in, camgiptopLine::Vectors vectors, Rng& rng) {
    std::unique_ptr<camgiptopLine> stage(new camgiptopLine(reg, vectors));
    std::vector<int32_t> result(size_t(kClocks) * 4);
    std::vector<int32_t> outs[4];
    for (auto& o : outs) o.resize(camgiptopLine::kMaxRun);
    for (int at = 0; at < kClocks;) {
        // The run never exceeds the clocks left, so the loop ends exactly at kClocks: at 5995 a
        // draw of 12 is cut to 5.
        const int n = std::min<int>(kClocks - at, rng.Range(0, 2) == 0 ? int(rng.Range(1, 20))
                                                                        : int(rng.Range(1, camgiptopLine::kMaxRun)));
        for (int k = 0; k < n; ++k) {
            const size_t i = size_t(at + k);
            // k counts from the start of the run and i from the start of the input, so each run
            // fills the buffers from index 0 again.
            for (int j = 1; j <= 7; ++j) stage->Tap(j)[k] = in.tap[j][i];
            stage->RowPhase()[k] = in.row[i];
            stage->ColumnPhase()[k] = in.column[i];
        }
        int32_t* const out[4] = {outs[0].data(), outs[1].data(), outs[2].data(), outs[3].data()};
        stage->Run(n, out);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < 4; ++j) result[size_t(at + k) * 4 + size_t(j)] = outs[j][size_t(k)];
        at += n;
    }
    return result;
}

// The same runs over inputs the caller keeps: each input whole, after
// kChipRunHistory zeros, the stage reading each run where it lies.
std::vector<int32_t> InKeptInputs(const AsicReg& reg, const Inputs& in, camgiptopLine::Vectors vectors, Rng& rng) {
    std::unique_ptr<camgiptopLine> stage(new camgiptopLine(reg, vectors));
    auto padded = [](const std::vector<int32_t>& v) {
        // The zeros stand for the clocks before the first one, so looking back from clock 0 stays
        // inside the vector.
        std::vector<int32_t> p(size_t(kChipRunHistory), 0);
        p.insert(p.end(), v.begin(), v.end());
        return p;
    };
    std::vector<int32_t> taps[8], row = padded(in.row), column = padded(in.column);
    for (int j = 1; j <= 7; ++j) taps[j] = padded(in.tap[j]);
    std::vector<int32_t> result(size_t(kClocks) * 4);
    std::vector<int32_t> outs[4];
    for (auto& o : outs) o.resize(camgiptopLine::kMaxRun);
    for (int at = 0; at < kClocks;) {
        // Lengths come from the full range on every draw here, without the extra share of short
        // runs that InRuns has.
        const int n = std::min<int>(kClocks - at, int(rng.Range(1, camgiptopLine::kMaxRun)));
        const size_t first = size_t(kChipRunHistory + at);
        // Entry 0 is null because taps[0] is left empty, and indexing it at first would be out of
        // range. Positions 1 to 7 keep the tap numbers.
        const int32_t* const tap[8] = {nullptr,           &taps[1][first], &taps[2][first], &taps[3][first],
                                       &taps[4][first], &taps[5][first], &taps[6][first], &taps[7][first]};
        int32_t* const out[4] = {outs[0].data(), outs[1].data(), outs[2].data(), outs[3].data()};
        // The phases are passed at the same offset as the taps, so index k means the same clock in
        // all of them.
        stage->Run(tap, &row[first], &column[first], n, out);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < 4; ++j) result[size_t(at + k) * 4 + size_t(j)] = outs[j][size_t(k)];
        at += n;
    }
    return result;
}

}  // namespace

// The clocked result is computed once per case and shared, so a difference in only one build or
// one input form points to that path.
TEST(CamgiptopLine, RunsGiveTheClockedStagesOutputsInBothBuilds) {
    for (uint32_t i = 0; i < 60; ++i) {
        const RenderCase c = MakeRenderCase(i % 2 ? RegisterRange::Stored : RegisterRange::Camera, i);
        const std::unique_ptr<Adjuster> adjuster = MakeCaseAdjuster(c, 0);
        const AsicReg& reg = *adjuster->m_pRegisters;
        // Seeding from i makes each case independent of the ones before it. The run lengths
        // continue from the same sequence after the inputs are drawn.
        Rng rng(0x61B7ull + i);
        const Inputs in = RandomInputs(rng);
        const std::vector<int32_t> clocked = Clocked(reg, in);
        for (camgiptopLine::Vectors v : {camgiptopLine::Vectors::Baseline, camgiptopLine::Vectors::Widest}) {
            const char* build = v == camgiptopLine::Vectors::Baseline ? ", baseline build" : ", wide build";
            EXPECT_EQ(FirstDifference(InRuns(reg, in, v, rng), clocked, 4, "gipOut"), "") << "case " << i << build;
            EXPECT_EQ(FirstDifference(InKeptInputs(reg, in, v, rng), clocked, 4, "gipOut"), "")
                << "case " << i << build << ", inputs kept by the caller";
        }
    }
}
