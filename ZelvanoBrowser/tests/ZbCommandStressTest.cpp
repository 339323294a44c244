// The command scheduler under load:
// - lost wake-ups: producers schedule the next command the moment the last
//   one has run, which is when the worker finds the queue empty and goes
//   idle; the worker dawdles between the two (a test hook) to widen that
//   window. A lost wake-up leaves a command queued that never runs, and
//   the watchdog ends the test;
// - accounting: three producers and a fourth thread that cancels, hurries,
//   sorts, pauses and purges; afterwards every command was released once,
//   and executed at most once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "XpStress.h"
#include "ZbCommandScheduler.h"
#include "ZbCommandTestKit.h"

namespace {

using zbtest::CommandLog;
using zbtest::MakeCommand;
using zbtest::MakeControlCommand;

xptest::Watchdog StressWatchdog(const char* what) {
    return xptest::Watchdog(xptest::StressDuration() * 10 + std::chrono::seconds(60), what);
}

// Set by a command when it runs; the producer waits for it without a time
// limit (the watchdog ends a wait that never ends).
class Ran {
public:
    // Notifies under the lock: the waiter may destroy this object as soon
    // as it sees the flag.
    void Set() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ran = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ran; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ran = false;
};

TEST(ZbCommandSchedulerStress, ACommandScheduledAsTheWorkerGoesIdleAlwaysRuns) {
    ZbCommandExecutorHooks hooks;
    hooks.beforeIdle = [] {
        for (int i = 0; i < 20; ++i) std::this_thread::yield();
    };
    CommandLog log;
    std::atomic<int> scheduled{0};
    std::atomic<int> refused{0};
    {
        ZbCommandScheduler scheduler(hooks);
        xptest::StressRunner runner;
        for (int producer = 0; producer < 2; ++producer) {
            runner.Add([&, producer](long) {
                Ran ran;
                const int id = ++scheduled;
                if (scheduler.Schedule(MakeCommand(&log, id, zbCommandReadThumbnail, 3, 1, XpSharedPtr<ZbContents>(),
                                                   [&ran] { ran.Set(); }),
                                       producer == 0) != 0) {
                    ++refused;
                    return;
                }
                ran.Wait();
            });
        }
        const xptest::Watchdog watchdog = StressWatchdog("lost wake-up stress");
        runner.Run();
    }
    EXPECT_EQ(0, refused.load());
    EXPECT_EQ(static_cast<size_t>(scheduled.load()), log.ExecutedCount());
}

TEST(ZbCommandSchedulerStress, EveryScheduledCommandIsExecutedOrReleasedExactlyOnce) {
    typedef XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> ContentsList;
    constexpr int kNodes = 8;
    std::vector<XpSharedPtr<ZbContents>> nodes;
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(XpSharedPtr<ZbContents>(
            new ZbContentsItem(("n" + std::to_string(i) + ".jpg").c_str(), XpSharedPtr<ZbContents>())));
    const int fileTypes[] = {zbCommandReadThumbnail, zbCommandReadTiffTag, zbCommandReadLargeImage,
                             zbCommandSaveDiskCache};
    const int controlTypes[] = {zbCommandCreateCommands, zbCommandCancelCommands, zbCommandHurryUpCommands};

    CommandLog log;
    std::atomic<int> nextId{0};
    std::atomic<int> refused{0};
    {
        ZbCommandScheduler scheduler;
        xptest::StressRunner runner;
        for (int producer = 0; producer < 3; ++producer) {
            runner.Add([&, producer](long round) {
                const int id = ++nextId;
                XpSharedPtr<ZbCommand> command;
                if (round % 7 == 3) {
                    command = MakeControlCommand(&log, id, controlTypes[(round / 7) % 3]);
                } else {
                    const int type = fileTypes[(round + producer) % 4];
                    command = MakeCommand(&log, id, type, 1 + round % 5, type == zbCommandSaveDiskCache ? 0 : 1,
                                          nodes[(round * 3 + producer) % kNodes]);
                }
                if (scheduler.Schedule(command, round % 2 == 0) != 0) ++refused;
            });
        }
        runner.Add([&](long round) {
            const XpSharedPtr<ZbContents>& node = nodes[round % kNodes];
            switch (round % 5) {
            case 0: scheduler.Cancel(node, 0); break;
            case 1: scheduler.Cancel(node, fileTypes[round % 4]); break;
            case 2: (void)scheduler.HurryUp(ContentsList(new std::vector<XpSharedPtr<ZbContents>>{node, nodes[0]})); break;
            case 3: scheduler.SortQueue(); break;
            default:
                // As a new enumeration does: pause, purge, resume.
                EXPECT_EQ(0, scheduler.PauseExecutor());
                (void)scheduler.Purge();
                scheduler.ResumeExecutor();
                break;
            }
        });
        const xptest::Watchdog watchdog = StressWatchdog("command accounting stress");
        runner.Run();
        EXPECT_EQ(0, scheduler.StopExecutor());
    }
    EXPECT_EQ(0, refused.load());
    const int scheduled = nextId.load();
    const std::vector<int> executed = log.ExecutedIds();
    const std::vector<int> unexecuted = log.ReleasedUnexecuted();
    EXPECT_EQ(static_cast<size_t>(scheduled), log.ReleasedCount());
    EXPECT_EQ(static_cast<size_t>(scheduled), executed.size() + unexecuted.size());
    std::set<int> seen(executed.begin(), executed.end());
    seen.insert(unexecuted.begin(), unexecuted.end());
    EXPECT_EQ(static_cast<size_t>(scheduled), seen.size());  // none twice
    EXPECT_FALSE(executed.empty());
}

} // namespace
