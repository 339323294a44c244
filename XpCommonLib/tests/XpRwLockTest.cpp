// Read-write locks: timeouts that restore the counts, writers first,
// re-entry of the writer, upgrade and read-under-write of XpRwLockEx, and a
// bounded stress run in which no reader may see a writer inside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "XpRwLock.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls `done` until it holds. No deadline of its own: a state that never
// comes runs into the test's CTest timeout instead of failing on a slow
// machine.
bool Eventually(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// A thread that takes a read lock and holds it until released.
template <class RwLock>
class HeldReader {
public:
    explicit HeldReader(RwLock& lock, int timeout = -1) : m_lock(lock) {
        m_thread = std::thread([this, timeout] {
            m_result = m_lock.LockRead(timeout);
            m_entered = true;
            m_release.Lock(-1);
            if (m_result == 0) m_lock.Unlock();
        });
    }
    ~HeldReader() {
        m_release.SetEvent(true);
        m_thread.join();
    }
    bool Entered() const { return m_entered; }
    int Result() const { return m_result; }
    bool WaitEntered() {
        return Eventually([this] { return Entered(); });
    }

private:
    RwLock& m_lock;
    XpManualEvent m_release{false};
    std::atomic<bool> m_entered{false};
    std::atomic<int> m_result{-1};
    std::thread m_thread;
};

// Runs `attempt` on another thread and returns its result.
int OnOtherThread(const std::function<int()>& attempt) {
    int r = -1;
    std::thread t([&] { r = attempt(); });
    t.join();
    return r;
}

} // namespace

TEST(XpRwLock, TimedOutWriterRestoresTheCountsAndLetsWaitingReadersIn) {
    XpRwLock lock;
    HeldReader<XpRwLock> r1(lock), r2(lock);
    ASSERT_TRUE(r1.WaitEntered());
    ASSERT_TRUE(r2.WaitEntered());

    // Timeouts count whole seconds of the monotonic clock: a wait of 2 s lasts
    // at least 1 s, time for the late reader to queue up behind the writer.
    // (That a waiting writer keeps new readers out is checked without a
    // timeout in TryLockReadWhileAWriterWaitsFailsAtOnce.)
    int writerResult = -1;
    std::atomic<bool> writerDone{false};
    Clock::time_point start = Clock::now();
    std::thread writer([&] {
        writerResult = lock.Lock(2);
        writerDone = true;
    });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaitingWriters() == 1 || writerDone.load(); }));
    HeldReader<XpRwLock> late(lock, 3600);  // arrives while the writer waits
    writer.join();

    EXPECT_EQ(writerResult, 0x8201);
    EXPECT_GT(SecondsSince(start), 0.9) << "not before its time";
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
    EXPECT_EQ(lock.GetWriteCount(), 0);
    // The late reader goes in although neither reader has let go.
    EXPECT_TRUE(late.WaitEntered());
    EXPECT_EQ(late.Result(), 0);
    EXPECT_EQ(lock.GetReadCount(), 3);
}

TEST(XpRwLock, OwnerReentersAndReadersWaitForTheLastRelease) {
    XpRwLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(0), 0);
    ASSERT_EQ(lock.TryLock(), 0);
    EXPECT_EQ(lock.GetWriteCount(), 3);

    auto tryRead = [&lock] {
        return OnOtherThread([&lock] {
            int r = lock.TryLockRead();
            if (r == 0) lock.Unlock();
            return r;
        });
    };
    EXPECT_EQ(OnOtherThread([&lock] { return lock.TryLock(); }), 0x8201) << "another writer waits";
    for (int level = 3; level > 1; --level) {
        EXPECT_EQ(tryRead(), 0x8201) << level << " levels held";
        EXPECT_EQ(lock.Unlock(), 0);
    }
    EXPECT_EQ(tryRead(), 0x8201) << "one level held";
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(tryRead(), 0);
    EXPECT_EQ(lock.GetWriteCount(), 0);
}

TEST(XpRwLock, BlockedReaderEntersWhenTheWriterLeaves) {
    XpRwLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    HeldReader<XpRwLock> reader(lock);
    // No reader gets past a held write lock; the blocked reader has not
    // entered (checked without waiting: the check can fail only when the
    // lock lets it in).
    EXPECT_EQ(OnOtherThread([&lock] { return lock.TryLockRead(); }), 0x8201);
    EXPECT_FALSE(reader.Entered());
    lock.Unlock();
    EXPECT_TRUE(reader.WaitEntered());
    EXPECT_EQ(reader.Result(), 0);
}

TEST(XpRwLock, TryLockReadWhileAWriterWaitsFailsAtOnce) {
    XpRwLock lock;
    auto reader = std::make_unique<HeldReader<XpRwLock>>(lock);
    ASSERT_TRUE(reader->WaitEntered());
    int writerResult = -1;
    std::thread writer([&] {
        writerResult = lock.Lock(-1);
        lock.Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaitingWriters() == 1; }));

    EXPECT_EQ(lock.TryLockRead(), 0x8201);
    EXPECT_EQ(lock.GetReadCount(), 1);

    reader.reset();  // the reader lets go: the writer gets in
    writer.join();
    EXPECT_EQ(writerResult, 0);
    EXPECT_EQ(lock.GetReadCount(), 0);
    EXPECT_EQ(lock.TryLockRead(), 0);
    lock.Unlock();
}

