// Mosaic reduction of a full-size model-0 mosaic (3360 x 2460, margin 8,
// mirroring, a kernel of ones as the imaging library passes it) against a
// plain box average of the same factor over the same big-endian samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "ReduceMosaic.h"

namespace {

constexpr int kW = 3360;
constexpr int kH = 2460;

const std::vector<uint8_t>& Source() {
    static std::vector<uint8_t> s = [] {
        std::vector<uint8_t> v(size_t(kW) * kH * 2);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        return v;
    }();
    return s;
}

void BM_ReduceMosaic(benchmark::State& state) {
    const int f = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& src = Source();
    std::vector<int> kernel(size_t(f) * f, 1);
    const int margin = 8;
    std::vector<uint8_t> dst(size_t(2 * ((kW / 2) / f) + 2 * margin) * (2 * ((kH / 2) / f) + 2 * margin) * 2);
    for (auto _ : state) {
        voxa_tavik::ReduceMosaic(f, kernel.data(), src.data(), dst.data(), kW, kH, 0, -4, margin, 1);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_ReduceMosaic)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Each output sample is the mean of an f x f block of neighbouring samples.
void BM_BoxAverageReference(benchmark::State& state) {
    const int f = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& src = Source();
    const int ow = kW / f, oh = kH / f;
    std::vector<uint8_t> dst(size_t(ow) * oh * 2);
    for (auto _ : state) {
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                uint32_t sum = 0;
                for (int k = 0; k < f; ++k) {
                    const uint8_t* row = src.data() + (size_t(y) * f + k) * kW * 2 + size_t(x) * f * 2;
                    for (int j = 0; j < f; ++j) sum += (uint32_t(row[2 * j]) << 8) | row[2 * j + 1];
                }
                uint32_t v = sum / uint32_t(f * f);
                dst[2 * (size_t(y) * ow + x)] = static_cast<uint8_t>(v >> 8);
                dst[2 * (size_t(y) * ow + x) + 1] = static_cast<uint8_t>(v);
            }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}
BENCHMARK(BM_BoxAverageReference)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
