// Per-clock cost of the chip model's stages and of camdsptop on each path,
// and per-pixel cost of one post-processor line of 3376 columns.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ChipCamdsptop.h"
#include "ChipFixtures.h"
#include "PostProcessor.h"

using namespace voxa_tavik;

namespace {

constexpr int kLine = 3392;  // 3376 columns + 16

// Pseudo-random 12-bit samples, precomputed so that the loop measures the stages.
const std::vector<int32_t>& Samples() {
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
        benchmark::DoNotOptimize(sig.tap[9]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SubtopCamdltop);

template <class Stage>
void BM_Interpolation(benchmark::State& state) {
    AsicReg reg = testfix::BusyRegisters();
    ChipSignals sig{};
    Stage stage(reg, &sig);
    const auto& s = Samples();
    size_t k = 0;
    for (auto _ : state) {
        for (int t = 0; t < 10; ++t) sig.tap[t] = s[(k + size_t(t) * 977) & 0xFFFF];
        sig.dlColumnPhase = int32_t(k & 1);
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
        row = int32_t((k / kLine) & 1);
        ++k;
        dsp.Clock();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(o.c1Path ? "c1top path" : "camgiptop path");
}
BENCHMARK(BM_Camdsptop)->Arg(0)->Arg(1);

void BM_PostProcessorLine(benchmark::State& state) {
    const AsicReg reg = testfix::BusyRegisters();
    std::unique_ptr<pop_top> pop(new pop_top(reg));
    std::vector<uint16_t> luma(pop00::kColumns), chroma(pop00::kColumns);
    const auto& s = Samples();
    for (int x = 0; x < pop00::kColumns; ++x) {
        luma[size_t(x)] = uint16_t(s[size_t(x)] >> 4);
        chroma[size_t(x)] = uint16_t(100 + (s[size_t(x) + 5000] >> 6));
    }
    const int left = 8, right = left + 3376 - 1;
    int i = 0;
    for (auto _ : state) {
        pop->Step(luma.data(), chroma.data(), 0, left - 2, 1 << 30, right + 2, 4 + (i++ & 1023));
        benchmark::DoNotOptimize(pop->Luma()[100]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 3376);
}
BENCHMARK(BM_PostProcessorLine);

} // namespace
