#include "ZfConvertTask.h"

#include <vector>

ZfConvertTask::ZfConvertTask(XpSharedPtr<ZfDocument> document, XpSharedPtr<ZfConverter> converter,
                             XpSharedPtr<ZfTile> source, XpSharedPtr<ZfTile> destination)
    : m_document(document), m_converter(converter), m_sourceTile(source), m_destinationTile(destination),
      m_running(0) {}

ZfConvertTask::~ZfConvertTask() = default;

// Execute publishes "running" before it reads "cancelled"; Cancel publishes
// "cancelled" before it reads "running" (all sequentially consistent). So
// either Execute sees the cancel and never starts the converter, or Cancel
// sees the converter running and asks it to stop: a cancel is never lost
// between the two.
int ZfConvertTask::Cancel() {
    ZfTransactionObject::Cancel();
    if (m_running.load() != 0 && m_converter.get() != nullptr) return m_converter->Cancel();
    return XP_OK;
}

int ZfConvertTask::Execute() {
    if (IsFinished()) return XP_OK;
    m_running.store(1);
    if (IsCancelled()) {
        m_running.store(0);
        return XP_OK;
    }
    const int result = m_converter.get() != nullptr
                           ? m_converter->Convert(m_document, m_sourceTile, m_destinationTile)
                           : kZfConvertFailed;
    m_running.store(0);
    return result;
}

ZfConvertTaskComposite::ZfConvertTaskComposite(XpSharedPtr<ZfDocument> document)
    : ZfConvertTask(document, XpSharedPtr<ZfConverter>(), XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>()) {}

ZfConvertTaskComposite::~ZfConvertTaskComposite() = default;

void ZfConvertTaskComposite::AddTask(const XpSharedPtr<ZfConvertTask>& task) { m_tasks.push_back(task); }

XpSharedPtr<ZfConvertTask> ZfConvertTaskComposite::GetTask(unsigned index) const {
    return index < m_tasks.size() ? m_tasks[index] : XpSharedPtr<ZfConvertTask>();
}

int ZfConvertTaskComposite::Cancel() {
    ZfConvertTask::Cancel();
    for (const XpSharedPtr<ZfConvertTask>& task : m_tasks) {
        const int result = task->Cancel();
        if (result != XP_OK) return result;
    }
    return XP_OK;
}

int ZfConvertTaskComposite::Execute() {
    // The generation of each destination tile before any pixel is written:
    // an invalidation during the run (new settings while the controller
    // cancels without waiting) then keeps the tile invalid, so pixels made
    // with the old settings are never marked valid.
    std::vector<uint64_t> generations;
    generations.reserve(m_tasks.size());
    for (const XpSharedPtr<ZfConvertTask>& task : m_tasks) {
        ZfTile* tile = task->GetDestinationTile().get();
        generations.push_back(tile ? tile->GetGeneration() : 0);
    }

    // Cancel marks the composite before its sub-tasks: once it is marked, the
    // remaining sub-tasks would return 0 unrun anyway, and stopping here
    // keeps a sub-task from starting in the moment before its own mark.
    int result = XP_OK;
    for (const XpSharedPtr<ZfConvertTask>& task : m_tasks) {
        if (IsCancelled()) break;
        result = task->Execute();
        if (result != XP_OK) break;
    }
    if (result == XP_OK && !IsCancelled()) {
        for (size_t i = 0; i < m_tasks.size(); ++i) {
            ZfTile* tile = m_tasks[i]->GetDestinationTile().get();
            if (tile) (void)tile->ValidateIfGeneration(generations[i]);
        }
    }
    return result == kZfConvertZoomFinished ? XP_OK : result;
}

void ZfInsertConvertTaskByPriority(ZfConvertTaskQueue& queue, const XpSharedPtr<ZfConvertTask>& task) {
    const int priority = task->GetPriority();
    for (ZfConvertTaskQueue::iterator it = queue.begin(); it != queue.end(); ++it) {
        if ((*it)->GetPriority() < priority) {
            queue.insert(it, task);
            return;
        }
    }
    queue.push_back(task);
}

void ZfSortConvertTaskQueue(ZfConvertTaskQueue& queue) {
    ZfConvertTaskQueue sorted;
    for (const XpSharedPtr<ZfConvertTask>& task : queue) ZfInsertConvertTaskByPriority(sorted, task);
    queue.clear();
    for (const XpSharedPtr<ZfConvertTask>& task : sorted) queue.push_back(task);
}
