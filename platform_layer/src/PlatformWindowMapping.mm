// What the window manager learns of a window as it is mapped (GNUstep's X11
// back end): the desktops of the marked windows, and the menus kept out of
// its hands.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformMethodReplacement.h"

#include <algorithm>
#include <vector>

#include "PlatformWindowMapping.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// The desktop number that stands for every desktop.
constexpr unsigned long kEveryDesktop = 0xFFFFFFFFul;

// The windows marked for every desktop; not retained: a window takes its
// mark off before it is freed.
std::vector<NSWindow*>& EveryDesktopWindows() {
    static std::vector<NSWindow*> windows;
    return windows;
}

// The window to declare on the current desktop as it is next mapped (see
// BringToCurrentDesktop); compared, never sent a message unless it is the
// window being mapped. Nil when none.
NSWindow* g_toCurrentDesktop = nil;

bool g_menusWhereTheyAsk = false;

// The back end's ordering of a window (in, out, restacked) by its number.
using OrderWindowImp = void (*)(id, SEL, int, int, int);

OrderWindowImp g_orderWindow = nullptr;

// Whether the window is a menu's (the menu bar's included).
bool IsMenuPanel(NSWindow* window) {
    static Class menuPanel = NSClassFromString(@"NSMenuPanel");
    return window != nil && menuPanel != Nil && [window isKindOfClass:menuPanel];
}

// The menu a menu's window shows (its menu view's); nil when none.
NSMenu* MenuShownIn(NSWindow* window) {
    NSArray* views = [[window contentView] subviews];
    for (NSUInteger i = 0; i < [views count]; ++i) {
        id view = [views objectAtIndex:i];
        if ([view isKindOfClass:[NSMenuView class]]) return [static_cast<NSMenuView*>(view) menu];
    }
    return nil;
}

// The whole frame of the screen the frame's top-left corner is on; the main
// screen's when it is on none.
NSRect ScreenFrameAt(NSRect frame) {
    const NSPoint corner = NSMakePoint(NSMinX(frame), NSMaxY(frame) - 1);
    NSArray* screens = [NSScreen screens];
    for (NSUInteger i = 0; i < [screens count]; ++i) {
        const NSRect screen = [[screens objectAtIndex:i] frame];
        if (NSMouseInRect(corner, screen, NO)) return screen;
    }
    return [[NSScreen mainScreen] frame];
}

// A menu is kept whole on the screen, as a window manager keeps the windows
// it places (it may lie over the screen's strips). A submenu that would run
// off the right edge opens on the other side of the menu it hangs from; a
// menu opened at the pointer (a context menu, a list of steps) opens to the
// left of it or above it instead; any other menu (a menu of the menu bar, a
// pop-up list) moves left or up. A menu wider or taller than the screen
// keeps its left and top edges on it.
void KeepMenuWholeOnScreen(NSWindow* window) {
    NSMenu* menu = MenuShownIn(window);
    if (menu == nil) return;
    const NSRect screen = ScreenFrameAt([window frame]);
    if (NSIsEmptyRect(screen)) return;
    NSRect frame = [window frame];
    NSMenu* parent = [menu supermenu];
    NSMenuView* parentView = static_cast<NSMenuView*>([parent menuRepresentation]);
    const bool hangsFromMenu = parent != nil && [parentView isKindOfClass:[NSMenuView class]] &&
                               ![parentView isHorizontal] && [[parentView window] isVisible];
    const bool atPointer = parent == nil && ![menu _ownedByPopUp];
    if (NSMaxX(frame) > NSMaxX(screen)) {
        if (hangsFromMenu) {
            // The same overlap (or gap) with the menu, on its left.
            const NSRect from = [[parentView window] frame];
            frame.origin.x = NSMinX(from) - (NSMinX(frame) - NSMaxX(from)) - NSWidth(frame);
        } else if (atPointer) {
            frame.origin.x -= NSWidth(frame);
        } else {
            frame.origin.x = NSMaxX(screen) - NSWidth(frame);
        }
    }
    if (NSMinX(frame) < NSMinX(screen)) frame.origin.x = NSMinX(screen);
    if (NSMinY(frame) < NSMinY(screen)) {
        if (atPointer) {
            frame.origin.y += NSHeight(frame);
        } else {
            frame.origin.y = NSMinY(screen);
        }
    }
    if (NSMaxY(frame) > NSMaxY(screen)) frame.origin.y = NSMaxY(screen) - NSHeight(frame);
    if (!NSEqualPoints(frame.origin, [window frame].origin)) [window setFrameOrigin:frame.origin];
}

