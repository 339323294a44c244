// The command queue: pushing with replacement and ordered insertion, taking
// the next command, and the three ways of taking work back (hurry up,
// cancel, purge).
#include "ZbCommandQueue.h"

#include <algorithm>
#include <unordered_map>

namespace {

typedef std::vector<XpSharedPtr<ZbCommand>> Released;

bool RunsEarlier(const XpSharedPtr<ZbCommand>& a, const XpSharedPtr<ZbCommand>& b) {
    return a->GetPriority() > b->GetPriority();
}

// A stable sort into priority order. A list in order already is left alone:
// moving a command copies its shared pointer, which takes the counter's lock
// twice.
void SortByPriority(std::deque<XpSharedPtr<ZbCommand>>& list) {
    if (std::is_sorted(list.begin(), list.end(), RunsEarlier)) return;
    std::stable_sort(list.begin(), list.end(), RunsEarlier);
}

// Moves the commands that `drop` selects from `list` to `released`, keeping
// the order of the rest.
template <class Drop>
void RemoveIf(std::deque<XpSharedPtr<ZbCommand>>& list, Released& released, Drop drop) {
    auto keep = list.begin();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (drop(*it)) {
            released.push_back(*it);
        } else {
            if (keep != it) *keep = *it;
            ++keep;
        }
    }
    list.erase(keep, list.end());
}

bool IsAbout(const XpSharedPtr<ZbCommand>& command, const ZbContents* contents, int commandType) {
    if (commandType != 0 && command->GetCommandType() != commandType) return false;
    return command->GetContents().get() == contents;
}

} // namespace

ZbCommandQueue::ZbCommandQueue() = default;

ZbCommandQueue::~ZbCommandQueue() = default;

void ZbCommandQueue::Push(const XpSharedPtr<ZbCommand>& command, bool atFront) {
    Released released;  // destroyed after the lock is given back
    XpSingleLock lock(&m_cs_commandList);
    const int type = command->GetCommandType();
    CommandList& list = command->IsQueueControl() ? m_specialCommandList : m_commandList;
    if (type == zbCommandCreateCommands || type == zbCommandHurryUpCommands) {
        // Only the newest request of the view is served.
        RemoveIf(m_specialCommandList, released,
                 [type](const XpSharedPtr<ZbCommand>& queued) { return queued->GetCommandType() == type; });
    }
    const int priority = command->GetPriority();
    // Appending, or the upper bound is the end: no search, no shifting.
    if (!atFront || list.empty() || list.back()->GetPriority() >= priority) {
        list.push_back(command);
        return;
    }
    auto at = std::upper_bound(list.begin(), list.end(), priority,
                               [](int p, const XpSharedPtr<ZbCommand>& queued) { return p > queued->GetPriority(); });
    list.insert(at, command);
}

XpSharedPtr<ZbCommand> ZbCommandQueue::Pop() {
    XpSingleLock lock(&m_cs_commandList);
    CommandList* list = !m_specialCommandList.empty()  ? &m_specialCommandList
                        : !m_hurryUpCommandList.empty() ? &m_hurryUpCommandList
                        : !m_commandList.empty()        ? &m_commandList
                                                        : nullptr;
    // One named result, built in place: returning a copy of a local would
    // take the counter's lock twice more per command.
    XpSharedPtr<ZbCommand> command = list != nullptr ? list->front() : XpSharedPtr<ZbCommand>();
    if (list != nullptr) list->pop_front();
    return command;
}

void ZbCommandQueue::Sort() {
    XpSingleLock lock(&m_cs_commandList);
    SortByPriority(m_commandList);
}

bool ZbCommandQueue::IsEmpty() {
    XpSingleLock lock(&m_cs_commandList);
    return m_specialCommandList.empty() && m_hurryUpCommandList.empty() && m_commandList.empty();
}

int ZbCommandQueue::GetCount() {
    XpSingleLock lock(&m_cs_commandList);
    return static_cast<int>(m_commandList.size());
}

void ZbCommandQueue::HurryUp(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contentsList,
                             int commandType) {
    if (contentsList.get() == nullptr) return;
    const std::vector<XpSharedPtr<ZbContents>>& nodes = *contentsList;
    // Each node's group is its first place in the list (a node listed twice
    // gets one group).
    std::unordered_map<const ZbContents*, size_t> groupOf;
    groupOf.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) groupOf.emplace(nodes[i].get(), i);

    XpSingleLock lock(&m_cs_commandList);
    std::vector<Released> groups(nodes.size());
    size_t moved = 0;
    auto keep = m_commandList.begin();
    for (auto it = m_commandList.begin(); it != m_commandList.end(); ++it) {
        const XpSharedPtr<ZbCommand>& command = *it;
        auto group = groupOf.end();
        if (commandType == 0 || command->GetCommandType() == commandType)
            group = groupOf.find(command->GetContents().get());
        if (group != groupOf.end()) {
            groups[group->second].push_back(command);
            ++moved;
        } else {
            if (keep != it) *keep = *it;
            ++keep;
        }
    }
    m_commandList.erase(keep, m_commandList.end());
    SortByPriority(m_commandList);

    if (moved == 0) {
        SortByPriority(m_hurryUpCommandList);
        return;
    }
    CommandList block;
    for (Released& group : groups) block.insert(block.end(), group.begin(), group.end());
    m_hurryUpCommandList.insert(m_hurryUpCommandList.begin(), block.begin(), block.end());
    SortByPriority(m_hurryUpCommandList);
}

void ZbCommandQueue::Cancel(const XpSharedPtr<ZbContents>& contents, int commandType) {
    Released released;  // destroyed after the lock is given back
    const ZbContents* node = contents.get();
    auto about = [node, commandType](const XpSharedPtr<ZbCommand>& command) {
        return IsAbout(command, node, commandType);
    };
    XpSingleLock lock(&m_cs_commandList);
    RemoveIf(m_hurryUpCommandList, released, about);
    RemoveIf(m_commandList, released, about);
}

bool ZbCommandQueue::Purge() {
    Released released;  // destroyed after the lock is given back
    auto cancelable = [](const XpSharedPtr<ZbCommand>& command) { return command->GetCancelable() != 0; };
    XpSingleLock lock(&m_cs_commandList);
    RemoveIf(m_hurryUpCommandList, released, cancelable);
    RemoveIf(m_commandList, released, cancelable);
    return !m_commandList.empty();
}
