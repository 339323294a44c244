// Saving a document as JPEG through the document controller, from the call
// to the saved notification (20006): the output conversion of the working
// pixmap, the encode, and the durable replacement of the target.
// - a 6000 x 4000 JPEG document saved at the "high" quality step; the
//   script bench/document-save.sh times cjpeg on the same pixels and checks
//   the save against it;
// - a 16 x 16 document: the fixed cost of a save (thread, conversion set-up,
//   notifications, flushes).
// Counters: "quality" (the JPEG quality the step gave, for the script's
// cjpeg) and "fsync_ms" (time spent flushing per save).
// $ZF_BENCH_JPEG names the large JPEG (else one is made here).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "ImageFileFixtures.h"
#include "PlatformReplaceFile.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentWriter.h"
#include "ZfNotificationManager.h"
#include "ZfTestPaths.h"
#include "ZfTimedFsync.h"

namespace {

constexpr int kHighStep = 2;

int TakeEverything(XpSharedPtr<ZfNotification>*, void*) { return 1; }

// Counts the saves that ended (20003 after 20006 or a failure).
class SaveWatch : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetType() != zfKindInternal) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (notification->GetCode() == zfNotifyDocumentSaved) ++m_saved;
        if (notification->GetCode() == zfNotifyImageChanged) {
            ++m_ended;
            m_changed.notify_all();
        }
        return 0;
    }
    // Waits for the save after `ended` earlier ones; true when it was saved.
    bool WaitForSave(int ended, int saved) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ended > ended; });
        return m_saved > saved;
    }
    void Counts(int* ended, int* saved) {
        std::lock_guard<std::mutex> lock(m_mutex);
        *ended = m_ended;
        *saved = m_saved;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ended = 0, m_saved = 0;
};

using zfbench::g_fsyncNanoseconds;
using zfbench::TimedFsync;

struct Setup {
    xptest::TempDir dir;
    SaveWatch watch;
    std::string largeJpeg, smallJpeg;

    Setup() {
        const char* given = std::getenv("ZF_BENCH_JPEG");
        largeJpeg = given ? given : MakeJpeg("large.jpg", 6000, 4000);
        smallJpeg = MakeJpeg("small.jpg", 16, 16);
        ZfGetNotificationManager()->AddObserver(&watch);
        static const platform_layer::ReplaceSystemCalls timed = {TimedFsync, ::rename};
        platform_layer::SetReplaceSystemCalls(&timed);
    }

    std::string MakeJpeg(const char* name, int width, int height) {
        filefix::JpegPlan plan;
        plan.width = width;
        plan.height = height;
        const std::string path = dir.file(name);
        xptest::WriteFile(path, filefix::BuildJpeg(plan));
        return path;
    }
};

Setup& TheSetup() {
    static Setup* setup = [] {
        ZfCreateApplication();
        ZfGetApplication()->Connect(TakeEverything, nullptr, nullptr);
        // The bundle's strings are not where a build puts the program: the
        // writers need the software name and the quality steps.
        (void)ZfGetApplication()->GetStringsManager()->Load(ZF_APP_STRINGS_FILE);
        return new Setup;
    }();
    return *setup;
}

void Save(benchmark::State& state, const std::string& source) {
    Setup& setup = TheSetup();
    int error = -1;
    XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(source.c_str(), &error);
    if (error != 0 || document.get() == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string target = setup.dir.file("saved.jpg");
    g_fsyncNanoseconds = 0;
    for (auto _ : state) {
        int ended = 0, saved = 0;
        setup.watch.Counts(&ended, &saved);
        const int started =
            ZfGetDocumentController()->SaveJPEG(0, document, target.c_str(), ZF_COLORSPACE_SRGB, kHighStep);
        if (started != 0 || !setup.watch.WaitForSave(ended, saved)) {
            XpSharedPtr<ZfDocumentWriter> writer = document->GetWriter();
            const int result = started != 0 ? started : writer.get() ? writer->GetResult() : -1;
            state.SkipWithError(("save failed: " + std::to_string(result)).c_str());
            break;
        }
    }
    state.counters["quality"] = ZfDocumentController::JpegQualityOfStep(kHighStep);
    state.counters["fsync_ms"] = benchmark::Counter(double(g_fsyncNanoseconds.load()) / 1e6 / double(state.iterations()));
    (void)ZfGetDocumentController()->CloseDocument(document);
}

void BM_SaveJpegLarge(benchmark::State& state) { Save(state, TheSetup().largeJpeg); }
void BM_SaveJpegSmall(benchmark::State& state) { Save(state, TheSetup().smallJpeg); }

BENCHMARK(BM_SaveJpegLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveJpegSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace
