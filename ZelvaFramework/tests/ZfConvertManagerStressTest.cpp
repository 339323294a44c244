// The convert manager under concurrent enqueueing, cancelling, re-sorting and
// invalidation. Each test ends with a barrier: one lowest-priority task per
// worker that waits until every worker holds one, so every task queued
// before it has been finished.
#include "ZfConvertManager.h"

#include "XpDebug_Mac.h"
#include "XpStress.h"
#include "ZfApplication.h"
#include "ZfConvertTestKit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace zftest;

namespace {

class ZfConvertManagerStress : public ConvertApplicationTest {
protected:
    void SetUp() override {
        ConvertApplicationTest::SetUp();
        m_manager.reset(new ZfConvertManager(m_app->GetTransactionManager(), 0));
    }
    void TearDown() override {
        m_manager.reset();
        ConvertApplicationTest::TearDown();
    }

    // Returns once every task queued so far has been finished.
    void Drain() {
        const int workers = static_cast<int>(m_manager->GetWorkerCount());
        // Shared with the barrier tasks: a worker may still be leaving its
        // wait after this function has returned.
        auto arrived = std::make_shared<Counter>();
        std::vector<Fake> barriers(workers);
        std::vector<XpSharedPtr<ZfConvertTask>> tasks;
        for (Fake& b : barriers) {
            b->onConvert = [arrived, workers] {
                arrived->Add();
                arrived->WaitFor(workers);
            };
            tasks.push_back(NewTask(b, INT_MIN));
            ASSERT_EQ(m_manager->EnqueueTask(tasks.back()), 0);
        }
        arrived->WaitFor(workers);
        m_fence.Pass(*m_app->GetNotificationManager(), false);
    }

    XpSharedPtr<ZfTransaction> NewTransaction() {
        return m_app->GetTransactionManager()->CreateTransaction(XpSharedPtr<ZfDocument>());
    }

    std::unique_ptr<ZfConvertManager> m_manager;
};

TEST_F(ZfConvertManagerStress, EveryTaskFinishedOnceAndAnnouncedOnlyOnSuccess) {
    xptest::Watchdog watchdog(std::chrono::seconds(120), "convert manager stress");
    struct Entry {
        Fake fake;
        XpSharedPtr<ZfConvertTask> task;
    };
    std::mutex lock;
    std::deque<Entry> entries;
    std::deque<XpSharedPtr<ZfTransaction>> recent;

    auto enqueuer = [&](unsigned seed) {
        return [&, seed](long round) {
            std::minstd_rand random(seed + static_cast<unsigned>(round));
            XpSharedPtr<ZfTransaction> t = NewTransaction();
            for (int i = 0; i < 3; ++i) {
                Entry e{Fake(random() % 3 == 0 ? 0x8000 : 0), XpSharedPtr<ZfConvertTask>()};
                e.task = NewTask(e.fake, static_cast<int>(random() % 50));
                EXPECT_EQ(t->AddObject(XpStaticPtrCast<ZfTransactionObject>(e.task)), 0);
                std::lock_guard<std::mutex> guard(lock);
                entries.push_back(e);
            }
            EXPECT_EQ(m_manager->EnqueueTransaction(t), 0);
            std::lock_guard<std::mutex> guard(lock);
            recent.push_back(t);
            if (recent.size() > 8) recent.pop_front();
        };
    };
    xptest::StressRunner runner;
    runner.Add(enqueuer(1));
    runner.Add(enqueuer(1000003));
    runner.Add([&](long round) {
        XpSharedPtr<ZfTransaction> t;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (recent.empty()) return;
            t = recent[static_cast<size_t>(round) % recent.size()];
        }
        if (round % 2 == 0) {
            // The controller's cancel: cancel, move to the front, re-sort.
            (void)t->CancelAll();
            for (unsigned i = 0; i < t->GetObjectCount(); ++i) t->GetObject(i)->SetPriority(1000000);
        } else {
            for (unsigned i = 0; i < t->GetObjectCount(); ++i) t->GetObject(i)->SetPriority(static_cast<int>(round % 70));
        }
        m_manager->ReorderQueue();
    });
    runner.Run();
    Drain();

    EXPECT_EQ(m_manager->GetQueueLength(), 0u);
    ASSERT_FALSE(entries.empty());
    for (const Entry& e : entries) {
        ASSERT_TRUE(e.task->IsFinished());
        const int converts = e.fake->converts.load();
        const int announced = m_recorder.CountFor(zfNotifyConvertTaskDone, e.task.get());
        ASSERT_LE(converts, 1);
        ASSERT_LE(announced, 1);
        if (converts == 0) {
            // Taken after its cancel: never run, finished with 0.
            ASSERT_TRUE(e.task->IsCancelled());
            ASSERT_EQ(e.task->GetResult(), 0);
            ASSERT_EQ(announced, 0);
        } else {
            // The converter's result; announced only for a success, and
            // always for a success that was not cancelled.
            const int expected = e.task->GetResult();
            ASSERT_TRUE(expected == 0 || expected == 0x8000) << expected;
            if (announced) {
                ASSERT_EQ(expected, 0);
            }
            if (!e.task->IsCancelled() && expected == 0) {
                ASSERT_EQ(announced, 1);
            }
        }
    }
}

