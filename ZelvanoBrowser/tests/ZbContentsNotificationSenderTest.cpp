// The browser's notification sender: delivery order and exclusivity with two
// posting threads, double registration, unregistering while a delivery is
// held and from inside handlers, destruction with a full queue while a
// delivery is held, and the delivery thread's scheduling. Also what the
// enumeration notifications carry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "XpStress.h"
#include "XpTestSupport.h"
#include "ZbContentsNotificationSender.h"
#include "ZbTestKit.h"

// Lets the tests see when the sender's destruction has begun.
class ZbContentsNotificationSenderPeer {
public:
    // Waits until the destructor has told the delivery thread to end.
    static bool WaitForEnd(ZbContentsNotificationSender& sender) {
        return sender.m_deadThreadEvent.Lock(zbtest::kWaitGuardSeconds) == 0;
    }
};

namespace {

using zbtest::ContentsRecord;
using zbtest::kWaitGuardSeconds;
using zbtest::RecordingContentsObserver;

XpSharedPtr<ZbContentsNotification> Data(int code) {
    return XpSharedPtr<ZbContentsNotification>(
        new ZbContentsNotification(zbNotifyDataArrived, 1, XpSharedPtr<ZbContents>(), code));
}

// A gate that a handler waits at until the test opens it.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    [[nodiscard]] bool WaitOpen() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(kWaitGuardSeconds), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

xptest::Watchdog Guard(const char* what) { return xptest::Watchdog(std::chrono::seconds(kWaitGuardSeconds), what); }

TEST(ZbContentsNotificationSenderTest, EveryObserverGetsEveryPostOneAtATimeInOneOrder) {
    constexpr int kPerThread = 10000;
    ZbContentsNotificationSender sender;
    ASSERT_TRUE(sender.IsRunning());

    // Two observers that notice overlapping calls between them.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    class Checking : public RecordingContentsObserver {
    public:
        Checking(std::atomic<int>& in, std::atomic<int>& over) : m_inside(in), m_overlaps(over) {}
        void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& n) override {
            if (m_inside.fetch_add(1) != 0) ++m_overlaps;
            RecordingContentsObserver::OnContentsNotification(n);
            m_inside.fetch_sub(1);
        }

    private:
        std::atomic<int>& m_inside;
        std::atomic<int>& m_overlaps;
    };
    Checking first(inside, overlaps), second(inside, overlaps);
    sender.AddObserver(&first);
    sender.AddObserver(&second);

    std::vector<std::thread> posters;
    for (int poster = 0; poster < 2; ++poster) {
        posters.emplace_back([&sender, poster] {
            for (int i = 0; i < kPerThread; ++i) sender.Post(Data(poster * 100000 + i));
        });
    }
    for (std::thread& t : posters) t.join();
    ASSERT_TRUE(second.WaitForCount(2 * kPerThread));

    EXPECT_EQ(0, overlaps.load());
    const std::vector<ContentsRecord> a = first.All(), b = second.All();
    ASSERT_EQ(size_t(2 * kPerThread), a.size());
    ASSERT_EQ(a.size(), b.size());
    int next[2] = {0, 0};
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].code, b[k].code) << k;  // one order for all observers
        const int poster = a[k].code / 100000, index = a[k].code % 100000;
        ASSERT_TRUE(poster == 0 || poster == 1) << a[k].code;
        EXPECT_EQ(next[poster]++, index) << k;  // each poster's order kept
    }
    sender.RemoveObserver(&first);
    sender.RemoveObserver(&second);
}

TEST(ZbContentsNotificationSenderTest, ObserverTwiceIsCalledTwiceAndRemovedAtOnce) {
    ZbContentsNotificationSender sender;
    RecordingContentsObserver twice, fence;
    sender.AddObserver(&twice);
    sender.AddObserver(&fence);
    sender.AddObserver(&twice);
    sender.AddObserver(nullptr);  // ignored
    sender.Post(Data(1));
    sender.Post(XpSharedPtr<ZbContentsNotification>());  // ignored
    sender.Post(Data(2));
    ASSERT_TRUE(fence.WaitForCount(2));
    ASSERT_TRUE(twice.WaitForCount(4));

    sender.RemoveObserver(&twice);
    sender.Post(Data(3));
    ASSERT_TRUE(fence.WaitForCount(3));
    const std::vector<ContentsRecord> calls = twice.All();
    ASSERT_EQ(4u, calls.size());
    const int codes[] = {1, 1, 2, 2};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(codes[k], calls[k].code);
    sender.RemoveObserver(&twice);  // no longer there: nothing changes
    sender.RemoveObserver(&fence);
}

