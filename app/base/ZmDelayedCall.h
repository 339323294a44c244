// A call made again and again after a delay, in the run loop modes where
// the application waits for input, through one timer kept for it.
//
// -[NSObject performSelector:withObject:afterDelay:inModes:] makes a timer
// per call and puts it into each mode's list; the run loop takes a timer out
// of a mode's list only when it next runs in that mode. A call repeated many
// times a second (a redraw in pieces, a retry) while the run loop stays in
// one mode (the main loop, or a dialog's run) so filled the other modes'
// lists by that many a second, without limit: GNUstep warns once a list
// holds a thousand ("there are 1000 timers scheduled in mode ..."), and
// each turn of the run loop then walks the whole list. A ZmDelayedCall's
// timer is in each list once, whatever the number of calls.
#pragma once

#import <Foundation/Foundation.h>

@interface ZmDelayedCall : NSObject {
@private
    // Not retained: the owner invalidates the call before it goes.
    id m_target;
    SEL m_selector;
    // Kept by the run loop until -invalidate; waits for the distant future
    // while no call is due.
    NSTimer* m_timer;
    BOOL m_due;
}

// The call of the selector (no argument) on the target, not due; served in
// the modes given (their timer lists hold its timer from now on).
- (id)initWithTarget:(id)target selector:(SEL)selector modes:(NSArray*)modes;

// Makes the call due after the delay (from now), in place of a call due
// before; the call is made once.
- (void)callAfterDelay:(NSTimeInterval)delay;
// No call is due any more.
- (void)cancel;
// Whether a call is due.
- (BOOL)isDue;
// The timer leaves the run loop; no call is made after it. The owner calls
// it before it goes.
- (void)invalidate;

// The timer's action.
- (void)_fire:(NSTimer*)timer;

@end
