// The window manager's changes of the desktop shown, as the application
// hears of them, on the private X server: the test writes the root window's
// _NET_CURRENT_DESKTOP from a connection of its own, as a window manager
// does.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include "PlatformDesktopChange.h"
#include "XpTestApplication.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Counts the announcements of a change.
@interface PlatformDesktopChangeCounter : NSObject {
@public
    int m_count;
}
- (void)desktopChanged:(NSNotification*)notification;
@end

@implementation PlatformDesktopChangeCounter
- (void)desktopChanged:(NSNotification*)notification {
    (void)notification;
    ++m_count;
}
@end

namespace {

class PlatformDesktopChangeGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, xptest::StartApplication());
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_display);
        // The desktop shown as the watch starts.
        Show(0);
        platform_layer::WatchDesktopChanges();
        m_counter = [[PlatformDesktopChangeCounter alloc] init];
        [[NSNotificationCenter defaultCenter] addObserver:m_counter
                                                 selector:@selector(desktopChanged:)
                                                     name:platform_layer::kDesktopDidChangeNotification
                                                   object:nil];
    }
    void TearDown() override {
        if (m_counter != nil) [[NSNotificationCenter defaultCenter] removeObserver:m_counter];
        [m_counter release];
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // What a window manager writes as it shows the desktop.
    void Show(long desktop) {
        const long value = desktop;
        XChangeProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, "_NET_CURRENT_DESKTOP", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_display, False);
    }

    // Reads what the server has sent the application by now (a round trip
    // on its connection), then serves it.
    static void ServeWhatWasSent() {
        XSync(static_cast<Display*>([GSCurrentServer() serverDevice]), False);
        xptest::DrainEvents();
    }

    Display* m_display = nullptr;
    PlatformDesktopChangeCounter* m_counter = nil;
};

// Each other desktop shown is announced once; the desktop shown written
// again is no change.
TEST_F(PlatformDesktopChangeGui, EachOtherDesktopShownIsAnnouncedOnce) {
    const struct {
        long desktop;
        int count;  // the announcements by then
        const char* what;
    } steps[] = {
        {0, 0, "the desktop shown at the start written again"},
        {1, 1, "the second desktop"},
        {1, 1, "the second desktop written again"},
        {2, 2, "the third desktop"},
        {0, 3, "back to the first desktop"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        Show(s.desktop);
        ServeWhatWasSent();
        EXPECT_EQ(s.count, m_counter->m_count);
    }
}

} // namespace
