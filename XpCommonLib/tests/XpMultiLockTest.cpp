// Waits for one or all of several objects: which object is taken, wake-ups by
// releases from other threads, timeouts, what the destructor gives back, and
// that the waiter leaves no registration behind (a later signal would reach a
// destroyed waiter; ASan shows it).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "XpMultiLock.h"

namespace {

// A wake object that counts how often the waiter went to sleep on it: the
// handshake that tells another thread the waiter found nothing and sleeps.
class CountingWake : public XpSemaphore {
public:
    using XpSemaphore::Lock;
    int Lock(int timeout) override {
        ++sleeps;
        return XpSemaphore::Lock(timeout);
    }
    // Returns once the waiter has gone to sleep at least `n` times.
    void WaitForSleep(int n) const {
        while (sleeps.load() < n) std::this_thread::yield();
    }
    std::atomic<int> sleeps{0};
};

// Runs `release` on another thread once the waiter sleeps on `wake`.
class ReleaseWhenAsleep {
public:
    ReleaseWhenAsleep(const CountingWake& wake, const std::function<void()>& release)
        : m_thread([&wake, release] {
              wake.WaitForSleep(1);
              release();
          }) {}
    ~ReleaseWhenAsleep() { m_thread.join(); }

private:
    std::thread m_thread;
};

} // namespace

TEST(XpMultiLockOne, TakesTheAvailableSemaphoreAtOnce) {
    CountingWake wake;
    XpSemaphore sem(1);
    XpManualEvent event(false);
    XpMultiLockOne waiter(false, &sem, &event, &wake, -1);
    EXPECT_EQ(wake.sleeps.load(), 0) << "taken without sleeping";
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
        CountingWake wake;
        XpSemaphore sem(0);
        XpManualEvent event(false);
        {
            ReleaseWhenAsleep later(wake, [&] {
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
    CountingWake wake;
    XpSemaphore sem(0);
    XpManualEvent event(false);
    XpMultiLockOne waiter(true, &sem, &event, &wake, 1);
    EXPECT_EQ(wake.sleeps.load(), 1) << "one sleep, ended by its timeout";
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
    CountingWake wake;
    XpSemaphore a(0), b(0), c(0);
    {
        // Each object is released only after the waiter went back to sleep,
        // so it takes them in the order of release.
        std::thread releaser([&] {
            int sleeps = 0;
            for (XpSemaphore* s : {&b, &a, &c}) {
                wake.WaitForSleep(++sleeps);
                sleeps = wake.sleeps.load();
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
    CountingWake wake;
    XpSemaphore available(1), missing(0);
    {
        XpMultiLockAll waiter(false, &available, &missing, &wake, 1);
        EXPECT_EQ(wake.sleeps.load(), 1);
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
    // Batches of 50; the next batch comes once the worker took the last.
    for (int i = 0; i < 200; ++i) {
        jobs.Unlock();
        if (i % 50 == 49)
            while (jobs.GetCount() != 0) std::this_thread::yield();
    }
    stop.SetEvent(true);
    worker.join();
    EXPECT_EQ(handled, 200);
}
