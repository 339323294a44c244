// The c1top interpolation stage's run form against the clocked stage: random
// register images (camera range and any stored value) with the path selector
// set, random taps over the whole range subtop gives (0..4092) with flat
// stretches and edges, the phases of a feed line pattern (and now and then
// random ones), runs of random lengths from one clock to the longest, for
// the baseline build and the wide build of the loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "ChipC1top.h"
#include "ChipC1topLine.h"
#include "ChipFixtures.h"
#include "RandomRender.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

namespace {

// Number of clocks in every input set. The clocked form and both run forms cover exactly this
// span, so their result vectors have equal length and can be compared word by word.
constexpr int kClocks = 6000;
// The odd length breaks the column alternation at each line end: t = 40 gives 40 & 1 = 0 and t =
// 41 gives 0 again, while the row phase flips from 0 to 1.
constexpr int kLine = 41;  // feed line length of the phase pattern
constexpr int kOutputs = 7;

// One entry per clock in each vector, all kClocks long. The phases are single bits, 0 or 1.
struct Inputs {
    std::vector<int32_t> tap[10], row, column;
};

// The order of the draws fixes the data a seed gives, so adding, dropping or moving a Range call
// changes every later value of the case.
Inputs RandomInputs(Rng& rng) {
    Inputs in;
    for (auto& t : in.tap) t.resize(kClocks);
    in.row.resize(kClocks);
    in.column.resize(kClocks);
    int32_t level = int32_t(rng.Range(0, 4092));
    for (int t = 0; t < kClocks; ++t) {
        // The level holds until the next edge, and all ten taps share it, so an edge reaches every
        // tap on the same clock.
        if (rng.Range(0, 30) == 0) level = int32_t(rng.Range(0, 4092));  // an edge
        for (int k = 0; k < 10; ++k) {
            const int32_t noise = int32_t(rng.Range(-64, 64));
            // A tap now and then ignores the level altogether. Otherwise the clamp keeps the noise
            // in range: level 4080 with noise 50 gives 4130, stored as 4092.
            in.tap[k][size_t(t)] = rng.Range(0, 9) == 0 ? int32_t(rng.Range(0, 4092))
                                                        : std::min<int32_t>(std::max<int32_t>(level + noise, 0), 4092);
        }
        // One draw decides for both phases, but each then draws its own bit, so a disturbed clock
        // can still match the regular pattern.
        const bool random = rng.Range(0, 9) == 0;
        in.row[size_t(t)] = random ? int32_t(rng.Range(0, 1)) : (t / kLine) & 1;
        in.column[size_t(t)] = random ? int32_t(rng.Range(0, 1)) : (t % kLine) & 1;
    }
    return in;
}

// The reference: one stage stepped through all clocks from zeroed signals, with its outputs
// interleaved as kOutputs words per clock.
std::vector<int32_t> Clocked(const AsicReg& reg, const Inputs& in) {
    ChipSignals sig{};
    c1top stage(reg, &sig);
    std::vector<int32_t> out(size_t(kClocks) * kOutputs);
    for (int t = 0; t < kClocks; ++t) {
        // The inputs must be in the signals before Clock, and the outputs are read straight after
        // it. Row t is thus what the stage shows after clock t, delays included, and the run form
        // has to match at the same index.
        for (int k = 0; k < 10; ++k) sig.tap[k] = in.tap[k][size_t(t)];
        sig.dlRowPhase = in.row[size_t(t)];
        sig.dlColumnPhase = in.column[size_t(t)];
        stage.Clock();
        const int32_t o[kOutputs] = {sig.c1Out1, sig.c1Out2, sig.c1Out3, sig.c1Out4,
                                     sig.c1Out5, sig.c1Out6, sig.c1Out7};
        // Clock 2, for example, fills words 14 to 20.
        std::copy(o, o + kOutputs, &out[size_t(t) * kOutputs]);
    }
    return out;
}

// A single stage serves all runs, so whatever a run's outputs need from earlier clocks has to
// carry over from the runs before.
std::vector<int32_t> InRuns(const AsicReg& reg, const Inputs& in, c1topLine::Vectors vectors, Rng& rng) {
    std::unique_ptr<c1topLine> stage(new c1topLine(reg, vectors));
    std::vector<int32_t> result(size_t(kClocks) * kOutputs);
    std::vector<int32_t> outs[kOutputs];
    for (auto& o : outs) o.resize(c1topLine::kMaxRun);
    int32_t* out[kOutputs];
    // The pointers are taken after the resize, because growing a vector afterwards could move its
    // storage.
    for (int j = 0; j < kOutputs; ++j) out[j] = outs[j].data();
    for (int at = 0; at < kClocks;) {
        // The mix favours short runs on some draws, so run borders fall close together. The
        // minimum trims the last run: at 5990 a draw of 18 becomes 10, and the input is never read
        // past its end.
        const int n = std::min<int>(kClocks - at, rng.Range(0, 2) == 0 ? int(rng.Range(1, 20))
                                                                        : int(rng.Range(1, c1topLine::kMaxRun)));
        for (int k = 0; k < n; ++k) {
            const size_t i = size_t(at + k);
            for (int j = 0; j < 10; ++j) stage->Tap(j)[k] = in.tap[j][i];
            stage->RowPhase()[k] = in.row[i];
            stage->ColumnPhase()[k] = in.column[i];
        }
        // Only the first n entries of each output belong to this run. Later ones may be left from
        // a longer run before it, so the copy below stops at n.
        stage->Run(n, out);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < kOutputs; ++j) result[size_t(at + k) * kOutputs + size_t(j)] = outs[j][size_t(k)];
        at += n;
    }
    return result;
}

