// The menu bar, the toolbar and the palettes as a desktop's panels, under a
// window manager (openbox, its stock configuration, on the private X
// server), driven through the X server: the menu bar stays on the screen
// and takes the command keys once no window of the application is open;
// menus open where they ask to, also over the strips the menu bar and the
// toolbar hold, and whole on the screen; an open menu closes as another
// program takes the keyboard or another desktop shows; the panels stand on
// every virtual desktop, and on a desktop where no other window of the
// application is the menu bar takes the keys.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "DevWhiteBalancePalettePanel.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformWithdrawal.h"
#include "ToolbarPanel.h"
#include "XpTestApplication.h"
#include "XpTestXServer.h"
#include "ZfCommandHistory.h"
#include "ZfDocument.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The choice made in a test's own menu (the chosen item's tag).
@interface MenusOnScreenChoice : NSObject {
@public
    NSInteger m_chosen;
}
- (void)choose:(id)sender;
@end

@implementation MenusOnScreenChoice
- (void)choose:(id)sender {
    m_chosen = [sender tag];
}
@end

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

    // Whether a window of the application has the X input focus (the keys
    // typed reach the application).
    bool FocusOnOurs() const {
        NSArray* windows = [NSApp windows];
        for (NSUInteger i = 0; i < [windows count]; ++i)
            if (HasFocus([windows objectAtIndex:i])) return true;
        return false;
    }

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

    // The desktop's request to show another desktop, as wmctrl -s sends it
    // to the window manager.
    bool AskForDesktop(long desktop) const {
        if (Open() == nullptr) return false;
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = DefaultRootWindow(Open());
        event.xclient.message_type = XInternAtom(Open(), "_NET_CURRENT_DESKTOP", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = desktop;
        event.xclient.data.l[1] = CurrentTime;
        const Status sent = XSendEvent(Open(), DefaultRootWindow(Open()), False,
                                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(Open(), False);
        return sent != 0;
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

// Where an item of a menu on the screen is.
ScreenPoint ItemPoint(NSMenu* menu, NSInteger index) {
    NSMenuView* view = [menu menuRepresentation];
    const NSRect item = [view rectOfItemAtIndex:index];
    return ScreenPointOf(view, NSMakePoint(NSMidX(item), NSMidY(item)));
}

// The window that shows the menu (a context menu's is not its own).
NSWindow* WindowOfMenu(NSMenu* menu) { return [[menu menuRepresentation] window]; }

NSInteger LitItem(NSMenu* menu) { return [[menu menuRepresentation] highlightedItemIndex]; }

bool Lit(NSMenu* menu, NSInteger index) { return LitItem(menu) == index; }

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
            ASSERT_TRUE(zmtest::CloseButtonPoint(browser, &close));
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

    // A raw image open in front, and its white-balance palette shown in
    // the preset mode (its preset pop-up enabled); nil when it is not.
    DevWhiteBalancePalettePanel* BalanceInPresetMode() {
        ZmDocument* document = Open(Wjx("a.wjx"));
        if (document == nil) return nil;
        NSWindow* image = WindowOf(document);
        [image makeKeyAndOrderFront:nil];
        [image makeMainWindow];
        PaletteBasePanel* palette = Palette(kPaletteTagWhiteBalance);
        if (![palette isKindOfClass:[DevWhiteBalancePalettePanel class]]) return nil;
        DevWhiteBalancePalettePanel* balance = static_cast<DevWhiteBalancePalettePanel*>(palette);
        if (!zmtest::RunUntil([&] { return [balance isVisible] && m_x.Mapped(balance); })) return nil;
        [[balance radioPreset] performClick:nil];
        if (!zmtest::RunUntil([&] { return [[balance popupWbPreset] isEnabled] == YES; })) return nil;
        return balance;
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

// ---------------------------------------------------------------------------
// Open menus as the user leaves the application.

class OpenMenuLeftGui : public DesktopPanelsGui {};

// The menu bar's lit title; -1 when none is.
NSInteger LitTitle() { return [[[NSApp mainMenu] menuRepresentation] highlightedItemIndex]; }

// An open menu closes, choosing nothing, when another program takes the
// keyboard (Alt-Tab to its window) and when the window manager shows
// another desktop (the desktop's request, as wmctrl -s 1 sends it;
// openbox's Control-Alt-Right): its X window is unmapped. (The menu bar
// went with the application's other panels, but the open menu, which no
// window manager holds, stayed over the other program's windows, on every
// desktop, until a window of the application was clicked.)
TEST_F(OpenMenuLeftGui, AnOpenMenuClosesWhenAnotherProgramTakesTheKeyboardOrAnotherDesktopShows) {
    enum Leave { kAltTab, kDesktopRequest, kDesktopKey };
    const struct {
        Leave leave;
        const char* what;
    } cases[] = {
        {kAltTab, "Alt-Tab to another program's window"},
        {kDesktopRequest, "the desktop's request for the second desktop"},
        {kDesktopKey, "openbox's Control-Alt-Right"},
    };
    const NSInteger fileTitle = TitleOf(@selector(receiveFileOpenBrowser:));
    ASSERT_GE(fileTitle, 0);
    NSMenu* file = [[[NSApp mainMenu] itemAtIndex:fileTitle] submenu];
    NSWindow* browser = ShowBrowser();
    ASSERT_NE(nil, browser);
    struct BackToFirstDesktop {
        ~BackToFirstDesktop() { (void)Xdotool({"set_desktop", "0"}); }
    } back;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Another program's window had the keyboard last before the
        // browser: Alt-Tab goes back to it.
        std::unique_ptr<zmtest::OtherProgramWindow> other;
        if (c.leave == kAltTab) {
            other.reset(new zmtest::OtherProgramWindow(1000, 100, 240, 120));
            ASSERT_NE(0u, other->Id());
            ASSERT_TRUE(zmtest::RunUntil([&] { return m_x.Focus() == other->Id(); })) << State();
        }
        ScreenPoint title;
        ASSERT_TRUE(zmtest::TitleBarPoint(browser, &title));
        ASSERT_TRUE(ClickAt(title));
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return [NSApp isActive] && [MenuBar() isVisible] && m_x.Mapped(MenuBar()) && m_x.HasFocus(browser);
        })) << State();

        std::string last = "(not looked at)";
        EventScript script;
        script
            .Then("the File title clicked", [&] { return Reaches(MenuBar(), TitlePoint(fileTitle)); },
                  [&] { return ClickAt(TitlePoint(fileTitle)); })
            .Then("the File menu shown", [&] { return [[file window] isVisible] && m_x.Mapped([file window]); },
                  [&] {
                      switch (c.leave) {
                      case kAltTab:
                          return Xdotool({"key", "alt+Tab"});
                      case kDesktopRequest:
                          return m_x.AskForDesktop(1);
                      case kDesktopKey:
                          return Xdotool({"key", "ctrl+alt+Right"});
                      }
                      return false;
                  })
            .Then("the application left",
                  [&] { return c.leave == kAltTab ? m_x.Focus() == other->Id() : m_x.CurrentDesktop() == 1; })
            .Then("the File menu closed", [&] {
                last = std::string("menu ") + ([[file window] isVisible] ? "visible" : "not visible") +
                       (m_x.Mapped([file window]) ? ", mapped" : ", not mapped") + ", lit title " +
                       std::to_string(LitTitle());
                return ![[file window] isVisible] && !m_x.Mapped([file window]) && LitTitle() == -1;
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << "): " << State();
        // Nothing chosen: the browser is still there, no dialog runs.
        EXPECT_TRUE([browser isVisible]);
        EXPECT_EQ(nil, [NSApp modalWindow]);

        ASSERT_TRUE(Xdotool({"set_desktop", "0"}));
        ASSERT_TRUE(zmtest::RunUntil([&] { return m_x.CurrentDesktop() == 0 && m_x.Mapped(browser); })) << State();
    }
}

// A pop-up list closes too, choosing nothing, when another desktop shows:
// the white-balance palette's preset list, opened by a click, another
// preset than the chosen one lit under the pointer. (The list stayed on
// the screen, on every desktop, until a window of the application was
// clicked.)
TEST_F(OpenMenuLeftGui, APopUpListClosesWhenAnotherDesktopShows) {
    DevWhiteBalancePalettePanel* balance = BalanceInPresetMode();
    ASSERT_NE(nil, balance);
    NSPopUpButton* popup = [balance popupWbPreset];
    NSMenu* list = [popup menu];
    ASSERT_GT([popup numberOfItems], 2);
    const NSInteger chosen = [popup indexOfSelectedItem];
    ASSERT_GE(chosen, 0);
    const NSInteger other = chosen > 0 ? chosen - 1 : chosen + 1;
    struct BackToFirstDesktop {
        ~BackToFirstDesktop() { (void)Xdotool({"set_desktop", "0"}); }
    } back;
    const struct {
        bool key;
        const char* what;
    } cases[] = {
        {false, "the desktop's request for the second desktop"},
        {true, "openbox's Control-Alt-Right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenPoint press = ScreenPointOf(popup);
        std::string last = "(not looked at)";
        EventScript script;
        script.Then("the pop-up button reached", [&] { return Reaches(balance, press); }, [&] { return ClickAt(press); })
            .Then("the list shown", [&] { return [WindowOfMenu(list) isVisible] && m_x.Mapped(WindowOfMenu(list)); },
                  [&] { return Xdotool(xptest::MovePointerArgs(ItemPoint(list, other))); })
            .Then("another preset lit under the pointer", [&] { return Lit(list, other); },
                  [&] { return c.key ? Xdotool({"key", "ctrl+alt+Right"}) : m_x.AskForDesktop(1); })
            .Then("the second desktop shown", [&] { return m_x.CurrentDesktop() == 1; })
            .Then("the list closed", [&] {
                last = std::string("list ") + ([WindowOfMenu(list) isVisible] ? "visible" : "not visible") +
                       (m_x.Mapped(WindowOfMenu(list)) ? ", mapped" : ", not mapped") + ", lit item " +
                       std::to_string(LitItem(list));
                return ![WindowOfMenu(list) isVisible] && !m_x.Mapped(WindowOfMenu(list));
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << "): " << State();
        EXPECT_EQ(chosen, [popup indexOfSelectedItem]) << "a preset was chosen";

        ASSERT_TRUE(Xdotool({"set_desktop", "0"}));
        ASSERT_TRUE(zmtest::RunUntil([&] { return m_x.CurrentDesktop() == 0 && Reaches(balance, press); })) << State();
    }
}

// ---------------------------------------------------------------------------
// Menus whole on the screen.

class MenusOnScreenGui : public DesktopPanelsGui {
protected:
    static bool WhollyOnScreen(const XRectangle& shown) {
        const NSRect screen = [[NSScreen mainScreen] frame];
        return shown.x >= 0 && shown.y >= 0 && shown.x + shown.width <= NSWidth(screen) &&
               shown.y + shown.height <= NSHeight(screen);
    }

};

// The white-balance palette's preset pop-up, its first preset chosen so
// that its list hangs down from the button, with the palette at the bottom
// edge of the screen and in its bottom right corner: a real click opens the
// list wholly on the screen, and a click on its last preset chooses it.
// (The list ran 45 pixels below the screen's bottom edge: its last two
// presets could not be chosen.)
TEST_F(MenusOnScreenGui, APopUpListAtTheScreensEdgesOpensWholeOnTheScreen) {
    DevWhiteBalancePalettePanel* balance = BalanceInPresetMode();
    ASSERT_NE(nil, balance);
    NSPopUpButton* popup = [balance popupWbPreset];
    NSMenu* list = [popup menu];
    const NSInteger lastItem = [popup numberOfItems] - 1;
    ASSERT_GT(lastItem, 2);
    const NSInteger firstTag = [[popup itemAtIndex:0] tag];
    const NSInteger lastTag = [[popup itemAtIndex:lastItem] tag];
    const NSRect screen = [[NSScreen mainScreen] frame];
    const NSPoint before = [balance frame].origin;

    const struct {
        const char* what;
        NSPoint origin;
    } cases[] = {
        {"the palette at the bottom edge", NSMakePoint(NSMinX(screen) + 300, NSMinY(screen))},
        {"the palette in the bottom right corner",
         NSMakePoint(NSMaxX(screen) - NSWidth([balance frame]), NSMinY(screen))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        [popup selectItemAtIndex:0];
        [popup sendAction:[popup action] to:[popup target]];
        ASSERT_TRUE(zmtest::RunUntil([&] { return [[popup selectedItem] tag] == firstTag; }));
        [balance setFrameOrigin:c.origin];
        const ScreenPoint press = ScreenPointOf(popup);
        XRectangle shown{};
        std::string last = "(not looked at)";
        EventScript script;
        script.Then("the pop-up button reached", [&] { return Reaches(balance, press); }, [&] { return ClickAt(press); })
            .Then("the list shown", [&] { return [WindowOfMenu(list) isVisible] && m_x.Shown(WindowOfMenu(list), &shown); },
                  [&] { return Xdotool(xptest::MovePointerArgs(ItemPoint(list, lastItem))); })
            .Then("its last preset lit under the pointer",
                  [&] {
                      last = "list at " + Text(shown) + ", lit item " +
                             std::to_string([[list menuRepresentation] highlightedItemIndex]);
                      return Lit(list, lastItem);
                  },
                  [] { return Xdotool({"click", "1"}); })
            .Then("the last preset chosen", [&] {
                return ![WindowOfMenu(list) isVisible] && [[popup selectedItem] tag] == lastTag;
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << ")";
        EXPECT_TRUE(WhollyOnScreen(shown)) << "the list at " << Text(shown);
    }
    [balance setFrameOrigin:before];
}

// A context menu and its submenu opened near the right edge of the screen
// are wholly on the screen, and a click on the submenu's last item chooses
// it: the browser pane's menu, with a submenu added for the test, opened by
// a right click close to the edge (the menu opens to the left of the
// pointer) and a menu's width from it (the menu opens at the pointer, its
// submenu on its left).
TEST_F(MenusOnScreenGui, AContextMenuAndItsSubmenuAtTheRightEdgeOpenWholeOnTheScreen) {
    NSWindow* window = ShowBrowser();
    ASSERT_NE(nil, window);
    BrowserMainView* pane = [[AppController() browserController] mainView];
    NSMenu* menu = [pane popupMenuOnBackground];
    ASSERT_NE(nil, menu);
    MenusOnScreenChoice* choice = [[[MenusOnScreenChoice alloc] init] autorelease];
    NSMenu* submenu = [[[NSMenu alloc] initWithTitle:@"More"] autorelease];
    for (NSInteger i = 1; i <= 3; ++i) {
        NSMenuItem* item = [submenu addItemWithTitle:[NSString stringWithFormat:@"Choice %ld", static_cast<long>(i)]
                                              action:@selector(choose:)
                                       keyEquivalent:@""];
        [item setTarget:choice];
        [item setTag:i];
    }
    NSMenuItem* more = [menu addItemWithTitle:@"More" action:static_cast<SEL>(nullptr) keyEquivalent:@""];
    [menu setSubmenu:submenu forItem:more];
    const std::unique_ptr<void, std::function<void(void*)>> removeMore(more, [menu](void* item) {
        [menu removeItem:static_cast<NSMenuItem*>(item)];
    });
    const NSInteger moreIndex = [menu indexOfItem:more];
    const NSInteger lastChoice = [submenu numberOfItems] - 1;
    [[menu menuRepresentation] sizeToFit];
    const CGFloat menuWidth = NSWidth([[menu menuRepresentation] frame]);
    ASSERT_GT(menuWidth, 0);

    // The browser at the right edge of the screen.
    const NSRect screen = [[NSScreen mainScreen] frame];
    [window setFrameOrigin:NSMakePoint(NSMaxX(screen) - NSWidth([window frame]), NSMinY([window frame]))];
    const NSRect visible = [pane visibleRect];
    const ScreenPoint edge = ScreenPointOf(pane, NSMakePoint(NSMaxX(visible) - 10, NSMidY(visible)));
    ASSERT_GT(edge.x + menuWidth, NSMaxX(screen)) << "the pane does not reach the edge";

    const struct {
        const char* what;
        int fromEdge;
    } cases[] = {
        {"pressed close to the right edge", 0},
        {"pressed a menu's width from the right edge", static_cast<int>(menuWidth) + 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        choice->m_chosen = 0;
        const ScreenPoint press{edge.x - c.fromEdge, edge.y};
        XRectangle menuShown{};
        XRectangle submenuShown{};
        std::string last = "(not looked at)";
        EventScript script;
        script.Then("the pane reached", [&] { return Reaches(window, press); }, [&] { return ClickAt(press, 3); })
            .Then("the menu shown",
                  [&] { return [WindowOfMenu(menu) isVisible] && m_x.Shown(WindowOfMenu(menu), &menuShown); },
                  [&] { return Xdotool(xptest::MovePointerArgs(ItemPoint(menu, moreIndex))); })
            .Then("the submenu shown",
                  [&] {
                      return [menu attachedMenu] == submenu && [WindowOfMenu(submenu) isVisible] &&
                             m_x.Shown(WindowOfMenu(submenu), &submenuShown);
                  },
                  [&] { return Xdotool(xptest::MovePointerArgs(ItemPoint(submenu, lastChoice))); })
            .Then("its last item lit under the pointer",
                  [&] {
                      last = "menu at " + Text(menuShown) + ", submenu at " + Text(submenuShown) + ", lit item " +
                             std::to_string([[submenu menuRepresentation] highlightedItemIndex]);
                      return Lit(submenu, lastChoice);
                  },
                  [] { return Xdotool({"click", "1"}); })
            .Then("the last item chosen", [&] {
                return choice->m_chosen == [[submenu itemAtIndex:lastChoice] tag] && ![WindowOfMenu(menu) isVisible];
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << ")";
        EXPECT_TRUE(WhollyOnScreen(menuShown)) << "the menu at " << Text(menuShown);
        EXPECT_TRUE(WhollyOnScreen(submenuShown)) << "the submenu at " << Text(submenuShown);
    }
}

// ---------------------------------------------------------------------------
// The keyboard on a virtual desktop where the image window is not.

class OtherDesktopKeysGui : public DesktopPanelsBase {
protected:
    void TearDown() override {
        // The next test starts on the first desktop.
        EXPECT_TRUE(Xdotool({"set_desktop", "0"}));
        EXPECT_TRUE(zmtest::RunUntil([&] { return m_x.CurrentDesktop() == 0; })) << State();
        DesktopPanelsBase::TearDown();
    }

    static PaletteManager* Palettes() { return [AppController() paletteManager]; }

    // Whether the palettes the user wishes to see for the image stand on the
    // server (shown) or none of them does.
    static bool PalettesMapped(const XSide& x, bool shown) {
        for (int tag : kRawPalettes) {
            NSWindow* palette = [[Palettes() _findPaletteByTag:tag] panel];
            if (palette == nil || x.Mapped(palette) != shown) return false;
        }
        return true;
    }

    // A raw image open, its window (alone: the browser window away; or in
    // front of the browser window) clicked into as the user does: key and
    // main with the keyboard, its palettes on the screen, and one step of
    // its own to undo.
    enum Browser { kBrowserAway, kBrowserBehind };
    NSWindow* OpenImageClicked(ZmDocument** opened, Browser browserWindow = kBrowserAway) {
        NSWindow* browser = [[AppController() browserController] window];
        if (browserWindow == kBrowserAway) [browser orderOut:nil];
        else [AppController() openBrowser];
        const platform_layer::WindowManagerHold browserHold =
            browserWindow == kBrowserAway ? platform_layer::kNotManaged : platform_layer::kManaged;
        [Palettes() _showVisiblePalettes:YES];
        ZmDocument* document = Open(Wjx("a.wjx"));
        if (document == nil) return nil;
        m_zfDocument = [document GetZfDocumentPtr]->m_pDocument;
        NSWindow* image = WindowOf(document);
        [image makeKeyAndOrderFront:nil];
        [image makeMainWindow];
        [document receiveEditRotateLeft:nil];
        NSView* picture = [image contentView];
        EventScript script;
        script
            .Then("the image window shown in front, the browser window away or behind",
                  [&] {
                      return Reaches(image, ScreenPointOf(picture)) && platform_layer::HoldOf(browser) == browserHold &&
                             m_x.Mapped(browser) == (browserWindow == kBrowserBehind);
                  },
                  [&] { return ClickAt(ScreenPointOf(picture)); })
            .Then("the image window key and main with the keyboard, its palettes shown",
                  [&] {
                      return [image isKeyWindow] && [image isMainWindow] && m_x.HasFocus(image) &&
                             PalettesMapped(m_x, true) && UndoCount() == 1;
                  });
        const bool ready = script.Run();
        EXPECT_TRUE(ready) << script.Failure() << ": " << State();
        *opened = document;
        return ready ? image : nil;
    }

    int UndoCount() const { return m_zfDocument->GetCommandHistory()->GetUndoCount(); }

    // Goes to the second desktop as a pager does (xdotool set_desktop sends
    // the root the _NET_CURRENT_DESKTOP request, as wmctrl -s does): steps
    // that wait until the window manager shows it, the image window off the
    // screen.
    void GoToSecondDesktop(EventScript& script, NSWindow* image) {
        script
            .Then("the second desktop asked for", [] { return true; },
                  [] { return Xdotool({"set_desktop", "1"}); })
            .Then("the second desktop shown, without the image window",
                  [&, image] { return m_x.CurrentDesktop() == 1 && !m_x.Mapped(image); });
    }

    // Steps that click the menu bar's View title and, once the menu is
    // shown and the keyboard on a window of the application, close the menu
    // with Escape.
    void OpenAndEscapeTheViewMenu(EventScript& script) {
        const NSInteger title = TitleOf(@selector(receiveViewToolbar:));
        NSMenu* view = [[[NSApp mainMenu] itemAtIndex:title] submenu];
        script.Then("the View title clicked", [] { return true; }, [title] { return ClickAt(TitlePoint(title)); })
            .Then("the View menu shown, the keyboard on a window of the application",
                  [&, view] { return [[view window] isVisible] && m_x.Mapped([view window]) && m_x.FocusOnOurs(); },
                  [] { return Xdotool({"key", "Escape"}); })
            .Then("the View menu closed by Escape", [&, view] {
                return ![[view window] isVisible] && !m_x.Mapped([view window]);
            });
    }

    XpSharedPtr<ZfDocument> m_zfDocument;
};

// On the second desktop, where the menu bar, the toolbar and the palettes
// stand but the image window does not, the menu bar holds the keyboard and
// the keys act as on the first: Tab hides and shows the palettes, a menu
// opened there closes with Escape, Control-Z undoes the image's step and
// Control-B shows the browser window. Back on the first desktop the image
// window has the keyboard again. (The keyboard stayed on the window
// manager's own window there: no key reached the application until a
// palette was clicked.)
TEST_F(OtherDesktopKeysGui, TheMenuBarTakesTheKeysWhereTheImageWindowIsNot) {
    ZmDocument* document = nil;
    NSWindow* image = OpenImageClicked(&document);
    ASSERT_NE(nil, image);
    NSWindow* browser = [[AppController() browserController] window];
    EventScript script;
    GoToSecondDesktop(script, image);
    script
        .Then("the menu bar with the keyboard", [&] { return m_x.HasFocus(MenuBar()); },
              [] { return Xdotool({"key", "Tab"}); })
        .Then("the palettes hidden by Tab", [&] { return PalettesMapped(m_x, false); },
              [] { return Xdotool({"key", "Tab"}); })
        .Then("the palettes shown again by Tab", [&] { return PalettesMapped(m_x, true); });
    OpenAndEscapeTheViewMenu(script);
    script
        .Then("the menu bar with the keyboard after the menu", [&] { return m_x.HasFocus(MenuBar()); },
              [] { return Xdotool({"key", "--clearmodifiers", "ctrl+z"}); })
        .Then("the image's step undone by Control-Z", [&] { return UndoCount() == 0; },
              [] { return Xdotool({"set_desktop", "0"}); })
        .Then("back on the first desktop, the image window key with the keyboard",
              [&] {
                  return m_x.CurrentDesktop() == 0 && m_x.Mapped(image) && [image isKeyWindow] &&
                         [image isMainWindow] && m_x.HasFocus(image);
              });
    GoToSecondDesktop(script, image);
    script
        .Then("the menu bar with the keyboard again", [&] { return m_x.HasFocus(MenuBar()); },
              [] { return Xdotool({"key", "--clearmodifiers", "ctrl+b"}); })
        .Then("the browser window shown on the second desktop by Control-B",
              [&] { return [browser isVisible] && m_x.Mapped(browser) && m_x.DesktopOf(browser) == 1; });
    EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State();
}

// After a menu of the menu bar was opened and closed with Escape, the first
// click on a palette's button acts, on the image window's desktop and on
// another. (On the second desktop Escape left the menu open, and the
// click that closed it was the one on the button: the value stayed.)
TEST_F(OtherDesktopKeysGui, TheFirstPaletteClickAfterAMenuActsOnEveryDesktop) {
    const struct {
        bool secondDesktop;
        const char* what;
    } cases[] = {
        {false, "on the image window's desktop"},
        {true, "on the second desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZmDocument* document = nil;
        NSWindow* image = OpenImageClicked(&document);
        ASSERT_NE(nil, image);
        NSControl* plus = zmtest::ControlWithAction([[Palettes() devExposurePanel] contentView], "receivePlus:");
        ASSERT_NE(nil, plus);
        EventScript script;
        if (c.secondDesktop) GoToSecondDesktop(script, image);
        OpenAndEscapeTheViewMenu(script);
        int steps = 0;
        script
            .Then("the exposure palette's + shown and enabled",
                  [&] { return [plus isEnabled] && Reaches([plus window], ScreenPointOf(plus)); },
                  [&] {
                      steps = UndoCount();
                      return ClickAt(ScreenPointOf(plus));
                  })
            .Then("one click, one step", [&] { return UndoCount() == steps + 1; });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State() << "; steps " << UndoCount();
        zmtest::CloseAllDocuments();
        ASSERT_TRUE(Xdotool({"set_desktop", "0"}));
        ASSERT_TRUE(zmtest::RunUntil([&] { return m_x.CurrentDesktop() == 0; })) << State();
    }
}

// A window that a command typed on the second desktop shows comes there,
// with the keyboard: the browser window (Control-B), open behind the image
// window on the first desktop; the open panel (Control-O) and the question
// at quit (Control-Q with the image changed), which the user cancels there.
// (They came up on the first desktop, where the user did not see them, and
// the dialogs' runs waited for an answer from there.)
TEST_F(OtherDesktopKeysGui, AWindowACommandShowsComesToTheUsersDesktop) {
    NSWindow* browser = [[AppController() browserController] window];
    ASSERT_NE(nil, browser);
    const auto modal = [](Class kind) {
        return [&, kind] {
            NSWindow* window = [NSApp modalWindow];
            return [window isKindOfClass:kind] ? window : static_cast<NSWindow*>(nil);
        };
    };
    const struct {
        const char* what;
        const char* keys;
        std::function<NSWindow*()> shown;
        bool dialog;
    } cases[] = {
        {"the browser window, by Control-B", "ctrl+b", [&] { return [browser isKeyWindow] ? browser : nil; }, false},
        {"the open panel, by Control-O", "ctrl+o", modal([NSOpenPanel class]), true},
        {"the question at quit, by Control-Q", "ctrl+q", modal(NSClassFromString(@"GSAlertPanel")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZmDocument* document = nil;
        NSWindow* image = OpenImageClicked(&document, kBrowserBehind);
        ASSERT_NE(nil, image);
        ASSERT_TRUE(zmtest::RunUntil([&] { return [document isDocumentEdited]; }));
        const std::string keys = c.keys;
        EventScript script;
        GoToSecondDesktop(script, image);
        script
            .Then("the menu bar with the keyboard", [&] { return m_x.HasFocus(MenuBar()); },
                  [&] { return Xdotool({"key", "--clearmodifiers", keys}); })
            .Then("the window shown on the second desktop with the keyboard", [&] {
                NSWindow* window = c.shown();
                return window != nil && m_x.Mapped(window) && m_x.DesktopOf(window) == 1 && m_x.HasFocus(window);
            });
        if (c.dialog) {
            script
                .Then("the dialog's Cancel shown", [&] {
                    NSButton* cancel = zmtest::ButtonTitled([c.shown() contentView], "Cancel");
                    return cancel != nil && Reaches([cancel window], ScreenPointOf(cancel));
                }, [&] { return ClickAt(ScreenPointOf(zmtest::ButtonTitled([c.shown() contentView], "Cancel"))); })
                .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
        }
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State();
        // The image (changed) goes unsaved.
        [document updateChangeCount:NSChangeCleared];
        zmtest::CloseAllDocuments();
        ASSERT_TRUE(Xdotool({"set_desktop", "0"}));
        ASSERT_TRUE(zmtest::RunUntil([&] { return m_x.CurrentDesktop() == 0; })) << State();
    }
}

} // namespace desktoppanels
