// The browser's notification sender: a queue of posted notifications and a
// delivery thread of its own that hands them, one at a time and in posting
// order, to every registered observer in registration order.
//
// Posting takes only the queue's lock, briefly, and never waits for a
// delivery. The delivery thread calls the observers with the observer list's
// lock held, so AddObserver and RemoveObserver from another thread wait until
// the delivery in progress has reached every observer: once RemoveObserver
// has returned, that observer is not called again. Handlers may call both on
// the delivery thread (the lock is recursive). The delivery thread is a
// reacting thread (XpThread::SetCurrentThreadReacting).
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <vector>

#include "XpSharedPtr.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"
#include "ZbContentsNotification.h"

class ZbContentsNotificationSender {
public:
    // Starts the delivery thread; the sender works from here on (see
    // IsRunning for a thread that could not be made).
    ZbContentsNotificationSender();
    // Tells the delivery thread to end and waits for it: a delivery in
    // progress finishes, nothing further is delivered, and notifications
    // still queued are released undelivered. Nothing may post any more.
    virtual ~ZbContentsNotificationSender();

    ZbContentsNotificationSender(const ZbContentsNotificationSender&) = delete;
    ZbContentsNotificationSender& operator=(const ZbContentsNotificationSender&) = delete;

    // False when the delivery thread could not be started: posts are then
    // kept undelivered until the sender goes.
    bool IsRunning() const { return m_pThread != nullptr; }

    // Appends the observer (not owned; it must stay valid until removed). An
    // observer added twice is called twice; one added by a handler is called
    // from the next notification on. A null pointer is ignored.
    void AddObserver(ZbContentsObserver* observer);
    // Removes every registration of the observer; others keep their order.
    // Once it returns the observer is not called again, also when a handler
    // removes it during a delivery.
    void RemoveObserver(ZbContentsObserver* observer);
    // Queues the notification for delivery and returns; any thread. An
    // empty pointer is ignored.
    void Post(const XpSharedPtr<ZbContentsNotification>& notification);

private:
    // Tests wait for the end event to tell when destruction has begun.
    friend class ZbContentsNotificationSenderPeer;

    static int ThreadEntry(void* sender);
    int Run();
    // Takes one queued notification's unit, or learns that the sender ends:
    // true for a unit.
    bool WaitForNotification(XpSemaphore& wake);
    void Deliver(const XpSharedPtr<ZbContentsNotification>& notification);

    std::vector<ZbContentsObserver*> m_contentsObserverList;
    XpCriticalSection m_cs_contentsObserverList;
    // The delivery in progress goes to the observers at positions
    // [m_deliveryNext, m_deliveryEnd) of the list; RemoveObserver moves both
    // so that removals during a delivery skip no one and call no one removed.
    // Under m_cs_contentsObserverList.
    size_t m_deliveryNext;
    size_t m_deliveryEnd;

    std::list<XpSharedPtr<ZbContentsNotification>> m_cnList;
    XpCriticalSection m_cs_cnList;

    XpThread* m_pThread;
    // Set with m_deadThreadEvent, just before it: the delivery thread looks
    // at it before every notification, where testing the event itself would
    // cost a system call.
    std::atomic<bool> m_ending;
    XpManualEvent m_deadThreadEvent;
    // One unit per queued notification.
    XpSemaphore m_notifyEvent;
};
