// The main road timed end to end: a synthetic raw file is opened through the
// document controller as the browser opens it, and the image view's request
// (display pixmap, image 0, level 3, all levels, effect flags 7, the
// document's warning colours) is made for the fit zoom of two panes:
// - 800 x 600: the fit zoom lies below the display-level limit, so the pane
//   draws level 1 and is complete once every tile of the level-1 display
//   pixmap is valid;
// - 1024 x 768: the pane draws level 3, first filled by the zoom preview
//   from level 1, so it is complete once every zoom-preview composite has
//   finished.
// Times run from the start of the open: T_open to 20001, T_first to the
// complete pane (seen in the tiles and tasks themselves; the JSON also gives
// when the notifications saying so arrived), T_full to 20022 (the whole
// conversion).
//
// The references are measured in the same run by direct calls, one at a
// time on one thread: R1 = read + level-1 reduction + one development of
// the level-1 mosaic + one display conversion of it; R3 = read + one
// development of the whole mosaic + one display conversion of it; Z = the
// zoom converter's copy of the level-1 display into the whole level-3
// display. The direct calls write into the pixmaps of the last opened
// document, which the pipeline has touched already; the pipeline itself
// writes into fresh ones.
//
// Ratios checked (a busy machine slows both sides, so read the ratios),
// by the number of workers:
// - with one worker per processor (as the application runs; more than two
//   processors): T_first <= 0.6 x R1 (800 x 600) and <= 0.7 x (R1 + Z)
//   (1024 x 768);
// - with any other count (2 unless told): T_first <= R1 (800 x 600) and
//   <= R1 + Z (1024 x 768), T_full <= 0.75 x R3, and T_first (800 x 600)
//   with one worker <= 1.15 x R1 (the pipeline's own cost). That run is a
//   child process of this program, since the worker count is fixed when
//   the application object is made.
//
// Prints one JSON line. Exit status: 0 every ratio met, 1 a ratio missed,
// 2 the run itself failed. Each time is the best of --rounds runs.
//
// Options: --size W H, --model N (0: the model whose size is checked;
// 7 has no size check, for small files), --workers N, --rounds N,
// --file PATH (an existing file instead of a new one).
// Internal: --one-worker-run (prints the one-worker figures only).
#import <Foundation/Foundation.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "XpAutoreleasePool.h"

#include "ReduceMosaic.h"
#include "WJX.h"
#include "WjxBuilder.h"
#include "XpDebug_Mac.h"
#include "XpImageIoWJX.h"
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverterTemplFactory.h"
#include "ZfConverterZoomImage.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfImage.h"
#include "ZfImageRequest.h"
#include "ZfNotificationCode.h"
#include "ZfNotificationManager.h"
#include "ZfTile.h"

