// ZmResponsiveDriver: the responsiveness benchmark's driver, linked only
// into the benchmark bundle TervalonResponsiveness.app (the real
// application's code and resources). It attaches when the application has
// finished launching, sets each scenario up as a user would leave the
// windows, then sends the scenario's input through XTEST from a thread of
// its own (ZmInputInjector) while the hooks of ZmStallMonitor record the
// main thread, and runs the same input against an empty GNUstep window of
// its own as the reference. Scenarios, in this order:
//   folder-open            Return in the folder field: 1,000 files fill the pane
//   wheel-<mode>           the wheel scrolls the pane to its end
//   pagedown-<mode>        Page Down to the end (mode: thumbnail, detail, report)
//   arrow-held             the down arrow held for 3 s (30 presses a second)
//   exposure-slider        the exposure slider dragged for 3 s over a full-size raw
//   zoom-wheel             Control and the wheel zoom in and out at 100 %
//   hand-drag              the hand tool dragged for 3 s at 100 %
// For each: the main thread's busy spans (stalls) and, per input event, the
// time from its sending to the end of the first redraw of the scenario's
// view after its handling (for the slider: the first redraw after a tile
// of the image arrived); the same for the reference. The report is a table
// and one JSON line; the process ends with 0 when every goal is met, 1 when
// one is missed and 2 when a scenario could not run.
//
// With ZM_BENCH_DEBUG set in the environment each measurement also prints
// how the first probes matched the dequeued events, its five longest busy
// spans with the drawing, finished areas and events in them, and which
// views asked for redraws during the input and of how many pixels (a view
// asking also marks the views holding it); the figures of such a run are
// not the benchmark's.
//
// Main thread only (but for the injector's thread).
#pragma once

#ifndef __OBJC__
#error "ZmResponsiveDriver.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <string>

namespace zmbench {

struct BenchSetup {
    // The folder of the browser scenarios and how many cells it shows.
    std::string folder;
    int shownFiles = 0;
    // The full-size raw file of the image scenarios.
    std::string rawPath;
    // Only these scenarios (a comma-separated list of names; empty: all).
    std::string only;
    // Seconds each held or dragged input lasts (3 in a real run).
    double holdSeconds = 3.0;
    // At most this many wheel notches or Page Down presses per scenario.
    int maxSteps = 2000;
    // Written beside the report: the machine's load and the cores used.
    std::string note;
};

} // namespace zmbench

@interface ZmResponsiveDriver : NSObject {
    NSTimer* m_timer;
}
// Makes the one driver and registers it for the application's
// NSApplicationDidFinishLaunchingNotification. Call once, before
// NSApplicationMain, inside an autorelease pool.
+ (void)attachOnLaunch:(const zmbench::BenchSetup&)setup;
@end
