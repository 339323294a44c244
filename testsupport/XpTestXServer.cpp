// Private Xvfb for tests: started with -displayfd so the display number comes
// back through a pipe, ended with SIGTERM (or by the kernel when the thread
// that started it ends first, so an aborted test leaves no server behind).
//
// With -displayfd Xvfb takes the lowest display number whose sockets it can
// bind, so servers of processes started at once never share one; on its way
// it prints two lines for every number another server holds. Its output goes
// to a file of its own and is shown only when it could not start.
//
// The window manager on it is started the same way and reports through a
// FIFO once it manages the screen.
#include "XpTestXServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xptest {

namespace {
// How long Xvfb may take to report its display number, and the window
// manager to report that it runs: it only ends a hang (a loaded machine
// takes seconds, the keyboard map compiled first).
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

// The window manager's configuration is the one a user of this system has:
// the openbox package's own, as installed, with all its key and mouse
// bindings (Alt with a click or drag moves and resizes a window, Alt with the
// wheel changes the desktop, Alt-F4 closes), so a test meets the keys a user
// meets. Its focus (click to focus, new windows focused), placement, theme
// (Clearlooks, its own fonts named) and four desktops are kept as they are;
// nothing in it depends on the machine but the fonts the theme's names find.
// It is copied into the private folder and named on openbox's command
// line, so a user's own openbox settings file never reaches a test.
const char kStockOpenboxConfiguration[] = "/etc/xdg/openbox/rc.xml";

// The path of a program found in PATH; empty when there is none.
std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

// Starts argv (argv[0] a path) as a child that gets SIGTERM when the calling
// thread ends, with `env` as its environment (null: this process's own),
// keeping `keepFd` (-1: none) open across exec and writing its stderr into
// `errorFd` (-1: this process's). Everything the child needs is prepared
// before fork(): only async-signal-safe calls run in it. -1 when fork()
// failed.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::vector<std::string>* env, int keepFd,
                 int errorFd = -1) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> vars;
    if (env != nullptr) {
        for (const std::string& v : *env) vars.push_back(const_cast<char*>(v.c_str()));
        vars.push_back(nullptr);
    }
    char** childEnv = env != nullptr ? vars.data() : environ;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        if (errorFd >= 0) dup2(errorFd, STDERR_FILENO);
        execve(args[0], args.data(), childEnv);
        _exit(127);
    }
    return pid;
}

// Ends a child: SIGTERM, then waits for it.
void EndChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// This process's environment with these variables set (NAME=value each).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** v = environ; v != nullptr && *v != nullptr; ++v) {
        const std::string entry = *v;
        bool replaced = false;
        for (const std::string& o : overrides)
            if (entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

} // namespace

