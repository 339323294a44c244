// The program itself on a desktop with a window manager (openbox on the
// private X server, its stock configuration), each start a process of its
// own as the user starts it, driven through the X server only (xdotool,
// XTEST) and looked at as the window manager shows it: the browser window
// and the palettes stand where the user left them, start after start and
// close after close; Hide takes every window of the program off the screen
// (the window manager iconifies them, nothing of the program's own is left)
// and brings them back where they stood, and so does the title bar's
// minimise button for its window.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TiffEmitter.h"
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

const std::string kProgram = std::string(ZM_BUNDLE_DIR) + "/Tervalon";
// The defaults domain of the program (its process name).
NSString* const kDomain = @"Tervalon";

// A start of the program on a loaded machine (a sanitized build starts
// slowly); every other step.
constexpr double kStartGuardSeconds = 240.0;
constexpr double kStepGuardSeconds = 30.0;

double Now() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Looks at the condition until it holds; false when the guard time passed
// first.
bool WaitUntil(const std::function<bool()>& condition, double guardSeconds = kStepGuardSeconds) {
    const double deadline = Now() + guardSeconds;
    for (;;) {
        if (condition()) return true;
        if (Now() > deadline) return false;
        usleep(10 * 1000);
    }
}

// A rectangle on the X screen: top-left corner and size.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const Rect& other) const { return !(*this == other); }
    bool Empty() const { return width <= 0 || height <= 0; }
};

std::string Text(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
}

// The desktop as the X server and the window manager show it, through a
// connection of the test's own. Windows that go meanwhile are no fault.
class XDesktop : public zmtest::XConnection {
public:
    // Connects to the display DISPLAY names (once the private server runs).
    bool Connect() const { return Open() != nullptr; }

    // The windows the window manager manages (_NET_CLIENT_LIST).
    std::vector<Window> Clients() const {
        std::vector<Window> clients;
        for (long item : Items(DefaultRootWindow(Open()), "_NET_CLIENT_LIST", XA_WINDOW)) {
            clients.push_back(static_cast<Window>(item));
        }
        return clients;
    }

    // Whether the window is one of the program's (its WM_CLASS).
    bool OfProgram(Window window) const {
        XClassHint hint = {};
        if (XGetClassHint(Open(), window, &hint) == 0) return false;
        const bool ours = hint.res_name != nullptr && std::string(hint.res_name) == "Tervalon";
        if (hint.res_name != nullptr) XFree(hint.res_name);
        if (hint.res_class != nullptr) XFree(hint.res_class);
        return ours;
    }

    std::string Name(Window window) const { return xptest::PropertyText(Open(), window, "WM_NAME"); }

