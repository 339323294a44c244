// JPEG reading speed on a 6000 x 4000 photo-like JPEG (quality 70, 4:2:2,
// with a 160 x 120 Exif thumbnail). References run in the same process run:
// the djpeg program with the same DCT and scaling settings, its output
// discarded (its time includes starting the program); the thumbnail read is
// compared with the same thumbnail read from a 640 x 480 file, so its time
// must not depend on the size of the main image.
//
// A full-size read must also make its result pixmap (96 MB at 8 bits,
// 144 MB at 16 bits), which djpeg never holds: BM_Fill* time making and
// filling a pixmap of that size alone, the floor under the full-size reads.
//
// The time reported is CPU time (user + system) of this process for our
// reads and of the child for djpeg, so that a loaded machine disturbs the
// ratio as little as possible.
#include "XpImageIoJpeg.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "XpFile.h"

namespace {

std::string Scratch() {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/xp_jpegread_bench_" + std::to_string(getpid());
}

// Smooth gradients with mild noise: compresses like a photograph.
void WritePpm(const std::string& path, int w, int h) {
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    uint32_t seed = 11;
    unsigned char* p = rgb.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < 3; ++s) {
                seed = seed * 1664525u + 1013904223u;
                *p++ = static_cast<unsigned char>(((x * (s + 1) / 24 + y * (3 - s) / 16) & 0xFF) ^ ((seed >> 24) & 0x07));
            }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
}

struct Files {
    std::string big, small, thumb;
    bool ok = true;
    Files() {
        const std::string base = Scratch();
        big = base + "_6000x4000.jpg";
        small = base + "_640x480.jpg";
        thumb = base + "_thumb.jpg";
        WritePpm(base + ".ppm", 6000, 4000);
        WritePpm(base + "_s.ppm", 640, 480);
        WritePpm(base + "_t.ppm", 160, 120);
        ok = std::system(("cjpeg -quality 70 -sample 2x1 '" + base + ".ppm' > '" + big + "'").c_str()) == 0 &&
             std::system(("cjpeg -quality 70 -sample 2x1 '" + base + "_s.ppm' > '" + small + "'").c_str()) == 0 &&
             std::system(("cjpeg -quality 70 '" + base + "_t.ppm' > '" + thumb + "'").c_str()) == 0;
        for (const std::string& f : {big, small}) {
            ok = ok && std::system(("exiftool -q -overwrite_original -n -ExifIFD:ColorSpace=1 '-ThumbnailImage<=" + thumb +
                                    "' '" + f + "'")
                                       .c_str()) == 0;
        }
        std::remove((base + ".ppm").c_str());
        std::remove((base + "_s.ppm").c_str());
        std::remove((base + "_t.ppm").c_str());
    }
    ~Files() {
        std::remove(big.c_str());
        std::remove(small.c_str());
        std::remove(thumb.c_str());
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

double ChildCpuSeconds() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

template <class Read>
void Loop(benchmark::State& state, const std::string& path, Read read) {
    if (!TheFiles().ok) {
        state.SkipWithError("fixture could not be made (cjpeg/exiftool)");
        return;
    }
    XpImageIoJpeg io;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        XpFile file(path.c_str());
        file.Open(XP_FILE_READ);
        XpPixmapBase* p = read(io, &file);
        if (!p) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(p);
        delete p;
        file.Close();
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
}

void Djpeg(benchmark::State& state, const std::string& options) {
    if (!TheFiles().ok) {
        state.SkipWithError("fixture could not be made (cjpeg/exiftool)");
        return;
    }
    const std::string command = "djpeg -dct float " + options + " '" + TheFiles().big + "' > /dev/null";
    for (auto _ : state) {
        const double start = ChildCpuSeconds();
        if (std::system(command.c_str()) != 0) state.SkipWithError("djpeg failed");
        state.SetIterationTime(ChildCpuSeconds() - start);
    }
}

template <class Pixmap>
void Fill(benchmark::State& state) {
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        Pixmap* p = new Pixmap;
        if (p->Create(6000, 4000) != 0) state.SkipWithError("no memory");
        else std::memset(p->GetBuffer(), 0x80, size_t(p->GetBufferSize()));
        benchmark::DoNotOptimize(p->GetBuffer());
        delete p;
        state.SetIterationTime(ProcessCpuSeconds() - start);
    }
}

void BM_FillPixmap16(benchmark::State& state) { Fill<XpPixmapCrCbY16>(state); }
void BM_FillPixmap8(benchmark::State& state) { Fill<XpPixmapRGBA8>(state); }

void BM_ReadImage16(benchmark::State& state) {
    Loop(state, TheFiles().big, [](XpImageIoJpeg& io, XpFile* f) { return io.ReadImage16(f, 0, nullptr); });
}
void BM_ReadImage1(benchmark::State& state) {
    Loop(state, TheFiles().big, [](XpImageIoJpeg& io, XpFile* f) { return io.ReadImage(f, 0, 1); });
}
void BM_DjpegFloat(benchmark::State& state) { Djpeg(state, ""); }
void BM_ReadImage8(benchmark::State& state) {
    Loop(state, TheFiles().big, [](XpImageIoJpeg& io, XpFile* f) { return io.ReadImage(f, 0, 8); });
}
void BM_ReadImageFitted160x120(benchmark::State& state) {
    Loop(state, TheFiles().big,
         [](XpImageIoJpeg& io, XpFile* f) { return io.ReadImageFitted(f, 0, XpSize(160, 120)); });
}
void BM_DjpegFloatScale8(benchmark::State& state) { Djpeg(state, "-nosmooth -scale 1/8"); }
void BM_ReadThumbnail6000x4000(benchmark::State& state) {
    Loop(state, TheFiles().big, [](XpImageIoJpeg& io, XpFile* f) { return io.ReadThumbnail(f, 0); });
}
void BM_ReadThumbnail640x480(benchmark::State& state) {
    Loop(state, TheFiles().small, [](XpImageIoJpeg& io, XpFile* f) { return io.ReadThumbnail(f, 0); });
}

} // namespace

BENCHMARK(BM_FillPixmap16)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillPixmap8)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadImage16)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadImage1)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DjpegFloat)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadImage8)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadImageFitted160x120)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DjpegFloatScale8)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadThumbnail6000x4000)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadThumbnail640x480)->Unit(benchmark::kMicrosecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
