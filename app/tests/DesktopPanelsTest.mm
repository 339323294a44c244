// The menu bar, the toolbar and the palettes as a desktop's panels, under a
// window manager (openbox, its stock configuration, on the private X
// server), driven through the X server: the menu bar stays on the screen
// and takes the command keys once no window of the application is open;
// menus open where they ask to, also over the strips the menu bar and the
// toolbar hold; the panels stand on every virtual desktop.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformWithdrawal.h"
#include "ToolbarPanel.h"
#include "XpTestApplication.h"
#include "XpTestXServer.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace desktoppanels {

using xptest::ClickAt;
using xptest::DeviceOf;
using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;
using zmtest::AppController;

// The desktop number that stands for every desktop.
constexpr long kEveryDesktop = 0xFFFFFFFFl;

// The palettes a raw image shows for a fresh user.
const int kRawPalettes[] = {701, 702, 703, 705, 706};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// A connection of the test's own to the X server (opened at the first
// question, once the test's server runs), for what the server and the
// window manager show of the application's windows and for the window
// manager's own doings; X errors of a window that went meanwhile are no
// fault.
class XSide {
public:
    XSide() = default;
    ~XSide() {
        if (m_display == nullptr) return;
        XSync(m_display, False);
        XCloseDisplay(m_display);
        XSetErrorHandler(m_previous);
    }
    XSide(const XSide&) = delete;
    XSide& operator=(const XSide&) = delete;

