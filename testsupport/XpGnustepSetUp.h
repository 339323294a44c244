// The set-up of GNUstep's process-wide objects for test programs, before
// anything they test runs: shared by the GoogleTest main of the programs
// that touch GNUstep and by the end-to-end program, which has a main of its
// own. Objective-C++ only.
#pragma once

#ifndef __OBJC__
#error "XpGnustepSetUp.h is for Objective-C++ sources"
#endif

namespace xptest {

// GNUstep base builds its process-wide objects (user defaults, locale, time
// zone, temporary folder, file manager, process information) on first use
// and never frees them. Built here, with leak checking paused in an address
// build, they are not reported against whichever test or step happens to
// touch them first; everything allocated afterwards is checked as usual.
// Call it on the main thread before the first test or the application;
// calling it again only touches the objects again. Nothing to own, nothing
// that fails.
void SetUpGnustepOnce();

} // namespace xptest
