// The command scheduler with its worker thread: starting from idle and
// going idle again, pausing around a long command, stopping with work
// queued or while paused, a command that throws, a worker that could not be
// made, and the worker's place in the application's priority thread groups.
// Commands hold the worker at a gate the test opens; nothing waits on time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "XpStress.h"
#include "ZbCommandScheduler.h"
#include "ZbCommandTestKit.h"
#include "ZbResult.h"
#include "ZbTestKit.h"
#include "ZbThreadGroup.h"
#include "ZfApplication.h"

// Lets the tests see when a stop has begun.
class ZbCommandExecutorPeer {
public:
    static bool WaitForEnd(ZbCommandExecutor& executor) {
        return executor.m_deadThreadEvent.Lock(zbtest::kWaitGuardSeconds) == 0;
    }
};

namespace {

using zbtest::CommandGate;
using zbtest::CommandLog;
using zbtest::MakeCommand;

constexpr int kType = zbCommandReadThumbnail;
// Ends a test that hangs (a stop or pause that never returns) with a message.
constexpr std::chrono::seconds kHang(zbtest::kWaitGuardSeconds);

// A scheduler whose executor the test reaches.
class TestScheduler : public ZbCommandScheduler {
public:
    TestScheduler() = default;
    explicit TestScheduler(const ZbCommandExecutorHooks& hooks) : ZbCommandScheduler(hooks) {}
    using ZbCommandScheduler::GetExecutor;
};

TEST(ZbCommandSchedulerTest, AnIdleWorkerIsWokenAndGoesIdleAgainAfterTheLastCommand) {
    // What the worker uses is declared before the scheduler, which joins
    // the worker when it goes.
    CommandLog log;
    CommandGate wentIdle;
    ZbCommandExecutorHooks hooks;
    hooks.beforeIdle = [&wentIdle] { wentIdle.Open(); };
    TestScheduler scheduler(hooks);
    EXPECT_TRUE(scheduler.GetExecutor().IsIdle());
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, scheduler.Schedule(XpSharedPtr<ZbCommand>(), true));

    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3), true));
    ASSERT_TRUE(log.WaitForExecuted(1));
    // The worker found the queue empty after the command: a command
    // scheduled now, whether before or after it marked itself idle, runs.
    ASSERT_TRUE(wentIdle.Wait());
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 2, kType, 3), false));
    ASSERT_TRUE(log.WaitForExecuted(2));
    EXPECT_EQ((std::vector<int>{1, 2}), log.ExecutedIds());
}

TEST(ZbCommandSchedulerTest, CommandsScheduledWhileOneRunsAreQueuedAndRunInQueueOrder) {
    CommandLog log;
    CommandGate gate;
    TestScheduler scheduler;
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 1, 1, XpSharedPtr<ZbContents>(),
                                                    [&gate] { EXPECT_TRUE(gate.Wait()); }),
                                        true));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 2, kType, 2), false));
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 3, kType, 4), false));
    scheduler.SortQueue();
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 4, kType, 3), true));
    ASSERT_EQ(ZB_OK, scheduler.Schedule(zbtest::MakeControlCommand(&log, 5, zbCommandCancelCommands), true));
    EXPECT_EQ(1u, log.ExecutedCount());
    gate.Open();
    ASSERT_TRUE(log.WaitForExecuted(5));
    EXPECT_EQ((std::vector<int>{1, 5, 3, 4, 2}), log.ExecutedIds());
}

TEST(ZbCommandSchedulerTest, APauseWaitsForTheRunningCommandAndHoldsBackTheNextUntilResumed) {
    CommandLog log;
    CommandGate gate;
    std::atomic<bool> pauseReturned{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> ranWhilePaused{false};
    TestScheduler scheduler;
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3, 1, XpSharedPtr<ZbContents>(),
                                                    [&] {
                                                        EXPECT_TRUE(gate.Wait());
                                                        // The pause cannot have returned yet.
                                                        EXPECT_FALSE(pauseReturned.load());
                                                    }),
                                        true));
    ASSERT_TRUE(gate.WaitEntered());

    xptest::Watchdog watchdog(kHang, "pause");
    std::thread pauser([&] {
        EXPECT_EQ(0, scheduler.PauseExecutor());
        pauseReturned = true;
    });
    gate.Open();
    pauser.join();
    ASSERT_TRUE(log.WaitForExecuted(1));

    paused = true;
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 2, kType, 3, 1, XpSharedPtr<ZbContents>(),
                                                    [&] { ranWhilePaused = paused.load(); }),
                                        true));
    // Give the worker every chance to run it: another command queued behind
    // it is executed once resumed, after it.
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 3, kType, 1), false));
    EXPECT_EQ(1u, log.ExecutedCount());
    paused = false;
    scheduler.ResumeExecutor();
    ASSERT_TRUE(log.WaitForExecuted(3));
    EXPECT_FALSE(ranWhilePaused.load());
}

