// zb_browser_driver: the browser core driven headless on a real folder, timed
// against references of the same run, and a soak of its threads.
//
//   zb_browser_driver --make-fixtures DIR [--count N] [--raw M] [--others K] [--size WxH]
//   zb_browser_driver --bench DIR [--rounds N] [--warm-only] [--no-convert]
//   zb_browser_driver --soak SECONDS --folder DIR
//
// The application object is made as the application makes it (strings,
// registry, thread groups, the allocator policy), then each run makes a
// core with a headless pane (ZbDriver.h):
// (a) enumerate the folder;
// (b) enumerate, then thumbnails and tags of the files ({0x103,4},{0x104,2}),
//     once for the JPEGs only and once for every file;
// (c) as (b) with the large images ({0x105,2}) until the queue is idle, the
//     disk-cache saves included, for the JPEGs and for every file;
// (d) (b) of every file again, with the disk cache filled by (c);
// (e) screens of 24 cells in the thumbnail view, each handed to
//     UpdateVisibleUIObjects and waited for until its thumbnails are there.
// The disk cache is emptied before (a), (b), (c) and (e). References of the
// same run: a direct loop over the XpImageIo calls the workers make, without
// the core, on one thread (thumbnails and tags; with large images,
// histograms and cache saves); vipsthumbnail (one thread) at 160x120 and
// 220x220 and ImageMagick's convert at 160x120 on the JPEGs, each checked
// for all its outputs. Warm figures are the best of --rounds passes; a cold
// pass (page cache of the fixtures and the cache file dropped before each
// run) is made when dropped pages really leave memory, else "cold not
// available" is printed. --warm-only leaves the cold pass out, --no-convert
// ImageMagick (one process per file: the slowest peer by far).
//
// Ratios checked on the warm figures (exit status 1 when one is missed):
// (b) JPEG thumbnails <= 1.0 x vipsthumbnail; JPEGs with Exif thumbnails,
// per file, <= 0.3 x vipsthumbnail's; (c) JPEGs <= 1.0 x both vipsthumbnail
// runs; (b) and (c) of every file <= 1.1 x the direct loop; (d) <= 0.1 x (b)
// with no source decoded. Reported as goals only: the enumeration time, the
// main thread's StartEnumeration while a raw large image is read against
// the longest single read + 50 ms, and the 95th percentile of the JPEG
// screens of (e).
//
// Prints a table, then one JSON line. Exit status: 0 every ratio met, 1 a
// ratio missed, 2 the run failed (with a message on stderr); the soak: 0, 2
// on a failed check, 3 on a stall.
#import <Foundation/Foundation.h>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "XpAutoreleasePool.h"
#include "XpHistogram.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoWJX.h"
#include "ZbDatabaseAccessorFileSystem.h"
#include "ZbDiskCache.h"
#include "ZbDriver.h"
#include "ZfApplication.h"

extern char** environ;

namespace {

using namespace zbdriver;

const int kScreenCells = 24;
const double kThumbnailRatio = 1.0, kExifRatio = 0.3, kFullRatio = 1.0, kOverheadRatio = 1.1, kRevisitRatio = 0.1;
const double kEnumerationGoalMs = 100, kScreenGoalMs = 500, kMainThreadSlackMs = 50;

int TakeEverything(XpSharedPtr<ZfNotification>*, void*) { return 1; }

struct Options {
    std::string fixtures, bench, folder;
    FixturePlan plan;
    int rounds = 3;
    int soakSeconds = 0;
    bool warmOnly = false;
    bool magick = true;
};

bool ParseSize(const char* text, int* w, int* h) { return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0; }

bool Usage() {
    std::fprintf(stderr,
                 "usage: zb_browser_driver --make-fixtures DIR [--count N] [--raw M] [--others K] [--size WxH]\n"
                 "       zb_browser_driver --bench DIR [--rounds N] [--warm-only] [--no-convert]\n"
                 "       zb_browser_driver --soak SECONDS --folder DIR\n");
    return false;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--make-fixtures" && more) o.fixtures = argv[++i];
        else if (a == "--bench" && more) o.bench = argv[++i];
        else if (a == "--folder" && more) o.folder = argv[++i];
        else if (a == "--count" && more) o.plan.jpegs = std::atoi(argv[++i]);
        else if (a == "--raw" && more) o.plan.raws = std::atoi(argv[++i]);
        else if (a == "--others" && more) o.plan.others = std::max(0, std::atoi(argv[++i]));
        else if (a == "--size" && more && ParseSize(argv[i + 1], &o.plan.width, &o.plan.height)) ++i;
        else if (a == "--rounds" && more) o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--soak" && more) o.soakSeconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--warm-only") o.warmOnly = true;
        else if (a == "--no-convert") o.magick = false;
        else return Usage();
    }
    if ((o.fixtures.empty() && o.bench.empty() && o.soakSeconds == 0) || (o.soakSeconds > 0 && o.folder.empty()))
        return Usage();
    return true;
}

