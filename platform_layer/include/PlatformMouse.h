// The mouse input of the X11 back end, made whole from the first click on.
#pragma once

namespace platform_layer {

// GNUstep's X11 back end reads its mouse settings (double-click time, the
// menu button, ...) at the first button press of a run, and there also asks
// the distributed notification centre for their changes: a round trip to its
// daemon in the middle of handling that press, during which it reads the X
// events that came after the press and queues them ahead of it. The first
// click of a run then arrives as its release followed by its press: a button
// is left pressed without its action, a field is not focused. Called before
// any press is handled (the application object calls it as it finishes
// launching), this reads the settings at once. Nothing without an
// application object or with a back end that reads them otherwise. Main
// thread only.
void ReadMouseSettingsBeforeFirstPress();

} // namespace platform_layer