namespace {

using Clock = std::chrono::steady_clock;

// The image view draws level 1 below this zoom when the image has level 1,
// else level 3 (the double one step below the double nearest to 0.28). It
// is the image view model's rule; kept here so that the benchmark does not
// depend on the view models.
constexpr double kLevelOneZoomLimit = 0.27999999999999997;

constexpr int kDisplayLevelOne = 1;
constexpr int kFullLevel = 3;
constexpr int kEffectAll = 7;
// The level-1 reduction of the raw reader for model 0 (factor, phases and
// the mirrored border), repeated for the direct reference.
constexpr int kPreviewFactor = 5, kModel0PhaseX = 2, kPreviewPhaseY = -4, kPreviewMargin = 8;

constexpr double kFirstRatio = 1.0;
constexpr double kFullRatio = 0.75;
constexpr double kOverheadRatio = 1.15;
// With one worker per processor.
constexpr double kMachineFirstRatio = 0.6;
constexpr double kMachineZoomRatio = 0.7;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int TakeEverything(XpSharedPtr<ZfNotification>*, void*) { return 1; }

int ChooseDisplayLevel(double zoom, bool hasLevelOne) {
    return zoom < kLevelOneZoomLimit && hasLevelOne ? kDisplayLevelOne : kFullLevel;
}

bool IsZoomComposite(const ZfConvertTaskComposite& composite) {
    if (composite.IsEmpty()) return false;
    XpSharedPtr<ZfConvertTask> last = composite.GetTask(composite.GetTaskCount() - 1);
    return dynamic_cast<ZfConverterZoomImage*>(last->GetConverter().get()) != nullptr;
}

// Watches one open and conversion at a time: when 20001 and 20022 arrive,
// when the level-1 display pixmap first has every tile valid, and when each
// zoom-preview composite is announced by 20021. Asked first (it registers
// last) and never marks anything handled, so the controller still sees all.
class Watch : public IZfNotificationObserver {
public:
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_opened = m_complete = m_levelOneValid = Clock::time_point();
        m_zoomDone.clear();
    }

    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        const Clock::time_point now = Clock::now();
        const int code = notification->GetCode();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (code == zfNotifyDocumentOpened && m_opened == Clock::time_point()) m_opened = now;
        if (code == zfNotifyConversionComplete && m_complete == Clock::time_point()) m_complete = now;
        if (code != zfNotifyConvertTaskDone) return 0;
        XpSharedPtr<ZfConvertTaskComposite> composite =
            XpDynamicPtrCast<ZfConvertTaskComposite>(notification->GetData());
        if (composite.get() != nullptr && IsZoomComposite(*composite)) m_zoomDone[composite.get()] = now;
        if (m_levelOneValid == Clock::time_point() && LevelOneComplete(notification->GetDocument()))
            m_levelOneValid = now;
        return 0;
    }

    Clock::time_point Opened() { return Get(m_opened); }
    Clock::time_point Complete() { return Get(m_complete); }
    Clock::time_point LevelOneValid() { return Get(m_levelOneValid); }
    // The announcement of that composite; the zero time when none came.
    Clock::time_point ZoomDone(const void* composite) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_zoomDone.find(composite);
        return found == m_zoomDone.end() ? Clock::time_point() : found->second;
    }

private:
    static bool LevelOneComplete(const XpSharedPtr<ZfDocument>& document) {
        if (document.get() == nullptr || document->LockRead() != 0) return false;
        ZfImage* image = document->GetImage(kZfWorkingImage);
        XpSharedPtr<ZfPixmap> display =
            image ? image->GetPixmap(ZF_PIXMAP_DISPLAY, kDisplayLevelOne) : XpSharedPtr<ZfPixmap>();
        const bool complete = display.get() != nullptr && !display->GetTileArray().empty() &&
                              display->GetTileArray().AreAllTilesValid();
        document->UnlockRead();
        return complete;
    }
    Clock::time_point Get(const Clock::time_point& t) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return t;
    }

    std::mutex m_mutex;
    Clock::time_point m_opened, m_complete, m_levelOneValid;
    std::map<const void*, Clock::time_point> m_zoomDone;
};

struct Pane {
    int width, height;
};

struct PaneResult {
    double zoom = 0;
    int level = 0;
    double open = 1e30, first = 1e30, heard = 1e30, full = 1e30;
    int zoomTasks = 0, zoomMissed = 0;
};

// Waits (polling, at most 60 s) for the watch to have seen 20022; the
// notifications of the conversion's tasks were queued before it.
bool WaitComplete(Watch& watch) {
    for (int i = 0; i < 6000; ++i) {
        if (watch.Complete() != Clock::time_point()) return true;
        usleep(10000);
    }
    return false;
}

// Closes the document as its window would and waits (at most 60 s) until
// the last holder (a notification still queued, say) has let it go, so that
// freeing its pixmaps does not fall into the next open.
bool CloseAndWaitGone(XpSharedPtr<ZfDocument>& document) {
    XpWeakPtr<ZfDocument> gone(document);
    (void)ZfGetDocumentController()->CloseDocument(document);
    document = XpSharedPtr<ZfDocument>();
    for (int i = 0; i < 60000; ++i) {
        if (gone.Promote().get() == nullptr) return true;
        usleep(1000);
    }
    fprintf(stderr, "pipeline: a closed document was never released\n");
    return false;
}

