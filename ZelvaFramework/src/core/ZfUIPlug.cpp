// The UI plug: callbacks read on dispatcher threads, replaced on the main
// thread. A caller counts itself in before it calls a callback and out
// afterwards; Connect waits until no other thread is counted in.
#include "ZfUIPlug.h"

#include <algorithm>

ZfUIPlug::ZfUIPlug() : m_data(nullptr), m_pfnPostNotification(nullptr), m_pfnUpdateUI(nullptr) {}

ZfUIPlug::~ZfUIPlug() = default;

void ZfUIPlug::Connect(PostNotificationFunc postNotification, UpdateUIFunc updateUI, void* data) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pfnPostNotification = postNotification;
    m_pfnUpdateUI = updateUI;
    m_data = data;
    const std::thread::id self = std::this_thread::get_id();
    // The calling thread's own callback (a callback that reconnects) is not
    // waited for: it cannot end while we wait.
    m_callbackEnded.wait(lock, [this, self] {
        return std::all_of(m_threadsInside.begin(), m_threadsInside.end(),
                           [self](const std::thread::id& id) { return id == self; });
    });
}

void ZfUIPlug::Enter() { m_threadsInside.push_back(std::this_thread::get_id()); }

void ZfUIPlug::Leave() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find(m_threadsInside.begin(), m_threadsInside.end(), std::this_thread::get_id());
        if (it != m_threadsInside.end()) m_threadsInside.erase(it);
    }
    m_callbackEnded.notify_all();
}

int ZfUIPlug::PostNotification(const XpSharedPtr<ZfNotification>& notification) {
    PostNotificationFunc post;
    void* data;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        post = m_pfnPostNotification;
        data = m_data;
        if (post == nullptr) return 0;
        Enter();
    }
    XpSharedPtr<ZfNotification> copy(notification);
    int result = post(&copy, data);
    Leave();
    return result;
}

void ZfUIPlug::UpdateUI() {
    UpdateUIFunc update;
    void* data;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        update = m_pfnUpdateUI;
        data = m_data;
        if (update == nullptr) return;
        Enter();
    }
    update(data);
    Leave();
}
