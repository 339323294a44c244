// Per-clock cost of the chip model's clocked stages (the tests' reference
// model) and of camdsptop on each path; per-clock cost of the Renderer's run
// forms (camgiptopLine, camyctopLine, camdspLine on each path) over feed
// lines of 3392 clocks, in both builds of their loops; and per-pixel cost of
// one post-processor line of 3376 columns. Rates: items (clocks or pixels)
// per second, and MP/s.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ChipCamdspLine.h"
#include "ChipCamdsptop.h"
#include "ChipCamgiptopLine.h"
#include "ChipCamyctopLine.h"
#include "ChipFixtures.h"
#include "PostProcessor.h"

using namespace voxa_tavik;

namespace {

constexpr int kLine = 3392;  // 3376 columns + 16

// Pseudo-random 12-bit samples, precomputed so that the loop measures the stages.
const std::vector<int32_t>& Samples() {
    // Built on the first call and shared afterwards. The length is 65536, so an index masked with
    // 0xFFFF wraps to the start, and the generator's unsigned multiplication wraps modulo 2^32 by
    // definition.
    static const std::vector<int32_t> s = [] {
        std::vector<int32_t> v(1 << 16);
        uint32_t x = 12345;
        for (auto& e : v) {
            x = x * 1664525u + 1013904223u;
            e = int32_t((x >> 8) & 4095);
        }
        return v;
    }();
    return s;
}

// Both stages share sig, and st gets the addresses of the input variables, so the loop feeds a
// clock by writing sample and col and then calling Clock(), st before dl. row stays 0.
void BM_SubtopCamdltop(benchmark::State& state) {
    AsicReg reg = testfix::NeutralRegisters();
    reg[28] = kLine - 1;
    const auto curves = testfix::IdentityCurves();
    ChipSignals sig{};
    int32_t valid = 1, row = 0, col = 0, sample = 0;
    subtop st(reg, curves.data(), &col, &row, &valid, &sample, &sig);
    camdltop dl(reg, &sig);
    const auto& s = Samples();
    size_t k = 0;
    for (auto _ : state) {
        sample = s[k & 0xFFFF];
        col = int32_t(k & 1);
        ++k;
        st.Clock();
        dl.Clock();
        // Keeps a result observable, so that the compiler cannot drop the stage work as dead code.
        benchmark::DoNotOptimize(sig.tap[9]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SubtopCamdltop);

// Times one interpolation stage alone by writing taps and phases straight into sig, with no subtop
// or camdltop clocked before it.
template <class Stage>
void BM_Interpolation(benchmark::State& state) {
    AsicReg reg = testfix::BusyRegisters();
    ChipSignals sig{};
    Stage stage(reg, &sig);
    const auto& s = Samples();
    size_t k = 0;
    for (auto _ : state) {
        // Neighbouring taps read 977 samples apart, so tap 9 is 8793 ahead of tap 0 and the ten
        // inputs are not copies of one value.
        for (int t = 0; t < 10; ++t) sig.tap[t] = s[(k + size_t(t) * 977) & 0xFFFF];
        sig.dlColumnPhase = int32_t(k & 1);
        // Bit 12 of k, so the row phase flips after each 4096 clocks.
        sig.dlRowPhase = int32_t((k >> 12) & 1);
        sig.dlValid = 1;
        ++k;
        stage.Clock();
        benchmark::DoNotOptimize(sig.c1Out1);
        benchmark::DoNotOptimize(sig.gipOut1);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK_TEMPLATE(BM_Interpolation, c1top);
BENCHMARK_TEMPLATE(BM_Interpolation, camgiptop);

void BM_Camdsptop(benchmark::State& state) {
    testfix::NeutralOptions o;
    o.c1Path = state.range(0) != 0;
    AsicReg reg = testfix::BusyRegisters(o);
    reg[28] = kLine - 1;
    const auto curves = testfix::IdentityCurves();
    int32_t valid = 1, row = 0, col = 0, sample = 0, flag = 0, vflag = 0, out = 0;
    camdsptop dsp(reg, curves.data(), &valid, &row, &col, &sample, &flag, &vflag, &out);
    const auto& s = Samples();
    size_t k = 0;
    for (auto _ : state) {
        sample = s[k & 0xFFFF];
        col = int32_t(k & 1);
        // Clocks 0..3391 give row 0, 3392..6783 row 1, then 0 again. kLine is even, so col starts
        // each line at 0.
        row = int32_t((k / kLine) & 1);
        ++k;
        dsp.Clock();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(o.c1Path ? "c1top path" : "camgiptop path");
}
BENCHMARK(BM_Camdsptop)->Arg(0)->Arg(1);

// Reports perIteration items for one pass of the timing loop. kIsRate divides the counter by the
// elapsed time, so 1000 passes of 3392 clocks count as 3.392 MP over the time they took.
void Rate(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(int64_t(state.iterations()) * perIteration);
    state.counters["MP/s"] = benchmark::Counter(double(perIteration) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// Arg: 0 the baseline build of the loops, 1 the widest the processor has.
void BM_CamgiptopLine(benchmark::State& state) {
    const AsicReg reg = testfix::BusyRegisters();
    std::unique_ptr<camgiptopLine> stage(new camgiptopLine(
        reg, state.range(0) ? camgiptopLine::Vectors::Widest : camgiptopLine::Vectors::Baseline));
    std::vector<int32_t> outs(size_t(kLine) * 4);
    // Four output rows in one allocation, starting at 0, 3392, 6784 and 10176.
    int32_t* const out[4] = {&outs[0], &outs[size_t(kLine)], &outs[size_t(kLine) * 2], &outs[size_t(kLine) * 3]};
    const auto& s = Samples();
    int line = 0;
    for (auto _ : state) {
        // Taps are numbered from 1 here. They are refilled inside the timed loop, shifted by one
        // sample per line, so the rate includes this filling.
        for (int k = 1; k <= 7; ++k)
            for (int t = 0; t < kLine; ++t) stage->Tap(k)[t] = s[size_t(t + 977 * k + line) & 0xFFFF];
        for (int t = 0; t < kLine; ++t) {
            stage->RowPhase()[t] = line & 1;
            stage->ColumnPhase()[t] = t & 1;
        }
        ++line;
        stage->Run(kLine, out);
        benchmark::DoNotOptimize(outs.data());
    }
    Rate(state, kLine);
}
BENCHMARK(BM_CamgiptopLine)->Arg(0)->Arg(1);

void BM_CamyctopLine(benchmark::State& state) {
    const AsicReg reg = testfix::BusyRegisters();
    const auto curves = testfix::IdentityCurves();
    std::unique_ptr<camyctopLine> stage(new camyctopLine(
        reg, curves.data(), state.range(0) ? camyctopLine::Vectors::Widest : camyctopLine::Vectors::Baseline));
    std::unique_ptr<camyctopLine::Inputs> in(new camyctopLine::Inputs());
    const auto& s = Samples();
    // The inputs are filled once, before timing, so the loop measures Run alone. Subtracting 2048
    // moves the samples from 0..4095 to -2048..2047.
    for (int t = 0; t < kLine; ++t) {
        for (int k = 0; k < 4; ++k) in->gip[k][t] = s[size_t(t + 311 * k) & 0xFFFF] - 2048;
        in->phase[t] = t & 1;
    }
    std::vector<int32_t> out(static_cast<size_t>(kLine));
    for (auto _ : state) {
        stage->Run(*in, kLine, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Rate(state, kLine);
}
BENCHMARK(BM_CamyctopLine)->Arg(0)->Arg(1);

// The whole chip model as the Renderer runs it, a feed line per run.
void BM_CamdspLine(benchmark::State& state) {
    testfix::NeutralOptions o;
    o.c1Path = state.range(0) != 0;
    AsicReg reg = testfix::BusyRegisters(o);
    reg[28] = kLine - 1;
    const auto curves = testfix::IdentityCurves();
    int32_t valid = 0, row = 0, col = 0, sample = 0;
    // The chip is given the addresses of the four inputs; feed writes them and advances k, which
    // lives outside the timing loop, so the next run continues the sample stream instead of
    // repeating it.
    std::unique_ptr<camdspLine> chip(new camdspLine(reg, curves.data(), &valid, &row, &col, &sample));
    std::vector<int32_t> out(static_cast<size_t>(kLine));
    const auto& s = Samples();
    size_t k = 0;
    auto feed = [&] {
        sample = s[k & 0xFFFF];
        col = int32_t(k & 1);
        row = int32_t((k / kLine) & 1);
        valid = 1;
        ++k;
    };
    for (auto _ : state) {
        chip->Run(feed, kLine, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Rate(state, kLine);
    state.SetLabel(o.c1Path ? "c1top path" : "camgiptop path");
}
BENCHMARK(BM_CamdspLine)->Arg(0)->Arg(1);

void BM_PostProcessorLine(benchmark::State& state) {
    const AsicReg reg = testfix::BusyRegisters();
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    std::vector<uint16_t> luma(pop00::kColumns), chroma(pop00::kColumns);
    const auto& s = Samples();
    // The sample index is not masked here, so kColumns may be at most 60536 (65536 - 5000). Luma
    // becomes 0..255 and chroma 100..163.
    for (int x = 0; x < pop00::kColumns; ++x) {
        luma[size_t(x)] = uint16_t(s[size_t(x)] >> 4);
        chroma[size_t(x)] = uint16_t(100 + (s[size_t(x) + 5000] >> 6));
    }
    const int left = 8, right = left + 3376 - 1;
    int i = 0;
    for (auto _ : state) {
        // left - 2 and right + 2 are 6 and 3385. The last argument cycles through 4..1027 and so
        // stays far below the 1 << 30.
        pop->Step(luma.data(), chroma.data(), 0, left - 2, 1 << 30, right + 2, 4 + (i++ & 1023));
        benchmark::DoNotOptimize(pop->Luma()[100]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 3376);
}
BENCHMARK(BM_PostProcessorLine);

} // namespace
