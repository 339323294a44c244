// Test kit of the browser core: the recording observer.
#include "ZbTestKit.h"

#include <chrono>

namespace zbtest {

// Each delivery is reduced to a ContentsRecord before m_mutex is taken, appended under it, and
// announced through m_changed to threads blocked in WaitUntil. WaitForCount is WaitUntil with a
// test on the number of records.
void RecordingContentsObserver::OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) {
    ContentsRecord record;
    record.type = notification->GetType();
    record.value = notification->GetValue();
    record.code = notification->GetCode();
    const XpSharedPtr<ZbContents> contents = notification->GetContents();
    record.contents = contents.get();
    if (contents.get() != nullptr) record.url = contents->GetUrl().c_str();
    const ZbContentsSetPtr set = notification->GetContentsSet();
    record.hasSet = set.get() != nullptr;
    record.setSize = record.hasSet ? set->size() : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(record);
    }
    // Notified after the lock is released, so a woken waiter can take m_mutex at once.
    m_changed.notify_all();
}

std::vector<ContentsRecord> RecordingContentsObserver::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

size_t RecordingContentsObserver::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

bool RecordingContentsObserver::WaitUntil(const std::function<bool(const std::vector<ContentsRecord>&)>& predicate) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate runs with m_mutex held and must not call All or Count. It is tested before the
    // first wait, so records already delivered count.
    return m_changed.wait_for(lock, std::chrono::seconds(kWaitGuardSeconds), [&] { return predicate(m_records); });
}

bool RecordingContentsObserver::WaitForCount(size_t count) {
    return WaitUntil([count](const std::vector<ContentsRecord>& records) { return records.size() >= count; });
}

} // namespace zbtest
