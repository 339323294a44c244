// The X events Xlib read ahead end the run loop's wait.
#pragma once

namespace platform_layer {

// Before each wait of the run loop GNUstep's X11 back end asks Xlib whether
// events are pending, and Xlib reads whatever the connection holds to
// answer; so does every request that waits for a reply (the work of a timer,
// a redraw). Events read that way are handed to the back end by the run
// loop, which queues them as AppKit events, but the wait goes on: nothing
// arrived on the connection itself, so the run loop sleeps until the next X
// event while the queued ones wait. A click that came while the application
// was busy did nothing until the mouse moved or was clicked again (a
// dialog's button lit, and its action came only with the next click).
//
// Once called, such a wait ends as soon as the back end has queued those
// events, and they are handed out at once, as events that arrive on the
// connection are. Main thread, with the application object made;
// idempotent; nothing with a back end other than X11's.
void EndWaitsOnEventsReadAhead();

} // namespace platform_layer