// One open and first display; the document is handed back still open.
bool RunPane(Watch& watch, const std::string& path, const Pane& pane, PaneResult& result,
             XpSharedPtr<ZfDocument>& opened) {
    ZfDocumentController* controller = ZfGetDocumentController();
    watch.Reset();
    const Clock::time_point start = Clock::now();
    int error = -1;
    XpSharedPtr<ZfDocument> document = controller->OpenDocument(path.c_str(), &error);
    if (document.get() == nullptr || error != 0) {
        fprintf(stderr, "pipeline: open failed (0x%x)\n", static_cast<unsigned>(error));
        return false;
    }
    ZfImage* image = document->GetImage(kZfWorkingImage);
    const XpRect whole = image->GetImageRect(ZF_PIXMAP_WJX, kFullLevel);
    const double width = whole.right - whole.left, height = whole.bottom - whole.top;
    const double zoom = std::min(pane.width / width, pane.height / height);
    const int level = ChooseDisplayLevel(zoom, image->HasLevel(kDisplayLevelOne));

    zfImageRequest request;
    request.m_pixmapType = ZF_PIXMAP_DISPLAY;
    request.m_imageIndex = kZfWorkingImage;
    request.m_level = kFullLevel;
    request.m_singleLevel = 0;
    request.m_rect = whole;  // at the fit zoom the whole image is visible
    request.m_effectFlags = kEffectAll;
    request.m_warningBits = -1;
    XpSharedPtr<ZfTransaction> transaction = controller->RequestImage(document, request);
    if (transaction.get() == nullptr) {
        fprintf(stderr, "pipeline: nothing was queued\n");
        return false;
    }
    // What the pane waits for, watched from here while the workers run
    // (polled every 0.2 ms): the level-1 display tiles, or the zoom-preview
    // composites. The watch gives the same moments as the notifications
    // arrive, which is when a window would hear of them.
    std::vector<XpSharedPtr<ZfConvertTaskComposite>> zoomComposites;
    for (unsigned i = 0; i < transaction->GetObjectCount(); ++i) {
        XpSharedPtr<ZfConvertTaskComposite> composite =
            XpDynamicPtrCast<ZfConvertTaskComposite>(transaction->GetObject(i));
        if (composite.get() != nullptr && IsZoomComposite(*composite)) zoomComposites.push_back(composite);
    }
    XpSharedPtr<ZfPixmap> levelOne = image->GetPixmap(ZF_PIXMAP_DISPLAY, kDisplayLevelOne);
    auto paneComplete = [&] {
        if (level == kDisplayLevelOne)
            return levelOne.get() != nullptr && levelOne->GetTileArray().AreAllTilesValid();
        for (const XpSharedPtr<ZfConvertTaskComposite>& composite : zoomComposites)
            if (!composite->IsFinished()) return false;
        return true;
    };
    Clock::time_point first;
    while (!transaction->IsFinished()) {
        if (first == Clock::time_point() && paneComplete()) first = Clock::now();
        usleep(200);
    }
    if (first == Clock::time_point() && paneComplete()) first = Clock::now();
    if (transaction->Wait(ZfTransaction::kWaitForever) != 0 || !WaitComplete(watch)) {
        fprintf(stderr, "pipeline: the conversion did not finish\n");
        return false;
    }

    const Clock::time_point complete = watch.Complete();
    Clock::time_point heard;
    int missed = 0;
    if (level == kDisplayLevelOne) {
        heard = watch.LevelOneValid();
    } else {
        for (const XpSharedPtr<ZfConvertTaskComposite>& composite : zoomComposites) {
            const Clock::time_point done = watch.ZoomDone(composite.get());
            if (done == Clock::time_point()) {
                ++missed;  // the preview gave up; the development fills that area
                heard = complete;
            } else {
                heard = std::max(heard, done);
            }
        }
        if (zoomComposites.empty()) heard = complete;
    }
    if (first == Clock::time_point() || heard == Clock::time_point() || watch.Opened() == Clock::time_point()) {
        fprintf(stderr, "pipeline: the pane never became complete\n");
        return false;
    }
    if (missed > 0) first = std::max(first, complete);
    result.zoom = zoom;
    result.level = level;
    result.open = std::min(result.open, Ms(start, watch.Opened()));
    result.first = std::min(result.first, Ms(start, first));
    result.heard = std::min(result.heard, Ms(start, heard));
    result.full = std::min(result.full, Ms(start, complete));
    result.zoomTasks = static_cast<int>(zoomComposites.size());
    result.zoomMissed = std::max(result.zoomMissed, missed);

    opened = document;
    return true;
}

