// Delivery rate of the notification manager: 100 000 internal notifications
// to 10 observers, next to 100 000 semaphore hand-offs between two threads in
// the same run (the cost of one thread waking another, which every delivery
// pays at least once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "XpSyncObject.h"
#include "ZfNotificationManager.h"

namespace {

constexpr int kNotifications = 100000;
constexpr int kObservers = 10;

class CountingObserver : public IZfNotificationObserver {
public:
    explicit CountingObserver(bool signals) : m_signals(signals) {}
    int OnNotification(XpSharedPtr<ZfNotification>) override {
        // The test is for equality, so only the call that brings the count to 100000 takes the
        // lock; the earlier ones cost just an increment.
        if (++m_count == kNotifications && m_signals) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        }
        return 0;
    }
    void WaitUntilDone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers a last delivery that comes before the wait begins: m_done is
        // already set and the wait returns at once.
        m_changed.wait(lock, [this] { return m_done; });
    }

private:
    bool m_signals;
    int m_count = 0;  // only the ordinary dispatcher counts
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Uses a new manager and new observers on each call, so every count starts at zero. The time runs
// from the first Post to the last delivery and leaves out registration and removal.
double DeliverySeconds() {
    ZfNotificationManager manager;
    std::vector<std::unique_ptr<CountingObserver>> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.push_back(std::make_unique<CountingObserver>(i == 0));  // the first is asked last
        manager.AddObserver(observers.back().get());
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kNotifications; ++i)
        manager.Post(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
            XpSharedPtr<ZfDocument>(), zfNotifyImageUpdated, XpSharedPtr<ZfObject>(), false, true)));
    observers.front()->WaitUntilDone();
    const double seconds = SecondsSince(start);
    // The manager was given plain pointers and, being declared first, outlives the observers, so
    // they are removed while they still exist.
    for (auto& o : observers) (void)manager.RemoveObserver(o.get());
    return seconds;
}

double HandOffSeconds() {
    // Both semaphores start at zero, so the threads strictly alternate: each round is one wake of
    // the partner and one wake back.
    XpSemaphore ping(0, XpSemaphore::kNoBound), pong(0, XpSemaphore::kNoBound);
    std::thread partner([&] {
        for (int i = 0; i < kNotifications; ++i) {
            if (ping.Lock(-1) != 0) break;
            pong.Unlock();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kNotifications; ++i) {
        ping.Unlock();
        if (pong.Lock(-1) != 0) break;
    }
    const double seconds = SecondsSince(start);
    partner.join();
    return seconds;
}

void BM_NotificationDelivery(benchmark::State& state) {
    double delivery = 0, handOff = 0;
    for (auto _ : state) {
        // Each iteration overwrites both figures, so the counters describe the last one.
        delivery = DeliverySeconds();
        handOff = HandOffSeconds();
        state.SetIterationTime(delivery);
    }
    // Counts notifications, not observer calls: 0.5 s gives 200000 per second, though ten
    // observers were called for each.
    state.counters["deliveries_per_s"] = kNotifications / delivery;
    state.counters["handoffs_per_s"] = kNotifications / handOff;
    // Above 1, a notification to all observers costs less than one semaphore round; 0.5 s against
    // 1 s gives 2.
    state.counters["delivery_vs_handoff"] = handOff / delivery;
}

} // namespace

BENCHMARK(BM_NotificationDelivery)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
