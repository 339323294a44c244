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

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

extern "C" char** environ;

// Prints the stack of every thread of this process on standard error, by
// gdb when it is on the PATH (itself limited to two minutes).
void PrintEveryThreadsStack() {
    // Where the kernel lets only a process's ancestors trace it, this
    // process lets its own gdb in.
    (void)prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(getpid());
    const char* argv[] = {"timeout", "120", "gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "thread apply all bt",
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = -1;
    const int spawned =
        posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "hang guard: no stacks (gdb could not be started: %s)\n", std::strerror(spawned));
        return;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

class HangGuard : public ::testing::EmptyTestEventListener {
public:
    explicit HangGuard(std::chrono::seconds limit) : m_limit(limit) {}

    void OnTestStart(const ::testing::TestInfo& test) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_test = std::string(test.test_suite_name()) + "." + test.name();
            m_deadline = std::chrono::steady_clock::now() + m_limit;
            m_armed = true;
        }
        m_changed.notify_all();
        if (!m_watcher.joinable()) m_watcher = std::thread(&HangGuard::Watch, this);
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_armed = false;
        }
        m_changed.notify_all();
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_watcher.joinable()) m_watcher.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            if (!m_armed) {
                m_changed.wait(lock);
                continue;
            }
            // Woken early by the test's end or the next test's start: the
            // state is looked at again.
            m_changed.wait_until(lock, m_deadline);
            if (m_stopping || !m_armed || std::chrono::steady_clock::now() < m_deadline) continue;
            const std::string test = m_test;
            lock.unlock();
            std::fflush(stdout);
            std::fprintf(stderr, "hang guard: %s still running after %lld s; the stacks of its threads:\n",
                         test.c_str(), static_cast<long long>(m_limit.count()));
            std::fflush(stderr);
            PrintEveryThreadsStack();
            std::fprintf(stderr, "hang guard: %s hangs; the program ends here\n", test.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_stopping = false;
    std::string m_test;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_watcher;
};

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
    if (const long limit = HangLimitSeconds()) listeners.Append(new HangGuard(std::chrono::seconds(limit)));
    return RUN_ALL_TESTS();
}