// The direct references, each the best of the rounds.
struct Direct {
    double read = 1e30, reduction = 1e30;
    double developLevelOne = 1e30, convertLevelOne = 1e30;
    double developWhole = 1e30, convertWhole = 1e30;
    double zoom = 1e30;
    double R1() const { return read + reduction + developLevelOne + convertLevelOne; }
    double R3() const { return read + developWhole + convertWhole; }
};

template <class F>
bool Time(double& best, F&& step) {
    const Clock::time_point start = Clock::now();
    if (!step()) return false;
    best = std::min(best, Ms(start, Clock::now()));
    return true;
}

XpSharedPtr<ZfTile> WholeTile(ZfImage* image, int type, int level) {
    XpSharedPtr<ZfPixmap> pixmap = image->GetPixmap(type, level);
    if (pixmap.get() == nullptr) return XpSharedPtr<ZfTile>();
    return XpSharedPtr<ZfTile>(new ZfTile(pixmap, image->GetImageRect(type, level)));
}

// One development and one display conversion of a level, as single tiles
// over the level's image area, through the converters the pipeline uses.
bool DevelopAndConvert(const XpSharedPtr<ZfDocument>& document, int level, double& develop, double& convert) {
    ZfImage* image = document->GetImage(kZfWorkingImage);
    XpSharedPtr<ZfTile> raw = WholeTile(image, ZF_PIXMAP_WJX, level);
    XpSharedPtr<ZfTile> working = WholeTile(image, ZF_PIXMAP_CRCBY444_16, level);
    XpSharedPtr<ZfTile> display = WholeTile(image, ZF_PIXMAP_DISPLAY, level);
    if (raw.get() == nullptr || working.get() == nullptr || display.get() == nullptr) return false;
    XpSharedPtr<ZfConverter> developer = ZfCreateConverter(document, kZfWorkingImage, raw->GetPixmap().Promote(),
                                                           working->GetPixmap().Promote(), 0, 0);
    XpSharedPtr<ZfConverter> converter =
        ZfCreateConverter(document, kZfWorkingImage, working->GetPixmap().Promote(), display->GetPixmap().Promote(), 1,
                          kZfWarningsOfDocument);
    if (developer.get() == nullptr || converter.get() == nullptr) return false;
    return Time(develop, [&] { return developer->Convert(document, raw, working) == 0; }) &&
           Time(convert, [&] { return converter->Convert(document, working, display) == 0; });
}

constexpr unsigned char kUnwritten = 0xa5;

// The middle pixel row of a 32-bit display pixmap's store; null without one.
unsigned char* MiddleRow(const ZfPixmap& pixmap) {
    XpPixmapBase* store = pixmap.GetPixelStore();
    if (store == nullptr || !store->IsValid() || store->GetBitsPerPixel(0) != 32) return nullptr;
    XpPlaneBase* plane = store->GetPlane(0);
    if (plane == nullptr || pixmap.GetBuffer() == nullptr) return nullptr;
    return pixmap.GetBuffer() + static_cast<size_t>(pixmap.GetHeight() / 2) * static_cast<size_t>(plane->GetRowBytes());
}