PrivateXServer::PrivateXServer(int width, int height, int depth) {
    const char* old = std::getenv("DISPLAY");
    m_hadDisplay = old != nullptr;
    if (old) m_oldDisplay = old;
    if (width <= 0 || height <= 0 || depth <= 0) return;
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const int output = OpenOutputFile();
    // -r: no key repeat. A test's key press is one key, even when the press
    // and its release reach a loaded server far apart. The write end of the
    // pipe stays open across exec: it is how the display number comes back.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const pid_t pid = SpawnChild({xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-r",
                                  "-screen", "0", screen},
                                 nullptr, fds[1], output);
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
    EndWindowManager();
    EndChild(m_pid);
    if (m_hadDisplay) {
        setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

namespace {

// The shared server's size, and whether it has started.
int s_sharedWidth = PrivateXServer::kDefaultWidth;
int s_sharedHeight = PrivateXServer::kDefaultHeight;
bool s_sharedStarted = false;

} // namespace

bool PrivateXServer::UseSharedSize(int width, int height) {
    if (s_sharedStarted) return width == s_sharedWidth && height == s_sharedHeight;
    s_sharedWidth = width;
    s_sharedHeight = height;
    return true;
}

PrivateXServer& PrivateXServer::Shared() {
    s_sharedStarted = true;
    static PrivateXServer server(s_sharedWidth, s_sharedHeight);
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

bool PrivateXServer::WindowManagerRunning() const {
    if (m_wmPid <= 0) return false;
    // Asked without reaping: the process is ended and waited for only once.
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(m_wmPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool PrivateXServer::StartWindowManager() {
    if (m_wmPid > 0) return WindowManagerRunning();
    if (!Running()) return false;
    const std::string openbox = FindProgram("openbox");
    if (openbox.empty()) return false;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/xp-wm.XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) return false;
    m_wmFolder = folder.data();
    const std::string configuration = m_wmFolder + "/rc.xml";
    const std::string ready = m_wmFolder + "/ready";
    {
        std::ifstream in(kStockOpenboxConfiguration, std::ios::binary);
        std::ofstream out(configuration, std::ios::binary);
        if (!in || !(out << in.rdbuf()) || !out.flush()) {
            EndWindowManager();
            return false;
        }
    }
    // Openbox runs its start-up command once it manages the screen; the
    // command writes a line into this FIFO. The command line is parsed as a
    // shell would quote it: the path goes in single quotes.
    if (m_wmFolder.find('\'') != std::string::npos || mkfifo(ready.c_str(), 0600) != 0) {
        EndWindowManager();
        return false;
    }
    const int readyFd = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (readyFd < 0) {
        EndWindowManager();
        return false;
    }
    const std::string startup = "sh -c 'echo ready > \"$0\"' '" + ready + "'";
    // Its settings and caches stay in the private folder.
    const std::vector<std::string> env = EnvironmentWith(
        {"DISPLAY=" + m_display, "XDG_CONFIG_HOME=" + m_wmFolder, "XDG_CACHE_HOME=" + m_wmFolder});
    const pid_t pid =
        SpawnChild({openbox, "--sm-disable", "--config-file", configuration, "--startup", startup}, &env, -1);
    if (pid < 0) {
        close(readyFd);
        EndWindowManager();
        return false;
    }
    m_wmPid = pid;
    // Ready when the line arrives; failed when openbox ends first or the
    // time is up.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool started = false;
    for (;;) {
        struct pollfd fds[2] = {{readyFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        const int events = poll(fds, pidFd >= 0 ? 2 : 1, kStartTimeoutMs);
        if (events < 0 && errno == EINTR) continue;
        if (events <= 0 || (fds[1].revents & POLLIN) != 0) break;
        char line[16];
        const ssize_t n = read(readyFd, line, sizeof line);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        started = n > 0;
        break;
    }
    if (pidFd >= 0) close(pidFd);
    close(readyFd);
    if (!started) EndWindowManager();
    return started;
}

void PrivateXServer::EndWindowManager() {
    EndChild(m_wmPid);
    m_wmPid = -1;
    if (!m_wmFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_wmFolder, ignored);
        m_wmFolder.clear();
    }
}

namespace {

int IgnoreWindowErrors(Display*, XErrorEvent*) { return 0; }

} // namespace

unsigned long TopLevelFrameOf(void* connection, unsigned long window) {
    Display* display = static_cast<Display*>(connection);
    if (display == nullptr) return 0;
    XErrorHandler previous = XSetErrorHandler(IgnoreWindowErrors);
    Window frame = 0;
    for (Window current = window; current != 0;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        if (parent == root) frame = current;
        current = parent == root ? 0 : parent;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return frame;
}

namespace {

// Every item of the property when it has this type (any, with
// AnyPropertyType) and format; nullptr data otherwise. The reply is freed
// with the object.
class PropertyReply {
public:
    PropertyReply(Display* display, Window window, const char* property, Atom type, int format) {
        if (display == nullptr || window == 0 || property == nullptr) return;
        // More than any property a test reads holds; the server sends what
        // there is.
        constexpr long kAllItems = 1L << 24;
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long after = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, kAllItems, False, type,
                               &actualType, &actualFormat, &m_items, &after, &m_data) != Success ||
            m_data == nullptr || actualFormat != format || (type != AnyPropertyType && actualType != type)) {
            m_items = 0;
        }
    }
    ~PropertyReply() {
        if (m_data != nullptr) XFree(m_data);
    }
    PropertyReply(const PropertyReply&) = delete;
    PropertyReply& operator=(const PropertyReply&) = delete;

    unsigned long Items() const { return m_items; }
    const unsigned char* Data() const { return m_data; }

private:
    unsigned char* m_data = nullptr;
    unsigned long m_items = 0;
};

} // namespace

std::vector<long> PropertyItems32(void* connection, unsigned long window, const char* property, unsigned long type) {
    const PropertyReply reply(static_cast<Display*>(connection), window, property, type, 32);
    // Format 32 comes as longs, one item each.
    const long* items = reinterpret_cast<const long*>(reply.Data());
    return reply.Items() == 0 ? std::vector<long>() : std::vector<long>(items, items + reply.Items());
}

std::vector<std::string> AtomNamesOf(void* connection, unsigned long window, const char* property) {
    Display* display = static_cast<Display*>(connection);
    std::vector<std::string> names;
    for (long atom : PropertyItems32(display, window, property, XA_ATOM)) {
        char* name = XGetAtomName(display, static_cast<Atom>(atom));
        if (name == nullptr) continue;
        names.push_back(name);
        XFree(name);
    }
    return names;
}

std::string PropertyText(void* connection, unsigned long window, const char* property) {
    const PropertyReply reply(static_cast<Display*>(connection), window, property, AnyPropertyType, 8);
    if (reply.Items() == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(reply.Data()), reply.Items());
}

} // namespace xptest