TEST(ZbCommandSchedulerTest, APauseIsGrantedAfterTheRunningCommandNotAfterTheQueueBehindIt) {
    constexpr int kQueued = 2000;
    CommandLog log;
    CommandGate gate;
    CommandGate pauseAsked;
    ZbCommandExecutorHooks hooks;
    hooks.pauseAsked = [&pauseAsked] { pauseAsked.Open(); };
    TestScheduler scheduler(hooks);
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3, 1, XpSharedPtr<ZbContents>(),
                                                    [&gate] { EXPECT_TRUE(gate.Wait()); }),
                                        true));
    ASSERT_TRUE(gate.WaitEntered());
    for (int id = 2; id <= kQueued + 1; ++id)
        ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, id, kType, 3), false));

    xptest::Watchdog watchdog(kHang, "pause behind a long queue");
    size_t executedWhenPaused = 0;
    std::thread pauser([&] {
        EXPECT_EQ(0, scheduler.PauseExecutor());
        executedWhenPaused = log.ExecutedCount();
    });
    // The worker can see the pause before the running command ends.
    ASSERT_TRUE(pauseAsked.Wait());
    gate.Open();
    pauser.join();
    EXPECT_EQ(1u, executedWhenPaused);
    scheduler.ResumeExecutor();
    ASSERT_TRUE(log.WaitForExecuted(kQueued + 1));
}

TEST(ZbCommandSchedulerTest, StopLetsTheRunningCommandFinishAndReleasesTheQueuedOnesUnexecuted) {
    CommandLog log;
    CommandGate gate;
    {
        TestScheduler scheduler;
        ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3, 1, XpSharedPtr<ZbContents>(),
                                                        [&gate] { EXPECT_TRUE(gate.Wait()); }),
                                            true));
        ASSERT_TRUE(gate.WaitEntered());
        ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 2, kType, 3), true));
        ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 3, kType, 0, 0), true));

        xptest::Watchdog watchdog(kHang, "stop");
        int stopResult = -1;
        std::thread stopper([&] { stopResult = scheduler.StopExecutor(); });
        ASSERT_TRUE(ZbCommandExecutorPeer::WaitForEnd(scheduler.GetExecutor()));
        gate.Open();
        stopper.join();
        EXPECT_EQ(0, stopResult);
        EXPECT_EQ((std::vector<int>{1}), log.ExecutedIds());
        EXPECT_TRUE(log.ReleasedUnexecuted().empty());  // still queued
        // Final: a second stop finds no thread.
        EXPECT_EQ(0x8206, scheduler.StopExecutor());
    }
    std::vector<int> released = log.ReleasedUnexecuted();
    std::sort(released.begin(), released.end());
    EXPECT_EQ((std::vector<int>{2, 3}), released);
}

TEST(ZbCommandSchedulerTest, StopWhileAnotherThreadHoldsThePauseReturns) {
    CommandLog log;
    TestScheduler scheduler;
    ASSERT_EQ(0, scheduler.PauseExecutor());
    // The worker wakes for this one and waits for the pause.
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3), true));
    {
        xptest::Watchdog watchdog(kHang, "stop while paused");
        EXPECT_EQ(0, scheduler.StopExecutor());
    }
    scheduler.ResumeExecutor();
    EXPECT_EQ(0u, log.ExecutedCount());
}

