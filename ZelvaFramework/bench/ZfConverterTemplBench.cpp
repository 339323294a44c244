// The pixel converters on one 320 x 320 tile, one thread: every
// instantiation, the plain per-pixel reference of the tests on the same tile
// (the floor every instantiation must beat), the four rotations, and a
// memcpy of the tile's working bytes for scale. Figures are pixels per
// second (items).
//
// Gates, measured within BM_Gates against references of the same run (the
// best of several rounds each, so a busy machine hurts both sides alike):
// every instantiation at least as fast as the reference with the same
// options; rotations 1 and 3 within twice rotation 0. BM_ManagerGate: a
// 4000 x 3000 working image converted to the display through the convert
// manager at least 1.7 times as fast on two workers as on one. A failed
// gate reports an error.
// Expectations on the project machine (not gated): display without
// histogram, change 0, >= 100 Mpixel/s; display with histogram, warnings,
// change 1 and analysis converted >= 40; RGB 16 and YCbCr 8 >= 80.
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverterTempl.h"
#include "ZfConverterTemplFactory.h"
#include "ZfDocument.h"
#include "ZfPixmap.h"
#include "ZfTransaction.h"

#include "../tests/ZfPixelCvterOracle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 320;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

struct Setup {
    XpSharedPtr<ZfDocument> document;
    XpSharedPtr<ZfPixmap> source;
    zf_oracle::Tables tables;
};

// A working tile (smooth waves over the whole scale with grain, clipped at
// both ends in places) and a document with a bent curve per channel.
Setup& TheSetup() {
    static Setup setup = [] {
        Setup s;
        s.document = XpSharedPtr<ZfDocument>(new ZfDocument(zfDocumentTypeRaw));
        s.document->GetImageInformation()->SetWorkingColorSpace(ZF_COLORSPACE_SRGB);
        ZfDevelopmentParameters& p = s.document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
        const XpToneCurve::Point bends[4] = {{0.3, 0.45}, {0.6, 0.4}, {0.25, 0.2}, {0.5, 0.62}};
        for (int i = 0; i < 4; ++i) {
            p.GetToneCurve(i)->InsertControlPoint(bends[i]);
            s.tables.table[i] = p.GetToneCurve(i)->GetLUT16(65536);
        }
        s.source = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
        if (s.source->Create(kSide, kSide) != 0) std::abort();
        // Like a photograph rather than noise: smooth luma and chroma waves
        // over the whole scale, with a little grain.
        uint32_t seed = 7;
        const ptrdiff_t rowBytes = s.source->GetPixelStore()->GetPlane(0)->GetRowBytes();
        for (int y = 0; y < kSide; ++y) {
            uint16_t* v = reinterpret_cast<uint16_t*>(s.source->GetBuffer() + y * rowBytes);
            for (int x = 0; x < kSide; ++x, v += 3) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 23) - 256;
                const double fx = x / double(kSide), fy = y / double(kSide);
                v[0] = uint16_t(std::clamp(32768 + 14000 * std::sin(6.0 * fx + 2.0 * fy) + grain, 0.0, 65535.0));
                v[1] = uint16_t(std::clamp(32768 + 12000 * std::cos(5.0 * fy - 3.0 * fx) + grain, 0.0, 65535.0));
                v[2] = uint16_t(std::clamp(32768 + 33000 * std::sin(4.0 * fx * fy + 3.0 * fx - 1.5) + grain, 0.0, 65535.0));
            }
        }
        return s;
    }();
    return setup;
}

struct Kind {
    std::string name;
    zf_oracle::Options options;
    std::function<ZfConverter*(int rotation)> make;
};

std::vector<Kind> AllKinds() {
    using namespace zf_oracle;
    std::vector<Kind> all;
    for (int change = 0; change < 3; ++change) {
        const std::string c = "/change:" + std::to_string(change);
        all.push_back({"Display" + c, {kDisplay, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateCacheConverterNoHistogram(r, change); }});
        for (bool converted : {false, true}) {
            const std::string a = converted ? "/converted" : "";
            all.push_back({"DisplayHistogram" + c + a, {kDisplay, true, change, converted, false, 0, 0},
                           [=](int r) { return ZfCreateCacheConverterNoWarning(r, 1, change, converted); }});
            for (bool histogram : {false, true})
                all.push_back({std::string(histogram ? "DisplayHistogramWarnings" : "DisplayWarnings") + c + a,
                               {kDisplay, histogram, change, converted, true, 7, 0},
                               [=](int r) { return ZfCreateCacheConverter(r, histogram ? 1 : 0, 7, change, converted); }});
        }
        all.push_back({"RGB8" + c, {kRgb8, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateRGB8Converter(r, change); }});
        all.push_back({"RGB16" + c, {kRgb16, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateRGB16Converter(r, change); }});
        all.push_back({"YCbCr8" + c, {kYCbCr8, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateYCbCr8Converter(r, change); }});
    }
    return all;
}

