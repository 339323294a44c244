// Threads: exit values through Join, self-joins, the per-thread autorelease
// pool on return and on Exit, the runtime turning multi-threaded before the
// first thread runs, sleeping, scheduling codes, priority steps and reacting
// threads (as root and, in a forked child, as an unprivileged user).
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <thread>

#include "XpSyncObject.h"
#include "XpTestSupport.h"
#include "XpThread_Mac.h"

static std::atomic<int> g_deallocs{0};

// Counts its deallocations.
@interface XpDeallocCounter : NSObject
@end

@implementation XpDeallocCounter
- (void)dealloc {
    ++g_deallocs;
    [super dealloc];
}
@end

// Notes on which thread the runtime announced that it turns multi-threaded.
@interface XpMultiThreadedWatcher : NSObject {
@public
    pthread_t m_expected;
    int m_seen;
    bool m_onExpected;
}
- (void)willBecomeMultiThreaded:(NSNotification*)notification;
@end

@implementation XpMultiThreadedWatcher
- (void)willBecomeMultiThreaded:(NSNotification*)notification {
    (void)notification;
    ++m_seen;
    m_onExpected = pthread_equal(pthread_self(), m_expected) != 0;
}
@end

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int ReturnSeven(void*) { return 7; }
int ReturnNegative(void*) { return -3; }

struct OnUnwind {
    explicit OnUnwind(bool* flag) : m_flag(flag) {}
    ~OnUnwind() { *m_flag = true; }
    bool* m_flag;
};

// Exits from a nested call, with a C++ object on the stack of each frame.
void ExitFromDeepInside(bool* unwound) {
    OnUnwind guard(unwound);
    XpThread::Exit(5);
}
int ExitWithFive(void* arg) {
    bool* unwound = static_cast<bool*>(arg);
    ExitFromDeepInside(unwound);
    return 99;  // never reached
}

// Autoreleases a counted object and reports whether it was still alive when
// the entry ended; `exitInstead` ends the thread with Exit(11).
struct AutoreleaseCase {
    bool exitInstead = false;
    int deallocsBeforeEnd = -1;
};
int AutoreleaseAndEnd(void* arg) {
    AutoreleaseCase* c = static_cast<AutoreleaseCase*>(arg);
    [[[XpDeallocCounter alloc] init] autorelease];
    c->deallocsBeforeEnd = g_deallocs.load();
    if (c->exitInstead) XpThread::Exit(11);
    return 10;
}

// A thread that waits until released; hands its own handle a job first.
struct Parked {
    XpManualEvent handleReady{false};
    XpManualEvent release{false};
    XpThread* self = nullptr;
    int selfJoin = -1;
    bool isCurrentInside = false;
};
int ParkedEntry(void* arg) {
    Parked* p = static_cast<Parked*>(arg);
    p->handleReady.Lock(-1);
    p->selfJoin = XpThread::Join(p->self);
    p->isCurrentInside = p->self->IsCurrentThread();
    p->release.Lock(-1);
    return 0;
}

// Starts a parked thread and hands it its handle.
XpThread* StartParked(Parked* p) {
    XpThread* t = XpThread::Create(&ParkedEntry, p);
    if (t) {
        p->self = t;
        p->handleReady.SetEvent(true);
    }
    return t;
}

// Whether this process may lower a nice value again (CAP_SYS_NICE or a
// generous RLIMIT_NICE); probed on a scratch thread.
bool CanRaisePriority() {
    bool can = false;
    std::thread probe([&can] {
        pid_t tid = gettid();
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (nice == -1 && errno != 0) return;
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice + 1) != 0) return;
        can = setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
    });
    probe.join();
    return can;
}

} // namespace