    // Whether the window's type (_NET_WM_WINDOW_TYPE) is _NET_WM_WINDOW_TYPE_<kind>.
    bool OfType(Window window, const std::string& kind) const {
        const Atom wanted = XInternAtom(Open(), ("_NET_WM_WINDOW_TYPE_" + kind).c_str(), False);
        for (long item : Items(window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
            if (static_cast<Atom>(item) == wanted) return true;
        }
        return false;
    }

    // The window's ICCCM state (NormalState, IconicState); WithdrawnState
    // when it has none.
    long State(Window window) const {
        const std::vector<long> state =
            Items(window, "WM_STATE", XInternAtom(Open(), "WM_STATE", False));
        return state.empty() ? WithdrawnState : state[0];
    }

    // The window manager's frame around the window (title bar and border
    // included), or the window itself when none frames it; empty while it is
    // not shown.
    Rect FrameOf(Window window) const {
        Rect rect;
        const Window top = static_cast<Window>(xptest::TopLevelFrameOf(Open(), window));
        XWindowAttributes attributes;
        if (top == 0 || XGetWindowAttributes(Open(), top, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return rect;
        }
        const int border = attributes.border_width;
        return Rect{attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border};
    }

    // Whether the window manager gives the window a frame larger than the
    // window (a title bar, a border).
    bool Decorated(Window window) const {
        XWindowAttributes attributes;
        const Rect frame = FrameOf(window);
        return !frame.Empty() && XGetWindowAttributes(Open(), window, &attributes) != 0 &&
               (frame.width > attributes.width || frame.height > attributes.height);
    }

    // The program's windows the screen shows, by X window, at their frames:
    // every managed window of the program not iconified, and every window of
    // its own on the screen's root.
    std::map<Window, Rect> Shown() const {
        std::map<Window, Rect> shown;
        for (Window client : Clients()) {
            if (!OfProgram(client) || State(client) == IconicState) continue;
            const Rect frame = FrameOf(client);
            if (!frame.Empty()) shown[client] = frame;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(Open(), DefaultRootWindow(Open()), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                if (!OfProgram(children[i]) || shown.count(children[i]) != 0) continue;
                const Rect frame = FrameOf(children[i]);
                if (!frame.Empty()) shown[children[i]] = frame;
            }
        }
        if (children != nullptr) XFree(children);
        return shown;
    }

    // The program's managed window of the normal type (a titled window:
    // the browser window, an image window) other than `other`; 0 when none.
    Window TitledWindow(Window other = 0) const {
        for (Window client : Clients()) {
            if (client != other && OfProgram(client) && OfType(client, "NORMAL")) return client;
        }
        return 0;
    }

    // The program's managed window whose name begins so; 0 when none.
    Window ClientNamedFrom(const std::string& start) const {
        for (Window client : Clients()) {
            if (OfProgram(client) && Name(client).compare(0, start.size(), start) == 0) return client;
        }
        return 0;
    }

    // The program's menu bar (a dock along the top of the screen); 0 when
    // it is not managed.
    Window MenuBar() const {
        for (Window client : Clients()) {
            if (OfProgram(client) && OfType(client, "DOCK")) return client;
        }
        return 0;
    }

    // The window that has the keyboard.
    Window Focus() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(Open(), &focus, &revert);
        return focus;
    }

    std::string Describe(const std::map<Window, Rect>& windows) const {
        std::string text;
        for (const auto& entry : windows) {
            text += "\n  \"" + Name(entry.first) + "\" " + Text(entry.second);
        }
        return text.empty() ? " none" : text;
    }

private:
    // The window's 32-bit property items of that type.
    std::vector<long> Items(Window window, const char* name, Atom wanted) const {
        return xptest::PropertyItems32(Open(), window, name, wanted);
    }
};

// One start of the program: a process of its own with the test's
// environment (private home, the private X server), its output in a log;
// ended when the object goes, or the test program.
class Program {
public:
    Program(const std::vector<std::string>& arguments, const std::string& log) : m_log(log) {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // The test's environment; in a sanitized build without the leak
        // check at the program's end, where the platform's objects made
        // once per process are not freed (the application's own code has
        // its leaks checked by its tests).
        std::vector<std::string> variables;
        bool sanitizerOptions = false;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            std::string text = *variable;
            if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
                text += ":detect_leaks=0";
                sanitizerOptions = true;
            }
            variables.push_back(text);
        }
        if (!sanitizerOptions) variables.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::vector<char*> env;
        for (std::string& v : variables) env.push_back(v.data());
        env.push_back(nullptr);
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // Ends with the test program, also when that is ended from
            // outside (a time limit).
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execve(kProgram.c_str(), args.data(), env.data());
            _exit(127);
        }
    }
    ~Program() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_pid > 0; }

    // Waits until the program has ended; its exit status, or -1 when it died
    // of a signal or still ran after the guard time (it is then ended).
    int WaitForEnd(double guardSeconds = kStepGuardSeconds) {
        if (m_pid <= 0) return -1;
        int status = 0;
        const bool ended = WaitUntil(
            [&] {
                const pid_t waited = waitpid(m_pid, &status, WNOHANG);
                return waited == m_pid;
            },
            guardSeconds);
        if (!ended) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Log() const {
        const std::vector<unsigned char> bytes = xptest::ReadFile(m_log);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    pid_t m_pid = -1;
    std::string m_log;
};

// Base of the suites: the private X server with the window manager, a
// user who has never run the program, a scratch folder.
class ProgramDesktopBase : public ::testing::Test {
protected:
    void SetUp() override {
        xptest::PrivateXServer& server = xptest::PrivateXServer::Shared();
        ASSERT_TRUE(server.Running());
        ASSERT_TRUE(server.StartWindowManager());
        ASSERT_TRUE(m_x.Connect());
        // The program's settings as a new user has them; the search for
        // image editors counts as made (this machine's applications are
        // not the test's business).
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        [defaults setPersistentDomain:[NSDictionary dictionaryWithObject:@"YES" forKey:@"CheckPhotoshop"]
                              forName:kDomain];
        [defaults synchronize];
    }

    void TearDown() override {
        [[NSUserDefaults standardUserDefaults] removePersistentDomainForName:kDomain];
        [[NSUserDefaults standardUserDefaults] synchronize];
    }

    std::string Log() const { return m_dir.file("program.log"); }

    // Whether the desktop holds no window of the program (a start ended
    // before leaves its windows until the X server has seen it go).
    ::testing::AssertionResult NoWindowOfTheProgram() {
        std::map<Window, Rect> shown;
        if (WaitUntil([&] {
                shown = m_x.Shown();
                for (Window client : m_x.Clients()) {
                    if (m_x.OfProgram(client)) return false;
                }
                return shown.empty();
            })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "windows of an earlier start stay:" << m_x.Describe(shown);
    }

    // The browser window (the program's one titled window while no image
    // is open) once the screen shows it; 0 when it did not show within the
    // guard time.
    Window WaitForBrowser() {
        Window window = 0;
        WaitUntil(
            [&] {
                window = m_x.TitledWindow();
                return window != 0 && m_x.State(window) == NormalState && !m_x.FrameOf(window).Empty();
            },
            kStartGuardSeconds);
        return window != 0 && m_x.State(window) == NormalState ? window : 0;
    }

    // Keys typed to the program as the user types them (xdotool's names,
    // "ctrl+q"). With no window of the program holding the keyboard (the
    // window manager keeps it itself once the last titled window has
    // gone), a window of the program on the screen takes it first, the menu
    // bar when it shows.
    ::testing::AssertionResult Type(const std::string& keys) {
        const Window focus = m_x.Focus();
        if (focus <= PointerRoot || !m_x.OfProgram(focus)) {
            Window taker = m_x.MenuBar();
            const std::map<Window, Rect> shown = m_x.Shown();
            if (shown.count(taker) == 0) taker = shown.empty() ? 0 : shown.begin()->first;
            if (taker == 0 || !xptest::Xdotool({"windowfocus", "--sync", std::to_string(taker)})) {
                return ::testing::AssertionFailure() << "no window of the program took the keyboard (it was with "
                                                     << focus << "); shown:" << m_x.Describe(shown);
            }
        }
        if (!xptest::Xdotool({"key", keys})) return ::testing::AssertionFailure() << keys << " not typed";
        return ::testing::AssertionSuccess();
    }

    // Presses the window manager's close button of the window (the right
    // end of its title bar in the stock theme).
    bool CloseFromTitleBar(Window window) {
        const Rect frame = m_x.FrameOf(window);
        if (frame.Empty()) return false;
        return xptest::ClickAt(xptest::ScreenPoint{frame.x + frame.width - 11, frame.y + 10});
    }

    // Presses the window manager's minimise button of the window (the third
    // from the right end of its title bar in the stock theme).
    bool MinimiseFromTitleBar(Window window) {
        const Rect frame = m_x.FrameOf(window);
        if (frame.Empty()) return false;
        return xptest::ClickAt(xptest::ScreenPoint{frame.x + frame.width - 43, frame.y + 10});
    }

    // A raw image to start the program with.
    std::string Raw() {
        const std::string raw = m_dir.file("a.wjx");
        EXPECT_TRUE(zmtest::WriteWjx(raw));
        return raw;
    }

    // The program's windows shown once its image window and the palettes
    // of a raw image are (the browser, the image window, the menu bar, the
    // toolbar and five palettes).
    std::map<Window, Rect> WaitForImageDesktop() {
        std::map<Window, Rect> shown;
        WaitUntil(
            [&] {
                shown = m_x.Shown();
                const Window image = m_x.ClientNamedFrom("a.wjx");
                return image != 0 && shown.count(image) != 0 && shown.size() >= 9;
            },
            kStartGuardSeconds);
        return shown;
    }

    // The palettes on the screen (the titled utility windows) by their
    // titles, at their frames.
    std::map<std::string, Rect> ShownPalettes() {
        std::map<std::string, Rect> palettes;
        for (const auto& entry : m_x.Shown()) {
            if (m_x.OfType(entry.first, "UTILITY") && m_x.Decorated(entry.first))
                palettes[m_x.Name(entry.first)] = entry.second;
        }
        return palettes;
    }

    // Quits the program from the keyboard and waits until it has ended
    // (with status 0).
    ::testing::AssertionResult Quit(Program& program) {
        ::testing::AssertionResult typed = Type("ctrl+q");
        if (!typed) return typed << "; shown:" << m_x.Describe(m_x.Shown()) << "\nits output:\n" << program.Log();
        const int status = program.WaitForEnd();
        if (status != 0) {
            return ::testing::AssertionFailure() << "the program ended with " << status << "; its output:\n"
                                                 << program.Log();
        }
        return ::testing::AssertionSuccess();
    }

    xptest::TempDir m_dir;
    XDesktop m_x;
};

// ---------------------------------------------------------------------------
// The browser window's place.

class BrowserPlaceGui : public ProgramDesktopBase {};

// Moved to the middle of the screen, closed with its title bar's close
// button, the program quit and started again: the browser window stands
// where it stood when it closed, start after start. (The window manager,
// letting the closed window go, put it where its frame had stood; the
// program took that for a move by the title bar's height and the border's
// width and stored it at quit: at every start the window stood a title bar
// higher and a pixel further left.)
TEST_F(BrowserPlaceGui, ClosedFromItsTitleBarItComesBackWhereItStoodAtEachStart) {
    Rect left;
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        ASSERT_TRUE(NoWindowOfTheProgram());
        Program program({m_dir.path()}, Log());
        ASSERT_TRUE(program.Started());
        const Window browser = WaitForBrowser();
        ASSERT_NE(0u, browser) << program.Log();
        if (start == 1) {
            ASSERT_TRUE(xptest::Xdotool({"windowmove", std::to_string(browser), "213", "187"}));
            ASSERT_TRUE(WaitUntil([&] {
                left = m_x.FrameOf(browser);
                return left.x == 213 && left.y == 187;
            })) << Text(left);
        } else {
            Rect shown;
            EXPECT_TRUE(WaitUntil([&] {
                shown = m_x.FrameOf(browser);
                return shown == left;
            })) << "closed at " << Text(left) << ", shown at " << Text(shown);
        }
        ASSERT_TRUE(CloseFromTitleBar(browser));
        ASSERT_TRUE(WaitUntil([&] { return m_x.State(browser) != NormalState; }))
            << "the close button did not close the browser window";
        ASSERT_TRUE(Quit(program));
    }
}

// The browser window made as tall as the screen's free part (the program
// makes it so after it was maximised) closes and shows again in the same
// run, by each way there is, and stands where it stood each time. (It went
// a title bar higher at each close, until its title bar lay under the
// toolbar, out of reach.)
TEST_F(BrowserPlaceGui, AsTallAsTheScreenItStaysInPlaceAtEachCloseAndShow) {
    {
        ASSERT_TRUE(NoWindowOfTheProgram());
        Program program({m_dir.path()}, Log());
        ASSERT_TRUE(program.Started());
        const Window browser = WaitForBrowser();
        ASSERT_NE(0u, browser) << program.Log();
        // The title bar's double click maximises the window.
        const Rect frame = m_x.FrameOf(browser);
        ASSERT_TRUE(xptest::PrivateXServer::SendClicks(frame.x + frame.width / 2, frame.y + 10, 1, 2));
        ASSERT_TRUE(WaitUntil([&] { return m_x.FrameOf(browser).width == xptest::PrivateXServer::kDefaultWidth; }))
            << Text(m_x.FrameOf(browser));
        ASSERT_TRUE(Quit(program));
    }
    ASSERT_TRUE(NoWindowOfTheProgram());
    Program program({m_dir.path()}, Log());
    ASSERT_TRUE(program.Started());
    const Window browser = WaitForBrowser();
    ASSERT_NE(0u, browser) << program.Log();
    const Rect tall = m_x.FrameOf(browser);
    EXPECT_GT(tall.height, xptest::PrivateXServer::kDefaultHeight * 3 / 4) << Text(tall);

    struct Way {
        const char* what;
        std::function<::testing::AssertionResult()> close;
    } const ways[] = {
        {"Control-W", [&] { return Type("ctrl+w"); }},
        {"the title bar's close button",
         [&] { return ::testing::AssertionResult(CloseFromTitleBar(browser)) << "the close button not pressed"; }},
        {"Close All", [&] { return Type("ctrl+shift+w"); }},
        {"Control-W again", [&] { return Type("ctrl+w"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // The browser has the keyboard (as after a click into it).
        ASSERT_TRUE(xptest::Xdotool({"windowactivate", "--sync", std::to_string(browser)}));
        ASSERT_TRUE(way.close());
        ASSERT_TRUE(WaitUntil([&] { return m_x.State(browser) != NormalState; }));
        // File > Show Browser.
        ASSERT_TRUE(Type("ctrl+b"));
        Rect shown;
        EXPECT_TRUE(WaitUntil([&] {
            shown = m_x.FrameOf(browser);
            return m_x.State(browser) == NormalState && shown == tall;
        })) << "stood at " << Text(tall) << ", shown at " << Text(shown);
    }
    ASSERT_TRUE(Quit(program));
}

// ---------------------------------------------------------------------------
// The palettes' places.

class PalettePlaceGui : public ProgramDesktopBase {};

std::string Describe(const std::map<std::string, Rect>& palettes) {
    std::string text;
    for (const auto& entry : palettes) text += "\n  \"" + entry.first + "\" " + Text(entry.second);
    return text.empty() ? " none" : text;
}

// A raw image opened, its palettes shown, the image closed (the palettes go
// with it), the program quit and started again with the image: every
// palette stands where it stood, start after start.
TEST_F(PalettePlaceGui, ClosedWithTheirImageThePalettesComeBackWhereTheyStoodAtEachStart) {
    const std::string raw = Raw();
    std::map<std::string, Rect> first;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        ASSERT_TRUE(NoWindowOfTheProgram());
        Program program({raw}, Log());
        ASSERT_TRUE(program.Started());
        const std::map<Window, Rect> shown = WaitForImageDesktop();
        ASSERT_GE(shown.size(), 9u) << m_x.Describe(shown) << program.Log();
        std::map<std::string, Rect> palettes = ShownPalettes();
        ASSERT_EQ(5u, palettes.size()) << Describe(palettes);
        if (start == 1) {
            first = palettes;
        } else {
            EXPECT_TRUE(WaitUntil([&] {
                palettes = ShownPalettes();
                return palettes == first;
            })) << "stood at:" << Describe(first) << "\nnow at:" << Describe(palettes);
        }
        const Window image = m_x.ClientNamedFrom("a.wjx");
        ASSERT_TRUE(xptest::Xdotool({"windowactivate", "--sync", std::to_string(image)}));
        ASSERT_TRUE(Type("ctrl+w"));
        ASSERT_TRUE(WaitUntil([&] { return ShownPalettes().empty() && m_x.ClientNamedFrom("a.wjx") == 0; }))
            << Describe(ShownPalettes());
        ASSERT_TRUE(Quit(program));
    }
}

// ---------------------------------------------------------------------------
// Hide.

class HideGui : public ProgramDesktopBase {};

// Control-H takes every window of the program off the screen, the window
// manager iconifying them, and leaves nothing of the program's own there;
// bringing one window back (as a task bar's button does: the window
// manager's activation) brings them all back where they stood, with the
// keyboard in the window brought back (the palettes with the image
// window). (The platform's Hide left a tile of its own at the screen's
// bottom-left corner, kept the palettes and the toolbar up, and brought the
// browser back a title bar higher with a second tile beside it.)
TEST_F(HideGui, ControlHIconifiesEveryWindowAndActivatingOneBringsThemAllBack) {
    enum Back { kBrowserActivated, kImageActivated, kStartedAgain };
    struct WayBack {
        const char* what;
        Back back;
    } const ways[] = {
        {"the browser window activated", kBrowserActivated},
        {"the image window activated", kImageActivated},
        // (The running copy brought to the front, as from a launcher.)
        {"the program started again", kStartedAgain},
    };
    const std::string raw = Raw();
    for (const WayBack& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(NoWindowOfTheProgram());
        Program program({raw}, Log());
        ASSERT_TRUE(program.Started());
        const std::map<Window, Rect> before = WaitForImageDesktop();
        const Window image = m_x.ClientNamedFrom("a.wjx");
        const Window browser = m_x.TitledWindow(image);
        ASSERT_NE(0u, image) << m_x.Describe(before) << program.Log();
        ASSERT_NE(0u, browser) << m_x.Describe(before);
        ASSERT_GE(before.size(), 9u) << m_x.Describe(before);
        // The palettes: the titled utility windows.
        std::set<Window> palettes;
        for (const auto& entry : before) {
            if (m_x.OfType(entry.first, "UTILITY") && m_x.Decorated(entry.first)) palettes.insert(entry.first);
        }
        EXPECT_EQ(5u, palettes.size()) << m_x.Describe(before);

        ASSERT_TRUE(Type("ctrl+h"));
        std::map<Window, Rect> hidden;
        ASSERT_TRUE(WaitUntil([&] {
            hidden = m_x.Shown();
            return hidden.empty() && m_x.State(image) == IconicState && m_x.State(browser) == IconicState;
        })) << "still on the screen:" << m_x.Describe(hidden);

        // The image window had the keyboard before Hide.
        const Window back = way.back == kBrowserActivated ? browser : image;
        if (way.back == kStartedAgain) {
            Program again({}, Log());
            ASSERT_TRUE(again.Started());
            EXPECT_EQ(0, again.WaitForEnd(kStartGuardSeconds)) << again.Log();
        } else {
            ASSERT_TRUE(xptest::Xdotool({"windowactivate", std::to_string(back)}));
        }
        // Back where they stood, none beside them, the keyboard in the
        // window brought back; with the browser window in front the
        // palettes stay away: they show while an image window is main.
        std::map<Window, Rect> after;
        const auto backWhereTheyStood = [&] {
            after = m_x.Shown();
            for (const auto& entry : after) {
                const auto stood = before.find(entry.first);
                if (stood == before.end() || stood->second != entry.second) return false;
            }
            for (const auto& entry : before) {
                if (after.count(entry.first) == 0 && (back == image || palettes.count(entry.first) == 0)) return false;
            }
            return m_x.Focus() == back;
        };
        ASSERT_TRUE(WaitUntil(backWhereTheyStood))
            << "before Hide:" << m_x.Describe(before) << "\nafter:" << m_x.Describe(after);
        EXPECT_TRUE(Quit(program));
    }
}

// The browser window minimised with its title bar's button goes to the
// window manager's task list and nowhere else, and comes back from there
// where it stood. (The platform withdrew it and put a tile of its own at the
// screen's bottom-left corner; the window came back a title bar higher.)
TEST_F(HideGui, MinimisedFromItsTitleBarTheBrowserLeavesNoTileAndComesBackInPlace) {
    ASSERT_TRUE(NoWindowOfTheProgram());
    Program program({m_dir.path()}, Log());
    ASSERT_TRUE(program.Started());
    const Window browser = WaitForBrowser();
    ASSERT_NE(0u, browser) << program.Log();
    // Closed and shown again from the keyboard: the program has served
    // what its launch queued (which shows the browser window again).
    ASSERT_TRUE(xptest::Xdotool({"windowactivate", "--sync", std::to_string(browser)}));
    ASSERT_TRUE(Type("ctrl+w"));
    ASSERT_TRUE(WaitUntil([&] { return m_x.State(browser) != NormalState; }));
    ASSERT_TRUE(Type("ctrl+b"));
    std::map<Window, Rect> before;
    ASSERT_TRUE(WaitUntil([&] {
        before = m_x.Shown();
        return before.count(browser) != 0 && before.count(m_x.MenuBar()) != 0;
    })) << m_x.Describe(before);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const Rect pressed = m_x.FrameOf(browser);
        ASSERT_TRUE(MinimiseFromTitleBar(browser));
        ASSERT_TRUE(WaitUntil([&] { return m_x.State(browser) == IconicState; }))
            << "the minimise button did not minimise the browser window, pressed at " << Text(pressed) << ", now at "
            << Text(m_x.FrameOf(browser)) << "; shown:" << m_x.Describe(m_x.Shown());
        std::map<Window, Rect> minimised;
        EXPECT_TRUE(WaitUntil([&] {
            minimised = m_x.Shown();
            for (const auto& entry : minimised) {
                if (before.count(entry.first) == 0) return false;
            }
            return minimised.count(browser) == 0;
        })) << "on the screen:" << m_x.Describe(minimised);
        ASSERT_TRUE(xptest::Xdotool({"windowactivate", std::to_string(browser)}));
        std::map<Window, Rect> after;
        EXPECT_TRUE(WaitUntil([&] {
            after = m_x.Shown();
            return after == before;
        })) << "before:" << m_x.Describe(before) << "\nafter:" << m_x.Describe(after);
    }
    EXPECT_TRUE(Quit(program));
}

} // namespace
