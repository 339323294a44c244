// Opening documents to the loaded state through the document controller
// (reader thread, transaction, notifications), with the references that
// bound it in the same run:
// - JPEG: a 6000 x 4000 file and a 16 x 16 one (the fixed cost of the
//   thread, the transaction and the notifications). The script
//   bench/document-open.sh times djpeg on the same large file and checks
//   the open against it.
// - Raw: a model-0 file of 3296 x 2472 photosites, an unknown-model file of
//   64 x 48, and the raw library calls alone on the model-0 file (open,
//   mosaic read and the two reductions). The library calls write into
//   buffers made the way the reader makes its levels (raw pixmaps: the
//   large-buffer allocation, no zero fill), one set per iteration: a
//   zero-filled vector would add a 16 MB fill that the reader never does
//   and so widen the limit. Both read the same file, already in the page
//   cache, and both release their levels untimed before the next iteration
//   (OpenRaw).
// $ZF_BENCH_JPEG names the large JPEG (else one is made here).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <thread>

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
#include "ZfPixmap.h"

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

// Opens a raw file to the loaded state; the close is not timed, and the
// next open waits until the closed document is gone. The notifications of
// an open still hold its document for a moment after the close: an open
// started meanwhile would read its mosaic into new memory while the old
// 16 MB are still in use, which neither the library-calls reference (that
// releases its pixmaps at the end of each iteration) nor a user (who does
// not open files a millisecond apart) sees.
void OpenRaw(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        int error = -1;
        XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
        if (error != 0 || document.get() == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        state.PauseTiming();
        const XpWeakPtr<ZfDocument> closed(document);
        (void)ZfGetDocumentManager()->RemoveDocument(document);
        document = XpSharedPtr<ZfDocument>();
        while (closed.Promote().get() != nullptr) std::this_thread::yield();
        state.ResumeTiming();
    }
}

void BM_OpenJpegLarge(benchmark::State& state) { Open(state, TheFiles().largeJpeg); }
void BM_OpenJpegSmall(benchmark::State& state) { Open(state, TheFiles().smallJpeg); }
void BM_OpenRawModelZero(benchmark::State& state) { OpenRaw(state, TheFiles().modelZeroRaw); }
void BM_OpenRawSmall(benchmark::State& state) { OpenRaw(state, TheFiles().smallRaw); }

// A raw pixmap of the size, as the reader makes its levels; empty when it
// cannot be made.
XpSharedPtr<ZfPixmap> NewRawLevel(int width, int height) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(ZF_PIXMAP_WJX);
    if (pixmap.get() == nullptr || pixmap->Create(width, height) != 0) return XpSharedPtr<ZfPixmap>();
    return pixmap;
}

// What the raw reader cannot do without: the library's open and mosaic
// read and the two reductions, into pixmaps of the levels' sizes.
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
        const int w1 = 2 * (w / 10), h1 = 2 * (h / 10);
        const int w0 = 2 * (w1 / 6), h0 = 2 * (h1 / 6);
        XpSharedPtr<ZfPixmap> mosaic = NewRawLevel(w, h);
        if (mosaic.get() == nullptr) {
            state.SkipWithError("no memory");
            return;
        }
        if (XpImageIoWJX::ReadRawData(&raw, mosaic->GetBuffer(), path, nullptr, nullptr) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        XpSharedPtr<ZfPixmap> level1 = NewRawLevel(w1 + 16, h1 + 16);
        if (level1.get() == nullptr) {
            state.SkipWithError("no memory");
            return;
        }
        voxa_tavik::ReduceMosaic(5, nullptr, mosaic->GetBuffer(), level1->GetBuffer(), w, h, 2, -4, 8, 1);
        XpSharedPtr<ZfPixmap> level0 = NewRawLevel(w0 + 16, h0 + 16);
        if (level0.get() == nullptr) {
            state.SkipWithError("no memory");
            return;
        }
        voxa_tavik::ReduceMosaic(15, nullptr, mosaic->GetBuffer(), level0->GetBuffer(), w, h, 0, 0, 8, 1);
        benchmark::DoNotOptimize(level0->GetBuffer());
        // Released untimed, as the opened document is.
        state.PauseTiming();
        mosaic = XpSharedPtr<ZfPixmap>();
        level1 = XpSharedPtr<ZfPixmap>();
        level0 = XpSharedPtr<ZfPixmap>();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OpenJpegLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenJpegSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);
BENCHMARK(BM_OpenRawModelZero)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawLibraryCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpenRawSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