    bool Mapped(NSWindow* window) const {
        XWindowAttributes attributes;
        const Window device = DeviceOf(window);
        return Open() != nullptr && device != 0 && XGetWindowAttributes(Open(), device, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    Window Focus() const {
        Window focus = 0;
        int revert = 0;
        if (Open() != nullptr) XGetInputFocus(Open(), &focus, &revert);
        return focus;
    }

    bool HasFocus(NSWindow* window) const { return DeviceOf(window) != 0 && Focus() == DeviceOf(window); }

    // The window manager's check window (the root's _NET_SUPPORTING_WM_CHECK).
    Window CheckWindow() const {
        if (Open() == nullptr) return 0;
        const std::vector<long> check = Longs(DefaultRootWindow(Open()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return check.size() == 1 ? static_cast<Window>(check[0]) : 0;
    }

    // What openbox does when the window that had the keyboard has gone and
    // it has no other to give it to: it holds the keyboard on its own check
    // window. On a loaded machine it does so after the application asked
    // for the keyboard for its menu bar (with the time of the last event it
    // had read, which the server then refuses), or after the application
    // had it.
    bool HoldKeyboardOnCheckWindow() const {
        const Window check = CheckWindow();
        if (check == 0) return false;
        XSetInputFocus(Open(), check, RevertToPointerRoot, CurrentTime);
        XSync(Open(), False);
        return Focus() == check;
    }

    // The desktop the window manager has the window on (_NET_WM_DESKTOP);
    // -1 when it has none.
    long DesktopOf(NSWindow* window) const {
        const std::vector<long> desktop = Longs(DeviceOf(window), "_NET_WM_DESKTOP", XA_CARDINAL);
        return desktop.size() == 1 ? static_cast<long>(static_cast<unsigned long>(desktop[0]) & 0xFFFFFFFFul) : -1;
    }

    long CurrentDesktop() const {
        if (Open() == nullptr) return -1;
        const std::vector<long> desktop = Longs(DefaultRootWindow(Open()), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
        return desktop.size() == 1 ? desktop[0] : -1;
    }

    // The window as the server shows it, in X's coordinates (y down): the
    // window manager's frame around it when it has one.
    bool Shown(NSWindow* window, XRectangle* shown) const {
        const Window device = DeviceOf(window);
        if (Open() == nullptr || device == 0) return false;
        const Window top = xptest::TopLevelFrameOf(Open(), device);
        XWindowAttributes attributes;
        if (top == 0 || XGetWindowAttributes(Open(), top, &attributes) == 0 ||
            attributes.map_state != IsViewable) {
            return false;
        }
        shown->x = static_cast<short>(attributes.x);
        shown->y = static_cast<short>(attributes.y);
        shown->width = static_cast<unsigned short>(attributes.width);
        shown->height = static_cast<unsigned short>(attributes.height);
        return true;
    }

    // Where the close button of the window manager's title bar of the
    // window is: the right end of the title bar (openbox's stock layout
    // puts it last, at the right), from the frame extents the window
    // manager declares.
    bool CloseButton(NSWindow* window, ScreenPoint* point) const {
        const Window device = DeviceOf(window);
        const std::vector<long> extents = Longs(device, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (Open() == nullptr || extents.size() != 4 || extents[2] <= 0) return false;
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(Open(), device, &attributes) == 0 ||
            !XTranslateCoordinates(Open(), device, DefaultRootWindow(Open()), 0, 0, &x, &y, &child)) {
            return false;
        }
        const int title = static_cast<int>(extents[2]);
        point->x = x + attributes.width - title / 2 - 1;
        point->y = y - title / 2;
        return true;
    }

    std::string Describe(Window window) const {
        if (window == None) return "none";
        if (window == PointerRoot) return "pointer root";
        if (window == CheckWindow()) return "the window manager's check window";
        NSArray* windows = [NSApp windows];
        for (NSUInteger i = 0; i < [windows count]; ++i) {
            NSWindow* ours = [windows objectAtIndex:i];
            if (DeviceOf(ours) == window) return "\"" + std::string([[ours title] UTF8String]) + "\"";
        }
        return "X window " + std::to_string(window);
    }

private:
    std::vector<long> Longs(Window window, const char* name, Atom wanted) const {
        std::vector<long> values;
        if (Open() == nullptr || window == 0) return values;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(Open(), window, XInternAtom(Open(), name, False), 0, 16, False, wanted, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr && type == wanted && format == 32) {
            const long* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + items);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    Display* Open() const {
        if (m_display == nullptr) {
            m_display = XOpenDisplay(nullptr);
            if (m_display != nullptr) m_previous = XSetErrorHandler(IgnoreXError);
        }
        return m_display;
    }

    mutable Display* m_display = nullptr;
    mutable XErrorHandler m_previous = nullptr;
};

NSWindow* MenuBar() { return [[NSApp mainMenu] window]; }

// The menu bar's title of the menu whose items include the action.
NSInteger TitleOf(SEL action) {
    NSMenu* bar = [NSApp mainMenu];
    for (NSInteger i = 0; i < [bar numberOfItems]; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j)
            if (sel_isEqual([[menu itemAtIndex:j] action], action)) return i;
    }
    return -1;
}

// Where the menu bar's title is on the screen, and its rectangle there
// (y upwards).
NSRect TitleFrame(NSInteger title) {
    NSMenuView* view = [[NSApp mainMenu] menuRepresentation];
    const NSRect rect = [view convertRect:[view rectOfItemAtIndex:title] toView:nil];
    return NSMakeRect([[view window] convertBaseToScreen:rect.origin].x,
                      [[view window] convertBaseToScreen:rect.origin].y, rect.size.width, rect.size.height);
}

ScreenPoint TitlePoint(NSInteger title) {
    NSMenuView* view = [[NSApp mainMenu] menuRepresentation];
    const NSRect rect = [view rectOfItemAtIndex:title];
    return ScreenPointOf(view, NSMakePoint(NSMidX(rect), NSMidY(rect)));
}

// The item of the main menu's menus with that action; nil when none.
NSMenuItem* MenuItemWithAction(SEL action) {
    const NSInteger title = TitleOf(action);
    if (title < 0) return nil;
    NSMenu* menu = [[[NSApp mainMenu] itemAtIndex:title] submenu];
    for (NSInteger j = 0; j < [menu numberOfItems]; ++j)
        if (sel_isEqual([[menu itemAtIndex:j] action], action)) return [menu itemAtIndex:j];
    return nil;
}

void Choose(NSMenuItem* item) { [[item menu] performActionForItemAtIndex:[[item menu] indexOfItem:item]]; }

std::string Text(const XRectangle& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// The application launched once in the process under the window manager
// (its toolbar, palettes and browser window as the program makes them).
class DesktopPanelsBase : public zmtest::DocumentGuiTest {
protected:
    zmtest::Desktop TestDesktop() const override { return zmtest::Desktop::kWindowManager; }

    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        zmtest::LaunchOnce();
        ASSERT_NE(nil, [AppController() paletteManager]);
        ASSERT_TRUE(zmtest::RunUntil([&] { return [MenuBar() isVisible] && m_x.Mapped(MenuBar()); }));
    }

    // The browser window shown, key, with the keyboard.
    NSWindow* ShowBrowser() {
        ApplicationController* controller = AppController();
        [controller openBrowser];
        NSWindow* window = [[controller browserController] window];
        if (window == nil) return nil;
        [window makeKeyAndOrderFront:nil];
        const bool shown = zmtest::RunUntil([&] {
            return [window isKeyWindow] && m_x.Mapped(window) && m_x.HasFocus(window) &&
                   platform_layer::HoldOf(window) == platform_layer::kManaged;
        });
        EXPECT_TRUE(shown) << "input focus on " << m_x.Describe(m_x.Focus());
        return shown ? window : nil;
    }

    std::string State() const {
        return std::string("menu bar ") + ([MenuBar() isVisible] ? "visible" : "not visible") +
               (m_x.Mapped(MenuBar()) ? ", mapped" : ", not mapped") + ", application " +
               ([NSApp isActive] ? "active" : "not active") + ", key window " +
               ([NSApp keyWindow] != nil ? [[[NSApp keyWindow] title] UTF8String] : "none") + ", input focus on " +
               m_x.Describe(m_x.Focus());
    }

    XSide m_x;
};

// ---------------------------------------------------------------------------
// The menu bar once no window is open.

class MenuBarWithoutWindowsGui : public DesktopPanelsBase {};

// The browser window, the only window open, closes (by its title bar's
// close button, by Control-W) and the window manager holds the keyboard
// on its own check window, as openbox does when it has no window left to
// give it to (on a loaded machine after the application's own request for
// the keyboard, which came with an old time and was refused). The menu bar
// stays on the screen with the keyboard: a click on a title opens its
// menu, Escape closes it, and Control-B (Show Browser) shows the browser
// again. (The application took the keyboard's going to the check window
// for another application's activation: the menu bar left the screen, and
// neither Control-Q nor any other command key reached it.)
TEST_F(MenuBarWithoutWindowsGui, AfterTheLastWindowClosesTheMenuBarStaysWithTheKeyboard) {
    enum Close { kTitleBarButton, kControlW };
    const struct {
        Close close;
        const char* what;
    } cases[] = {
        {kTitleBarButton, "closed by its title bar's close button"},
        {kControlW, "closed by Control-W"},
    };
    const NSInteger fileTitle = TitleOf(@selector(receiveFileOpenBrowser:));
    ASSERT_GE(fileTitle, 0);
    NSMenu* file = [[[NSApp mainMenu] itemAtIndex:fileTitle] submenu];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSWindow* browser = ShowBrowser();
        ASSERT_NE(nil, browser);
        if (c.close == kTitleBarButton) {
            ScreenPoint close;
            ASSERT_TRUE(m_x.CloseButton(browser, &close));
            ASSERT_TRUE(ClickAt(close));
        } else {
            ASSERT_TRUE(Xdotool({"key", "--clearmodifiers", "ctrl+w"}));
        }
        // Closed, and let go by the window manager.
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return ![browser isVisible] && !m_x.Mapped(browser) &&
                   platform_layer::HoldOf(browser) != platform_layer::kManaged;
        })) << State();

        ASSERT_TRUE(m_x.HoldKeyboardOnCheckWindow());
        EXPECT_TRUE(zmtest::RunUntil([&] {
            return [NSApp isActive] && [MenuBar() isVisible] && m_x.Mapped(MenuBar()) && m_x.HasFocus(MenuBar());
        })) << State();

        EventScript script;
        script.Then("the File title clicked", [] { return true; }, [&] { return ClickAt(TitlePoint(fileTitle)); })
            .Then("the File menu shown", [&] { return [[file window] isVisible] && m_x.Mapped([file window]); },
                  [] { return Xdotool({"key", "Escape"}); })
            .Then("the File menu closed by Escape", [&] { return ![[file window] isVisible]; },
                  [] { return Xdotool({"key", "--clearmodifiers", "ctrl+b"}); })
            .Then("the browser shown again by Control-B", [&] { return [browser isVisible] && m_x.Mapped(browser); });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State();
    }
}

} // namespace desktoppanels
