// Filling a new 6000 x 4000 display pixmap (96 MB, a full-size decode) against
// the same fill of a plain malloc'd buffer and of a bitmap representation
// that allocates its own memory. Each run makes the buffer, writes every
// byte once and gives it back, so the first touches of fresh pages are part
// of the time: that is what the huge-page backing of display buffers saves.
#import <AppKit/AppKit.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "XpAutoreleasePool.h"
#include "XpPixmap.h"

namespace {

const int kWidth = 6000, kHeight = 4000;
const size_t kBytes = size_t(kWidth) * kHeight * 4;

void BM_DisplayPixmap(benchmark::State& state) {
    for (auto _ : state) {
        XpPixmapRGBA8 p;
        if (p.Create(kWidth, kHeight) != 0) {
            state.SkipWithError("no memory for the pixmap");
            return;
        }
        std::memset(p.GetBuffer(), 0x80, size_t(p.GetBufferSize()));
        benchmark::DoNotOptimize(p.GetBuffer());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void BM_PlainBuffer(benchmark::State& state) {
    for (auto _ : state) {
        unsigned char* p = static_cast<unsigned char*>(std::malloc(kBytes));
        if (!p) {
            state.SkipWithError("no memory for the buffer");
            return;
        }
        std::memset(p, 0x80, kBytes);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
        std::free(p);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void BM_RepresentationOwnMemory(benchmark::State& state) {
    for (auto _ : state) {
        XpAutoreleasePool pool;
        NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:NULL
                                                                        pixelsWide:kWidth
                                                                        pixelsHigh:kHeight
                                                                     bitsPerSample:8
                                                                   samplesPerPixel:4
                                                                          hasAlpha:YES
                                                                          isPlanar:NO
                                                                    colorSpaceName:NSDeviceRGBColorSpace
                                                                       bytesPerRow:0
                                                                      bitsPerPixel:0];
        if (rep == nil || [rep bitmapData] == NULL) {
            [rep release];
            state.SkipWithError("no bitmap representation");
            return;
        }
        std::memset([rep bitmapData], 0x80, kBytes);
        benchmark::DoNotOptimize([rep bitmapData]);
        benchmark::ClobberMemory();
        [rep release];
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

BENCHMARK(BM_DisplayPixmap)->Name("Fill6000x4000/display_pixmap")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_PlainBuffer)->Name("Fill6000x4000/plain_malloc")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_RepresentationOwnMemory)->Name("Fill6000x4000/representation_own_memory")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

} // namespace
