// A data request turned into commands: 550 files with three requests each
// (thumbnail, tags, large image: 1 650 commands appended, then one stable
// sort), the worker paused so that nothing runs, next to the same pushes of
// shared pointers into a std::deque followed by std::stable_sort in the same
// run. Best of the iterations; gate: within 3 x the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "ZbCommandScheduler.h"
#include "ZbFileCommands.h"
#include "ZbMetaCommands.h"

namespace {

constexpr int kFiles = 550;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CreateCommands(benchmark::State& state) {
    XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> files(new std::vector<XpSharedPtr<ZbContents>>);
    for (int i = 0; i < kFiles; ++i)
        files->push_back(XpSharedPtr<ZbContents>(
            new ZbContentsItem(("f" + std::to_string(i) + ".jpg").c_str(), XpSharedPtr<ZbContents>())));
    const std::vector<ZbDataRequest> requests = {{0x103, 4}, {0x104, 3}, {0x105, 2}};
    ZbCommandScheduler scheduler;
    if (scheduler.PauseExecutor() != 0) {
        state.SkipWithError("cannot pause the worker");
        return;
    }
    double bestCreate = 1e9, bestReference = 1e9;
    for (auto _ : state) {
        ZbCommnadCreateCommands command(files, requests, &scheduler, nullptr);
        const auto start = std::chrono::steady_clock::now();
        command.Execute();
        const double create = SecondsSince(start);
        (void)scheduler.Purge();

        // The reference: the same commands made and pushed, one stable sort.
        const auto referenceStart = std::chrono::steady_clock::now();
        std::deque<XpSharedPtr<ZbCommand>> deque;
        for (const XpSharedPtr<ZbContents>& node : *files) {
            for (const ZbDataRequest& request : requests) {
                ZbCommand* made = nullptr;
                if (request.commandType == 0x103) made = new ZbCommandReadThumbnail(node, nullptr);
                else if (request.commandType == 0x104) made = new ZbCommandReadTiffTag(node, nullptr);
                else made = new ZbCommandReadLargeImage(node, nullptr);
                made->SetPriority(request.priority);
                deque.push_back(XpSharedPtr<ZbCommand>(made));
            }
        }
        std::stable_sort(deque.begin(), deque.end(), [](const XpSharedPtr<ZbCommand>& a, const XpSharedPtr<ZbCommand>& b) {
            return a->GetPriority() > b->GetPriority();
        });
        const double reference = SecondsSince(referenceStart);
        benchmark::DoNotOptimize(deque.front().get());
        deque.clear();

        bestCreate = std::min(bestCreate, create);
        bestReference = std::min(bestReference, reference);
        state.SetIterationTime(create);
    }
    scheduler.ResumeExecutor();
    state.counters["create_ms"] = bestCreate * 1e3;
    state.counters["reference_ms"] = bestReference * 1e3;
    state.counters["create_vs_reference"] = bestCreate / bestReference;
}

BENCHMARK(BM_CreateCommands)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
