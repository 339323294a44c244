// The conversion pipeline, each against a reference measured in the same run
// (best of a few rounds each, so a loaded machine hurts both sides alike):
// - every 320 x 320 tile of a 3288 x 2472 synthetic mosaic through the raw
//   converter on one thread, against one Render of the whole crop (gate:
//   at most 1.2 times), and the same tiles through a convert manager with
//   two workers (gate: at most 0.65 times);
// - the zoom converter filling a full-size display from the quarter-size
//   one, against a memcpy of the same bytes (reported, not gated; about
//   200 Mpixel/s expected);
// - 20 000 no-op tasks through the convert manager, each announced to five
//   observers, against the same tasks executed in a plain loop (reported;
//   about 50 000 tasks/s expected), and the re-sort of a 2 000-task queue
//   (reported; about 20 ms expected).
// A failed gate reports an error; the raw figures also go to the error
// output, since a failed benchmark shows no counters.
//
// For instruction counts (perf stat, callgrind) one side of the raw gates can
// run alone: ZF_BENCH_RAW_ONLY=whole, tiles or manager (no gate is checked
// then); ZF_BENCH_ROUNDS sets the rounds per side (default 3).
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverterRawWjx.h"
#include "ZfConverterZoomImage.h"
#include "ZfDerivedPixmaps.h"

#include "AdjusterSamples.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 3288, kHeight = 2472, kTile = 320, kDefaultRounds = 3;

int Rounds() {
    const char* rounds = std::getenv("ZF_BENCH_ROUNDS");
    const int n = rounds ? std::atoi(rounds) : 0;
    return n > 0 ? n : kDefaultRounds;
}

double Seconds(const std::function<void()>& work) {
    double best = 1e30;
    const int rounds = Rounds();
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

struct RawSetup {
    RawSetup() : document(new ZfDocument(zfDocumentTypeRaw)), adjuster(voxa_tavik_test::MakeInRangeSample(7)) {
        ZfImage* image = document->GetImage(kZfWorkingImage);
        raw = ZfCreatePixmap(ZF_PIXMAP_WJX);
        if (raw->Create(kWidth, kHeight) != 0) return;
        uint8_t* p = raw->GetBuffer();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int v = (300 + 3 * x + 2 * y + ((x * 7 + y * 13) % 17) * 11) & 4095;
                p[(size_t(y) * kWidth + x) * 2] = uint8_t(v >> 8);
                p[(size_t(y) * kWidth + x) * 2 + 1] = uint8_t(v & 255);
            }
        image->AddPixmap(raw, 3);
        image->GetDevelopmentParameters().SetAdjuster(adjuster.GetColorMode(), adjuster);
        ok = ZfPrepareDerivedPixmaps(document, ZF_PIXMAP_CRCBY444_16, kZfWorkingImage);
        working = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
    }
    XpSharedPtr<ZfDocument> document;
    voxa_tavik::Adjuster adjuster;
    XpSharedPtr<ZfPixmap> raw, working;
    bool ok = false;
};

void WholeRender(RawSetup& s) {
    voxa_tavik::Adjuster settings(s.adjuster);
    settings.Apply();
    voxa_tavik::Parameter p;
    p.m_pAdjuster = &settings;
    p.m_pRawData = s.raw->GetBuffer();
    p.m_width = kWidth;
    p.m_height = kHeight;
    p.m_right = kWidth - 1;
    p.m_bottom = kHeight - 1;
    p.m_pCrCbY = reinterpret_cast<uint16_t*>(s.working->GetBuffer());
    voxa_tavik::Renderer().Render(&p);
}

