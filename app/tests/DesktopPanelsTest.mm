// The menu bar, the toolbar and the palettes as a desktop's panels, under a
// window manager (openbox, its stock configuration, on the private X
// server), driven through the X server: the menu bar stays on the screen
// and takes the command keys once no window of the application is open;
// menus open where they ask to, also over the strips the menu bar and the
// toolbar hold; the panels stand on every virtual desktop.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// A connection of the test's own to the X server (opened at the first
// question, once the test's server runs), for what the server and the
// window manager show of the application's windows and for the window
// manager's own doings; X errors of a window that went meanwhile are no
// fault.
class XSide : public zmtest::XConnection {
public:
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

    // The windows the window manager lists as its clients (a task list's
    // or a window switcher's entries).
    std::vector<Window> Clients() const {
        std::vector<Window> clients;
        if (Open() == nullptr) return clients;
        for (long window : Longs(DefaultRootWindow(Open()), "_NET_CLIENT_LIST", XA_WINDOW))
            clients.push_back(static_cast<Window>(window));
        return clients;
    }

    // The window's name in both of its properties (the desktop's own and
    // the older one), as "net / icccm".
    std::string Names(Window window) const {
        if (Open() == nullptr) return "";
        return xptest::PropertyText(Open(), window, "_NET_WM_NAME") + " / " +
               xptest::PropertyText(Open(), window, "WM_NAME");
    }

private:
    std::vector<long> Longs(Window window, const char* name, Atom wanted) const {
        return xptest::PropertyItems32(Open(), window, name, wanted);
    }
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
class DesktopPanelsBase : public zmtest::WindowManagerGuiTest {
protected:
    void SetUp() override {
        zmtest::WindowManagerGuiTest::SetUp();
        if (HasFatalFailure()) return;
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
        EXPECT_TRUE(shown) << "key " << ([window isKeyWindow] ? "yes" : "no") << ", mapped "
                           << (m_x.Mapped(window) ? "yes" : "no") << ", managed "
                           << (platform_layer::HoldOf(window) == platform_layer::kManaged ? "yes" : "no")
                           << ", input focus on " << m_x.Describe(m_x.Focus());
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
        // GNUstep hands the keyboard and the commands on from a window that
        // goes only while the application runs its own loop, which a test
        // does not: the closed window gives them up here, as in the program
        // (and becomes key again as it is shown).
        if ([browser isKeyWindow]) [browser resignKeyWindow];
        if ([browser isMainWindow]) [browser resignMainWindow];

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

// ---------------------------------------------------------------------------
// Menus over the strips, and the panels on every desktop.

class DesktopPanelsGui : public DesktopPanelsBase {
protected:
    static ToolbarPanel* Toolbar() { return [AppController() toolbar]; }
    static PaletteBasePanel* Palette(int tag) {
        return [[[AppController() paletteManager] _findPaletteByTag:tag] panel];
    }

    // The toolbar shown, docked under the menu bar (holding its strip).
    static bool ToolbarDocked() {
        ToolbarPanel* toolbar = Toolbar();
        return [toolbar isVisible] && NSMinY([MenuBar() frame]) == NSMaxY([toolbar frame]);
    }
};

// A menu opens where it asks to, whatever its height, with the toolbar
// docked under the menu bar: a menu of the menu bar right under its title
// (the Help menu has one item), and the toolbar's list of steps to undo
// (one step) under the pointer that opened it. (The window manager moved a
// window that lay wholly in the toolbar's strip out of it: the Help menu
// opened 32 pixels below its title, over the toolbar's buttons, and the
// list of steps below the toolbar.)
TEST_F(DesktopPanelsGui, AMenuOpensWhereItAsksOverTheStrips) {
    ASSERT_TRUE(zmtest::RunUntil([] { return ToolbarDocked(); }));
    const CGFloat screenHeight = [[NSScreen mainScreen] frame].size.height;

    // The menus of the menu bar: a short one and a tall one.
    const struct {
        SEL action;
        const char* what;
    } menus[] = {
        {@selector(receiveHelp:), "the Help menu (one item)"},
        {@selector(receiveFileOpenBrowser:), "the File menu"},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.what);
        const NSInteger title = TitleOf(m.action);
        ASSERT_GE(title, 0);
        NSMenu* menu = [[[NSApp mainMenu] itemAtIndex:title] submenu];
        XRectangle shown{};
        EventScript script;
        script.Then("the title clicked", [] { return true; }, [&] { return ClickAt(TitlePoint(title)); })
            .Then("the menu shown", [&] { return [[menu window] isVisible] && m_x.Shown([menu window], &shown); },
                  [] { return Xdotool({"key", "Escape"}); })
            .Then("the menu closed", [&] { return ![[menu window] isVisible]; });
        EXPECT_TRUE(script.Run()) << script.Failure();
        // Right under its title: its top edge on the menu bar's bottom edge,
        // its left edge on the title's.
        const NSRect titleFrame = TitleFrame(title);
        EXPECT_EQ(static_cast<int>(screenHeight - NSMinY([MenuBar() frame])), shown.y) << Text(shown);
        EXPECT_EQ(static_cast<int>(NSMinX(titleFrame)), shown.x) << Text(shown);
    }

    // The toolbar's list of the steps to undo, one step long.
    ZmDocument* document = Open(Jpeg("a.jpg", 640, 480));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    [image makeKeyAndOrderFront:nil];
    [image makeMainWindow];
    [document receiveEditRotateLeft:nil];
    NSButton* list = nil;
    NSArray* buttons = [[Toolbar() contentView] subviews];
    for (NSUInteger i = 0; i < [buttons count]; ++i) {
        NSButton* button = [buttons objectAtIndex:i];
        if ([button respondsToSelector:@selector(action)] && sel_isEqual([button action], @selector(receiveEditMultiUndo:)))
            list = button;
    }
    ASSERT_NE(nil, list);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [list isEnabled] && [image isMainWindow]; }));
    const ScreenPoint press = ScreenPointOf(list);
    XRectangle shown{};
    // The list is a menu of its own, made for the press and gone with it.
    const auto shownMenu = [] {
        NSArray* windows = [NSApp windows];
        for (NSUInteger i = 0; i < [windows count]; ++i) {
            NSWindow* window = [windows objectAtIndex:i];
            if (window != MenuBar() && [window isKindOfClass:NSClassFromString(@"NSMenuPanel")] && [window isVisible])
                return window;
        }
        return static_cast<NSWindow*>(nil);
    };
    EventScript script;
    script.Then("the list's button reached", [&] { return Reaches([list window], press); },
                [&] { return ClickAt(press); })
        .Then("the list shown", [&] { return shownMenu() != nil && m_x.Shown(shownMenu(), &shown); },
              [] { return Xdotool({"key", "Escape"}); })
        .Then("the list closed", [&] { return shownMenu() == nil; });
    EXPECT_TRUE(script.Run()) << script.Failure();
    // Its top-left corner under the pointer that opened it.
    EXPECT_EQ(press.x, shown.x) << Text(shown);
    EXPECT_EQ(press.y, shown.y) << Text(shown);
}