TEST(XpThread, JoinReturnsTheExitValue) {
    bool unwound = false;
    struct Case {
        XpThread::EntryFunc entry;
        void* arg;
        int exitValue;
    } cases[] = {
        {&ReturnSeven, nullptr, 7},
        {&ReturnNegative, nullptr, -3},
        {&ExitWithFive, &unwound, 5},
    };
    for (const Case& c : cases) {
        XpThread* t = XpThread::Create(c.entry, c.arg);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(XpThread::Join(t), c.exitValue);
    }
    EXPECT_TRUE(unwound) << "Exit unwinds the thread's stack";
}

TEST(XpThread, BadHandlesAndEntries) {
    EXPECT_EQ(XpThread::Join(nullptr), 0x8206);
    EXPECT_EQ(XpThread::Create(nullptr, nullptr), nullptr);
}

TEST(XpThread, SelfJoinIsRefusedAndTheHandleStaysValid) {
    Parked p;
    XpThread* t = StartParked(&p);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsCurrentThread());
    EXPECT_TRUE(t->IsSameThread(*t));
    p.release.SetEvent(true);
    EXPECT_EQ(XpThread::Join(t), 0) << "the creator's join still works";
    EXPECT_EQ(p.selfJoin, 0x8205);
    EXPECT_TRUE(p.isCurrentInside);
}

TEST(XpThread, DistinctThreadsAreNotTheSame) {
    Parked a, b;
    XpThread* ta = StartParked(&a);
    XpThread* tb = StartParked(&b);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_FALSE(ta->IsSameThread(*tb));
    a.release.SetEvent(true);
    b.release.SetEvent(true);
    XpThread::Join(ta);
    XpThread::Join(tb);
}

TEST(XpThread, AutoreleasedObjectsAreFreedBeforeJoinReturns) {
    struct Case {
        bool exitInstead;
        int exitValue;
    } cases[] = {{false, 10}, {true, 11}};
    for (const Case& c : cases) {
        g_deallocs = 0;
        AutoreleaseCase run;
        run.exitInstead = c.exitInstead;
        XpThread* t = XpThread::Create(&AutoreleaseAndEnd, &run);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(XpThread::Join(t), c.exitValue);
        EXPECT_EQ(run.deallocsBeforeEnd, 0) << "the pool holds the object while the entry runs";
        EXPECT_EQ(g_deallocs.load(), 1) << (c.exitInstead ? "after Exit" : "after return");
    }
}

TEST(XpThread, ManyThreadsInTurn) {
    // Registration and unregistration with the runtime, over and over.
    for (int i = 0; i < 50; ++i) {
        XpThread* t = XpThread::Create(&ReturnSeven, nullptr);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(XpThread::Join(t), 7);
    }
}

TEST(XpThread, SleepAndYield) {
    // A negative span read as a huge unsigned one would hang here (and run
    // into the CTest timeout); how fast the calls return is not measured.
    EXPECT_EQ(XpThread::Sleep(0), 0);
    EXPECT_EQ(XpThread::Sleep(-1000), 0) << "a negative span does not sleep";

    // Not before its time.
    Clock::time_point start = Clock::now();
    EXPECT_EQ(XpThread::Sleep(2000), 0);
    EXPECT_GE(SecondsSince(start), 1.9);

    EXPECT_EQ(XpThread::Yield(), 0);
}

TEST(XpThread, SchedulingResultsMapToThreadCodes) {
    struct Case {
        int result;
        int code;
    } cases[] = {
        {0, 0}, {EINVAL, 0x8207}, {ENOTSUP, 0x8207}, {ENOSYS, 0x8203}, {EPERM, 0x8206}, {ESRCH, 0x8206},
    };
    for (const Case& c : cases) EXPECT_EQ(XpMapSchedResult(c.result), c.code) << "errno " << c.result;
}

TEST(XpThread, PriorityStepsOutsideTheRangeAreRefused) {
    Parked p;
    XpThread* t = StartParked(&p);
    ASSERT_NE(t, nullptr);
    int start = t->GetPriority();
    for (int bad : {XpThread::kMaxNicePriority + 1, XpThread::kMinNicePriority - 1, 1000, -1000}) {
        EXPECT_EQ(t->SetPriority(bad), 0x8207) << bad;
        EXPECT_EQ(t->GetPriority(), start) << bad;
    }
    // At the bottom of the range one more step down is refused.
    ASSERT_EQ(t->SetPriority(XpThread::kMinNicePriority), 0);
    EXPECT_EQ(t->GetPriority(), XpThread::kMinNicePriority);
    EXPECT_EQ(t->DecreasePriority(), 0x8207);
    EXPECT_EQ(t->GetPriority(), XpThread::kMinNicePriority);
    p.release.SetEvent(true);
    XpThread::Join(t);
}

TEST(XpThread, DecreaseThenIncreaseRestoresThePriority) {
    if (!CanRaisePriority()) GTEST_SKIP() << "this process may not raise a thread's priority (no CAP_SYS_NICE)";
    Parked p;
    XpThread* t = StartParked(&p);
    ASSERT_NE(t, nullptr);
    int start = t->GetPriority();
    // A new thread inherits its creator's nice value (the test may itself run under nice).
    const int creatorNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    EXPECT_EQ(start, -creatorNice) << "a new thread runs at its creator's priority";
    EXPECT_EQ(t->DecreasePriority(), 0);
    EXPECT_EQ(t->GetPriority(), start - 1);
    EXPECT_EQ(t->IncreasePriority(), 0);
    EXPECT_EQ(t->GetPriority(), start);
    EXPECT_EQ(t->IncreasePriority(), 0);
    EXPECT_EQ(t->GetPriority(), start + 1);
    EXPECT_EQ(t->SetPriority(start), 0);
    EXPECT_EQ(t->GetPriority(), start);
    p.release.SetEvent(true);
    XpThread::Join(t);
}

// Runs in a fresh process: the first thread made turns the runtime
// multi-threaded on the thread that makes it, before the new thread runs, so
// that what the runtime sets up for threads is in place for both. Exit
// codes: 0 as it should, 1 announced on another thread, 2 not announced,
// 3 the process had threads before the test.
int FirstThreadTurnsTheRuntimeMultiThreaded() {
    if ([NSThread isMultiThreaded]) return 3;
    XpMultiThreadedWatcher* watcher = [[XpMultiThreadedWatcher alloc] init];
    watcher->m_expected = pthread_self();
    [[NSNotificationCenter defaultCenter] addObserver:watcher
                                             selector:@selector(willBecomeMultiThreaded:)
                                                 name:NSWillBecomeMultiThreadedNotification
                                               object:nil];
    XpThread* t = XpThread::Create(ReturnSeven, nullptr);
    if (t == nullptr) return 4;
    XpThread::Join(t);
    [[NSNotificationCenter defaultCenter] removeObserver:watcher];
    const int seen = watcher->m_seen;
    const bool onExpected = watcher->m_onExpected;
    [watcher release];
    if (seen != 1) return 2;
    return onExpected ? 0 : 1;
}

TEST(XpThread, FirstThreadTurnsTheRuntimeMultiThreadedOnTheCreatingThread) {
    // A re-started copy of this program: the flag is once per process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(FirstThreadTurnsTheRuntimeMultiThreaded()), ::testing::ExitedWithCode(0), "");
}

TEST(XpThread, UnprivilegedRaiseIsAcceptedWithoutEffect) {
    // Exit codes of the child name the step that failed.
    int rc = xptest::RunAsUnprivileged([] {
        // No headroom for raising, whatever the limits of the machine.
        struct rlimit noRaise;
        if (getrlimit(RLIMIT_NICE, &noRaise) != 0) return 10;
        noRaise.rlim_cur = 0;
        if (setrlimit(RLIMIT_NICE, &noRaise) != 0) return 11;

        Parked p;
        XpThread* t = StartParked(&p);
        if (!t) return 12;
        int step = 0;
        int start = t->GetPriority();
        if (t->DecreasePriority() != 0) step = 13;
        else if (t->GetPriority() != start - 1) step = 14;
        else if (t->IncreasePriority() != 0) step = 15;
        else if (t->GetPriority() != start - 1) step = 16;
        else if (t->SetPriority(start + 3) != 0) step = 17;
        else if (t->GetPriority() != start - 1) step = 18;
        else if (t->SetPriority(XpThread::kMaxNicePriority + 1) != 0x8207) step = 19;
        p.release.SetEvent(true);
        XpThread::Join(t);
        return step;
    });
    EXPECT_EQ(rc, 0);
}

