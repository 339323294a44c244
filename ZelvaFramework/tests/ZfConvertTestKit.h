// Fakes for tests of convert tasks and the convert manager: a scripted
// converter, a recorder of delivered notifications, and tile helpers.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "ZfApplication.h"
#include "ZfConvertTask.h"
#include "ZfNotificationTestKit.h"
#include "ZfPixmap.h"

namespace zftest {

// Records the order in which converters ran (by their ids).
class RunLog {
public:
    void Add(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ids.push_back(id);
    }
    std::vector<int> Get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ids;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_ids;
};

// Returns `result` from every Convert. A blocking converter signals
// `entered` and then waits until Release() or its own Cancel().
class FakeConverter : public ZfConverter {
public:
    explicit FakeConverter(int result = 0, int id = 0, RunLog* log = nullptr) : m_result(result), m_id(id), m_log(log) {}

    int Convert(const XpSharedPtr<ZfDocument>&, const XpSharedPtr<ZfTile>&, const XpSharedPtr<ZfTile>&) override {
        converts.fetch_add(1);
        if (m_log) m_log->Add(m_id);
        entered.Add();
        if (blocking) release.Wait();
        if (onConvert) onConvert();
        return m_result;
    }
    int Cancel() override {
        cancels.fetch_add(1);
        release.Open();
        return 0;
    }
    void Release() { release.Open(); }

    std::atomic<int> converts{0};
    std::atomic<int> cancels{0};
    bool blocking = false;
    Counter entered;
    Latch release;
    std::function<void()> onConvert;

private:
    int m_result;
    int m_id;
    RunLog* m_log;
};

// A converter held by tasks, and the test's own handle on it.
struct Fake {
    explicit Fake(int result = 0, int id = 0, RunLog* log = nullptr)
        : converter(new FakeConverter(result, id, log)), shared(converter) {}
    FakeConverter* operator->() const { return converter; }
    FakeConverter* converter;
    XpSharedPtr<ZfConverter> shared;
};

inline XpSharedPtr<ZfConvertTask> NewTask(const Fake& fake, int priority = 0,
                                          const XpSharedPtr<ZfTile>& destination = XpSharedPtr<ZfTile>()) {
    XpSharedPtr<ZfConvertTask> task(
        new ZfConvertTask(XpSharedPtr<ZfDocument>(), fake.shared, XpSharedPtr<ZfTile>(), destination));
    task->SetPriority(priority);
    return task;
}

// Above every priority a conversion gives its tasks, cancelled ones
// included.
constexpr int kHoldPriority = 2000000;

// Occupies every worker of the application's convert manager with a task of
// `blocker` that waits for blocker->Release(), so that what is queued
// meanwhile stays queued. A blocker holds once: released, it lets every
// later task through, and its count of workers entered stays reached.
inline void HoldWorkers(Fake& blocker) {
    ZfConvertManager* manager = ZfGetApplication()->GetConvertManager();
    blocker->blocking = true;
    const int workers = static_cast<int>(manager->GetWorkerCount());
    for (int i = 0; i < workers; ++i) ASSERT_EQ(0, manager->EnqueueTask(NewTask(blocker, kHoldPriority)));
    blocker->entered.WaitFor(workers);
}

// A pixmap of one type with one tile per rectangle (tiles invalid).
struct TiledPixmap {
    TiledPixmap(int type, int width, int height, const std::vector<XpRect>& rects) : pixmap(ZfCreatePixmap(type)) {
        if (pixmap.get() && pixmap->Create(width, height) == 0)
            for (const XpRect& r : rects) pixmap->GetTileArray().push_back(XpSharedPtr<ZfTile>(new ZfTile(pixmap, r)));
    }
    XpSharedPtr<ZfTile> Tile(size_t i) const { return pixmap->GetTileArray()[i]; }
    XpSharedPtr<ZfPixmap> pixmap;
};

// Notes every delivered internal notification: its code and its payload.
// Never marks anything handled.
class Recorder : public IZfNotificationObserver {
public:
    struct Entry {
        int code;
        XpSharedPtr<ZfObject> data;  // kept: no payload address is reused meanwhile
    };
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        // Internal events only: no prompts such as the start-up error, and no
        // progress notes the document controller sends when it sees 20021.
        if (n->GetType() != zfKindInternal) return 0;
        if (n->GetCode() < 20001 || n->GetCode() >= kFenceCodeBase) return 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back({n->GetCode(), n->GetData()});
            ++m_counts[n->GetCode()];
        }
        m_changed.notify_all();
        return 0;
    }
    void WaitForCount(int code, int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_counts[code] >= count; });
    }
    int Count(int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[code];
    }
    int CountFor(int code, ZfObject* data) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const Entry& e : m_entries) n += e.code == code && e.data.get() == data;
        return n;
    }
    std::vector<ZfObject*> Payloads(int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<ZfObject*> data;
        for (const Entry& e : m_entries)
            if (e.code == code) data.push_back(e.data.get());
        return data;
    }
    std::vector<int> Codes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> codes;
        for (const Entry& e : m_entries) codes.push_back(e.code);
        return codes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    std::map<int, int> m_counts;
};

// A test with an application of its own, whose notifications a fence and a
// recorder see; the application is deleted at the end.
class ConvertApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZfCreateApplication();
        m_app = ZfGetApplication();
        m_app->GetNotificationManager()->AddObserver(&m_fence);
        m_app->GetNotificationManager()->AddObserver(&m_recorder);
    }
    void TearDown() override {
        EXPECT_EQ(zfObserverRemoved, m_app->GetNotificationManager()->RemoveObserver(&m_recorder));
        EXPECT_EQ(zfObserverRemoved, m_app->GetNotificationManager()->RemoveObserver(&m_fence));
        delete m_app;
    }

    ZfApplication* m_app = nullptr;
    FenceObserver m_fence;
    Recorder m_recorder;
};

}  // namespace zftest
