// The driver's soak: the browser core and its pane under everything at once.
// A writer thread creates, rewrites, renames and deletes files of the shown
// folder (and at the end removes the folder and makes it again) while the
// main thread restarts enumerations, scrolls, sorts, switches the raw filter
// and the view mode, rotates JPEG copies, asks for data and, every third of
// the time (at most every two minutes), replaces the core and its pane. A
// watchdog ends the process with every thread's stack when nothing moves for
// 30 s. At the end: each file on disk is one node of the folder and at most
// one cell; a deleted file's cell is gone after two polls of the folder
// watcher; the queue becomes idle; the core is destroyed within the guard.
#include "ZbDriver.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ImageFileFixtures.h"
#include "TiffEmitter.h"
#include "WjxBuilder.h"

namespace zbdriver {

namespace {

// Longer than any one step's own guard (kGuardSeconds): a slow step on a
// loaded machine ends by its guard, this only catches a step that hangs.
const int kStallSeconds = kGuardSeconds + 60;

// Fails the process when the main loop's progress count stands still for
// kStallSeconds: prints every thread's stack (gdb) and exits with status 3.
class Watchdog {
public:
    Watchdog() : m_thread([this] { Run(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Progress(const char* where) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_progress;
        m_where = where;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        long seen = m_progress;
        Clock::time_point since = Clock::now();
        while (!m_stop) {
            m_changed.wait_for(lock, std::chrono::seconds(1));
            if (m_progress != seen) {
                seen = m_progress;
                since = Clock::now();
            } else if (Clock::now() - since > std::chrono::seconds(kStallSeconds)) {
                std::fprintf(stderr, "driver: soak stalled for %d s at: %s\n", kStallSeconds, m_where);
                DumpStacks();
                _exit(3);
            }
        }
    }
    static void DumpStacks() {
        std::fflush(stderr);
        const std::string pid = std::to_string(::getpid());
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(2, 1);
            ::execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-ex", "thread apply all bt", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0) (void)::waitpid(child, &status, 0);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    long m_progress = 0;
    const char* m_where = "start";
    std::thread m_thread;
};

filefix::Bytes SmallJpeg(int seed) {
    filefix::JpegPlan plan;
    plan.width = 96 + seed % 3 * 16;
    plan.height = 64;
    return filefix::BuildJpeg(plan);
}

bool Seed(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    bool ok = true;
    for (int i = 0; i < 24; ++i) ok = rawtest::WriteBytes(dir + "/p" + std::to_string(i) + ".jpg", SmallJpeg(i)) && ok;
    for (int i = 0; i < 2; ++i) {
        ok = rawtest::WriteBytes(dir + "/r" + std::to_string(i) + ".wjx",
                                 rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes) && ok;
        ok = rawtest::WriteBytes(dir + "/rot" + std::to_string(i) + ".jpg", SmallJpeg(i)) && ok;
    }
    return ok;
}

void RemoveTree(const std::string& dir) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("rm", "rm", "-rf", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0) (void)::waitpid(child, &status, 0);
}

// The writer's churn: files w0..w5 written, cut short, renamed to v0..v5
// and deleted, one step at a time; at the end the folder goes and comes
// back seeded.
class Writer {
public:
    explicit Writer(const std::string& dir) : m_dir(dir), m_thread([this] { Run(); }) {}
    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    bool Reseeded() const { return m_reseeded; }

private:
    void Run() {
        const filefix::Bytes jpeg = SmallJpeg(7);
        for (long step = 0;; ++step) {
            {
                // Paced so the folder watcher sees the files between states.
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_changed.wait_for(lock, std::chrono::milliseconds(3), [this] { return m_stop; })) break;
            }
            const std::string a = m_dir + "/w" + std::to_string(step % 6) + ".jpg";
            const std::string b = m_dir + "/v" + std::to_string(step % 6) + ".jpg";
            switch (step % 4) {
            case 0: (void)rawtest::WriteBytes(a, jpeg); break;
            case 1: (void)rawtest::WriteBytes(a, filefix::Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)); break;
            case 2: (void)::rename(a.c_str(), b.c_str()); break;
            default: (void)::unlink(b.c_str()); break;
            }
        }
        RemoveTree(m_dir);
        m_reseeded = Seed(m_dir);
    }

