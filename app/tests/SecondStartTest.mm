// Starting the program while a copy of it runs, with the real program in
// processes of their own under the window manager, as a user starts it
// again from a menu or a file manager: the later start hands the names it
// was given to the running copy, which opens them and comes to the front,
// and ends without a window of its own; a copy that was killed blocks no
// later start; copies that share the settings or the cache are one, copies
// that share nothing run side by side.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZfFrameworkTestKit.h"
#include "XpPathUtil.h"
#include "XpTestApplication.h"
#include "XpTestSupport.h"
#include "XpTestXServer.h"
#include "ZmTestKit.h"
#include "ZmTestPaths.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

// How long a copy may take to show its browser or to end (a sanitized
// program on a loaded machine starts slowly); only ends a hang.
constexpr double kProgramGuardSeconds = 240.0;

// Where a copy keeps what it writes: its settings folder ($XDG_CONFIG_HOME),
// its temporary folder (the thumbnail cache's) and GNUstep's user defaults
// (named by the GNUstep configuration file the start is given).
class CopyPlace {
public:
    CopyPlace() {
        for (const char* folder : {"config", "tmp", "GNUstep", "GNUstep/Defaults"}) {
            EXPECT_EQ(0, mkdir(m_dir.file(folder).c_str(), 0700)) << folder;
        }
        // The system's configuration, with the user's folders here.
        const char* current = std::getenv("GNUSTEP_CONFIG_FILE");
        std::ifstream in(current != nullptr ? current : "/etc/GNUstep/GNUstep.conf");
        std::ofstream out(m_dir.file("GNUstep.conf"));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("GNUSTEP_USER_DEFAULTS_DIR=", 0) != 0 && line.rfind("GNUSTEP_USER_DIR=", 0) != 0)
                out << line << "\n";
        }
        out << "GNUSTEP_USER_DEFAULTS_DIR=" << Defaults() << "\nGNUSTEP_USER_DIR=" << m_dir.file("GNUstep") << "\n";
    }
    std::string Config() const { return m_dir.file("config"); }
    std::string Temporary() const { return m_dir.file("tmp"); }
    std::string GnustepConf() const { return m_dir.file("GNUstep.conf"); }
    std::string Defaults() const { return m_dir.file("GNUstep/Defaults"); }

private:
    xptest::TempDir m_dir;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// The variables that put a start's settings, cache and defaults in these
// places.
Environment PlacedIn(const CopyPlace& config, const CopyPlace& temporary, const CopyPlace& defaults) {
    return {{"XDG_CONFIG_HOME", config.Config()},
            {"TEMP", temporary.Temporary()},
            {"TMP", temporary.Temporary()},
            {"TMPDIR", temporary.Temporary()},
            {"GNUSTEP_CONFIG_FILE", defaults.GnustepConf()}};
}
Environment PlacedIn(const CopyPlace& place) { return PlacedIn(place, place, place); }

