// Waits for several synchronisation objects at once. The waiter registers as
// a listener on every watched object before trying any of them, so that no
// signal between a failed try and the sleep is lost; every signal of a
// watched object releases the waiter's wake object (an unbounded XpSemaphore
// with count 0 that the caller owns), and the waiter tries again. All the
// waiting happens in the constructor; the wake object must not be one of the
// watched objects.
#pragma once

#include <vector>

#include "XpSyncObject.h"

// Takes the first object of the list that can be taken.
class XpMultiLockOne : public XpMultiWaiterBase {
public:
    // Waits until one object is taken or a sleep on the wake object returns a
    // code (kept in GetResult(); nothing is taken then). A null object in the
    // list, a null wake object or a wake object that is also in the list
    // gives 0x8206 without trying anything.
    XpMultiLockOne(bool unlockOnDestroy, const std::vector<XpComboSyncObject*>& objects,
                   XpComboSyncObject* wakeObject, int timeout);
    XpMultiLockOne(bool unlockOnDestroy, XpComboSyncObject* first, XpComboSyncObject* second,
                   XpComboSyncObject* wakeObject, int timeout);
    // Unlocks the object taken when unlockOnDestroy was set.
    ~XpMultiLockOne() override;

    // Position in the list of the object taken; -1 when none.
    int GetLockedIndex() const { return m_lockedIndex; }

private:
    void Wait(const std::vector<XpComboSyncObject*>& objects, int timeout);

    int m_lockedIndex;
    XpComboSyncObject* m_pLockedObject;
};

// Takes every object of the list.
class XpMultiLockAll : public XpMultiWaiterBase {
public:
    // Waits until all objects are taken or a sleep on the wake object returns
    // a code (kept in GetResult()); the objects taken by then stay taken. Bad
    // arguments as for XpMultiLockOne.
    XpMultiLockAll(bool unlockOnDestroy, const std::vector<XpComboSyncObject*>& objects,
                   XpComboSyncObject* wakeObject, int timeout);
    XpMultiLockAll(bool unlockOnDestroy, XpComboSyncObject* first, XpComboSyncObject* second,
                   XpComboSyncObject* wakeObject, int timeout);
    // Unlocks every object taken when unlockOnDestroy was set.
    ~XpMultiLockAll() override;

    // Positions in the list of the objects taken, in the order taken.
    const std::vector<int>& GetLockedIndices() const { return m_lockedIndices; }

private:
    void Wait(const std::vector<XpComboSyncObject*>& objects, int timeout);

    std::vector<int> m_lockedIndices;
    std::vector<XpComboSyncObject*> m_lockedObjects;
};
