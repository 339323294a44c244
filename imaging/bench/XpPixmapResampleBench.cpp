// Resampling speed against ImageMagick (one thread, -scale and Catrom -resize)
// and libvips (one thread, resize) on the same pixels. The references run as
// programs on raw files in a scratch folder, so their times include reading
// and writing the files; the *_IoOnly cases measure that part alone (same
// program, no resampling) so the net time of the operation can be read off.
#include "XpPixmapResample.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Smooth gradients with some noise, the same for every consumer.
void MakePixels(unsigned char* p, size_t bytes, int width, int samples, int bytesPerSample) {
    // Restarts on every call, so BM_Stretch and RawInput produce identical bytes for the same size
    // and format.
    uint32_t seed = 12345;
    // Whole pixels only, rows taken as unpadded: 48,000,000 bytes with 4 one-byte samples make
    // 12,000,000 pixels.
    const size_t pixels = bytes / size_t(samples * bytesPerSample);
    for (size_t i = 0; i < pixels; ++i) {
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        for (int s = 0; s < samples; ++s) {
            seed = seed * 1664525u + 1013904223u;
            // The gradient is cut to 8 bits and the noise touches the low five, so v stays within
            // 0 to 255. For x = 10, y = 5, s = 0 the gradient is 10 + 15 = 25, and noise 6 makes
            // it 31.
            const unsigned v = unsigned((x * (s + 1) + y * (3 - s % 3)) & 0xFF) ^ ((seed >> 24) & 0x1F);
            if (bytesPerSample == 1) {
                *p++ = (unsigned char)v;
            } else {
                // Multiplying by 257 repeats the byte in both halves, which spreads 0 to 255 over
                // the full 16-bit range: 0x12 becomes 0x1212 and 255 becomes 65535.
                const unsigned short w = (unsigned short)(v * 257u);
                // memcpy avoids writing a short through a byte pointer, with its aliasing and
                // alignment rules. The bytes land in the machine's own order.
                std::memcpy(p, &w, 2);
                p += 2;
            }
        }
    }
}

// Chosen once per process; later calls return the same folder, which is what lets the input files
// be found again by name.
const std::string& ScratchDir() {
    static std::string dir;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/xp-resample-bench.XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable string, and creates a
        // new folder open to this user only. If that fails, /tmp itself is used.
        char* made = mkdtemp(&templ[0]);
        dir = made ? made : "/tmp";
    }
    return dir;
}

// The distribution's ImageMagick policy caps its pixel memory at 256 MiB, so
// large images would run from its disk cache: a policy beside the inputs lets
// it keep them in memory, as this library does.
const std::string& ImageMagickPolicyDir() {
    // The file is written on the first call only. The caller passes this folder to ImageMagick in
    // MAGICK_CONFIGURE_PATH.
    static std::string dir;
    if (dir.empty()) {
        dir = ScratchDir() + "/im-policy";
        mkdir(dir.c_str(), 0700);
        FILE* f = std::fopen((dir + "/policy.xml").c_str(), "w");
        if (f) {
            std::fputs("<policymap>\n"
                       "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
                       "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                       "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
                       "</policymap>\n",
                       f);
            std::fclose(f);
        }
    }
    return dir;
}

// "command -v" is resolved by the shell and succeeds when the name can be run. The name goes in
// unquoted, so pass plain program names only.
bool Have(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The raw input file of a benchmark image, written once.
std::string RawInput(int width, int height, int samples, int bytesPerSample) {
    // The name carries everything that shapes the contents, for example in_4000x3000_4_1.raw, so
    // different formats cannot collide. A new parameter that changes the pixels must enter the
    // name too.
    const std::string path = ScratchDir() + "/in_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
                             std::to_string(samples) + "_" + std::to_string(bytesPerSample) + ".raw";
    // Reuse is sound because the pixels depend only on the arguments in the name.
    if (access(path.c_str(), R_OK) == 0) return path;
    // Starting with size_t carries the whole product in that type; 8000 x 6000 x 4 is 192,000,000
    // bytes.
    const size_t bytes = size_t(width) * height * samples * bytesPerSample;
    unsigned char* data = static_cast<unsigned char*>(std::malloc(bytes));
    MakePixels(data, bytes, width, samples, bytesPerSample);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, bytes, f);
        std::fclose(f);
    }
    std::free(data);
    return path;
}

