// What a command autoreleases, while it runs or when it is released after
// running, is released before the worker runs the next command: the worker's
// thread lives as long as the browser, so nothing may pile up in its pool.
#include <gtest/gtest.h>

#import <Foundation/NSObject.h>

#include <cstddef>
#include <vector>

#include "ZbCommandScheduler.h"
#include "ZbCommandTestKit.h"
#include "ZbResult.h"

namespace {

// Autoreleases one reference to the probe, in Execute or in its destructor.
class AutoreleasingCommand : public ZbCommand {
public:
    AutoreleasingCommand(NSObject* probe, bool whenReleased)
        : ZbCommand(zbCommandReadThumbnail, 3, 1), m_probe(probe), m_whenReleased(whenReleased) {}
    ~AutoreleasingCommand() override {
        if (m_whenReleased) [[m_probe retain] autorelease];
    }
    void Execute() override {
        if (!m_whenReleased) [[m_probe retain] autorelease];
    }

private:
    NSObject* m_probe;
    bool m_whenReleased;
};

TEST(ZbCommandAutorelease, WhatACommandAutoreleasesIsReleasedBeforeTheNextCommandRuns) {
    NSObject* probe = [[NSObject alloc] init];
    zbtest::CommandLog log;
    std::vector<NSUInteger> retainCounts;  // read on the worker, after the join
    {
        ZbCommandScheduler scheduler;
        // The worker waits at the gate until every command is queued: the
        // test's own pointers to them are gone by then, so the worker holds
        // the last reference to each and releases it on its thread.
        zbtest::CommandGate gate;
        ASSERT_EQ(ZB_OK, scheduler.Schedule(zbtest::MakeCommand(&log, 0, zbCommandReadThumbnail, 3, 1,
                                                                XpSharedPtr<ZbContents>(),
                                                                [&] { EXPECT_TRUE(gate.Wait()); }),
                                            false));
        // Capturing by reference only: a capture list reads as a message.
        auto countReferences = [&] { retainCounts.push_back([probe retainCount]); };
        int id = 0;
        for (bool whenReleased : {false, true, false}) {
            ASSERT_EQ(ZB_OK, scheduler.Schedule(XpSharedPtr<ZbCommand>(new AutoreleasingCommand(probe, whenReleased)),
                                                false));
            ASSERT_EQ(ZB_OK, scheduler.Schedule(zbtest::MakeCommand(&log, ++id, zbCommandReadThumbnail, 3, 1,
                                                                    XpSharedPtr<ZbContents>(), countReferences),
                                                false));
        }
        gate.Open();
        ASSERT_TRUE(log.WaitForExecuted(4));
        EXPECT_EQ(0, scheduler.StopExecutor());
    }
    EXPECT_EQ((std::vector<NSUInteger>{1, 1, 1}), retainCounts);
    EXPECT_EQ(1u, [probe retainCount]);
    [probe release];
}

} // namespace