// The development, display conversion and zoom references, on this thread.
bool MeasureConversions(const XpSharedPtr<ZfDocument>& document, int rounds, Direct& d) {
    for (int round = 0; round < rounds; ++round) {
        if (!DevelopAndConvert(document, kDisplayLevelOne, d.developLevelOne, d.convertLevelOne) ||
            !DevelopAndConvert(document, kFullLevel, d.developWhole, d.convertWhole))
            return false;
        ZfImage* image = document->GetImage(kZfWorkingImage);
        XpSharedPtr<ZfTile> source = WholeTile(image, ZF_PIXMAP_DISPLAY, kDisplayLevelOne);
        XpSharedPtr<ZfTile> target = WholeTile(image, ZF_PIXMAP_DISPLAY, kFullLevel);
        if (source.get() == nullptr || target.get() == nullptr) return false;
        // The zoom converter leaves finished tiles alone, and the pipeline
        // finished every one of them: without this the copy would skip the
        // whole display and Z would time nothing.
        XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, kFullLevel);
        display->GetTileArray().InvalidateAll();
        // The middle row is marked first: a copy that wrote nothing leaves
        // the mark, however fast it was.
        unsigned char* middle = MiddleRow(*display);
        if (middle == nullptr) return false;
        const size_t rowBytes = 4 * static_cast<size_t>(display->GetWidth());
        std::memset(middle, kUnwritten, rowBytes);
        const int levels[3] = {ZF_PIXMAP_DISPLAY, kDisplayLevelOne, kFullLevel};
        ZfConverterZoomImage zoom;
        if (zoom.Prepare(document, kZfWorkingImage, levels) != 0) return false;
        if (!Time(d.zoom, [&] { return zoom.Convert(document, source, target) == kZfConvertZoomFinished; }))
            return false;
        if (std::all_of(middle, middle + rowBytes, [](unsigned char c) { return c == kUnwritten; })) {
            fprintf(stderr, "pipeline: the zoom reference copied nothing\n");
            return false;
        }
    }
    return true;
}

// Reading and reduction run here, at the priority of the reader thread;
// the rest on a thread one step below normal, where the convert workers
// run, so that a busy machine takes the same share from both sides.
bool MeasureDirect(const XpSharedPtr<ZfDocument>& document, const std::string& path, int rounds, Direct& d) {
    const XpString file(path.c_str());
    for (int round = 0; round < rounds; ++round) {
        voxa_tavik::WJX raw;
        std::vector<uint8_t> mosaic;
        int width = 0, height = 0;
        if (!Time(d.read, [&] {
                XpImageIoWJX io;
                if (io.OpenRaw(&raw, file, nullptr, nullptr) != 0) return false;
                width = raw.GetWidth();
                height = raw.GetHeight();
                mosaic.resize(size_t(width) * height * 2);
                return XpImageIoWJX::ReadRawData(&raw, mosaic.data(), file, nullptr, nullptr) == 0;
            }))
            return false;
        const int w1 = 2 * (width / 10), h1 = 2 * (height / 10);
        std::vector<uint8_t> levelOne(size_t(w1 + 2 * kPreviewMargin) * (h1 + 2 * kPreviewMargin) * 2);
        const int phaseX = raw.GetModelNumber() == 0 ? kModel0PhaseX : 0;
        Time(d.reduction, [&] {
            voxa_tavik::ReduceMosaic(kPreviewFactor, nullptr, mosaic.data(), levelOne.data(), width, height, phaseX,
                                     kPreviewPhaseY, kPreviewMargin, 1);
            return true;
        });
    }
    bool ok = false;
    std::thread lowered([&] {
        const id_t self = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, self);
        if (errno == 0) (void)setpriority(PRIO_PROCESS, self, nice + 1);
        [NSThread currentThread];  // known to the runtime before framework code runs here
        XpAutoreleasePool pool;
        ok = MeasureConversions(document, rounds, d);
    });
    lowered.join();
    return ok;
}

struct Options {
    int width = 3288, height = 2472, model = 0;
    int workers = 2, rounds = 2;
    bool oneWorkerRun = false;
    std::string file;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--size" && i + 2 < argc) {
            o.width = atoi(argv[++i]);
            o.height = atoi(argv[++i]);
        } else if (a == "--model" && more) {
            o.model = atoi(argv[++i]);
        } else if (a == "--workers" && more) {
            o.workers = atoi(argv[++i]);
        } else if (a == "--rounds" && more) {
            o.rounds = std::max(1, atoi(argv[++i]));
        } else if (a == "--file" && more) {
            o.file = argv[++i];
        } else if (a == "--one-worker-run") {
            o.oneWorkerRun = true;
        } else {
            fprintf(stderr, "pipeline: unknown option %s\n", a.c_str());
            return false;
        }
    }
    return o.width > 0 && o.height > 0 && o.workers > 0;
}

