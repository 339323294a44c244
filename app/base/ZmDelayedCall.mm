// ZmDelayedCall: one repeating timer, put off to the distant future while no
// call is due.
#import <Foundation/Foundation.h>

#include "ZmDelayedCall.h"

#include "XpAutoreleasePool.h"

@implementation ZmDelayedCall

- (id)initWithTarget:(id)target selector:(SEL)selector modes:(NSArray*)modes {
    self = [super init];
    if (self == nil) return nil;
    m_target = target;
    m_selector = selector;
    // The interval only matters should the timer fire without a call due
    // (it then waits again); the fire date set for each call decides.
    m_timer = [NSTimer timerWithTimeInterval:1.0e6 target:self selector:@selector(_fire:) userInfo:nil repeats:YES];
    [m_timer setFireDate:[NSDate distantFuture]];
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    for (NSUInteger i = 0; i < [modes count]; ++i) [loop addTimer:m_timer forMode:[modes objectAtIndex:i]];
    return self;
}

- (void)dealloc {
    [m_timer invalidate];
    [super dealloc];
}

- (void)callAfterDelay:(NSTimeInterval)delay {
    if (m_timer == nil) return;
    m_due = YES;
    [m_timer setFireDate:[NSDate dateWithTimeIntervalSinceNow:delay]];
}

- (void)cancel {
    m_due = NO;
    [m_timer setFireDate:[NSDate distantFuture]];
}

- (BOOL)isDue {
    return m_due;
}

- (void)invalidate {
    m_due = NO;
    m_target = nil;
    [m_timer invalidate];
    // The run loop released the timer, and with it this object's
    // reference through it; nothing fires from now on.
    m_timer = nil;
}

- (void)_fire:(NSTimer*)timer {
    (void)timer;
    XpAutoreleasePool pool;
    // The date that fired stays until the run loop has looked at it: the
    // run loop takes the timer for one whose date nobody changed (and adds
    // the interval to it) when its date is the very object that fired, and
    // a date made here could otherwise take the freed one's place.
    [[[m_timer fireDate] retain] autorelease];
    // Waits again unless the call sets another delay.
    [m_timer setFireDate:[NSDate distantFuture]];
    if (!m_due || m_target == nil) return;
    m_due = NO;
    // The target may make the call due again, or invalidate it.
    [[self retain] autorelease];
    [m_target performSelector:m_selector];
}

@end