// ---- memory and page cache ----

long RssKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The peak of the resident set while it lives, sampled every 2 ms (the
// kernel's own peak cannot be reset everywhere, and one process measures
// both the core and the direct loop).
class PeakRss {
public:
    PeakRss() : m_peak(RssKb()), m_thread([this] { Run(); }) {}
    ~PeakRss() { Stop(); }
    long Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
        return m_peak;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_stop; }))
            m_peak = std::max(m_peak, RssKb());
        m_peak = std::max(m_peak, RssKb());
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    long m_peak;
    std::thread m_thread;
};

// Gives the allocator's free memory back to the system: the main arena's
// free top and the free pages inside every arena (a thread arena keeps the
// free top of its heap).
void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}

// Drops the file's pages from the page cache; true when none stays resident.
bool DropPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return true;
    (void)::fdatasync(fd);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat st;
    bool cold = true;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> resident((static_cast<size_t>(st.st_size) + page - 1) / page);
            if (::mincore(map, static_cast<size_t>(st.st_size), resident.data()) == 0)
                for (unsigned char r : resident)
                    if (r & 1) cold = false;
            ::munmap(map, static_cast<size_t>(st.st_size));
        }
    }
    ::close(fd);
    return cold;
}

std::string CachePath() { return XpDiskCache::MakeCachePath("Voxa", "Tervalon", "BrowserDiskCache").c_str(); }
std::string BaselineCachePath() { return XpDiskCache::MakeCachePath("Voxa", "Tervalon", "DriverBaseline").c_str(); }

void ResetCache() {
    (void)::unlink(CachePath().c_str());
    (void)::unlink(BaselineCachePath().c_str());
}

// ---- the folder ----

struct Folder {
    std::string dir, url;
    std::vector<std::string> files;  // shown files, by name
    int kindCount[kKindCount] = {0, 0, 0};
    std::string Path(const std::string& name) const { return dir + "/" + name; }
};

bool DropFolder(const Folder& folder) {
    bool cold = DropPages(CachePath());
    for (const std::string& name : folder.files) cold = DropPages(folder.Path(name)) && cold;
    return cold;
}

// ---- runs of the core ----

struct CoreRun {
    bool ok = false;
    double enumerationMs = 0, firstScreenMs = 0, thumbnailsMs = 0, idleMs = 0;
    std::vector<double> perFile[kKindCount];
    long sourceDecodes = 0, smallDecodes = 0;
    bool nodesMatch = false;
};

bool Fail(const char* what) {
    std::fprintf(stderr, "driver: %s\n", what);
    return false;
}

// Every shown file is one node of the folder and one cell; the sub-folders
// are nodes without cells.
bool NodesMatch(Session& session, const Folder& folder) {
    std::vector<std::string> cells = session.View().CellNames();
    std::sort(cells.begin(), cells.end());
    if (cells != folder.files) return false;
    std::vector<std::string> files;
    for (const std::string& name : session.ChildNames(folder.url))
        if (name.empty() || name.back() != '/') files.push_back(name);
    std::sort(files.begin(), files.end());
    return files == folder.files;
}