// One converter, its destination and tiles, ready to convert the tile.
struct Run {
    std::unique_ptr<ZfConverter> converter;
    XpSharedPtr<ZfPixmap> destination;
    XpSharedPtr<ZfTile> from, to;

    Run(const Kind& kind, int rotation) : converter(kind.make(rotation)) {
        Setup& s = TheSetup();
        destination = ZfCreatePixmap(kind.options.destination);
        if (destination->Create(kSide, kSide) != 0 || converter->Prepare(s.document, 0, nullptr) != 0) std::abort();
        from = XpSharedPtr<ZfTile>(new ZfTile(s.source, XpRect(0, 0, kSide, kSide)));
        to = XpSharedPtr<ZfTile>(new ZfTile(destination, XpRect(0, 0, kSide, kSide)));
    }
    bool Once() { return converter->Convert(TheSetup().document, from, to) == 0; }
};

// The reference on the same tile.
struct Reference {
    zf_oracle::Options options;
    XpSharedPtr<ZfPixmap> destination;
    uint32_t counts[4][256];

    explicit Reference(const Kind& kind) : options(kind.options) {
        destination = ZfCreatePixmap(kind.options.destination);
        if (destination->Create(kSide, kSide) != 0) std::abort();
    }
    void Once() {
        Setup& s = TheSetup();
        const XpRect r(0, 0, kSide, kSide);
        zf_oracle::ConvertTile(options, s.tables,
                               zf_oracle::Plane{s.source->GetBuffer(), s.source->GetPixelStore()->GetPlane(0)->GetRowBytes()}, r,
                               zf_oracle::Plane{destination->GetBuffer(),
                                                destination->GetPixelStore()->GetPlane(0)->GetRowBytes()},
                               r, counts);
        benchmark::DoNotOptimize(counts);
    }
};

