// The GUI test application on the private X server: its one-time start, the
// event-serving waits and the helper-program runner.
#import <AppKit/AppKit.h>

#include "XpTestApplication.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <objc/runtime.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "PlatformModalStop.h"
#include "XpAutoreleasePool.h"
#include "XpTestXServer.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

// Carries a C++ function to the main thread. (gcc cannot encode C++ types
// in Objective-C signatures: the function travels as a pointer.)
@interface XpTestWork : NSObject {
    void* m_pWork;
}
// Takes over work, a new std::function<void()>. The reference alloc gave is
// run's: run lets it go on the main thread once the work ran.
- (id)initWithWork:(void*)work;
- (void)run;
@end

@implementation XpTestWork

- (id)initWithWork:(void*)work {
    self = [super init];
    if (self != nil) m_pWork = work;
    return self;
}

- (void)dealloc {
    delete static_cast<std::function<void()>*>(m_pWork);
    [super dealloc];
}

- (void)run {
    {
        XpAutoreleasePool pool;
        auto* work = static_cast<std::function<void()>*>(m_pWork);
        if (work != nullptr && *work) (*work)();
    }
    [self release];
}

@end

// Turns an event script's timer into turns of the script (not retained).
@interface XpTestScriptTimer : NSObject {
    xptest::EventScript* m_pScript;
}
- (id)initWithScript:(xptest::EventScript*)script;
- (void)fire:(NSTimer*)timer;
@end

@implementation XpTestScriptTimer

- (id)initWithScript:(xptest::EventScript*)script {
    self = [super init];
    if (self != nil) m_pScript = script;
    return self;
}

- (void)fire:(NSTimer*)timer {
    (void)timer;
    XpAutoreleasePool pool;
    m_pScript->Turn();
}

@end

namespace xptest {

namespace {

// GNUstep's own handler opens a modal panel that nobody will answer.
void ExitOnUncaughtException(NSException* exception) {
    fprintf(stderr, "uncaught Objective-C exception %s: %s\n", [[exception name] UTF8String],
            [[exception reason] UTF8String]);
    fflush(stderr);
    _exit(3);
}

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Longest single run-loop pass of a wait: a condition changed by a timer
// (which does not end a pass) is still seen this soon.
constexpr double kPassSeconds = 0.05;

} // namespace

NSApplication* StartApplication(Class appClass, Desktop desktop) {
    static Desktop started = Desktop::kBare;
    if (NSApp != nil) {
        if (desktop == started) return NSApp;
        fprintf(stderr, "StartApplication: the application runs %s a window manager already; run this suite in a "
                        "process of its own\n",
                started == Desktop::kWindowManager ? "under" : "without");
        return nil;
    }
    PrivateXServer& server = PrivateXServer::Shared();
    if (!server.Running()) return nil;
    if (desktop == Desktop::kWindowManager && !server.StartWindowManager()) {
        fprintf(stderr, "StartApplication: the window manager (openbox) did not start\n");
        return nil;
    }
    started = desktop;
    XpAutoreleasePool pool;
    NSMutableDictionary* defaults = [NSMutableDictionary dictionary];
    // Without a window manager GNUstep draws the title bars itself and
    // places and focuses the windows; with one it leaves that to it.
    if (desktop == Desktop::kBare) [defaults setObject:@"NO" forKey:@"GSX11HandlesWindowDecorations"];
    [defaults setObject:@"YES" forKey:@"GSSuppressAppIcon"];
    [[NSUserDefaults standardUserDefaults] registerDefaults:defaults];
    if (appClass == Nil) appClass = [NSApplication class];
    [appClass sharedApplication];
    {
        // The animation classes' set-up (at the first animated window
        // resize) makes an object GNUstep keeps for the process where the
        // leak check does not find it: it is made here, unchecked.
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler setUpOfGnustep;
#endif
        [NSViewAnimation class];
    }
    // Set after the application made its own (modal panel) handler.
    NSSetUncaughtExceptionHandler(&ExitOnUncaughtException);
    [NSApp finishLaunching];
    return NSApp;
}

bool OfferKeyboard(NSWindow* window) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The server's time: it stamps the change of a property of a window of
    // the test's own, and reports the change once it has made it.
    const Window clock = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, clock, PropertyChangeMask);
    XChangeProperty(display, clock, XInternAtom(display, "XP_TEST_TIME", False), XA_STRING, 8, PropModeReplace,
                    nullptr, 0);
    XEvent changed;
    XWindowEvent(display, clock, PropertyChangeMask, &changed);
    XEvent offer{};
    offer.xclient.type = ClientMessage;
    offer.xclient.window = device;
    offer.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    offer.xclient.format = 32;
    offer.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_TAKE_FOCUS", False));
    offer.xclient.data.l[1] = static_cast<long>(changed.xproperty.time);
    const bool sent = XSendEvent(display, device, False, NoEventMask, &offer) != 0;
    XDestroyWindow(display, clock);
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