// Enumerates the folder with a fresh core; asks for `requests` of the files
// whose kind is in `kinds` (a bit per FileKind) once the enumeration has
// completed; waits for their thumbnails when asked for, then for the idle
// queue.
CoreRun RunCore(const Folder& folder, unsigned kinds, const std::vector<ZbDataRequest>& requests) {
    CoreRun run;
    Session session;
    HeadlessView& view = session.View();
    view.SetTagRequestOff(true);
    view.SetVisibleViewRect(XpRect(0, 0, 1024, 768));
    const DecodeCounts before = GetDecodeCounts();
    const Clock::time_point t0 = Clock::now();
    if (session.Core().StartEnumeration(folder.dir.c_str(), 0) != 0) return run.ok = Fail("enumeration refused"), run;
    if (!view.WaitForEnumerationEnd(0) || view.LastEnumerationState() != zbEnumerationCompleted)
        return run.ok = Fail("the enumeration did not complete"), run;
    const Clock::time_point tEnumerated = Clock::now();
    run.enumerationMs = Ms(t0, tEnumerated);
    run.nodesMatch = NodesMatch(session, folder);

    ZbContentsListPtr chosen(new std::vector<XpSharedPtr<ZbContents>>);
    for (const XpSharedPtr<ZbContents>& node : view.CellNodes()) {
        const int kind = KindOfName(node->GetName().c_str());
        if (kind >= 0 && (kinds & (1u << kind))) chosen->push_back(node);
    }
    const bool thumbnails = std::any_of(requests.begin(), requests.end(),
                                        [](const ZbDataRequest& r) { return r.commandType == zbCommandReadThumbnail; });
    if (!requests.empty() && !chosen->empty()) {
        if (session.Core().RequestData(chosen, requests) != 0) return run.ok = Fail("data request refused"), run;
    }
    if (thumbnails && !view.WaitUntil([&] { return view.ThumbnailTimes().size() >= chosen->size(); }))
        return run.ok = Fail("thumbnails missing"), run;
    const Clock::time_point tThumbnails = Clock::now();
    if (!session.WaitIdle()) return run.ok = Fail("the queue never became idle"), run;
    const Clock::time_point tIdle = Clock::now();

    if (thumbnails) {
        const std::map<const ZbContents*, Clock::time_point> times = view.ThumbnailTimes();
        run.thumbnailsMs = Ms(t0, tThumbnails);
        Clock::time_point firstScreen = tEnumerated;
        std::vector<std::pair<Clock::time_point, int>> arrivals;
        for (size_t i = 0; i < chosen->size(); ++i) {
            const auto found = times.find((*chosen)[i].get());
            if (found == times.end()) continue;
            if (i < static_cast<size_t>(kScreenCells)) firstScreen = std::max(firstScreen, found->second);
            arrivals.emplace_back(found->second, KindOfName((*chosen)[i]->GetName().c_str()));
        }
        run.firstScreenMs = Ms(t0, firstScreen);
        // The worker is one thread: the time between two arrivals is what
        // the later file cost.
        std::sort(arrivals.begin(), arrivals.end());
        Clock::time_point previous = tEnumerated;
        for (const auto& arrival : arrivals) {
            run.perFile[arrival.second].push_back(Ms(previous, arrival.first));
            previous = arrival.first;
        }
    }
    run.idleMs = Ms(t0, tIdle);
    const DecodeCounts after = GetDecodeCounts();
    run.sourceDecodes = after.source - before.source;
    run.smallDecodes = after.small - before.small;
    run.ok = true;
    return run;
}

// (e): screens of 24 cells in display order in the thumbnail view; the time
// of each until its cells' thumbnails are all there, and whether it shows
// JPEGs only.
struct ScrollRun {
    bool ok = false;
    std::vector<double> jpegScreensMs, otherScreensMs;
};

ScrollRun RunScroll(const Folder& folder) {
    ScrollRun run;
    Session session;
    HeadlessView& view = session.View();
    view.SetViewMode(zbViewModeThumbnail);
    view.SetVisibleViewRect(XpRect(0, 0, 1024, 768));
    if (session.Core().StartEnumeration(folder.dir.c_str(), 0) != 0 || !view.WaitForEnumerationEnd(0) ||
        view.LastEnumerationState() != zbEnumerationCompleted)
        return run.ok = Fail("the scroll run's enumeration failed"), run;
    const std::vector<std::pair<XpSharedPtr<ZbContents>, XpRect>> cells = view.CellRects();
    for (size_t first = 0; first < cells.size(); first += kScreenCells) {
        const size_t end = std::min(cells.size(), first + kScreenCells);
        XpRect screen = cells[first].second;
        bool jpegOnly = true;
        for (size_t i = first; i < end; ++i) {
            XpRect joined;
            joined.Union(screen, cells[i].second);
            screen = joined;
            if (KindOfName(cells[i].first->GetName().c_str()) == kRaw) jpegOnly = false;
        }
        const Clock::time_point t0 = Clock::now();
        view.UpdateVisibleUIObjects(screen);
        const bool shown = view.WaitUntil([&] {
            for (size_t i = first; i < end; ++i)
                if (cells[i].first->GetThumbnail().get() == nullptr) return false;
            return true;
        });
        if (!shown) return run.ok = Fail("a screen's thumbnails never came"), run;
        (jpegOnly ? run.jpegScreensMs : run.otherScreensMs).push_back(Ms(t0, Clock::now()));
    }
    if (!session.WaitIdle()) return run.ok = Fail("the queue never became idle after scrolling"), run;
    run.ok = true;
    return run;
}

