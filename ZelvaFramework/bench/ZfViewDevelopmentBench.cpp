// A slider drag on a raw document: every movement runs a setter of the
// development view model on the main thread (clone, command, controller,
// 20009), while the view model's refreshes run on the dispatcher.
//
// Gate, within BM_SliderSetterGate against a reference of the same run
// (best of a few rounds each, so a busy machine hurts both sides alike):
// the main-thread time of one setter call, averaged over 200 consecutive
// calls, is at most 4 times the time of one ZfDevelopmentParameters::Clone
// of the same document's parameters. A failed gate reports an error. The
// main thread's own processor time per call is reported beside it
// (cpu_ratio): on a loaded machine the wall time also holds the waits for
// the dispatcher thread, which then runs late while it holds the
// document's read lock.
#include "ZfApplication.h"
#include "ZfBenchRawDocument.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfNotification.h"
#include "ZfViewDevelopment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1600, kHeight = 1200;
constexpr int kCallsPerDrag = 200;
constexpr int kClonesPerRound = 200;
constexpr int kRounds = 5;
constexpr double kGateRatio = 4.0;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Processor time of the calling thread.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct PerCall {
    double wall = 0, cpu = 0;
};

// One opened raw document and a development view model attached to it.
struct Fixture {
    Fixture() {
        document = zfbench::OpenRawDocument(kWidth, kHeight, &path);
        if (document.get() == nullptr) return;
        view = new ZfViewDevelopment;
        view->StartObserving();
        // The view model attaches the active document as the palettes see it.
        view->OnNotification(XpSharedPtr<ZfNotification>(
            new ZfNotificationInternal(document, zfNotifyDocumentOpened, XpSharedPtr<ZfObject>(), false, true)));
        if (view->GetDocument().get() != document.get()) document = XpSharedPtr<ZfDocument>();
    }
    std::string path;
    XpSharedPtr<ZfDocument> document;
    ZfViewDevelopment* view = nullptr;  // disposed with the process
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// 200 movements of the exposure slider and the release; seconds per call.
PerCall TimeDrag(ZfViewDevelopment& view, const XpSharedPtr<ZfDocument>& document, int round) {
    const float base = static_cast<float>(round % 2);
    const double cpuStart = ThreadSeconds();
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= kCallsPerDrag; ++i) view.SetExposure(base + 0.001f * static_cast<float>(i));
    PerCall perCall;
    perCall.wall = Seconds(start, Clock::now()) / kCallsPerDrag;
    perCall.cpu = (ThreadSeconds() - cpuStart) / kCallsPerDrag;
    view.FinishEdit();
    document->GetCommandHistory()->Clear();
    return perCall;
}

// One clone of image 0's parameters; seconds per clone.
PerCall TimeClone(const XpSharedPtr<ZfDocument>& document) {
    ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    const double cpuStart = ThreadSeconds();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kClonesPerRound; ++i) {
        std::unique_ptr<ZfDevelopmentParameters> clone(parameters.Clone());
        benchmark::DoNotOptimize(clone.get());
    }
    PerCall perCall;
    perCall.wall = Seconds(start, Clock::now()) / kClonesPerRound;
    perCall.cpu = (ThreadSeconds() - cpuStart) / kClonesPerRound;
    return perCall;
}

void BM_SliderSetter(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    if (fixture.document.get() == nullptr) return state.SkipWithError("no document");
    int round = 0;
    for (auto _ : state) state.SetIterationTime(TimeDrag(*fixture.view, fixture.document, round++).wall);
}
BENCHMARK(BM_SliderSetter)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMicrosecond);

void BM_ParametersClone(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    if (fixture.document.get() == nullptr) return state.SkipWithError("no document");
    for (auto _ : state) state.SetIterationTime(TimeClone(fixture.document).wall);
}
BENCHMARK(BM_ParametersClone)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMicrosecond);

void BM_SliderSetterGate(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    if (fixture.document.get() == nullptr) return state.SkipWithError("no document");
    PerCall bestSetter{1e30, 1e30}, bestClone{1e30, 1e30};
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const PerCall setter = TimeDrag(*fixture.view, fixture.document, round);
            const PerCall clone = TimeClone(fixture.document);
            bestSetter.wall = std::min(bestSetter.wall, setter.wall);
            bestSetter.cpu = std::min(bestSetter.cpu, setter.cpu);
            bestClone.wall = std::min(bestClone.wall, clone.wall);
            bestClone.cpu = std::min(bestClone.cpu, clone.cpu);
        }
    }
    const double ratio = bestSetter.wall / bestClone.wall;
    state.counters["setter_us"] = bestSetter.wall * 1e6;
    state.counters["clone_us"] = bestClone.wall * 1e6;
    state.counters["ratio"] = ratio;
    state.counters["cpu_ratio"] = bestSetter.cpu / bestClone.cpu;
    if (ratio > kGateRatio) {
        char figures[200];
        snprintf(figures, sizeof figures,
                 "gate failed: a setter call takes %.2f clones (at most %.1f; processor time of the main thread "
                 "%.2f clones)",
                 ratio, kGateRatio, bestSetter.cpu / bestClone.cpu);
        state.SkipWithError(figures);
    }
}
BENCHMARK(BM_SliderSetterGate)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
