// Notification delivery under load: posting threads on both queues while
// another thread registers, removes and hands over observers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "XpStress.h"
#include "ZfNotificationManager.h"
#include "ZfNotificationTestKit.h"

using zftest::FenceObserver;
using zftest::Latch;

namespace {

constexpr int kStableObservers = 3;
constexpr int kBurst = 8;
constexpr size_t kMaxPendingObservers = 256;

// Payload: how often each stable observer saw the notification; the last
// stable observer to be asked opens the latch.
struct Tally : ZfObject {
    std::atomic<int> calls[kStableObservers] = {};
    Latch delivered;
};

class StableObserver : public IZfNotificationObserver {
public:
    explicit StableObserver(int index) : m_index(index) {}
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() >= zftest::kFenceCodeBase) return 0;
        auto* tally = static_cast<Tally*>(n->GetData().get());
        tally->calls[m_index].fetch_add(1);
        if (m_index == 0) tally->delivered.Open();  // registered first: asked last
        return 0;
    }

private:
    int m_index;
};

// Observers that come and go; they know whether they are still alive and
// whether they were removed.
class TransientObserver : public IZfNotificationObserver {
public:
    TransientObserver() {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_alive.insert(this);
    }
    ~TransientObserver() override {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_alive.erase(this);
    }
    int OnNotification(XpSharedPtr<ZfNotification>) override {
        if (m_removed.load()) s_violations.fetch_add(1);
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_alive.count(this) == 0) s_violations.fetch_add(1);
        return 0;
    }
    void MarkRemoved() { m_removed = true; }

    static size_t AliveCount() {
        std::lock_guard<std::mutex> lock(s_mutex);
        return s_alive.size();
    }

    static std::atomic<int> s_violations;

private:
    std::atomic<bool> m_removed{false};
    static std::mutex s_mutex;
    static std::set<TransientObserver*> s_alive;
};

std::atomic<int> TransientObserver::s_violations{0};
std::mutex TransientObserver::s_mutex;
std::set<TransientObserver*> TransientObserver::s_alive;

TEST(ZfNotificationStress, PostingWhileObserversComeAndGo) {
    xptest::Watchdog watchdog(xptest::StressDuration() + std::chrono::seconds(120), "notification stress");
    std::vector<XpSharedPtr<ZfNotification>> posted[4];
    {
        FenceObserver fence;
        ZfNotificationManager manager;
        manager.AddObserver(&fence);
        std::vector<std::unique_ptr<StableObserver>> stable;
        for (int i = 0; i < kStableObservers; ++i) {
            stable.push_back(std::make_unique<StableObserver>(i));
            manager.AddObserver(stable.back().get());
        }

        xptest::StressRunner runner;
        for (int poster = 0; poster < 4; ++poster) {
            const bool waitingQueue = poster % 2 == 1;
            runner.Add([&, poster, waitingQueue](long round) {
                XpSharedPtr<ZfObject> last;
                for (int i = 0; i < kBurst; ++i) {
                    last = XpSharedPtr<ZfObject>(new Tally);
                    XpSharedPtr<ZfNotification> n(new ZfNotificationInternal(
                        XpSharedPtr<ZfDocument>(), static_cast<int>(round % 100000), last, waitingQueue, true));
                    posted[poster].push_back(n);
                    manager.Post(n);
                }
                static_cast<Tally*>(last.get())->delivered.Wait();
            });
        }
        runner.Add([&](long) {
            // Handed-over observers stay registered until the next ordinary
            // delivery deletes them; on a busy machine this thread can outrun
            // the dispatchers, and every delivery copies the observer list.
            // Keep that list short so the run stays bounded.
            if (TransientObserver::AliveCount() > kMaxPendingObservers) {
                std::this_thread::yield();
                return;
            }
            auto* removed = new TransientObserver;
            auto* handed = new TransientObserver;
            auto* kept = new TransientObserver;
            manager.AddObserver(removed);
            manager.AddObserver(handed);
            manager.AddObserver(kept);
            std::this_thread::yield();
            EXPECT_EQ(zfObserverRemoved, manager.RemoveObserver(removed));
            removed->MarkRemoved();
            delete removed;
            manager.DeleteObserverLater(handed);
            EXPECT_EQ(zfObserverRemoved, manager.RemoveObserver(kept));
            manager.AddObserver(kept);  // registered again: asked again
            manager.DeleteObserverLater(kept);
        });
        runner.Run();
        fence.PassBoth(manager);
        for (auto& s : stable) EXPECT_EQ(zfObserverRemoved, manager.RemoveObserver(s.get()));
        EXPECT_EQ(zfObserverRemoved, manager.RemoveObserver(&fence));
    }

    EXPECT_EQ(0u, TransientObserver::AliveCount());
    size_t total = 0;
    for (auto& list : posted) {
        total += list.size();
        for (auto& n : list) {
            auto* tally = static_cast<Tally*>(n->GetData().get());
            for (int i = 0; i < kStableObservers; ++i) ASSERT_EQ(1, tally->calls[i].load()) << "observer " << i;
        }
    }
    EXPECT_GT(total, 0u);
    EXPECT_EQ(0, TransientObserver::s_violations.load());
}

} // namespace