// The same pixels in libvips' own format, for its loads to cost little.
std::string VipsInput(int width, int height, int samples, int bytesPerSample) {
    // The raw file must exist before the conversion below can load it.
    const std::string raw = RawInput(width, height, samples, bytesPerSample);
    const std::string v = raw + ".v";
    if (access(v.c_str(), R_OK) == 0) return v;
    // A raw file has no header, so width, height and bands are passed along. rawload assumes 8-bit
    // samples by default, so only the 16-bit case names a format.
    const std::string cmd = "VIPS_CONCURRENCY=1 vips rawload '" + raw + "' '" + v + "' " + std::to_string(width) +
                            " " + std::to_string(height) + " " + std::to_string(samples) +
                            (bytesPerSample == 2 ? " --format ushort" : "") + " >/dev/null 2>&1";
    // An empty path tells Vips that the conversion failed.
    if (std::system(cmd.c_str()) != 0) return std::string();
    return v;
}

// One iteration is one shell command run to its end, so starting the shell and the program is in
// the time. The first failure stops the benchmark and reports the command.
void RunCommand(benchmark::State& state, const std::string& cmd) {
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
    }
}

// ---- this library ------------------------------------------------------------

template <class Pixmap, int (*Stretch)(Pixmap*, const Pixmap*)>
void BM_Stretch(benchmark::State& state) {
    // Argument order, shared by every case here: source width, source height, destination width,
    // destination height.
    const int W = int(state.range(0)), H = int(state.range(1)), w = int(state.range(2)), h = int(state.range(3));
    Pixmap src, dst;
    // Both pixmaps are made once and reused, so the loop times resampling without allocation.
    if (src.Create(W, H) != 0 || dst.Create(w, h) != 0) {
        state.SkipWithError("no memory for the pixmaps");
        return;
    }
    const int samples = Pixmap::PixelType::kSamplesPerPixel;
    const int bytesPerSample = int(sizeof(typename Pixmap::SampleType));
    MakePixels(src.GetBuffer(), size_t(src.GetBufferSize()), W, samples, bytesPerSample);
    for (auto _ : state) {
        if (Stretch(&dst, &src) != 0) {
            state.SkipWithError("stretch failed");
            return;
        }
        // Together with ClobberMemory this makes the compiler treat the destination pixels as
        // read, so the writes cannot be dropped.
        benchmark::DoNotOptimize(dst.GetBuffer());
        benchmark::ClobberMemory();
    }
    // Throughput is counted in destination pixels: 160 x 120 adds 19,200 per iteration, however
    // large the source.
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

// ---- ImageMagick, one thread ---------------------------------------------------

// op: "scale", "catrom" or "copy" (read and write only)
void ImageMagick(benchmark::State& state, int samples, int depth, const char* op) {
    if (!Have("convert-im6.q16")) {
        state.SkipWithError("convert-im6.q16 not installed");
        return;
    }
    const int W = int(state.range(0)), H = int(state.range(1)), w = int(state.range(2)), h = int(state.range(3));
    const std::string in = RawInput(W, H, samples, depth / 8);
    const char* kind = samples == 4 ? "rgba" : "rgb";
    std::string resize;
    // The "!" forces the exact size; without it ImageMagick would fit the picture inside the box
    // and keep its aspect ratio.
    const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "!";
    // "copy" matches neither test and leaves the option empty, so the command just reads and
    // writes.
    if (std::strcmp(op, "scale") == 0) resize = "-scale " + geometry;
    if (std::strcmp(op, "catrom") == 0) resize = "-filter Catrom -resize " + geometry;
    // Size, depth and byte order stand before the input because raw pixels have no header to
    // supply them. "-endian LSB" fits the 16-bit samples as a little-endian machine wrote them.
    // Each iteration overwrites the same output file.
    const std::string cmd = "MAGICK_CONFIGURE_PATH='" + ImageMagickPolicyDir() + "' convert-im6.q16 -limit thread 1 -endian LSB -size " + std::to_string(W) + "x" +
                            std::to_string(H) + " -depth " + std::to_string(depth) + " " + kind + ":'" + in + "' " +
                            resize + " " + kind + ":'" + ScratchDir() + "/out_im.raw'";
    RunCommand(state, cmd);
}

void BM_IM_Scale_RGBA8(benchmark::State& s) { ImageMagick(s, 4, 8, "scale"); }
void BM_IM_Catrom_RGBA8(benchmark::State& s) { ImageMagick(s, 4, 8, "catrom"); }
void BM_IM_IoOnly_RGBA8(benchmark::State& s) { ImageMagick(s, 4, 8, "copy"); }
// Three 16-bit samples per pixel; the "rgb" label only tells ImageMagick the layout.
void BM_IM_Scale_RGB16(benchmark::State& s) { ImageMagick(s, 3, 16, "scale"); }
void BM_IM_IoOnly_RGB16(benchmark::State& s) { ImageMagick(s, 3, 16, "copy"); }

// ---- libvips, one thread ---------------------------------------------------------

// kernel: "" (libvips' default, box shrink for whole factors), "cubic", or
// null for a plain copy (read and write only)
void Vips(benchmark::State& state, int samples, int bytesPerSample, const char* kernel) {
    if (!Have("vips")) {
        state.SkipWithError("vips not installed (libvips-tools)");
        return;
    }
    const int W = int(state.range(0)), H = int(state.range(1)), w = int(state.range(2)), h = int(state.range(3));
    // Prepared before RunCommand, so generating and converting the input stays out of the timing.
    const std::string in = VipsInput(W, H, samples, bytesPerSample);
    if (in.empty()) {
        state.SkipWithError("vips rawload failed");
        return;
    }
    const std::string out = ScratchDir() + "/out_vips.v";
    std::string cmd = "VIPS_CONCURRENCY=1 vips ";
    char scale[64];
    // 17 significant digits carry a double through text unchanged. The first number is the
    // horizontal factor and --vscale the vertical one; 4000 x 3000 to 160 x 120 gives 0.04 for
    // both.
    std::snprintf(scale, sizeof scale, "%.17g --vscale %.17g", double(w) / W, double(h) / H);
    // Null has to be ruled out before *kernel is read below. An empty string passes that test and
    // simply adds no --kernel option.
    if (!kernel)
        cmd += "copy '" + in + "' '" + out + "'";
    else
        cmd += "resize '" + in + "' '" + out + "' " + scale + (*kernel ? std::string(" --kernel ") + kernel : "");
    RunCommand(state, cmd + " >/dev/null 2>&1");
}

void BM_Vips_Resize_RGBA8(benchmark::State& s) { Vips(s, 4, 1, ""); }
void BM_Vips_Cubic_RGBA8(benchmark::State& s) { Vips(s, 4, 1, "cubic"); }
void BM_Vips_IoOnly_RGBA8(benchmark::State& s) { Vips(s, 4, 1, nullptr); }
void BM_Vips_Resize_RGB16(benchmark::State& s) { Vips(s, 3, 2, ""); }
void BM_Vips_IoOnly_RGB16(benchmark::State& s) { Vips(s, 3, 2, nullptr); }

// Expands to an expression that yields the benchmark, so ->Iterations(n) can be chained after it.
// Real time is used because the reference programs work in child processes.
#define SIZES(b, W, H, w, h) b->Args({W, H, w, h})->Unit(benchmark::kMillisecond)->UseRealTime()

// area reduction 4000x3000 -> 160x120
BENCHMARK(BM_Stretch<XpPixmapRGBA8, XpStretchPixmapRGBA8>)->Name("Area_RGBA8/Xp")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 160, 120); });
// A fixed count replaces the library's own search for a suitable number of runs, which would
// repeat these slow commands more often.
BENCHMARK(BM_IM_Scale_RGBA8)->Name("Area_RGBA8/IM_scale")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 160, 120)->Iterations(3); });
BENCHMARK(BM_Vips_Resize_RGBA8)->Name("Area_RGBA8/vips")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 160, 120)->Iterations(3); });
// The copy ignores the destination size: it reads and writes 4000 x 3000 pixels, 48,000,000 bytes
// each way.
BENCHMARK(BM_IM_IoOnly_RGBA8)->Name("Area_RGBA8/IM_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 160, 120)->Iterations(3); });
BENCHMARK(BM_Vips_IoOnly_RGBA8)->Name("Area_RGBA8/vips_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 160, 120)->Iterations(3); });

// box reduction 4000x3000 -> 2000x1500
BENCHMARK(BM_Stretch<XpPixmapRGBA8, XpStretchPixmapRGBA8>)->Name("Box2_RGBA8/Xp")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 2000, 1500); });
// A factor of exactly 2 each way, so every destination pixel covers a 2 x 2 block of the source.
BENCHMARK(BM_IM_Scale_RGBA8)->Name("Box2_RGBA8/IM_scale")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 2000, 1500)->Iterations(3); });
BENCHMARK(BM_Vips_Resize_RGBA8)->Name("Box2_RGBA8/vips")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 2000, 1500)->Iterations(3); });

