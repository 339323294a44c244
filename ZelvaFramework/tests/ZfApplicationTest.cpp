// The application object: what it hands to the Mac application, the UI
// plug, the platform rule, the registry functions, start-up without a
// strings file and which of its threads are reacting threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <sched.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "XpDebug_Mac.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfNotificationTestKit.h"

using zftest::Counter;
using zftest::FenceObserver;
using zftest::Latch;

namespace {

const XpSharedPtr<ZfDocument> kNoDocument;
const XpSharedPtr<ZfObject> kNoData;

// What a post callback received, in order.
struct Received {
    // Guards the vector, as Post may run on a thread other than the test's.
    std::mutex mutex;
    std::vector<XpSharedPtr<ZfNotification>> notifications;
    Counter count;

    // Copies the shared pointer, so the notification outlives the call. The count is raised after
    // the entry is stored: a test that has waited on the count finds the entry there. The returned
    // 1 differs from the 0 that the table below expects of OnNotification for notifications handed
    // over, which shows that the callback's result is not passed on.
    static int Post(XpSharedPtr<ZfNotification>* n, void* data) {
        auto* self = static_cast<Received*>(data);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->notifications.push_back(*n);
        }
        self->count.Add();
        return 1;
    }
    static void Update(void*) {}
};

// A kind outside those the application hands over. The table expects it to be marked handled all
// the same.
class KindSix : public ZfNotification {
public:
    KindSix() : ZfNotification(kNoDocument, 1, kNoData, false, true) {}
    int GetType() const override { return 6; }
};

