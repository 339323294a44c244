// GNUstep's pasteboard server for a test that uses the pasteboard, started
// ahead of it. GNUstep starts the pasteboard server (gpbs) of the private
// home on first use by itself, but gives it only a few seconds to come up,
// and the notification server it listens to for the start only ten more
// (then the pasteboard is missing, or an exception ends the test): on a
// loaded machine their start takes longer. Callable from C++ and
// Objective-C++.
#pragma once

namespace xptest {

// Starts gpbs unless it already answers and returns once it has registered
// its name: true then. False when the tool is not installed or the server
// has not registered within a guard far beyond any start (a hang). Call it
// before the test's first use of the pasteboard; GNUstep then finds the
// server at once and starts nothing. A later call finds it running.
[[nodiscard]] bool StartPasteboardServer();

} // namespace xptest
