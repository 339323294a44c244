// GoogleTest main for programs that touch GNUstep: the main thread is made
// known to the runtime first, GNUstep's process-wide objects are set up, and
// every test runs inside its own autorelease pool.
//
// An Objective-C exception that reaches GoogleTest (gcc cannot catch one in
// Objective-C++; GoogleTest's catch-all takes it) would be reported only as
// an "Unknown C++ exception". Every -[NSException raise] on the thread that
// runs the tests therefore keeps that exception, and when a test part fails
// with an unknown exception that is no C++ one, its name and reason are
// printed before the test's failure.
//
// A test still running after XP_TEST_HANG_SECONDS seconds (300 unless set;
// 0 turns the guard off) is taken for a hang: its name is printed, then the
// stack of every thread of the process (by gdb, when there is one), and the
// program aborts. CTest's limit covers a whole group of tests; this one ends
// a hung test within its own and shows what it waits for.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <objc/runtime.h>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "XpAutoreleasePool.h"
#include "XpGnustepSetUp.h"

namespace {

class PoolPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_pool.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_pool.reset(); }

private:
    std::optional<XpAutoreleasePool> m_pool;
};

// ---- The last exception raised on the test thread ----

// Only the thread that runs the tests keeps its exceptions: GoogleTest
// catches on that thread alone, and an exception kept for a thread that
// ends would never be let go.
thread_local bool t_keepsRaised = false;
// The last exception raised on the test thread (retained), or nil. Touched
// on that thread only.
NSException* g_lastRaised = nil;

using RaiseFunction = void (*)(id, SEL);
RaiseFunction g_originalRaise = nullptr;

void ForgetLastRaised() {
    [g_lastRaised release];
    g_lastRaised = nil;
}

// Takes the place of -[NSException raise]: keeps the exception, then raises
// it as GNUstep does.
void KeepAndRaise(id self, SEL command) {
    if (t_keepsRaised && self != g_lastRaised) {
        [self retain];
        ForgetLastRaised();
        g_lastRaised = self;
    }
    g_originalRaise(self, command);
}

void KeepRaisedExceptionsOfThisThread() {
    Method raise = class_getInstanceMethod([NSException class], @selector(raise));
    if (raise == nullptr) return;
    t_keepsRaised = true;
    // Through void (*)(), the type that converts to and from any other
    // function type without a warning.
    const IMP original =
        method_setImplementation(raise, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(&KeepAndRaise)));
    g_originalRaise = reinterpret_cast<RaiseFunction>(reinterpret_cast<void (*)()>(original));
}

// Names the Objective-C exception behind GoogleTest's "Unknown C++
// exception". GoogleTest reports that failure from inside its catch-all, so
// the exception being handled can still be asked about: the C++ runtime
// gives no pointer for a foreign (not C++) exception, and here the only
// foreign ones are Objective-C exceptions.
class ObjcExceptionReporter : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ForgetLastRaised(); }

    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        const std::string message = result.message();
        if (message.rfind("Unknown C++ exception thrown in ", 0) != 0) return;
        // A C++ exception of a type GoogleTest does not know.
        if (std::current_exception() != nullptr) return;
        if (g_lastRaised == nil) {
            std::printf("The unknown exception is not a C++ one, and no -[NSException raise] on this thread "
                        "announced it (an Objective-C @throw?)\n");
        } else {
            XpAutoreleasePool pool;
            NSString* reason = [g_lastRaised reason];
            std::printf("The unknown exception is the Objective-C exception %s: %s\n",
                        [[g_lastRaised name] UTF8String], reason != nil ? [reason UTF8String] : "(no reason)");
        }
        std::fflush(stdout);
    }

    void OnTestEnd(const ::testing::TestInfo&) override { ForgetLastRaised(); }
};


// ---- The hang guard ----
//
// A timer of the process, not a thread: a test may fork a child that starts
// threads (a test run as an unprivileged user), which ThreadSanitizer
// refuses in the child of a process that has more than one thread. When the
// timer fires, its signal's handler prints the test's name and every
// thread's stack, then aborts. What the handler uses is prepared when a test
// starts: it only writes, forks, runs gdb (through timeout, limited to two
// minutes), waits and aborts.