// One start of the shipped program, a process of its own; ended (SIGKILL)
// when the object goes if it still runs. What it writes goes to a file.
// It has the test's environment with these variables set, and without the
// ones named unset.
class ProgramStart {
public:
    ProgramStart(const std::vector<std::string>& names, const Environment& environment,
                 const std::vector<std::string>& unset = {}) {
        std::vector<std::string> arguments = {std::string(ZM_BUNDLE_DIR) + "/Tervalon"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        // The search for image editors at a first start would look through
        // this machine's applications (and could ask a question).
        arguments.insert(arguments.end(), {"-CheckPhotoshop", "YES"});
        // Nor a hint at the first JPEG opened (it waits for an answer).
        arguments.insert(arguments.end(), {"-CheckFlags OpenJPEGFileAtFirst", "YES"});
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            bool replaced = false;
            for (const auto& entry : environment) replaced = replaced || text.rfind(entry.first + "=", 0) == 0;
            for (const std::string& name : unset) replaced = replaced || text.rfind(name + "=", 0) == 0;
            if (!replaced) variables.push_back(text);
        }
        for (const auto& entry : environment) variables.push_back(entry.first + "=" + entry.second);
        // In an address build the program runs without leak checking: its
        // GNUstep lets go of the placeholder objects it made at its first
        // use without freeing them as the process ends, which the checker
        // takes for leaks (the test programs make them with checking
        // paused; the program itself does not).
        for (std::string& variable : variables) {
            if (variable.rfind("ASAN_OPTIONS=", 0) == 0) variable += ":detect_leaks=0";
        }
        std::vector<char*> argv, envp;
        for (std::string& argument : arguments) argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        for (std::string& variable : variables) envp.push_back(&variable[0]);
        envp.push_back(nullptr);
        m_log = m_logDir.file("output");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramStart() {
        if (m_pid > 0 && !Ended()) {
            kill(m_pid, SIGKILL);
            (void)waitpid(m_pid, &m_status, 0);
        }
    }
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Ended() {
        if (m_pid <= 0) return true;
        if (!m_ended && waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_ended = true;
        return m_ended;
    }
    // The exit status once ended; -1 for a start that died of a signal.
    int ExitStatus() const { return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    void Kill() { kill(m_pid, SIGKILL); }
    std::string Output() const {
        const std::vector<unsigned char> bytes = xptest::ReadFile(m_log);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    xptest::TempDir m_logDir;
    std::string m_log;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_ended = false;
};

// The desktop as the window manager shows it, through a connection of the
// test's own.
class ManagedDesktop {
public:
    ManagedDesktop() = default;
    ~ManagedDesktop() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    ManagedDesktop(const ManagedDesktop&) = delete;
    ManagedDesktop& operator=(const ManagedDesktop&) = delete;

    // Connects once the X server runs; false when it cannot.
    bool Open() {
        if (m_display == nullptr) m_display = XOpenDisplay(nullptr);
        return m_display != nullptr;
    }
    Display* Connection() const { return m_display; }

    // The managed windows, bottom to top.
    std::vector<Window> Stacking() const { return Windows(DefaultRootWindow(m_display), "_NET_CLIENT_LIST_STACKING"); }
    Window Active() const {
        const std::vector<Window> active = Windows(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active.front();
    }
    // The process that made the window, as its group leader names it.
    long ProcessOf(Window window) const {
        long pid = Cardinal(window, "_NET_WM_PID");
        if (pid >= 0) return pid;
        IgnoredErrors ignored(m_display);
        XWMHints* hints = XGetWMHints(m_display, window);
        if (hints != nullptr) {
            if ((hints->flags & WindowGroupHint) != 0 && hints->window_group != 0)
                pid = Cardinal(hints->window_group, "_NET_WM_PID");
            XFree(hints);
        }
        return pid;
    }
    std::string NameOf(Window window) const {
        IgnoredErrors ignored(m_display);
        return xptest::PropertyText(m_display, window, "_NET_WM_NAME");
    }
    // The managed window of the process whose title holds the text; 0 when
    // there is none.
    Window WindowOf(pid_t pid, const std::string& title) const {
        for (Window window : Stacking()) {
            if (ProcessOf(window) == pid && NameOf(window).find(title) != std::string::npos) return window;
        }
        return 0;
    }
    bool HasWindow(pid_t pid) const { return WindowOf(pid, "") != 0; }
    // The managed windows of the process.
    std::set<Window> WindowsOf(pid_t pid) const {
        std::set<Window> windows;
        for (Window window : Stacking()) {
            if (ProcessOf(window) == pid) windows.insert(window);
        }
        return windows;
    }
    // The window's inside on the screen; false when it went.
    bool Frame(Window window, int* x, int* y, int* width, int* height) const {
        IgnoredErrors ignored(m_display);
        XWindowAttributes attributes;
        Window child = 0;
        if (XGetWindowAttributes(m_display, window, &attributes) == 0 ||
            XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, x, y, &child) == 0) {
            return false;
        }
        *width = attributes.width;
        *height = attributes.height;
        return true;
    }
    // Whether `upper` is stacked above `lower`.
    bool StackedAbove(Window upper, Window lower) const {
        const std::vector<Window> order = Stacking();
        long upperAt = -1, lowerAt = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] == upper) upperAt = static_cast<long>(i);
            if (order[i] == lower) lowerAt = static_cast<long>(i);
        }
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }

private:
    std::vector<Window> Windows(Window window, const char* property) const {
        std::vector<Window> windows;
        IgnoredErrors ignored(m_display);
        for (long item : xptest::PropertyItems32(m_display, window, property, XA_WINDOW))
            windows.push_back(static_cast<Window>(item));
        return windows;
    }
    // The first item of the window's cardinal property; -1 without one.
    long Cardinal(Window window, const char* property) const {
        IgnoredErrors ignored(m_display);
        const std::vector<long> values = xptest::PropertyItems32(m_display, window, property, XA_CARDINAL);
        return values.empty() ? -1 : values[0];
    }

    // Errors of a window that went while it was looked at are no fault.
    class IgnoredErrors {
    public:
        explicit IgnoredErrors(Display* display)
            : m_display(display), m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; })) {}
        ~IgnoredErrors() {
            XSync(m_display, False);
            XSetErrorHandler(m_previous);
        }
        IgnoredErrors(const IgnoredErrors&) = delete;
        IgnoredErrors& operator=(const IgnoredErrors&) = delete;

    private:
        Display* m_display;
        XErrorHandler m_previous;
    };

    Display* m_display = nullptr;
};

