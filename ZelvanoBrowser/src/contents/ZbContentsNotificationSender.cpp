// The notification sender: posting into the queue, the delivery thread's
// wait for either the end or a notification, and delivery to the observers.
#include "ZbContentsNotificationSender.h"

#include <algorithm>

#include "XpMultiLock.h"

ZbContentsNotificationSender::ZbContentsNotificationSender()
    : m_deliveryNext(0),
      m_deliveryEnd(0),
      m_pThread(nullptr),
      m_ending(false),
      m_deadThreadEvent(false),
      m_notifyEvent(0, XpSemaphore::kNoBound) {
    // Every member is made: the thread may use the sender at once.
    m_pThread = XpThread::Create(&ZbContentsNotificationSender::ThreadEntry, this);
}

ZbContentsNotificationSender::~ZbContentsNotificationSender() {
    m_ending.store(true, std::memory_order_release);
    m_deadThreadEvent.SetEvent(true);
    if (m_pThread != nullptr) XpThread::Join(m_pThread);
}

void ZbContentsNotificationSender::AddObserver(ZbContentsObserver* observer) {
    if (observer == nullptr) return;
    XpSingleLock lock(&m_cs_contentsObserverList);
    m_contentsObserverList.push_back(observer);
}

void ZbContentsNotificationSender::RemoveObserver(ZbContentsObserver* observer) {
    XpSingleLock lock(&m_cs_contentsObserverList);
    for (size_t i = m_contentsObserverList.size(); i-- > 0;) {
        if (m_contentsObserverList[i] != observer) continue;
        m_contentsObserverList.erase(m_contentsObserverList.begin() + static_cast<long>(i));
        // Only a handler on the delivery thread gets here mid-delivery.
        if (i < m_deliveryNext) --m_deliveryNext;
        if (i < m_deliveryEnd) --m_deliveryEnd;
    }
}

void ZbContentsNotificationSender::Post(const XpSharedPtr<ZbContentsNotification>& notification) {
    if (notification.get() == nullptr) return;
    XpSingleLock lock(&m_cs_cnList);
    m_cnList.push_back(notification);
    // Under the queue's lock, so every unit the thread takes has its
    // notification queued already.
    m_notifyEvent.Unlock();
}

int ZbContentsNotificationSender::ThreadEntry(void* sender) {
    return static_cast<ZbContentsNotificationSender*>(sender)->Run();
}

int ZbContentsNotificationSender::Run() {
    // Run as soon as the command worker posts, not after its time slice.
    // Refused, delivery only waits longer.
    (void)XpThread::SetCurrentThreadReacting();
    XpSemaphore wake(0, XpSemaphore::kNoBound);
    while (WaitForNotification(wake)) {
        XpSharedPtr<ZbContentsNotification> notification;
        {
            XpSingleLock lock(&m_cs_cnList);
            if (m_cnList.empty()) continue;  // never: each unit has its notification
            notification = m_cnList.front();
            m_cnList.pop_front();
        }
        Deliver(notification);
    }
    return 0;
}

bool ZbContentsNotificationSender::WaitForNotification(XpSemaphore& wake) {
    // The end first: once it is set, nothing more is delivered.
    if (m_ending.load(std::memory_order_acquire)) return false;
    // A unit that is there already is taken at once (this thread is the only
    // one taking units, so the count cannot drop in between).
    if (m_notifyEvent.GetCount() != 0) return m_notifyEvent.Lock(0) == 0;
    // Otherwise sleep until either object can be taken, the end first. A
    // failed wait (-1) cannot be mended here: the thread ends.
    XpMultiLockOne wait(false, &m_deadThreadEvent, &m_notifyEvent, &wake, -1);
    return wait.GetLockedIndex() == 1;
}

void ZbContentsNotificationSender::Deliver(const XpSharedPtr<ZbContentsNotification>& notification) {
    XpSingleLock lock(&m_cs_contentsObserverList);
    m_deliveryNext = 0;
    m_deliveryEnd = m_contentsObserverList.size();
    while (m_deliveryNext < m_deliveryEnd) {
        ZbContentsObserver* observer = m_contentsObserverList[m_deliveryNext++];
        observer->OnContentsNotification(notification);
    }
    m_deliveryNext = m_deliveryEnd = 0;
}
