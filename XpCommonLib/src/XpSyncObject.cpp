// Critical section, waitable objects and the scoped lock over POSIX threads.
#include "XpSyncObject.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace {
constexpr clockid_t kWaitClock = CLOCK_MONOTONIC;

// A pause between two looks at a watched value: lets the other hardware
// thread of the core run and saves power.
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Looks at `done` (a callable returning bool) until it returns true or
// about `microseconds` have passed, with a pause between looks; returns its
// last answer. For a wait whose other side usually answers within
// microseconds: a sleep costs the sleeper a wake-up latency and the waker a
// system call, which on a virtual machine cost more than the watch. With a
// single processor the other side cannot run meanwhile: one look.
template <class Done>
bool SpinUntil(Done done, int microseconds) {
    static const bool severalProcessors = std::thread::hardware_concurrency() > 1;
    if (done()) return true;
    if (!severalProcessors) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    for (unsigned i = 1;; ++i) {
        CpuRelax();
        if (done()) return true;
        // The clock is read now and then: a read costs more than a pause.
        if (i % 32 == 0 && std::chrono::steady_clock::now() >= until) return false;
    }
}
} // namespace

int XpMapPthreadFailure(int r) {
    switch (r) {
    case 0: return XP_OK;
    case EPERM: return XP_E_THREAD_PERM;
    case EBUSY:
    case ETIMEDOUT: return XP_E_THREAD_TIMEOUT;
    case EINVAL: return XP_E_THREAD_INVALID;
    default: return XP_E_THREAD;
    }
}

// --- XpCriticalSection ------------------------------------------------------

XpCriticalSection::XpCriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_pthreadMutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

XpCriticalSection::~XpCriticalSection() { pthread_mutex_destroy(&m_pthreadMutex); }


// --- XpComboSyncObject ------------------------------------------------------

// Timed waits measure on the monotonic clock: setting the system clock
// neither stretches nor cuts them short.
XpComboSyncObject::XpComboSyncObject() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, kWaitClock);
    pthread_cond_init(&m_pthreadCond, &attr);
    pthread_condattr_destroy(&attr);
}

XpComboSyncObject::~XpComboSyncObject() {
    pthread_cond_broadcast(&m_pthreadCond);
    pthread_cond_destroy(&m_pthreadCond);
}

int XpComboSyncObject::Wait(int timeout) {
    if (timeout == -1)
        return XpMapPthreadResult(pthread_cond_wait(&m_pthreadCond, m_cs.GetMutex()));
    // Whole-second deadline: a wait of t seconds ends between t - 1 and t s;
    // 0 and other negative values return at once unless already signalled.
    // The seconds come from the clock the condition waits on (a coarse clock
    // can lag it, which made a 1 s wait end at once just after a second
    // boundary).
    struct timespec now;
    clock_gettime(kWaitClock, &now);
    struct timespec deadline;
    deadline.tv_sec = now.tv_sec + timeout;
    deadline.tv_nsec = 0;
    return XpMapPthreadResult(pthread_cond_timedwait(&m_pthreadCond, m_cs.GetMutex(), &deadline));
}

int XpComboSyncObject::SpinThenWait(int timeout) {
    if (timeout == 0) return Wait(timeout);
    const uint32_t seen = m_signalCount.load(std::memory_order_relaxed);
    (void)m_cs.Unlock();
    const bool signalled = SpinUntil(
        [this, seen] { return m_signalCount.load(std::memory_order_acquire) != seen; }, kSpinMicroseconds);
    (void)m_cs.Lock();
    // A signal between the watch and the lock is seen here; one after it
    // finds this thread in Wait.
    if (signalled || m_signalCount.load(std::memory_order_relaxed) != seen) return 0;
    return Wait(timeout);
}

int XpComboSyncObject::SignalAll() {
    m_signalCount.fetch_add(1, std::memory_order_release);
    int r = XpMapPthreadResult(pthread_cond_broadcast(&m_pthreadCond));
    NotifyListeners();
    return r;
}

void XpComboSyncObject::AddListener(XpMultiWaiterBase* listener) {
    XpSingleLock lock(&m_cs);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void XpComboSyncObject::RemoveListener(XpMultiWaiterBase* listener) {
    XpSingleLock lock(&m_cs);
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end()) m_listeners.erase(it);
}

void XpComboSyncObject::NotifyListeners() {
    for (XpMultiWaiterBase* l : m_listeners) l->Notify();
}

// --- XpManualEvent ----------------------------------------------------------

XpManualEvent::XpManualEvent(bool initialState) : m_ok(initialState ? 1 : 0) {}

int XpManualEvent::Lock(int timeout) {
    XpSingleLock lock(&m_cs);
    int r = 0;
    while (!m_ok && r == 0) r = Wait(timeout);
    return m_ok ? 0 : r;
}

int XpManualEvent::Unlock() {
    SetEvent(true);
    return 0;
}

void XpManualEvent::SetEvent(bool state) {
    XpSingleLock lock(&m_cs);
    m_ok = state ? 1 : 0;
    if (state) SignalAll();
}

// --- XpSemaphore ------------------------------------------------------------

XpSemaphore::XpSemaphore(unsigned initialCount, unsigned maxCount)
    : m_count(initialCount), m_maxCount(maxCount) {}

int XpSemaphore::Lock(int timeout) {
    XpSingleLock lock(&m_cs);
    while (m_count == 0) {
        int r = Wait(timeout);
        if (r != 0) return r;
    }
    --m_count;
    return 0;
}

int XpSemaphore::Unlock() {
    XpSingleLock lock(&m_cs);
    if (m_maxCount == kNoBound || m_count < m_maxCount) ++m_count;
    if (m_count != 0) SignalAll();
    return 0;
}

uint64_t XpSemaphore::GetCount() {
    XpSingleLock lock(&m_cs);
    return m_count;
}

// --- XpMultiWaiterBase ------------------------------------------------------

void XpMultiWaiterBase::Notify() {
    if (m_pWakeObject) m_pWakeObject->Unlock();
}
