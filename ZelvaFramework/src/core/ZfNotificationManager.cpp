// Notification delivery: two queues with their dispatcher threads, the
// observer list, and deferred deletion of handed-over observers.
//
// A dispatcher copies the observer list for each notification and calls the
// copy without holding a lock, so observers may register, unregister and
// post from inside their callbacks. Before each call it checks, under the
// observer lock, that the observer is still registered and marks itself as
// inside it (the "gate"); RemoveObserver unregisters first and then waits
// at the gate until no other dispatcher is inside that observer. Together
// these keep a removed or deleted observer from being called.
#include "ZfNotificationManager.h"

#include <algorithm>
#include <vector>

#include "XpMultiLock.h"

namespace {

constexpr int kWaitForever = -1;
// Positions in the dispatcher's two-object wait: the stop event comes first,
// so that it wins when both are ready.
constexpr int kStopIndex = 0;
constexpr int kQueueIndex = 1;

} // namespace

ZfNotificationManager::ZfNotificationManager()
    : m_pOrdinaryThread(nullptr), m_pWaitingThread(nullptr), m_ordinarySemaphore(0, XpSemaphore::kNoBound),
      m_ordinaryStop(false), m_waitingSemaphore(0, XpSemaphore::kNoBound), m_waitingStop(false),
      m_ordinaryWake(0, XpSemaphore::kNoBound), m_waitingWake(0, XpSemaphore::kNoBound), m_stopping(false) {
    m_pOrdinaryThread = XpThread::Create(&ZfNotificationManager::OrdinaryEntry, this);
    m_pWaitingThread = XpThread::Create(&ZfNotificationManager::WaitingEntry, this);
}

ZfNotificationManager::~ZfNotificationManager() {
    m_stopping.store(true, std::memory_order_release);
    m_ordinaryStop.SetEvent(true);
    m_waitingStop.SetEvent(true);
    XpThread::Join(m_pWaitingThread);
    XpThread::Join(m_pOrdinaryThread);
    // An observer handed over by a waiting-queue callback after the ordinary
    // dispatcher's last round would otherwise never be deleted.
    ProcessDeferredDeletions();
}

void ZfNotificationManager::AddObserver(IZfNotificationObserver* observer) {
    XpSingleLock lock(&m_observerLock);
    m_observers.push_front(observer);
}

void ZfNotificationManager::RemoveObserver(IZfNotificationObserver* observer) { Unregister(observer, false); }

void ZfNotificationManager::DeleteObserverLater(IZfNotificationObserver* observer) {
    XpSingleLock lock(&m_deferredLock);
    m_deferredDeletions.push_back(observer);
}

void ZfNotificationManager::Post(const XpSharedPtr<ZfNotification>& notification) {
    if (notification->IsWaitable()) {
        {
            XpSingleLock lock(&m_waitingQueueLock);
            m_waitingQueue.push_back(notification);
        }
        m_waitingSemaphore.Unlock();
    } else {
        {
            XpSingleLock lock(&m_ordinaryQueueLock);
            m_ordinaryQueue.push_back(notification);
        }
        m_ordinarySemaphore.Unlock();
    }
}

int ZfNotificationManager::OrdinaryEntry(void* manager) {
    return static_cast<ZfNotificationManager*>(manager)->Dispatch(kOrdinary);
}

int ZfNotificationManager::WaitingEntry(void* manager) {
    return static_cast<ZfNotificationManager*>(manager)->Dispatch(kWaiting);
}