// The main thread's StartEnumeration while the worker reads raw large
// images: the second raw file's read is under way once the first's has
// arrived.
double RunMainThreadEnumeration(const Folder& folder, bool* ok) {
    *ok = false;
    Session session;
    HeadlessView& view = session.View();
    view.SetTagRequestOff(true);
    if (session.Core().StartEnumeration(folder.dir.c_str(), 0) != 0 || !view.WaitForEnumerationEnd(0)) return 0;
    ZbContentsListPtr raws(new std::vector<XpSharedPtr<ZbContents>>);
    for (const XpSharedPtr<ZbContents>& node : view.CellNodes())
        if (KindOfName(node->GetName().c_str()) == kRaw) raws->push_back(node);
    if (raws->size() < 2) {
        *ok = true;
        return -1;
    }
    if (session.Core().RequestData(raws, {{zbCommandReadLargeImage, 4}}) != 0) return 0;
    if (!view.WaitUntil([&] { return view.DataCount(zbCommandReadLargeImage) >= 1; })) return 0;
    const Clock::time_point t0 = Clock::now();
    if (session.Core().StartEnumeration(folder.dir.c_str(), 0) != 0) return 0;
    const double ms = Ms(t0, Clock::now());
    if (!view.WaitForEnumerationEnd(1) || !session.WaitIdle()) return 0;
    *ok = true;
    return ms;
}

// ---- the direct loop ----

struct DirectRun {
    bool ok = false;
    double ms = 0;
    double longestCallMs = 0;
    std::vector<double> perFile[kKindCount];
};

// The calls of the workers, file after file on this thread: the disk-cache
// thumbnail look-up, the embedded thumbnail or the fitted image, the tags;
// with `large` also the 220 x 220 image, its histogram into the cache and
// the thumbnail saved into the cache (a cache file of its own). The images
// and tags read are held until the loop ends, as the core's tree holds every
// node's thumbnail, tags and large image until the run ends: the memory they
// take is touched for the first time in both, and neither reuses it file
// after file.
DirectRun RunDirect(const Folder& folder, bool large) {
    DirectRun run;
    std::vector<XpSharedPtr<XpPixmapBase>> held;
    std::vector<XpSharedPtr<XpTiffTagManager>> heldTags;
    held.reserve(folder.files.size() * 2);
    heldTags.reserve(folder.files.size());
    (void)::unlink(BaselineCachePath().c_str());
    XpImageIoJpeg jpeg;
    XpImageIoWJX raw;
    std::unique_ptr<ZbDiskCache> cache(new ZbDiskCache("Voxa", "Tervalon", "DriverBaseline", XpSize{160, 120}));
    const Clock::time_point t0 = Clock::now();
    for (const std::string& name : folder.files) {
        const int kind = KindOfName(name);
        XpImageIo* io = kind == kRaw ? static_cast<XpImageIo*>(&raw) : &jpeg;
        const XpString path = folder.Path(name).c_str();
        const Clock::time_point f0 = Clock::now();
        XpSharedPtr<XpPixmapBase> thumbnail = cache->ReadThumbnail(path);
        if (thumbnail.get() == nullptr) {
            XpPixmapBase* read = io->ReadThumbnail(path);
            if (read == nullptr) read = io->ReadImageFitted(path, XpSize{160, 120});
            if (read == nullptr) return Fail("the direct loop could not read a thumbnail"), run;
            thumbnail = XpSharedPtr<XpPixmapBase>(read);
        }
        held.push_back(thumbnail);
        run.longestCallMs = std::max(run.longestCallMs, Ms(f0, Clock::now()));
        heldTags.push_back(io->ReadTags(path));
        if (large) {
            const Clock::time_point l0 = Clock::now();
            XpSharedPtr<XpPixmapBase> image(io->ReadImageFitted(path, XpSize{220, 220}));
            run.longestCallMs = std::max(run.longestCallMs, Ms(l0, Clock::now()));
            if (image.get() == nullptr) return Fail("the direct loop could not read a large image"), run;
            XpHistogram histogram;
            if (XpCalculateHistogram(image.get(), &histogram) == 0) (void)cache->WriteHistogram(path, &histogram);
            if (!cache->IsThumbnailValid(path)) (void)cache->WriteThumbnail(path, image, nullptr);
            held.push_back(image);
        }
        run.perFile[kind].push_back(Ms(f0, Clock::now()));
    }
    run.ms = Ms(t0, Clock::now());
    held.clear();
    heldTags.clear();
    cache.reset();
    (void)::unlink(BaselineCachePath().c_str());
    run.ok = true;
    return run;
}

// ---- the peers ----

struct PeerRun {
    bool ok = false;
    double ms = 0;
};