// Calls OnNotification directly on the test's thread, so the number of received notifications can
// be compared right after each call.
TEST(ZfApplication, WhatReachesTheMacApplication) {
    ZfApplication application;
    Received received;
    application.Connect(&Received::Post, &Received::Update, &received);
    struct Case {
        const char* name;
        // A raw pointer made in the table; the loop wraps it in a shared pointer exactly once, and
        // that pointer then owns it.
        ZfNotification* notification;
        bool handledBefore;
        bool answeredBefore;  // by an observer delivered before the application
        bool cancelled;
        int result;
        bool handedOver;
    };
    // Only the cancelled case returns 1. Being handled or answered beforehand stops a warning,
    // while an internal notification that was handled and a progress report that was answered
    // still go through.
    const Case cases[] = {
        {"cancelled warning", new ZfNotificationWarning(kNoDocument, 10003, kNoData), false, false, true, 1, false},
        {"handled internal", new ZfNotificationInternal(kNoDocument, 20001, kNoData, false, true), true, false, false, 0,
         true},
        {"internal", new ZfNotificationInternal(kNoDocument, 20001, kNoData, false, true), false, false, false, 0, true},
        {"handled warning", new ZfNotificationWarning(kNoDocument, 10003, kNoData), true, false, false, 0, false},
        {"warning", new ZfNotificationWarning(kNoDocument, 10003, kNoData), false, false, false, 0, true},
        // A question already answered is not put to the user a second time.
        {"answered warning", new ZfNotificationWarning(kNoDocument, 10003, kNoData), false, true, false, 0, false},
        {"answered question", new ZfNotificationInformation(kNoDocument, 10024, kNoData), false, true, false, 0, false},
        {"progress", new ZfNotificationProgress(kNoDocument, 10002, kNoData), false, false, false, 0, true},
        // The answered last report of a step closes its progress view.
        {"answered progress", new ZfNotificationProgress(kNoDocument, 10002, kNoData), false, true, false, 0, true},
        {"kind 6", new KindSix, false, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpSharedPtr<ZfNotification> n(c.notification);
        if (c.handledBefore) n->SetHandled(1);
        if (c.answeredBefore) (void)n->SetAnswer(zfPromptNo);
        if (c.cancelled) n->SetCancelled();
        // The list grows over all cases, so each one is judged by its growth: one entry more when
        // handed over, none otherwise.
        const size_t before = received.notifications.size();
        EXPECT_EQ(c.result, application.OnNotification(n));
        EXPECT_EQ(c.handedOver ? before + 1 : before, received.notifications.size());
        // Everything except the cancelled notification ends up handled, including those that were
        // not handed over, such as the answered warning and kind 6.
        EXPECT_EQ(c.cancelled ? 0 : 1, n->IsHandled());
    }
    // `received` is declared after the application and so destroyed before it; the application
    // must not keep a pointer to it until then.
    application.Connect(nullptr, nullptr, nullptr);
}

// Of three notifications sent with nobody connected, the error and the question are kept and the
// internal one is lost, so two arrive later, in the order sent.
TEST(ZfApplication, PromptsBeforeTheFirstConnectionAreHandedOverInOrder) {
    ZfApplication application;
    XpSharedPtr<ZfNotification> internal(new ZfNotificationInternal(kNoDocument, 20004, kNoData, false, true));
    XpSharedPtr<ZfNotification> first(new ZfNotificationError(kNoDocument, 0, kNoData));
    XpSharedPtr<ZfNotification> second(new ZfNotificationInformation(kNoDocument, 10024, kNoData));
    application.OnNotification(first);
    application.OnNotification(internal);  // nobody to take it: dropped
    application.OnNotification(second);
    // Held counts as handled: the mark is set although no callback has seen the error yet.
    EXPECT_EQ(1, first->IsHandled());

    Received received;
    application.Connect(nullptr, &Received::Update, &received);  // no post callback: still held
    EXPECT_EQ(0, received.count.Get());
    application.Connect(&Received::Post, &Received::Update, &received);
    // Read straight after Connect without waiting, since the held prompts are delivered during
    // that call.
    ASSERT_EQ(2u, received.notifications.size());
    EXPECT_TRUE(received.notifications[0] == first.get());
    EXPECT_TRUE(received.notifications[1] == second.get());
    application.Connect(nullptr, nullptr, nullptr);
    // The held prompts were used up by the first delivery, so the count stays at 2 instead of
    // rising to 4.
    application.Connect(&Received::Post, &Received::Update, &received);  // once only
    EXPECT_EQ(2u, received.notifications.size());
    application.Connect(nullptr, nullptr, nullptr);
}

// The inner block ends the first application before the second is made.
TEST(ZfApplication, ConvertWorkersOnePerProcessorUnlessToldOtherwise) {
    {
        ZfApplication application;
        EXPECT_EQ(application.GetConvertManager()->GetWorkerCount(), static_cast<size_t>(XpGetProcessorCount()));
    }
    const int processors = XpGetProcessorCount();
    // One more than the processor count cannot be mistaken for the default: with 8 processors the
    // default gives 8 workers and this gives 9.
    ZfApplication application(processors + 1);
    EXPECT_EQ(application.GetConvertManager()->GetWorkerCount(), static_cast<size_t>(processors + 1));
}

// The allocator settings made in this process, in order.
std::vector<std::pair<int, int>> g_allocatorSettings;
// Stands in for the allocator's setting function and returns 1, which mallopt uses for success.
int RecordAllocatorSetting(int parameter, int value) {
    g_allocatorSettings.emplace_back(parameter, value);
    return 1;
}

// The recorder goes in before the application is made, so a setting made by the constructor, the
// workers or the destructor would show up in the list.
TEST(ZfAllocatorPolicy, SetOnlyByTheProgramNotByMakingTheApplication) {
    ZfSetAllocatorSettingForTesting(&RecordAllocatorSetting);
    {
        // Its convert workers start and stop.
        ZfApplication application(2);
    }
    EXPECT_TRUE(g_allocatorSettings.empty());
    ZfApplyAllocatorPolicy();
    // The shifts give 33554432 bytes (32 MiB) and 67108864 bytes (64 MiB). Comparing whole vectors
    // also fixes the order of the two settings and rules out a third.
    const std::vector<std::pair<int, int>> expected = {{M_MMAP_THRESHOLD, 32 << 20}, {M_TRIM_THRESHOLD, 64 << 20}};
    EXPECT_EQ(expected, g_allocatorSettings);
    // Takes the recorder out for the tests that follow; the returned pointer shows that it was the
    // one installed until now.
    EXPECT_EQ(&RecordAllocatorSetting, ZfSetAllocatorSettingForTesting(nullptr));
}

// Kind 4 with 10.3 is the lowest version accepted. 11.0 passes although its minor number is below
// 3, 9.9 fails although its minor number is above it, and kind 3 fails even with 10.4.
TEST(ZfApplication, PlatformRule) {
    struct Case {
        int kind, major, minor;
        bool supported;
    } const cases[] = {
        {4, 10, 2, false}, {4, 10, 3, true}, {4, 10, 4, true}, {4, 11, 0, true}, {3, 10, 4, false}, {4, 9, 9, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.supported, ZfApplication::IsSupportedVersion(c.kind, c.major, c.minor))
            << c.kind << " " << c.major << "." << c.minor;
    // The machine running the tests has to satisfy the rule as well.
    EXPECT_TRUE(ZfApplication::IsSupportedPlatform());
}

// The callback writes the use count it sees into `seen` and returns 5, a value PostNotification
// has to pass on unchanged. With nothing connected the result is 0.
TEST(ZfUIPlug, PostsToTheCallbackWithAReference) {
    ZfUIPlug plug;
    XpSharedPtr<ZfNotification> n(new ZfNotificationInternal(kNoDocument, 20001, kNoData, false, true));
    EXPECT_EQ(0, plug.PostNotification(n));
    plug.UpdateUI();  // nothing connected: nothing happens
    struct Probe {
        static int Post(XpSharedPtr<ZfNotification>* p, void* data) {
            *static_cast<int*>(data) = p->UseCount();
            return 5;
        }
        // Writes -1, which no use count can be, so the last check cannot be met by what Post left
        // behind.
        static void Update(void* data) { *static_cast<int*>(data) = -1; }
    };
    int seen = 0;
    plug.Connect(&Probe::Post, &Probe::Update, &seen);
    EXPECT_EQ(5, plug.PostNotification(n));
    EXPECT_EQ(2, seen);  // ours and the callback's copy
    // The callback's copy is gone once PostNotification returns.
    EXPECT_EQ(1, n.UseCount());
    plug.UpdateUI();
    EXPECT_EQ(-1, seen);
}

// The dispatcher thread is held inside Post while the owner thread disconnects. Connect may return
// only after Post has finished, because after that the owner is free to destroy the callback's
// data.
TEST(ZfUIPlug, DisconnectWaitsForACallbackOnAnotherThread) {
    struct Slow {
        Latch inside, release;
        std::atomic<bool> finished{false};
        static int Post(XpSharedPtr<ZfNotification>*, void* data) {
            auto* self = static_cast<Slow*>(data);
            self->inside.Open();
            self->release.Wait();
            // Set as the last step before returning, so a true value means the callback's work is
            // done.
            self->finished = true;
            return 1;
        }
    } slow;
    ZfUIPlug plug;
    plug.Connect(&Slow::Post, nullptr, &slow);
    XpSharedPtr<ZfNotification> n(new ZfNotificationInternal(kNoDocument, 20001, kNoData, false, true));
    std::thread dispatcher([&] { plug.PostNotification(n); });
    // Without this wait the owner might disconnect before the callback has started, and there
    // would be nothing to wait for.
    slow.inside.Wait();
    std::atomic<bool> finishedAtReturn{false};
    std::thread owner([&] {
        plug.Connect(nullptr, nullptr, nullptr);
        // Sampled the moment Connect returns. Looking at `finished` after both joins would prove
        // nothing, since it is true by then in any case.
        finishedAtReturn = slow.finished.load();
    });
    // Has to come from the test's own thread: the dispatcher is blocked in Post and the owner may
    // be blocked in Connect.
    slow.release.Open();
    owner.join();
    dispatcher.join();
    EXPECT_TRUE(finishedAtReturn.load());
    EXPECT_EQ(0, plug.PostNotification(n));
}

// The exception to the waiting rule: Connect called from inside the callback must not wait for
// that callback, or the thread would wait for itself. The running call still returns its 1, and
// the next post finds nothing connected and gives 0.
TEST(ZfUIPlug, ACallbackMayDisconnectItsOwnPlug) {
    ZfUIPlug plug;
    struct SelfDisconnect {
        static int Post(XpSharedPtr<ZfNotification>*, void* data) {
            static_cast<ZfUIPlug*>(data)->Connect(nullptr, nullptr, nullptr);
            return 1;
        }
    };
    plug.Connect(&SelfDisconnect::Post, nullptr, &plug);
    XpSharedPtr<ZfNotification> n(new ZfNotificationInternal(kNoDocument, 20001, kNoData, false, true));
    EXPECT_EQ(1, plug.PostNotification(n));
    EXPECT_EQ(0, plug.PostNotification(n));
}

// The start-up tests make the process's application object themselves. The
// test kits make one once and keep it for the tests after them (each kit
// makes a new one where a test deleted it): one left by a test that ran
// earlier in this process goes first.
void EndLeftoverApplication() {
    // Deleting null does nothing, so this also works when no application is left. Afterwards
    // ZfGetApplication returns null, which both start-up tests check.
    delete ZfGetApplication();
}

TEST(ZfApplicationStartUp, WithoutAStringsFileTheErrorStillReachesTheMacApplication) {
    // This test program's bundle carries no "Strings.xml".
    EndLeftoverApplication();
    EXPECT_EQ(nullptr, ZfGetApplication());
    // Without an application object there is no registry key to open below, and the function gives
    // null.
    EXPECT_EQ(nullptr, ZfOpenRegistryKeyReadOnly("FileBrowser"));
    ZfCreateApplication();
    ZfApplication* application = ZfGetApplication();
    ASSERT_NE(nullptr, application);

    Received received;
    application->Connect(&Received::Post, &Received::Update, &received);
    // The wait covers an error delivered on another thread after Connect has returned; the list is
    // then read under its mutex.
    received.count.WaitFor(1);
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        ASSERT_EQ(1u, received.notifications.size());
        auto* error = static_cast<ZfNotificationWithPrompt*>(received.notifications[0].get());
        EXPECT_EQ(zfKindError, error->GetType());
        EXPECT_EQ(0, error->GetCode());
        EXPECT_EQ(0x3001, error->GetPromptType());
        EXPECT_STREQ("Can't load Strings.xml", error->GetMessage().c_str());
        EXPECT_TRUE(error->GetDocument() == nullptr);
    }
    // With no strings loaded, lookups and formatting give empty strings, and neither the fallback
    // argument nor the inserted text appears in the result.
    EXPECT_STREQ("", ZfGetString("Strings/ApplicationName").c_str());
    EXPECT_STREQ("", ZfGetString("Errors/Generic", "Other").c_str());
    EXPECT_STREQ("", ZfFormatString("Errors/File/5", "x").c_str());
    EXPECT_STREQ("", ZfGetErrorString(0x8105, "x").c_str());

    // The registry key "1.0" is open; a failed reopen leaves none.
    XpRegistry* key = ZfOpenRegistryKeyReadWrite("FileBrowser");
    // Each key opened successfully is closed by the test itself, after a check that its flags
    // match the function that opened it.
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(kXpRegRead | kXpRegWrite, key->GetFlags());
    XpRegCloseKey(key);
    key = ZfOpenRegistryKeyReadOnly("Print");
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(kXpRegRead, key->GetFlags());
    XpRegCloseKey(key);
    // The failed reopen returns 0x8000 and also drops the key held before, so "Print", which could
    // be opened a moment ago, now gives null.
    EXPECT_EQ(0x8000, application->OpenRegistry(""));
    EXPECT_EQ(nullptr, application->GetRegistry());
    EXPECT_EQ(nullptr, ZfOpenRegistryKeyReadOnly("Print"));

    application->Connect(nullptr, nullptr, nullptr);
    delete application;
    EXPECT_EQ(nullptr, ZfGetApplication());
}

// Tells the threads apart by their time slice: the creating thread and two dispatchers have the
// reacting slice, the convert workers do not.
TEST(ZfApplicationStartUp, TheMainThreadAndTheNotificationDispatchersAreTheReactingThreads) {
    if (!xptest::KernelReportsThreadSlices()) GTEST_SKIP() << "the kernel reports no time slices (before Linux 6.12)";
    EndLeftoverApplication();
    ASSERT_EQ(nullptr, ZfGetApplication());
    // Threads that exist already are left out of the count below. The test's own thread is among
    // them, which is why it is checked separately.
    const std::vector<int> before = xptest::ProcessThreadIds();
    ZfCreateApplication(2);
    ZfApplication* application = ZfGetApplication();
    ASSERT_NE(nullptr, application);
    // Each dispatcher has started once a notification has passed its queue.
    ZfNotificationManager* manager = application->GetNotificationManager();
    FenceObserver fence;
    manager->AddObserver(&fence);
    fence.PassBoth(*manager);
    // The fence is a local object declared after the application was made, so it has to be
    // unregistered before it goes out of scope.
    EXPECT_EQ(zfObserverRemoved, manager->RemoveObserver(&fence));

    // The constant is in microseconds and the reported slice in nanoseconds: 100 microseconds
    // would be compared as 100000.
    const unsigned long long reacting = static_cast<unsigned long long>(XpThread::kReactingSliceMicroseconds) * 1000u;
    xptest::ThreadScheduling self;
    ASSERT_TRUE(xptest::ReadThreadScheduling(&self));
    EXPECT_EQ(reacting, self.sliceNs) << "the thread that made the application object";
    int reactingThreads = 0, ordinaryThreads = 0;
    for (int tid : xptest::ProcessThreadIds()) {
        xptest::ThreadScheduling thread;
        // Skips threads from before the application was made, and those whose scheduling cannot be
        // read.
        if (std::find(before.begin(), before.end(), tid) != before.end() || !xptest::ReadThreadScheduling(&thread, tid))
            continue;
        // The reacting threads differ by their slice alone; their scheduling policy stays the
        // ordinary one.
        EXPECT_EQ(SCHED_OTHER, thread.policy) << "thread " << tid;
        // The conditional yields one of the two counters itself, and the increment applies to that
        // one.
        ++(thread.sliceNs == reacting ? reactingThreads : ordinaryThreads);
    }
    EXPECT_EQ(2, reactingThreads) << "the two notification dispatchers";
    // A lower bound, unlike the exact count above: further threads with an ordinary slice would be
    // counted here too.
    EXPECT_GE(ordinaryThreads, 2) << "the two convert workers keep the ordinary slice";

    delete application;
    EXPECT_EQ(nullptr, ZfGetApplication());
}

} // namespace
