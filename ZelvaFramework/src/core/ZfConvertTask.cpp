#include "ZfConvertTask.h"

#include "XpThread_Mac.h"

#include <limits>
#include <map>
#include <utility>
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

// ---- After others ----

ZfConvertTaskAfter::ZfConvertTaskAfter(XpSharedPtr<ZfDocument> document, XpSharedPtr<ZfConverter> converter,
                                       XpSharedPtr<ZfTile> source, XpSharedPtr<ZfTile> destination,
                                       std::vector<XpSharedPtr<ZfConvertTask>> after)
    : ZfConvertTask(std::move(document), std::move(converter), std::move(source), std::move(destination)),
      m_after(std::move(after)) {}

ZfConvertTaskAfter::~ZfConvertTaskAfter() = default;

int ZfConvertTaskAfter::Execute() {
    if (IsCancelled()) return XP_OK;
    bool waiting = false;
    int lowest = 0;
    for (const XpSharedPtr<ZfConvertTask>& task : m_after) {
        if (task->IsFinished()) continue;
        if (!waiting || task->GetPriority() < lowest) lowest = task->GetPriority();
        waiting = true;
    }
    if (waiting && lowest > std::numeric_limits<int>::min() && lowest - 1 < GetPriority()) {
        SetPriority(lowest - 1);
        return kZfResultTaskNotReady;
    }
    if (!waiting) {
        const int result = ZfConvertTask::Execute();
        // What it reads was never made (its development was dropped) or has
        // gone: nothing was counted, and nothing is coming that would make
        // it. It ends as cancelled, so that its transaction announces no
        // result; the next development of those tiles queues a new count.
        if (result == kZfConvertNoPixmap) (void)ZfConvertTask::Cancel();
        if (result != kZfConvertNotReady) return result;
    }
    // What it waits for is being made right now, on other workers.
    XpThread::Sleep(1);
    return kZfResultTaskNotReady;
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

std::vector<uint64_t> ZfConvertTaskComposite::DestinationGenerations() const {
    std::vector<uint64_t> generations;
    generations.reserve(m_tasks.size());
    for (const XpSharedPtr<ZfConvertTask>& task : m_tasks) {
        ZfTile* tile = task->GetDestinationTile().get();
        generations.push_back(tile ? tile->GetGeneration() : 0);
    }
    return generations;
}

std::vector<bool> ZfConvertTaskComposite::ClaimDestinations(ZfTileClaims& claims) const {
    std::vector<bool> finished;
    finished.reserve(m_tasks.size());
    for (const XpSharedPtr<ZfConvertTask>& task : m_tasks) {
        const XpSharedPtr<ZfTile> tile = task->GetDestinationTile();
        claims.Claim(tile);
        finished.push_back(tile.get() != nullptr && tile->IsValid());
    }
    return finished;
}

void ZfConvertTaskComposite::ValidateDestinations(const std::vector<uint64_t>& generations) const {
    for (size_t i = 0; i < m_tasks.size() && i < generations.size(); ++i) {
        ZfTile* tile = m_tasks[i]->GetDestinationTile().get();
        if (tile) (void)tile->ValidateIfGeneration(generations[i]);
    }
}

int ZfConvertTaskComposite::Execute() {
    // The generation of each destination tile before any pixel is written:
    // an invalidation during the run (new settings while the controller
    // cancels without waiting) then keeps the tile invalid, so pixels made
    // with the old settings are never marked valid.
    const std::vector<uint64_t> generations = DestinationGenerations();

    // Each destination is claimed just before its step (in chain order, as
    // every chain claims them), so that a long first step keeps no later
    // tile from the quick preview. No other worker writes a claimed tile or
    // reads it for a count until the claims are given back at the end.
    ZfTileClaims claims;
    // Cancel marks the composite before its sub-tasks: once it is marked, the
    // remaining sub-tasks would return 0 unrun anyway, and stopping here
    // keeps a sub-task from starting in the moment before its own mark.
    int result = XP_OK;
    for (const XpSharedPtr<ZfConvertTask>& task : m_tasks) {
        if (IsCancelled()) break;
        const XpSharedPtr<ZfTile> destination = task->GetDestinationTile();
        claims.Claim(destination);
        // Finished by another conversion meanwhile: its pixels stay.
        if (destination.get() != nullptr && destination->IsValid()) continue;
        result = task->Execute();
        if (result != XP_OK) break;
    }
    if (result == XP_OK && !IsCancelled()) ValidateDestinations(generations);
    return result == kZfConvertZoomFinished ? XP_OK : result;
}

// ---- Bands ----

ZfConvertTaskBanded::ZfConvertTaskBanded(XpSharedPtr<ZfDocument> document)
    : ZfConvertTaskComposite(std::move(document)) {}

ZfConvertTaskBanded::~ZfConvertTaskBanded() = default;

void ZfConvertTaskBanded::AddBand(std::vector<XpSharedPtr<ZfConvertTask>> chain) {
    m_bands.push_back(std::move(chain));
}

unsigned ZfConvertTaskBanded::GetShareCount() const { return m_bands.empty() ? 1u : GetBandCount(); }

int ZfConvertTaskBanded::Cancel() {
    int first = ZfConvertTaskComposite::Cancel();
    for (const std::vector<XpSharedPtr<ZfConvertTask>>& band : m_bands) {
        for (const XpSharedPtr<ZfConvertTask>& task : band) {
            const int result = task->Cancel();
            if (first == XP_OK) first = result;
        }
    }
    return first;
}

void ZfConvertTaskBanded::RunBands() {
    for (;;) {
        size_t band;
        {
            std::lock_guard<std::mutex> lock(m_bandLock);
            if (m_closed || m_failed || m_nextBand >= m_bands.size() || IsCancelled()) return;
            // Taken before the first pixel of the tile is written (see
            // ZfConvertTaskComposite::Execute).
            if (m_nextBand == 0) {
                m_generations = DestinationGenerations();
                m_finishedSteps = ClaimDestinations(m_claims);
            }
            band = m_nextBand++;
            ++m_runningBands;
        }
        int result = XP_OK;
        const std::vector<XpSharedPtr<ZfConvertTask>>& chain = m_bands[band];
        for (size_t k = 0; k < chain.size(); ++k) {
            if (IsCancelled()) break;
            if (k < m_finishedSteps.size() && m_finishedSteps[k]) continue;  // see ZfConvertTaskComposite::Execute
            result = chain[k]->Execute();
            if (result != XP_OK) break;
        }
        std::lock_guard<std::mutex> lock(m_bandLock);
        if (result != XP_OK && (!m_failed || band < m_failedBand)) {
            m_failed = true;
            m_failedBand = band;
            m_result = result;
        }
        if (--m_runningBands == 0) m_bandsEnded.notify_all();
    }
}

void ZfConvertTaskBanded::Help() { RunBands(); }

void ZfConvertTaskBanded::AwaitHelpers() {
    std::unique_lock<std::mutex> lock(m_bandLock);
    m_closed = true;
    m_bandsEnded.wait(lock, [this] { return m_runningBands == 0; });
    m_claims.ReleaseAll();
}

int ZfConvertTaskBanded::Execute() {
    if (m_bands.empty()) return ZfConvertTaskComposite::Execute();
    RunBands();
    int result;
    bool claimed;
    std::vector<uint64_t> generations;
    {
        std::unique_lock<std::mutex> lock(m_bandLock);
        m_closed = true;
        m_bandsEnded.wait(lock, [this] { return m_runningBands == 0; });
        result = m_failed ? m_result : XP_OK;
        claimed = m_nextBand > 0;
        generations = m_generations;
    }
    if (result == XP_OK && claimed && !IsCancelled()) ValidateDestinations(generations);
    std::lock_guard<std::mutex> lock(m_bandLock);
    m_claims.ReleaseAll();
    return result;
}

namespace {

// The rectangle of `tile` in the unturned frame of its pixmap, and that
// frame's size; false when the pixmap has gone.
bool UnturnedRect(const ZfTile& tile, XpRect* rect, int* frameWidth, int* frameHeight) {
    const XpSharedPtr<ZfPixmap> pixmap = tile.GetPixmap().Promote();
    if (pixmap.get() == nullptr) return false;
    const unsigned turns = static_cast<unsigned>(pixmap->GetRotateDirection()) & 3u;
    const bool turned = (turns & 1u) != 0;
    *frameWidth = turned ? pixmap->GetHeight() : pixmap->GetWidth();
    *frameHeight = turned ? pixmap->GetWidth() : pixmap->GetHeight();
    *rect = tile.GetRect();
    rect->RotateBack(turns, pixmap->GetWidth(), pixmap->GetHeight());
    return true;
}

// A tile over rows top .. bottom - 1 (unturned frame) of `tile`'s area.
XpSharedPtr<ZfTile> BandTile(const ZfTile& tile, int top, int bottom) {
    XpRect rect;
    int frameWidth = 0, frameHeight = 0;
    if (!UnturnedRect(tile, &rect, &frameWidth, &frameHeight)) return XpSharedPtr<ZfTile>();
    const XpSharedPtr<ZfPixmap> pixmap = tile.GetPixmap().Promote();
    rect.top = top;
    rect.bottom = bottom;
    rect.Rotate(static_cast<unsigned>(pixmap->GetRotateDirection()) & 3u, frameWidth, frameHeight);
    return XpSharedPtr<ZfTile>(new ZfTile(pixmap, rect));
}

}  // namespace

XpSharedPtr<ZfConvertTaskBanded> ZfCutIntoBands(const ZfConvertTaskComposite& whole, unsigned bands,
                                                int minimumRows) {
    const XpSharedPtr<ZfConvertTaskBanded> none;
    const unsigned steps = whole.GetTaskCount();
    if (steps == 0 || minimumRows < 1) return none;

    // Every tile of the chain covers one area of the unturned frame.
    XpRect area;
    int width = 0, height = 0;
    for (unsigned k = 0; k < steps; ++k) {
        const XpSharedPtr<ZfConvertTask> task = whole.GetTask(k);
        for (const XpSharedPtr<ZfTile>& tile : {task->GetSourceTile(), task->GetDestinationTile()}) {
            XpRect rect;
            int w = 0, h = 0;
            if (tile.get() == nullptr || !UnturnedRect(*tile, &rect, &w, &h)) return none;
            if (k == 0 && tile.get() == task->GetSourceTile().get()) {
                area = rect;
                width = w;
                height = h;
            } else if (!rect.IsEqual(area) || w != width || h != height) {
                return none;
            }
        }
    }
    const int rows = area.bottom - area.top;
    const unsigned most = static_cast<unsigned>(rows / minimumRows);
    if (bands > most) bands = most;
    if (bands < 2) return none;

    // Boundaries on even rows, counted from the even row at or above the
    // top; the first band keeps the tile's top and the last its bottom.
    std::vector<int> cuts;
    cuts.push_back(area.top);
    const long long base = area.top & ~1;
    const long long span = area.bottom - base;
    for (unsigned b = 1; b < bands; ++b) cuts.push_back(static_cast<int>(base + ((span * b / bands) & ~1LL)));
    cuts.push_back(area.bottom);

    XpSharedPtr<ZfConvertTaskBanded> banded(new ZfConvertTaskBanded(whole.GetDocument()));
    for (unsigned k = 0; k < steps; ++k) banded->AddTask(whole.GetTask(k));
    for (unsigned b = 0; b < bands; ++b) {
        if (cuts[b + 1] <= cuts[b]) return none;
        // One band tile per whole tile, so the band's steps hand each other
        // the same tiles as the whole chain does.
        std::map<const ZfTile*, XpSharedPtr<ZfTile>> tiles;
        auto bandTile = [&](const XpSharedPtr<ZfTile>& tile) {
            XpSharedPtr<ZfTile>& made = tiles[tile.get()];
            if (made.get() == nullptr) made = BandTile(*tile, cuts[b], cuts[b + 1]);
            return made;
        };
        std::vector<XpSharedPtr<ZfConvertTask>> chain;
        for (unsigned k = 0; k < steps; ++k) {
            const XpSharedPtr<ZfConvertTask> task = whole.GetTask(k);
            const XpSharedPtr<ZfTile> source = bandTile(task->GetSourceTile());
            const XpSharedPtr<ZfTile> destination = bandTile(task->GetDestinationTile());
            if (source.get() == nullptr || destination.get() == nullptr) return none;
            chain.push_back(XpSharedPtr<ZfConvertTask>(
                new ZfConvertTask(task->GetDocument(), task->GetConverter(), source, destination)));
        }
        banded->AddBand(std::move(chain));
    }
    return banded;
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
