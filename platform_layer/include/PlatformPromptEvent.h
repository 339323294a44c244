// Carrying a prompt to the main thread as an application-defined event
// (type 15, data1 = the address of the caller's prompt record, data2 = 0),
// from any thread and also while a modal dialog runs.
//
// GNUstep neither locks its event queue nor wakes the main thread for an
// event posted by another thread, so the event is always posted by the main
// thread itself (through a main-thread perform when the caller is another
// thread). A modal session drops application-defined events that belong to
// no window, so the event is addressed to a hidden carrier panel that works
// while a modal dialog runs: the application's sendEvent: receives it
// whether the main thread is idle, busy or inside a modal session.
#pragma once

namespace platform_layer {

// Posts the prompt event for record at the end of the application's event
// queue. The record belongs to whoever takes the event (the application's
// sendEvent: or the framework's wait loop) once this returns true; the
// event is posted before this returns on the main thread, at the main
// thread's next turn of its run loop on other threads. Returns false, and
// the caller keeps the record, when record is null or there is no
// application object (NSApp) to post to.
[[nodiscard]] bool PostPromptEvent(void* record);

} // namespace platform_layer
