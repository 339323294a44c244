// Turning and cloning a 4000 x 3000 display pixmap (48 MB), against a plain
// memcpy of the same bytes into a fresh buffer of the same allocator. Every
// case writes into newly allocated memory, whose first touches cost as much
// as the copying itself, so the memcpy case pays them too.
// Targets: a half turn within 4x the memcpy, a quarter turn within 6x, a
// clone within 1.5x.
#include "ZfPixmap.h"
#include "ZfPixmapCache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

XpSharedPtr<ZfPixmap> MakeDisplayPixmap() {
    XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    if (p->Create(kWidth, kHeight) != 0) return XpSharedPtr<ZfPixmap>();
    uint32_t seed = 1;
    unsigned char* b = p->GetBuffer();
    for (int i = 0, n = p->GetPixelStore()->GetBufferSize(); i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<unsigned char>(seed >> 24);
    }
    if (ZfBuildTileArray(p, XpSize(320, 320), p->GetTileArray(), 0) != 0) return XpSharedPtr<ZfPixmap>();
    return p;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWidth) * kHeight * 4);
}

void BM_MemcpyIntoFreshDisplayBuffer(benchmark::State& state) {
    XpSharedPtr<ZfPixmap> source = MakeDisplayPixmap();
    if (source.get() == nullptr) return state.SkipWithError("no source pixmap");
    const size_t bytes = size_t(source->GetPixelStore()->GetBufferSize());
    for (auto _ : state) {
        XpPixmapRGBA8 target;
        if (target.Create(kWidth, kHeight) != 0) return state.SkipWithError("no target buffer");
        std::memcpy(target.GetBuffer(), source->GetBuffer(), bytes);
        benchmark::DoNotOptimize(target.GetBuffer());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_MemcpyIntoFreshDisplayBuffer)->Unit(benchmark::kMillisecond);

// Turns by `turns` quarter turns per iteration (the direction cycles).
void BM_Rotate(benchmark::State& state) {
    XpSharedPtr<ZfPixmap> p = MakeDisplayPixmap();
    if (p.get() == nullptr) return state.SkipWithError("no pixmap");
    const int turns = int(state.range(0));
    for (auto _ : state) {
        p->Rotate((p->GetRotateDirection() + turns) & 3);
        benchmark::DoNotOptimize(p->GetBuffer());
    }
    SetBytes(state);
}
BENCHMARK(BM_Rotate)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Clone(benchmark::State& state) {
    XpSharedPtr<ZfPixmap> p = MakeDisplayPixmap();
    if (p.get() == nullptr) return state.SkipWithError("no pixmap");
    for (auto _ : state) {
        XpSharedPtr<ZfPixmap> copy = p->Clone();
        if (copy.get() == nullptr) return state.SkipWithError("clone failed");
        benchmark::DoNotOptimize(copy->GetBuffer());
    }
    SetBytes(state);
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

} // namespace
