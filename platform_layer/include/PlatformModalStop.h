// Ending a modal session so that the session notices at once.
//
// GNUstep's modal loop looks at -[NSApplication stopModalWithCode:] only
// when it takes the next event from the queue, so a stop asked for while no
// input arrives would wait for the next mouse movement. The stop is
// therefore followed by an application-defined event addressed to the modal
// window, which wakes the loop.
#pragma once

namespace platform_layer {

// Stops the running modal session with code (an NSInteger response code)
// and posts the wake-up event to its window. Main thread only. Does nothing
// when no modal window runs.
void StopModalSession(long code);

} // namespace platform_layer