void BM_RawConverter(benchmark::State& state) {
    RawSetup s;
    if (!s.ok) {
        state.SkipWithError("setup failed");
        return;
    }
    ZfCreateApplication();
    const char* onlyVariable = std::getenv("ZF_BENCH_RAW_ONLY");
    const std::string only = onlyVariable ? onlyVariable : "";
    auto runs = [&only](const char* side) { return only.empty() || only == side; };
    double whole = 0, tiles = 0, managed = 0;
    for (auto _ : state) {
        if (runs("whole")) whole = Seconds([&] { WholeRender(s); });
        if (runs("tiles")) tiles = Seconds([&] {
            XpSharedPtr<ZfConverter> c(new ZfConverter_RawWjx_To_CrCbY444_16);
            if (c->Prepare(s.document, kZfWorkingImage, nullptr) != 0) return;
            const ZfTileArray& from = s.raw->GetTileArray();
            const ZfTileArray& to = s.working->GetTileArray();
            for (size_t i = 0; i < from.size(); ++i)
                if (c->Convert(s.document, from[i], to[i]) != 0) state.SkipWithError("tile failed");
        });
        if (runs("manager")) managed = Seconds([&] {
            ZfConvertManager manager(ZfGetApplication()->GetTransactionManager(), 2);
            XpSharedPtr<ZfConverter> c(new ZfConverter_RawWjx_To_CrCbY444_16);
            if (c->Prepare(s.document, kZfWorkingImage, nullptr) != 0) return;
            XpSharedPtr<ZfTransaction> t =
                ZfGetApplication()->GetTransactionManager()->CreateTransaction(XpSharedPtr<ZfDocument>());
            const ZfTileArray& from = s.raw->GetTileArray();
            const ZfTileArray& to = s.working->GetTileArray();
            for (size_t i = 0; i < from.size(); ++i)
                (void)t->AddObject(XpSharedPtr<ZfTransactionObject>(new ZfConvertTask(s.document, c, from[i], to[i])));
            if (manager.EnqueueTransaction(t) != 0) state.SkipWithError("enqueue failed");
            while (!t->IsFinished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
    }
    state.counters["whole_render_s"] = whole;
    state.counters["tiles_one_thread_s"] = tiles;
    state.counters["tiles_ratio"] = tiles / whole;
    state.counters["manager_2_workers_s"] = managed;
    state.counters["manager_ratio"] = managed / whole;
    std::fprintf(stderr, "raw converter: whole Render %.4f s, tiles %.4f s (%.3f x), two workers %.4f s (%.3f x)\n",
                 whole, tiles, tiles / whole, managed, managed / whole);
    if (!only.empty()) return;
    if (tiles / whole > 1.2) state.SkipWithError("raw converter tiles slower than 1.2 x one Render");
    if (managed / whole > 0.65) state.SkipWithError("two workers slower than 0.65 x one Render");
}

// The full-size display from the quarter-size one, all tiles, one thread.
void BM_ZoomConverter(benchmark::State& state) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeJpeg));
    document->SetLoaded(true);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    XpSharedPtr<ZfPixmap> small = ZfCreatePixmap(ZF_PIXMAP_DISPLAY), full = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    if (small->Create(kWidth / 4, kHeight / 4) != 0 || full->Create(kWidth, kHeight) != 0 ||
        ZfBuildTileArray(small, XpSize(kWidth / 4, kHeight / 4), small->GetTileArray(), 0) != 0 ||
        ZfBuildTileArray(full, XpSize(kTile, kTile), full->GetTileArray(), 0) != 0) {
        state.SkipWithError("setup failed");
        return;
    }
    std::memset(small->GetBuffer(), 0x5A, size_t(small->GetPixelStore()->GetBufferSize()));
    small->GetTileArray().ValidateAll();
    image->AddPixmap(small, 0);
    image->AddPixmap(full, 3);
    ZfConverterZoomImage zoom;
    const int levels[3] = {ZF_PIXMAP_DISPLAY, 0, 3};
    if (zoom.Prepare(document, kZfWorkingImage, levels) != 0) {
        state.SkipWithError("prepare failed");
        return;
    }
    const size_t bytes = size_t(full->GetPixelStore()->GetBufferSize());
    std::vector<uint8_t> copy(bytes);
    double zoomed = 0, copied = 0;
    for (auto _ : state) {
        zoomed = Seconds([&] {
            for (const XpSharedPtr<ZfTile>& tile : full->GetTileArray())
                if (zoom.Convert(document, small->GetTileArray()[0], tile) != kZfConvertZoomFinished)
                    state.SkipWithError("tile failed");
        });
        copied = Seconds([&] {
            std::memcpy(copy.data(), full->GetBuffer(), bytes);
            benchmark::DoNotOptimize(copy.data());
        });
    }
    const double pixels = double(kWidth) * kHeight;
    state.counters["zoom_Mpixel_per_s"] = pixels / zoomed / 1e6;
    state.counters["memcpy_Mpixel_per_s"] = pixels / copied / 1e6;
    state.counters["zoom_to_memcpy_time_ratio"] = zoomed / copied;
}

