// The Renderer on a synthetic 3376 x 2476 scene (gradients, edges, noise;
// 12-bit), crop (8, 8, 3271, 2455) = 3264 x 2448 out, both outputs written:
// one call per path, 320 x 320 tiles, two row bands on two threads, and the
// development in row bands on 1, 2, 4, 8 and all cores. In the same run, the
// references: a plain bilinear demosaic, and two real raw developers
// (LibRaw's dcraw_emu and dcraw, AHD, -q 3, one thread; dcraw_emu also with
// OpenMP on all cores) on the same mosaic written as a minimal uncompressed
// DNG. Rates are in pixels of the crop per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Adjuster.h"
#include "ChipFixtures.h"
#include "RenderBands.h"
#include "Renderer.h"

using namespace voxa_tavik;

namespace {

constexpr int kW = 3376, kH = 2476;
constexpr int kLeft = 8, kTop = 8, kRight = 3271, kBottom = 2455;
// Both bounds are inclusive, hence the + 1: 3264 x 2448 = 7,990,272 pixels.
constexpr int64_t kPixels = int64_t(kRight - kLeft + 1) * (kBottom - kTop + 1);

// 12-bit scene: two gradients, a bright block, stripes and noise.
const std::vector<uint16_t>& Scene() {
    static const std::vector<uint16_t> s = [] {
        std::vector<uint16_t> v(size_t(kW) * kH);
        uint32_t n = 99;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                n = n * 1664525u + 1013904223u;
                // The noise term is -32..31. With the terms below, values lie within 268..3679, so
                // the clamp to 0..4095 acts only if a term is changed.
                int val = 300 + x * 2000 / kW + y * 1200 / kH + int((n >> 24) & 63) - 32;
                if (x > 1000 && x < 1800 && y > 700 && y < 1500) val += 900;
                if ((x / 40) % 2 == 0 && y > 2000) val -= 200;
                if ((x & 1) != (y & 1)) val += 150;  // green photosites brighter
                v[size_t(y) * kW + size_t(x)] = uint16_t(val < 0 ? 0 : (val > 4095 ? 4095 : val));
            }
        return v;
    }();
    return s;
}

const std::vector<uint8_t>& BigEndianMosaic() {
    static const std::vector<uint8_t> m = [] {
        const auto& s = Scene();
        std::vector<uint8_t> b(s.size() * 2);
        for (size_t k = 0; k < s.size(); ++k) {
            b[2 * k] = uint8_t(s[k] >> 8);
            b[2 * k + 1] = uint8_t(s[k] & 255);
        }
        return b;
    }();
    return m;
}

// A register state with the optional work switched on, as a camera's has it.
std::unique_ptr<Adjuster> MakeAdjuster(bool c1) {
    testfix::NeutralOptions o;
    o.c1Path = c1;
    const AsicReg reg = testfix::BusyRegisters(o);
    const auto curves = testfix::IdentityCurves();
    return std::unique_ptr<Adjuster>(new Adjuster(curves.data(), reg, 0, 2, 0));
}

struct Outputs {
    // Three values per pixel of the whole mosaic, not of the crop: 25,076,928 elements in each
    // buffer. So tiles and bands can share one pair of buffers.
    std::vector<uint16_t> crcby = std::vector<uint16_t>(size_t(kW) * kH * 3);
    std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t(kW) * kH * 3);
};

// Renders one rectangle, bounds inclusive, with its own Parameter and Renderer. The data and
// output pointers stay at the start of the full frame for any rectangle; the four bounds alone say
// where it lies.
void RenderRect(Adjuster* adj, Outputs& out, int left, int top, int right, int bottom) {
    Parameter p;
    p.m_pAdjuster = adj;
    p.m_pRawData = BigEndianMosaic().data();
    p.m_width = kW;
    p.m_height = kH;
    p.m_left = left;
    p.m_top = top;
    p.m_right = right;
    p.m_bottom = bottom;
    p.m_pCrCbY = out.crcby.data();
    p.m_pRGB = out.rgb.data();
    Renderer r;
    r.Render(&p);
}

