// Test kit of the browser core: an observer that records the browser
// notifications it is handed, so a test can wait for them and check them
// without holding the notifications, their nodes or their sets.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ZbContentsNotification.h"

namespace zbtest {

// Runs `body` inside an autorelease pool of its own: for a thread a test
// starts that calls the browser core directly (the core's own threads make
// their pools; a bare std::thread has none, and what is autoreleased there
// would never be freed).
void RunInAutoreleasePool(const std::function<void()>& body);

// How long a test waits for a notification before it fails. Only a guard
// against a hanging test: no test relies on the time.
constexpr int kWaitGuardSeconds = 120;

// What a recorder keeps of one delivery.
struct ContentsRecord {
    int type = 0;
    int value = 0;
    int code = 0;
    const ZbContents* contents = nullptr;  // identity only; never dereferenced
    std::string url;                       // the node's URL at delivery; "" without a node
    bool hasSet = false;
    size_t setSize = 0;
};

class RecordingContentsObserver : public ZbContentsObserver {
public:
    // Records; thread-safe.
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) override;

    // Copies of the records so far, in delivery order.
    std::vector<ContentsRecord> All() const;
    size_t Count() const;
    // Waits until the records satisfy the predicate; false when the guard
    // time ran out.
    [[nodiscard]] bool WaitUntil(const std::function<bool(const std::vector<ContentsRecord>&)>& predicate);
    [[nodiscard]] bool WaitForCount(size_t count);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ContentsRecord> m_records;
};

} // namespace zbtest
