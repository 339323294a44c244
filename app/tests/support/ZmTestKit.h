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
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "XpTestApplication.h"
#include "XpTestSupport.h"
#include "ZmApplication.h"

class ZbUIObject;
class ZbUIView;
class ZfDocument;
struct _XDisplay;

@class BrowserMainView;
@class ZmDocument;
@class ZmWindowController;

// Takes a validator off the application's list again (a test that added
// one of its own).
@interface ZmApplication (ZmTestKit)
- (void)_zmtestRemoveCheckCommandObserver:(id)validator;
@end

namespace zmtest {

using xptest::DrainEvents;
using xptest::kGuardSeconds;
using xptest::kModalGuardCode;
using xptest::ModalGuard;
using xptest::PerformLater;
using xptest::PerformWhen;
using xptest::RunProgram;
using xptest::RunUntil;
using xptest::StopModal;

using xptest::Desktop;

// Makes NSApp of appClass (Nil: NSApplication) after the set-up the
// program's main does (registered look defaults, layout loader) and with
// the shared document controller a ZmDocumentController, as the program's
// layout makes it, on the shared private X server, with or without a window manager (desktop), and
// with uncaught Objective-C exceptions ending the process (status 3). Once
// per process; later calls for the same desktop return the application
// already made. Nil when the X server or the window manager cannot be
// started, or the application runs on the other desktop.
NSApplication* StartApplication(Class appClass = Nil, Desktop desktop = Desktop::kBare);

// After StartApplication with ZmApplication: loads the main layout as the
// program's start does (menus, application controller as NSApp's delegate,
// document controller, framework application object) and answers the
// application controller; nil when the layout did not load. The search for
// image editors at launch is marked done for the test's user, so no test
// looks through this machine's applications.
id LoadMainLayout();

// Takes the main menu off the screen, and off the list of windows the
// application orders in again at its next activation, before a layout load
// replaces it: the replaced menu goes, and GNUstep would otherwise keep its
// panel on that list and send the freed menu messages when the application
// is activated again (a window made key). The controller the load
// replaces closes its palettes, as at the program's end, and lets their
// manager go. LoadMainLayout calls it; a test that loads the main layout by
// itself calls it first.
void CloseMainMenu();

// The browser window the controller's launch opened goes with its core (the
// core's threads joined), as at the end of a suite: a process ends with
// every thread of its own joined. Nothing when it has none.
void CloseBrowser(id applicationController);

// The string as an NSString (autoreleased).
NSString* Ns(const std::string& text);

// The first control below `view` (itself included, depth first) whose
// action has the name `action`; nil when there is none.
NSControl* ControlWithAction(NSView* view, const char* action);
// The first button below `view` (itself included, depth first) with that
// title; nil when there is none.
NSButton* ButtonTitled(NSView* view, const char* title);

// Closes every open document (their windows go with them) and serves the
// events that follow.
void CloseAllDocuments();

// Whether every display tile of the document's image 0 is valid, at both
// levels (read under the document's lock: the layouts change under its
// write lock).
bool DisplayDeveloped(const XpSharedPtr<ZfDocument>& document);

// A mouse event of the left button (autoreleased) at `point` of the view
// (its own coordinates), for sending straight to the view's handlers.
NSEvent* MouseEvent(NSEventType type, NSView* view, NSPoint point, NSUInteger flags = 0);

// A point of the view (its own coordinates) on the X screen as xdotool
// takes it: whole pixels, y down from the screen's top.
std::vector<std::string> ScreenArgs(NSView* view, NSPoint point);
// Moves the pointer to the point of the view and presses and releases the
// button there (X's numbers: 1 left, 3 right, 4 and 5 a notch of the wheel
// up and down) `count` times, in one batch; true when the server took them.
bool ClickAt(NSView* view, NSPoint point, int button = 1, int count = 1);

// The cells of the browser pane's view model in display order (found by
// selecting all of them; the selection is put back).
std::vector<XpSharedPtr<ZbUIObject>> CellsInOrder(ZbUIView* view);

// Rectangle comparisons that print both sides when they differ.
::testing::AssertionResult SameRect(NSRect expected, NSRect actual);
::testing::AssertionResult SameXpRect(const XpRect& expected, const XpRect& actual);

// A browser pane of `paneClass` (BrowserMainView or a subclass) filling a
// new scroll view of `frame` (with a vertical scroller) in the content view
// of `window`, set up as the browser window's layout sets it up
// (awakeFromNib). The pane is returned retained for the caller; the window
// holds the scroll view. Nil when `paneClass` makes no pane.
BrowserMainView* AddBrowserPane(NSWindow* window, NSRect frame, Class paneClass);

// The X server's stacking of its top-level windows, bottom first (window
// ids); empty when the server cannot be asked. Without a window manager the
// windows of the application are the top-level windows.
std::vector<unsigned long> StackingOrder();
// Where the window (once it is on the X server) stands in the stacking;
// -1 when it is not there.
long StackingIndex(const std::vector<unsigned long>& stacking, NSWindow* window);

// Whether the X server shows the X window (mapped and viewable); false for
// none (0) and for one that has gone from the server.
bool DeviceMapped(unsigned long device);
// Whether the X server shows the window.
bool MappedOnServer(NSWindow* window);
// Whether the window has the X server's input focus (where the keys typed
// go).
bool HasInputFocus(NSWindow* window);
// Where the X server's input focus is, for a failure's message: the title
// of the application's window that has it, else the X window's number
// (the window manager's, another client's, none).
std::string InputFocusText();
// Whether the user sees the window and types into it: key, shown by the X
// server and with its input focus. The application takes a window for key
// as soon as it asks the server to show it; under a window manager, which
// frames and maps it first, a click sent before then meets what was there
// before (and is lost to a modal dialog).
bool ShownWithKeyboard(NSWindow* window);
// A connection of the test's own to the X server, opened at the first
// question (once the test's server runs), for questions about the
// application's windows as the server and the window manager see them.
// While it is open X errors are no fault (a window asked about may have
// gone meanwhile); at its end it is closed and the error handler before it
// put back.
class XConnection {
public:
    XConnection() = default;
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // The virtual desktop the window manager has the window on
    // (_NET_WM_DESKTOP; 0xFFFFFFFF for every desktop); -1 when it has none.
    long DesktopOf(NSWindow* window) const;
    // The desktop the user is on (the root's _NET_CURRENT_DESKTOP); -1
    // when no window manager names one.
    long CurrentDesktop() const;

protected:
    // The connection (Xlib's Display); nullptr when the server cannot be
    // reached.
    _XDisplay* Open() const;

private:
    mutable _XDisplay* m_display = nullptr;
    // The error handler before (Xlib's XErrorHandler).
    mutable void (*m_previous)() = nullptr;
};

// Questions about the application's windows as the X server and the window
// manager show them, over a connection of the test's own.
class ShownWindows : public XConnection {
public:
    // The window's frame as the server shows it: the window manager's frame
    // around its X window (title bar and border included), in screen
    // coordinates with y upwards; a zero rectangle when it is not shown.
    NSRect FrameOnScreen(NSWindow* window) const;
    // The size of the window's own X window (its content, without the
    // window manager's frame); zero when it has none.
    NSSize ContentSizeOnScreen(NSWindow* window) const;
    // Asks the window manager to maximise the window, as its title bar's
    // double click does (the desktop's request, sent to the root).
    bool Maximise(NSWindow* window) const;
};

// Where the close button of the window manager's title bar of the window
// is on the screen: the right end of the title bar (openbox's stock layout
// puts it last, at the right), from the frame extents the window manager
// declares. False when the window is not framed (yet).
bool CloseButtonPoint(NSWindow* window, xptest::ScreenPoint* point);
// The middle of the window manager's title bar of the window on the
// screen, where the user clicks to bring the window forward with the
// keyboard. False when the window is not framed (yet).
bool TitleBarPoint(NSWindow* window, xptest::ScreenPoint* point);

// Marks the application running as the program's main loop (-run) does,
// or not, which the test kit's loops do not: GNUstep hands the keyboard of
// a key window that leaves the screen to the main window at once only while
// the application runs (otherwise the window manager's offer hands it
// later).
void MarkApplicationRunning(BOOL running);

// Makes the window key and main, and waits until it is both and `shown`
// holds for it: by default until the window manager has given it the X
// input focus too; with nullptr, no more.
bool MakeKey(NSWindow* window, bool (*shown)(NSWindow*) = HasInputFocus);

// Whether the server shows the window in front of the other one (their
// frames' places in the stack of the screen's windows); false when either
// is not on the server.
bool InFrontOf(NSWindow* window, NSWindow* other);

// Whether the window manager has handled what the server had for it when
// the watch was made (a click sent before, say): it is asked for the frame
// extents of a window of the watch's own, never shown, and handles its
// events one after the other, so its answer (the property written on that
// window) comes after everything before the question. Under the window
// manager a dialog stands above the other windows of the application, and
// a click into one of them need not move anything in the stack.
class WindowManagerCatchUp {
public:
    WindowManagerCatchUp();
    ~WindowManagerCatchUp();
    WindowManagerCatchUp(const WindowManagerCatchUp&) = delete;
    WindowManagerCatchUp& operator=(const WindowManagerCatchUp&) = delete;

