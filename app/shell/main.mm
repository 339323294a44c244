// The program's entry: the set-up that must precede the application object,
// then AppKit's start, which makes the principal class (ZmApplication) and
// loads the main layout ("MainMenu") named in Info-gnustep.plist. A start
// while a copy runs on the same settings hands its names to that copy and
// ends.
#import <AppKit/AppKit.h>

#include <cstdio>
#include <cstring>

#include "PlatformPaths.h"
#include "ZmLaunch.h"
#include "ZmSecondStart.h"

namespace {

const char* ProgramName(const char* path) {
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return slash != nullptr ? slash + 1 : (path != nullptr ? path : "Tervalon");
}

// GNUstep's temporary folder on a base it can keep its message ports in: a
// $TEMP or $TMP it could not use would fail its first port, before any
// window shows, and leave its exception panel waiting unseen.
bool StartToolkitOnUsableTemporaryFolder(int argc, const char** argv) {
    const platform_layer::ToolkitTemporaryChoice choice =
        platform_layer::StartToolkitOnUsableTemporaryBase(argc, const_cast<char**>(argv));
    const char* program = ProgramName(argc > 0 ? argv[0] : nullptr);
    if (choice.base.empty()) {
        std::fprintf(stderr,
                     "%s: no temporary folder for GNUstep's message ports: none of $TEMP, $TMP and /tmp names a "
                     "folder the user may write in whose path is short enough for a socket's address.\n",
                     program);
        return false;
    }
    for (const auto& passed : choice.passedOver) {
        std::fprintf(stderr,
                     "%s: $%s (%s) is passed over for GNUstep's temporary folder: it names no folder the user may "
                     "write in whose path is short enough for a socket's address; GNUstep uses %s.\n",
                     program, passed.first.c_str(), passed.second.c_str(), choice.base.c_str());
    }
    return true;
}

} // namespace

int main(int argc, const char** argv) {
    if (!StartToolkitOnUsableTemporaryFolder(argc, argv)) return 1;
    ZmPrepareLaunch();
    int status = 0;
    if (!ZmClaimOrHandOverStart(&status)) return status;
    return NSApplicationMain(argc, argv);
}