int ZfNotificationManager::Dispatch(Queue queue) {
    const bool ordinary = queue == kOrdinary;
    XpManualEvent& stop = ordinary ? m_ordinaryStop : m_waitingStop;
    XpSemaphore& semaphore = ordinary ? m_ordinarySemaphore : m_waitingSemaphore;
    XpSemaphore& wake = ordinary ? m_ordinaryWake : m_waitingWake;
    XpCriticalSection& queueLock = ordinary ? m_ordinaryQueueLock : m_waitingQueueLock;
    std::list<XpSharedPtr<ZfNotification>>& pending = ordinary ? m_ordinaryQueue : m_waitingQueue;
    {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_delivery[queue].thread = std::this_thread::get_id();
    }

    for (;;) {
        int taken;
        // A try of the stop event costs a timed condition wait (a system
        // call); the flag set just before the stop events says the same.
        if (m_stopping.load(std::memory_order_acquire)) {
            taken = kStopIndex;
        } else if (semaphore.Lock(0) == 0) {
            // Busy queue: the same choice as the wait below, without
            // registering with both objects for every notification.
            taken = kQueueIndex;
        } else {
            // Taking the semaphore consumes one count: no unlock afterwards.
            XpMultiLockOne wait(false, &stop, &semaphore, &wake, kWaitForever);
            taken = wait.GetLockedIndex();
        }
        // The stop event, or a wait that failed (which would fail again).
        if (taken != kQueueIndex) break;

        XpSharedPtr<ZfNotification> notification;
        bool found = false;
        {
            XpSingleLock lock(&queueLock);
            if (!pending.empty()) {
                notification = pending.front();
                pending.pop_front();
                found = true;
            }
        }
        if (!found) continue;

        Deliver(queue, notification);
        if (ordinary) ProcessDeferredDeletions();
        notification = XpSharedPtr<ZfNotification>();
        // Let the posting threads (convert workers) run.
        XpThread::Yield();
    }

    if (ordinary) ProcessDeferredDeletions();
    return 0;
}

void ZfNotificationManager::Deliver(Queue queue, const XpSharedPtr<ZfNotification>& notification) {
    std::vector<IZfNotificationObserver*> observers;
    {
        XpSingleLock lock(&m_observerLock);
        observers.assign(m_observers.begin(), m_observers.end());
    }
    for (IZfNotificationObserver* observer : observers) {
        // Unregistered since the copy was taken: skip it, it may be gone.
        if (!BeginDelivery(queue, observer)) continue;
        observer->OnNotification(notification);
        EndDelivery(queue);
        if (queue == kOrdinary && notification->IsHandled() != 0 && !notification->IsDeliverToAll()) break;
    }
}

bool ZfNotificationManager::BeginDelivery(Queue queue, IZfNotificationObserver* observer) {
    XpSingleLock lock(&m_observerLock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) return false;
    std::lock_guard<std::mutex> gate(m_gateMutex);
    m_delivery[queue].inside = observer;
    return true;
}

void ZfNotificationManager::EndDelivery(Queue queue) {
    {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_delivery[queue].inside = nullptr;
    }
    m_gateChanged.notify_all();
}

void ZfNotificationManager::Unregister(IZfNotificationObserver* observer, bool everyRegistration) {
    {
        XpSingleLock lock(&m_observerLock);
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (*it != observer) {
                ++it;
                continue;
            }
            it = m_observers.erase(it);
            if (!everyRegistration) break;
        }
    }
    WaitUntilOutside(observer);
}

void ZfNotificationManager::WaitUntilOutside(IZfNotificationObserver* observer) {
    std::unique_lock<std::mutex> gate(m_gateMutex);
    const std::thread::id self = std::this_thread::get_id();
    DeliveryState* mine = nullptr;
    for (DeliveryState& state : m_delivery)
        if (state.thread == self) mine = &state;

    for (DeliveryState& other : m_delivery) {
        if (&other == mine) continue;  // never wait for our own delivery
        while (other.inside == observer) {
            // Two dispatchers, each inside the observer the other one removes,
            // would wait for each other for ever; the one that finds the other
            // already waiting for it goes on.
            if (mine && mine->inside != nullptr && other.waitingFor == mine->inside) break;
            if (mine) {
                mine->waitingFor = observer;
                m_gateChanged.notify_all();
            }
            m_gateChanged.wait(gate);
        }
    }
    if (mine && mine->waitingFor) {
        mine->waitingFor = nullptr;
        m_gateChanged.notify_all();
    }
}

void ZfNotificationManager::ProcessDeferredDeletions() {
    std::list<IZfNotificationObserver*> doomed;
    {
        // Taken out first: unregistering may wait for the other dispatcher,
        // whose callbacks may hand over further observers meanwhile.
        XpSingleLock lock(&m_deferredLock);
        doomed.swap(m_deferredDeletions);
    }
    for (IZfNotificationObserver* observer : doomed) {
        Unregister(observer, true);
        delete observer;
    }
}
