// ZmDelayedCall: a call made again from within itself comes again each
// time, through one timer that each mode's list holds once; a call
// cancelled or invalidated does not come.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include "XpAutoreleasePool.h"
#include "XpTestApplication.h"
#include "ZmApplication.h"
#include "ZmDelayedCall.h"
#include "ZmTestKit.h"

// Counts its calls; calls itself again until it has been called `wanted`
// times.
@interface ZmDelayedCallCounter : NSObject {
@public
    ZmDelayedCall* m_call;
    int m_calls;
    int m_wanted;
    NSTimeInterval m_delay;
}
- (void)called;
@end

@implementation ZmDelayedCallCounter
- (void)called {
    ++m_calls;
    if (m_calls < m_wanted) [m_call callAfterDelay:m_delay];
}
@end

namespace {

NSArray* Modes() {
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, nil];
}

class ZmDelayedCallGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class])); }

    // A counter with its call (invalidated and released by TearDown).
    ZmDelayedCallCounter* NewCounter(int wanted, NSTimeInterval delay) {
        ZmDelayedCallCounter* counter = [[[ZmDelayedCallCounter alloc] init] autorelease];
        counter->m_call = [[ZmDelayedCall alloc] initWithTarget:counter selector:@selector(called) modes:Modes()];
        counter->m_wanted = wanted;
        counter->m_delay = delay;
        [m_counters addObject:counter];
        return counter;
    }

    void TearDown() override {
        for (NSUInteger i = 0; i < [m_counters count]; ++i) {
            ZmDelayedCallCounter* counter = [m_counters objectAtIndex:i];
            [counter->m_call invalidate];
            [counter->m_call release];
        }
        [m_counters release];
    }

    NSMutableArray* m_counters = [[NSMutableArray alloc] init];
};

// Many calls, each made due again from within the call before (at once or
// after a delay): each comes, and the lists of the modes that did not run
// grow by no more than the call's one timer. (A date made within the call
// could take the place of the one that fired, and the run loop then put the
// call off by the timer's interval: the calls stopped after a few.)
TEST_F(ZmDelayedCallGui, ACallMadeDueAgainWithinItselfComesEveryTime) {
    XpAutoreleasePool pool;
    const int modalBefore = xptest::TimersScheduled(NSModalPanelRunLoopMode);
    const int trackingBefore = xptest::TimersScheduled(NSEventTrackingRunLoopMode);
    ASSERT_GE(modalBefore, 0);
    for (const NSTimeInterval delay : {0.0, 0.001}) {
        SCOPED_TRACE(delay);
        ZmDelayedCallCounter* counter = NewCounter(200, delay);
        [counter->m_call callAfterDelay:0];
        EXPECT_TRUE(zmtest::RunUntil([&] { return counter->m_calls == 200; })) << counter->m_calls << " calls";
        EXPECT_FALSE([counter->m_call isDue]);
    }
    EXPECT_LE(xptest::TimersScheduled(NSModalPanelRunLoopMode), modalBefore + 2);
    EXPECT_LE(xptest::TimersScheduled(NSEventTrackingRunLoopMode), trackingBefore + 2);
}

// A call cancelled, or invalidated, while due does not come; one made due
// again after a cancel comes once.
TEST_F(ZmDelayedCallGui, ACancelledOrInvalidatedCallDoesNotCome) {
    XpAutoreleasePool pool;
    ZmDelayedCallCounter* cancelled = NewCounter(1, 0);
    ZmDelayedCallCounter* invalidated = NewCounter(1, 0);
    ZmDelayedCallCounter* again = NewCounter(1, 0);
    ZmDelayedCallCounter* later = NewCounter(1, 0);
    [cancelled->m_call callAfterDelay:0.001];
    [cancelled->m_call cancel];
    EXPECT_FALSE([cancelled->m_call isDue]);
    [invalidated->m_call callAfterDelay:0.001];
    [invalidated->m_call invalidate];
    [again->m_call callAfterDelay:0.001];
    [again->m_call cancel];
    [again->m_call callAfterDelay:0.002];
    // The last to come: by then the others' times have long passed.
    [later->m_call callAfterDelay:0.05];
    ASSERT_TRUE(zmtest::RunUntil([&] { return later->m_calls == 1 && again->m_calls == 1; }));
    zmtest::DrainEvents();
    EXPECT_EQ(0, cancelled->m_calls);
    EXPECT_EQ(0, invalidated->m_calls);
    EXPECT_EQ(1, again->m_calls);
}

} // namespace