bool WriteFile(const Options& o, std::string& path) {
    char folder[] = "/tmp/zf_pipeline_XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    path = std::string(folder) + "/pipeline.wjx";
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = o.model;
    plan.width = o.width;
    plan.height = o.height;
    return rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes);
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

// The one-worker run of the 800 x 600 pane in a child process: its T_first,
// or a negative value when it failed.
double OneWorkerFirst(const Options& o, const std::string& path) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    const std::string command = std::string("'") + self + "' --one-worker-run --workers 1 --rounds " +
                                std::to_string(o.rounds) + " --file '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    double first = -1;
    char line[512];
    while (fgets(line, sizeof line, child) != nullptr) sscanf(line, "{\"t_first_ms\": %lf}", &first);
    return pclose(child) == 0 ? first : -1;
}

// A time against a share of its reference.
struct Target {
    const char* name;
    double value, reference, share;
    double Limit() const { return share * reference; }
};

int Run(const Options& o) {
    std::string path = o.file;
    const bool ownFile = path.empty();
    if (ownFile && !WriteFile(o, path)) {
        fprintf(stderr, "pipeline: cannot write the raw file\n");
        return 2;
    }
    ZfCreateApplication(o.workers);
    ZfGetApplication()->Connect(TakeEverything, nullptr, nullptr);
    Watch watch;
    ZfGetNotificationManager()->AddObserver(&watch);

    const Pane small = {800, 600}, large = {1024, 768};
    PaneResult smallResult, largeResult;
    Direct direct;
    XpSharedPtr<ZfDocument> kept;
    bool ok = true;
    for (int round = 0; ok && round < o.rounds; ++round) {
        XpSharedPtr<ZfDocument> document;
        ok = RunPane(watch, path, small, smallResult, document) && CloseAndWaitGone(document);
        if (!ok || o.oneWorkerRun) continue;
        ok = RunPane(watch, path, large, largeResult, document);
        // The last document stays open for the direct references.
        if (ok && round + 1 == o.rounds) kept = document;
        else if (ok) ok = CloseAndWaitGone(document);
    }
    if (ok && o.oneWorkerRun) {
        printf("{\"t_first_ms\": %.3f}\n", smallResult.first);
    } else if (ok) {
        ok = MeasureDirect(kept, path, o.rounds, direct);
        if (!ok) fprintf(stderr, "pipeline: a direct reference failed\n");
    }
    if (kept.get() != nullptr) (void)CloseAndWaitGone(kept);
    (void)ZfGetNotificationManager()->RemoveObserver(&watch);
    if (!ok || o.oneWorkerRun) {
        if (ownFile) RemoveFile(path);
        return ok ? 0 : 2;
    }

    const int workers = static_cast<int>(ZfGetApplication()->GetConvertManager()->GetWorkerCount());
    const int cores = XpGetProcessorCount();
    // One worker per processor is how the application runs; the two-worker
    // figures (and the one-worker run) stand for the pipeline's own cost.
    const bool machine = workers == cores && cores > 2;
    const double oneWorker = machine ? -1 : OneWorkerFirst(o, path);
    if (ownFile) RemoveFile(path);
    if (!machine && oneWorker < 0) {
        fprintf(stderr, "pipeline: the one-worker run failed\n");
        return 2;
    }

    const double r1 = direct.R1(), r3 = direct.R3();
    const double full = std::min(smallResult.full, largeResult.full);
    const Target machineTargets[] = {
        {"first_800x600", smallResult.first, r1, kMachineFirstRatio},
        {"first_1024x768", largeResult.first, r1 + direct.zoom, kMachineZoomRatio},
    };
    const Target twoWorkerTargets[] = {
        {"first_800x600", smallResult.first, r1, kFirstRatio},
        {"first_1024x768", largeResult.first, r1 + direct.zoom, kFirstRatio},
        {"full", full, r3, kFullRatio},
        {"overhead_one_worker", oneWorker, r1, kOverheadRatio},
    };
    const Target* const targets = machine ? machineTargets : twoWorkerTargets;
    const size_t targetCount = machine ? sizeof machineTargets / sizeof machineTargets[0]
                                       : sizeof twoWorkerTargets / sizeof twoWorkerTargets[0];
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) != 3) load[0] = load[1] = load[2] = -1;

    std::string json;
    char buffer[512];
    auto add = [&](const char* format, auto... values) {
        snprintf(buffer, sizeof buffer, format, values...);
        json += buffer;
    };
    add("{\"width\": %d, \"height\": %d, \"model\": %d, \"workers\": %d, \"cores\": %d, \"rounds\": %d, "
        "\"gates\": \"%s\", \"load_average\": [%.2f, %.2f, %.2f], ",
        o.width, o.height, o.model, workers, cores, o.rounds, machine ? "machine" : "two_workers", load[0], load[1],
        load[2]);
    for (const auto& [name, r] : {std::pair<const char*, const PaneResult&>{"pane_800x600", smallResult},
                                  std::pair<const char*, const PaneResult&>{"pane_1024x768", largeResult}}) {
        add("\"%s\": {\"zoom\": %.4f, \"level\": %d, \"t_open_ms\": %.1f, \"t_first_ms\": %.1f, "
            "\"t_first_heard_ms\": %.1f, \"t_full_ms\": %.1f, "
            "\"zoom_tasks\": %d, \"zoom_missed\": %d}, ",
            name, r.zoom, r.level, r.open, r.first, r.heard, r.full, r.zoomTasks, r.zoomMissed);
    }
    add("\"t_open_ms\": %.1f, \"t_first_ms\": %.1f, \"t_full_ms\": %.1f, ",
        std::min(smallResult.open, largeResult.open), smallResult.first, full);
    if (machine) add("\"t_first_one_worker_ms\": null, ");
    else add("\"t_first_one_worker_ms\": %.1f, ", oneWorker);
    add("\"r1_ms\": %.1f, \"r3_ms\": %.1f, \"z_ms\": %.1f, ", r1, r3, direct.zoom);
    add("\"split_ms\": {\"read\": %.1f, \"reduction\": %.1f, \"development_l1\": %.1f, \"conversion_l1\": %.1f, "
        "\"development_l3\": %.1f, \"conversion_l3\": %.1f, \"open_beyond_read_and_reduction\": %.1f, "
        "\"first_800x600_beyond_r1\": %.1f}, ",
        direct.read, direct.reduction, direct.developLevelOne, direct.convertLevelOne, direct.developWhole,
        direct.convertWhole, smallResult.open - direct.read - direct.reduction, smallResult.first - r1);
    bool met = true;
    json += "\"targets\": [";
    // ratio: the time over its limit; of_reference: over the reference
    // itself (R1, R1 + Z or R3), the figure the share applies to.
    for (size_t i = 0; i < targetCount; ++i) {
        const Target& t = targets[i];
        const bool ok2 = t.value <= t.Limit();
        met = met && ok2;
        add("%s{\"name\": \"%s\", \"ms\": %.1f, \"limit_ms\": %.1f, \"share\": %.2f, \"ratio\": %.3f, "
            "\"of_reference\": %.3f, \"met\": %s}",
            i ? ", " : "", t.name, t.value, t.Limit(), t.share, t.value / t.Limit(), t.value / t.reference,
            ok2 ? "true" : "false");
    }
    add("], \"all_met\": %s}", met ? "true" : "false");
    printf("%s\n", json.c_str());
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The application's allocator policy, before any thread starts.
    ZfApplyAllocatorPolicy();
    int status = 2;
    {
        XpAutoreleasePool pool;
        [NSThread currentThread];
        Options options;
        if (ParseOptions(argc, argv, options)) status = Run(options);
        fflush(stdout);
    }
    // The application object is left to the process end: its workers and
    // dispatcher threads may still hold notifications of the last run.
    _exit(status);
}
