// Critical section, scoped lock, manual event and semaphore: result codes,
// whole-second timeouts, wake-ups across threads and listener notification.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "XpSyncObject.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A waitable object that locks with a preset result and counts its calls.
class CountingSyncObject : public XpComboSyncObject {
public:
    explicit CountingSyncObject(int lockResult = 0) : m_lockResult(lockResult) {}
    using XpComboSyncObject::Lock;
    int Lock(int timeout) override {
        ++lockCalls;
        lastTimeout = timeout;
        return m_lockResult;
    }
    int Unlock() override {
        ++unlockCalls;
        if (log) log->push_back(name);
        return 0;
    }

    int lockCalls = 0;
    int unlockCalls = 0;
    int lastTimeout = 12345;
    std::vector<std::string>* log = nullptr;
    std::string name;

private:
    int m_lockResult;
};

// A listener whose wake object records every Notify() in a shared log.
struct RecordingListener {
    RecordingListener(const std::string& name, std::vector<std::string>* log) : waiter(&wake, false) {
        wake.name = name;
        wake.log = log;
    }
    CountingSyncObject wake;
    XpMultiWaiterBase waiter;
};

} // namespace

TEST(XpSyncObject, PthreadResultsMapToThreadCodes) {
    struct Case {
        int pthreadResult;
        int code;
    } cases[] = {
        {0, 0},
        {EPERM, 0x8202},
        {EBUSY, 0x8201},
        {ETIMEDOUT, 0x8201},
        {EINVAL, 0x8206},
        {EDEADLK, 0x8200},
        {EAGAIN, 0x8200},
        {ENOMEM, 0x8200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XpMapPthreadResult(c.pthreadResult), c.code) << "errno " << c.pthreadResult;
}

// --- XpCriticalSection ------------------------------------------------------

TEST(XpCriticalSection, TakenTwiceNeedsTwoUnlocksBeforeAnotherThreadGetsIt) {
    XpCriticalSection cs;
    ASSERT_EQ(cs.Lock(), 0);
    {
        XpSingleLock inner(&cs);  // recursive: the owner takes it again
        ASSERT_EQ(inner.GetResult(), 0);
    }
    ASSERT_EQ(cs.Lock(), 0);

    auto tryFromOtherThread = [&cs] {
        int r = -1;
        std::thread t([&] {
            r = cs.TryLock();
            if (r == 0) cs.Unlock();
        });
        t.join();
        return r;
    };
    EXPECT_EQ(tryFromOtherThread(), 0x8201);
    ASSERT_EQ(cs.Unlock(), 0);
    EXPECT_EQ(tryFromOtherThread(), 0x8201) << "one Unlock must not release a section taken twice";
    ASSERT_EQ(cs.Unlock(), 0);
    EXPECT_EQ(tryFromOtherThread(), 0);
}

// Unlocks a section the calling thread does not hold. ThreadSanitizer reports
// that misuse; tools/tsan.supp names this function for the deliberate cases.
__attribute__((noinline)) int UnlockWithoutOwningOnPurpose(XpCriticalSection& cs) { return cs.Unlock(); }

TEST(XpCriticalSection, UnlockByNonOwnerGivesNotOwner) {
    XpCriticalSection cs;
    ASSERT_EQ(cs.Lock(), 0);
    int r = -1;
    std::thread t([&] { r = UnlockWithoutOwningOnPurpose(cs); });
    t.join();
    EXPECT_EQ(r, 0x8202);
    EXPECT_EQ(cs.Unlock(), 0) << "the owner still holds it";
    EXPECT_EQ(UnlockWithoutOwningOnPurpose(cs), 0x8202) << "nobody holds it now";
}

TEST(XpCriticalSection, KeepsThreadsOutOfEachOther) {
    XpCriticalSection cs;
    long counter = 0;  // unsynchronised apart from the section (TSan checks)
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 20000; ++n) {
                XpSingleLock lock(&cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

// --- XpSingleLock -----------------------------------------------------------

TEST(XpSingleLock, NullObjectLocksNothingAndReportsSuccess) {
    XpSingleLock plain(nullptr);
    EXPECT_EQ(plain.GetResult(), 0);
    XpSingleLock timed(nullptr, 1);
    EXPECT_EQ(timed.GetResult(), 0);
}

TEST(XpSingleLock, UnlocksOnlyWhenTheLockSucceeded) {
    struct Case {
        int lockResult;
        int unlocksExpected;
    } cases[] = {{0, 1}, {0x8201, 0}, {0x8206, 0}, {0x8200, 0}};
    for (const Case& c : cases) {
        CountingSyncObject timedObject(c.lockResult);
        CountingSyncObject plainObject(c.lockResult);
        {
            XpSingleLock timed(&timedObject, 3);
            XpSingleLock plain(&plainObject);
            EXPECT_EQ(timed.GetResult(), c.lockResult);
            EXPECT_EQ(plain.GetResult(), c.lockResult);
        }
        EXPECT_EQ(timedObject.lastTimeout, 3) << "the timeout reaches the object";
        EXPECT_EQ(plainObject.lastTimeout, -1) << "the plain form waits for ever";
        EXPECT_EQ(timedObject.lockCalls, 1);
        EXPECT_EQ(timedObject.unlockCalls, c.unlocksExpected) << "lock result " << c.lockResult;
        EXPECT_EQ(plainObject.unlockCalls, c.unlocksExpected) << "lock result " << c.lockResult;
    }
}

TEST(XpSingleLock, TimedOutWaitOnEventLeavesTheEventClear) {
    // Unlock of an event sets it: a guard that unlocked after a timeout
    // would open the event for everybody.
    XpManualEvent event(false);
    {
        XpSingleLock lock(&event, 0);
        EXPECT_EQ(lock.GetResult(), 0x8201);
    }
    EXPECT_EQ(event.TryLock(), 0x8201);
}

// --- XpManualEvent ----------------------------------------------------------

TEST(XpManualEvent, TryLockReflectsTheStateAtOnce) {
    XpManualEvent event(true);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(event.TryLock(), 0) << "stays set, lock " << i;
    EXPECT_EQ(event.Lock(), 0);
    EXPECT_EQ(event.Lock(1), 0);

    // Neither call waits: nothing sets the event, so a wait would never end
    // (and the test would run into its CTest timeout).
    event.SetEvent(false);
    EXPECT_EQ(event.TryLock(), 0x8201);
    EXPECT_EQ(event.Lock(-7), 0x8201) << "negative timeouts other than -1 do not wait";

    EXPECT_EQ(event.Unlock(), 0);
    EXPECT_EQ(event.TryLock(), 0) << "Unlock sets the event";
}

TEST(XpManualEvent, TimedWaitOnClearEventExpiresNotBeforeItsTime) {
    // Timeouts count whole seconds: a wait of t seconds lasts at least t - 1.
    // How much longer it lasts on a busy machine is not the test's business.
    XpManualEvent event(false);
    EXPECT_EQ(event.Lock(1), 0x8201);

    Clock::time_point start = Clock::now();
    EXPECT_EQ(event.Lock(2), 0x8201);
    EXPECT_GT(SecondsSince(start), 0.9);
}

TEST(XpManualEvent, SetEventFromAnotherThreadReleasesEveryWaiter) {
    XpManualEvent event(false);
    std::atomic<int> released{0}, waiting{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            ++waiting;
            if (event.Lock(-1) == 0) ++released;
        });
    // A timed wait: only SetEvent makes it return 0 (its timeout gives 0x8201).
    std::thread timed([&] {
        ++waiting;
        if (event.Lock(3600) == 0) ++released;
    });
    while (waiting.load() < 5) std::this_thread::yield();
    event.SetEvent(true);
    for (auto& t : waiters) t.join();
    timed.join();
    EXPECT_EQ(released.load(), 5);
    EXPECT_EQ(event.TryLock(), 0) << "waits do not reset the event";
}

// --- XpSemaphore ------------------------------------------------------------

TEST(XpSemaphore, BoundDropsExtraUnitsSilently) {
    XpSemaphore sem(0, 1);
    EXPECT_EQ(sem.Unlock(), 0);
    EXPECT_EQ(sem.Unlock(), 0) << "at the bound the unit is dropped without a report";
    EXPECT_EQ(sem.GetCount(), 1u);
    EXPECT_EQ(sem.TryLock(), 0);
    EXPECT_EQ(sem.TryLock(), 0x8201);
}

TEST(XpSemaphore, UnboundedCountsEveryUnit) {
    XpSemaphore sem(0, XpSemaphore::kNoBound);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sem.Unlock(), 0);
    EXPECT_EQ(sem.GetCount(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sem.Lock(0), 0) << "unit " << i;
    EXPECT_EQ(sem.Lock(0), 0x8201);
    EXPECT_EQ(sem.GetCount(), 0u);
}

TEST(XpSemaphore, TimedOutWaitTakesNoUnit) {
    XpSemaphore sem(0);
    EXPECT_EQ(sem.Lock(1), 0x8201);
    EXPECT_EQ(sem.GetCount(), 0u);
}

TEST(XpSemaphore, EachReleasedUnitGoesToExactlyOneWaiter) {
    XpSemaphore sem(0);
    std::atomic<int> taken{0}, waiting{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            ++waiting;
            if (sem.Lock(-1) == 0) ++taken;
        });
    while (waiting.load() < 4) std::this_thread::yield();
    for (int i = 0; i < 3; ++i) sem.Unlock();
    // Three waiters get a unit; the fourth keeps waiting until the last one.
    // The count shows that no unit was handed out twice.
    while (taken.load() < 3) std::this_thread::yield();
    EXPECT_EQ(sem.GetCount(), 0u);
    EXPECT_EQ(sem.TryLock(), 0x8201);
    EXPECT_EQ(taken.load(), 3);
    sem.Unlock();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(taken.load(), 4);
    EXPECT_EQ(sem.GetCount(), 0u);
}

TEST(XpSemaphore, InitialCountOfOneServesAsATimedLock) {
    XpSemaphore sem(1);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 2000; ++n) {
                XpSingleLock lock(&sem, -1);
                ASSERT_EQ(lock.GetResult(), 0);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(sem.GetCount(), 1u);
}

// --- Listeners ----------------------------------------------------------------

TEST(XpComboSyncObject, ListenersAreNotifiedOnceEachInOrder) {
    std::vector<std::string> log;
    RecordingListener a("a", &log), b("b", &log), c("c", &log);
    XpManualEvent event(false);
    event.AddListener(&a.waiter);
    event.AddListener(&b.waiter);
    event.AddListener(&c.waiter);
    event.AddListener(&a.waiter);  // already there: not added twice

    event.SetEvent(true);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));

    log.clear();
    event.SetEvent(false);
    EXPECT_TRUE(log.empty()) << "a reset is not a signal";

    event.RemoveListener(&b.waiter);
    event.RemoveListener(&b.waiter);  // not there any more: no effect
    event.Unlock();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));

    event.RemoveListener(&a.waiter);
    event.RemoveListener(&c.waiter);
}

TEST(XpComboSyncObject, SemaphoreReleaseNotifiesListenersEvenAtTheBound) {
    std::vector<std::string> log;
    RecordingListener a("a", &log);
    XpSemaphore sem(0, 1);
    sem.AddListener(&a.waiter);
    sem.Unlock();
    sem.Unlock();  // dropped, but units are available: waiters are woken again
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(sem.GetCount(), 1u);
    sem.RemoveListener(&a.waiter);
}

TEST(XpComboSyncObject, NotifyReleasesAnUnboundedWakeSemaphore) {
    XpSemaphore wake(0);
    XpMultiWaiterBase waiter(&wake, false);
    XpManualEvent event(false);
    event.AddListener(&waiter);
    std::thread t([&] { event.SetEvent(true); });
    EXPECT_EQ(wake.Lock(30), 0) << "the signal reaches the waiter's wake object";
    t.join();
    event.RemoveListener(&waiter);
}
