// Helpers for tests of notification delivery: a latch, and a fence that
// tells when a dispatcher has delivered everything posted before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "ZfNotification.h"
#include "ZfNotificationManager.h"

namespace zftest {

// Opens once; waiters block until then.
class Latch {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Waits at most `seconds` (a guard against a hang); false when it ran out.
    [[nodiscard]] bool WaitFor(int seconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_open; });
    }
    bool IsOpen() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A counter that can be waited on.
class Counter {
public:
    void Add(int n = 1) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_value += n;
        }
        m_changed.notify_all();
    }
    void WaitFor(int value) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this, value] { return m_value >= value; });
    }
    int Get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_value = 0;
};

// Fence codes lie outside every real notification code.
constexpr int kFenceCodeBase = 900000;

// Registered as the oldest observer, it is asked last about every
// notification; Pass(queue) posts a fence notification (delivered to all)
// on that queue and returns once it has arrived, so everything posted
// earlier on that queue has been delivered.
class FenceObserver : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() < kFenceCodeBase) return 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_arrived.insert(n->GetCode());
        }
        m_changed.notify_all();
        return 0;
    }

    void Pass(ZfNotificationManager& manager, bool waitingQueue) {
        int code;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            code = kFenceCodeBase + m_next++;
        }
        manager.Post(XpSharedPtr<ZfNotification>(
            new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), code, XpSharedPtr<ZfObject>(), waitingQueue, true)));
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this, code] { return m_arrived.count(code) != 0; });
    }

    void PassBoth(ZfNotificationManager& manager) {
        Pass(manager, false);
        Pass(manager, true);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<int> m_arrived;
    int m_next = 0;
};

inline XpSharedPtr<ZfNotification> MakeInternal(int code, bool waitable, bool deliverToAll) {
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), code, XpSharedPtr<ZfObject>(), waitable, deliverToAll));
}

} // namespace zftest
