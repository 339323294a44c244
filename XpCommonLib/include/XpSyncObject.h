// Synchronisation objects over POSIX threads: the recursive critical section,
// the scoped lock every lock in the system is taken through, and the waitable
// objects (manual-reset event and counting semaphore) built on
// XpComboSyncObject. Timeouts are whole seconds: -1 waits for ever, 0 tries
// once, t > 0 waits until the whole second t seconds after the current second
// of the monotonic clock (setting the system clock does not move it); a wait
// that ends without the object gives 0x8201. Nothing throws; every pthread
// failure becomes a code.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "XpResult.h"

// Maps a pthread result (an errno value) to a thread-category code.
int XpMapPthreadFailure(int pthreadResult);
inline int XpMapPthreadResult(int pthreadResult) {
    return pthreadResult == 0 ? 0 : XpMapPthreadFailure(pthreadResult);
}

class XpSyncObject {
public:
    XpSyncObject() = default;
    virtual int Lock() = 0;
    virtual int Unlock() = 0;
    virtual int TryLock() = 0;

    XpSyncObject(const XpSyncObject&) = delete;
    XpSyncObject& operator=(const XpSyncObject&) = delete;

protected:
    // Objects are never deleted through this interface.
    virtual ~XpSyncObject() = default;
};

// Recursive mutex: the owning thread may take it again; each Lock needs one
// Unlock. Unlock by a thread that does not hold it gives 0x8202.
class XpCriticalSection : public XpSyncObject {
public:
    XpCriticalSection();
    ~XpCriticalSection() override;
    // Inline so that a lock on a section of known type costs little more
    // than the mutex call itself.
    int Lock() override { return XpMapPthreadResult(pthread_mutex_lock(&m_pthreadMutex)); }
    int Unlock() override { return XpMapPthreadResult(pthread_mutex_unlock(&m_pthreadMutex)); }
    int TryLock() override { return XpMapPthreadResult(pthread_mutex_trylock(&m_pthreadMutex)); }

    // The underlying mutex, for condition waits of the owning object.
    pthread_mutex_t* GetMutex() { return &m_pthreadMutex; }

private:
    pthread_mutex_t m_pthreadMutex;
};

class XpMultiWaiterBase;

// Base of the waitable objects: a critical section that guards the state of
// the object and is the mutex of its condition, and a list of multi-object
// waiters (not owned) that are told of every signal.
class XpComboSyncObject : public XpSyncObject {
public:
    XpComboSyncObject();
    ~XpComboSyncObject() override;

    int Lock() override { return Lock(-1); }
    int Unlock() override = 0;
    int TryLock() override { return Lock(0); }
    virtual int Lock(int timeout) = 0;

    // Registers a waiter unless it is already registered.
    void AddListener(XpMultiWaiterBase* listener);
    // Removes the first registration of the waiter.
    void RemoveListener(XpMultiWaiterBase* listener);

protected:
    // Called with m_cs held once: waits for a signal or the timeout.
    int Wait(int timeout);
    // Wait for the locks, whose holders mostly keep them for microseconds:
    // with a timeout other than 0, lets go of m_cs and watches for a signal
    // for up to kSpinMicroseconds before sleeping in Wait. A
    // signal seen while watching returns 0 at once (the caller checks its
    // condition again under m_cs, as after Wait). A waiter that never
    // sleeps costs its signaller no wake-up call.
    int SpinThenWait(int timeout);
    static constexpr int kSpinMicroseconds = 20;
    // Called with m_cs held: broadcasts, then tells the listeners.
    int SignalAll();
    // Calls Notify() on every listener in list order (under m_cs).
    void NotifyListeners();

    XpCriticalSection m_cs;
    std::vector<XpMultiWaiterBase*> m_listeners;
    pthread_cond_t m_pthreadCond;
    // Counts the signals, for SpinThenWait's watch outside m_cs.
    std::atomic<uint32_t> m_signalCount{0};
};

// Manual-reset event: stays set until SetEvent(false); setting wakes every waiter.
class XpManualEvent : public XpComboSyncObject {
public:
    explicit XpManualEvent(bool initialState = false);
    using XpComboSyncObject::Lock;
    int Lock(int timeout) override;
    // Always 0: SetEvent(true).
    int Unlock() override;
    void SetEvent(bool state);

private:
    int32_t m_ok;
};

// Counting semaphore; a bound of 0xFFFFFFFF means none. At the bound a
// released unit is dropped and Unlock still returns 0. Every release wakes all
// waiters, who compete for the unit.
class XpSemaphore : public XpComboSyncObject {
public:
    static constexpr uint32_t kNoBound = 0xFFFFFFFFu;

    XpSemaphore(unsigned initialCount = 0, unsigned maxCount = kNoBound);
    using XpComboSyncObject::Lock;
    int Lock(int timeout) override;
    int Unlock() override;

    // Units available now (for tests and diagnostics).
    uint64_t GetCount();

private:
    uint64_t m_count;
    uint32_t m_maxCount;
};

// Scoped lock. With a null object nothing is locked and the result is 0. The
// destructor unlocks only when the object is not null and the lock succeeded.
class XpSingleLock {
public:
    explicit XpSingleLock(XpSyncObject* object) : m_pSyncObject(object), m_result(0) {
        if (object) m_result = object->Lock();
    }
    XpSingleLock(XpComboSyncObject* object, int timeout) : m_pSyncObject(object), m_result(0) {
        if (object) m_result = object->Lock(timeout);
    }
    virtual ~XpSingleLock() {
        if (m_pSyncObject && m_result == 0) m_pSyncObject->Unlock();
    }

    // 0 when locked (or nothing to lock), 0x8201 when timed out, else a code.
    int GetResult() const { return m_result; }

    XpSingleLock(const XpSingleLock&) = delete;
    XpSingleLock& operator=(const XpSingleLock&) = delete;

private:
    XpSyncObject* m_pSyncObject;
    int m_result;
};

// A waiter for several objects at once (see XpMultiLock.h). Watched objects
// call Notify(), which releases the waiter's wake object.
class XpMultiWaiterBase {
public:
    XpMultiWaiterBase(XpComboSyncObject* wakeObject, bool unlockOnDestroy)
        : m_pWakeObject(wakeObject), m_result(0), m_unlockOnDestroy(unlockOnDestroy ? 1 : 0) {}
    virtual ~XpMultiWaiterBase() = default;

    void Notify();
    int GetResult() const { return m_result; }

    XpMultiWaiterBase(const XpMultiWaiterBase&) = delete;
    XpMultiWaiterBase& operator=(const XpMultiWaiterBase&) = delete;

protected:
    XpComboSyncObject* m_pWakeObject;
    int m_result;
    int m_unlockOnDestroy;
};
