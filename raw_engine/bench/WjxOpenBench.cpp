// Opening a full-size model-0 ".wjx" file (3360 x 2460, 17,393,344 bytes)
// and reading its descrambled mosaic, against one fread of the same file
// into a buffer of the same size. Both read from the page cache.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WJX.h"
#include "WjxBuilder.h"

namespace {

// Mosaic samples take 3360 x 2460 x 2 = 16,531,200 of these bytes; the other 862,144 are the rest
// of the file.
constexpr uint32_t kFileSize = 17393344;

const std::string& FixturePath()
{
    // Built on the first call and shared by both benchmarks, so they read the same file.
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; the process id keeps concurrent runs apart.
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/wjx_bench_" + std::to_string(getpid()) + ".wjx";
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.width = 3360;
        plan.height = 2460;
        // This first build only measures the size; the shortfall becomes padding for the second
        // build, whose size is then checked.
        const uint32_t plain = rawtest::BuildWjx(plan).layout.fileSize;
        plan.block2Padding = kFileSize - plain;
        const rawtest::WjxFile f = rawtest::BuildWjx(plan);
        if (f.bytes.size() != kFileSize || !rawtest::WriteBytes(p, f.bytes)) std::abort();
        std::atexit([] { std::remove(FixturePath().c_str()); });
        return p;
    }();
    return path;
}

void BM_WjxOpenAndReadRawData(benchmark::State& state)
{
    // Fetched before the loop, so building the file is not timed.
    const std::string& path = FixturePath();
    std::vector<uint8_t> mosaic(size_t(3360) * 2460 * 2);
    for (auto _ : state) {
        // A new reader each pass puts its construction and destruction into the timing.
        voxa_tavik::WJX wjx;
        if (wjx.Open(path.c_str()) != voxa_tavik::kRawOk || wjx.ReadRawData(mosaic.data()) != voxa_tavik::kRawOk) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("open or read failed");
            break;
        }
        benchmark::DoNotOptimize(mosaic.data());
        benchmark::ClobberMemory();
    }
    // Counts file bytes, not the smaller mosaic, so both benchmarks' rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_WjxOpenAndReadRawData)->Unit(benchmark::kMillisecond);

void BM_FreadWholeFileReference(benchmark::State& state)
{
    const std::string& path = FixturePath();
    std::vector<uint8_t> bytes(kFileSize);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        // A short read counts as failure too.
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            if (f) std::fclose(f);
            state.SkipWithError("fread failed");
            break;
        }
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FreadWholeFileReference)->Unit(benchmark::kMillisecond);

} // namespace
