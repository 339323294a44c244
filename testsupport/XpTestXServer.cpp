// Private Xvfb for tests: started with -displayfd so the display number comes
// back through a pipe, ended with SIGTERM (or by the kernel when the thread
// that started it ends first, so an aborted test leaves no server behind).
//
// With -displayfd Xvfb takes the lowest display number whose sockets it can
// bind, so servers of processes started at once never share one; on its way
// it prints two lines for every number another server holds. Its output goes
// to a file of its own and is shown only when it could not start.
#include "XpTestXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xptest {

namespace {
// How long Xvfb may take to report its display number: it only ends a
// hang (a loaded machine takes seconds, the keyboard map compiled first).
constexpr int kStartTimeoutMs = 120000;

// An unnamed file in $TMPDIR (or /tmp) for Xvfb's output; -1 when none.
int OpenOutputFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/xp-xvfb.XXXXXX";
    int fd = mkostemp(&path[0], O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

// Copies what Xvfb printed to stderr, for a server that did not start.
void ShowOutput(int fd) {
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(STDERR_FILENO, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;
            done += w;
        }
    }
}
} // namespace

PrivateXServer::PrivateXServer(int width, int height, int depth) {
    const char* old = std::getenv("DISPLAY");
    m_hadDisplay = old != nullptr;
    if (old) m_oldDisplay = old;
    if (width <= 0 || height <= 0 || depth <= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int output = OpenOutputFile();
    // Everything the child needs is prepared before fork(): only
    // async-signal-safe calls run in it.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        close(fds[0]);
        // The write end must survive exec: it is how the display number comes back.
        fcntl(fds[1], F_SETFD, 0);
        if (output >= 0) dup2(output, STDERR_FILENO);
        // -r: no key repeat. A test's key press is one key, even when the
        // press and its release reach a loaded server far apart.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-r", "-screen", "0",
               screen.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        if (output >= 0) close(output);
        return;
    }
    m_pid = pid;
    std::string number;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    for (;;) {
        int ready = poll(&pfd, 1, kStartTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
    } else {
        static const char kFailed[] = "PrivateXServer: Xvfb did not start; it printed:\n";
        (void)!write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
        ShowOutput(output);
    }
    if (output >= 0) close(output);
}

PrivateXServer::~PrivateXServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_hadDisplay) {
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

PrivateXServer& PrivateXServer::Shared() {
    static PrivateXServer server;
    if (server.Running()) setenv("DISPLAY", server.m_display.c_str(), 1);
    return server;
}

bool PrivateXServer::SetRootProperty(const char* name, const std::vector<unsigned char>& bytes, int format) {
    Display* dpy = XOpenDisplay(m_display.c_str());
    if (!dpy) return false;
    Atom atom = XInternAtom(dpy, name, False);
    XChangeProperty(dpy, DefaultRootWindow(dpy), atom, XA_CARDINAL, format, PropModeReplace, bytes.data(),
                    static_cast<int>(bytes.size() / static_cast<size_t>(format / 8)));
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return true;
}

bool PrivateXServer::SendClicks(int x, int y, int button, int clicks) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    bool ok = XTestQueryExtension(dpy, &event, &error, &major, &minor) &&
              XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    for (int i = 0; ok && i < clicks; ++i) {
        ok = XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, CurrentTime) &&
             XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return ok;
}

} // namespace xptest
