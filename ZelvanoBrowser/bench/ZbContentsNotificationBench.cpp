// The browser's notification sender: 100 000 notifications from two posting
// threads to one observer that does nothing, next to a queue of the same
// shape built on std::mutex and std::condition_variable (one item taken and
// delivered per round) in the same run; and the time one Post takes while
// the delivery thread is busy (median and 99th percentile). Each figure is
// the best of the iterations: on a loaded machine the reference swings
// several-fold between runs, so the ratio counts only from a quiet run.
// Gate: the sender within 5 x the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ZbContentsNotificationSender.h"

namespace {

constexpr int kNotifications = 100000;
constexpr int kPosters = 2;

XpSharedPtr<ZbContentsNotification> Make(int code) {
    return XpSharedPtr<ZbContentsNotification>(
        new ZbContentsNotification(zbNotifyDataArrived, 1, XpSharedPtr<ZbContents>(), code));
}

// Counts its calls and tells when the last one has come.
class CountingObserver : public ZbContentsObserver {
public:
    explicit CountingObserver(int expected) : m_expected(expected) {}
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>&) override { Count(); }
    void Count() {
        if (++m_count != m_expected) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    void WaitUntilDone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
    }

private:
    const int m_expected;
    int m_count = 0;  // the delivering thread's only
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts the posting threads, each posting its share through `post`.
template <class Post>
void PostFromThreads(Post post) {
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&post, p] {
            for (int i = 0; i < kNotifications / kPosters; ++i) post(Make(p * kNotifications + i));
        });
    for (std::thread& t : posters) t.join();
}

double SenderSeconds() {
    ZbContentsNotificationSender sender;
    CountingObserver observer(kNotifications);
    sender.AddObserver(&observer);
    const auto start = std::chrono::steady_clock::now();
    PostFromThreads([&sender](const XpSharedPtr<ZbContentsNotification>& n) { sender.Post(n); });
    observer.WaitUntilDone();
    const double seconds = SecondsSince(start);
    sender.RemoveObserver(&observer);
    return seconds;
}

// The reference: the same queue and delivery with the standard library.
double ReferenceSeconds() {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<XpSharedPtr<ZbContentsNotification>> queue;
    CountingObserver observer(kNotifications);
    std::thread consumer([&] {
        for (int delivered = 0; delivered < kNotifications; ++delivered) {
            XpSharedPtr<ZbContentsNotification> n;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return !queue.empty(); });
                n = queue.front();
                queue.pop_front();
            }
            observer.OnContentsNotification(n);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    PostFromThreads([&](const XpSharedPtr<ZbContentsNotification>& n) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(n);
        }
        ready.notify_one();
    });
    observer.WaitUntilDone();
    const double seconds = SecondsSince(start);
    consumer.join();
    return seconds;
}

void BM_SenderDelivery(benchmark::State& state) {
    double bestSender = 1e9, bestReference = 1e9;
    for (auto _ : state) {
        const double sender = SenderSeconds();
        const double reference = ReferenceSeconds();
        bestSender = std::min(bestSender, sender);
        bestReference = std::min(bestReference, reference);
        state.SetIterationTime(sender);
    }
    state.counters["sender_ms"] = bestSender * 1e3;
    state.counters["reference_ms"] = bestReference * 1e3;
    state.counters["sender_vs_reference"] = bestSender / bestReference;
}

// Keeps the delivery thread busy: a little work per notification.
class BusyObserver : public ZbContentsObserver {
public:
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& n) override {
        unsigned value = static_cast<unsigned>(n->GetCode());
        for (int i = 0; i < 2000; ++i) value = value * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(value);
    }
};

void BM_PostLatencyWhileDelivering(benchmark::State& state) {
    constexpr int kPosts = 20000;
    double bestMedian = 1e9, bestP99 = 1e9;
    for (auto _ : state) {
        BusyObserver observer;
        std::vector<double> nanoseconds;
        nanoseconds.reserve(kPosts);
        {
            ZbContentsNotificationSender sender;
            sender.AddObserver(&observer);
            const auto all = std::chrono::steady_clock::now();
            for (int i = 0; i < kPosts; ++i) {
                XpSharedPtr<ZbContentsNotification> n = Make(i);
                const auto start = std::chrono::steady_clock::now();
                sender.Post(n);
                nanoseconds.push_back(SecondsSince(start) * 1e9);
            }
            state.SetIterationTime(SecondsSince(all));
            // Destruction drops what is still queued.
        }
        std::sort(nanoseconds.begin(), nanoseconds.end());
        bestMedian = std::min(bestMedian, nanoseconds[nanoseconds.size() / 2]);
        bestP99 = std::min(bestP99, nanoseconds[nanoseconds.size() * 99 / 100]);
    }
    state.counters["post_median_ns"] = bestMedian;
    state.counters["post_p99_ns"] = bestP99;
}

} // namespace

BENCHMARK(BM_SenderDelivery)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostLatencyWhileDelivering)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