// Blocks in its first call until the test opens the gate; says whether the
// remover had returned by the time the call ended.
class Blocking : public RecordingContentsObserver {
public:
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& n) override {
        RecordingContentsObserver::OnContentsNotification(n);
        if (Count() == 1) {
            entered.Open();
            if (!release.WaitOpen()) return;
            removedBeforeReturn = removed.load();
        }
    }
    Gate entered, release;
    std::atomic<bool> removed{false};
    bool removedBeforeReturn = true;
};

TEST(ZbContentsNotificationSenderTest, RemoveWaitsForTheDeliveryInProgress) {
    ZbContentsNotificationSender sender;
    Blocking blocking;
    RecordingContentsObserver fence;
    sender.AddObserver(&blocking);
    sender.AddObserver(&fence);
    sender.Post(Data(1));
    ASSERT_TRUE(blocking.entered.WaitOpen());

    Gate removing;
    std::thread remover([&] {
        removing.Open();
        sender.RemoveObserver(&blocking);
        blocking.removed = true;
    });
    EXPECT_TRUE(removing.WaitOpen());
    blocking.release.Open();
    remover.join();
    EXPECT_FALSE(blocking.removedBeforeReturn);

    sender.Post(Data(2));
    ASSERT_TRUE(fence.WaitForCount(2));
    EXPECT_EQ(1u, blocking.Count());  // nothing after the removal
    sender.RemoveObserver(&fence);
}

// Changes the registrations from inside its handler on the first call.
class Rearranging : public RecordingContentsObserver {
public:
    Rearranging(ZbContentsNotificationSender& sender, std::function<void()> change)
        : m_sender(sender), m_change(std::move(change)) {}
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& n) override {
        RecordingContentsObserver::OnContentsNotification(n);
        if (Count() == 1) m_change();
    }

private:
    ZbContentsNotificationSender& m_sender;
    std::function<void()> m_change;
};

TEST(ZbContentsNotificationSenderTest, HandlersAddAndRemoveObservers) {
    const xptest::Watchdog watchdog = Guard("registrations from a handler");
    ZbContentsNotificationSender sender;
    RecordingContentsObserver before, after, later, added, fence;
    // Order: before, self, after, later, fence. On its first call self
    // removes itself, an observer already called, and one still to come,
    // and adds another.
    Rearranging self(sender, [&] {
        sender.RemoveObserver(&before);
        sender.RemoveObserver(&after);
        sender.AddObserver(&added);
    });
    // self removes itself too, from the second notification on.
    Rearranging selfRemover(sender, [&] { sender.RemoveObserver(&selfRemover); });
    sender.AddObserver(&before);
    sender.AddObserver(&self);
    sender.AddObserver(&after);
    sender.AddObserver(&selfRemover);
    sender.AddObserver(&later);
    sender.AddObserver(&fence);
    sender.Post(Data(1));
    sender.Post(Data(2));
    // The added observer is the last one now.
    ASSERT_TRUE(added.WaitForCount(1));

    EXPECT_EQ(1u, before.Count());       // called before it was removed
    EXPECT_EQ(0u, after.Count());        // removed before its turn
    EXPECT_EQ(1u, selfRemover.Count());  // removed itself
    EXPECT_EQ(2u, later.Count());        // not skipped by the removals
    EXPECT_EQ(2u, self.Count());
    ASSERT_EQ(1u, added.Count());        // from the next notification on
    EXPECT_EQ(2, added.All()[0].code);
    for (ZbContentsObserver* o : std::vector<ZbContentsObserver*>{&self, &later, &added, &fence}) sender.RemoveObserver(o);
}

// Counts the notifications alive.
std::atomic<int> g_alive{0};
class Counted : public ZbContentsNotification {
public:
    explicit Counted(int code) : ZbContentsNotification(zbNotifyDataArrived, 1, XpSharedPtr<ZbContents>(), code) {
        ++g_alive;
    }
    ~Counted() override { --g_alive; }
};

