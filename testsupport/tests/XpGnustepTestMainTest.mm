// The GoogleTest main of GNUstep programs: an Objective-C exception that
// ends a test is named, with its reason, before the test's failure; a test
// that hangs ends the program after the hang guard's limit, named, with the
// stacks of its threads. The failing tests run in a child process of this
// program (they are disabled here, so the program's own run stays green).
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// ---- Run only in the child, one at a time ----

constexpr char kChildSuite[] = "XpGnustepTestMainChild";

class XpGnustepTestMainChild : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (std::strcmp(name, "DISABLED_RaisesInSetUp") == 0)
            [NSException raise:@"XpChildSetUpException" format:@"raised in %s", "SetUp"];
    }
};

TEST_F(XpGnustepTestMainChild, DISABLED_RaisesInTheBody) {
    [NSException raise:NSInvalidArgumentException format:@"deliberately raised in the body, %d", 7];
}

TEST_F(XpGnustepTestMainChild, DISABLED_RaisesInSetUp) {}

// The unknown exception is a C++ one: the Objective-C exception caught
// before it is not named.
TEST_F(XpGnustepTestMainChild, DISABLED_ThrowsAnIntAfterACaughtObjectiveCException) {
    try {
        [NSException raise:@"XpChildCaughtException" format:@"caught in the body"];
    } catch (...) {
    }
    throw 42;
}

// Waits for a wake-up that never comes: what a deadlock looks like from
// its thread. Not inlined, so that its name is on the stack gdb prints.
[[gnu::noinline]] void XpChildWaitsForEver() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) never.wait(lock);
}

TEST_F(XpGnustepTestMainChild, DISABLED_HangsInTheBody) { XpChildWaitsForEver(); }

// Prints how many threads the process has while the test runs.
TEST_F(XpGnustepTestMainChild, DISABLED_CountsItsThreads) {
    int threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) threads += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    std::printf("threads: %d\n", threads);
}

// ---- The parent ----

struct ChildRun {
    int status = -1;  // the wait status
    std::string output;
};

// Runs this program with one disabled child test, its standard output and
// error read through a pipe; `setting` ("NAME=value"), when given, is added
// to its environment.
ChildRun RunChildTest(const char* test, const char* setting = nullptr) {
    ChildRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const std::string filter = std::string("--gtest_filter=") + kChildSuite + "." + test;
    std::vector<std::string> argv = {"/proc/self/exe", filter, "--gtest_also_run_disabled_tests"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    std::string extra = setting != nullptr ? setting : "";
    if (!extra.empty()) environment.push_back(&extra[0]);
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            run.output.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        pid_t waited;
        do {
            waited = waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited == pid) run.status = status;
    }
    close(fds[0]);
    return run;
}

TEST(XpGnustepTestMain, AnObjectiveCExceptionEndingATestIsNamedBeforeTheTestFails) {
    struct Case {
        const char* test;
        const char* where;     // GoogleTest's place in its message
        const char* named;     // the line naming the exception; nullptr: none
        const char* unnamed;   // a name that must not be printed
    } const cases[] = {
        {"DISABLED_RaisesInTheBody", "the test body",
         "The unknown exception is the Objective-C exception NSInvalidArgumentException: deliberately raised in "
         "the body, 7\n",
         nullptr},
        {"DISABLED_RaisesInSetUp", "SetUp()",
         "The unknown exception is the Objective-C exception XpChildSetUpException: raised in SetUp\n", nullptr},
        {"DISABLED_ThrowsAnIntAfterACaughtObjectiveCException", "the test body", nullptr, "XpChildCaughtException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test);
        const ChildRun run = RunChildTest(c.test);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
        EXPECT_EQ(1, WEXITSTATUS(run.status)) << run.output;
        const std::string unknown = std::string("Unknown C++ exception thrown in ") + c.where + ".";
        EXPECT_NE(std::string::npos, run.output.find(unknown)) << run.output;
        const size_t failed = run.output.find(std::string("[  FAILED  ] ") + kChildSuite + "." + c.test + " (");
        EXPECT_NE(std::string::npos, failed) << run.output;
        if (c.named != nullptr) {
            const size_t named = run.output.find(c.named);
            EXPECT_NE(std::string::npos, named) << run.output;
            EXPECT_LT(named, failed) << run.output;
        } else {
            EXPECT_EQ(std::string::npos, run.output.find("The unknown exception")) << run.output;
        }
        if (c.unnamed != nullptr) {
            EXPECT_EQ(std::string::npos, run.output.find(c.unnamed)) << run.output;
        }
    }
}

TEST(XpGnustepTestMain, AHungTestEndsTheProgramNamedWithTheStacksOfItsThreads) {
    const ChildRun run = RunChildTest("DISABLED_HangsInTheBody", "XP_TEST_HANG_SECONDS=1");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status << "\n" << run.output;
    EXPECT_EQ(SIGABRT, WTERMSIG(run.status)) << run.output;
    const std::string test = std::string(kChildSuite) + ".DISABLED_HangsInTheBody";
    EXPECT_NE(std::string::npos, run.output.find("hang guard: " + test + " still running after 1 s")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("hang guard: " + test + " hangs; the program ends here"))
        << run.output;
    // gdb is one of the packages the test command installs: the stacks
    // show where the test waits.
    EXPECT_NE(std::string::npos, run.output.find("XpChildWaitsForEver")) << run.output;
}

// The guard adds no thread to the process: a test may fork a child that
// starts threads, which ThreadSanitizer refuses in the child of a process
// with more than one.
TEST(XpGnustepTestMain, TheHangGuardAddsNoThreadToTheProcess) {
    const ChildRun run = RunChildTest("DISABLED_CountsItsThreads", "XP_TEST_HANG_SECONDS=300");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status << "\n" << run.output;
    EXPECT_EQ(0, WEXITSTATUS(run.status)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("threads: 1\n")) << run.output;
}

} // namespace
