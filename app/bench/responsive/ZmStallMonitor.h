// The responsiveness benchmark's view into the main thread: what the
// benchmark program (and nothing shipped) hooks in the run loop, the event
// queue and the drawing of the views it watches.
//
// - The run loop's waits: the program's own poll() stands in front of the C
//   library's; a call on the main thread from GNUstep's run loop with a
//   time-out other than 0 is a wait for events, and everything between two
//   such waits is one busy span (event handling, timers, main-thread
//   performs, drawing), the time the main thread serves no new event.
// - The event queue: every event NSApplication hands out (the application's
//   own loop and every tracking loop dequeue through
//   nextEventMatchingMask:untilDate:inMode:dequeue:) is recorded with its
//   time, kind and screen position; its handling ends when the main thread
//   next asks the queue for an event.
// - Drawing: drawRect: of the watched view classes and the tile updates of
//   the image pane (a tile's rectangle or the whole pane asked to redraw
//   by the framework) are recorded with their start and end.
//
// Everything is recorded on the main thread only and read there.
#pragma once

#include <cstddef>
#include <vector>

namespace zmbench {

// Seconds on the monotonic clock.
double Now();

// The kinds of events the benchmark sends and matches.
enum EventKind { kEventKey = 0, kEventWheel = 1, kEventDrag = 2, kEventOther = 3 };

struct DequeuedEvent {
    double at = 0;          // handed out by the queue
    double handledEnd = 0;  // the main thread asked for the next event
    int kind = kEventOther;
    int screenX = 0;  // X screen position (y down) for mouse events
    int screenY = 0;
};

struct DrawRecord {
    double start = 0;
    double end = 0;
    int viewClass = 0;
    double pixels = 0;  // the area asked to redraw
};

struct Span {
    double start = 0;
    double end = 0;
};

// The watched view classes (DrawRecord::viewClass).
enum WatchedView { kViewBrowser = 0, kViewImage = 1, kViewReference = 2 };

// Installs the hooks (once, on the main thread, before the application
// runs). False when a hooked method is missing.
bool InstallMonitor();
// Whether a run-loop wait has been seen since the hooks were installed (the
// busy spans are measured only then).
bool RunLoopWaitsSeen();

// The records from `since` on (seconds on the monotonic clock).
std::vector<Span> BusySpansSince(double since, double until);
std::vector<DequeuedEvent> EventsSince(double since, double until);
std::vector<DrawRecord> DrawsSince(double since, double until);
std::vector<double> TileUpdatesSince(double since, double until);
// How many finished areas and whole-pane redraws the image pane was told of.
void UpdateCounts(size_t* imageUpdated, size_t* redrawRect);
// Debugging: counts the views' redraw requests while on, prints them when turned off.
void CountInvalidations(bool on);

// The reference's drawing reports itself here.
void RecordDraw(int viewClass, double start, double end);

} // namespace zmbench