TEST(ZbContentsNotificationSenderTest, DestructionDropsTheQueueAfterTheHeldDelivery) {
    constexpr int kQueued = 10000;
    const xptest::Watchdog watchdog = Guard("sender destruction");
    Blocking blocking;
    auto sender = std::make_unique<ZbContentsNotificationSender>();
    sender->AddObserver(&blocking);
    sender->Post(XpSharedPtr<ZbContentsNotification>(new Counted(0)));
    ASSERT_TRUE(blocking.entered.WaitOpen());
    for (int i = 1; i <= kQueued; ++i) sender->Post(XpSharedPtr<ZbContentsNotification>(new Counted(i)));
    EXPECT_EQ(kQueued + 1, g_alive.load());

    ZbContentsNotificationSender& ending = *sender;  // alive until the destructor returns
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        sender.reset();
        destroyed = true;
    });
    EXPECT_TRUE(ZbContentsNotificationSenderPeer::WaitForEnd(ending));
    EXPECT_FALSE(destroyed.load());  // still held in the delivery
    blocking.release.Open();
    destroyer.join();

    EXPECT_EQ(1u, blocking.Count());
    EXPECT_EQ(0, g_alive.load());
}

TEST(ZbContentsNotificationSenderTest, DeliveryRunsOnAReactingThreadThatKeepsItsPriority) {
    if (!xptest::KernelReportsThreadSlices()) GTEST_SKIP() << "the kernel reports no time slices (before Linux 6.12)";
    xptest::ThreadScheduling poster;
    ASSERT_TRUE(xptest::ReadThreadScheduling(&poster));
    // What the delivery thread reports about itself, read in a handler.
    class Reading : public ZbContentsObserver {
    public:
        void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>&) override {
            xptest::ThreadScheduling self;
            const bool read = xptest::ReadThreadScheduling(&self);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_read = read;
                m_self = self;
                m_done = true;
            }
            m_changed.notify_all();
        }
        bool Wait(xptest::ThreadScheduling* out) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, std::chrono::seconds(kWaitGuardSeconds), [this] { return m_done; }))
                return false;
            *out = m_self;
            return m_read;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_done = false, m_read = false;
        xptest::ThreadScheduling m_self;
    } reading;
    ZbContentsNotificationSender sender;
    sender.AddObserver(&reading);
    sender.Post(Data(1));
    xptest::ThreadScheduling delivery;
    ASSERT_TRUE(reading.Wait(&delivery));
    sender.RemoveObserver(&reading);
    EXPECT_EQ(SCHED_OTHER, delivery.policy);
    EXPECT_EQ(poster.nice, delivery.nice) << "the priority of the thread that made the sender";
    EXPECT_EQ(static_cast<unsigned long long>(XpThread::kReactingSliceMicroseconds) * 1000u, delivery.sliceNs);
    EXPECT_TRUE(delivery.resetOnFork) << "threads started by a handler do not inherit the slice";
}

TEST(ZbContentsNotificationTest, EnumerationNotificationsCarryTheirSets) {
    XpSharedPtr<ZbContents> folder(new ZbContentsComposite("file:///empty/", XpSharedPtr<ZbContents>()));
    const ZbContentsNotification completed(zbNotifyEnumeration, zbEnumerationCompleted, folder,
                                           folder->GetChildren(), 0);
    ASSERT_NE(nullptr, completed.GetContentsSet().get());
    EXPECT_TRUE(completed.GetContentsSet()->empty());
    EXPECT_EQ(folder.get(), completed.GetContents().get());

    const ZbContentsNotification failed(zbNotifyEnumeration, zbEnumerationFailed, folder, 0x8401);
    const ZbContentsNotification aborted(zbNotifyEnumeration, zbEnumerationFailed, folder, zbEnumerationAbortedCode);
    for (const ZbContentsNotification* n : {&failed, &aborted}) {
        EXPECT_EQ(zbNotifyEnumeration, n->GetType());
        EXPECT_EQ(5, n->GetValue());
        EXPECT_EQ(nullptr, n->GetContentsSet().get());
    }
    EXPECT_EQ(0x8401, failed.GetCode());
    EXPECT_EQ(5, aborted.GetCode());

    const ZbContentsNotification thumbnail(zbNotifyDataArrived, 1, folder, 0x103);
    EXPECT_EQ(0x103, thumbnail.GetCode());
    EXPECT_EQ(nullptr, thumbnail.GetContentsSet().get());
}

} // namespace
