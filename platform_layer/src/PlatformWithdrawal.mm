// The window manager's hold on a window (GNUstep's X11 back end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformWithdrawal.h"

#include "PlatformMethodReplacement.h"

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// AppKit's own methods, as they were before KeepFramesOfWithdrawnWindows.
using SendEventImp = void (*)(id, SEL, NSEvent*);
using ApplyFrameImp = void (*)(id, SEL, NSRect);
using IsVisibleImp = BOOL (*)(id, SEL);
SendEventImp g_sendEvent = nullptr;
ApplyFrameImp g_applyFrame = nullptr;
IsVisibleImp g_isVisible = nullptr;

// The window the application is placing: the back end reports the move
// while it places it, and the window takes its new frame from that report.
NSWindow* g_placing = nil;

void ApplyFrame(id window, SEL selector, NSRect frame) {
    NSWindow* outer = g_placing;
    g_placing = window;
    g_applyFrame(window, selector, frame);
    g_placing = outer;
}

void SendEvent(id window, SEL selector, NSEvent* event) {
    // AppKit's own visibility: a subclass may answer for an ordering that
    // is still to come.
    if ([event type] == NSAppKitDefined && [event subtype] == GSAppKitWindowMoved && window != g_placing &&
        !g_isVisible(window, @selector(isVisible))) {
        return;
    }
    g_sendEvent(window, selector, event);
}

} // namespace

void KeepFramesOfWithdrawnWindows() {
    if (g_sendEvent != nullptr) return;
    // (Also sets AppKit's window class up, before any of its subclasses.)
    Class window = [NSWindow class];
    // Every change of a window's frame the application makes passes through
    // _applyFrame: (setFrame:display:, and the move to another screen).
    // Nothing replaced unless all three are there.
    const IsVisibleImp isVisible = InstanceMethodImplementation<IsVisibleImp>(window, "isVisible");
    if (isVisible == nullptr || InstanceMethodImplementation<SendEventImp>(window, "sendEvent:") == nullptr ||
        InstanceMethodImplementation<ApplyFrameImp>(window, "_applyFrame:") == nullptr) {
        return;
    }
    g_isVisible = isVisible;
    g_applyFrame = ReplaceInstanceMethod(window, "_applyFrame:", &ApplyFrame);
    g_sendEvent = ReplaceInstanceMethod(window, "sendEvent:", &SendEvent);
}

Window XWindowOf(NSWindow* window, Display** display) {
    if (window == nil || [window windowNumber] <= 0) return 0;
    GSDisplayServer* server = GSServerForWindow(window);
    Display* connection = server != nil ? static_cast<Display*>([server serverDevice]) : nullptr;
    if (connection == nullptr) return 0;
    const Window device = reinterpret_cast<Window>([server windowDevice:static_cast<int>([window windowNumber])]);
    if (device != 0) *display = connection;
    return device;
}

std::vector<long> PropertyItems(Display* display, Window window, const char* name, Atom type, long most) {
    std::vector<long> items;
    Atom found = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, type, &found, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && found == type && format == 32) {
        const long* longs = reinterpret_cast<const long*>(data);
        items.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

long WindowStateOf(Display* display, Window window) {
    const std::vector<long> state = PropertyItems(display, window, "WM_STATE", XInternAtom(display, "WM_STATE", False), 1);
    return state.empty() ? WithdrawnState : state[0];
}

bool IsManagedXWindow(Display* display, Window window) {
    const long state = WindowStateOf(display, window);
    return state == NormalState || state == IconicState;
}

Window WindowManagerCheckWindow(Display* display) {
    const std::vector<long> check =
        PropertyItems(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
    return check.empty() ? 0 : static_cast<Window>(check[0]);
}

WindowManagerHold HoldOf(NSWindow* window) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0) return kNoWindowManager;
    // Round trips: they also send the back end's requests made before them
    // (the mapping, the unmapping) to the server.
    if (IsManagedXWindow(display, device)) return kManaged;
    // A window manager as the EWMH has it announce itself.
    return WindowManagerCheckWindow(display) != 0 ? kNotManaged : kNoWindowManager;
}

} // namespace platform_layer