TEST(ZbCommandSchedulerTest, ACommandThatThrowsIsDroppedAndTheWorkerGoesOn) {
    CommandLog log;
    TestScheduler scheduler;
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3, 1, XpSharedPtr<ZbContents>(),
                                                    [] { throw std::runtime_error("broken"); }),
                                        true));
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 2, kType, 3), false));
    ASSERT_TRUE(log.WaitForExecuted(2));
    EXPECT_EQ((std::vector<int>{1, 2}), log.ExecutedIds());
}

TEST(ZbCommandSchedulerTest, WithoutAWorkerThreadNothingIsQueued) {
    ZbCommandExecutorHooks hooks;
    hooks.createThread = [](XpThread::EntryFunc, void*) -> XpThread* { return nullptr; };
    CommandLog log;
    TestScheduler scheduler(hooks);
    EXPECT_FALSE(scheduler.GetExecutor().HasThread());
    EXPECT_EQ(0x8401, scheduler.Schedule(MakeCommand(&log, 1, kType, 3), true));
    EXPECT_EQ((std::vector<int>{1}), log.ReleasedUnexecuted());  // not kept anywhere
    EXPECT_EQ(0x8206, scheduler.StopExecutor());
}

TEST(ZbCommandSchedulerTest, HurryUpAlwaysAnswersTheHurryUpCode) {
    typedef XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> ContentsList;
    TestScheduler scheduler;
    EXPECT_EQ(ZB_E_HURRY_UP, scheduler.HurryUp(ContentsList()));
    EXPECT_EQ(ZB_E_HURRY_UP, scheduler.HurryUp(ContentsList(new std::vector<XpSharedPtr<ZbContents>>())));
    XpSharedPtr<ZbContents> node(new ZbContentsItem("a.jpg", XpSharedPtr<ZbContents>()));
    EXPECT_EQ(ZB_E_HURRY_UP, scheduler.HurryUp(ContentsList(new std::vector<XpSharedPtr<ZbContents>>{node})));
}

// Records the scheduling calls of a thread group and keeps a priority per
// thread. Called on the constructing thread and under the manager's lock.
class FakePriority : public IZfThreadPriority {
public:
    int GetPriority(XpThread* t) override { return priority[t]; }
    int SetPriority(XpThread* t, int p) override {
        log.push_back("set " + std::to_string(p));
        priority[t] = p;
        return 0;
    }
    int DecreasePriority(XpThread* t) override {
        log.push_back("down");
        --priority[t];
        return 0;
    }
    std::map<XpThread*, int> priority;
    std::vector<std::string> log;
};

TEST(ZbCommandSchedulerTest, TheWorkerIsTheBrowsersThreadGroupUntilItStops) {
    ZfCreateApplication(1);
    ZfPriorityThreadGroupManager* manager = ZfGetApplication()->GetPriorityThreadGroupManager();
    const size_t groupsBefore = manager->GetGroupCount();
    static const char otherKey = 0;

    CommandLog log;
    FakePriority fake;
    ZbCommandExecutorHooks hooks;
    hooks.threadPriority = &fake;
    TestScheduler scheduler(hooks);
    // Lowered once from where it started, and that is its group priority.
    EXPECT_EQ((std::vector<std::string>{"down"}), fake.log);
    EXPECT_EQ(-1, scheduler.GetExecutor().GetActivePriority());
    EXPECT_EQ(groupsBefore + 1, manager->GetGroupCount());
    EXPECT_EQ(ZbBrowserGroupKey, scheduler.GetExecutor().GetGroupKey());

    manager->ActivateGroup(ZbBrowserGroupKey);  // active already: nothing
    manager->ActivateGroup(&otherKey);
    manager->ActivateGroup(ZbBrowserGroupKey);
    EXPECT_EQ((std::vector<std::string>{"down", "down", "set -1"}), fake.log);

    // The worker still runs commands.
    ASSERT_EQ(ZB_OK, scheduler.Schedule(MakeCommand(&log, 1, kType, 3), true));
    ASSERT_TRUE(log.WaitForExecuted(1));

    ASSERT_EQ(0, scheduler.StopExecutor());
    EXPECT_EQ(groupsBefore, manager->GetGroupCount());
    manager->ActivateGroup(&otherKey);
    EXPECT_EQ(3u, fake.log.size());  // a stopped thread is left alone
}

} // namespace
