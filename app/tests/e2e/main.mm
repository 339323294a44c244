// The end-to-end program TervalonUITest: the application's own start
// (ZmPrepareLaunch, then NSApplicationMain, which makes ZmApplication and
// loads the main layout named in the bundle's Info-gnustep.plist) with the
// test driver attached, on a private X server of a real screen size; with
// XP_TEST_WINDOW_MANAGER=openbox in the environment a window manager runs
// on that server, as on a user's desktop. The folder the run works on is
// made first by the command-line fixture tools.
#import <AppKit/AppKit.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "XpAutoreleasePool.h"
#include "XpGnustepSetUp.h"
#include "XpTestApplication.h"
#include "XpTestPrintServer.h"
#include "XpTestXServer.h"
#include "ZmE2EPaths.h"
#include "ZmLaunch.h"
#include "ZmUITestDriver.h"

namespace {

// The raw file's picture size: large enough to show in the image window at
// a zoom below one, small enough to develop quickly in a sanitized build.
constexpr int kRawWidth = 640;
constexpr int kRawHeight = 480;
// A camera model without a picture area of its own: the picture is what
// development fills of the mosaic, all but 8 columns and 6 rows on each
// side, so the mosaic is that much larger and the saved files have the
// picture's size.
constexpr int kRawModel = 7;
constexpr int kRawMosaicWidth = kRawWidth + 16;
constexpr int kRawMosaicHeight = kRawHeight + 12;

// The private print server the run prints to; it ends at exit, after the
// driver's last checks (made before them, so destroyed after them).
std::unique_ptr<xptest::PrivatePrintServer> g_printServer;

// Set in the environment of the child the run starts with the folder as
// its argument.
const char kStartedWithFolder[] = "ZM_E2E_STARTED_WITH_FOLDER";
// How long that child may take (it starts an X server and the application,
// and lists the folder).
constexpr double kChildGuardSeconds = 300.0;

// This program's own file.
std::string OwnProgram() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return length > 0 ? std::string(path.data(), static_cast<size_t>(length)) : std::string();
}

int SetUpFailed(const char* why) {
    std::printf("FAILED: %s\n0 passed, 1 failed\n", why);
    std::fflush(stdout);
    return 1;
}

} // namespace

// The application, with the driver attached, to the end of the process.
int RunApplication(int argc, const char** argv, const zme2e::RunSetup& setup, bool withManager);

int main(int argc, const char** argv) {
    if (!xptest::PrivateXServer::Shared().Running()) return SetUpFailed("the private X server did not start");
    const char* manager = std::getenv("XP_TEST_WINDOW_MANAGER");
    const bool withManager = manager != nullptr && std::string(manager) == "openbox";
    if (manager != nullptr && *manager != '\0' && !withManager)
        return SetUpFailed("XP_TEST_WINDOW_MANAGER names no window manager the run knows (openbox)");
    if (withManager && !xptest::PrivateXServer::Shared().StartWindowManager())
        return SetUpFailed("the window manager (openbox) did not start");

    zme2e::RunSetup setup;
    const char* started = std::getenv(kStartedWithFolder);
    setup.startedWithFolder = started != nullptr && *started != '\0';
    const char* tmp = std::getenv("TMPDIR");
    setup.rawName = "pattern.wjx";
    setup.jpegName = "photo.jpg";
    setup.rawWidth = kRawWidth;
    setup.rawHeight = kRawHeight;
    setup.artefacts = std::string(ZM_E2E_ARTEFACTS_DIR) + (withManager ? "-window-manager" : "");
    (void)mkdir(setup.artefacts.c_str(), 0755);
    if (setup.startedWithFolder) {
        // The folder is the program's argument, which the application itself
        // opens as it finishes launching.
        if (argc < 2) return SetUpFailed("started to check a folder, but no folder was named");
        setup.folder = argv[1];
        return RunApplication(argc, argv, setup, withManager);
    }
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/e2e-photos.XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) return SetUpFailed("no folder for the photos");
    setup.folder = folder.data();
    if (xptest::RunProgram({ZM_RAW_FIXTURE_TOOL, setup.folder + "/" + setup.rawName, "--size",
                            std::to_string(kRawMosaicWidth), std::to_string(kRawMosaicHeight), "--model",
                            std::to_string(kRawModel), "--pattern"}) != 0)
        return SetUpFailed("raw_fixture did not write the WJX file");
    if (xptest::RunProgram({ZM_IMAGE_FIXTURE_TOOL, setup.folder + "/" + setup.jpegName, "--size", "320", "240"}) != 0)
        return SetUpFailed("image_fixture did not write the JPEG file");

    // The program started with the folder as its argument, as a file
    // manager's "Open with" starts it: a child in a home and on an X server
    // of its own, which checks its browser and quits.
    std::printf("step: the program started with the folder as its argument\n");
    std::fflush(stdout);
    setenv(kStartedWithFolder, "1", 1);
    setup.folderStartStatus =
        xptest::RunProgram({ZM_E2E_ISOLATED_ENV, OwnProgram(), setup.folder}, kChildGuardSeconds);
    unsetenv(kStartedWithFolder);

    g_printServer.reset(new xptest::PrivatePrintServer());
    if (!g_printServer->Running()) return SetUpFailed("the private print server did not start");
    setup.printOutput = g_printServer->OutputFolder();
    return RunApplication(argc, argv, setup, withManager);
}

int RunApplication(int argc, const char** argv, const zme2e::RunSetup& setup, bool withManager) {
    xptest::SetUpGnustepOnce();
    ZmPrepareLaunch();
    {
        XpAutoreleasePool pool;
        // Without a window manager GNUstep draws the windows' title bars and
        // places and focuses the windows itself; with one it leaves that to
        // it, as by default.
        if (!withManager) {
            NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
            [defaults setObject:@"NO" forKey:@"GSX11HandlesWindowDecorations"];
            [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
        }
        // The search for image editors at the first launch would look
        // through this machine's applications.
        [[NSUserDefaults standardUserDefaults] setBool:YES forKey:@"CheckPhotoshop"];
        // The application object, made as NSApplicationMain's first step
        // makes it (the principal class named in Info-gnustep.plist; that
        // step then finds it made), so that the driver's report of an
        // uncaught exception covers the main layout's load too.
        NSString* principal = [[[NSBundle mainBundle] infoDictionary] objectForKey:@"NSPrincipalClass"];
        Class appClass = [principal isKindOfClass:[NSString class]] ? NSClassFromString(principal) : Nil;
        if (appClass == Nil) return SetUpFailed("Info-gnustep.plist names no principal class");
        [appClass sharedApplication];
        [ZmUITestDriver attachOnLaunch:setup];
    }
    return NSApplicationMain(argc, argv);
}