    const std::string m_dir;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_reseeded = false;
    std::thread m_thread;
};

bool Check(bool condition, const char* what) {
    if (!condition) std::fprintf(stderr, "driver: soak check failed: %s\n", what);
    return condition;
}

// Every file of the folder on disk is one node and at most one cell, and no
// cell is of a file that is not there.
std::string CheckNodesAndCells(Session& session, const std::string& dir) {
    std::vector<std::string> disk = ListShownFiles(dir);
    std::vector<std::string> nodes;
    for (const std::string& name : session.ChildNames(FolderUrl(dir)))
        if (name.empty() || name.back() != '/') nodes.push_back(name);
    std::sort(nodes.begin(), nodes.end());
    if (nodes != disk) return "the folder's nodes differ from its files";
    std::vector<std::string> cells = session.View().CellNames();
    std::sort(cells.begin(), cells.end());
    if (std::adjacent_find(cells.begin(), cells.end()) != cells.end()) return "a file has two cells";
    for (const std::string& cell : cells)
        if (!std::binary_search(disk.begin(), disk.end(), cell)) return "a cell of a file that is gone: " + cell;
    return std::string();
}

} // namespace

int RunSoak(const std::string& base, int seconds) {
    const std::string dir = base + "/soak";
    RemoveTree(dir);
    if (!Seed(dir)) return Check(false, "the soak folder cannot be written"), 2;
    const std::string url = FolderUrl(dir);
    Watchdog watchdog;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    const auto recreateEvery = std::chrono::seconds(std::min(120, std::max(1, seconds / 3)));
    std::unique_ptr<Session> session(new Session);
    Clock::time_point made = Clock::now();
    Writer writer(dir);
    long rounds = 0, cores = 1;
    const int sortKeys[] = {zbColumnFileName, zbColumnFileSize, zbColumnModificationDate};
    for (long step = 0; Clock::now() < end; ++step) {
        HeadlessView& view = session->View();
        switch (step % 8) {
        case 0:
        case 5: {
            // An enumeration, waited for (a newer one aborts it: it still
            // ends); at step 5 only when the pane asked for one.
            if (step % 8 == 5 && !view.TakeRestartRequest()) break;
            const int ended = view.EnumerationsEnded();
            if (session->Core().StartEnumeration(dir.c_str(), static_cast<int>(step % 2)) == 0 &&
                !view.WaitForEnumerationEnd(ended))
                return Check(false, "an enumeration never ended"), 2;
            watchdog.Progress("enumeration");
            break;
        }
        case 1: {
            const std::vector<std::pair<XpSharedPtr<ZbContents>, XpRect>> cells = view.CellRects();
            if (!cells.empty()) {
                const XpRect& cell = cells[static_cast<size_t>(step) % cells.size()].second;
                view.UpdateVisibleUIObjects(XpRect(0, cell.top, 1024, cell.top + 600));
            }
            watchdog.Progress("scroll");
            break;
        }
        case 2: view.Sort(sortKeys[step % 3], step % 2 == 0); watchdog.Progress("sort"); break;
        case 3: view.SetShowOnlyRawFiles(!view.GetShowOnlyRawFiles()); watchdog.Progress("raw filter"); break;
        case 4: {
            std::vector<XpSharedPtr<ZbContents>> copies;
            for (int i = 0; i < 2; ++i) {
                const XpSharedPtr<ZbContents> node = session->Find(url + "rot" + std::to_string(i) + ".jpg");
                if (node.get() != nullptr) copies.push_back(node);
            }
            session->Core().RotateContents(copies, step % 16 < 8 ? 1 : 3);
            watchdog.Progress("rotate");
            break;
        }
        case 6: {
            ZbContentsListPtr nodes(new std::vector<XpSharedPtr<ZbContents>>(view.CellNodes()));
            if (!nodes->empty())
                (void)session->Core().RequestData(nodes, {{zbCommandReadThumbnail, 4}, {zbCommandReadLargeImage, 2}});
            watchdog.Progress("data request");
            break;
        }
        default: view.SetViewMode(static_cast<int>(step / 8 % zbViewModeCount)); watchdog.Progress("view mode"); break;
        }
        if (Clock::now() - made >= recreateEvery) {
            session.reset();
            watchdog.Progress("core destroyed");
            session.reset(new Session);
            made = Clock::now();
            ++cores;
        }
        ++rounds;
    }
    writer.StopAndJoin();
    watchdog.Progress("writer stopped");
    if (!Check(writer.Reseeded(), "the folder could not be made again")) return 2;

    // The folder is back: it lists completely, and a file deleted now loses
    // its cell once the folder watcher has polled again; the
    // guard only ends a hang, however loaded the machine.
    HeadlessView& view = session->View();
    const int ended = view.EnumerationsEnded();
    if (!Check(session->Core().StartEnumeration(dir.c_str(), 0) == 0, "the last enumeration was refused") ||
        !Check(view.WaitForEnumerationEnd(ended) && view.LastEnumerationState() == zbEnumerationCompleted,
               "the last enumeration did not complete") ||
        !Check(session->WaitIdle(), "the queue never became idle"))
        return 2;
    watchdog.Progress("last enumeration");
    std::string problem = CheckNodesAndCells(*session, dir);
    if (!Check(problem.empty(), problem.c_str())) return 2;
    if (!Check(::unlink((dir + "/p0.jpg").c_str()) == 0, "the last deletion failed")) return 2;
    const bool cellGone = view.WaitUntil([&] {
        const std::vector<std::string> cells = view.CellNames();
        return std::find(cells.begin(), cells.end(), "p0.jpg") == cells.end();
    });
    if (!Check(cellGone, "a deleted file keeps its cell")) return 2;
    if (!Check(session->WaitIdle(), "the queue never became idle at the end")) return 2;
    problem = CheckNodesAndCells(*session, dir);
    if (!Check(problem.empty(), problem.c_str())) return 2;
    watchdog.Progress("destroying the last core");
    session.reset();
    watchdog.Progress("done");
    std::printf("{\"soak_seconds\": %d, \"rounds\": %ld, \"cores\": %ld, \"ok\": true}\n", seconds, rounds, cores);
    return 0;
}

} // namespace zbdriver
