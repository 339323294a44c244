// Main-thread performs and prompt events from worker threads, with the main
// thread idle and inside a modal session, on a private X server.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PlatformMainThread.h"
#include "PlatformPromptEvent.h"
#include "XpTestApplication.h"

// Records the application-defined events it is sent (and takes them, as
// the application's own sendEvent: does); a record address of 0 is a
// wake-up and goes on.
@interface PlatformTestApplication : NSApplication {
@public
    int prompts;
    NSInteger lastData1;
    NSInteger lastData2;
    bool lastDuringModal;
    NSInteger stopWithCode;  // ends a modal session when a prompt arrives (0: no)
}
@end

@implementation PlatformTestApplication
- (void)sendEvent:(NSEvent*)event {
    if ([event type] == NSApplicationDefined && [event data1] != 0) {
        lastData1 = [event data1];
        lastData2 = [event data2];
        lastDuringModal = [self modalWindow] != nil;
        ++prompts;
        if (stopWithCode != 0) [self stopModalWithCode:stopWithCode];
        return;
    }
    [super sendEvent:event];
}
@end

// What a worker's perform finds on the main thread (read there too).
@interface PlatformPerformProbe : NSObject {
@public
    int runs;
    bool onMainThread;
    bool duringModal;
}
- (void)probe:(id)argument;
- (void)probeAndStopModal:(id)argument;
@end

@implementation PlatformPerformProbe
- (void)probe:(id)argument {
    (void)argument;
    onMainThread = [NSThread isMainThread];
    duringModal = [NSApp modalWindow] != nil;
    ++runs;
}
- (void)probeAndStopModal:(id)argument {
    [self probe:argument];
    xptest::StopModal(7);
}
@end

namespace {

class PlatformMainThreadGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, xptest::StartApplication([PlatformTestApplication class]));
        m_app = static_cast<PlatformTestApplication*>(NSApp);
        ASSERT_TRUE([m_app isKindOfClass:[PlatformTestApplication class]]);
        m_app->prompts = 0;
        m_app->stopWithCode = 0;
        m_panel = xptest::NewTestPanel(NSMakeRect(200, 200, 200, 100));
    }
    void TearDown() override {
        [m_panel close];
        [m_panel release];
    }

    PlatformTestApplication* m_app = nil;
    NSPanel* m_panel = nil;
};

TEST_F(PlatformMainThreadGui, WorkersWaitingPerformRunsInsideModalSession) {
    PlatformPerformProbe* probe = [[PlatformPerformProbe alloc] init];
    std::atomic<bool> returned{false};
    // The worker asks while the dialog is up and waits for the answer: a
    // perform served only in the default mode would never run, and both
    // threads would wait for ever.
    std::thread worker([&] {
        platform_layer::PerformOnMainThread(probe, @selector(probeAndStopModal:), nil, true);
        returned = true;
    });
    NSInteger code;
    {
        xptest::ModalGuard guard;
        code = [NSApp runModalForWindow:m_panel];
        EXPECT_FALSE(guard.Fired());
    }
    // Had the perform not run in the session, it runs here (default mode)
    // and the test fails on what it found instead of hanging in join.
    EXPECT_TRUE(xptest::RunUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(7, code);
    EXPECT_TRUE(returned);
    EXPECT_EQ(1, probe->runs);
    EXPECT_TRUE(probe->onMainThread);
    EXPECT_TRUE(probe->duringModal);
    [probe release];
}

TEST_F(PlatformMainThreadGui, PerformWithoutWaitingRunsLaterOnTheMainThread) {
    PlatformPerformProbe* probe = [[PlatformPerformProbe alloc] init];
    // From the main thread itself: not at once, at the next turn.
    platform_layer::PerformOnMainThread(probe, @selector(probe:), nil, false);
    EXPECT_EQ(0, probe->runs);
    ASSERT_TRUE(xptest::RunUntil([&] { return probe->runs == 1; }));

    // Waiting on the main thread runs at once.
    platform_layer::PerformOnMainThread(probe, @selector(probe:), nil, true);
    EXPECT_EQ(2, probe->runs);

    std::thread worker([&] { platform_layer::PerformOnMainThread(probe, @selector(probe:), nil, false); });
    worker.join();
    ASSERT_TRUE(xptest::RunUntil([&] { return probe->runs == 3; }));
    EXPECT_TRUE(probe->onMainThread);
    [probe release];
}

TEST_F(PlatformMainThreadGui, WorkersPromptEventReachesSendEventWhileIdle) {
    int record = 0;
    std::atomic<bool> posted{false};
    std::thread worker([&] { posted = platform_layer::PostPromptEvent(&record); });
    worker.join();
    ASSERT_TRUE(posted);
    ASSERT_TRUE(xptest::RunUntil([&] { return m_app->prompts == 1; }));
    EXPECT_EQ(reinterpret_cast<NSInteger>(&record), m_app->lastData1);
    EXPECT_EQ(0, m_app->lastData2);
    EXPECT_FALSE(m_app->lastDuringModal);

    // Posted on the main thread: in the queue at once.
    int second = 0;
    ASSERT_TRUE(platform_layer::PostPromptEvent(&second));
    ASSERT_TRUE(xptest::RunUntil([&] { return m_app->prompts == 2; }));
    EXPECT_EQ(reinterpret_cast<NSInteger>(&second), m_app->lastData1);

    EXPECT_FALSE(platform_layer::PostPromptEvent(nullptr));
}

TEST_F(PlatformMainThreadGui, WorkersPromptEventReachesSendEventDuringModalSession) {
    int record = 0;
    std::atomic<bool> posted{false};
    std::thread worker;
    m_app->stopWithCode = 9;
    // The worker starts once the session runs (a perform served in the
    // modal mode), so the event is posted while the dialog is up.
    xptest::PerformLater([&] {
        worker = std::thread([&] { posted = platform_layer::PostPromptEvent(&record); });
    });
    NSInteger code;
    {
        xptest::ModalGuard guard;
        code = [NSApp runModalForWindow:m_panel];
        EXPECT_FALSE(guard.Fired());
    }
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(9, code);
    EXPECT_EQ(1, m_app->prompts);
    EXPECT_TRUE(m_app->lastDuringModal);
    EXPECT_EQ(reinterpret_cast<NSInteger>(&record), m_app->lastData1);
}

} // namespace