class NoOpConverter : public ZfConverter {
public:
    int Convert(const XpSharedPtr<ZfDocument>&, const XpSharedPtr<ZfTile>&, const XpSharedPtr<ZfTile>&) override {
        return 0;
    }
};

// Counts the announcements it is asked about; never marks them handled, so
// every one of the five is asked.
class CountingObserver : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() == zfNotifyConvertTaskDone) {
            std::lock_guard<std::mutex> lock(mutex);
            if (++count >= target) done.notify_all();
        }
        return 0;
    }
    void WaitFor(long n) {
        std::unique_lock<std::mutex> lock(mutex);
        target = n;
        done.wait(lock, [&] { return count >= target; });
    }
    std::mutex mutex;
    std::condition_variable done;
    long count = 0, target = 0;
};

void BM_ManagerNoOpTasks(benchmark::State& state) {
    constexpr int kTasks = 20000, kObservers = 5;
    ZfCreateApplication();
    ZfApplication* app = ZfGetApplication();
    std::vector<CountingObserver> observers(kObservers);
    for (CountingObserver& o : observers) app->GetNotificationManager()->AddObserver(&o);
    XpSharedPtr<ZfConverter> converter(new NoOpConverter);
    auto makeTasks = [&] {
        std::vector<XpSharedPtr<ZfConvertTask>> tasks;
        for (int i = 0; i < kTasks; ++i)
            tasks.push_back(XpSharedPtr<ZfConvertTask>(new ZfConvertTask(
                XpSharedPtr<ZfDocument>(), converter, XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>())));
        return tasks;
    };
    double managed = 0, plain = 0;
    long announced = 0;
    for (auto _ : state) {
        managed = Seconds([&] {
            ZfConvertManager manager(app->GetTransactionManager(), 0);
            std::vector<XpSharedPtr<ZfConvertTask>> tasks = makeTasks();
            for (const XpSharedPtr<ZfConvertTask>& t : tasks) (void)manager.EnqueueTask(t);
            announced += kTasks;
            observers.back().WaitFor(announced);  // the oldest observer is asked last
        });
        plain = Seconds([&] {
            std::vector<XpSharedPtr<ZfConvertTask>> tasks = makeTasks();
            for (const XpSharedPtr<ZfConvertTask>& t : tasks) {
                const int r = t->Execute();
                t->SetResult(r);
            }
        });
    }
    for (CountingObserver& o : observers) (void)app->GetNotificationManager()->RemoveObserver(&o);
    state.counters["manager_tasks_per_s"] = kTasks / managed;
    state.counters["plain_loop_tasks_per_s"] = kTasks / plain;
    state.counters["manager_to_plain_time_ratio"] = managed / plain;
}

void BM_ReorderQueue(benchmark::State& state) {
    XpSharedPtr<ZfConverter> converter(new NoOpConverter);
    ZfConvertTaskQueue queue;
    for (int i = 0; i < 2000; ++i) {
        XpSharedPtr<ZfConvertTask> t(
            new ZfConvertTask(XpSharedPtr<ZfDocument>(), converter, XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>()));
        t->SetPriority((i * 7919) % 5003);
        queue.push_back(t);
    }
    for (auto _ : state) {
        ZfConvertTaskQueue q = queue;
        ZfSortConvertTaskQueue(q);
        benchmark::DoNotOptimize(q.front().get());
    }
}

}  // namespace

BENCHMARK(BM_RawConverter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomConverter)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerNoOpTasks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReorderQueue)->Unit(benchmark::kMillisecond);
