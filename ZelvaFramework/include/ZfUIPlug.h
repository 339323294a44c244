// ZfUIPlug: the bridge from a framework object (the application object, a
// view model) to the Cocoa object that shows it. The Cocoa side installs two
// callbacks and its own pointer; the framework calls them on its dispatcher
// threads, while the Cocoa side connects and disconnects on the main thread.
//
// Connect does not return while another thread is inside one of the plug's
// callbacks, so after a disconnect (three nulls) no callback runs on the
// Cocoa object any more and its owner may release it. A callback may call
// Connect itself; it must never wait for the main thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "XpSharedPtr.h"

class ZfNotification;

class ZfUIPlug {
public:
    // Non-zero: the Cocoa side took the notification.
    typedef int (*PostNotificationFunc)(XpSharedPtr<ZfNotification>* notification, void* data);
    typedef void (*UpdateUIFunc)(void* data);

    ZfUIPlug();
    virtual ~ZfUIPlug();

    // Stores the callbacks and the data pointer handed back to them; three
    // nulls disconnect. Waits for callbacks running on other threads.
    void Connect(PostNotificationFunc postNotification, UpdateUIFunc updateUI, void* data);

    // 0 without a post callback; otherwise the callback's result. The
    // callback gets a pointer to a copy of the shared pointer, which holds a
    // reference for the duration of the call.
    int PostNotification(const XpSharedPtr<ZfNotification>& notification);

    // Calls the update callback when one is set.
    void UpdateUI();

    ZfUIPlug(const ZfUIPlug&) = delete;
    ZfUIPlug& operator=(const ZfUIPlug&) = delete;

protected:
    void* m_data;
    PostNotificationFunc m_pfnPostNotification;
    UpdateUIFunc m_pfnUpdateUI;

private:
    // Guards the three fields above and the list of threads inside a callback.
    std::mutex m_mutex;
    std::condition_variable m_callbackEnded;
    std::vector<std::thread::id> m_threadsInside;

    void Enter();
    void Leave();
};
