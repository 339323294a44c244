// The helper-program runner of the GUI test kit: the program's exit status,
// kept even while another part of the process collects every ended child
// (as GNUstep's NSTask does from any thread's run loop), and its ending
// after the guard time.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "XpTestApplication.h"

namespace {

// Collects every ended child of the process as soon as it ends, while it
// lives, as GNUstep's NSTask does once used (there from a run loop, after
// the signal of a child's end). A child of its own, which ends when the
// collector does, keeps its wait blocked in between.
class ChildCollector {
public:
    ChildCollector() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        m_own = fork();
        if (m_own == 0) {
            // Waits until the collector closes its end (or ends).
            close(fds[1]);
            char byte;
            while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(fds[0]);
        m_ownEnd = fds[1];
        if (m_own > 0) m_thread = std::thread([this] { Run(); });
    }
    ~ChildCollector() {
        if (m_ownEnd >= 0) close(m_ownEnd);
        if (m_thread.joinable()) m_thread.join();
    }
    ChildCollector(const ChildCollector&) = delete;
    ChildCollector& operator=(const ChildCollector&) = delete;

    bool Collecting() const { return m_thread.joinable(); }
    // Children collected other than its own.
    int Collected() const { return m_collected; }

private:
    void Run() {
        for (;;) {
            const pid_t ended = waitpid(-1, nullptr, 0);
            if (ended == m_own) return;
            if (ended > 0) {
                ++m_collected;
            } else if (errno != EINTR) {
                return;
            }
        }
    }

    pid_t m_own = -1;
    int m_ownEnd = -1;
    std::atomic<int> m_collected{0};
    std::thread m_thread;
};

TEST(XpRunProgram, TheStatusIsKeptWhileTheProcessCollectsEveryEndedChild) {
    ChildCollector collector;
    ASSERT_TRUE(collector.Collecting());
    for (int i = 0; i < 20; ++i) {
        const int code = 1 + i % 5;
        EXPECT_EQ(code, xptest::RunProgram({"sh", "-c", "exit " + std::to_string(code)})) << i;
    }
    // The programs were never children the collector could take.
    EXPECT_EQ(0, collector.Collected());
}

TEST(XpRunProgram, StatusesAndFailuresToStart) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int status;
    } const cases[] = {
        {"success", {"true"}, 0},
        {"an exit status", {"sh", "-c", "exit 42"}, 42},
        {"a path with a slash", {"/bin/sh", "-c", "exit 3"}, 3},
        // Each argument reaches the program as it is, no shell between.
        {"arguments verbatim", {"sh", "-c", "test \"$1\" = 'a \"b\" $c;'", "sh", "a \"b\" $c;"}, 0},
        {"died of a signal", {"sh", "-c", "kill -KILL $$"}, -1},
        {"not found in PATH", {"xp-no-such-program"}, -1},
        {"no such path", {"/nonexistent/xp-program"}, -1},
        {"not executable", {"/etc/hostname"}, -1},
        {"no argument vector", {}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, xptest::RunProgram(c.argv)) << c.what;
}

TEST(XpRunProgram, AProgramStillRunningAfterTheGuardIsEnded) {
    // The program inherits the write end of a pipe: the read end sees its
    // end once the program (whether it got as far as sleeping or not) and
    // everything else holding that end are gone.
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    ASSERT_EQ(0, fcntl(fds[1], F_SETFD, 0));
    EXPECT_EQ(-1, xptest::RunProgram({"sleep", "300"}, 0.5));
    close(fds[1]);
    struct pollfd pfd = {fds[0], POLLIN, 0};
    int ready;
    do {
        ready = poll(&pfd, 1, static_cast<int>(xptest::kGuardSeconds * 1000));
    } while (ready < 0 && errno == EINTR);
    EXPECT_EQ(1, ready);
    char byte;
    EXPECT_EQ(0, read(fds[0], &byte, 1));
    close(fds[0]);
}

} // namespace
