// The folder watcher on its thread: what each poll reports, in which order,
// and how runs end. Every poll costs at least a second, so the scenarios are
// few and long; the test waits for completed polls instead of sleeping.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "XpDirWatchDog.h"
#include "XpTestSupport.h"

namespace {

// Records every report as "added <path>", "changed <path>", ...
class Recorder final : public XpDirWatchDogCallbackInterface {
public:
    int OnAdded(const XpString& path) override { return Note("added", path); }
    int OnRemoved(const XpString& path) override { return Note("removed", path); }
    int OnChanged(const XpString& path) override { return Note("changed", path); }
    int OnFolderRemoved(const XpString& folder) override { return Note("folder removed", folder); }
    int OnRetryPending() override { return Note("retry", ""); }
    // Marks the end of a poll.
    void EndPoll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back("|");
    }

    // The events since the last call.
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }

private:
    int Note(const char* what, const XpString& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::string(what) + " " + path.c_str());
        return 0;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// A watcher that counts finished scans, marks their ends in the recorder and
// keeps the result of its run.
class CountingWatcher : public XpDirWatchDog {
public:
    CountingWatcher(const std::string& folder, Recorder* rec)
        : XpDirWatchDog(folder.c_str(), rec, 1000), m_rec(rec) {}
    ~CountingWatcher() override { (void)Stop(); }

    int Scan(bool report) override {
        int rc = XpDirWatchDog::Scan(report);
        if (m_rec)
            m_rec->EndPoll();
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_scans;
        m_cv.notify_all();
        return rc;
    }
    int Run() override {
        int rc = XpDirWatchDog::Run();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_runResult = rc;
        m_cv.notify_all();
        return rc;
    }

    int Scans() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_scans;
    }
    // Waits until `count` scans have finished. No deadline of its own: a
    // scan that never comes runs into the test's CTest timeout.
    bool WaitScans(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_scans >= count; });
        return true;
    }
    // Waits for Run to return (no deadline, as above).
    bool WaitEnded(int* result) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_ended; });
        *result = m_runResult;
        return true;
    }
    // Whether Run has returned, without waiting.
    bool Ended(int* result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        *result = m_runResult;
        return m_ended;
    }

private:
    Recorder* m_rec;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_scans = 0;
    bool m_ended = false;
    int m_runResult = -1;
};

// The events of each poll, in order; polls without events are dropped.
std::vector<std::vector<std::string>> Polls(const std::vector<std::string>& events) {
    std::vector<std::vector<std::string>> polls(1);
    for (const std::string& e : events) {
        if (e == "|")
            polls.emplace_back();
        else
            polls.back().push_back(e);
    }
    std::vector<std::vector<std::string>> out;
    for (auto& p : polls)
        if (!p.empty())
            out.push_back(p);
    return out;
}

// All events, without the poll marks, sorted.
std::vector<std::string> Sorted(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e != "|")
            out.push_back(e);
    std::sort(out.begin(), out.end());
    return out;
}

void Put(const std::string& path, const std::string& text) {
    ASSERT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end())));
}

// Creates or replaces the file in one step (written beside the watched
// folder, then moved in), so that no poll sees it half written.
void Replace(const xptest::TempDir& tmp, const std::string& path, const std::string& text) {
    Put(tmp.file("stage"), text);
    ASSERT_EQ(rename(tmp.file("stage").c_str(), path.c_str()), 0);
}

} // namespace

