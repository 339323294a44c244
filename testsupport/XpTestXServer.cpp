// Private Xvfb per test: started with -displayfd so the display number comes
// back through a pipe, ended with SIGTERM.
#include "XpTestXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace xptest {

PrivateXServer::PrivateXServer() {
    const char* old = std::getenv("DISPLAY");
    m_hadDisplay = old != nullptr;
    if (old) m_oldDisplay = old;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "32x32x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    close(fds[1]);
    std::string number;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    while (pid > 0 && poll(&pfd, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
    }
}

PrivateXServer::~PrivateXServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_hadDisplay) {
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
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

} // namespace xptest
