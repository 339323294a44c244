// The run-loop waits of the main thread, seen through the benchmark
// program's own poll() (ZmRunLoopWaits.cpp).
#pragma once

namespace zmbench {

// Called on the main thread as it starts (true) and ends (false) a wait of
// GNUstep's run loop for events.
using WaitObserver = void (*)(bool starts);

// From now on the calling thread is the main thread and its waits go to
// `observer`.
void WatchRunLoopWaits(WaitObserver observer);

} // namespace zmbench
