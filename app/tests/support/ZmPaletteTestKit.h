// The palette test kit: the base of the GUI suites that drive the palettes
// against a real raw image window. Each test gets a palette manager of its
// own (so that one an earlier test of the process closed stands in no way)
// and a small WJX file open, with the manager's development view model
// following it. Objective-C++ only.
#pragma once

#ifndef __OBJC__
#error "ZmPaletteTestKit.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationController.h"
#include "PaletteManager.h"
#include "XpSharedPtr.h"
#include "ZmTestKit.h"

class ZfDocument;
class ZfViewDevelopment;

// The kit's way to hand the application controller a palette manager of the
// test's own (retained; nil: none), releasing the one it had.
@interface ApplicationController (ZmPaletteTestKit)
- (void)_zmtestReplacePaletteManager:(PaletteManager*)manager;
@end

namespace zmtest {

// The application object's delegate when it is the application controller;
// nil otherwise.
ApplicationController* AppController();

// The launch's own windows (toolbar, palettes, browser window), as the
// program makes them, once per controller (again when a suite before has
// closed its palettes): a suite of another kind run before in the process
// may have loaded the main layout again, and the tests work with the
// controller that load made.
void LaunchOnce();

// Forgets the window frames stored in the user defaults (the palettes'
// among them), as for a user who never ran the program.
void ForgetWindowFrames();

// The palettes shown (visible to the application), in the order of their
// addresses: the application's list of windows changes its order as they
// come and go, so two answers compare equal when they name the same
// palettes.
std::vector<NSWindow*> PalettesShown();

// Base of the GUI suites on a desktop with a window manager (openbox on the
// private X server; a suite of its own may ask for the bare server): the
// application with its main layout and the launch's own windows (toolbar,
// palettes, browser window) as the program makes them, once per controller.
class WindowManagerGuiTest : public DocumentGuiTest {
protected:
    Desktop TestDesktop() const override { return Desktop::kWindowManager; }
    void SetUp() override;
};

// The same, with the palettes shown as a group (whatever a test before
// left) and the application marked running as the program's main loop
// marks it (see MarkApplicationRunning) while a test runs.
class RunningWindowManagerGuiTest : public WindowManagerGuiTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

class PaletteGuiTest : public DocumentGuiTest {
protected:
    // A new palette manager in the application controller's hands, then
    // "a.wjx" open and followed.
    void SetUp() override;
    void TearDown() override;

    // Opens a raw file and waits until the view model follows it with its
    // settings and the palettes show them; false when it does not.
    bool OpenRaw(const std::string& path);

    // The palette of the tag when it is of class T; nil (and a failure)
    // otherwise.
    template <class T>
    T* Panel(int tag) {
        id panel = [[m_palettes _findPaletteByTag:tag] panel];
        EXPECT_TRUE([panel isKindOfClass:[T class]]) << tag;
        return [panel isKindOfClass:[T class]] ? static_cast<T*>(panel) : nil;
    }

    // The open raw document's undo entries, and the top entry's kind (a
    // drag's unfinished entry counts negative; 0 without one).
    int UndoCount() const;
    int TopKind() const;

    PaletteManager* m_palettes = nil;
    ZfViewDevelopment* m_view = nullptr;
    ZmDocument* m_document = nil;
    XpSharedPtr<ZfDocument> m_zfDocument;
};

} // namespace zmtest