TEST(XpDirWatchDog, ReportsEachChangeOncePerPollInOrder) {
    xptest::TempDir tmp;
    std::string dir = tmp.file("watched");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string a = dir + "/a", b = dir + "/b", c = dir + "/c", d = dir + "/d", s = dir + "/s";
    Put(a, "aaaa");
    Put(b, "bbbb");

    Recorder rec;
    CountingWatcher w(dir, &rec);
    ASSERT_EQ(w.Start(), 0);
    EXPECT_EQ(w.Start(), XP_E_FILE_ALREADY_OPEN);  // one thread at a time
    ASSERT_TRUE(w.WaitScans(1));
    EXPECT_TRUE(Sorted(rec.Take()).empty()) << "the initial scan reports nothing";

    // A new file, a rewrite with a new size, and a read: add and change only.
    Replace(tmp, c, "c");
    Replace(tmp, a, "aaaaaaaa");
    std::vector<unsigned char> read = xptest::ReadFile(b);
    ASSERT_EQ(read.size(), 4u);
    int n = w.Scans();
    ASSERT_TRUE(w.WaitScans(n + 2));
    EXPECT_EQ(Sorted(rec.Take()), (std::vector<std::string>{"added " + c, "changed " + a}));

    // Same size, modification time moved.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(c.c_str(), times), 0);
    n = w.Scans();
    ASSERT_TRUE(w.WaitScans(n + 2));
    EXPECT_EQ(Sorted(rec.Take()), (std::vector<std::string>{"changed " + c}));

    // A removal comes after the adds and changes of its poll. A new
    // sub-folder is an entry; what it holds is not watched (the sub-folder
    // itself may be reported changed: its modification time moves). A poll
    // running while b is deleted may find b but not its times: b changed.
    ASSERT_EQ(unlink(b.c_str()), 0);
    Replace(tmp, d, "d");
    ASSERT_EQ(mkdir(s.c_str(), 0755), 0);
    Put(s + "/inside", "x");
    n = w.Scans();
    ASSERT_TRUE(w.WaitScans(n + 2));
    Put(s + "/more", "y");
    n = w.Scans();
    ASSERT_TRUE(w.WaitScans(n + 2));
    std::vector<std::string> events = rec.Take();
    std::vector<std::string> got;
    for (const std::string& e : Sorted(events))
        if (e != "changed " + s && e != "changed " + b)
            got.push_back(e);
    EXPECT_EQ(got, (std::vector<std::string>{"added " + d, "added " + s, "removed " + b}));
    for (const auto& poll : Polls(events)) {
        bool removing = false;
        for (const std::string& e : poll) {
            bool removal = e.compare(0, 8, "removed ") == 0;
            EXPECT_FALSE(removing && !removal) << ::testing::PrintToString(poll);
            removing = removing || removal;
        }
    }

    // The folder goes (in one step): every entry removed in path order, then
    // the folder; the folder again at every further poll. A poll that was
    // running when the folder went may find entries it can no longer read
    // (reported changed) and the folder gone, but never a removal.
    ASSERT_EQ(rename(dir.c_str(), tmp.file("gone").c_str()), 0);
    n = w.Scans();
    ASSERT_TRUE(w.WaitScans(n + 3));
    std::vector<std::vector<std::string>> polls = Polls(rec.Take());
    size_t first = 0;
    for (; first < polls.size(); ++first) {
        const std::vector<std::string>& poll = polls[first];
        if (poll[0].compare(0, 8, "removed ") == 0)
            break;
        EXPECT_EQ(poll.back(), "folder removed " + dir);
        for (size_t i = 0; i + 1 < poll.size(); ++i)
            EXPECT_EQ(poll[i].compare(0, 8, "changed "), 0) << poll[i];
    }
    ASSERT_LT(first + 1, polls.size()) << ::testing::PrintToString(polls);
    EXPECT_EQ(polls[first], (std::vector<std::string>{"removed " + a, "removed " + c, "removed " + d,
                                                      "removed " + s, "folder removed " + dir}));
    for (size_t i = first + 1; i < polls.size(); ++i)
        EXPECT_EQ(polls[i], (std::vector<std::string>{"folder removed " + dir}));

    EXPECT_EQ(w.Stop(), 0);
    int rc = -1;
    EXPECT_TRUE(w.Ended(&rc)) << "Stop returns after the thread";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(w.Stop(), XP_E_FILE_NOT_OPEN);
}