// On a scratch thread lowered three nice steps first (as a process started
// under nice would be): the thread made reacting keeps its policy and nice
// value, gets the reacting slice where the kernel reports slices, asking
// twice changes nothing more, and a thread it starts afterwards runs with
// the ordinary slice at its nice value. The result names the failed step.
static int ReactingThreadKeepsItsNiceValueAndHandsOnTheOrdinarySlice() {
    int result = 0;
    std::thread scratch([&result] {
        const id_t tid = static_cast<id_t>(gettid());
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if ((nice == -1 && errno != 0) || setpriority(PRIO_PROCESS, tid, std::min(nice + 3, 19)) != 0) {
            result = 20;
            return;
        }
        xptest::ThreadScheduling before, after;
        if (!xptest::ReadThreadScheduling(&before)) {
            result = 21;
            return;
        }
        for (int round = 0; round < 2 && result == 0; ++round) {
            if (XpThread::SetCurrentThreadReacting() != 0) result = 22;
            else if (!xptest::ReadThreadScheduling(&after)) result = 23;
            else if (after.policy != SCHED_OTHER || after.nice != before.nice) result = 24;
            else if (before.sliceNs != 0 &&
                     after.sliceNs != static_cast<unsigned long long>(XpThread::kReactingSliceMicroseconds) * 1000u)
                result = 25;
        }
        if (result != 0) return;
        xptest::ThreadScheduling started;
        bool read = false;
        std::thread child([&] { read = xptest::ReadThreadScheduling(&started); });
        child.join();
        if (!read) result = 26;
        else if (started.policy != SCHED_OTHER || started.nice != before.nice) result = 27;
        else if (started.sliceNs != before.sliceNs || started.resetOnFork) result = 28;
    });
    scratch.join();
    return result;
}

TEST(XpThread, AReactingThreadKeepsItsNiceValueAndItsNewThreadsGetTheOrdinarySlice) {
    EXPECT_EQ(ReactingThreadKeepsItsNiceValueAndHandsOnTheOrdinarySlice(), 0) << "in this process";
    EXPECT_EQ(xptest::RunAsUnprivileged(&ReactingThreadKeepsItsNiceValueAndHandsOnTheOrdinarySlice), 0)
        << "as an unprivileged user";
}

TEST(XpThread, AThreadUnderAnotherPolicyIsNotMadeReacting) {
    // Batch and idle may be entered without privilege (idle cannot be left:
    // each case runs on a scratch thread).
    for (int policy : {SCHED_BATCH, SCHED_IDLE}) {
        int code = -1;
        bool set = false;
        xptest::ThreadScheduling before, after;
        std::thread scratch([&] {
            struct sched_param param = {};
            set = pthread_setschedparam(pthread_self(), policy, &param) == 0 &&
                  xptest::ReadThreadScheduling(&before);
            if (!set) return;
            code = XpThread::SetCurrentThreadReacting();
            (void)xptest::ReadThreadScheduling(&after);
        });
        scratch.join();
        ASSERT_TRUE(set) << "policy " << policy;
        EXPECT_EQ(code, 0x8207) << "policy " << policy;
        EXPECT_EQ(after.policy, policy);
        EXPECT_EQ(after.sliceNs, before.sliceNs) << "policy " << policy;
        EXPECT_FALSE(after.resetOnFork) << "policy " << policy;
    }
}