extern "C" char** environ;

// The hang guard's signal.
int HangSignal() { return SIGRTMIN; }

class HangGuard : public ::testing::EmptyTestEventListener {
public:
    // The guard, its timer and handler installed; nullptr when either could
    // not be set up (the tests then run unguarded, said on standard error).
    static HangGuard* Install(long seconds) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = &HangGuard::OnHang;
        sigemptyset(&action.sa_mask);
        timer_t timer;
        struct sigevent event;
        std::memset(&event, 0, sizeof event);
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = HangSignal();
        if (sigaction(HangSignal(), &action, nullptr) != 0 || timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
            std::fprintf(stderr, "hang guard: not set up (%s); tests run without it\n", std::strerror(errno));
            return nullptr;
        }
        s_guard = new HangGuard(seconds, timer);
        return s_guard;
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::snprintf(m_started, sizeof m_started, "hang guard: %s still running after %ld s; the stacks of its threads:\n",
                      name.c_str(), m_seconds);
        std::snprintf(m_ends, sizeof m_ends, "hang guard: %s hangs; the program ends here\n", name.c_str());
        Arm(m_seconds);
    }

    void OnTestEnd(const ::testing::TestInfo&) override { Arm(0); }

private:
    HangGuard(long seconds, timer_t timer) : m_seconds(seconds), m_timer(timer) {
        std::snprintf(m_pid, sizeof m_pid, "%ld", static_cast<long>(getpid()));
    }

    void Arm(long seconds) {
        struct itimerspec when;
        std::memset(&when, 0, sizeof when);
        when.it_value.tv_sec = seconds;
        (void)timer_settime(m_timer, 0, &when, nullptr);
    }

    static void Write(const char* text) {
        size_t left = std::strlen(text);
        while (left > 0) {
            const ssize_t written = write(STDERR_FILENO, text, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            text += written;
            left -= static_cast<size_t>(written);
        }
    }

    static void OnHang(int) {
        HangGuard* guard = s_guard;
        std::fflush(stdout);
        Write(guard->m_started);
        // Where the kernel lets only a process's ancestors trace it, this
        // process lets its own gdb in.
        (void)prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        char* const argv[] = {const_cast<char*>("timeout"), const_cast<char*>("120"), const_cast<char*>("gdb"),
                              const_cast<char*>("-batch"), const_cast<char*>("-nx"), const_cast<char*>("-p"),
                              guard->m_pid, const_cast<char*>("-ex"), const_cast<char*>("thread apply all bt"),
                              nullptr};
        const pid_t child = fork();
        if (child == 0) {
            (void)dup2(STDERR_FILENO, STDOUT_FILENO);
            execve("/usr/bin/timeout", argv, environ);
            _exit(127);
        }
        int status = 0;
        if (child < 0) {
            Write("hang guard: no stacks (no process for gdb)\n");
        } else {
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127) Write("hang guard: no stacks (gdb could not be run)\n");
        }
        Write(guard->m_ends);
        std::abort();
    }

    static HangGuard* s_guard;
    const long m_seconds;
    const timer_t m_timer;
    char m_pid[24] = {};
    char m_started[1024] = {};
    char m_ends[1024] = {};
};

HangGuard* HangGuard::s_guard = nullptr;

// The guard's limit from XP_TEST_HANG_SECONDS: 300 s unless set, 0 for none.
long HangLimitSeconds() {
    const char* text = std::getenv("XP_TEST_HANG_SECONDS");
    if (text == nullptr || *text == '\0') return 300;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    return end != nullptr && *end == '\0' && seconds >= 0 ? seconds : 300;
}

} // namespace

int main(int argc, char** argv) {
    XpAutoreleasePool pool;
    [NSThread currentThread];
    xptest::SetUpGnustepOnce();
    KeepRaisedExceptionsOfThisThread();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new PoolPerTest);
    listeners.Append(new ObjcExceptionReporter);
    if (const long limit = HangLimitSeconds()) {
        if (HangGuard* guard = HangGuard::Install(limit)) listeners.Append(guard);
    }
    return RUN_ALL_TESTS();
}
