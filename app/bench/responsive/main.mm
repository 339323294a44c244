// The responsiveness benchmark TervalonResponsiveness: the application's own
// start (ZmPrepareLaunch, then NSApplicationMain, which makes ZmApplication
// and loads the main layout named in the bundle's Info-gnustep.plist) with
// the benchmark's driver attached, on a private X server of a real screen
// size. app/bench/responsiveness.sh makes the fixtures and runs it.
//
//   TervalonResponsiveness --folder DIR --shown N --raw FILE
//                          [--only a,b,...] [--hold SECONDS] [--max-steps N]
//                          [--note TEXT]
#import <AppKit/AppKit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XpAutoreleasePool.h"
#include "XpGnustepSetUp.h"
#include "XpTestXServer.h"
#include "ZmLaunch.h"
#include "ZmResponsiveDriver.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: TervalonResponsiveness --folder DIR --shown N --raw FILE [--only a,b,...]\n"
                 "                              [--hold SECONDS] [--max-steps N] [--note TEXT]\n");
    return 2;
}

} // namespace

int main(int argc, const char** argv) {
    zmbench::BenchSetup setup;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--folder" && more) setup.folder = argv[++i];
        else if (a == "--shown" && more) setup.shownFiles = std::atoi(argv[++i]);
        else if (a == "--raw" && more) setup.rawPath = argv[++i];
        else if (a == "--only" && more) setup.only = argv[++i];
        else if (a == "--hold" && more) setup.holdSeconds = std::atof(argv[++i]);
        else if (a == "--max-steps" && more) setup.maxSteps = std::atoi(argv[++i]);
        else if (a == "--note" && more) setup.note = argv[++i];
        else return Usage();
    }
    if (setup.folder.empty() || setup.rawPath.empty() || setup.shownFiles <= 0 || setup.holdSeconds <= 0 ||
        setup.maxSteps <= 0)
        return Usage();
    if (!xptest::PrivateXServer::Shared().Running()) {
        std::printf("FAILED: the private X server did not start\n");
        return 2;
    }
    xptest::SetUpGnustepOnce();
    ZmPrepareLaunch();
    {
        XpAutoreleasePool pool;
        NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
        // No window manager runs on the private server: GNUstep draws the
        // windows' title bars and places and focuses the windows itself.
        [defaults setObject:@"NO" forKey:@"GSX11HandlesWindowDecorations"];
        [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
        // The search for image editors at the first launch would look
        // through this machine's applications.
        [[NSUserDefaults standardUserDefaults] setBool:YES forKey:@"CheckPhotoshop"];
        [ZmResponsiveDriver attachOnLaunch:setup];
    }
    // The options are the benchmark's, not the platform's defaults.
    return NSApplicationMain(1, argv);
}
