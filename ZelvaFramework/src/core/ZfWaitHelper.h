// The main-thread prompt pump: a caller that waits on the main thread (for a
// prompt's answer or a transaction) serves the prompt events that other
// threads sent to the main thread meanwhile, one per waiting pass.
#pragma once

// Serves at most one pending prompt event of the main thread and never
// waits; 1 when one was served (or dropped), 0 otherwise.
int ZfPumpMainThreadEvent();
