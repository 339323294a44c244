// TIFF speed on a 6000 x 4000 16-bit RGB file: ReadImage16 and WriteImage
// against tiffcp copying the same file uncompressed (a program: its time
// includes starting), and ReadImage with reduction 8 against the full
// 8-bit read (rows skipped, not read).
#include "XpImageIoTiff.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "XpFile.h"

namespace {

// Measures TIFF reading and writing on one large noise image that is made once, kept both in
// memory and as a file, and shared by the benchmarks. The write run saves the in-memory pixmap,
// the read runs and tiffcp use the file, and a separate run times only the allocation and first
// touch of an output pixmap. File names carry the process id, so parallel runs do not collide.
std::string Scratch() {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/xp_tiff_bench_" + std::to_string(getpid());
}

// The shared source image. The constructor fills the pixmap and saves it; the destructor removes
// the file.
struct Big {
    XpPixmapBGR16 pixmap;
    std::string path;
    Big() {
        pixmap.Create(6000, 4000);
        uint16_t* p = reinterpret_cast<uint16_t*>(pixmap.GetBuffer());
        uint32_t seed = 5;
        // Runs over the samples as one block: 6000 x 4000 x 3 values of 2 bytes, 144 MB.
        for (long long i = 0; i < 6000ll * 4000 * 3; ++i) {
            // A linear congruential generator, wrapping modulo 2^32. The fixed seed gives the same
            // image every run.
            seed = seed * 1664525u + 1013904223u;
            // Takes the high half, because the low bits of such a generator repeat quickly. The
            // first state is 1022226848, so the first sample is 15597.
            p[i] = static_cast<uint16_t>(seed >> 16);
        }
        path = Scratch() + ".tif";
        XpImageIoTiff io(0, 16, XpString("Tervalon 1.0"));
        XpFile file{XpString(path.c_str())};
        file.Open(XP_FILE_WRITE);
        io.WriteImage(&pixmap, XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect());
        file.Close();
    }
    ~Big() { std::remove(path.c_str()); }
};

Big& TheBig() {
    // Built on the first call, which the benchmarks make before their timed loop; destroyed at
    // program exit.
    static Big big;
    return big;
}

void BM_TiffReadImage16_6000x4000(benchmark::State& state) {
    Big& big = TheBig();
    XpImageIoTiff io;
    for (auto _ : state) {
        // Opening and closing the file count towards the time, as they do for tiffcp.
        XpFile file{XpString(big.path.c_str())};
        file.Open(XP_FILE_READ);
        XpPixmapBase* pm = io.ReadImage16(&file, 0, nullptr);
        if (!pm) state.SkipWithError("read failed");
        // The caller owns the returned pixmap; freeing it is part of the measured turn.
        delete pm;
        file.Close();
    }
}
BENCHMARK(BM_TiffReadImage16_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiffWriteImage16_6000x4000(benchmark::State& state) {
    Big& big = TheBig();
    // A file of its own, so the shared source stays intact for the read runs.
    const std::string out = Scratch() + "_w.tif";
    XpImageIoTiff io(0, 16, XpString("Tervalon 1.0"));
    for (auto _ : state) {
        XpFile file{XpString(out.c_str())};
        file.Open(XP_FILE_WRITE);
        if (io.WriteImage(&big.pixmap, XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect()) != 0)
            state.SkipWithError("write failed");
        file.Close();
    }
    std::remove(out.c_str());
}
BENCHMARK(BM_TiffWriteImage16_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reference_tiffcp_6000x4000(benchmark::State& state) {
    Big& big = TheBig();
    const std::string out = Scratch() + "_cp.tif";
    // The quotes keep a temporary folder with spaces in its name as one shell argument.
    const std::string command = "tiffcp -c none '" + big.path + "' '" + out + "'";
    for (auto _ : state) {
        // Removed first, so that each turn creates the file anew.
        std::remove(out.c_str());
        // A missing tiffcp ends here too, since the shell then returns a nonzero status.
        if (std::system(command.c_str()) != 0) state.SkipWithError("tiffcp failed");
    }
    std::remove(out.c_str());
}
BENCHMARK(BM_Reference_tiffcp_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What making and first touching the 144 MB output pixmap costs alone (page
// faults), a part of ReadImage16 that tiffcp, streaming strip by strip, has
// not.
void BM_Reference_NewPixmapTouch_6000x4000(benchmark::State& state) {
    for (auto _ : state) {
        XpPixmapCrCbY16 pm;
        pm.Create(6000, 4000);
        // Memory from the allocator may not be backed by pages yet; writing every byte forces them
        // in.
        std::memset(pm.GetBuffer(), 0, size_t(pm.GetBufferSize()));
        benchmark::DoNotOptimize(pm.GetBuffer());
    }
}
BENCHMARK(BM_Reference_NewPixmapTouch_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Common body of the two 8-bit runs, which differ only in the reduction passed to ReadImage.
void ReadReduced(benchmark::State& state, int reduction) {
    Big& big = TheBig();
    XpImageIoTiff io;
    for (auto _ : state) {
        XpFile file{XpString(big.path.c_str())};
        file.Open(XP_FILE_READ);
        XpPixmapBase* pm = io.ReadImage(&file, 0, reduction);
        if (!pm) state.SkipWithError("read failed");
        delete pm;
        file.Close();
    }
}
void BM_TiffReadImage8_Full_6000x4000(benchmark::State& state) { ReadReduced(state, 1); }
void BM_TiffReadImage8_Reduced8_6000x4000(benchmark::State& state) { ReadReduced(state, 8); }
BENCHMARK(BM_TiffReadImage8_Full_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffReadImage8_Reduced8_6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
