// The application test kit: the application object made the way the
// program makes it, on the private X server, and what GUI tests of the
// windows need around it. Objective-C++ only.
//
// A GUI test (a suite named *Gui, so it gets the label gui) starts with
// StartApplication, builds or loads what it tests, drives it with real
// events (or xdotool through RunProgram) and waits for each outcome with
// RunUntil. Waits end on the condition; the guard timeout only stops a wait
// that would hang, and a test never asserts on elapsed time.
#pragma once

#ifndef __OBJC__
#error "ZmTestKit.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpTestApplication.h"

namespace zmtest {

using xptest::DrainEvents;
using xptest::kGuardSeconds;
using xptest::kModalGuardCode;
using xptest::ModalGuard;
using xptest::PerformLater;
using xptest::RunProgram;
using xptest::RunUntil;
using xptest::StopModal;

// Makes NSApp of appClass (Nil: NSApplication) after the set-up the
// program's main does (registered look defaults, layout loader), on the
// shared private X server, without a window manager and with uncaught
// Objective-C exceptions ending the process (status 3). Once per process;
// later calls return the application already made. Nil when the X server
// cannot be started.
NSApplication* StartApplication(Class appClass = Nil);

// After StartApplication with ZmApplication: loads the main layout as the
// program's start does (menus, application controller as NSApp's delegate,
// document controller, framework application object) and answers the
// application controller; nil when the layout did not load. The search for
// image editors at launch is marked done for the test's user, so no test
// looks through this machine's applications.
id LoadMainLayout();

} // namespace zmtest