void Rate(benchmark::State& state) {
    // Counts the whole crop per iteration, so a benchmark that calls this must cover the crop
    // exactly once in each pass.
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.counters["MP/s"] = benchmark::Counter(double(kPixels) * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_RendererOneCall(benchmark::State& state) {
    const bool c1 = state.range(0) != 0;
    auto adj = MakeAdjuster(c1);
    Outputs out;
    for (auto _ : state) RenderRect(adj.get(), out, kLeft, kTop, kRight, kBottom);
    Rate(state);
    state.SetLabel(c1 ? "c1top path" : "camgiptop path");
}
BENCHMARK(BM_RendererOneCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RendererTiles320(benchmark::State& state) {
    auto adj = MakeAdjuster(false);
    Outputs out;
    for (auto _ : state) {
        // Steps of 320 from 8 give 11 columns and 8 rows of tiles. std::min trims the last ones:
        // the last column is 3208..3271 (64 wide), the last row 2248..2455 (208 high).
        for (int top = kTop; top <= kBottom; top += 320)
            for (int left = kLeft; left <= kRight; left += 320) {
                // Every tile starts from the same Adjuster state; the copy is part of the measured
                // time.
                Adjuster copy(*adj);
                RenderRect(&copy, out, left, top, std::min(left + 319, kRight), std::min(top + 319, kBottom));
            }
    }
    Rate(state);
}
BENCHMARK(BM_RendererTiles320)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_RendererTwoBands(benchmark::State& state) {
    auto adj = MakeAdjuster(false);
    Outputs out;
    // Half of 2448 rows is 1224, so split is 1232. Clearing the lowest bit keeps split even like
    // kTop, so both bands begin on the same row of the colour pattern.
    const int split = kTop + ((kBottom - kTop + 1) / 2 & ~1);
    for (auto _ : state) {
        // Each thread gets its own Adjuster, while out is shared: the bands 8..1231 and 1232..2455
        // have no row in common. join() must come before a goes out of scope, as t refers to it.
        Adjuster a(*adj), b(*adj);
        std::thread t([&] { RenderRect(&a, out, kLeft, kTop, kRight, split - 1); });
        RenderRect(&b, out, kLeft, split, kRight, kBottom);
        t.join();
    }
    Rate(state);
}
// UseRealTime bases the rate on wall-clock time; the CPU time of the main thread would leave out
// the work of t.
BENCHMARK(BM_RendererTwoBands)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The raw image IO's development: row bands on `threads` threads (0: every
// core), camgiptop path.
void BM_RendererBands(benchmark::State& state) {
    const int threads = state.range(0) == 0 ? DevelopmentThreads() : int(state.range(0));
    auto adj = MakeAdjuster(false);
    Outputs out;
    Parameter p;
    p.m_pAdjuster = adj.get();
    p.m_pRawData = BigEndianMosaic().data();
    p.m_width = kW;
    p.m_height = kH;
    p.m_left = kLeft;
    p.m_top = kTop;
    p.m_right = kRight;
    p.m_bottom = kBottom;
    p.m_pCrCbY = out.crcby.data();
    p.m_pRGB = out.rgb.data();
    for (auto _ : state) benchmark::DoNotOptimize(RenderInBands(p, threads));
    Rate(state);
    state.counters["threads"] = threads;
}
BENCHMARK(BM_RendererBands)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Reference: plain bilinear demosaic (RGGB) of the crop into 8-bit RGB.
void BM_BilinearReference(benchmark::State& state) {
    const auto& s = Scene();
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    auto at = [&s](int x, int y) { return int(s[size_t(y) * kW + size_t(x)]); };
    for (auto _ : state) {
        for (int y = kTop; y <= kBottom; ++y) {
            uint8_t* o = &rgb[(size_t(y) * kW + kLeft) * 3];
            for (int x = kLeft; x <= kRight; ++x, o += 3) {
                const int c = at(x, y);
                // The neighbours reach one pixel past the crop. That stays inside the mosaic,
                // since the crop leaves 8 pixels at the left and top, 104 at the right and 20 at
                // the bottom, so no edge test is needed.
                const int cross = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) >> 2;
                const int diag = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) >> 2;
                const int h = (at(x - 1, y) + at(x + 1, y)) >> 1, v = (at(x, y - 1) + at(x, y + 1)) >> 1;
                int r, g, b;
                // Even x and even y is red, odd and odd is blue. Of the green sites, those in even
                // rows have red at the sides and blue above and below, those in odd rows the
                // reverse.
                if ((y & 1) == 0 && (x & 1) == 0) { r = c; g = cross; b = diag; }
                else if ((y & 1) == 1 && (x & 1) == 1) { b = c; g = cross; r = diag; }
                else if ((y & 1) == 0) { g = c; r = h; b = v; }
                else { g = c; b = h; r = v; }
                // 12 bits to 8: 4095 becomes 255.
                o[0] = uint8_t(r >> 4);
                o[1] = uint8_t(g >> 4);
                o[2] = uint8_t(b >> 4);
            }
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    Rate(state);
}
BENCHMARK(BM_BilinearReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- minimal DNG of the mosaic (16-bit CFA, uncompressed, little-endian) ----

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    // Low byte first whatever the host's byte order; bits above the lower 16 are dropped.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

std::string WriteDng() {
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps runs at the same time from writing the same file.
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/renderer-bench-" +
                             std::to_string(long(getpid())) + ".dng";
    struct Tag {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> data;  // inline when <= 4 bytes
    };
    auto shorts = [](std::initializer_list<uint32_t> v) {
        std::vector<uint8_t> d;
        for (uint32_t x : v) Put16(d, x);
        return d;
    };
    auto longs = [](std::initializer_list<uint32_t> v) {
        std::vector<uint8_t> d;
        for (uint32_t x : v) Put32(d, x);
        return d;
    };
    const uint32_t dataBytes = uint32_t(kW) * kH * 2;
    const std::string model = "Synthetic Renderer Bench";
    std::vector<uint8_t> modelBytes(model.begin(), model.end());
    // TIFF text counts its closing zero, so the 24 characters take 25 bytes.
    modelBytes.push_back(0);
    // sRGB-like XYZ -> camera matrix (identity-ish), SRATIONAL x 9
    std::vector<uint8_t> matrix;
    const int m[9] = {10000, 0, 0, 0, 10000, 0, 0, 0, 10000};
    // Signed rationals as numerator and denominator: 10000/10000 is 1.0, and the nine take 72
    // bytes.
    for (int k = 0; k < 9; ++k) {
        Put32(matrix, uint32_t(m[k]));
        Put32(matrix, 10000);
    }
    std::vector<uint8_t> neutral;
    for (int k = 0; k < 3; ++k) {
        Put32(neutral, 1);
        Put32(neutral, 1);
    }
    // TIFF wants the entries in ascending tag order, so a new one must go in at its place. The
    // third field counts values, not bytes, and must agree with the data beside it.
    std::vector<Tag> tags = {
        {254, 4, 1, longs({0})},
        {256, 4, 1, longs({uint32_t(kW)})},
        {257, 4, 1, longs({uint32_t(kH)})},
        {258, 3, 1, shorts({16})},
        {259, 3, 1, shorts({1})},
        {262, 3, 1, shorts({32803})},
        {273, 4, 1, longs({0})},  // patched below
        {274, 3, 1, shorts({1})},
        {277, 3, 1, shorts({1})},
        {278, 4, 1, longs({uint32_t(kH)})},
        {279, 4, 1, longs({dataBytes})},
        {284, 3, 1, shorts({1})},
        {33421, 3, 2, shorts({2, 2})},
        {33422, 1, 4, {0, 1, 1, 2}},
        {50706, 1, 4, {1, 4, 0, 0}},
        {50708, 2, uint32_t(modelBytes.size()), modelBytes},
        {50717, 4, 1, longs({4095})},
        {50721, 10, 9, matrix},
        {50728, 5, 3, neutral},
        {50778, 3, 1, shorts({21})},
    };
    const uint32_t ifdOffset = 8;
    // Entry count (2), 20 entries of 12 bytes and the offset of the next directory (4) make 246,
    // so extra, where the out-of-line values begin, is 254.
    const uint32_t ifdSize = 2 + uint32_t(tags.size()) * 12 + 4;
    uint32_t extra = ifdOffset + ifdSize;
    std::vector<uint8_t> out;
    out.push_back('I');
    out.push_back('I');
    Put16(out, 42);
    Put32(out, ifdOffset);
    std::vector<uint8_t> ext;
    // data offset: after the IFD and the out-of-line values
    uint32_t extBytes = 0;
    // Has to pad odd lengths exactly as the writing loop does, or the pixel offset would be wrong.
    // Here 26 (25 padded) + 72 + 24 = 122, so dataOffset is 376.
    for (const Tag& t : tags)
        if (t.data.size() > 4) extBytes += uint32_t(t.data.size() + (t.data.size() & 1));
    const uint32_t dataOffset = extra + extBytes;
    Put16(out, uint32_t(tags.size()));
    for (Tag& t : tags) {
        // Known only now, after all sizes are summed. The placeholder was also four bytes, so the
        // sums still hold.
        if (t.tag == 273) t.data = longs({dataOffset});
        Put16(out, t.tag);
        Put16(out, t.type);
        Put32(out, t.count);
        if (t.data.size() <= 4) {
            std::vector<uint8_t> d = t.data;
            // Short values sit at the start of the four-byte field, with zeros after them.
            d.resize(4, 0);
            out.insert(out.end(), d.begin(), d.end());
        } else {
            // The offset is taken before the insert: model at 254, matrix at 280, neutral at 352.
            Put32(out, extra + uint32_t(ext.size()));
            ext.insert(ext.end(), t.data.begin(), t.data.end());
            if (t.data.size() & 1) ext.push_back(0);
        }
    }
    Put32(out, 0);
    out.insert(out.end(), ext.begin(), ext.end());
    for (uint16_t v : Scene()) Put16(out, v);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::string();
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok ? path : std::string();
}

std::string g_dngPath;

const std::string& DngPath() {
    // An empty path means not written yet; after a failed write it stays empty, so the next call
    // tries again.
    if (g_dngPath.empty()) g_dngPath = WriteDng();
    return g_dngPath;
}

// Removes the DNG when the program ends (declared after the path it reads).
struct DngCleanup {
    ~DngCleanup() {
        if (!g_dngPath.empty()) std::remove(g_dngPath.c_str());
    }
} g_cleanup;

// Times an external developer on the DNG; its output goes to /dev/null.
// One OpenMP thread, or one per core when allCores.
void RunExternal(benchmark::State& state, const std::string& tool, const std::string& args,
                 bool allCores = false) {
    const std::string& dng = DngPath();
    if (dng.empty()) {
        state.SkipWithError("could not write the DNG");
        return;
    }
    if (std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError((tool + " is not installed (scripts/install-deps.sh)").c_str());
        return;
    }
    const std::string threads = allCores ? std::to_string(DevelopmentThreads()) : std::string("1");
    // The variable is set for this one command. The time covers a whole run of the tool: shell,
    // process start, reading the DNG and developing it.
    const std::string cmd = "OMP_NUM_THREADS=" + threads + " " + tool + " " + args + " '" + dng + "' > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError((tool + " failed on the DNG").c_str());
            break;
        }
    }
    Rate(state);
}

// With -Z - the image goes to standard output, as -c does for dcraw, so no output file is left to
// remove.
void BM_LibRawAhdReference(benchmark::State& state) { RunExternal(state, "dcraw_emu", "-q 3 -Z -"); }
BENCHMARK(BM_LibRawAhdReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_LibRawAhdAllCoresReference(benchmark::State& state) {
    RunExternal(state, "dcraw_emu", "-q 3 -Z -", true);
}
BENCHMARK(BM_LibRawAhdAllCoresReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_DcrawAhdReference(benchmark::State& state) { RunExternal(state, "dcraw", "-q 3 -c"); }
BENCHMARK(BM_DcrawAhdReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
