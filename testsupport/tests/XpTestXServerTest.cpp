// The private X server the window tests run on: its screen has the size asked
// for, DISPLAY follows it, the shared server is one server per program, and
// the window manager on it manages the windows and goes with the server.
#include "XpTestXServer.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <string>
#include <vector>

namespace {

struct ScreenSize {
    int width = 0, height = 0, depth = 0;
    bool keysRepeat = true;
};

// Size of the default screen of the display DISPLAY names and whether its
// keys repeat; zeros when no server answers.
ScreenSize CurrentScreen() {
    ScreenSize s;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return s;
    int screen = DefaultScreen(dpy);
    s.width = DisplayWidth(dpy, screen);
    s.height = DisplayHeight(dpy, screen);
    s.depth = DefaultDepth(dpy, screen);
    XKeyboardState keyboard;
    XGetKeyboardControl(dpy, &keyboard);
    s.keysRepeat = keyboard.global_auto_repeat != AutoRepeatModeOff;
    XCloseDisplay(dpy);
    return s;
}

std::string DisplayVariable() {
    const char* d = std::getenv("DISPLAY");
    return d ? d : "<unset>";
}

// How long a wait for the X server may take before the test gives up.
constexpr int kGuardMs = 30000;

// Waits for an event of the type on the window; false when the guard time
// passed first.
bool WaitForEvent(Display* dpy, int type, Window window, XEvent* event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    for (;;) {
        while (XPending(dpy) > 0) {
            XNextEvent(dpy, event);
            if (event->type == type && event->xany.window == window) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    }
}

bool RootHasProperty(Display* dpy, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(dpy, name, False);
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success)
        return false;
    if (data != nullptr) XFree(data);
    return type != None && items > 0;
}

} // namespace

TEST(PrivateXServer, ScreenHasTheSizeAskedFor) {
    struct Case {
        const char* what;
        int width, height, depth;
        bool useDefault;
    } cases[] = {
        {"default", 1280, 1024, 24, true},
        {"small", 320, 200, 24, false},
        {"16-bit", 640, 480, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = DisplayVariable();
        {
            xptest::PrivateXServer x = c.useDefault ? xptest::PrivateXServer()
                                                    : xptest::PrivateXServer(c.width, c.height, c.depth);
            ASSERT_TRUE(x.Running()) << "Xvfb could not be started";
            EXPECT_EQ(x.DisplayName(), DisplayVariable());
            ScreenSize s = CurrentScreen();
            EXPECT_EQ(c.width, s.width);
            EXPECT_EQ(c.height, s.height);
            EXPECT_EQ(c.depth, s.depth);
            // A key held by a test under load must not repeat.
            EXPECT_FALSE(s.keysRepeat);
        }
        EXPECT_EQ(before, DisplayVariable()) << "DISPLAY is restored";
    }
}

TEST(PrivateXServer, SharedServerIsOnePerProgramAndKeepsItsProperties) {
    xptest::PrivateXServer& first = xptest::PrivateXServer::Shared();
    ASSERT_TRUE(first.Running()) << "Xvfb could not be started";
    ASSERT_TRUE(first.SetRootProperty("XP_SHARED_MARK", {1, 2, 3}));

    // A test that moved DISPLAY elsewhere does not take it away from the next.
    setenv("DISPLAY", ":9999", 1);
    xptest::PrivateXServer& second = xptest::PrivateXServer::Shared();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.DisplayName(), DisplayVariable());

    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, dpy);
    EXPECT_EQ(xptest::PrivateXServer::kDefaultWidth, DisplayWidth(dpy, DefaultScreen(dpy)));
    Atom atom = XInternAtom(dpy, "XP_SHARED_MARK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 16, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data));
    EXPECT_EQ(8, format);
    ASSERT_EQ(3u, items) << "the property set through the first reference is there";
    EXPECT_EQ(3, data[2]);
    XFree(data);
    XCloseDisplay(dpy);
}

