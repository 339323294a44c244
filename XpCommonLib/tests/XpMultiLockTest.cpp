// Waits for one or all of several objects: which object is taken, wake-ups by
// releases from other threads, timeouts, what the destructor gives back, and
// that the waiter leaves no registration behind (a later signal would reach a
// destroyed waiter; ASan shows it).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "XpMultiLock.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `release` on another thread after a short delay.
class ReleaseLater {
public:
    template <class F>
    explicit ReleaseLater(F release) : m_thread([release] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          release();
      }) {}
    ~ReleaseLater() { m_thread.join(); }

private:
    std::thread m_thread;
};

} // namespace

TEST(XpMultiLockOne, TakesTheAvailableSemaphoreAtOnce) {
    XpSemaphore wake(0);
    XpSemaphore sem(1);
    XpManualEvent event(false);
    Clock::time_point start = Clock::now();
    XpMultiLockOne waiter(false, &sem, &event, &wake, -1);
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_EQ(waiter.GetResult(), 0);
    EXPECT_EQ(waiter.GetLockedIndex(), 0);
    EXPECT_EQ(sem.GetCount(), 0u);
}

TEST(XpMultiLockOne, BothAvailableTakesTheFirstOnly) {
    XpSemaphore wake(0);
    XpSemaphore first(1), second(1);
    {
        XpMultiLockOne waiter(false, std::vector<XpComboSyncObject*>{&first, &second}, &wake, 0);
        EXPECT_EQ(waiter.GetLockedIndex(), 0);
    }
    EXPECT_EQ(first.GetCount(), 0u);
    EXPECT_EQ(second.GetCount(), 1u);
}

TEST(XpMultiLockOne, SleepsUntilEitherIsReleased) {
    struct Case {
        int released;
    } cases[] = {{0}, {1}};
    for (const Case& c : cases) {
        XpSemaphore wake(0);
        XpSemaphore sem(0);
        XpManualEvent event(false);
        {
            ReleaseLater later([&] {
                if (c.released == 0)
                    sem.Unlock();
                else
                    event.SetEvent(true);
            });
            XpMultiLockOne waiter(false, &sem, &event, &wake, -1);
            EXPECT_EQ(waiter.GetResult(), 0);
            EXPECT_EQ(waiter.GetLockedIndex(), c.released);
        }
        EXPECT_EQ(sem.GetCount(), 0u);
        // Signals after the wait must not reach the gone waiter.
        sem.Unlock();
        event.SetEvent(true);
    }
}

TEST(XpMultiLockOne, TimeoutWithNothingAvailable) {
    XpSemaphore wake(0);
    XpSemaphore sem(0);
    XpManualEvent event(false);
    Clock::time_point start = Clock::now();
    XpMultiLockOne waiter(true, &sem, &event, &wake, 1);
    EXPECT_LT(SecondsSince(start), 1.5);
    EXPECT_EQ(waiter.GetResult(), 0x8201);
    EXPECT_EQ(waiter.GetLockedIndex(), -1);
}

TEST(XpMultiLockOne, DestructorGivesBackOnlyWhenAsked) {
    XpSemaphore wake(0);
    for (bool unlockOnDestroy : {false, true}) {
        XpSemaphore sem(1);
        XpManualEvent event(false);
        { XpMultiLockOne waiter(unlockOnDestroy, &sem, &event, &wake, 0); }
        EXPECT_EQ(sem.GetCount(), unlockOnDestroy ? 1u : 0u) << unlockOnDestroy;
    }
}

TEST(XpMultiLockOne, RefusesUnusableArguments) {
    XpSemaphore wake(0);
    XpSemaphore sem(1);
    struct Case {
        const char* what;
        std::vector<XpComboSyncObject*> objects;
        XpComboSyncObject* wake;
    } cases[] = {
        {"no wake object", {&sem}, nullptr},
        {"wake object watched too", {&sem, &wake}, &wake},
        {"null object", {&sem, nullptr}, &wake},
    };
    for (const Case& c : cases) {
        XpMultiLockOne one(false, c.objects, c.wake, 0);
        EXPECT_EQ(one.GetResult(), 0x8206) << c.what;
        EXPECT_EQ(one.GetLockedIndex(), -1) << c.what;
        XpMultiLockAll all(false, c.objects, c.wake, 0);
        EXPECT_EQ(all.GetResult(), 0x8206) << c.what;
        EXPECT_TRUE(all.GetLockedIndices().empty()) << c.what;
        EXPECT_EQ(sem.GetCount(), 1u) << c.what << ": nothing taken";
    }
}

TEST(XpMultiLockAll, TakesAllWhenReleasedOneByOne) {
    XpSemaphore wake(0);
    XpSemaphore a(0), b(0), c(0);
    {
        std::thread releaser([&] {
            for (XpSemaphore* s : {&b, &a, &c}) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                s->Unlock();
            }
        });
        XpMultiLockAll waiter(true, std::vector<XpComboSyncObject*>{&a, &b, &c}, &wake, -1);
        releaser.join();
        EXPECT_EQ(waiter.GetResult(), 0);
        EXPECT_EQ(waiter.GetLockedIndices(), (std::vector<int>{1, 0, 2}));
        EXPECT_EQ(a.GetCount() + b.GetCount() + c.GetCount(), 0u);
    }
    EXPECT_EQ(a.GetCount(), 1u) << "the destructor gives every object back";
    EXPECT_EQ(b.GetCount(), 1u);
    EXPECT_EQ(c.GetCount(), 1u);
}

TEST(XpMultiLockAll, TimeoutKeepsWhatWasTaken) {
    XpSemaphore wake(0);
    XpSemaphore available(1), missing(0);
    {
        Clock::time_point start = Clock::now();
        XpMultiLockAll waiter(false, &available, &missing, &wake, 1);
        EXPECT_LT(SecondsSince(start), 1.5);
        EXPECT_EQ(waiter.GetResult(), 0x8201);
        EXPECT_EQ(waiter.GetLockedIndices(), (std::vector<int>{0}));
        EXPECT_EQ(available.GetCount(), 0u);
    }
    EXPECT_EQ(available.GetCount(), 0u) << "kept: the caller releases it";
    missing.Unlock();  // must not reach the gone waiter
}

TEST(XpMultiLockOne, WorkerLoopGetsEveryJobAndTheStop) {
    // The framework's worker pattern: a job semaphore and a stop event.
    XpSemaphore jobs(0);
    XpManualEvent stop(false);
    int handled = 0;
    std::thread worker([&] {
        XpSemaphore wake(0);
        for (;;) {
            XpMultiLockOne waiter(false, &jobs, &stop, &wake, -1);
            if (waiter.GetLockedIndex() != 0) break;
            ++handled;
        }
    });
    for (int i = 0; i < 200; ++i) {
        jobs.Unlock();
        if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (jobs.GetCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.SetEvent(true);
    worker.join();
    EXPECT_EQ(handled, 200);
}