// Waits until the condition holds; false when the guard time passed first.
bool WaitUntil(const std::function<bool()>& condition, double guardSeconds = kProgramGuardSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(guardSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(20000);
    }
    return true;
}

class SecondStartGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xptest::PrivateXServer::Shared().Running());
        ASSERT_TRUE(xptest::PrivateXServer::Shared().StartWindowManager());
        ASSERT_TRUE(m_desktop.Open());
    }

    // Waits for the browser window of the copy: it has launched and serves
    // later starts.
    Window BrowserOf(ProgramStart& copy) {
        Window browser = 0;
        EXPECT_TRUE(WaitUntil([&] {
            browser = m_desktop.WindowOf(copy.Pid(), "Browser");
            return browser != 0 || copy.Ended();
        }));
        EXPECT_NE(0u, browser) << "the copy shows no browser; status " << copy.ExitStatus() << ", output:\n"
                               << copy.Output();
        return browser;
    }

    // The later start ends with status 0 and shows no window of its own.
    ::testing::AssertionResult HandedOver(ProgramStart& later) {
        bool ownWindow = false;
        if (!WaitUntil([&] {
                ownWindow = m_desktop.HasWindow(later.Pid());
                return ownWindow || later.Ended();
            })) {
            return ::testing::AssertionFailure() << "the later start neither ended nor showed a window";
        }
        if (ownWindow) {
            return ::testing::AssertionFailure()
                   << "the later start runs as a second copy on the same settings and cache (its window shows)";
        }
        if (later.ExitStatus() != 0) {
            return ::testing::AssertionFailure() << "the later start ended with status " << later.ExitStatus()
                                                 << ", output:\n"
                                                 << later.Output();
        }
        return ::testing::AssertionSuccess();
    }

    // The window is the active one.
    ::testing::AssertionResult ComesActive(Window window) {
        if (WaitUntil([&] { return m_desktop.Active() == window; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the active window is " << m_desktop.Active() << " ("
                                             << m_desktop.NameOf(m_desktop.Active()) << "), not " << window << " ("
                                             << m_desktop.NameOf(window) << ")";
    }

    ManagedDesktop m_desktop;
    xptest::TempDir m_files;
};

// A folder and a raw file named by a later start (from "~"): the running
// copy shows the folder in its browser and opens the file in its window,
// which comes to the front; the later start ends without a window. At its
// quit the copy stores the folder it showed.
TEST_F(SecondStartGui, NamesOfALaterStartOpenInTheRunningCopy) {
    CopyPlace place;
    const std::string folder = m_files.file("trip");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    ASSERT_TRUE(zmtest::WriteWjx(folder + "/frame.wjx"));

    ProgramStart running({}, PlacedIn(place));
    ASSERT_NE(0u, BrowserOf(running));
    // The later start names them from its home, a folder of its own: "~"
    // is $HOME there, not the account's home.
    Environment fromHome = PlacedIn(place);
    fromHome.push_back({"HOME", m_files.path()});
    ProgramStart later({"~/trip", "~/trip/frame.wjx"}, fromHome);
    ASSERT_TRUE(HandedOver(later));
    Window image = 0;
    EXPECT_TRUE(WaitUntil([&] { return (image = m_desktop.WindowOf(running.Pid(), "frame.wjx")) != 0; }))
        << running.Output();
    ASSERT_NE(0u, image);
    EXPECT_TRUE(ComesActive(image));

    // Control-Q to the active window quits the copy, which stores the
    // browser's folder as it closes the browser.
    ASSERT_TRUE(xptest::Xdotool({"key", "--clearmodifiers", "ctrl+q"}));
    ASSERT_TRUE(WaitUntil([&] { return running.Ended(); })) << "the copy did not quit";
    EXPECT_EQ(0, running.ExitStatus()) << running.Output();
    NSDictionary* defaults = [NSDictionary
        dictionaryWithContentsOfFile:[NSString stringWithUTF8String:(place.Defaults() + "/Tervalon.plist").c_str()]];
    NSArray* history = [defaults objectForKey:@"1.0/FileBrowser/History"];
    ASSERT_TRUE([history isKindOfClass:[NSArray class]] && [history count] > 0) << [[defaults description] UTF8String];
    EXPECT_EQ(folder, std::string(XpPathFromHFS(XpString([[history objectAtIndex:0] UTF8String])).c_str()));
}

// A later start without names brings the running copy's browser to the
// front, from behind another program's window that has the keyboard.
TEST_F(SecondStartGui, ALaterStartWithoutNamesBringsTheRunningCopyToTheFront) {
    CopyPlace place;
    ProgramStart running({}, PlacedIn(place));
    const Window browser = BrowserOf(running);
    ASSERT_NE(0u, browser);

    // Another program's window over the browser, with the keyboard.
    const zmtest::OtherProgramWindow other(0, 0, 1280, 1024);
    const Window cover = other.Id();
    ASSERT_NE(0u, cover);
    ASSERT_TRUE(ComesActive(cover));
    ASSERT_TRUE(m_desktop.StackedAbove(cover, browser));

    ProgramStart later({}, PlacedIn(place));
    ASSERT_TRUE(HandedOver(later));
    EXPECT_TRUE(ComesActive(browser));
    EXPECT_TRUE(m_desktop.StackedAbove(browser, cover));
}

// A copy killed outright leaves its lock files and its socket behind: the
// next start runs all the same, and a start after it hands over to it.
TEST_F(SecondStartGui, ACopyThatWasKilledBlocksNoLaterStart) {
    CopyPlace place;
    {
        ProgramStart killed({}, PlacedIn(place));
        ASSERT_NE(0u, BrowserOf(killed));
        // Killed once it has served a start, when its launch is done: a
        // copy killed while GNUstep holds its own lock of the port names
        // (taken as the application registers itself at launch) leaves
        // that lock behind, and GNUstep fails every start in the next 15
        // seconds with its exception panel, this program's or another's.
        ProgramStart served({}, PlacedIn(place));
        ASSERT_TRUE(HandedOver(served));
        killed.Kill();
        ASSERT_TRUE(WaitUntil([&] { return killed.Ended(); }));
    }
    ProgramStart next({}, PlacedIn(place));
    ASSERT_NE(0u, BrowserOf(next));
    EXPECT_FALSE(next.Ended());
    ProgramStart later({m_files.path()}, PlacedIn(place));
    ASSERT_TRUE(HandedOver(later));
    EXPECT_FALSE(next.Ended());
}

// Copies that would write the same settings folder, the same GNUstep
// defaults or the same cache are one: the later start hands over. A start
// that shares none of them is a copy of its own.
TEST_F(SecondStartGui, OnlyCopiesThatShareNothingRunSideBySide) {
    CopyPlace place, other;
    ProgramStart running({}, PlacedIn(place));
    ASSERT_NE(0u, BrowserOf(running));
    const struct Case {
        const char* what;
        Environment environment;
    } cases[] = {
        {"the settings folder shared", PlacedIn(place, other, other)},
        {"the cache's temporary folder shared", PlacedIn(other, place, other)},
        {"GNUstep's user defaults shared", PlacedIn(other, other, place)},
    };
    for (const Case& c : cases) {
        ProgramStart later({}, c.environment);
        EXPECT_TRUE(HandedOver(later)) << c.what;
    }
    ProgramStart apart({}, PlacedIn(other));
    EXPECT_NE(0u, BrowserOf(apart));
    EXPECT_FALSE(running.Ended());
}

// The variables for a start whose temporary folder variables are these
// (the settings and defaults in the place).
Environment WithTemporaryVariables(const CopyPlace& place, const std::string& tmpdir, const std::string& temp) {
    Environment environment = PlacedIn(place);
    for (auto& entry : environment) {
        if (entry.first == "TMPDIR") entry.second = tmpdir;
        if (entry.first == "TEMP" || entry.first == "TMP") entry.second = temp;
    }
    return environment;
}

// A later start hands its JPEG over to the running copy whatever its
// temporary folder's variables name: a TMPDIR that names no folder is
// passed over for TEMP, and a folder of a long path (its socket's path
// longer than a socket address takes) serves all the same.
TEST_F(SecondStartGui, AStartHandsOverWhateverTheTemporaryFolderVariablesName) {
    zftest::JpegFixture fixture;
    const std::string jpeg = m_files.file("handed.jpg");
    ASSERT_TRUE(zftest::WriteJpeg(jpeg, fixture));
    // A shared folder (as /tmp) whose path is 90 bytes long: the user's own
    // folder in it, and the socket's path in that, pass 107 bytes.
    std::string shared = m_files.file("shared");
    shared += std::string(90 - shared.size(), 'x');
    ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
    const std::string usersFolder = shared + "/GNUstepSecure" + std::to_string(geteuid());
    ASSERT_LT(107u, (usersFolder + "/.Tervalon.instance/socket").size());
    CopyPlace first, second;
    const struct Case {
        const char* what;
        Environment environment;
        std::string folder; // the temporary folder the copy uses
    } cases[] = {
        {"a TMPDIR that names no folder, a good TEMP",
         WithTemporaryVariables(first, m_files.file("missing"), first.Temporary()), first.Temporary()},
        {"a TMPDIR of 90 bytes", WithTemporaryVariables(second, shared, second.Temporary()), usersFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramStart running({}, c.environment);
        ASSERT_NE(0u, BrowserOf(running));
        // Its lock and its socket in that folder.
        EXPECT_TRUE(xptest::FileExists(c.folder + "/.Tervalon.lock"));
        EXPECT_TRUE(xptest::FileExists(c.folder + "/.Tervalon.instance/socket"));
        ProgramStart later({jpeg}, c.environment);
        ASSERT_TRUE(HandedOver(later));
        Window image = 0;
        EXPECT_TRUE(WaitUntil([&] { return (image = m_desktop.WindowOf(running.Pid(), "handed.jpg")) != 0; }))
            << running.Output();
        ASSERT_NE(0u, image);
        ASSERT_TRUE(ComesActive(image));
        ASSERT_TRUE(xptest::Xdotool({"key", "--clearmodifiers", "ctrl+q"}));
        ASSERT_TRUE(WaitUntil([&] { return running.Ended(); })) << "the copy did not quit";
    }
}

// The variables for a start whose TEMP names this folder (TMP the place's
// temporary folder), with TMPDIR the place's or, when `tmpdir` is false,
// none.
Environment WithTemp(const CopyPlace& place, const std::string& temp, bool tmpdir) {
    Environment environment;
    for (auto entry : PlacedIn(place)) {
        if (entry.first == "TEMP") entry.second = temp;
        if (entry.first != "TMPDIR" || tmpdir) environment.push_back(entry);
    }
    return environment;
}

// A start whose TEMP names a folder of a long path (95 bytes; the user's
// own, so GNUstep would keep its message ports right in it, where their
// paths would not fit a socket address): the copy starts all the same,
// GNUstep's temporary folder on TMP, and shows the JPEG it was given; its
// own temporary folder (its lock's) stays where it was (TMPDIR when set,
// else that TEMP); a later start hands its JPEG over to it. (A TMP of a
// long path too would put GNUstep's folder in the machine's /tmp, where the
// copy would share GNUstep's daemons with every other process of the
// machine: the program's choice of it is tested on its own.)
TEST_F(SecondStartGui, AStartWhoseTempNamesALongFolderShowsItsImageAndServes) {
    zftest::JpegFixture fixture;
    const std::string shown = m_files.file("shown.jpg"), handed = m_files.file("handed.jpg");
    ASSERT_TRUE(zftest::WriteJpeg(shown, fixture));
    ASSERT_TRUE(zftest::WriteJpeg(handed, fixture));
    std::string longFolder = m_files.file("long");
    longFolder += std::string(95 - longFolder.size(), 'a');
    ASSERT_EQ(0, mkdir(longFolder.c_str(), 0700));
    CopyPlace first, second;
    const struct Case {
        const char* what;
        Environment environment;
        std::vector<std::string> unset;
        std::string folder; // the temporary folder the copy uses
    } cases[] = {
        {"no TMPDIR", WithTemp(first, longFolder, false), {"TMPDIR"}, longFolder},
        {"a TMPDIR of its own", WithTemp(second, longFolder, true), {}, second.Temporary()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramStart running({shown}, c.environment, c.unset);
        Window image = 0;
        ASSERT_TRUE(WaitUntil([&] {
            image = m_desktop.WindowOf(running.Pid(), "shown.jpg");
            return image != 0 || running.Ended();
        }));
        ASSERT_NE(0u, image) << "the copy shows no image; status " << running.ExitStatus() << ", output:\n"
                             << running.Output();
        EXPECT_NE(std::string::npos, running.Output().find("$TEMP (" + longFolder + ") is passed over"))
            << running.Output();
        EXPECT_TRUE(xptest::FileExists(c.folder + "/.Tervalon.lock"));
        ProgramStart later({handed}, c.environment, c.unset);
        ASSERT_TRUE(HandedOver(later));
        Window other = 0;
        EXPECT_TRUE(WaitUntil([&] { return (other = m_desktop.WindowOf(running.Pid(), "handed.jpg")) != 0; }))
            << running.Output();
        ASSERT_NE(0u, other);
        ASSERT_TRUE(ComesActive(other));
        ASSERT_TRUE(xptest::Xdotool({"key", "--clearmodifiers", "ctrl+q"}));
        ASSERT_TRUE(WaitUntil([&] { return running.Ended(); })) << "the copy did not quit";
        EXPECT_EQ(0, running.ExitStatus()) << running.Output();
    }
}

// How many of the system's Unix sockets are bound at the path: the
// listening one and each connection it accepted.
size_t SocketsAt(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    size_t count = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0 &&
            line[line.size() - path.size() - 1] == ' ') {
            ++count;
        }
    }
    return count;
}

// A later start's JPEG arrives while the running copy asks whether to quit
// with an unsaved image; the user quits anyway. The JPEG is not lost: the
// later start, which the copy had not answered, runs as the program once
// the copy has ended and opens it.
TEST_F(SecondStartGui, NamesThatArriveWhileTheCopyQuitsAreOpened) {
    CopyPlace place;
    const std::string raw = m_files.file("edited.wjx");
    ASSERT_TRUE(zmtest::WriteWjx(raw));
    zftest::JpegFixture fixture;
    const std::string jpeg = m_files.file("arriving.jpg");
    ASSERT_TRUE(zftest::WriteJpeg(jpeg, fixture));

    ProgramStart running({raw}, PlacedIn(place));
    Window image = 0;
    ASSERT_TRUE(WaitUntil([&] { return (image = m_desktop.WindowOf(running.Pid(), "edited.wjx")) != 0; }))
        << running.Output();
    ASSERT_TRUE(ComesActive(image));
    // Rotated: the image has changes that are not saved (its title marks it).
    ASSERT_TRUE(xptest::Xdotool({"key", "--clearmodifiers", "ctrl+bracketleft"}));
    ASSERT_TRUE(WaitUntil([&] { return m_desktop.NameOf(image).find("*edited.wjx") != std::string::npos; }))
        << m_desktop.NameOf(image);

    // Control-Q: the question (a window of its own) asks whether to quit.
    const std::set<Window> before = m_desktop.WindowsOf(running.Pid());
    ASSERT_TRUE(xptest::Xdotool({"key", "--clearmodifiers", "ctrl+q"}));
    Window question = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (Window window : m_desktop.WindowsOf(running.Pid())) {
            if (before.count(window) == 0) question = window;
        }
        return question != 0;
    }));
    ASSERT_TRUE(ComesActive(question));

    // The later start, while the question is up; the copy takes its
    // connection (it serves later starts inside the question's session).
    const std::string socket = place.Temporary() + "/.Tervalon.instance/socket";
    ProgramStart later({jpeg}, PlacedIn(place));
    ASSERT_TRUE(WaitUntil([&] { return SocketsAt(socket) >= 2 || later.Ended(); }));
    EXPECT_FALSE(later.Ended()) << "the later start ended (status " << later.ExitStatus()
                                << ") while the copy asked whether to quit; output:\n"
                                << later.Output();

    // Quit Anyway: the question's first button, at its bottom left.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_desktop.Frame(question, &x, &y, &width, &height));
    ASSERT_TRUE(xptest::Xdotool({"mousemove", std::to_string(x + 40), std::to_string(y + height - 20), "click", "1"}));
    ASSERT_TRUE(WaitUntil([&] { return running.Ended(); })) << "the copy did not quit";
    EXPECT_EQ(0, running.ExitStatus()) << running.Output();

    Window opened = 0;
    EXPECT_TRUE(WaitUntil([&] {
        opened = m_desktop.WindowOf(later.Pid(), "arriving.jpg");
        return opened != 0 || later.Ended();
    }));
    EXPECT_NE(0u, opened) << "the JPEG did not open; the later start's status " << later.ExitStatus()
                          << ", output:\n"
                          << later.Output();
    if (opened != 0 && ComesActive(opened)) {
        ASSERT_TRUE(xptest::Xdotool({"key", "--clearmodifiers", "ctrl+q"}));
        EXPECT_TRUE(WaitUntil([&] { return later.Ended(); })) << "the later start did not quit";
        EXPECT_EQ(0, later.ExitStatus()) << later.Output();
    }
}

} // namespace