// The property readers: every item of a 32-bit property of the type asked
// for (more than one request's worth of the readers they replaced), the
// names of an atom list, an 8-bit property as text; nothing for a property
// of another type or format or one the window does not have.
TEST(PrivateXServer, ReadsAWindowsPropertiesByTypeAndFormat) {
    ASSERT_TRUE(xptest::PrivateXServer::Shared().Running()) << "Xvfb could not be started";
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, dpy);
    const Window root = DefaultRootWindow(dpy);
    std::vector<long> cardinals(5000);
    for (size_t i = 0; i < cardinals.size(); ++i) cardinals[i] = long(i) * 7;
    XChangeProperty(dpy, root, XInternAtom(dpy, "XP_READ_CARDINALS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(cardinals.data()), int(cardinals.size()));
    const Atom atoms[] = {XInternAtom(dpy, "XP_READ_FIRST", False), XInternAtom(dpy, "XP_READ_SECOND", False)};
    XChangeProperty(dpy, root, XInternAtom(dpy, "XP_READ_ATOMS", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms), 2);
    const char text[] = "a name";
    XChangeProperty(dpy, root, XInternAtom(dpy, "XP_READ_TEXT", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), int(sizeof text - 1));
    XSync(dpy, False);

    EXPECT_EQ(cardinals, xptest::PropertyItems32(dpy, root, "XP_READ_CARDINALS", XA_CARDINAL));
    EXPECT_EQ(cardinals, xptest::PropertyItems32(dpy, root, "XP_READ_CARDINALS", AnyPropertyType));
    EXPECT_TRUE(xptest::PropertyItems32(dpy, root, "XP_READ_CARDINALS", XA_WINDOW).empty()) << "another type";
    EXPECT_TRUE(xptest::PropertyItems32(dpy, root, "XP_READ_TEXT", AnyPropertyType).empty()) << "another format";
    EXPECT_TRUE(xptest::PropertyItems32(dpy, root, "XP_READ_NONE", XA_CARDINAL).empty()) << "none";
    EXPECT_EQ((std::vector<std::string>{"XP_READ_FIRST", "XP_READ_SECOND"}),
              xptest::AtomNamesOf(dpy, root, "XP_READ_ATOMS"));
    EXPECT_TRUE(xptest::AtomNamesOf(dpy, root, "XP_READ_CARDINALS").empty());
    EXPECT_EQ("a name", xptest::PropertyText(dpy, root, "XP_READ_TEXT"));
    EXPECT_EQ("", xptest::PropertyText(dpy, root, "XP_READ_CARDINALS"));
    EXPECT_EQ("", xptest::PropertyText(dpy, root, "XP_READ_NONE"));

    for (const char* name : {"XP_READ_CARDINALS", "XP_READ_ATOMS", "XP_READ_TEXT"})
        XDeleteProperty(dpy, root, XInternAtom(dpy, name, False));
    XCloseDisplay(dpy);
}

// Xvfb passes over the display numbers other servers hold (one of ours here)
// with two lines each; that is no news. A server that cannot start says why.
TEST(PrivateXServer, SaysNothingWhenItStartsAndWhyWhenItCannot) {
    xptest::PrivateXServer first;
    ASSERT_TRUE(first.Running()) << "Xvfb could not be started";
    testing::internal::CaptureStderr();
    {
        xptest::PrivateXServer second;
        EXPECT_TRUE(second.Running());
        EXPECT_NE(first.DisplayName(), second.DisplayName());
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    {
        // No visual has 7 bits per pixel: Xvfb ends at once.
        xptest::PrivateXServer broken(320, 200, 7);
        EXPECT_FALSE(broken.Running());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("Xvfb did not start")) << said;
    EXPECT_NE(std::string::npos, said.find("Couldn't add screen")) << said;
}

// What a desktop's window manager does with a new window: it takes the screen
// over (the ICCCM selection, the EWMH check window), puts the window into a
// frame of its own and focuses it; and it runs as long as the server, its
// private folder going with it.
TEST(PrivateXServer, TheWindowManagerManagesNewWindowsAndGoesWithTheServer) {
    pid_t manager = -1;
    std::string folder;
    {
        xptest::PrivateXServer x(640, 480, 24);
        ASSERT_TRUE(x.Running()) << "Xvfb could not be started";
        EXPECT_FALSE(x.WindowManagerRunning());
        ASSERT_TRUE(x.StartWindowManager()) << "openbox did not take over the screen";
        manager = x.WindowManagerProcess();
        folder = x.WindowManagerFolder();
        EXPECT_GT(manager, 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/rc.xml")) << folder;
        EXPECT_TRUE(x.StartWindowManager()) << "a second call answers that it runs";
        EXPECT_EQ(manager, x.WindowManagerProcess());

        Display* dpy = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, dpy);
        EXPECT_NE(static_cast<Window>(None), XGetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False)));
        EXPECT_TRUE(RootHasProperty(dpy, "_NET_SUPPORTING_WM_CHECK"));

        const Window window =
            XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 100, 100, 200, 150, 0, 0, WhitePixel(dpy, 0));
        XSelectInput(dpy, window, StructureNotifyMask | FocusChangeMask);
        XMapWindow(dpy, window);
        XEvent event;
        ASSERT_TRUE(WaitForEvent(dpy, ReparentNotify, window, &event)) << "the window got no frame";
        EXPECT_NE(DefaultRootWindow(dpy), event.xreparent.parent);
        ASSERT_TRUE(WaitForEvent(dpy, FocusIn, window, &event)) << "the new window was not focused";
        XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }
    EXPECT_EQ(-1, kill(manager, 0)) << "openbox still runs";
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

// Without openbox on the PATH nothing starts and nothing is left behind.
TEST(PrivateXServer, WithoutOpenboxNoWindowManagerStarts) {
    xptest::PrivateXServer x(320, 200, 24);
    ASSERT_TRUE(x.Running()) << "Xvfb could not be started";
    const char* path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", "/nonexistent", 1);
    const bool started = x.StartWindowManager();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_FALSE(x.WindowManagerRunning());
    EXPECT_TRUE(x.WindowManagerFolder().empty());
}
