// The browser's command scheduler: 100 000 commands that do nothing,
// scheduled from one thread and executed by the worker, next to a
// single-worker queue of the same shape built on std::mutex and
// std::condition_variable (polymorphic commands on the heap, one taken and
// executed per round) in the same run. Gate: the scheduler within 5 x the
// reference. Each figure is the best of the iterations: on a loaded machine
// the reference swings several-fold between runs.
//
// Also reported: hurrying up the commands of 24 nodes in a queue of 1 650
// (550 nodes with three commands each, as a folder's worth of thumbnail,
// tag and large-image requests), and inserting a command at the front of a
// queue of 1 650.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZbCommandQueue.h"
#include "ZbCommandScheduler.h"

namespace {

constexpr int kCommands = 100000;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts the commands run and tells when the last one has.
class Finish {
public:
    void Reset(int expected) {
        m_expected = expected;
        m_count = 0;
        m_done = false;
    }
    void Count() {
        if (++m_count != m_expected) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
    }

private:
    int m_expected = 0;
    int m_count = 0;  // the worker's only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

class NoOpCommand : public ZbCommand {
public:
    explicit NoOpCommand(Finish* finish) : ZbCommand(zbCommandReadThumbnail, 3, 1), m_pFinish(finish) {}
    void Execute() override { m_pFinish->Count(); }

private:
    Finish* m_pFinish;
};

// Both timed loops stay out of line, so an instruction profile
// (valgrind --tool=callgrind --toggle-collect=...) can tell them apart.
__attribute__((noinline)) double SchedulerSeconds(ZbCommandScheduler& scheduler, Finish& finish) {
    finish.Reset(kCommands);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCommands; ++i)
        (void)scheduler.Schedule(XpSharedPtr<ZbCommand>(new NoOpCommand(&finish)), true);
    finish.Wait();
    return SecondsSince(start);
}

// The reference: the same work on a standard single-worker queue.
class Task {
public:
    explicit Task(Finish* finish) : m_pFinish(finish) {}
    virtual ~Task() = default;
    virtual void Run() { m_pFinish->Count(); }

private:
    Finish* m_pFinish;
};

class ReferenceQueue {
public:
    ReferenceQueue() : m_worker([this] { Serve(); }) {}
    ~ReferenceQueue() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_ready.notify_one();
        m_worker.join();
    }
    void Push(std::unique_ptr<Task> task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_ready.notify_one();
    }

private:
    void Serve() {
        for (;;) {
            std::unique_ptr<Task> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return m_ending || !m_queue.empty(); });
                if (m_ending) return;
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            task->Run();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::unique_ptr<Task>> m_queue;
    bool m_ending = false;
    std::thread m_worker;
};

__attribute__((noinline)) double ReferenceSeconds(ReferenceQueue& queue, Finish& finish) {
    finish.Reset(kCommands);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCommands; ++i) queue.Push(std::unique_ptr<Task>(new Task(&finish)));
    finish.Wait();
    return SecondsSince(start);
}

void BM_ScheduleAndExecute(benchmark::State& state) {
    ZbCommandScheduler scheduler;
    ReferenceQueue reference;
    Finish schedulerFinish, referenceFinish;
    double bestScheduler = 1e9, bestReference = 1e9;
    for (auto _ : state) {
        const double ours = SchedulerSeconds(scheduler, schedulerFinish);
        const double theirs = ReferenceSeconds(reference, referenceFinish);
        bestScheduler = std::min(bestScheduler, ours);
        bestReference = std::min(bestReference, theirs);
        state.SetIterationTime(ours);
    }
    state.counters["scheduler_ms"] = bestScheduler * 1e3;
    state.counters["reference_ms"] = bestReference * 1e3;
    state.counters["scheduler_vs_reference"] = bestScheduler / bestReference;
}

// ---- queue operations over a folder's worth of commands ----

constexpr int kNodes = 550;
constexpr int kHurried = 24;

class FileCommand : public ZbCommandAboutContents {
public:
    FileCommand(int type, int priority, const XpSharedPtr<ZbContents>& node)
        : ZbCommandAboutContents(type, priority, 1, node) {}
    void Execute() override {}
};

std::vector<XpSharedPtr<ZbContents>> MakeNodes() {
    std::vector<XpSharedPtr<ZbContents>> nodes;
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(XpSharedPtr<ZbContents>(
            new ZbContentsItem(("IMG_" + std::to_string(i) + ".wjx").c_str(), XpSharedPtr<ZbContents>())));
    return nodes;
}

// What a view's request for every cell queues: all thumbnails, then all
// tags, then all large images.
void Fill(ZbCommandQueue& queue, const std::vector<XpSharedPtr<ZbContents>>& nodes) {
    const int requests[3][2] = {{zbCommandReadThumbnail, 4}, {zbCommandReadTiffTag, 3}, {zbCommandReadLargeImage, 2}};
    for (const auto& request : requests)
        for (const XpSharedPtr<ZbContents>& node : nodes)
            queue.Push(XpSharedPtr<ZbCommand>(new FileCommand(request[0], request[1], node)), false);
    queue.Sort();
}

void BM_HurryUp24Of1650(benchmark::State& state) {
    const std::vector<XpSharedPtr<ZbContents>> nodes = MakeNodes();
    // The cells in view: a block from the middle of the folder.
    XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> visible(
        new std::vector<XpSharedPtr<ZbContents>>(nodes.begin() + 300, nodes.begin() + 300 + kHurried));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ZbCommandQueue> queue(new ZbCommandQueue);
        Fill(*queue, nodes);
        state.ResumeTiming();
        queue->HurryUp(visible, 0);
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
}

void BM_FrontInsertInto1650(benchmark::State& state) {
    const std::vector<XpSharedPtr<ZbContents>> nodes = MakeNodes();
    ZbCommandQueue queue;
    Fill(queue, nodes);
    const XpSharedPtr<ZbContents> changed = nodes[kNodes / 2];
    for (auto _ : state) {
        // As a changed file's information read: priority 3, at the front,
        // i.e. behind the thumbnails and the tags.
        queue.Push(XpSharedPtr<ZbCommand>(new FileCommand(zbCommandReadFileInfo, 3, changed)), true);
        state.PauseTiming();
        queue.Cancel(changed, zbCommandReadFileInfo);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ScheduleAndExecute)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HurryUp24Of1650)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontInsertInto1650)->Unit(benchmark::kMicrosecond);
