// The application object of a GUI test program on the private X server, the
// waits that serve its events, and running helper programs (xdotool) with an
// argument vector. Objective-C++ only.
//
// A GUI test makes the application once per process with StartApplication,
// then drives it through real events and waits with RunUntil for what it
// expects to happen. Every wait has a guard timeout that only ends a wait
// that would otherwise hang; a test never waits for time to pass.
#pragma once

#ifndef __OBJC__
#error "XpTestApplication.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace xptest {

// How long a wait may take before the test gives up on it.
constexpr double kGuardSeconds = 30.0;

// The desktop a GUI test program's application runs on: the bare private X
// server, or the same server with a window manager (openbox) that decorates,
// places, stacks and focuses the windows as on a user's desktop.
enum class Desktop { kBare, kWindowManager };

// Makes NSApp of the given class (Nil: NSApplication) on PrivateXServer::Shared()
// the first time it is called in the process, on the desktop asked for; later
// calls return the same object (whatever class they name) when they ask for
// the same desktop. Before the application exists the registration domain
// gets GSSuppressAppIcon = YES and, on the bare server,
// GSX11HandlesWindowDecorations = NO (GNUstep draws the title bars itself;
// under the window manager it leaves them to it, as by default), and
// afterwards an uncaught Objective-C exception ends the process with status
// 3 instead of opening GNUstep's modal exception panel, which would hang the
// run. Returns nil when the X server or the window manager cannot be
// started, or when the application was made on the other desktop (a suite
// that needs the window manager runs in a process of its own).
NSApplication* StartApplication(Class appClass = Nil, Desktop desktop = Desktop::kBare);

// A titled panel with this content frame, made at once (not deferred) and
// kept when closed; the caller releases it.
NSPanel* NewTestPanel(NSRect contentFrame);

// Serves the main thread's events and run-loop sources in `mode` (nil: the
// default mode) until condition() answers true, checking it before the first
// event and after each. Returns false when the guard timeout passed first.
// Main thread only.
bool RunUntil(const std::function<bool()>& condition, NSString* mode = nil, double guardSeconds = kGuardSeconds);

// Serves the events already queued and the run-loop sources that are ready,
// without waiting. Main thread only.
void DrainEvents();

// The timers the current thread's run loop holds for `mode`: the entries of
// GNUstep's per-mode timer list, the one it warns about once it passes a
// thousand ("there are 1000 timers scheduled in mode ..."). A timer that was
// invalidated stays in a mode's list until the run loop next runs in that
// mode; one scheduled in several modes is in each list. -1 when the run
// loop's layout is not the one expected.
int TimersScheduled(NSString* mode);

// For a failure: how many timers of each target class and selector the
// run loop holds for `mode`, most first (at most `kinds` kinds), invalidated
// ones counted apart.
std::string ScheduledTimersText(NSString* mode, size_t kinds = 8);

// Runs `work` on the main thread at its next turn of the run loop in the
// default, modal-panel or event-tracking mode: inside a modal session or a
// mouse-tracking loop that starts meanwhile, too. Use it to act in a modal
// dialog the test is about to run (press a button, then the dialog ends).
// Callable from any thread; the function is kept until it ran.
void PerformLater(std::function<void()> work);

// Acts in a dialog that the code under test is about to run: looks at each
// turn of the run loop (in the modes PerformLater serves) until `ready`
// answers true, then runs `act` once. A dialog's set-up may turn the run
// loop before its modal session starts, so a single PerformLater can come
// too early. While the object lives it goes on looking; once it is gone,
// nothing it queued runs, so both functions may refer to the test's locals.
// Main thread only.
class PerformWhen {
public:
    PerformWhen(std::function<bool()> ready, std::function<void()> act);
    ~PerformWhen();
    PerformWhen(const PerformWhen&) = delete;
    PerformWhen& operator=(const PerformWhen&) = delete;

    // Whether `act` ran.
    bool Acted() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Ends the modal session that runs with this code (as stopModalWithCode:)
// and posts an event to its window so that the session notices: GNUstep's
// modal loop looks at the stop only when it takes its next event. Call it
// from an event's handling or a main-thread perform (PerformLater): a
// posted event does not wake a loop that waits for input, and a timer's
// firing is no input.
void StopModal(NSInteger code);

// The code a modal session ends with when a ModalGuard stopped it.
constexpr NSInteger kModalGuardCode = -4242;

// While it lives, stops any modal session that still runs guardSeconds after
// the guard was made, with kModalGuardCode: a test that runs a dialog
// modally makes one first, so a dialog that never ends fails the test
// instead of hanging it. The guard's clock is a thread of its own (a timer
// cannot wake a waiting modal loop), so a test using it starts a thread.
// Main thread only.
class ModalGuard {
public:
    explicit ModalGuard(double guardSeconds = kGuardSeconds);
    ~ModalGuard();
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

