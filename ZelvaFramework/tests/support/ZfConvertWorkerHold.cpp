// The convert workers held by tasks that wait for the test.
#include "ZfConvertWorkerHold.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverter.h"
#include "ZfDocumentLockGuard.h"
#include "ZfImage.h"

namespace zftest {

namespace {

// Ahead of every priority a conversion gives its tasks.
constexpr int kHoldPriority = 2000000;
// How often the watch looks at the conversion (it also wakes on Release).
constexpr std::chrono::milliseconds kWatchInterval(1);

class WaitingConverter : public ZfConverter {
public:
    explicit WaitingConverter(ConvertWorkerHold* hold) : m_hold(hold) {}
    int Convert(const XpSharedPtr<ZfDocument>&, const XpSharedPtr<ZfTile>&, const XpSharedPtr<ZfTile>&) override {
        m_hold->Wait();
        return 0;
    }

private:
    ConvertWorkerHold* m_hold;
};

bool AllCancelled(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentReadGuard read(document);
    const ZfImage* image = document->GetImage(0);
    const XpSharedPtr<ZfTransaction> conversion = image != nullptr ? image->GetConvertTransaction() : XpSharedPtr<ZfTransaction>();
    return conversion.get() != nullptr && conversion->GetObjectCount() != 0 && conversion->IsAllCancelled();
}

} // namespace

ConvertWorkerHold::ConvertWorkerHold() {
    ZfConvertManager* manager = ZfGetApplication()->GetConvertManager();
    const XpSharedPtr<ZfConverter> converter(new WaitingConverter(this));
    const int workers = static_cast<int>(manager->GetWorkerCount());
    for (int i = 0; i < workers; ++i) {
        XpSharedPtr<ZfConvertTask> task(
            new ZfConvertTask(XpSharedPtr<ZfDocument>(), converter, XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>()));
        task->SetPriority(kHoldPriority);
        EXPECT_EQ(0, manager->EnqueueTask(task));
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_held.load() >= workers; });
}

ConvertWorkerHold::~ConvertWorkerHold() {
    Release();
    if (m_watch.joinable()) m_watch.join();
    // A released worker may not have run since it was woken: it still has to
    // lock the mutex and read the flag. The hold goes only once it has.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting == 0; });
}

void ConvertWorkerHold::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

void ConvertWorkerHold::ReleaseWhenCancelled(const XpSharedPtr<ZfDocument>& document) {
    if (m_watch.joinable()) return;
    m_watch = std::thread([this, document] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_released) {
            lock.unlock();
            const bool cancelled = AllCancelled(document);
            lock.lock();
            if (cancelled) break;
            m_changed.wait_for(lock, kWatchInterval, [this] { return m_released; });
        }
        m_released = true;
        lock.unlock();
        m_changed.notify_all();
    });
}

void ConvertWorkerHold::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_held.fetch_add(1);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
    --m_waiting;
    // Under the lock: the destructor, which waits for this, cannot free the
    // hold before the unlock, the last touch of it.
    m_changed.notify_all();
}

} // namespace zftest
