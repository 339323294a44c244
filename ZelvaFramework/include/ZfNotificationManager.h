// The notification manager delivers every posted notification to the
// registered observers on two dispatcher threads: one for waitable
// notifications (prompts, whose posters may block until the user answers)
// and one for all others, so an open prompt never holds up the stream of
// progress, pixel and history notifications. It also deletes, on the
// ordinary dispatcher, the observers handed to it for deferred deletion.
// Both dispatchers are reacting threads (XpThread::SetCurrentThreadReacting)
// at their default priority.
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
//
// Deleting an observer: unregister it with RemoveObserver and delete it when
// that reports zfObserverRemoved, or hand it to DeleteObserverLater, which
// always waits for deliveries under way. Only a removal from inside a
// callback can report zfObserverStillInside (see RemoveObserver).
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "XpSharedPtr.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"
#include "ZfNotification.h"

// What RemoveObserver could make sure of.
enum zfObserverRemoval : int {
    // Unregistered (or it was not registered), and no dispatcher other than
    // the calling one is inside the observer: nothing calls it any more, the
    // caller may delete it.
    zfObserverRemoved = 0,
    // Unregistered, but the other dispatcher is still inside the observer and
    // cannot leave it: that call is itself waiting in RemoveObserver for the
    // callback the caller runs in to return (two observers removing each
    // other from their callbacks). No new call of the observer starts; the
    // running one ends after the caller's callback has returned. The caller
    // must not delete the observer: DeleteObserverLater deletes it once that
    // call has ended.
    zfObserverStillInside = 1,
};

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
    // none. Then waits until no dispatcher thread other than the calling one
    // is inside that observer's OnNotification; afterwards no dispatcher
    // calls it unless it is still registered. Called from inside the
    // observer's own OnNotification it does not wait for that call.
    // zfObserverRemoved once nothing else is inside it. From a callback on one
    // dispatcher, when the other dispatcher is inside the observer and waits
    // in RemoveObserver for the caller's own callback, waiting would never
    // end: the call returns at once with zfObserverStillInside (see there).
    // From any other thread, or from a dispatcher outside its callbacks, the
    // result is always zfObserverRemoved.
    [[nodiscard]] zfObserverRemoval RemoveObserver(IZfNotificationObserver* observer);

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
    // waits until no other dispatcher is inside it (see RemoveObserver).
    zfObserverRemoval Unregister(IZfNotificationObserver* observer, bool everyRegistration);
    zfObserverRemoval WaitUntilOutside(IZfNotificationObserver* observer);
    void ProcessDeferredDeletions();

    XpThread* m_pOrdinaryThread;
    XpThread* m_pWaitingThread;
    std::list<IZfNotificationObserver*> m_observers;  // front = newest
    XpCriticalSection m_observerLock;
    std::list<IZfNotificationObserver*> m_deferredDeletions;  // owned, in order of hand-over
    XpCriticalSection m_deferredLock;
    // One queue and the wake-up of its dispatcher. A poster signals the
    // condition only when the dispatcher is asleep (and clears the flag, so
    // later posts before it runs signal nothing): a dispatcher that is busy
    // finds the new notifications when it next looks at the queue. The
    // dispatcher takes every queued notification in one go, swapping vectors,
    // so the storage goes back and forth instead of one node per notification
    // being allocated by the poster and freed by the dispatcher.
    struct QueueState {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<XpSharedPtr<ZfNotification>> items;  // first in, first out
        bool sleeping = false;
    };
    QueueState m_queues[kQueueCount];
    // Set (then every queue's condition signalled) when the manager stops.
    std::atomic<bool> m_stopping;

    // Lock order: observer lock, then the gate.
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    DeliveryState m_delivery[kQueueCount];
};
