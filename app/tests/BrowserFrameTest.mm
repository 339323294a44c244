// The browser window's size and place between runs on a desktop with a
// window manager (openbox on the private X server): moved and resized
// through the window manager, stored as quitting stores them, and shown at
// the next start exactly there, the title bar's height neither added nor
// lost.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserController.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "XpTestXServer.h"
#include "ZbCoreSettings.h"
#include "ZbRecordingCore.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIObjectLayout.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

// The browser window on a recording core (no threads, no files read).
@interface ZmFrameTestBrowserController : BrowserController
@end

@implementation ZmFrameTestBrowserController
- (ZbCore*)_newBrowserCore {
    return new zbtest::RecordingCore();
}
@end

namespace {

// Where the X server shows a window: its top-left corner on the screen and
// its size.
struct Placement {
    int x = -1, y = -1, width = 0, height = 0;
    bool operator==(const Placement& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

std::string Describe(const Placement& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.x) + "," +
           std::to_string(p.y);
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The application window's X window as the server places it, and whether
// the window manager has framed it (its top-level window is another).
Placement PlacementOf(NSWindow* window, bool* framed = nullptr) {
    Placement placement;
    if (framed != nullptr) *framed = false;
    const Window device = xptest::DeviceOf(window);
    if (device == 0) return placement;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return placement;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;
    if (XGetWindowAttributes(display, device, &attributes) != 0 && attributes.map_state == IsViewable &&
        XTranslateCoordinates(display, device, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0) {
        placement = Placement{x, y, attributes.width, attributes.height};
        const Window top = xptest::TopLevelFrameOf(display, device);
        if (framed != nullptr) *framed = top != 0 && top != device;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return placement;
}

class BrowserFrameWindowManagerGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class], zmtest::Desktop::kWindowManager));
        ASSERT_NE(nil, zmtest::LoadMainLayout());
        zbtest::ClearBrowserSettings();
        ZbUIObjectLayout::Initialize();
        ZbCoreSettings::GetInstance()->SetHistory({XpPathToHFS(XpString(m_dir.path().c_str()))});
        [[NSUserDefaults standardUserDefaults] removeObjectForKey:FrameKey()];
    }

    void TearDown() override {
        [m_browser stopAtQuit];
        [m_browser release];
        m_browser = nil;
        [[NSUserDefaults standardUserDefaults] removeObjectForKey:FrameKey()];
    }

    static NSString* FrameKey() { return [@"NSWindow Frame " stringByAppendingString:ZmBrowserFrameName]; }

    // A browser made as a start makes it, its window shown and framed by
    // the window manager; nil when it was not.
    NSWindow* Start() {
        [m_browser release];
        m_browser = static_cast<ZmFrameTestBrowserController*>([ZmFrameTestBrowserController _createWindow]);
        if (m_browser == nil) return nil;
        NSWindow* window = [m_browser window];
        [window makeKeyAndOrderFront:nil];
        bool framed = false;
        if (!zmtest::RunUntil([&] {
                (void)PlacementOf(window, &framed);
                return framed;
            }))
            return nil;
        return window;
    }

    xptest::TempDir m_dir;
    ZmFrameTestBrowserController* m_browser = nil;
};

// Moved and resized through the window manager, the window is stored at
// quit and comes back at the next start with the same frame and at the same
// place on the screen, start after start.
TEST_F(BrowserFrameWindowManagerGui, TheWindowComesBackWhereTheUserLeftItStartAfterStart) {
    NSWindow* window = Start();
    ASSERT_NE(nil, window);
    const std::string device = std::to_string(xptest::DeviceOf(window));
    const NSRect laidOut = [window frame];
    ASSERT_TRUE(xptest::Xdotool({"windowsize", device, "872", "493"}));
    ASSERT_TRUE(zmtest::RunUntil([&] { return PlacementOf(window).width == 872 && NSWidth([window frame]) != NSWidth(laidOut); }));
    ASSERT_TRUE(xptest::Xdotool({"windowmove", device, "231", "187"}));
    ASSERT_TRUE(zmtest::RunUntil([&] { return NSMinX([window frame]) != NSMinX(laidOut); }));
    // The window manager's answers to both are in.
    Placement left;
    ASSERT_TRUE(zmtest::RunUntil([&] {
        left = PlacementOf(window);
        return left.width == 872 && left.height == 493 && [window frame].size.height > 493;
    }));
    zmtest::DrainEvents();
    left = PlacementOf(window);
    const NSRect frame = [window frame];

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        [m_browser stopAtQuit];
        window = Start();
        ASSERT_NE(nil, window);
        Placement shown;
        const bool back = zmtest::RunUntil([&] {
            shown = PlacementOf(window);
            return shown == left && NSEqualRects(frame, [window frame]);
        });
        EXPECT_TRUE(back) << "left " << Describe(left) << ", shown " << Describe(shown) << "; frame left "
                          << [NSStringFromRect(frame) UTF8String] << ", shown "
                          << [NSStringFromRect([window frame]) UTF8String];
    }
}

} // namespace