NSPanel* NewTestPanel(NSRect contentFrame) {
    NSPanel* panel = [[NSPanel alloc] initWithContentRect:contentFrame
                                                styleMask:NSTitledWindowMask
                                                  backing:NSBackingStoreBuffered
                                                    defer:NO];
    [panel setReleasedWhenClosed:NO];
    return panel;
}

namespace {

// Sends the events queued for `mode`, one by one, until none is left
// (false) or stop() answers true (true); stop() is asked before each.
bool ServeQueuedEvents(NSString* mode, const std::function<bool()>& stop) {
    for (;;) {
        if (stop()) return true;
        XpAutoreleasePool pool;
        NSEvent* event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                            untilDate:[NSDate distantPast]
                                               inMode:mode
                                              dequeue:YES];
        if (event == nil) return false;
        [NSApp sendEvent:event];
    }
}

} // namespace

bool RunUntil(const std::function<bool()>& condition, NSString* mode, double guardSeconds) {
    NSString* runMode = mode;
    if (runMode == nil) runMode = NSDefaultRunLoopMode;
    const double deadline = Now() + guardSeconds;
    for (;;) {
        if (ServeQueuedEvents(runMode, condition)) return true;
        const double left = deadline - Now();
        if (left <= 0) return condition();
        // One pass: ends when a source (the X connection, a perform) fired.
        XpAutoreleasePool pool;
        [[NSRunLoop currentRunLoop] runMode:runMode
                                 beforeDate:[NSDate dateWithTimeIntervalSinceNow:left < kPassSeconds ? left : kPassSeconds]];
    }
}

void DrainEvents() {
    ServeQueuedEvents(NSDefaultRunLoopMode, [] { return false; });
}

namespace {

// GNUstep's growable array of items (GNUstepBase/GSIArray.h), as its run
// loop keeps the timers of each mode.
struct RunLoopItems {
    id* items;
    unsigned count;
    unsigned capacity;
};

// The instance variable's place in the object; nullptr when the class has
// no such variable.
void* IvarIn(id object, const char* name) {
    if (object == nil) return nullptr;
    Ivar ivar = class_getInstanceVariable(object_getClass(object), name);
    return ivar != nullptr ? reinterpret_cast<char*>(object) + ivar_getOffset(ivar) : nullptr;
}

// The run loop's timer list for the mode; nullptr when it has none (no
// timer was ever scheduled in that mode) or its layout is not known.
const RunLoopItems* TimerList(NSString* mode, bool* known) {
    *known = false;
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    void* mapField = IvarIn(loop, "_contextMap");
    if (mapField == nullptr) return nullptr;
    NSMapTable* contexts = *static_cast<NSMapTable**>(mapField);
    *known = true;
    if (contexts == nullptr) return nullptr;
    id context = static_cast<id>(NSMapGet(contexts, mode));
    if (context == nil) return nullptr;
    void* timersField = IvarIn(context, "timers");
    if (timersField == nullptr) {
        *known = false;
        return nullptr;
    }
    return *static_cast<RunLoopItems**>(timersField);
}

} // namespace

int TimersScheduled(NSString* mode) {
    bool known = false;
    const RunLoopItems* timers = TimerList(mode, &known);
    if (!known) return -1;
    return timers != nullptr ? static_cast<int>(timers->count) : 0;
}

