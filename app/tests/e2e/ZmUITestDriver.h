// ZmUITestDriver: the driver of the end-to-end run, linked only into the
// test bundle TervalonUITest.app (the real application's code and
// resources). It attaches when the application has finished launching and
// walks through the steps a user would take: the browser shows a folder,
// a raw file opens from it, is saved as JPEG, is developed one exposure
// step brighter, is saved as JPEG again through the toolbar and the save
// panel (the window and the document stay on the WJX), is printed through
// the print dialog and the system's print panel to the private printer, is
// saved as WJ2 (from then on the window, the document and the information
// palette are the WJ2's), is developed a second step and saved with
// Command-S (only the WJ2 changes), is developed a third step, and the
// application quits without saving it. Input goes through the X server
// (xdotool) at the screen places of the real controls, once the server
// shows the window there (a click) or gives it the keyboard (keys); each
// step waits for a real condition, with a guard timeout that only ends a
// hang. Before all that, the run starts the program once more as a child
// (its own private X server and home) with the folder as its argument, as
// a file manager's "Open with" does, and that child checks that its browser
// shows the folder. The checks
// print one line each and the run ends with "N passed, N failed" (the
// process's status is 1 when a check failed).
//
// Main thread only.
#pragma once

#ifndef __OBJC__
#error "ZmUITestDriver.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <string>

namespace zme2e {

// What the run works on, made before the application starts.
struct RunSetup {
    // The folder the browser is shown: one WJX file (bright left half, dark
    // right half) and one JPEG file.
    std::string folder;
    std::string rawName;
    std::string jpegName;
    // The raw file's picture size in pixels.
    int rawWidth = 0;
    int rawHeight = 0;
    // Where the screenshots go.
    std::string artefacts;
    // Where the private printer writes its PDF files.
    std::string printOutput;
    // This process is the program started with the folder as its argument
    // (by the run, as a child of its own): it only checks that the browser
    // shows that folder, then quits.
    bool startedWithFolder = false;
    // The run: how that child ended (its exit status; -1 when it could not
    // be run or did not end by itself).
    int folderStartStatus = -1;
};

class Run;

} // namespace zme2e

@interface ZmUITestDriver : NSObject {
    // Owned; lives until the process ends (its last checks run at exit).
    zme2e::Run* m_pRun;
    NSTimer* m_timer;
}
// Makes the one driver and registers it for the application's
// NSApplicationDidFinishLaunchingNotification; from then on its timer runs
// the steps in the default, modal-panel and event-tracking modes. An
// uncaught Objective-C exception from the call on prints its name and reason
// and ends the run (AppKit's own handler, set as the application object is
// made, opens a panel nobody answers). Call once, after the application
// object is made and before NSApplicationMain, inside an autorelease pool.
+ (void)attachOnLaunch:(const zme2e::RunSetup&)setup;
@end
