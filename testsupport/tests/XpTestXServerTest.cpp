// The private X server the window tests run on: its screen has the size asked
// for, DISPLAY follows it, and the shared server is one server per program.
#include "XpTestXServer.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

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