std::string ScheduledTimersText(NSString* mode, size_t kinds) {
    bool known = false;
    const RunLoopItems* timers = TimerList(mode, &known);
    if (!known) return "(the run loop's timers cannot be read)";
    if (timers == nullptr || timers->count == 0) return "(none)";
    std::map<std::string, int> counts;
    for (unsigned i = 0; i < timers->count; ++i) {
        NSTimer* timer = timers->items[i];
        id target = timer->_target;
        SEL selector = timer->_selector;
        // A perform after a delay: the timer's target is GNUstep's
        // performer, which holds the real target and selector.
        if (void* realTarget = IvarIn(target, "target")) {
            void* realSelector = IvarIn(target, "selector");
            target = *static_cast<id*>(realTarget);
            if (realSelector != nullptr) selector = *static_cast<SEL*>(realSelector);
        }
        std::string name = target != nil ? class_getName(object_getClass(target)) : "nil";
        name += std::string(" ") + (selector != nullptr ? sel_getName(selector) : "?");
        if (![timer isValid]) name += " (invalidated)";
        ++counts[name];
    }
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& entry : counts) sorted.emplace_back(entry.second, entry.first);
    std::sort(sorted.rbegin(), sorted.rend());
    std::string text;
    for (size_t i = 0; i < sorted.size() && i < kinds; ++i)
        text += (text.empty() ? "" : "; ") + std::to_string(sorted[i].first) + " x " + sorted[i].second;
    return text;
}

void PerformLater(std::function<void()> work) {
    XpAutoreleasePool pool;
    auto* owned = new std::function<void()>(std::move(work));
    // Not autoreleased: the queue's reference goes on the main thread after
    // the run and the carrier's own at the end of run, so the carrier and
    // its work are freed on the main thread. Freed here once the main thread
    // had already run it, they would be freed unordered with its accesses.
    XpTestWork* carrier = [[XpTestWork alloc] initWithWork:owned];
    NSArray* modes = [NSArray
        arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, nil];
    [carrier performSelectorOnMainThread:@selector(run) withObject:nil waitUntilDone:NO modes:modes];
}

struct PerformWhen::State {
    bool live = true;  // main thread only, as the rest
    bool acted = false;
    std::function<bool()> ready;
    std::function<void()> act;
};

namespace {

void LookAt(const std::shared_ptr<PerformWhen::State>& state) {
    PerformLater([state] {
        if (!state->live || state->acted) return;
        if (!state->ready()) {
            LookAt(state);
            return;
        }
        state->acted = true;
        state->act();
    });
}

} // namespace

PerformWhen::PerformWhen(std::function<bool()> ready, std::function<void()> act)
    : m_state(std::make_shared<State>()) {
    m_state->ready = std::move(ready);
    m_state->act = std::move(act);
    LookAt(m_state);
}

PerformWhen::~PerformWhen() {
    m_state->live = false;
}

bool PerformWhen::Acted() const {
    return m_state->acted;
}

void StopModal(NSInteger code) {
    platform_layer::StopModalSession(code);
}

struct ModalGuard::State {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool fired = false;  // main thread only
};

namespace {

// The guard's clock: waits for the guard's end or the guard time, then
// stops a modal session that still runs.
void RunGuardClock(std::shared_ptr<ModalGuard::State> state, double guardSeconds) {
    {
        std::unique_lock<std::mutex> hold(state->lock);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(guardSeconds);
        if (state->ended.wait_until(hold, limit, [&] { return state->done; })) return;
    }
    PerformLater([state]() {
        if (state->done || [NSApp modalWindow] == nil) return;
        state->fired = true;
        StopModal(kModalGuardCode);
    });
}

} // namespace

ModalGuard::ModalGuard(double guardSeconds)
    : m_state(std::make_shared<State>()), m_clock(RunGuardClock, m_state, guardSeconds) {}

ModalGuard::~ModalGuard() {
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->done = true;
    }
    m_state->ended.notify_all();
    m_clock.join();
}

bool ModalGuard::Fired() const { return m_state->fired; }