    bool Done();

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    unsigned long m_extents = 0;
    bool m_done = false;
};

// Another program's window: a plain titled top-level window made by a
// connection of its own (a second X client) at the place and of the size
// given (the user's choice: the window manager keeps it), mapped; the
// window manager frames it and gives it the keyboard as it appears. It
// counts the keys it receives. Gone at Close() or with the object; Id() is
// 0 when it could not be made.
class OtherProgramWindow {
public:
    OtherProgramWindow(int x, int y, int width, int height, const char* title = "another program");
    ~OtherProgramWindow();
    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

    // Its X window (Xlib's Window); 0 when it could not be made or is
    // closed.
    unsigned long Id() const { return m_window; }
    // Takes it off the server (and closes its connection).
    void Close();

    // Whether it has the X input focus.
    bool HasInputFocus() const;
    // The keys typed into it so far.
    int Keys();
    // A point of it above the line y of the screen (midway between its top
    // edge and the line), once it is shown; false when it does not reach
    // above the line.
    bool PointAbove(int y, xptest::ScreenPoint* point) const;
    // The middle of it, once it is shown.
    bool Middle(xptest::ScreenPoint* point) const;
    // Whether it and the window overlap on the screen.
    bool Overlaps(NSWindow* window) const;

private:
    // Whether the server shows the X window, and where (x, y, width,
    // height in X's coordinates).
    bool Shown(int place[4]) const;
    bool Place(unsigned long window, int place[4]) const;