// The same runs over inputs the caller keeps: each input whole, after
// kChipRunHistory zeros, the stage reading each run where it lies.
std::vector<int32_t> InKeptInputs(const AsicReg& reg, const Inputs& in, c1topLine::Vectors vectors, Rng& rng) {
    std::unique_ptr<c1topLine> stage(new c1topLine(reg, vectors));
    auto padded = [](const std::vector<int32_t>& v) {
        // Clock t ends up at index kChipRunHistory + t, so the first run has valid memory before
        // its start. For later runs the entries in front are the real earlier samples.
        std::vector<int32_t> p(size_t(kChipRunHistory), 0);
        p.insert(p.end(), v.begin(), v.end());
        return p;
    };
    std::vector<int32_t> taps[10], row = padded(in.row), column = padded(in.column);
    for (int j = 0; j < 10; ++j) taps[j] = padded(in.tap[j]);
    std::vector<int32_t> result(size_t(kClocks) * kOutputs);
    std::vector<int32_t> outs[kOutputs];
    for (auto& o : outs) o.resize(c1topLine::kMaxRun);
    int32_t* out[kOutputs];
    for (int j = 0; j < kOutputs; ++j) out[j] = outs[j].data();
    for (int at = 0; at < kClocks;) {
        const int n = std::min<int>(kClocks - at, int(rng.Range(1, c1topLine::kMaxRun)));
        const size_t first = size_t(kChipRunHistory + at);
        const int32_t* tap[10];
        // Each pointer addresses the run's first clock inside the whole input, with the history
        // directly before it. The padded vectors must stay alive and unresized while Run reads
        // them.
        for (int j = 0; j < 10; ++j) tap[j] = &taps[j][first];
        stage->Run(tap, &row[first], &column[first], n, out);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < kOutputs; ++j) result[size_t(at + k) * kOutputs + size_t(j)] = outs[j][size_t(k)];
        at += n;
    }
    return result;
}

}  // namespace

// Each case makes four comparisons against one clocked result: two builds, each with the stage's
// own buffers and with kept inputs.
TEST(C1topLine, RunsGiveTheClockedStagesOutputsInBothBuilds) {
    for (uint32_t i = 0; i < 80; ++i) {
        // Even cases use the camera range and odd ones the stored range; i also goes in as the
        // case number, so a failing case can be rebuilt from it.
        const RenderCase c = MakeRenderCase(i % 2 ? RegisterRange::Stored : RegisterRange::Camera, i);
        const std::unique_ptr<Adjuster> adjuster = MakeCaseAdjuster(c, 1);
        // This refers into the adjuster, which therefore has to outlive every stage built from it.
        const AsicReg& reg = *adjuster->m_pRegisters;
        // The same generator supplies the inputs and then the run lengths, so the four comparisons
        // cut the input differently. Reordering them changes the cuts.
        Rng rng(0xC1ull + i);
        const Inputs in = RandomInputs(rng);
        const std::vector<int32_t> clocked = Clocked(reg, in);
        for (c1topLine::Vectors v : {c1topLine::Vectors::Baseline, c1topLine::Vectors::Widest}) {
            const char* build = v == c1topLine::Vectors::Baseline ? ", baseline build" : ", wide build";
            // An expectation that does not stop the test lets the other build and the remaining
            // cases still report.
            EXPECT_EQ(FirstDifference(InRuns(reg, in, v, rng), clocked, kOutputs, "c1Out"), "") << "case " << i << build;
            EXPECT_EQ(FirstDifference(InKeptInputs(reg, in, v, rng), clocked, kOutputs, "c1Out"), "")
                << "case " << i << build << ", inputs kept by the caller";
        }
    }
}