namespace {

// What the runner's helper tells it through a pipe, one message at a time.
struct RunReport {
    enum Kind : int { kNotStarted, kStarted, kEnded };
    Kind kind;
    int value;  // kNotStarted: the error; kStarted: the program's pid; kEnded: its wait status
};

struct RunnerStart {
    const char* const* args;
    int report;  // the pipe's write end
};

void Tell(int fd, RunReport::Kind kind, int value) {
    const RunReport report = {kind, value};
    while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// The helper, a copy of this process with only the calling thread: starts
// the program, waits for it and tells its status. (Only a few system calls
// and posix_spawnp, which takes no lock another thread could have held.)
int RunAndReport(void* argument) {
    const RunnerStart* start = static_cast<const RunnerStart*>(argument);
    pid_t pid = -1;
    const int error =
        posix_spawnp(&pid, start->args[0], nullptr, nullptr, const_cast<char* const*>(start->args), environ);
    if (error != 0) {
        Tell(start->report, RunReport::kNotStarted, error);
        _exit(0);
    }
    Tell(start->report, RunReport::kStarted, pid);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    Tell(start->report, RunReport::kEnded, waited == pid ? status : -1);
    _exit(0);
}

// The next message of the helper; false when the pipe ended without one.
bool Hear(int fd, RunReport& report) {
    ssize_t got;
    do {
        got = read(fd, &report, sizeof report);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof report);
}

void ReportRunFailure(const std::string& program, const std::string& what) {
    std::fprintf(stderr, "RunProgram: %s %s\n", program.c_str(), what.c_str());
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, double guardSeconds) {
    if (argv.empty()) return -1;
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ReportRunFailure(argv[0], "was not started: no pipe");
        return -1;
    }
    const RunnerStart start = {args.data(), fds[1]};
    // GNUstep's NSTask, once used, collects every ended child from any
    // thread's run loop (waitpid(-1)), so a status waited for here could be
    // gone. The program is therefore the child of a helper: a copy of this
    // process (no memory shared, as a forking sanitizer expects) that ends
    // without a signal to this one, which such a wait leaves alone, and
    // tells the program's status through the pipe.
    std::vector<char> stack(256 * 1024);
    const pid_t helper = clone(&RunAndReport, stack.data() + stack.size(), 0, const_cast<RunnerStart*>(&start));
    close(fds[1]);
    RunReport report = {RunReport::kNotStarted, 0};
    int result = -1;
    if (helper < 0) {
        ReportRunFailure(argv[0], "was not started: no helper process");
    } else if (!Hear(fds[0], report)) {
        ReportRunFailure(argv[0], "was not started: the helper ended");
    } else if (report.kind == RunReport::kNotStarted) {
        ReportRunFailure(argv[0], std::string("could not be started: ") + std::strerror(report.value));
    } else {
        // The helper's next message comes when the program ends: a wait with
        // a guard. The program stays a zombie until the helper tells, so
        // its pid is its own until then.
        const pid_t program = report.value;
        bool ended = false;
        const double deadline = Now() + guardSeconds;
        for (;;) {
            const double left = deadline - Now();
            if (left <= 0) break;
            struct pollfd pfd = {fds[0], POLLIN, 0};
            const int ready = poll(&pfd, 1, int(left * 1000) + 1);
            if (ready > 0) {
                ended = true;
                break;
            }
            if (ready < 0 && errno != EINTR) break;
        }
        if (!ended) kill(program, SIGKILL);
        if (!Hear(fds[0], report) || report.kind != RunReport::kEnded || report.value == -1) {
            ReportRunFailure(argv[0], "ended, but its status could not be read");
        } else if (!ended) {
            ReportRunFailure(argv[0], "still ran after the guard time and was ended");
        } else if (WIFSIGNALED(report.value)) {
            ReportRunFailure(argv[0], "died of signal " + std::to_string(WTERMSIG(report.value)));
        } else if (WIFEXITED(report.value)) {
            result = WEXITSTATUS(report.value);
        }
    }
    close(fds[0]);
    if (helper > 0) {
        while (waitpid(helper, nullptr, __WALL) < 0 && errno == EINTR) {
        }
    }
    return result;
}

} // namespace xptest

namespace xptest {

ScreenPoint ScreenPointOf(NSView* view, NSPoint point) {
    ScreenPoint at;
    NSWindow* window = [view window];
    if (window == nil) return at;
    const NSPoint onScreen = [window convertBaseToScreen:[view convertPoint:point toView:nil]];
    NSScreen* screen = [window screen] != nil ? [window screen] : [NSScreen mainScreen];
    at.x = static_cast<int>(onScreen.x);
    at.y = static_cast<int>(NSHeight([screen frame]) - onScreen.y);
    return at;
}

ScreenPoint ScreenPointOf(NSView* view) {
    const NSRect bounds = [view bounds];
    return ScreenPointOf(view, NSMakePoint(NSMidX(bounds), NSMidY(bounds)));
}

unsigned long DeviceOf(NSWindow* window) {
    if (window == nil || [window windowNumber] <= 0) return 0;
    GSDisplayServer* server = GSServerForWindow(window);
    if (server == nil) return 0;
    return reinterpret_cast<unsigned long>([server windowDevice:static_cast<int>([window windowNumber])]);
}

bool Reaches(NSWindow* window, ScreenPoint point) {
    const Window device = DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    Window top = 0;
    int x = 0, y = 0;
    const bool on = XTranslateCoordinates(display, root, root, point.x, point.y, &x, &y, &top) != 0;
    const bool reaches = on && top != 0 && top == TopLevelFrameOf(display, device);
    XCloseDisplay(display);
    return reaches;
}

bool Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv) == 0;
}

