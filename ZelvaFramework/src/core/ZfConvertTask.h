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
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "ZfConvertManager.h"
#include "ZfConverter.h"
#include "ZfDocument.h"
#include "ZfTile.h"
#include "ZfTileClaims.h"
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

    // Shares: how many workers take the task from the convert queue. A task
    // of one share (every task but a composite in bands) is taken, run and
    // finished by one worker. A task of several stays at its place in the
    // queue until each share was taken: every worker but the last helps
    // (Help), the last runs and finishes it (Execute, or nothing when it was
    // cancelled, then AwaitHelpers before the result is set).
    virtual unsigned GetShareCount() const { return 1; }
    // A share's part of the work; nothing for a task of one share.
    virtual void Help() {}
    // Returns once no helper works on the task any more; at once for a task
    // of one share.
    virtual void AwaitHelpers() {}

    // The convert manager's count of this task's shares still in its queue
    // (under the manager's queue lock only).
    unsigned m_queuedShares = 0;

private:
    XpSharedPtr<ZfDocument> m_document;
    XpSharedPtr<ZfConverter> m_converter;
    XpSharedPtr<ZfTile> m_sourceTile;
    XpSharedPtr<ZfTile> m_destinationTile;
    // 1 while Execute is inside the converter (sequentially consistent with
    // the cancelled flag: see Execute and Cancel).
    std::atomic<int> m_running;
};

// A task that runs only after others: the tasks that make what it reads
// (the development of the tiles a count reads). While any of them is not
// finished it answers "not yet" (kZfResultTaskNotReady) and the worker
// queues it again: below the lowest of them, so that each of those is
// taken from the queue first, or, when they are all taken already and run,
// after a pause of a millisecond. A converter's own "not yet"
// (kZfConvertNotReady: a tile it reads is being written) is answered the
// same way, after the pause. When nothing it waits for is left and what it
// reads is still not made (kZfConvertNoPixmap), it gives up and marks itself
// cancelled: a transaction of such tasks then completes without announcing
// a result that was never produced.
class ZfConvertTaskAfter : public ZfConvertTask {
public:
    // As ZfConvertTask; keeps shared copies of the tasks to wait for.
    ZfConvertTaskAfter(XpSharedPtr<ZfDocument> document, XpSharedPtr<ZfConverter> converter,
                       XpSharedPtr<ZfTile> source, XpSharedPtr<ZfTile> destination,
                       std::vector<XpSharedPtr<ZfConvertTask>> after);
    ~ZfConvertTaskAfter() override;

    // Cancelled: 0. Not yet (see above): kZfResultTaskNotReady, with the
    // priority lowered when that puts it behind a task it waits for.
    // Otherwise the converter's result (ZfConvertTask::Execute); on
    // kZfConvertNoPixmap the task is cancelled as well.
    [[nodiscard]] int Execute() override;

private:
    std::vector<XpSharedPtr<ZfConvertTask>> m_after;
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
    // cancelled sub-task gives 0 and the run goes on). Each sub-task's
    // destination tile is claimed alone (ZfTile.h) before the sub-task runs,
    // waiting for another holder, and a sub-task whose destination is valid
    // by then is passed over. When all gave 0 and the composite is not
    // cancelled, marks each sub-task's destination tile valid unless it was
    // invalidated after this run began; then gives the claims back. The
    // zoom status 0xC400 is returned as 0 (its tiles are not validated).
    [[nodiscard]] int Execute() override;

protected:
    // Claims every sub-task's destination tile alone, in chain order
    // (waiting for other holders); per sub-task, whether its destination was
    // valid then.
    std::vector<bool> ClaimDestinations(ZfTileClaims& claims) const;
    // The generation of each sub-task's destination tile (0 without one),
    // read before any pixel is written, and the validation of those tiles
    // that were not invalidated since.
    std::vector<uint64_t> DestinationGenerations() const;
    void ValidateDestinations(const std::vector<uint64_t>& generations) const;

private:
    std::deque<XpSharedPtr<ZfConvertTask>> m_tasks;
};