// The menu bar, the toolbar and the palettes are on every virtual desktop,
// as the desktop's panels are, also after they were put away and came back
// (a window manager forgets the desktops of a window it lets go); an image
// window stays on its own desktop. On the second desktop the panels are on
// the screen. (They stayed on the first desktop: on any other the
// application had no menu bar.)
TEST_F(DesktopPanelsGui, TheMenuBarTheToolbarAndThePalettesStandOnEveryDesktop) {
    // The image window alone (the window manager gives the keyboard back to
    // the last window that had it on the first desktop).
    NSWindow* browser = [[AppController() browserController] window];
    [browser orderOut:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return platform_layer::HoldOf(browser) != platform_layer::kManaged; }));
    ZmDocument* document = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    [image makeKeyAndOrderFront:nil];
    [image makeMainWindow];
    std::vector<NSWindow*> panels = {MenuBar(), Toolbar()};
    for (int tag : kRawPalettes) panels.push_back(Palette(tag));
    const auto shownOnEveryDesktop = [&] {
        for (NSWindow* panel : panels)
            if (![panel isVisible] || !m_x.Mapped(panel) || m_x.DesktopOf(panel) != kEveryDesktop) return false;
        return true;
    };
    const auto state = [&] {
        std::string text;
        for (NSWindow* panel : panels) {
            text += "\"" + std::string([[panel title] UTF8String]) + "\" " + std::to_string(m_x.DesktopOf(panel)) +
                    ([panel isVisible] ? "" : " (not visible)") + (m_x.Mapped(panel) ? "" : " (not mapped)") + "; ";
        }
        return text + "image window " + std::to_string(m_x.DesktopOf(image)) +
               (m_x.Mapped(image) ? " (mapped)" : "") + "; desktop " + std::to_string(m_x.CurrentDesktop());
    };
    ASSERT_TRUE(zmtest::RunUntil([&] { return m_x.Mapped(image) && m_x.DesktopOf(image) >= 0; }));
    EXPECT_TRUE(zmtest::RunUntil(shownOnEveryDesktop)) << state();
    EXPECT_EQ(m_x.CurrentDesktop(), m_x.DesktopOf(image));

    // On the second desktop: the panels there, the image window not.
    struct BackToFirstDesktop {
        ~BackToFirstDesktop() { (void)Xdotool({"set_desktop", "0"}); }
    } back;
    ASSERT_TRUE(Xdotool({"set_desktop", "1"}));
    EXPECT_TRUE(zmtest::RunUntil([&] {
        if (m_x.CurrentDesktop() != 1 || m_x.Mapped(image)) return false;
        for (NSWindow* panel : panels)
            if (!m_x.Mapped(panel)) return false;
        return true;
    })) << state();
    ASSERT_TRUE(Xdotool({"set_desktop", "0"}));
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return m_x.CurrentDesktop() == 0 && m_x.Mapped(image) && [image isMainWindow] &&
               [[AppController() paletteManager] _isActivePalettes];
    })) << state();

    // Put away and back: the toolbar (View > Toolbar), the palettes (hidden
    // as a group).
    NSMenuItem* toolbarItem = MenuItemWithAction(@selector(receiveViewToolbar:));
    ASSERT_NE(nil, toolbarItem);
    Choose(toolbarItem);
    [[AppController() paletteManager] _showVisiblePalettes:NO];
    EXPECT_TRUE(zmtest::RunUntil([&] {
        for (NSWindow* panel : panels)
            if (panel != MenuBar() && (m_x.Mapped(panel) || platform_layer::HoldOf(panel) == platform_layer::kManaged))
                return false;
        return true;
    })) << state();
    Choose(toolbarItem);
    [[AppController() paletteManager] _showVisiblePalettes:YES];
    EXPECT_TRUE(zmtest::RunUntil(shownOnEveryDesktop)) << state();
}

// The window manager lists the toolbar under the program's name (a window
// list, a task switcher show that name), in both name properties; no window
// of the program is listed under the toolkit's placeholder name "Window".
// (The toolbar was listed as "Window".)
TEST_F(DesktopPanelsGui, TheWindowManagerListsTheToolbarUnderTheProgramsName) {
    ASSERT_TRUE(zmtest::RunUntil([] { return ToolbarDocked(); }));
    const Window toolbar = DeviceOf(Toolbar());
    ASSERT_NE(0ul, toolbar);
    const std::string expected = "Tervalon / Tervalon";
    std::string listed;
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const std::vector<Window> clients = m_x.Clients();
        if (std::find(clients.begin(), clients.end(), toolbar) == clients.end()) return false;
        listed = m_x.Names(toolbar);
        return listed == expected;
    })) << "the toolbar is listed as \"" << listed << "\"";
    for (Window client : m_x.Clients()) {
        const std::string names = m_x.Names(client);
        EXPECT_NE("Window / Window", names) << m_x.Describe(client);
    }
}

} // namespace desktoppanels
