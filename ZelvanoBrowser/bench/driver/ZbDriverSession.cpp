// The driver's headless pane, its core session with the idle handshake, the
// JPEG decode count and the statistics helpers.
#include "ZbDriver.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

#include "ZbCommand.h"
#include "ZbCommandScheduler.h"
#include "ZbContentsNotificationSender.h"
#include "ZbContentsTree.h"
#include "ZbUrl.h"

namespace {

// Both counters run for the life of the process, so the decodes of one phase are the difference
// between two GetDecodeCounts results. They are atomic because decodes may run on several threads
// at once.
std::atomic<long> g_sourceDecodes{0};
std::atomic<long> g_smallDecodes{0};

} // namespace

// Every decode of the process passes here on its way to libjpeg (this
// definition takes the place of the library's for the whole program): it is
// counted by the size of the image, then handed to the library's own.
extern "C" boolean jpeg_start_decompress(j_decompress_ptr cinfo) {
    typedef boolean (*StartFunc)(j_decompress_ptr);
    // RTLD_NEXT looks past this definition to the next one in the search order; a plain lookup
    // could find this function again and recurse. The static is initialised once, even when
    // several threads decode first.
    static const StartFunc real = reinterpret_cast<StartFunc>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    if (real == nullptr) {
        std::fprintf(stderr, "driver: libjpeg's jpeg_start_decompress not found\n");
        std::abort();
    }
    // The longer side of the image as stored in the file decides, not the scaled output size:
    // 256x171 counts as small, 257x100 as source. Counting comes before the real call, so a decode
    // that then fails is counted too.
    if (std::max(cinfo->image_width, cinfo->image_height) > 256)
        ++g_sourceDecodes;
    else
        ++g_smallDecodes;
    return real(cinfo);
}

namespace zbdriver {

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Sorts its own copy, so the caller's order stays. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5; an empty
// list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile95(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank, without interpolation: 30 values give ceil(28.5) = 29, so index 28, the second
    // largest; 10 values give rank 10, the largest.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * values.size()));
    return values[std::max<size_t>(rank, 1) - 1];
}

DecodeCounts GetDecodeCounts() {
    DecodeCounts counts;
    counts.source = g_sourceDecodes.load();
    counts.small = g_smallDecodes.load();
    return counts;
}

std::string FolderUrl(const std::string& dir) { return ZbCore::NormalizeUrl(dir.c_str()).c_str(); }

// ---- the headless pane ----

HeadlessView::HeadlessView(ZbCore* core) : ZbUIView(core) {}

void HeadlessView::OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) {
    if (notification.get() == nullptr) return;
    // The base view handles the notification before anything is recorded, so a waiter woken by a
    // counter finds the cells already updated. It runs without m_mutex, which Redraw and the
    // scroll methods take themselves. Markers concern the driver alone and are not passed on.
    if (notification->GetType() != kMarkerNotification) ZbUIView::OnContentsNotification(notification);
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        switch (notification->GetType()) {
        case zbNotifyEnumeration:
            // Every state but the start counts as an end, so an aborted enumeration also releases
            // WaitForEnumerationEnd; m_lastState tells how it ended.
            if (notification->GetValue() != zbEnumerationStarted) {
                ++m_enumerationsEnded;
                m_lastState = notification->GetValue();
            }
            break;
        case zbNotifyDataArrived:
            ++m_dataCounts[notification->GetCode()];
            // emplace keeps the first arrival for a node and ignores later ones until
            // ClearThumbnailTimes. The node's address serves only as a key and does not keep the
            // node alive.
            if (notification->GetCode() == zbCommandReadThumbnail)
                m_thumbnailTimes.emplace(notification->GetContents().get(), now);
            break;
        case kMarkerNotification:
            // Value 1: the marker found the queue empty.
            ++m_markers;
            if (notification->GetValue() == 1) ++m_emptyMarkers;
            break;
        default: break;
        }
    }
    m_changed.notify_all();
}

void HeadlessView::Redraw(bool) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_redraws;
}

void HeadlessView::OpenFile(const XpString&) {}

