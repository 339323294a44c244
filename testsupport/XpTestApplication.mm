// The GUI test application on the private X server: its one-time start, the
// event-serving waits and the helper-program runner.
#import <AppKit/AppKit.h>

#include "XpTestApplication.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#include "PlatformModalStop.h"
#include "XpAutoreleasePool.h"
#include "XpTestXServer.h"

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
    // Set after the application made its own (modal panel) handler.
    NSSetUncaughtExceptionHandler(&ExitOnUncaughtException);
    [NSApp finishLaunching];
    return NSApp;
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

int RunProgram(const std::vector<std::string>& argv, double guardSeconds) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    // The pidfd becomes readable when the child ends: a wait with a guard.
    int status = 0;
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    bool ended = pidfd < 0;  // without a pidfd, wait for the end without a guard
    if (pidfd >= 0) {
        const double deadline = Now() + guardSeconds;
        for (;;) {
            const double left = deadline - Now();
            if (left <= 0) break;
            struct pollfd pfd = {pidfd, POLLIN, 0};
            const int ready = poll(&pfd, 1, int(left * 1000) + 1);
            if (ready > 0) {
                ended = true;
                break;
            }
            if (ready < 0 && errno != EINTR) break;
        }
        close(pidfd);
    }
    if (!ended) kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace xptest