void DeclareDesktop(Display* display, Window device, unsigned long desktop) {
    XChangeProperty(display, device, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
}

void DeclareEveryDesktop(Display* display, Window device) { DeclareDesktop(display, device, kEveryDesktop); }

// The desktop the window manager shows (the root's _NET_CURRENT_DESKTOP);
// -1 when it keeps none.
long CurrentDesktop(Display* display) {
    const std::vector<long> current =
        PropertyItems(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    return current.size() == 1 ? static_cast<long>(static_cast<unsigned long>(current[0]) & kEveryDesktop) : -1;
}

// Before the back end maps the X window: what the window manager reads as
// it takes the window (nothing for a window on the screen already, which
// is only restacked).
void BeforeMapping(NSWindow* window, Display* display, Window device) {
    const bool menuPanel = g_menusWhereTheyAsk && IsMenuPanel(window);
    const bool everyDesktop = ShowsOnEveryDesktop(window);
    const bool currentDesktop = window == g_toCurrentDesktop;
    if (currentDesktop) g_toCurrentDesktop = nil;
    if (!menuPanel && !everyDesktop && !currentDesktop) return;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, device, &attributes) == 0 || attributes.map_state != IsUnmapped) return;
    if (currentDesktop && !everyDesktop && !IsManagedXWindow(display, device)) {
        const long current = CurrentDesktop(display);
        if (current >= 0) DeclareDesktop(display, device, static_cast<unsigned long>(current));
    }
    if (menuPanel) {
        const Bool menu = window != [[NSApp mainMenu] window] ? True : False;
        // Changed only while no window manager holds the window (one just
        // withdrawn may still be managed until the window manager has let
        // it go).
        if (attributes.override_redirect != menu && !IsManagedXWindow(display, device)) {
            XSetWindowAttributes changes;
            changes.override_redirect = menu;
            XChangeWindowAttributes(display, device, CWOverrideRedirect, &changes);
        }
    }
    if (everyDesktop) DeclareEveryDesktop(display, device);
}

void OrderWindow(id server, SEL selector, int op, int otherWin, int winNum) {
    if (op != NSWindowOut && winNum > 0) {
        NSWindow* window = GSWindowWithNumber(winNum);
        if (g_menusWhereTheyAsk && IsMenuPanel(window) && window != [[NSApp mainMenu] window]) {
            KeepMenuWholeOnScreen(window);
        }
        Display* display = static_cast<Display*>([server serverDevice]);
        const Window device = reinterpret_cast<Window>([server windowDevice:winNum]);
        if (window != nil && display != nullptr && device != 0) BeforeMapping(window, display, device);
    }
    g_orderWindow(server, selector, op, otherWin, winNum);
}

// Takes the back end's ordering of windows over (once).
void WatchMappings() {
    if (g_orderWindow != nullptr) return;
    g_orderWindow = ReplaceBackEndMethod("orderwindow:::", &OrderWindow);
}

// Asks the window manager to put a window it manages on the desktop (the
// desktop's request, sent to the root).
void AskForDesktop(Display* display, Window device, unsigned long desktop) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = device;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(desktop);
    event.xclient.data.l[1] = 1; // a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace

void ShowOnEveryDesktop(NSWindow* window, bool every) {
    if (window == nil) return;
    WatchMappings();
    std::vector<NSWindow*>& windows = EveryDesktopWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    if (!every) return;
    windows.push_back(window);
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0) return;
    // Kept for the next mapping, and told the window manager now when it
    // manages the window.
    DeclareEveryDesktop(display, device);
    if (IsManagedXWindow(display, device)) AskForDesktop(display, device, kEveryDesktop);
    XFlush(display);
}

bool ShowsOnEveryDesktop(NSWindow* window) {
    const std::vector<NSWindow*>& windows = EveryDesktopWindows();
    return window != nil && std::find(windows.begin(), windows.end(), window) != windows.end();
}

bool IsOnAnotherDesktop(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0) return false;
    const std::vector<long> desktop = PropertyItems(display, device, "_NET_WM_DESKTOP", XA_CARDINAL, 1);
    if (desktop.size() != 1) return false;
    const unsigned long own = static_cast<unsigned long>(desktop[0]) & kEveryDesktop;
    if (own == kEveryDesktop) return false;
    const long current = CurrentDesktop(display);
    return current >= 0 && static_cast<unsigned long>(current) != own;
}

bool StandsOnCurrentDesktop(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    return device == 0 || !IsManagedXWindow(display, device) || !IsOnAnotherDesktop(window);
}

void BringToCurrentDesktop(NSWindow* window) {
    if (window == nil || ShowsOnEveryDesktop(window)) return;
    WatchMappings();
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device != 0 && IsManagedXWindow(display, device)) {
        // Moved now: on the screen already, or kept by the window manager
        // on another desktop.
        const long current = CurrentDesktop(display);
        if (current >= 0 && IsOnAnotherDesktop(window)) {
            AskForDesktop(display, device, static_cast<unsigned long>(current));
            XFlush(display);
        }
        return;
    }
    // Declared as it is mapped (a deferred window has no X window before).
    g_toCurrentDesktop = window;
}

void OpenMenusWhereTheyAsk() {
    WatchMappings();
    g_menusWhereTheyAsk = g_orderWindow != nullptr;
}

} // namespace platform_layer