std::vector<std::string> MovePointerArgs(ScreenPoint point) {
    bool there = false;
    if (Display* display = XOpenDisplay(nullptr)) {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        there = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask) &&
                rootX == point.x && rootY == point.y;
        XCloseDisplay(display);
    }
    if (there) return {};
    return {"mousemove", "--sync", std::to_string(point.x), std::to_string(point.y)};
}

bool ClickAt(ScreenPoint point, int button, int count, const std::vector<std::string>& keys) {
    std::vector<std::string> args = MovePointerArgs(point);
    for (const std::string& key : keys) args.insert(args.end(), {"keydown", key});
    args.insert(args.end(), {"click", "--repeat", std::to_string(count), "--delay", "80", std::to_string(button)});
    for (const std::string& key : keys) args.insert(args.end(), {"keyup", key});
    return Xdotool(args);
}

namespace {

// How often the script looks at its step's condition.
constexpr double kScriptTurnSeconds = 0.02;

} // namespace

EventScript& EventScript::Then(const std::string& what, std::function<bool()> ready, std::function<bool()> act) {
    m_steps.push_back({what, std::move(ready), std::move(act)});
    return *this;
}

namespace {

// Ends what a failed script may have left running: a modal session, and the
// tracking of a menu or a control, which two clicks far outside every
// control end (posted to the application's queue: a click on the screen
// outside the application's windows would not reach a control's tracking).
void EndWhatStillRuns() {
    if ([NSApp modalWindow] != nil) StopModal(kModalGuardCode);
    NSWindow* window = [NSApp keyWindow];
    if (window == nil && [[NSApp windows] count] > 0) window = [[NSApp windows] objectAtIndex:0];
    for (int i = 0; i < 2; ++i) {
        for (NSEventType type : {NSLeftMouseDown, NSLeftMouseUp}) {
            [NSApp postEvent:[NSEvent mouseEventWithType:type
                                                location:NSMakePoint(-10000, -10000)
                                           modifierFlags:0
                                               timestamp:0
                                            windowNumber:[window windowNumber]
                                                 context:[window graphicsContext]
                                             eventNumber:0
                                              clickCount:1
                                                pressure:1.0f]
                     atStart:NO];
        }
    }
}

} // namespace

void EventScript::Turn() {
    // After a failure each turn ends the modal session it runs in, until
    // none is left (a dialog may run inside another).
    if (m_done) {
        if (!m_failure.empty() && [NSApp modalWindow] != nil) StopModal(kModalGuardCode);
        return;
    }
    // An action does not run loops of its own; a turn inside one would find
    // the script where it was.
    if (m_busy) return;
    m_busy = true;
    if (m_next >= m_steps.size()) {
        m_done = true;
    } else if (m_steps[m_next].ready()) {
        const Step& step = m_steps[m_next];
        if (step.act && !step.act()) {
            m_failure = "\"" + step.what + "\": its action could not be carried out";
        } else {
            ++m_next;
            m_since = Now();
            m_done = m_next >= m_steps.size();
        }
    } else if (Now() - m_since > m_guard) {
        m_failure = "\"" + m_steps[m_next].what + "\": its condition did not come";
    }
    // The loop the script is in (if any) is ended from inside, or the wait
    // in Run() would never get back.
    if (!m_failure.empty()) {
        m_done = true;
        fprintf(stderr, "EventScript: %s\n", m_failure.c_str());
        EndWhatStillRuns();
    }
    m_busy = false;
}

bool EventScript::Run(double guardSeconds) {
    m_next = 0;
    m_done = m_steps.empty();
    m_failure.clear();
    m_guard = guardSeconds;
    m_since = Now();
    XpTestScriptTimer* target = [[[XpTestScriptTimer alloc] initWithScript:this] autorelease];
    NSTimer* timer = [NSTimer timerWithTimeInterval:kScriptTurnSeconds
                                             target:target
                                           selector:@selector(fire:)
                                           userInfo:nil
                                            repeats:YES];
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
        [loop addTimer:timer forMode:mode];
    // Each step has its own guard; this one only ends a wait that outlives
    // all of them.
    const bool ended = RunUntil([&] { return m_done; }, nil, guardSeconds * static_cast<double>(m_steps.size() + 1));
    [timer invalidate];
    if (!ended && m_failure.empty()) {
        m_failure = "the script did not end";
        EndWhatStillRuns();
    }
    DrainEvents();
    return m_failure.empty();
}

} // namespace xptest
