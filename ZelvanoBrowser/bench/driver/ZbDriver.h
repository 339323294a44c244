// The headless browser driver's shared pieces: the fixture folder it writes,
// a browser pane without a window (ZbUIView with its platform side counted,
// not drawn) that tells the driver when enumerations end and data arrive, a
// session of one real core with that pane, the idle handshake with the
// command worker, the count of JPEG decodes by size, and small helpers for
// times and statistics. The benchmark runs (ZbBrowserDriver.mm) and the soak
// (ZbDriverSoak.mm) are built on them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ZbCore.h"
#include "ZbUIView.h"

namespace zbdriver {

using Clock = std::chrono::steady_clock;

// Guard of every wait of the driver: only ends a hang, never a normal wait.
constexpr int kGuardSeconds = 120;

double Ms(Clock::time_point from, Clock::time_point to);
// Median and 95th percentile (nearest rank) of the values; 0 for none.
double Median(std::vector<double> values);
double Percentile95(std::vector<double> values);

// ---- fixtures ----

struct FixturePlan {
    int jpegs = 500;
    int raws = 50;
    int width = 2560, height = 1920;
    int others = 20;
    int subfolders = 5;
};

// What a fixture folder holds, by file name.
enum FileKind { kJpegWithExif = 0, kJpegPlain = 1, kRaw = 2, kKindCount = 3 };
const char* KindName(int kind);

// Writes the folder (created if missing): JPEGs "img_NNNN.jpg" at quality 85
// of gradients, edges and mild noise, every other one with a 160 x 120 Exif
// thumbnail, every fifth 3:2 and every seventh portrait (Orientation 6);
// raw files "wjx_NNN.wjx"; other files "note_NN.txt"; empty sub-folders
// "folder_N". False with a message on stderr when a file cannot be written.
bool MakeFixtures(const std::string& dir, const FixturePlan& plan);
// The kind of a fixture file by its name; -1 for files the browser does not
// show.
int KindOfName(const std::string& name);
// The files of the folder that the browser shows, sorted by name.
std::vector<std::string> ListShownFiles(const std::string& dir);

// ---- JPEG decodes ----

// Decodes started by libjpeg in this process since the start, split by the
// size of the image decoded: above 256 pixels on its long side (a source
// image) or not (an embedded thumbnail or a disk-cache thumbnail).
struct DecodeCounts {
    long source = 0;
    long small = 0;
};
DecodeCounts GetDecodeCounts();

// ---- the headless pane ----

// A browser pane without a window: redraws and scrolls are counted, files are
// not opened. It also observes for the driver: the end of each enumeration,
// the data that arrived (with the time of each thumbnail), the driver's
// markers, and the enumeration restarts the view model asks for.
class HeadlessView : public ZbUIView {
public:
    explicit HeadlessView(ZbCore* core);

    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) override;

    void Redraw(bool relayouted) override;
    void OpenFile(const XpString& path) override;
    void ScrollToX(int x) override;
    int GetScrollX() override;
    void ScrollToY(int y) override;
    int GetScrollY() override;
    void RestartEnumeration() override;

    // With `off`, the completed enumeration asks the core for no tags: the
    // benchmark then makes the one data request itself, so that no second
    // request replaces it before the worker has turned it into commands.
    void SetTagRequestOff(bool off) { m_tagRequestOff = off; }

    // The number of enumerations that ended (completed or failed) and the
    // state of the last one.
    int EnumerationsEnded();
    int LastEnumerationState();
    // Waits until more than `count` enumerations ended; false after the guard.
    bool WaitForEnumerationEnd(int count);
    // Waits until the predicate holds, re-checked on each delivery; false
    // after `guardSeconds`.
    bool WaitUntil(const std::function<bool()>& predicate, int guardSeconds = kGuardSeconds);

    // When each node's thumbnail arrived (by node identity).
    std::map<const ZbContents*, Clock::time_point> ThumbnailTimes();
    void ClearThumbnailTimes();
    long DataCount(int code);
    // Markers delivered, and those of them that found the queue empty.
    void Markers(long* seen, long* foundIdle);
    // Takes the restart request the view model made, if any.
    bool TakeRestartRequest();

    // The cells' nodes in display order, under the cell lock.
    std::vector<XpSharedPtr<ZbContents>> CellNodes();
    // Names of the cells in display order.
    std::vector<std::string> CellNames();
    // The cells' nodes with their laid-out rectangles, in display order.
    std::vector<std::pair<XpSharedPtr<ZbContents>, XpRect>> CellRects();
    long Redraws();

protected:
    void AppendTagRequest(std::vector<ZbDataRequest>& requests) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_enumerationsEnded = 0;
    int m_lastState = 0;
    std::map<const ZbContents*, Clock::time_point> m_thumbnailTimes;
    std::map<int, long> m_dataCounts;
    long m_markers = 0;
    long m_emptyMarkers = 0;
    long m_redraws = 0;
    bool m_restartRequested = false;
    bool m_tagRequestOff = false;
    int m_scrollX = 0, m_scrollY = 0;
};

// A notification type the views ignore; the driver's markers carry it.
constexpr int kMarkerNotification = 99;

// One core with its headless pane, made as the browser window makes them, and
// destroyed in the window's order (the pane leaves the observers first).
class Session {
public:
    // Makes and initialises the core, then the pane and its registration.
    // Throws std::runtime_error when the core cannot be initialised.
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ZbCore& Core();
    HeadlessView& View() { return *m_view; }

    // Waits until the command worker has nothing queued and every
    // notification posted before has been delivered: a marker command at the
    // lowest priority looks at the queue when it runs and posts a marker
    // notification; repeated until a marker finds the queue empty. False
    // after the guard.
    bool WaitIdle();
    // The tree's node of the URL, or empty.
    XpSharedPtr<ZbContents> Find(const std::string& url);
    // Names of the folder node's children in the tree.
    std::vector<std::string> ChildNames(const std::string& folderUrl);

private:
    class DriverCore;
    std::unique_ptr<DriverCore> m_core;
    std::unique_ptr<HeadlessView> m_view;
};

// The file URL of a folder path, with its final "/".
std::string FolderUrl(const std::string& dir);

// The soak in the folder's sub-folder "soak" for `seconds` (ZbDriverSoak.cpp):
// 0 when every check held, 2 on a failed check (a message on stderr). Its
// watchdog ends the process with status 3 on a stall.
int RunSoak(const std::string& dir, int seconds);

} // namespace zbdriver