void HeadlessView::ScrollToX(int x) {
    // With content 3000 wide and 1024 visible the limit is 1976: a request for 5000 stops there,
    // and -5 becomes 0. Content narrower than the pane gives limit 0.
    const int limit = std::max(0, GetViewRect().Width() - GetVisibleViewRect().Width());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scrollX = std::max(0, std::min(x, limit));
}

int HeadlessView::GetScrollX() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scrollX;
}

void HeadlessView::ScrollToY(int y) {
    const int limit = std::max(0, static_cast<int>(GetViewRect().bottom) - GetVisibleViewRect().Height());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scrollY = std::max(0, std::min(y, limit));
}

int HeadlessView::GetScrollY() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scrollY;
}

// Only notes the request; the driver's own loop starts the enumeration after TakeRestartRequest.
// Several requests before that call count as one.
void HeadlessView::RestartEnumeration() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_restartRequested = true;
    }
    m_changed.notify_all();
}

void HeadlessView::AppendTagRequest(std::vector<ZbDataRequest>& requests) {
    if (!m_tagRequestOff) ZbUIView::AppendTagRequest(requests);
}

int HeadlessView::EnumerationsEnded() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enumerationsEnded;
}

int HeadlessView::LastEnumerationState() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastState;
}

// Read the count with EnumerationsEnded before starting the enumeration, as it may end before this
// wait begins. With 3 passed in, the wait ends once the counter reaches 4, or returns false after
// kGuardSeconds.
bool HeadlessView::WaitForEnumerationEnd(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(kGuardSeconds), [&] { return m_enumerationsEnded > count; });
}

bool HeadlessView::WaitUntil(const std::function<bool()>& predicate, int guardSeconds) {
    // The predicate may take the view's cell lock, so it runs without the
    // recorder's lock; a delivery between the check and the wait is caught
    // by the short re-check period.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(guardSeconds);
    while (!predicate()) {
        // The deadline is looked at only after the predicate has failed, so a condition already
        // met succeeds even with a guard of 0.
        if (Clock::now() >= end) return false;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

std::map<const ZbContents*, Clock::time_point> HeadlessView::ThumbnailTimes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thumbnailTimes;
}

void HeadlessView::ClearThumbnailTimes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thumbnailTimes.clear();
}

long HeadlessView::DataCount(int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataCounts[code];
}

void HeadlessView::Markers(long* seen, long* foundIdle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    *seen = m_markers;
    *foundIdle = m_emptyMarkers;
}

bool HeadlessView::TakeRestartRequest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reading and clearing under one lock keeps a request made in between from being lost.
    const bool requested = m_restartRequested;
    m_restartRequested = false;
    return requested;
}

std::vector<XpSharedPtr<ZbContents>> HeadlessView::CellNodes() {
    XpSingleLock lock(&m_cs_uiObjects);
    // The copied pointers keep the nodes alive after the cell lock is released, whatever then
    // happens to the cells.
    std::vector<XpSharedPtr<ZbContents>> nodes;
    nodes.reserve(m_uiObjects.size());
    for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects)
        if (cell.get() != nullptr) nodes.push_back(cell->GetContents());
    return nodes;
}

std::vector<std::string> HeadlessView::CellNames() {
    std::vector<std::string> names;
    for (const XpSharedPtr<ZbContents>& node : CellNodes())
        names.push_back(node.get() != nullptr ? node->GetName().c_str() : "");
    return names;
}

std::vector<std::pair<XpSharedPtr<ZbContents>, XpRect>> HeadlessView::CellRects() {
    // Node and bounds are read under one hold of the cell lock, so the pairs belong to the same
    // state of the pane.
    XpSingleLock lock(&m_cs_uiObjects);
    std::vector<std::pair<XpSharedPtr<ZbContents>, XpRect>> cells;
    for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects)
        if (cell.get() != nullptr) cells.emplace_back(cell->GetContents(), cell->GetBounds());
    return cells;
}

long HeadlessView::Redraws() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_redraws;
}

// ---- the session ----

