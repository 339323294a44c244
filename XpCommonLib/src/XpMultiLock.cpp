// Multi-object waits: register on every object, try, sleep on the wake
// object, try again; deregister before the constructor returns. Each watched
// object's lock and the wake object's are taken one at a time, never nested,
// so the signal path (watched object, then wake object) cannot be reversed.
#include "XpMultiLock.h"

#include <algorithm>

namespace {

bool ArgumentsUsable(const std::vector<XpComboSyncObject*>& objects, XpComboSyncObject* wakeObject) {
    if (wakeObject == nullptr) return false;
    if (std::find(objects.begin(), objects.end(), nullptr) != objects.end()) return false;
    // A wake object among the watched ones would notify itself without end.
    return std::find(objects.begin(), objects.end(), wakeObject) == objects.end();
}

void Register(const std::vector<XpComboSyncObject*>& objects, XpMultiWaiterBase* waiter) {
    for (XpComboSyncObject* o : objects) o->AddListener(waiter);
}

void Deregister(const std::vector<XpComboSyncObject*>& objects, XpMultiWaiterBase* waiter) {
    for (XpComboSyncObject* o : objects) o->RemoveListener(waiter);
}

} // namespace

// --- XpMultiLockOne -------------------------------------------------------------

XpMultiLockOne::XpMultiLockOne(bool unlockOnDestroy, const std::vector<XpComboSyncObject*>& objects,
                               XpComboSyncObject* wakeObject, int timeout)
    : XpMultiWaiterBase(wakeObject, unlockOnDestroy), m_lockedIndex(-1), m_pLockedObject(nullptr) {
    Wait(objects, timeout);
}

XpMultiLockOne::XpMultiLockOne(bool unlockOnDestroy, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpComboSyncObject* wakeObject, int timeout)
    : XpMultiWaiterBase(wakeObject, unlockOnDestroy), m_lockedIndex(-1), m_pLockedObject(nullptr) {
    Wait({first, second}, timeout);
}

XpMultiLockOne::~XpMultiLockOne() {
    if (m_unlockOnDestroy && m_pLockedObject) m_pLockedObject->Unlock();
}

void XpMultiLockOne::Wait(const std::vector<XpComboSyncObject*>& objects, int timeout) {
    if (!ArgumentsUsable(objects, m_pWakeObject)) {
        m_result = XP_E_THREAD_INVALID;
        return;
    }
    Register(objects, this);
    for (;;) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->Lock(0) == 0) {
                m_lockedIndex = static_cast<int>(i);
                m_pLockedObject = objects[i];
                break;
            }
        }
        if (m_pLockedObject) {
            m_result = 0;
            break;
        }
        // Each sleep takes the whole timeout afresh.
        int r = m_pWakeObject->Lock(timeout);
        if (r != 0) {
            m_result = r;
            break;
        }
    }
    Deregister(objects, this);
}

// --- XpMultiLockAll -------------------------------------------------------------

XpMultiLockAll::XpMultiLockAll(bool unlockOnDestroy, const std::vector<XpComboSyncObject*>& objects,
                               XpComboSyncObject* wakeObject, int timeout)
    : XpMultiWaiterBase(wakeObject, unlockOnDestroy) {
    Wait(objects, timeout);
}

XpMultiLockAll::XpMultiLockAll(bool unlockOnDestroy, XpComboSyncObject* first, XpComboSyncObject* second,
                               XpComboSyncObject* wakeObject, int timeout)
    : XpMultiWaiterBase(wakeObject, unlockOnDestroy) {
    Wait({first, second}, timeout);
}

XpMultiLockAll::~XpMultiLockAll() {
    if (!m_unlockOnDestroy) return;
    for (XpComboSyncObject* o : m_lockedObjects) o->Unlock();
}

void XpMultiLockAll::Wait(const std::vector<XpComboSyncObject*>& objects, int timeout) {
    if (!ArgumentsUsable(objects, m_pWakeObject)) {
        m_result = XP_E_THREAD_INVALID;
        return;
    }
    Register(objects, this);
    std::vector<int> pending;  // positions not yet taken
    for (size_t i = 0; i < objects.size(); ++i) pending.push_back(static_cast<int>(i));
    for (;;) {
        // From the last to the first; what is taken stays taken.
        for (size_t k = pending.size(); k-- > 0;) {
            XpComboSyncObject* o = objects[pending[k]];
            if (o->Lock(0) == 0) {
                m_lockedIndices.push_back(pending[k]);
                m_lockedObjects.push_back(o);
                pending.erase(pending.begin() + static_cast<long>(k));
            }
        }
        if (pending.empty()) {
            m_result = 0;
            break;
        }
        int r = m_pWakeObject->Lock(timeout);
        if (r != 0) {
            m_result = r;
            break;
        }
    }
    Deregister(objects, this);
}