// Runs the program and waits for it: its exit status, or -1 when it could
// not be started.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) envStore.push_back(*e);
    std::vector<char*> envp;
    for (const std::string& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool AllOutputs(const std::string& outDir, const std::vector<std::string>& jpegs) {
    for (const std::string& name : jpegs) {
        struct stat st;
        if (::stat((outDir + "/" + Stem(name) + ".jpg").c_str(), &st) != 0 || st.st_size == 0) return false;
    }
    return true;
}

std::string FreshDir(const std::string& base, const char* name) {
    const std::string dir = base + "/" + name;
    (void)Spawn({"rm", "-rf", dir}, {});
    (void)::mkdir(dir.c_str(), 0755);
    return dir;
}

PeerRun RunVips(const Folder& folder, const std::vector<std::string>& jpegs, const std::string& work, const char* size) {
    PeerRun run;
    const std::string out = FreshDir(work, (std::string("vips-") + size).c_str());
    std::vector<std::string> args = {"vipsthumbnail", "--size", size, "-o", out + "/%s.jpg"};
    for (const std::string& name : jpegs) args.push_back(folder.Path(name));
    const Clock::time_point t0 = Clock::now();
    const int status = Spawn(args, {"VIPS_CONCURRENCY=1"});
    run.ms = Ms(t0, Clock::now());
    run.ok = status == 0 && AllOutputs(out, jpegs);
    if (!run.ok) std::fprintf(stderr, "driver: vipsthumbnail %s failed (status %d) or left outputs out\n", size, status);
    return run;
}

PeerRun RunMagick(const Folder& folder, const std::vector<std::string>& jpegs, const std::string& work) {
    PeerRun run;
    const std::string out = FreshDir(work, "magick");
    const Clock::time_point t0 = Clock::now();
    int status = 0;
    for (const std::string& name : jpegs) {
        status = Spawn({"convert-im6.q16", "-define", "jpeg:size=320x240", folder.Path(name), "-thumbnail", "160x120",
                        out + "/" + Stem(name) + ".jpg"},
                       {});
        if (status != 0) break;
    }
    run.ms = Ms(t0, Clock::now());
    run.ok = status == 0 && AllOutputs(out, jpegs);
    if (!run.ok) std::fprintf(stderr, "driver: convert-im6.q16 failed (status %d) or left outputs out\n", status);
    return run;
}

// ---- one pass ----

struct Pass {
    bool ok = false;
    CoreRun a, bJpeg, bAll, cJpeg, cAll, d;
    DirectRun directB, directC;
    PeerRun vips160, vips220, magick;
    ScrollRun e;
    double mainThreadMs = 0;
    long corePeakKb = 0, directPeakKb = 0;
};

// The core's runs of a pass: JSON name, table label, member.
const struct NamedRun {
    const char* name;
    const char* label;
    CoreRun Pass::*run;
} kCoreRuns[] = {{"a", "a", &Pass::a},           {"b_jpeg", "b jpeg", &Pass::bJpeg}, {"b_all", "b all", &Pass::bAll},
                 {"c_jpeg", "c jpeg", &Pass::cJpeg}, {"c_all", "c all", &Pass::cAll},    {"d", "d", &Pass::d}};

// Every run of a pass; with `cold`, the page cache of the fixtures and the
// cache file are dropped before each.
Pass RunPass(const Folder& folder, const std::vector<std::string>& jpegs, const std::string& work, bool cold,
             bool magick) {
    Pass p;
    // Before each run the allocator gives back the free memory it can, so
    // that the direct loop, which always runs in the main thread's arena,
    // does not reuse pages an earlier run touched while a new core's worker
    // takes whichever arena a thread of an earlier core left (or a fresh
    // one). What glibc keeps all the same, the free top of a thread arena's
    // heap, can only favour the core.
    auto prepare = [&](bool emptyCache) {
        if (emptyCache) ResetCache();
        if (cold) (void)DropFolder(folder);
        ReleaseFreeMemory();
    };
    const unsigned jpegKinds = (1u << kJpegWithExif) | (1u << kJpegPlain), allKinds = jpegKinds | (1u << kRaw);
    const std::vector<ZbDataRequest> thumbnails = {{zbCommandReadThumbnail, 4}, {zbCommandReadTiffTag, 2}};
    std::vector<ZbDataRequest> full = thumbnails;
    full.push_back({zbCommandReadLargeImage, 2});

    std::unique_ptr<PeakRss> peak(new PeakRss);
    prepare(true);
    p.a = RunCore(folder, allKinds, {});
    prepare(true);
    p.bJpeg = RunCore(folder, jpegKinds, thumbnails);
    prepare(true);
    p.bAll = RunCore(folder, allKinds, thumbnails);
    prepare(true);
    p.cJpeg = RunCore(folder, jpegKinds, full);
    prepare(true);
    p.cAll = RunCore(folder, allKinds, full);
    prepare(false);
    p.d = RunCore(folder, allKinds, thumbnails);
    p.corePeakKb = peak->Stop();

    peak.reset(new PeakRss);
    prepare(true);
    p.directB = RunDirect(folder, false);
    prepare(true);
    p.directC = RunDirect(folder, true);
    p.directPeakKb = peak->Stop();

    prepare(true);
    p.vips160 = RunVips(folder, jpegs, work, "160x120");
    prepare(true);
    p.vips220 = RunVips(folder, jpegs, work, "220x220");
    prepare(true);
    if (magick) p.magick = RunMagick(folder, jpegs, work);
    else p.magick.ok = true;

    prepare(true);
    p.e = RunScroll(folder);
    prepare(true);
    bool mainOk = false;
    p.mainThreadMs = RunMainThreadEnumeration(folder, &mainOk);
    if (!mainOk) Fail("the main-thread enumeration run failed");

    p.ok = p.a.ok && p.bJpeg.ok && p.bAll.ok && p.cJpeg.ok && p.cAll.ok && p.d.ok && p.directB.ok && p.directC.ok &&
           p.vips160.ok && p.vips220.ok && p.magick.ok && p.e.ok && mainOk;
    return p;
}

double Best(double a, double b) { return a <= 0 ? b : std::min(a, b); }

// The best of each figure over the passes (the others are taken from the
// last pass).
void KeepBest(Pass& best, const Pass& p) {
    for (const NamedRun& named : kCoreRuns) {
        CoreRun& mine = best.*named.run;
        CoreRun keep = p.*named.run;
        keep.enumerationMs = Best(mine.enumerationMs, keep.enumerationMs);
        keep.firstScreenMs = Best(mine.firstScreenMs, keep.firstScreenMs);
        keep.thumbnailsMs = Best(mine.thumbnailsMs, keep.thumbnailsMs);
        keep.idleMs = Best(mine.idleMs, keep.idleMs);
        mine = keep;
    }
    best.directB.ms = Best(best.directB.ms, p.directB.ms);
    best.directC.ms = Best(best.directC.ms, p.directC.ms);
    best.directC.longestCallMs = std::max(best.directC.longestCallMs, p.directC.longestCallMs);
    for (int k = 0; k < kKindCount; ++k) {
        best.directB.perFile[k] = p.directB.perFile[k];
        best.directC.perFile[k] = p.directC.perFile[k];
    }
    best.vips160.ms = Best(best.vips160.ms, p.vips160.ms);
    best.vips220.ms = Best(best.vips220.ms, p.vips220.ms);
    best.magick.ms = Best(best.magick.ms, p.magick.ms);
    best.e = p.e;
    best.mainThreadMs = p.mainThreadMs;
    best.corePeakKb = std::max(best.corePeakKb, p.corePeakKb);
    best.directPeakKb = std::max(best.directPeakKb, p.directPeakKb);
    best.ok = p.ok;
}

// ---- output ----

class Json {
public:
    template <typename... Args>
    void Add(const char* format, Args... values) {
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, format, values...);
        m_text += buffer;
    }
    void Add(const char* text) { m_text += text; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

struct Target {
    const char* name;
    double value, reference, share;
    bool Met() const { return reference > 0 && value <= share * reference + 1e-9; }
};

std::vector<Target> Targets(const Pass& p, int jpegCount) {
    const double vipsPerFile = jpegCount > 0 ? p.vips160.ms / jpegCount : 0;
    return {
        {"b_jpeg_vs_vipsthumbnail", p.bJpeg.thumbnailsMs, p.vips160.ms, kThumbnailRatio},
        {"b_exif_per_file_vs_vipsthumbnail", Median(p.bJpeg.perFile[kJpegWithExif]), vipsPerFile, kExifRatio},
        {"c_jpeg_vs_two_vipsthumbnail", p.cJpeg.idleMs, p.vips160.ms + p.vips220.ms, kFullRatio},
        {"b_overhead_vs_direct", p.bAll.idleMs, p.directB.ms, kOverheadRatio},
        {"c_overhead_vs_direct", p.cAll.idleMs, p.directC.ms, kOverheadRatio},
        {"d_vs_b", p.d.thumbnailsMs, p.bAll.thumbnailsMs, kRevisitRatio},
    };
}

void AddRun(Json& json, const char* name, const CoreRun& r, const Folder& folder) {
    json.Add("\"%s\": {\"enumeration_ms\": %.1f, \"first_screen_ms\": %.1f, \"thumbnails_ms\": %.1f, \"idle_ms\": %.1f, "
             "\"source_decodes\": %ld, \"small_decodes\": %ld, \"source_decodes_per_jpeg\": %.3f, \"nodes_match\": %s, "
             "\"per_file_ms\": {",
             name, r.enumerationMs, r.firstScreenMs, r.thumbnailsMs, r.idleMs, r.sourceDecodes, r.smallDecodes,
             folder.kindCount[kJpegWithExif] + folder.kindCount[kJpegPlain] > 0
                 ? double(r.sourceDecodes) / (folder.kindCount[kJpegWithExif] + folder.kindCount[kJpegPlain])
                 : 0.0,
             r.nodesMatch ? "true" : "false");
    for (int k = 0; k < kKindCount; ++k)
        json.Add("%s\"%s\": {\"median\": %.2f, \"p95\": %.2f, \"count\": %zu}", k ? ", " : "", KindName(k),
                 Median(r.perFile[k]), Percentile95(r.perFile[k]), r.perFile[k].size());
    json.Add("}}");
}

void AddPass(Json& json, const Pass& p, const Folder& folder, int jpegCount) {
    json.Add("{");
    for (const NamedRun& named : kCoreRuns) {
        if (named.run != kCoreRuns[0].run) json.Add(", ");
        AddRun(json, named.name, p.*named.run, folder);
    }
    json.Add(", \"e\": {\"jpeg_screens\": %zu, \"jpeg_screen_median_ms\": %.1f, \"jpeg_screen_p95_ms\": %.1f, "
             "\"other_screens\": %zu, \"other_screen_p95_ms\": %.1f}",
             p.e.jpegScreensMs.size(), Median(p.e.jpegScreensMs), Percentile95(p.e.jpegScreensMs),
             p.e.otherScreensMs.size(), Percentile95(p.e.otherScreensMs));
    json.Add(", \"direct_b_ms\": %.1f, \"direct_c_ms\": %.1f, \"longest_call_ms\": %.1f", p.directB.ms, p.directC.ms,
             p.directC.longestCallMs);
    json.Add(", \"vipsthumbnail_160_ms\": %.1f, \"vipsthumbnail_220_ms\": %.1f", p.vips160.ms, p.vips220.ms);
    if (p.magick.ms > 0) json.Add(", \"convert_160_ms\": %.1f", p.magick.ms);
    else json.Add(", \"convert_160_ms\": null");
    json.Add(", \"start_enumeration_main_ms\": %.2f", p.mainThreadMs);
    json.Add(", \"peak_rss_kb\": {\"core\": %ld, \"direct\": %ld}", p.corePeakKb, p.directPeakKb);
    json.Add(", \"targets\": [");
    const std::vector<Target> targets = Targets(p, jpegCount);
    for (size_t i = 0; i < targets.size(); ++i) {
        const Target& t = targets[i];
        json.Add("%s{\"name\": \"%s\", \"value\": %.2f, \"reference\": %.2f, \"share\": %.2f, \"ratio\": %.3f, "
                 "\"met\": %s}",
                 i ? ", " : "", t.name, t.value, t.reference, t.share, t.reference > 0 ? t.value / t.reference : 0.0,
                 t.Met() ? "true" : "false");
    }
    json.Add("]}");
}

void PrintTable(const char* title, const Pass& p, int jpegCount) {
    std::printf("%s\n", title);
    std::printf("  %-10s %12s %12s %12s %10s %9s\n", "run", "enumerated", "thumbnails", "idle", "decodes", "1st scr");
    for (const NamedRun& named : kCoreRuns) {
        const CoreRun& run = p.*named.run;
        std::printf("  %-10s %10.1fms %10.1fms %10.1fms %10ld %7.1fms\n", named.label, run.enumerationMs,
                    run.thumbnailsMs, run.idleMs, run.sourceDecodes, run.firstScreenMs);
    }
    std::printf("  direct loop: thumbnails+tags %.1f ms, with large images %.1f ms (longest call %.1f ms)\n",
                p.directB.ms, p.directC.ms, p.directC.longestCallMs);
    std::printf("  vipsthumbnail 160x120 %.1f ms, 220x220 %.1f ms; convert 160x120 %.1f ms\n", p.vips160.ms,
                p.vips220.ms, p.magick.ms);
    std::printf("  (e) JPEG screens: median %.1f ms, p95 %.1f ms (goal %.0f ms)\n", Median(p.e.jpegScreensMs),
                Percentile95(p.e.jpegScreensMs), kScreenGoalMs);
    std::printf("  StartEnumeration on the main thread during a raw read: %.2f ms (goal <= %.1f ms)\n", p.mainThreadMs,
                p.directC.longestCallMs + kMainThreadSlackMs);
    std::printf("  peak RSS: core %ld KiB, direct loop %ld KiB\n", p.corePeakKb, p.directPeakKb);
    for (const Target& t : Targets(p, jpegCount))
        std::printf("  %-34s %10.1f / %10.1f = %6.3f (<= %.2f) %s\n", t.name, t.value, t.reference,
                    t.reference > 0 ? t.value / t.reference : 0.0, t.share, t.Met() ? "met" : "MISSED");
}

int RunBench(const Options& o) {
    Folder folder;
    folder.dir = o.bench;
    folder.url = FolderUrl(folder.dir);
    folder.files = ListShownFiles(folder.dir);
    std::vector<std::string> jpegs;
    for (const std::string& name : folder.files) {
        const int kind = KindOfName(name);
        ++folder.kindCount[kind];
        if (kind != kRaw) jpegs.push_back(name);
    }
    if (folder.files.empty()) return Fail("no fixture files in the folder"), 2;
    const char* tmp = std::getenv("TMPDIR");
    const std::string work = std::string(tmp != nullptr ? tmp : "/tmp") + "/zb-driver-peers";
    (void)::mkdir(work.c_str(), 0755);

    // Cold only where dropped pages really leave memory.
    ResetCache();
    const bool coldAvailable = !o.warmOnly && DropFolder(folder);
    Pass cold;
    if (coldAvailable) cold = RunPass(folder, jpegs, work, true, o.magick);
    else if (!o.warmOnly) std::printf("cold not available\n");

    Pass warm;
    bool ok = !coldAvailable || cold.ok;
    for (int round = 0; round < o.rounds; ++round) {
        const Pass p = RunPass(folder, jpegs, work, false, o.magick);
        ok = ok && p.ok;
        KeepBest(warm, p);
    }
    (void)Spawn({"rm", "-rf", work}, {});
    ResetCache();

    const int jpegCount = static_cast<int>(jpegs.size());
    const std::vector<Target> targets = Targets(warm, jpegCount);
    bool met = warm.d.sourceDecodes == 0;
    for (const Target& t : targets) met = met && t.Met();

    if (coldAvailable) PrintTable("cold", cold, jpegCount);
    PrintTable("warm", warm, jpegCount);

    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    Json json;
    json.Add("{\"files\": {\"jpeg_exif_thumbnail\": %d, \"jpeg\": %d, \"raw\": %d, \"shown\": %zu}, \"cores\": %ld, "
             "\"load_average\": %.2f, \"rounds\": %d, \"cold_available\": %s, \"cold\": ",
             folder.kindCount[kJpegWithExif], folder.kindCount[kJpegPlain], folder.kindCount[kRaw],
             folder.files.size(), ::sysconf(_SC_NPROCESSORS_ONLN), load[0], o.rounds, coldAvailable ? "true" : "false");
    if (coldAvailable) AddPass(json, cold, folder, jpegCount);
    else json.Add("null");
    json.Add(", \"warm\": ");
    AddPass(json, warm, folder, jpegCount);
    json.Add(", \"goals\": {\"enumeration_ms\": %.0f, \"start_enumeration_main_ms\": %.1f, \"jpeg_screen_p95_ms\": %.0f}",
             kEnumerationGoalMs, warm.directC.longestCallMs + kMainThreadSlackMs, kScreenGoalMs);
    json.Add(", \"all_met\": %s, \"ok\": %s}", met ? "true" : "false", ok ? "true" : "false");
    std::printf("%s\n", json.Text().c_str());
    if (!ok) return 2;
    return met ? 0 : 1;
}

int Run(const Options& o) {
    if (!o.fixtures.empty()) {
        if (!MakeFixtures(o.fixtures, o.plan)) return 2;
        if (o.bench.empty() && o.soakSeconds == 0) return 0;
    }
    ZfCreateApplication();
    ZfGetApplication()->Connect(TakeEverything, nullptr, nullptr);
    try {
        if (!o.bench.empty()) {
            const int status = RunBench(o);
            if (status == 2 || o.soakSeconds == 0) return status;
        }
        if (o.soakSeconds > 0) return RunSoak(o.folder, o.soakSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "driver: %s\n", e.what());
        return 2;
    }
    return 0;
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
    // The application object is left to the process end, as the timing
    // command of the framework leaves it.
    _exit(status);
}