    _XDisplay* m_display = nullptr;
    unsigned long m_window = 0;
    int m_keys = 0;
};

// Writes a small raw file of a supported camera (a WJX file, 320 by 240
// unless told) at the path; false when it cannot be written.
bool WriteWjx(const std::string& path, int width = 320, int height = 240);

// Base of the GUI suites that open image files: the application with its
// main layout (loaded once per process, and again after a suite of another
// kind loaded it; the shared document controller made first as the
// program's layout makes it), the first-open hints for JPEG and
// TIFF files turned off (they would wait for an answer), no document open
// when a test starts, and a scratch folder for the files a test writes.
// Every document still open is closed after the test; after the suite the
// palettes a launch made close and their manager goes (its histogram would
// keep a later suite's last closed document), and the browser window a
// launch opened goes with its core, so that a process ends with every
// thread of its own joined.
class DocumentGuiTest : public ::testing::Test {
protected:
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The desktop the suite's application runs on: the bare server, unless
    // a suite (in a process of its own) asks for the window manager.
    virtual Desktop TestDesktop() const { return Desktop::kBare; }

    // The application controller the main layout made.
    static id ApplicationDelegate();

    // Writes a JPEG (the framework kit's pattern) or a WJX file (small
    // unless told) into the scratch folder and answers its path (a failed
    // write fails the test; the path is answered all the same).
    std::string Jpeg(const std::string& name, int width = 64, int height = 48);
    std::string Wjx(const std::string& name, int width = 320, int height = 240);

    // Opens the file as the open panel does and waits until its window is
    // set up; nil when it did not open.
    static ZmDocument* Open(const std::string& path);
    // The document's one window controller, its window; nil when it has
    // none.
    static ZmWindowController* Controller(ZmDocument* document);
    static NSWindow* WindowOf(ZmDocument* document);

    xptest::TempDir m_dir;
};

} // namespace zmtest