// A composite whose chain is carried through in row bands: each band is a
// chain of its own (the same converters, on tiles over the band's part of
// each pixmap), so several workers take one tile through its chain at once.
// The sub-tasks (AddTask) still describe the whole tile: the order of the
// queue, the finished areas and the tiles marked valid follow them; the
// bands only share out the work. A pixel converter writes each pixel of a
// band as it writes it for the whole tile, and the raw developer writes
// every row with the bytes of the whole tile (a row depends on the rows it
// feeds around the crop, never on where the crop starts); its crops start
// on even rows and end on odd ones, so bands cut at even rows develop no row
// twice. The bands therefore give the bytes of the whole tile, on any number
// of workers.
//
// Each band is run once, by whichever worker claims it first; the worker
// that finishes the task waits for the bands others are running, then marks
// the whole tile's destination tiles valid when every band succeeded and
// the task was not cancelled. A band whose step fails stops the claiming of
// further bands; the task's result is the code of the first failed band.
// The whole tiles' claims are taken before the first band runs (a step
// whose destination is valid by then is passed over in every band, as a
// composite does) and given back by the worker that finishes the task,
// after the validation. Until then the task's further shares are at the
// front of the queue, ahead of everything but a higher priority.
class ZfConvertTaskBanded : public ZfConvertTaskComposite {
public:
    explicit ZfConvertTaskBanded(XpSharedPtr<ZfDocument> document);
    ~ZfConvertTaskBanded() override;

    // Appends one band's chain of tasks, in chain order. Every band is added
    // before the task is queued.
    void AddBand(std::vector<XpSharedPtr<ZfConvertTask>> chain);
    unsigned GetBandCount() const { return static_cast<unsigned>(m_bands.size()); }
    // The chain of a band (index below the count).
    const std::vector<XpSharedPtr<ZfConvertTask>>& GetBand(unsigned index) const { return m_bands[index]; }

    // One share per band (one without bands).
    unsigned GetShareCount() const override;
    // Cancels the composite and every task of every band; the first non-zero
    // code, else 0.
    int Cancel() override;
    // Runs bands until none is left to claim, waits for those that helpers
    // run, then marks the tile's destination tiles valid (see above).
    // Without bands: as a composite.
    [[nodiscard]] int Execute() override;
    // Runs bands until none is left to claim.
    void Help() override;
    // No band is claimed any more from now on; returns once the bands being
    // run have ended, and gives back the tiles' claims.
    void AwaitHelpers() override;

private:
    void RunBands();

    std::vector<std::vector<XpSharedPtr<ZfConvertTask>>> m_bands;
    std::mutex m_bandLock;
    std::condition_variable m_bandsEnded;
    size_t m_nextBand = 0;          // the next band to claim
    unsigned m_runningBands = 0;    // claimed and not ended
    bool m_closed = false;          // no more claims
    bool m_failed = false;          // a band failed: no more claims
    size_t m_failedBand = 0;        // the first failed band, when m_failed
    int m_result = 0;               // its code
    std::vector<uint64_t> m_generations;  // taken at the first claim
    ZfTileClaims m_claims;                 // taken at the first claim
    std::vector<bool> m_finishedSteps;     // taken at the first claim
};

// Cuts the work of a whole-tile composite into `bands` row bands of its
// unturned frame: a banded composite with the same sub-tasks and a chain
// per band. The band boundaries lie on even rows, at least `minimumRows`
// apart; fewer bands are made when the tile is too low for so many. Empty
// when the composite has no sub-tasks, a sub-task lacks a tile or a tile's
// pixmap, or the tile is too low for two bands: the whole-tile composite
// is then used as it is.
XpSharedPtr<ZfConvertTaskBanded> ZfCutIntoBands(const ZfConvertTaskComposite& whole, unsigned bands,
                                                 int minimumRows);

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