// Pixels of a 64 x 64 working pixmap in 16 tiles, written by converters with
// the "settings version" of the moment; a controller bumps the version and
// invalidates every tile (both under the pixel lock, as the document's write
// lock would), cancels the running conversion without waiting and queues a
// new one. Whenever the lock is free, a valid tile shows the current version.
TEST_F(ZfConvertManagerStress, NoTileEndsValidWithPixelsOfOldSettings) {
    xptest::Watchdog watchdog(std::chrono::seconds(120), "stale tile stress");
    constexpr int kSize = 64, kTile = 16, kSamples = 3;
    std::vector<XpRect> rects;
    for (int y = 0; y < kSize; y += kTile)
        for (int x = 0; x < kSize; x += kTile) rects.push_back({x, y, x + kTile, y + kTile});
    TiledPixmap tiles(ZF_PIXMAP_CRCBY444_16, kSize, kSize, rects);
    ASSERT_TRUE(tiles.pixmap->GetBuffer() != nullptr);
    uint16_t* pixels = reinterpret_cast<uint16_t*>(tiles.pixmap->GetBuffer());

    std::mutex pixelLock;
    uint16_t version = 1;
    auto write = [&](const XpSharedPtr<ZfTile>& tile) {
        {
            std::lock_guard<std::mutex> guard(pixelLock);
            const XpRect& r = tile->GetRect();
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    for (int s = 0; s < kSamples; ++s) pixels[(y * kSize + x) * kSamples + s] = version;
        }
        std::this_thread::yield();  // widen the window before validation
    };
    auto check = [&](const char* when) {
        std::lock_guard<std::mutex> guard(pixelLock);
        for (const XpSharedPtr<ZfTile>& tile : tiles.pixmap->GetTileArray()) {
            if (!tile->IsValid()) continue;
            const XpRect& r = tile->GetRect();
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    ASSERT_EQ(pixels[(y * kSize + x) * kSamples], version)
                        << when << ": tile (" << r.left << "," << r.top << ") valid with old pixels";
        }
    };

    class Writer : public ZfConverter {
    public:
        explicit Writer(std::function<void(const XpSharedPtr<ZfTile>&)> write) : m_write(std::move(write)) {}
        int Convert(const XpSharedPtr<ZfDocument>&, const XpSharedPtr<ZfTile>&,
                    const XpSharedPtr<ZfTile>& destination) override {
            m_write(destination);
            return 0;
        }

    private:
        std::function<void(const XpSharedPtr<ZfTile>&)> m_write;
    };
    XpSharedPtr<ZfConverter> writer(new Writer(write));

    std::mutex pendingLock;
    XpSharedPtr<ZfTransaction> pending;
    auto convertAll = [&] {
        XpSharedPtr<ZfTransaction> t = NewTransaction();
        for (const XpSharedPtr<ZfTile>& tile : tiles.pixmap->GetTileArray()) {
            XpSharedPtr<ZfConvertTaskComposite> c(new ZfConvertTaskComposite(XpSharedPtr<ZfDocument>()));
            c->AddTask(XpSharedPtr<ZfConvertTask>(
                new ZfConvertTask(XpSharedPtr<ZfDocument>(), writer, XpSharedPtr<ZfTile>(), tile)));
            EXPECT_EQ(t->AddObject(XpStaticPtrCast<ZfTransactionObject>(c)), 0);
        }
        XpSharedPtr<ZfTransaction> previous;
        {
            std::lock_guard<std::mutex> guard(pendingLock);
            previous = pending;
            pending = t;
        }
        if (previous.get()) (void)previous->CancelAll();  // no wait
        EXPECT_EQ(m_manager->EnqueueTransaction(t), 0);
    };

    convertAll();
    xptest::StressRunner runner;
    runner.Add([&](long) {
        {
            std::lock_guard<std::mutex> guard(pixelLock);
            ++version;
            tiles.pixmap->GetTileArray().InvalidateAll();
        }
        convertAll();
    });
    runner.Add([&](long) { check("during the run"); });
    runner.Run();
    Drain();
    check("at the end");
    // The last conversion was never cancelled: it left every tile valid.
    EXPECT_TRUE(tiles.pixmap->GetTileArray().AreAllTilesValid());
}

}  // namespace
