// Image windows open beside the floating palettes: left of the column the
// palettes form along the screen's right edge, so that no palette covers a
// window's title bar and the window manager's buttons at its right end.
// The room's arithmetic on its own, and under a window manager the buttons
// of two windows opened one after the other, each closed by a click on its
// close button.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "XpTestApplication.h"
#include "XpTestXServer.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"
#include "ZmWindowController.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace image_window_room_test {

using xptest::ScreenPoint;

TEST(ZmRoomBesidePalettes, TheRoomEndsAtTheColumnOfPalettesAlongTheRightEdge) {
    const NSRect screen = NSMakeRect(0, 24, 1280, 800);
    // The palettes' first places: a column along the right edge, a second
    // one left of it.
    const NSRect histogram = NSMakeRect(1018, 620, 256, 190);
    const NSRect exposure = NSMakeRect(1018, 200, 256, 100);
    const NSRect master = NSMakeRect(822, 450, 190, 360);
    struct Case {
        const char* what;
        std::vector<NSRect> palettes;
        CGFloat width;
    } const cases[] = {
        {"no palette", {}, 1280},
        {"one column", {histogram, exposure}, 1018},
        {"two columns", {histogram, master, exposure}, 822},
        {"a palette moved into the left half", {histogram, NSMakeRect(100, 300, 256, 200)}, 1018},
        {"a palette across the middle", {NSMakeRect(600, 300, 256, 200)}, 1280},
        {"a palette off the screen", {NSMakeRect(1400, 300, 256, 200), exposure}, 1018},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(zmtest::SameRect(NSMakeRect(0, 24, c.width, 800), ZmRoomBesidePalettes(screen, c.palettes)));
    }
}

// The title bar the window manager drew for a window, in X screen pixels.
struct TitleBar {
    int left = 0, top = 0, right = 0, height = 0;
};

// The window manager's frame around the window and the height of its top
// edge (_NET_FRAME_EXTENTS); false while the window is not framed and shown.
bool TitleBarOf(NSWindow* window, TitleBar* bar) {
    const unsigned long device = xptest::DeviceOf(window);
    if (device == 0) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool found = false;
    const Window frame = xptest::TopLevelFrameOf(display, device);
    XWindowAttributes attributes;
    if (frame != 0 && frame != device && XGetWindowAttributes(display, frame, &attributes) != 0 &&
        attributes.map_state == IsViewable) {
        // left, right, top, bottom
        const std::vector<long> extents =
            xptest::PropertyItems32(display, device, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() == 4 && extents[2] > 0) {
            bar->left = attributes.x;
            bar->top = attributes.y;
            bar->right = attributes.x + attributes.width;
            bar->height = static_cast<int>(extents[2]);
            found = true;
        }
    }
    XCloseDisplay(display);
    return found;
}

// Points along the right end of the title bar where the stock theme draws
// the minimise, maximise and close buttons, close last at the very end.
std::vector<ScreenPoint> ButtonPoints(const TitleBar& bar) {
    std::vector<ScreenPoint> points;
    const int middle = bar.top + bar.height / 2;
    for (int i = 2; i >= 0; --i) points.push_back(ScreenPoint{bar.right - bar.height / 2 - i * bar.height * 3 / 4, middle});
    return points;
}

// Under the window manager, with the launch's palettes as the program makes
// them.
class ImageWindowRoomWmGui : public zmtest::WindowManagerGuiTest {
protected:
    // The palettes shown for the front window, every one of them on the
    // screen.
    static bool PalettesOnScreen() {
        NSArray* windows = [NSApp windows];
        int shown = 0;
        for (NSUInteger i = 0; i < [windows count]; ++i) {
            NSWindow* window = [windows objectAtIndex:i];
            if (![window isKindOfClass:[PaletteBasePanel class]] || ![window isVisible]) continue;
            TitleBar bar;
            if (!TitleBarOf(window, &bar)) return false;
            ++shown;
        }
        return shown > 0;
    }
};

// A new image window's title bar lies clear of the palettes that come with
// it: a press at each of its buttons reaches the window, the second window
// (cascaded from the first) as well, and a click on each one's close button
// closes it. (The windows spanned the screen's width, their buttons under
// the histogram palette, which took the clicks.)
TEST_F(ImageWindowRoomWmGui, TheTitleBarButtonsOfEachNewImageWindowTakeTheirClicks) {
    std::vector<NSWindow*> windows;
    for (const char* name : {"first.wjx", "second.wjx"}) {
        SCOPED_TRACE(name);
        ZmDocument* document = Open(Wjx(name, 640, 480));
        ASSERT_NE(nil, document);
        NSWindow* window = WindowOf(document);
        windows.push_back(window);
        TitleBar bar;
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return [window isMainWindow] && [[zmtest::AppController() paletteManager] _isActivePalettes] &&
                   PalettesOnScreen() && TitleBarOf(window, &bar);
        }));
        const std::vector<ScreenPoint> buttons = ButtonPoints(bar);
        for (const ScreenPoint& point : buttons) {
            EXPECT_TRUE(zmtest::RunUntil([&] { return xptest::Reaches(window, point); }))
                << "title bar " << bar.left << ".." << bar.right << " at " << bar.top << ", point " << point.x
                << "," << point.y;
        }
    }
    // The front window first, then the one behind.
    NSDocumentController* documents = [NSDocumentController sharedDocumentController];
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        const NSUInteger open = [[documents documents] count];
        TitleBar bar;
        ASSERT_TRUE(TitleBarOf(*window, &bar));
        ASSERT_TRUE(xptest::ClickAt(ButtonPoints(bar).back()));
        EXPECT_TRUE(zmtest::RunUntil([&] { return [[documents documents] count] == open - 1; }))
            << "the window at " << bar.left << ".." << bar.right << " stayed open";
    }
}

} // namespace image_window_room_test