// cubic enlargement 640x480 -> 1920x1440 and 4000x3000 -> 8000x6000
BENCHMARK(BM_Stretch<XpPixmapRGBA8, XpStretchPixmapRGBA8>)->Name("Cubic3x_RGBA8/Xp")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 640, 480, 1920, 1440); });
BENCHMARK(BM_IM_Catrom_RGBA8)->Name("Cubic3x_RGBA8/IM_catrom")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 640, 480, 1920, 1440)->Iterations(5); });
BENCHMARK(BM_Vips_Cubic_RGBA8)->Name("Cubic3x_RGBA8/vips_cubic")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 640, 480, 1920, 1440)->Iterations(5); });
// The source here is already 1920 x 1440, so the copy writes as many bytes as the enlargement
// does, 11,059,200, rather than the 1,228,800 of the small input.
BENCHMARK(BM_IM_IoOnly_RGBA8)->Name("Cubic3x_RGBA8/IM_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 1920, 1440, 1920, 1440)->Iterations(5); });
BENCHMARK(BM_Vips_IoOnly_RGBA8)->Name("Cubic3x_RGBA8/vips_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 1920, 1440, 1920, 1440)->Iterations(5); });

BENCHMARK(BM_Stretch<XpPixmapRGBA8, XpStretchPixmapRGBA8>)->Name("Cubic2x_RGBA8/Xp")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 8000, 6000)->Iterations(3); });
// A single run, so this figure is one sample and not an average.
BENCHMARK(BM_IM_Catrom_RGBA8)->Name("Cubic2x_RGBA8/IM_catrom")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 8000, 6000)->Iterations(1); });
BENCHMARK(BM_Vips_Cubic_RGBA8)->Name("Cubic2x_RGBA8/vips_cubic")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 4000, 3000, 8000, 6000)->Iterations(2); });
// Copies at the enlarged size again: 8000 x 6000 x 4 is 192,000,000 bytes read and as many
// written.
BENCHMARK(BM_IM_IoOnly_RGBA8)->Name("Cubic2x_RGBA8/IM_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 8000, 6000, 8000, 6000)->Iterations(2); });
BENCHMARK(BM_Vips_IoOnly_RGBA8)->Name("Cubic2x_RGBA8/vips_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 8000, 6000, 8000, 6000)->Iterations(2); });

// 16-bit working pixels 6000x4000 -> 1500x1000
BENCHMARK(BM_Stretch<XpPixmapCrCbY16, XpStretchPixmapCrCbY16>)->Name("Area_CrCbY16/Xp")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 6000, 4000, 1500, 1000); });
// A factor of 4 each way, 16 source pixels to each destination pixel. The input has 6 bytes per
// pixel, 144,000,000 in all.
BENCHMARK(BM_IM_Scale_RGB16)->Name("Area_CrCbY16/IM_scale")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 6000, 4000, 1500, 1000)->Iterations(3); });
BENCHMARK(BM_Vips_Resize_RGB16)->Name("Area_CrCbY16/vips")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 6000, 4000, 1500, 1000)->Iterations(3); });
BENCHMARK(BM_IM_IoOnly_RGB16)->Name("Area_CrCbY16/IM_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 6000, 4000, 1500, 1000)->Iterations(3); });
BENCHMARK(BM_Vips_IoOnly_RGB16)->Name("Area_CrCbY16/vips_io_only")->Apply([](benchmark::internal::Benchmark* b) { SIZES(b, 6000, 4000, 1500, 1000)->Iterations(3); });

} // namespace
