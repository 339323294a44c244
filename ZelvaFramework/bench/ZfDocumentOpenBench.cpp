// Opening documents to the loaded state through the document controller
// (reader thread, transaction, notifications), with the references that
// bound it in the same run:
// - JPEG: a 6000 x 4000 file and a 16 x 16 one (the fixed cost of the
//   thread, the transaction and the notifications). The script
//   bench/document-open.sh times djpeg on the same large file and checks
//   the open against it.
// - Raw: a model-0 file of 3296 x 2472 photosites, an unknown-model file of
//   64 x 48, and the raw library calls alone on the model-0 file (open,
//   mosaic read and the two reductions).
// $ZF_BENCH_JPEG names the large JPEG (else one is made here).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "ReduceMosaic.h"
#include "WJX.h"
#include "WjxBuilder.h"
#include "TiffEmitter.h"
#include "XpImageIoWJX.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"

namespace {

int TakeEverything(XpSharedPtr<ZfNotification>*, void*) { return 1; }

// The fixture files, made once per run.
struct Files {
    xptest::TempDir dir;
    std::string largeJpeg, smallJpeg, modelZeroRaw, smallRaw;

    Files() {
        const char* given = std::getenv("ZF_BENCH_JPEG");
        largeJpeg = given ? given : MakeJpeg("large.jpg", 6000, 4000);
        smallJpeg = MakeJpeg("small.jpg", 16, 16);
        modelZeroRaw = MakeRaw("model0.wjx", 0, 3296, 2472);
        smallRaw = MakeRaw("small.wjx", 7, 64, 48);
    }

    std::string MakeJpeg(const char* name, int width, int height) {
        filefix::JpegPlan plan;
        plan.width = width;
        plan.height = height;
        const std::string path = dir.file(name);
        xptest::WriteFile(path, filefix::BuildJpeg(plan));
        return path;
    }

    std::string MakeRaw(const char* name, int model, int width, int height) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = model;
        plan.width = width;
        plan.height = height;
        const std::string path = dir.file(name);
        rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes);
        return path;
    }
};

Files& TheFiles() {
    static Files* files = [] {
        ZfCreateApplication();
        ZfGetApplication()->Connect(TakeEverything, nullptr, nullptr);
        return new Files;
    }();
    return *files;
}

void Open(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        int error = -1;
        XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
        if (error != 0 || document.get() == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        (void)ZfGetDocumentManager()->RemoveDocument(document);
    }
}

void BM_OpenJpegLarge(benchmark::State& state) { Open(state, TheFiles().largeJpeg); }
void BM_OpenJpegSmall(benchmark::State& state) { Open(state, TheFiles().smallJpeg); }
void BM_OpenRawModelZero(benchmark::State& state) { Open(state, TheFiles().modelZeroRaw); }
void BM_OpenRawSmall(benchmark::State& state) { Open(state, TheFiles().smallRaw); }

// What the raw reader cannot do without: the library's open and mosaic
// read and the two reductions, into buffers of the levels' sizes.
void BM_RawLibraryCalls(benchmark::State& state) {
    const XpString path(TheFiles().modelZeroRaw.c_str());
    for (auto _ : state) {
        XpImageIoWJX io;
        voxa_tavik::WJX raw;
        if (io.OpenRaw(&raw, path, nullptr, nullptr) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        const int w = raw.GetWidth(), h = raw.GetHeight();
        std::vector<uint8_t> mosaic(size_t(w) * h * 2);
        if (XpImageIoWJX::ReadRawData(&raw, mosaic.data(), path, nullptr, nullptr) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        const int w1 = 2 * (w / 10), h1 = 2 * (h / 10);
        std::vector<uint8_t> level1(size_t(w1 + 16) * (h1 + 16) * 2);
        voxa_tavik::ReduceMosaic(5, nullptr, mosaic.data(), level1.data(), w, h, 2, -4, 8, 1);
        const int w0 = 2 * (w1 / 6), h0 = 2 * (h1 / 6);
        std::vector<uint8_t> level0(size_t(w0 + 16) * (h0 + 16) * 2);
        voxa_tavik::ReduceMosaic(15, nullptr, mosaic.data(), level0.data(), w, h, 0, 0, 8, 1);
        benchmark::DoNotOptimize(level0.data());
    }
}

BENCHMARK(BM_OpenJpegLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenJpegSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_OpenRawModelZero)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawLibraryCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpenRawSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