namespace {

// Reaches the scheduler's queue, which the scheduler keeps for its tests.
struct SchedulerAccess : ZbCommandScheduler {
    static ZbCommandQueue& QueueOf(ZbCommandScheduler& scheduler) {
        // Naming the member through the derived class satisfies protected access, while the
        // pointer still has the base's type and so works on any scheduler, not just a
        // SchedulerAccess.
        return (scheduler.*&SchedulerAccess::GetQueue)();
    }
};

// Runs last (lowest priority, never purged) and posts whether it found the
// queue empty, after every notification its predecessors posted.
class MarkerCommand : public ZbCommand {
public:
    // Differs from every ZbCommandType code and lacks the zbCommandQueueControl bit.
    static const int kType = 0x1F0;
    MarkerCommand(ZbCommandScheduler* scheduler, ZbContentsNotificationSender* sender)
        : ZbCommand(kType, 0, 0), m_scheduler(scheduler), m_sender(sender) {}
    void Execute() override {
        const bool empty = SchedulerAccess::QueueOf(*m_scheduler).IsEmpty();
        m_sender->Post(XpSharedPtr<ZbContentsNotification>(
            new ZbContentsNotification(kMarkerNotification, empty ? 1 : 0, XpSharedPtr<ZbContents>(), 0)));
    }

private:
    ZbCommandScheduler* m_scheduler;
    ZbContentsNotificationSender* m_sender;
};

} // namespace

class Session::DriverCore : public ZbCore {
public:
    using ZbCore::GetCommandScheduler;
    using ZbCore::GetContentsTree;
    using ZbCore::GetNotificationSender;
};

Session::Session() : m_core(new DriverCore) {
    // A throw here skips the destructor, which is fine since no observer is registered yet.
    if (m_core->Initialize() != 0) throw std::runtime_error("the core could not be initialised");
    m_view.reset(new HeadlessView(m_core.get()));
    m_core->AddContentsObserver(m_view.get());
}

Session::~Session() {
    // The observer goes first so the core holds no pointer to a destroyed view; the view goes
    // before the core it was built on.
    m_core->RemoveContentsObserver(m_view.get());
    m_view.reset();
    m_core.reset();
}

ZbCore& Session::Core() { return *m_core; }

// Sends markers until one finds the queue empty. From 5 markers and 2 empty, a busy queue gives 6
// and 2 and another round; then 7 and 3 returns true. False means a marker was refused or did not
// arrive within the guard, which applies to each marker separately.
bool Session::WaitIdle() {
    for (;;) {
        long markers = 0, empty = 0;
        // Taken before scheduling, since the marker may run and be counted before Schedule
        // returns.
        m_view->Markers(&markers, &empty);
        ZbCommandScheduler* scheduler = m_core->GetCommandScheduler();
        if (scheduler->Schedule(XpSharedPtr<ZbCommand>(new MarkerCommand(scheduler, m_core->GetNotificationSender())),
                                false) != 0)
            return false;
        long markersNow = 0, emptyNow = 0;
        if (!m_view->WaitUntil([&] {
                m_view->Markers(&markersNow, &emptyNow);
                return markersNow > markers;
            }))
            return false;
        // Both counts come from one Markers call and change under one lock, so a marker that was
        // seen has its verdict included.
        if (emptyNow > empty) return true;
    }
}

XpSharedPtr<ZbContents> Session::Find(const std::string& url) {
    return m_core->GetContentsTree()->FindContents(url.c_str());
}

std::vector<std::string> Session::ChildNames(const std::string& folderUrl) {
    std::vector<std::string> names;
    const XpSharedPtr<ZbContents> folder = Find(folderUrl);
    // A missing folder, a file and an empty folder all give an empty list.
    if (folder.get() == nullptr) return names;
    const ZbContentsSetPtr children = folder->GetChildren();
    if (children.get() == nullptr) return names;
    // The set held here never changes, so it is walked without a lock. Names come in byte order,
    // subfolders with their trailing slash.
    for (const XpSharedPtr<ZbContents>& child : *children) names.push_back(child->GetName().c_str());
    return names;
}

} // namespace zbdriver
