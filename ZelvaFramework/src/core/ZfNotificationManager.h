// The notification manager delivers every posted notification to the
// registered observers on two dispatcher threads: one for waitable
// notifications (prompts, whose posters may block until the user answers)
// and one for all others, so an open prompt never holds up the stream of
// progress, pixel and history notifications. It also deletes, on the
// ordinary dispatcher, the observers handed to it for deferred deletion.
//
// Delivery order: observers are asked newest first. On the ordinary queue
// delivery stops at the first observer that marks the notification handled,
// unless it is delivered to all; on the waiting queue every observer is
// asked. Each queue is first in, first out; the two queues are not ordered
// against each other.
//
// Observers may call every operation of the manager from inside
// OnNotification. An observer callback must never wait for the main thread:
// the main thread may itself be waiting in RemoveObserver for that callback
// to return.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "XpSharedPtr.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"
#include "ZfNotification.h"

class ZfNotificationManager {
public:
    // Starts the ordinary dispatcher, then the waiting one.
    ZfNotificationManager();
    // Stops both dispatchers (queued notifications are released undelivered),
    // joins the waiting dispatcher, then the ordinary one, and deletes the
    // observers still handed over for deferred deletion.
    virtual ~ZfNotificationManager();

    // Registers an observer (not owned) in front of all others. No duplicate
    // check: an observer added twice is asked twice.
    void AddObserver(IZfNotificationObserver* observer);

    // Removes the first registration of the observer; nothing when there is
    // none. Does not return while a dispatcher thread other than the calling
    // one is inside that observer's OnNotification, and no dispatcher calls
    // it afterwards unless it is still registered. Called from inside the
    // observer's own OnNotification it does not wait for that call.
    void RemoveObserver(IZfNotificationObserver* observer);

    // Hands the observer over: the ordinary dispatcher unregisters it (every
    // registration) and deletes it after its next delivery, or when it stops.
    // Until then the observer is still asked about notifications. The caller
    // must not use the object afterwards.
    void DeleteObserverLater(IZfNotificationObserver* observer);

    // Queues the notification (a shared copy) on the waiting queue when it is
    // waitable, else on the ordinary queue. Never waits for delivery.
    void Post(const XpSharedPtr<ZfNotification>& notification);

    ZfNotificationManager(const ZfNotificationManager&) = delete;
    ZfNotificationManager& operator=(const ZfNotificationManager&) = delete;

private:
    enum Queue { kOrdinary = 0, kWaiting = 1, kQueueCount = 2 };

    // What a dispatcher is doing, guarded by m_gateMutex: the observer whose
    // OnNotification it is running, and the observer it waits for in
    // RemoveObserver (both null when none).
    struct DeliveryState {
        std::thread::id thread;
        IZfNotificationObserver* inside = nullptr;
        IZfNotificationObserver* waitingFor = nullptr;
    };

    static int OrdinaryEntry(void* manager);
    static int WaitingEntry(void* manager);
    int Dispatch(Queue queue);
    void Deliver(Queue queue, const XpSharedPtr<ZfNotification>& notification);
    // Marks the dispatcher as inside the observer when it is still
    // registered; false (nothing marked) when it is not.
    bool BeginDelivery(Queue queue, IZfNotificationObserver* observer);
    void EndDelivery(Queue queue);
    // Removes the first registration (or every one) of the observer, then
    // waits until no other dispatcher is inside it.
    void Unregister(IZfNotificationObserver* observer, bool everyRegistration);
    void WaitUntilOutside(IZfNotificationObserver* observer);
    void ProcessDeferredDeletions();

    XpThread* m_pOrdinaryThread;
    XpThread* m_pWaitingThread;
    std::list<IZfNotificationObserver*> m_observers;  // front = newest
    XpCriticalSection m_observerLock;
    std::list<IZfNotificationObserver*> m_deferredDeletions;  // owned, in order of hand-over
    XpCriticalSection m_deferredLock;
    std::list<XpSharedPtr<ZfNotification>> m_ordinaryQueue;
    std::list<XpSharedPtr<ZfNotification>> m_waitingQueue;
    XpCriticalSection m_ordinaryQueueLock;
    XpCriticalSection m_waitingQueueLock;
    XpSemaphore m_ordinarySemaphore;  // one count per queued notification
    XpManualEvent m_ordinaryStop;
    XpSemaphore m_waitingSemaphore;
    XpManualEvent m_waitingStop;
    // The wake objects of the dispatchers' two-object waits.
    XpSemaphore m_ordinaryWake;
    XpSemaphore m_waitingWake;
    // Set just before the stop events: lets a busy dispatcher see the stop
    // without trying the event.
    std::atomic<bool> m_stopping;

    // Lock order: observer lock, then the gate.
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    DeliveryState m_delivery[kQueueCount];
};
