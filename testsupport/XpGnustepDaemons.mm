// The private home's pasteboard server, started and waited for without
// GNUstep's own time limits.
#import <Foundation/Foundation.h>

#include "XpGnustepDaemons.h"

#include <chrono>
#include <thread>

#include "XpAutoreleasePool.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace xptest {

namespace {

// Only a guard against a daemon that never registers: a start takes seconds
// even on a machine loaded far beyond its processors.
constexpr int kGuardSeconds = 300;

// Whether a process of this home has registered `name` with the name server
// GNUstep looks the pasteboard server up in, on the local host (the
// message-port one unless the defaults say otherwise).
bool Registered(NSString* name) {
    XpAutoreleasePool pool;
    return [[NSPortNameServer systemDefaultPortNameServer] portForName:name onHost:@""] != nil;
}

// Starts `tool` as GNUstep does ("--auto": started on demand) unless `name`
// is registered already, and waits for the name.
bool Start(NSString* tool, NSString* name) {
    if (Registered(name)) return true;
    {
        XpAutoreleasePool pool;
        NSString* path = [NSTask launchPathForTool:tool];
        if (path == nil) return false;
        [NSTask launchedTaskWithLaunchPath:path arguments:[NSArray arrayWithObject:@"--auto"]];
    }
    // The name appears once the daemon serves; there is nothing to wait on
    // but the name itself.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
    while (!Registered(name)) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

bool StartPasteboardServer() {
    // The name server's and the task's process-wide state, made once and
    // kept, as GNUstep's own start of the server keeps it.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const bool started = Start(@"gpbs", @"GNUstepGSPasteboardServer");
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return started;
}

} // namespace xptest
