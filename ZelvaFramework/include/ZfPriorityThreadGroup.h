// Priority thread groups: a set of background threads whose scheduling
// priority is lowered together by one step while another group's window is
// the main window, and put back on the saved priority when their own window
// becomes main. The convert manager and the browser core's command worker are
// groups; the application object keeps them in its
// ZfPriorityThreadGroupManager.
//
// Priorities are XpThread's: one step is one nice level, and a raise the
// system refuses for lack of privilege is accepted without effect, so on an
// unprivileged process a group once lowered stays lowered. Nothing may depend
// on priorities for correctness. The scheduling calls go through
// IZfThreadPriority, which tests replace with a fake.
#pragma once

#include "XpSyncObject.h"
#include "XpThread_Mac.h"

#include <vector>

// The three scheduling calls a group makes on its threads. The system's
// implementation forwards to XpThread; each returns XpThread's result code.
class IZfThreadPriority {
public:
    virtual ~IZfThreadPriority() = default;
    virtual int GetPriority(XpThread* thread) = 0;
    virtual int SetPriority(XpThread* thread, int priority) = 0;
    virtual int DecreasePriority(XpThread* thread) = 0;
};

// The process-wide XpThread-backed implementation (never deleted).
IZfThreadPriority* ZfGetSystemThreadPriority();

class ZfPriorityThreadGroup {
public:
    // No threads, active, saved priority 0, the system's scheduling calls.
    ZfPriorityThreadGroup();
    virtual ~ZfPriorityThreadGroup();
    ZfPriorityThreadGroup(const ZfPriorityThreadGroup&) = delete;
    ZfPriorityThreadGroup& operator=(const ZfPriorityThreadGroup&) = delete;

    // The group's identity: the address of a static object of the derived
    // class, so that keys compare by address alone.
    virtual const void* GetGroupKey() const = 0;

    // Same state as now: 0 and nothing changes. Otherwise the new state is
    // stored, then each thread in order is set to m_activePriority (active)
    // or lowered one step from its current priority (inactive), stopping at
    // the first call that fails; that call's code is returned (0 when all
    // succeeded or there are no threads). Called by the manager only.
    [[nodiscard]] int SetActive(int active);

    bool IsActive() const { return m_activeThread != 0; }
    int GetActivePriority() const { return m_activePriority; }

protected:
    // Replaces the scheduling calls (tests); null restores the system's.
    void SetThreadPriority(IZfThreadPriority* priority);
    IZfThreadPriority* GetThreadPriority() const { return m_pThreadPriority; }

    // The threads whose priority the group controls; not owned. A derived
    // class empties it before it ends its threads.
    std::vector<XpThread*> m_threadGroup;
    // Non-zero while the group is active.
    int m_activeThread;
    // The priority the threads get when the group becomes active.
    int m_activePriority;

private:
    IZfThreadPriority* m_pThreadPriority;
};

// The application's list of groups (not owned: a group is removed, or the
// list cleared, before the group is destroyed). Every operation holds the
// manager's lock, which also serialises the groups' SetActive calls.
class ZfPriorityThreadGroupManager {
public:
    ZfPriorityThreadGroupManager() = default;
    ~ZfPriorityThreadGroupManager() = default;
    ZfPriorityThreadGroupManager(const ZfPriorityThreadGroupManager&) = delete;
    ZfPriorityThreadGroupManager& operator=(const ZfPriorityThreadGroupManager&) = delete;

    // Appends the group; adding it twice gives two entries. Null is ignored.
    void AddGroup(ZfPriorityThreadGroup* group);
    // Removes every entry equal to `group`.
    void RemoveGroup(ZfPriorityThreadGroup* group);
    void ClearGroups();
    // Activates the groups whose key is `key` and deactivates all others, in
    // the order of adding; the groups' results are not collected.
    void ActivateGroup(const void* key);
    // The same, comparing the group pointers.
    void SetActiveGroup(ZfPriorityThreadGroup* group);

    size_t GetGroupCount() const;

private:
    std::vector<ZfPriorityThreadGroup*> m_groups;
    mutable XpCriticalSection m_lock;
};