TEST(XpRwLock, UnlockWithoutALevelNeverGoesBelowZero) {
    XpRwLock lock;
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(lock.GetReadCount(), 0);
    EXPECT_EQ(lock.TryLock(), 0) << "the lock is still free";
    EXPECT_EQ(lock.Unlock(), 0);
}

TEST(XpRwLockEx, OnlyReaderUpgradesAtOnce) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.LockRead(0), 0);
    ASSERT_EQ(lock.LockRead(0), 0);  // two levels, one entry
    EXPECT_EQ(lock.GetReaderEntryCount(), 1);
    EXPECT_EQ(lock.TryLock(), 0) << "the only reader may take the write lock";
    EXPECT_EQ(OnOtherThread([&lock] { return lock.TryLockRead(); }), 0x8201);

    EXPECT_EQ(lock.Unlock(), 0);  // the write level first
    EXPECT_EQ(lock.GetWriteCount(), 0);
    EXPECT_EQ(lock.GetReaderEntryCount(), 1);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetReaderEntryCount(), 0);
    EXPECT_EQ(OnOtherThread([&lock] {
                  int r = lock.TryLock();
                  if (r == 0) lock.Unlock();
                  return r;
              }),
              0);
}

TEST(XpRwLockEx, SecondReaderMakesTheUpgradeWait) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.LockRead(0), 0);
    {
        HeldReader<XpRwLockEx> other(lock);
        ASSERT_TRUE(other.WaitEntered());
        EXPECT_EQ(lock.GetReaderEntryCount(), 2);
        EXPECT_EQ(lock.TryLock(), 0x8201);
        EXPECT_EQ(lock.GetWaitingWriters(), 0) << "the timed-out writer gave its place back";
    }
    // The other reader has gone: the upgrade goes through.
    EXPECT_EQ(lock.Lock(5), 0);
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetReaderEntryCount(), 0);
}

TEST(XpRwLockEx, ReadUnderWriteIsAnotherWriteLevel) {
    XpRwLockEx lock;
    ASSERT_EQ(lock.Lock(), 0);
    EXPECT_EQ(lock.LockRead(0), 0);
    EXPECT_EQ(lock.GetWriteCount(), 2);
    EXPECT_EQ(lock.GetReaderEntryCount(), 0);
    auto tryRead = [&lock] {
        return OnOtherThread([&lock] {
            int r = lock.TryLockRead();
            if (r == 0) lock.Unlock();
            return r;
        });
    };
    lock.Unlock();
    EXPECT_EQ(tryRead(), 0x8201);
    lock.Unlock();
    EXPECT_EQ(tryRead(), 0);
}

TEST(XpRwLockEx, WaitingWriterKeepsNewReadersOut) {
    XpRwLockEx lock;
    auto reader = std::make_unique<HeldReader<XpRwLockEx>>(lock);
    ASSERT_TRUE(reader->WaitEntered());
    int writerResult = -1;
    std::thread writer([&] {
        writerResult = lock.Lock(-1);
        if (writerResult == 0) lock.Unlock();
    });
    ASSERT_TRUE(Eventually([&] { return lock.GetWaitingWriters() == 1; }));
    EXPECT_EQ(lock.TryLockRead(), 0x8201);
    reader.reset();
    writer.join();
    EXPECT_EQ(writerResult, 0);
    EXPECT_EQ(lock.TryLockRead(), 0);
    lock.Unlock();
}

template <class RwLock>
class RwLockStress : public ::testing::Test {};
using RwLockTypes = ::testing::Types<XpRwLock, XpRwLockEx>;
TYPED_TEST_SUITE(RwLockStress, RwLockTypes);

TYPED_TEST(RwLockStress, NoReaderEverSeesAWriterInside) {
    TypeParam lock;
    // The record: a writer makes both halves equal again before it leaves.
    long first = 0, second = 0;
    std::atomic<int> writersInside{0}, readersInside{0};
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < 400; ++i) {
                if (lock.Lock(-1) != 0) {
                    ++faults;
                    continue;
                }
                if (++writersInside != 1 || readersInside.load() != 0) ++faults;
                ++first;
                std::this_thread::yield();
                ++second;
                --writersInside;
                lock.Unlock();
            }
        });
    for (int r = 0; r < 4; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < 1500; ++i) {
                if (lock.LockRead(-1) != 0) {
                    ++faults;
                    continue;
                }
                ++readersInside;
                if (writersInside.load() != 0 || first != second) ++faults;
                --readersInside;
                lock.Unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(first, 800);
    EXPECT_EQ(second, 800);
}