    // Whether the guard had to stop a session.
    bool Fired() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_clock;
};

// Runs a program with this argument vector (argv[0] is looked up in PATH; no
// shell) and waits for it, ending it after the guard timeout. Returns its
// exit status, or -1 when it could not be started, died of a signal or had
// to be ended (each printed on standard error). The status is kept while
// other parts of the process collect every ended child (GNUstep's NSTask
// does from any thread's run loop), so it may be called on any thread.
int RunProgram(const std::vector<std::string>& argv, double guardSeconds = kGuardSeconds);

// A point on the X screen, which counts from its top-left corner: what
// xdotool takes.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Where a point of the view (its own coordinates) is on the X screen; the
// centre of the view's bounds when no point is given.
ScreenPoint ScreenPointOf(NSView* view, NSPoint point);
ScreenPoint ScreenPointOf(NSView* view);

// The X window of an application window (the back end's device for it); 0
// when it has none: not made yet, or closed.
unsigned long DeviceOf(NSWindow* window);
// Whether a press at the point reaches the window: the server's top-level
// window there is the window or the window manager's frame around it. A
// window the application has just closed or ordered out (a menu whose item
// was chosen, a save panel) stays on the server until a window manager has
// handled it, and one just ordered in is not there yet: a press meanwhile
// meets what the server shows there.
bool Reaches(NSWindow* window, ScreenPoint point);

// xdotool with these arguments; true when it ended with status 0.
bool Xdotool(const std::vector<std::string>& arguments);
// xdotool's arguments that move the pointer to the point and wait until the
// server has it there. xdotool's own wait ("mousemove --sync") waits for the
// pointer to leave where it was, so a move to where it already is waited
// 15 seconds (xdotool's limit) for nothing: then the pointer is not moved.
std::vector<std::string> MovePointerArgs(ScreenPoint point);
// Moves the pointer to the point (waiting until it is there), then clicks
// the button (1 left, 3 right) `count` times with the keys (xdotool's names,
// "ctrl", "alt", ...) held.
bool ClickAt(ScreenPoint point, int button = 1, int count = 1, const std::vector<std::string>& keys = {});

// Sends the window the window manager's offer of the keyboard (the ICCCM's
// WM_TAKE_FOCUS, with the server's time) from a connection of the test's
// own, as a window manager makes it when the user clicks the window's title
// bar or as it falls back after another window lost the focus. Once this
// returns, the server has queued the offer for the application (which
// reads it at its next look at the connection). False when the window has
// no X window or the server cannot be reached.
bool OfferKeyboard(NSWindow* window);

// Steps that act on the application through the X server (xdotool) while
// its main thread may be inside a loop of its own: a menu's or a control's
// tracking of the mouse, a modal dialog. A timer that fires in the default,
// modal-panel and event-tracking modes takes the steps in turn: a step waits
// until its condition holds, then acts once (a step without an action only
// waits). Run() serves events until the last step is done or a step fails:
// its condition did not hold within the guard time, or its action answered
// false. After a failure whatever still runs is ended: a modal session is
// stopped (kModalGuardCode) and clicks far outside every control are posted
// to the application, which end the tracking of a menu or a control.
// Actions must not run loops of their own (they send input and return).
// Main thread only.
class EventScript {
public:
    EventScript& Then(const std::string& what, std::function<bool()> ready, std::function<bool()> act = nullptr);
    // True when every step was done; Failure() names the step that was not.
    bool Run(double guardSeconds = kGuardSeconds);
    const std::string& Failure() const { return m_failure; }

    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<bool()> act;
    };
    // One turn of the timer (the script's own use).
    void Turn();

private:
    std::vector<Step> m_steps;
    size_t m_next = 0;
    double m_since = 0;
    double m_guard = kGuardSeconds;
    bool m_busy = false;
    bool m_done = false;
    std::string m_failure;
};

} // namespace xptest