// Two saves within one second, each of the same size: the second moves the
// modification time only by a fraction of a second, or is another file with
// the very same times renamed over the first. Both are changes. (Scans are
// made directly, so the changes fall between two of them for certain.)
TEST(XpDirWatchDog, ChangesWithinOneSecondAreSeen) {
    xptest::TempDir tmp;
    const std::string dir = tmp.file("watched");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string a = dir + "/a.jpg", b = dir + "/b.jpg", same = dir + "/same.jpg";
    Put(a, "aaaa");
    Put(b, "bbbb");
    Put(same, "ssss");
    Recorder rec;
    XpDirWatchDog watcher(dir.c_str(), &rec, 1000);
    ASSERT_EQ(watcher.InitialScan(), 0);

    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    struct timespec fraction[2] = {{0, UTIME_OMIT}, st.st_mtim};
    fraction[1].tv_nsec = (fraction[1].tv_nsec + 1000) % 1000000000;
    Put(a, "AAAA");
    ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), fraction, 0), 0);

    ASSERT_EQ(stat(b.c_str(), &st), 0);
    Put(tmp.file("stage"), "BBBB");
    const struct timespec sameTimes[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, tmp.file("stage").c_str(), sameTimes, 0), 0);
    ASSERT_EQ(rename(tmp.file("stage").c_str(), b.c_str()), 0);

    ASSERT_EQ(watcher.Scan(true), 0);
    EXPECT_EQ(Sorted(rec.Take()), (std::vector<std::string>{"changed " + a, "changed " + b}));
    // Nothing more once the changes are taken in; reading is no change.
    ASSERT_EQ(xptest::ReadFile(same).size(), 4u);
    ASSERT_EQ(watcher.Scan(true), 0);
    EXPECT_TRUE(Sorted(rec.Take()).empty());
}

TEST(XpDirWatchDog, RunsThatEndByThemselves) {
    xptest::TempDir tmp;

    // A missing folder: one report, and the thread ends with the scan's code.
    {
        Recorder rec;
        CountingWatcher w(tmp.file("missing"), &rec);
        ASSERT_EQ(w.Start(), 0);
        int rc = -1;
        ASSERT_TRUE(w.WaitEnded(&rc));
        EXPECT_EQ(rc, XP_E_NO_MEMORY);
        EXPECT_EQ(Sorted(rec.Take()), (std::vector<std::string>{"folder removed " + tmp.file("missing")}));
        EXPECT_EQ(w.Scans(), 1);
        EXPECT_EQ(w.Stop(), 0);
    }
    // No callback: the thread ends at once without scanning.
    {
        CountingWatcher w(tmp.path(), nullptr);
        ASSERT_EQ(w.Start(), 0);
        int rc = -1;
        ASSERT_TRUE(w.WaitEnded(&rc));
        EXPECT_EQ(rc, XP_E_FILE_INVALID_ARG);
        EXPECT_EQ(w.Scans(), 0);
        EXPECT_EQ(w.Stop(), 0);
    }
    // Never started.
    XpDirWatchDog idle;
    EXPECT_EQ(idle.Stop(), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(idle.GetInterval(), 2000);
    EXPECT_STREQ(idle.GetFolder().c_str(), "");
    EXPECT_EQ(idle.GetCallback(), nullptr);
    Recorder rec;
    ASSERT_EQ(idle.SetFolder(tmp.path().c_str()), 0);
    ASSERT_EQ(idle.SetCallback(&rec), 0);
    ASSERT_EQ(idle.SetInterval(2500), 0);
    EXPECT_STREQ(idle.GetFolder().c_str(), tmp.path().c_str());
    EXPECT_EQ(idle.GetCallback(), &rec);
    EXPECT_EQ(idle.GetInterval(), 2500);
}

TEST(XpDirWatchDog, StopEndsTheWaitAtOnceAndARestartKeepsTheSnapshot) {
    xptest::TempDir tmp;
    Put(tmp.file("a"), "a");
    Recorder rec;
    CountingWatcher w(tmp.path(), &rec);
    // An interval far beyond the test's CTest timeout: only Stop can end
    // the wait.
    ASSERT_EQ(w.SetInterval(24 * 3600 * 1000), 0);
    ASSERT_EQ(w.Start(), 0);
    ASSERT_TRUE(w.WaitScans(1));
    EXPECT_EQ(w.Stop(), 0);
    int rc = -1;
    EXPECT_TRUE(w.Ended(&rc));

    // While stopped, a changes and b appears; the restarted run takes both
    // in silently... except that the changed record was kept old, so the
    // first reporting poll reports a.
    Replace(tmp, tmp.file("a"), "longer");
    Put(tmp.file("b"), "b");
    ASSERT_EQ(w.SetInterval(1000), 0);
    ASSERT_EQ(w.Start(), 0);
    ASSERT_TRUE(w.WaitScans(3));
    EXPECT_EQ(Sorted(rec.Take()), (std::vector<std::string>{"changed " + tmp.file("a")}));
    EXPECT_EQ(w.Stop(), 0);
}
