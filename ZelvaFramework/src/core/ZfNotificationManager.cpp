// Notification delivery: two queues with their dispatcher threads, the
// observer list, and deferred deletion of handed-over observers.
//
// A dispatcher copies the observer list for each notification and calls the
// copy without holding a lock, so observers may register, unregister and
// post from inside their callbacks. Before each call it checks, under the
// observer lock, that the observer is still registered and marks itself as
// inside it (the "gate"); RemoveObserver unregisters first and then waits
// at the gate until no other dispatcher is inside that observer. Together
// these keep a removed or deleted observer from being called. The one wait
// that cannot end (each dispatcher inside the observer the other removes)
// is broken by the second of the two, which reports that it did not wait.
#include "ZfNotificationManager.h"

#include <algorithm>
#include <vector>

ZfNotificationManager::ZfNotificationManager()
    : m_pOrdinaryThread(nullptr), m_pWaitingThread(nullptr), m_stopping(false) {
    m_pOrdinaryThread = XpThread::Create(&ZfNotificationManager::OrdinaryEntry, this);
    m_pWaitingThread = XpThread::Create(&ZfNotificationManager::WaitingEntry, this);
}

ZfNotificationManager::~ZfNotificationManager() {
    m_stopping.store(true, std::memory_order_release);
    for (QueueState& state : m_queues) {
        // Under the queue's mutex: a dispatcher about to sleep has either
        // seen the flag or is already waiting for this signal.
        std::lock_guard<std::mutex> lock(state.mutex);
        state.ready.notify_all();
    }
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

zfObserverRemoval ZfNotificationManager::RemoveObserver(IZfNotificationObserver* observer) {
    return Unregister(observer, false);
}

void ZfNotificationManager::DeleteObserverLater(IZfNotificationObserver* observer) {
    XpSingleLock lock(&m_deferredLock);
    m_deferredDeletions.push_back(observer);
}

void ZfNotificationManager::Post(const XpSharedPtr<ZfNotification>& notification) {
    QueueState& state = m_queues[notification->IsWaitable() ? kWaiting : kOrdinary];
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.items.push_back(notification);
        // A dispatcher that is awake, or already signalled, needs no signal.
        wake = state.sleeping;
        state.sleeping = false;
    }
    if (wake) state.ready.notify_one();
}

int ZfNotificationManager::OrdinaryEntry(void* manager) {
    return static_cast<ZfNotificationManager*>(manager)->Dispatch(kOrdinary);
}

int ZfNotificationManager::WaitingEntry(void* manager) {
    return static_cast<ZfNotificationManager*>(manager)->Dispatch(kWaiting);
}

int ZfNotificationManager::Dispatch(Queue queue) {
    const bool ordinary = queue == kOrdinary;
    QueueState& state = m_queues[queue];
    // A notification is mostly posted by a convert worker while the others
    // keep the remaining processors busy: the dispatcher should run at once
    // rather than after a worker's time slice. Refused, it only waits longer.
    (void)XpThread::SetCurrentThreadReacting();
    {
        std::lock_guard<std::mutex> gate(m_gateMutex);
        m_delivery[queue].thread = std::this_thread::get_id();
    }

    std::vector<XpSharedPtr<ZfNotification>> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            while (state.items.empty() && !m_stopping.load(std::memory_order_acquire)) {
                state.sleeping = true;
                state.ready.wait(lock);
                // Woken by a post (which cleared the flag), by the stop, or
                // spuriously: asleep no longer either way.
                state.sleeping = false;
            }
            if (m_stopping.load(std::memory_order_acquire)) break;
            batch.swap(state.items);
        }
        for (XpSharedPtr<ZfNotification>& notification : batch) {
            // Stopping: what is left of the batch is released undelivered.
            if (m_stopping.load(std::memory_order_acquire)) break;
            Deliver(queue, notification);
            // Let go of each one as soon as it is delivered: whatever its
            // poster still holds is then released on the poster's side.
            notification = XpSharedPtr<ZfNotification>();
            if (ordinary) ProcessDeferredDeletions();
            // Let the posting threads (convert workers, readers, writers)
            // run: they finish their own work after their last post.
            XpThread::Yield();
        }
        // Outside the queue's mutex; the vector keeps its storage for the
        // next swap.
        batch.clear();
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

zfObserverRemoval ZfNotificationManager::Unregister(IZfNotificationObserver* observer, bool everyRegistration) {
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
    return WaitUntilOutside(observer);
}

zfObserverRemoval ZfNotificationManager::WaitUntilOutside(IZfNotificationObserver* observer) {
    std::unique_lock<std::mutex> gate(m_gateMutex);
    const std::thread::id self = std::this_thread::get_id();
    DeliveryState* mine = nullptr;
    for (DeliveryState& state : m_delivery)
        if (state.thread == self) mine = &state;

    zfObserverRemoval result = zfObserverRemoved;
    for (DeliveryState& other : m_delivery) {
        if (&other == mine) continue;  // never wait for our own delivery
        while (other.inside == observer) {
            // Two dispatchers, each inside the observer the other one removes,
            // would wait for each other for ever; the one that finds the other
            // already waiting for it goes on and says so.
            if (mine && mine->inside != nullptr && other.waitingFor == mine->inside) {
                result = zfObserverStillInside;
                break;
            }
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
    return result;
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
        // Outside every callback (after a delivery, or with the dispatchers
        // stopped) the wait always ends: the removal is complete.
        (void)Unregister(observer, true);
        delete observer;
    }
}
