// Helper threads: every helper takes a job at the same time as its caller,
// one job at a time (a second caller is refused, and served after Finish),
// nothing runs a job once Finish has returned, and a set without helpers
// takes no job.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "XpHelperThreads.h"

namespace {

// A job that each helper enters and then waits in until the test opens the
// gate; the test can wait until a number of helpers are inside.
class Gate {
public:
    void Enter() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_threads.insert(pthread_self());
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void WaitInside(int count) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_inside >= count; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    std::set<pthread_t> Threads() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<pthread_t> m_threads;
    int m_inside = 0;
    bool m_open = false;
};

} // namespace

TEST(XpHelperThreads, EveryHelperTakesTheJobWhileTheCallerGoesOn) {
    XpHelperThreads helpers(3);
    ASSERT_EQ(3, helpers.GetCount());
    Gate gate;
    ASSERT_TRUE(helpers.Start([&gate] { gate.Enter(); }));
    // All three are inside at once, and none of them is this thread.
    gate.WaitInside(3);
    const std::set<pthread_t> threads = gate.Threads();
    EXPECT_EQ(3u, threads.size());
    EXPECT_EQ(0u, threads.count(pthread_self()));
    gate.Open();
    helpers.Finish();
}

TEST(XpHelperThreads, OneJobAtATimeAndTheNextAfterFinish) {
    XpHelperThreads helpers(2);
    Gate gate;
    ASSERT_TRUE(helpers.Start([&gate] { gate.Enter(); }));
    gate.WaitInside(2);
    std::atomic<int> refusedRuns{0};
    EXPECT_FALSE(helpers.Start([&refusedRuns] { ++refusedRuns; })) << "the helpers are busy";
    gate.Open();
    helpers.Finish();
    EXPECT_EQ(0, refusedRuns.load());

    // The same helpers serve job after job.
    for (int round = 0; round < 50; ++round) {
        Gate next;
        ASSERT_TRUE(helpers.Start([&next] { next.Enter(); })) << "round " << round;
        next.WaitInside(2);
        next.Open();
        helpers.Finish();
    }
}

TEST(XpHelperThreads, NoHelperIsInsideAJobOnceFinishHasReturned) {
    XpHelperThreads helpers(4);
    for (int round = 0; round < 200; ++round) {
        // Lives on this frame only: a helper still in it after Finish would
        // touch a dead object (the address sanitizer sees that too).
        std::atomic<int> inside{0}, ran{0};
        ASSERT_TRUE(helpers.Start([&] {
            ++inside;
            ++ran;
            for (volatile int i = 0; i < 1000; ++i) {
            }
            --inside;
        }));
        helpers.Finish();  // at once: helpers that have not woken yet skip the job
        EXPECT_EQ(0, inside.load()) << "round " << round;
        EXPECT_LE(ran.load(), 4) << "round " << round;
    }
}

TEST(XpHelperThreads, WithoutHelpersNoJobIsTaken) {
    for (int count : {0, -1}) {
        XpHelperThreads none(count);
        EXPECT_EQ(0, none.GetCount());
        EXPECT_FALSE(none.Start([] {}));
        none.Finish();  // harmless without a job
    }
    XpHelperThreads helpers(1);
    EXPECT_FALSE(helpers.Start(std::function<void()>())) << "an empty job";
    ASSERT_TRUE(helpers.Start([] {}));
    helpers.Finish();
}
