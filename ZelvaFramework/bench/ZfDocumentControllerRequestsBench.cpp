// Image requests on a 3264 x 2448 raw document: the full re-development of
// every level after a development change (effect flags 7), from
// RequestImage until the conversion is finished, on all convert workers.
//
// Gates, within BM_RequestGates against references of the same run (best of
// a few rounds each, so a busy machine hurts both sides alike):
// - building the request (RequestImage's own time) is at most 2 % of the
//   same request's whole conversion time;
// - the conversion on all workers is at least 0.7 x min(workers, cores)
//   times as fast as the same tasks run one after another on one thread.
// A failed gate reports an error. Run with the machine otherwise idle; the
// figures depend on the core count (reported as counters).
#include "ZfApplication.h"
#include "ZfBenchRawDocument.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfImage.h"
#include "ZfImageRequest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 3264, kHeight = 2448;
constexpr int kRounds = 3;
constexpr double kBuildShareLimit = 0.02;
constexpr double kSpeedUpFactor = 0.7;
// Above every priority a conversion gives its tasks.
constexpr int kHoldPriority = 2000000;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Keeps a worker busy until released, so a queued conversion can be copied
// before it runs.
class HoldingConverter : public ZfConverter {
public:
    int Convert(const XpSharedPtr<ZfDocument>&, const XpSharedPtr<ZfTile>&, const XpSharedPtr<ZfTile>&) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        return 0;
    }
    void WaitEntered(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_released = false;
};

// One raw document, opened once per process.
struct Fixture {
    Fixture() {
        document = zfbench::OpenRawDocument(kWidth, kHeight, &path);
    }
    std::string path;
    XpSharedPtr<ZfDocument> document;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

zfImageRequest Redevelopment() {
    zfImageRequest request;
    request.m_pixmapType = ZF_PIXMAP_DISPLAY;
    request.m_colorSpace = ZF_COLORSPACE_SRGB;
    request.m_level = 3;
    request.m_rect = XpRect(0, 0, 1200, 900);
    request.m_effectFlags = 7;
    request.m_warningBits = -1;
    return request;
}

void InvalidateAll(const XpSharedPtr<ZfDocument>& document) {
    if (document->LockWrite() != 0) return;
    document->GetImage(kZfWorkingImage)->InvalidateAll();
    document->UnlockWrite();
}

struct Timing {
    double build = 0, total = 0;
};

// One request on the workers: its building time and its whole time.
bool TimeRequest(const XpSharedPtr<ZfDocument>& document, Timing& timing) {
    InvalidateAll(document);
    const Clock::time_point start = Clock::now();
    XpSharedPtr<ZfTransaction> transaction = ZfGetDocumentController()->RequestImage(document, Redevelopment());
    const Clock::time_point built = Clock::now();
    if (transaction.get() == nullptr || transaction->Wait(ZfTransaction::kWaitForever) != 0) return false;
    timing.build = Seconds(start, built);
    timing.total = Seconds(start, Clock::now());
    return true;
}

// The tasks of the same request, run one after another on this thread.
bool TimeSerial(const XpSharedPtr<ZfDocument>& document, double& seconds) {
    ZfDocumentController* controller = ZfGetDocumentController();
    ZfConvertManager* manager = ZfGetApplication()->GetConvertManager();
    InvalidateAll(document);
    // Hold every worker, queue the request, copy its tasks, drop it.
    auto* holder = new HoldingConverter;
    XpSharedPtr<ZfConverter> holding(holder);
    const int workers = static_cast<int>(manager->GetWorkerCount());
    for (int i = 0; i < workers; ++i) {
        XpSharedPtr<ZfConvertTask> task(
            new ZfConvertTask(XpSharedPtr<ZfDocument>(), holding, XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>()));
        task->SetPriority(kHoldPriority);
        if (manager->EnqueueTask(task) != 0) return false;
    }
    holder->WaitEntered(workers);
    XpSharedPtr<ZfTransaction> queued = controller->RequestImage(document, Redevelopment());
    std::vector<XpSharedPtr<ZfConvertTaskComposite>> copies;
    for (unsigned i = 0; queued.get() != nullptr && i < queued->GetObjectCount(); ++i) {
        XpSharedPtr<ZfConvertTaskComposite> original = XpDynamicPtrCast<ZfConvertTaskComposite>(queued->GetObject(i));
        if (original.get() == nullptr) continue;
        XpSharedPtr<ZfConvertTaskComposite> copy(new ZfConvertTaskComposite(document));
        for (unsigned k = 0; k < original->GetTaskCount(); ++k) {
            XpSharedPtr<ZfConvertTask> step = original->GetTask(k);
            copy->AddTask(XpSharedPtr<ZfConvertTask>(new ZfConvertTask(document, step->GetConverter(),
                                                                       step->GetSourceTile(), step->GetDestinationTile())));
        }
        copies.push_back(copy);
    }
    (void)controller->CancelConversions(document, kZfWorkingImage, 0);
    holder->Release();
    if (queued.get() == nullptr || queued->Wait(ZfTransaction::kWaitForever) != 0) return false;

    InvalidateAll(document);
    const Clock::time_point start = Clock::now();
    for (const XpSharedPtr<ZfConvertTaskComposite>& copy : copies) {
        if (copy->Execute() != 0) return false;
    }
    seconds = Seconds(start, Clock::now());
    return true;
}

void BM_Redevelopment(benchmark::State& state) {
    const XpSharedPtr<ZfDocument>& document = TheFixture().document;
    if (document.get() == nullptr) return state.SkipWithError("no document");
    Timing timing;
    for (auto _ : state) {
        if (!TimeRequest(document, timing)) return state.SkipWithError("conversion failed");
        state.SetIterationTime(timing.total);
    }
    state.counters["build_ms"] = timing.build * 1000;
}
BENCHMARK(BM_Redevelopment)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_RequestGates(benchmark::State& state) {
    const XpSharedPtr<ZfDocument>& document = TheFixture().document;
    if (document.get() == nullptr) return state.SkipWithError("no document");
    const int workers = static_cast<int>(ZfGetApplication()->GetConvertManager()->GetWorkerCount());
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double bestShare = 1, bestParallel = 1e30, bestSerial = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Timing timing;
            double serial = 0;
            if (!TimeRequest(document, timing) || !TimeSerial(document, serial))
                return state.SkipWithError("conversion failed");
            bestShare = std::min(bestShare, timing.build / timing.total);
            bestParallel = std::min(bestParallel, timing.total);
            bestSerial = std::min(bestSerial, serial);
        }
    }
    const double speedUp = bestSerial / bestParallel;
    const double wanted = kSpeedUpFactor * std::min(workers, cores);
    state.counters["workers"] = workers;
    state.counters["cores"] = cores;
    state.counters["build_share_pct"] = bestShare * 100;
    state.counters["parallel_ms"] = bestParallel * 1000;
    state.counters["serial_ms"] = bestSerial * 1000;
    state.counters["speed_up"] = speedUp;
    state.counters["speed_up_wanted"] = wanted;
    std::string failures;
    if (bestShare > kBuildShareLimit) failures += " building above 2 % of the conversion;";
    if (speedUp < wanted) failures += " speed-up below 0.7 x min(workers, cores);";
    if (!failures.empty()) {
        char figures[160];
        snprintf(figures, sizeof figures, " (build %.2f %%, speed-up %.2f for %.2f wanted, %d workers, %d cores)",
                 bestShare * 100, speedUp, wanted, workers, cores);
        state.SkipWithError(("gate failed:" + failures + figures).c_str());
    }
}
BENCHMARK(BM_RequestGates)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