void BM_MemcpyTile(benchmark::State& state) {
    Setup& s = TheSetup();
    std::vector<unsigned char> copy(size_t(kPixels) * 6);
    for (auto _ : state) {
        std::memcpy(copy.data(), s.source->GetBuffer(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_MemcpyTile);

// What Prepare (and each pixel read-out) pays for its tone-table snapshot:
// a locked copy of the parameters and four tables built from it.
void BM_TakeToneTables(benchmark::State& state) {
    ZfDevelopmentParameters& parameters = TheSetup().document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    for (auto _ : state) benchmark::DoNotOptimize(ZfToneTables::Take(parameters));
}
BENCHMARK(BM_TakeToneTables)->Unit(benchmark::kMicrosecond);

void BM_Convert(benchmark::State& state, const Kind& kind, int rotation) {
    Run run(kind, rotation);
    for (auto _ : state)
        if (!run.Once()) return state.SkipWithError("conversion failed");
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_Reference(benchmark::State& state, const Kind& kind) {
    Reference reference(kind);
    for (auto _ : state) reference.Once();
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Seconds of the fastest of `rounds` calls of f.
double Best(int rounds, const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void BM_Gates(benchmark::State& state) {
    constexpr int kRounds = 7;
    std::string failures;
    double slowestRatio = 0, worstTurn = 0;
    for (auto _ : state) {
        for (const Kind& kind : AllKinds()) {
            Run run(kind, 0);
            Reference reference(kind);
            const double ours = Best(kRounds, [&] { (void)run.Once(); });
            const double theirs = Best(kRounds, [&] { reference.Once(); });
            slowestRatio = std::max(slowestRatio, ours / theirs);
            if (ours > theirs) failures += " " + kind.name + " slower than the reference;";
        }
        const Kind display = AllKinds()[0];
        Run turn0(display, 0), turn1(display, 1), turn3(display, 3);
        const double t0 = Best(kRounds, [&] { (void)turn0.Once(); });
        for (Run* r : {&turn1, &turn3}) {
            const double t = Best(kRounds, [&] { (void)r->Once(); });
            worstTurn = std::max(worstTurn, t / t0);
            if (t > 2 * t0) failures += " a quarter turn above twice the unturned time;";
        }
    }
    state.counters["slowest_vs_reference"] = slowestRatio;
    state.counters["worst_turn_vs_unturned"] = worstTurn;
    if (!failures.empty()) state.SkipWithError(("gate failed:" + failures).c_str());
}
BENCHMARK(BM_Gates)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole-image conversion through the convert manager: a 4000 x 3000
// working image in 320 x 320 tiles to the display, no histogram, change 0.
struct WholeImage {
    static constexpr int kWidth = 4000, kHeight = 3000;
    XpSharedPtr<ZfPixmap> source, destination;
    XpSharedPtr<ZfConverter> converter;

    WholeImage() {
        if (ZfGetApplication() == nullptr) ZfCreateApplication();
        source = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
        destination = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        if (source->Create(kWidth, kHeight) != 0 || destination->Create(kWidth, kHeight) != 0) std::abort();
        // The bench tile repeated over the image.
        Setup& s = TheSetup();
        const ptrdiff_t from = s.source->GetPixelStore()->GetPlane(0)->GetRowBytes();
        const ptrdiff_t to = source->GetPixelStore()->GetPlane(0)->GetRowBytes();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; x += kSide)
                std::memcpy(source->GetBuffer() + y * to + x * 6, s.source->GetBuffer() + (y % kSide) * from,
                            size_t(std::min(kSide, kWidth - x)) * 6);
        if (ZfBuildTileArray(source, XpSize(kSide, kSide), source->GetTileArray(), 0) != 0 ||
            ZfBuildTileArray(destination, XpSize(kSide, kSide), destination->GetTileArray(), 0) != 0)
            std::abort();
        converter = XpSharedPtr<ZfConverter>(ZfCreateCacheConverterNoHistogram(0, 0));
        if (converter->Prepare(s.document, 0, nullptr) != 0) std::abort();
    }

    // One conversion of every tile; false when a task failed.
    bool Once(ZfConvertManager& manager) {
        ZfTransactionManager* transactions = ZfGetApplication()->GetTransactionManager();
        const XpSharedPtr<ZfDocument>& document = TheSetup().document;
        const XpSharedPtr<ZfTransaction> t = transactions->CreateTransaction(document);
        for (size_t i = 0; i < source->GetTileArray().size(); ++i) {
            const XpSharedPtr<ZfConvertTask> task(
                new ZfConvertTask(document, converter, source->GetTileArray()[i], destination->GetTileArray()[i]));
            if (t->AddObject(XpStaticPtrCast<ZfTransactionObject>(task)) != 0) return false;
        }
        if (manager.EnqueueTransaction(t) != 0 || t->Wait(ZfTransaction::kWaitForever) != 0) return false;
        for (unsigned i = 0; i < t->GetObjectCount(); ++i)
            if (t->GetObject(i)->GetResult() != 0) return false;
        return true;
    }
};

void BM_Manager(benchmark::State& state) {
    WholeImage image;
    ZfConvertManager manager(ZfGetApplication()->GetTransactionManager(), int(state.range(0)));
    for (auto _ : state)
        if (!image.Once(manager)) return state.SkipWithError("conversion failed");
    state.SetItemsProcessed(state.iterations() * int64_t(WholeImage::kWidth) * WholeImage::kHeight);
}
BENCHMARK(BM_Manager)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(0.2)->UseRealTime();

void BM_ManagerGate(benchmark::State& state) {
    constexpr int kRounds = 5;
    WholeImage image;
    ZfConvertManager one(ZfGetApplication()->GetTransactionManager(), 1);
    ZfConvertManager two(ZfGetApplication()->GetTransactionManager(), 2);
    double speedUp = 0;
    for (auto _ : state) {
        const double t1 = Best(kRounds, [&] { (void)image.Once(one); });
        const double t2 = Best(kRounds, [&] { (void)image.Once(two); });
        speedUp = t1 / t2;
    }
    state.counters["two_workers_speed_up"] = speedUp;
    if (speedUp < 1.7) {
        const std::string text = "gate failed: two workers " + std::to_string(speedUp) + " times one";
        state.SkipWithError(text.c_str());
    }
}
BENCHMARK(BM_ManagerGate)->Iterations(1)->Unit(benchmark::kMillisecond);

// Registered at start-up: one case per instantiation, its reference, and
// the rotations of the plain display converter.
const bool kRegistered = [] {
    for (const Kind& kind : AllKinds()) {
        benchmark::RegisterBenchmark(("BM_Convert/" + kind.name).c_str(), BM_Convert, kind, 0)->MinTime(0.05);
        benchmark::RegisterBenchmark(("BM_Reference/" + kind.name).c_str(), BM_Reference, kind)->MinTime(0.05);
    }
    const Kind display = AllKinds()[0];
    for (int rotation = 1; rotation < 4; ++rotation)
        benchmark::RegisterBenchmark(("BM_Convert/Display/change:0/rotation:" + std::to_string(rotation)).c_str(),
                                     BM_Convert, display, rotation)
            ->MinTime(0.05);
    return true;
}();

} // namespace
