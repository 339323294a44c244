/*
 * Switches whole groups of threads between an active priority and a decreased one. The manager
 * walks its list under its lock and calls SetActive on each group, which passes the change to its
 * threads through a replaceable IZfThreadPriority. The list holds plain pointers and deletes no
 * group, so a group must be removed before it is destroyed.
 */
#include "ZfPriorityThreadGroup.h"

#include <algorithm>

namespace {

class SystemThreadPriority : public IZfThreadPriority {
public:
    int GetPriority(XpThread* thread) override { return thread->GetPriority(); }
    int SetPriority(XpThread* thread, int priority) override { return thread->SetPriority(priority); }
    int DecreasePriority(XpThread* thread) override { return thread->DecreasePriority(); }
};

}  // namespace

IZfThreadPriority* ZfGetSystemThreadPriority() {
    static SystemThreadPriority s_system;
    return &s_system;
}

// Groups start as active, so a first SetActive(1) touches no thread.
ZfPriorityThreadGroup::ZfPriorityThreadGroup()
    : m_activeThread(1), m_activePriority(0), m_pThreadPriority(ZfGetSystemThreadPriority()) {}

ZfPriorityThreadGroup::~ZfPriorityThreadGroup() = default;

// Null restores the system object; any other one stays the caller's and must outlive its use here.
void ZfPriorityThreadGroup::SetThreadPriority(IZfThreadPriority* priority) {
    m_pThreadPriority = priority ? priority : ZfGetSystemThreadPriority();
}

int ZfPriorityThreadGroup::SetActive(int active) {
    const int state = active ? 1 : 0;
    // Repeating a state must not decrease the threads again.
    if (state == m_activeThread) return XP_OK;
    m_activeThread = state;
    int result = XP_OK;
    for (XpThread* thread : m_threadGroup) {
        result = state ? m_pThreadPriority->SetPriority(thread, m_activePriority)
                       : m_pThreadPriority->DecreasePriority(thread);
        if (result != XP_OK) break;
    }
    return result;
}

void ZfPriorityThreadGroupManager::AddGroup(ZfPriorityThreadGroup* group) {
    if (!group) return;
    XpSingleLock lock(&m_lock);
    m_groups.push_back(group);
}

void ZfPriorityThreadGroupManager::RemoveGroup(ZfPriorityThreadGroup* group) {
    XpSingleLock lock(&m_lock);
    // AddGroup accepts duplicates, so this drops every entry of the group.
    m_groups.erase(std::remove(m_groups.begin(), m_groups.end(), group), m_groups.end());
}

void ZfPriorityThreadGroupManager::ClearGroups() {
    XpSingleLock lock(&m_lock);
    m_groups.clear();
}

// Groups sharing the key all become active; an unmatched key deactivates all.
void ZfPriorityThreadGroupManager::ActivateGroup(const void* key) {
    XpSingleLock lock(&m_lock);
    for (ZfPriorityThreadGroup* group : m_groups) (void)group->SetActive(group->GetGroupKey() == key);
}

void ZfPriorityThreadGroupManager::SetActiveGroup(ZfPriorityThreadGroup* group) {
    XpSingleLock lock(&m_lock);
    for (ZfPriorityThreadGroup* g : m_groups) (void)g->SetActive(g == group);
}

size_t ZfPriorityThreadGroupManager::GetGroupCount() const {
    XpSingleLock lock(&m_lock);
    return m_groups.size();
}
