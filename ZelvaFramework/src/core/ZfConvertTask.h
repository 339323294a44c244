// Convert tasks: the queue entries of the convert manager. A ZfConvertTask
// converts one source tile into one destination tile with a converter; a
// ZfConvertTaskComposite runs the chain of tasks of one tile (raw -> working
// -> display, say) as a single entry and marks the chain's destination tiles
// valid when every step succeeded. Tasks are transaction objects: the
// document controller collects them in a transaction, cancels them through
// it and waits on it; the convert manager's workers finish them.
//
// Threads: Execute runs on a worker, Cancel on the thread that cancels (the
// main thread) at any moment. The running and cancelled flags are atomic and
// ordered so that a cancel either stops the task before its converter starts
// or reaches the running converter.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "ZfConvertManager.h"
#include "ZfConverter.h"
#include "ZfDocument.h"
#include "ZfTile.h"
#include "ZfTransaction.h"

class ZfConvertTask : public ZfTransactionObject {
public:
    // Keeps shared copies of the four pointers (any may be empty); not
    // cancelled, not finished, priority 0, not running.
    ZfConvertTask(XpSharedPtr<ZfDocument> document, XpSharedPtr<ZfConverter> converter, XpSharedPtr<ZfTile> source,
                  XpSharedPtr<ZfTile> destination);
    ~ZfConvertTask() override;
    ZfConvertTask(const ZfConvertTask&) = delete;
    ZfConvertTask& operator=(const ZfConvertTask&) = delete;

    // Marks the task cancelled; when its converter is running, asks the
    // converter to stop and returns the converter's code; otherwise 0.
    int Cancel() override;
    // Cancelled or finished: 0 without converting. Otherwise the converter's
    // result for the two tiles (0x8000 without a converter). Neither marks a
    // tile valid nor posts anything: the worker posts, a composite validates.
    [[nodiscard]] virtual int Execute();

    XpSharedPtr<ZfDocument> GetDocument() const { return m_document; }
    XpSharedPtr<ZfConverter> GetConverter() const { return m_converter; }
    XpSharedPtr<ZfTile> GetSourceTile() const { return m_sourceTile; }
    XpSharedPtr<ZfTile> GetDestinationTile() const { return m_destinationTile; }
    bool IsRunning() const { return m_running.load() != 0; }

private:
    XpSharedPtr<ZfDocument> m_document;
    XpSharedPtr<ZfConverter> m_converter;
    XpSharedPtr<ZfTile> m_sourceTile;
    XpSharedPtr<ZfTile> m_destinationTile;
    // 1 while Execute is inside the converter (sequentially consistent with
    // the cancelled flag: see Execute and Cancel).
    std::atomic<int> m_running;
};

class ZfConvertTaskComposite : public ZfConvertTask {
public:
    // A composite of `document` with no converter and no tiles of its own.
    explicit ZfConvertTaskComposite(XpSharedPtr<ZfDocument> document);
    ~ZfConvertTaskComposite() override;

    // Appends a sub-task; all are added before the composite is queued.
    void AddTask(const XpSharedPtr<ZfConvertTask>& task);
    unsigned GetTaskCount() const { return static_cast<unsigned>(m_tasks.size()); }
    // A copy of the sub-task at index; empty past the end.
    XpSharedPtr<ZfConvertTask> GetTask(unsigned index) const;
    bool IsEmpty() const { return m_tasks.empty(); }

    // Cancels the composite, then each sub-task in order; stops at and
    // returns the first non-zero code; else 0.
    int Cancel() override;
    // Runs the sub-tasks in order and stops at the first non-zero result (a
    // cancelled sub-task gives 0 and the run goes on). When all gave 0 and
    // the composite is not cancelled, marks each sub-task's destination tile
    // valid unless it was invalidated after this run began. The zoom status
    // 0xC400 is returned as 0 (its tiles are not validated).
    [[nodiscard]] int Execute() override;

private:
    std::deque<XpSharedPtr<ZfConvertTask>> m_tasks;
};

// Inserts the task before the first queued task of lower priority (after
// all tasks of equal priority); appends it when there is none.
void ZfInsertConvertTaskByPriority(ZfConvertTaskQueue& queue, const XpSharedPtr<ZfConvertTask>& task);
// Re-sorts the queue by descending priority by re-inserting every task,
// front to back: tasks of equal priority keep their order.
void ZfSortConvertTaskQueue(ZfConvertTaskQueue& queue);

// Puts the tasks of one conversion into the order they should run in and
// gives each its priority. A task is described by itself or, for a composite
// with sub-tasks, by its last sub-task: the level of its destination tile's
// pixmap (0 without one), whether that tile overlaps `visible`, whether its
// converter is the zoom converter, and the tile's centre. Order: lower level
// first; then overlapping; then zoom; then nearer to the centre of `visible`
// (doubled city-block distance). With a = base + the number of tasks, the
// tasks in that order get a + (4 - level) * 10000, a decreasing by one per
// task.
void ZfPrioritizeConvertTasks(ZfConvertTaskQueue& tasks, const XpRect& visible, int base);
