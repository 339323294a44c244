// The X input focus kept with the key window (GNUstep's X11 back end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformInputFocus.h"

#include "PlatformMethodReplacement.h"
#include "PlatformWindowActivation.h"

#include <array>
#include <cstddef>

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above. The
// library's hooks (the conversion of an event read from the server) are
// declared with its internals.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// The X window of an AppKit window; 0 when it has none.
Window DeviceOf(GSDisplayServer* server, NSWindow* window) {
    if (server == nil || window == nil || [window windowNumber] <= 0) return 0;
    return reinterpret_cast<Window>([server windowDevice:static_cast<int>([window windowNumber])]);
}

bool IsDeviceOfOurs(GSDisplayServer* server, NSArray* windows, Window window) {
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        if (DeviceOf(server, [windows objectAtIndex:i]) == window) return true;
    }
    return false;
}

// Whether the X window is the device of one of this process's windows, a
// window inside one (the focus may be on a child) or the window manager's
// frame around one (where the focus falls back for a moment as the window in
// it is withdrawn).
bool IsOurs(Display* display, GSDisplayServer* server, Window focus) {
    NSArray* windows = [NSApp windows];
    for (bool first = true;; first = false) {
        if (IsDeviceOfOurs(server, windows, focus)) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0) return false;
        bool frame = false;
        for (unsigned int i = 0; first && i < count && !frame; ++i) frame = IsDeviceOfOurs(server, windows, children[i]);
        if (children != nullptr) XFree(children);
        if (frame) return true;
        if (parent == 0 || parent == root) return false;
        focus = parent;
    }
}

// Whether the focus is nobody's keyboard: no window, the pointer's root,
// the root itself or the window manager's own window (one that leaves no
// window with the keyboard holds it there, as openbox does).
bool IsNobodys(Display* display, Window focus) {
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(display) ||
           focus == WindowManagerCheckWindow(display);
}

// The window manager's offers of the keyboard (WM_TAKE_FOCUS messages) as
// Xlib reads them from the connection, with the serial each arrived with:
// the number of the last request of this process the server had handled
// when the window manager's message reached it. GNUstep's back end turns an
// offer into a focus event without its time, so this is what tells whether
// the window manager made the offer before or after a change of the key
// window this process asked for. Main thread only (the back end reads the
// connection there; the hook runs inside Xlib with the connection locked
// and so calls no Xlib function).
struct FocusOffer {
    Window window = 0;
    unsigned long serial = 0;
};

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

struct OfferWatch {
    Display* display = nullptr;
    Atom protocols = 0;
    Atom takeFocus = 0;
    WireToEvent previous = nullptr;
    // The last offers read, oldest overwritten first.
    std::array<FocusOffer, 32> offers;
    size_t next = 0;
    // The serial of the request that marks this process's last move of the
    // key window of its own; 0 before the first such move.
    unsigned long ownKeyChange = 0;
};

// The claim of the X input focus for a window on the user's behalf (see
// ClaimInputFocus): the window's X window, 0 when there is no claim; the
// serial of the request that asked the window manager to activate it, 0
// when it was not asked or has answered.
struct FocusClaim {
    Window window = 0;
    unsigned long askedAt = 0;
};

FocusClaim& Claim() {
    static FocusClaim claim;
    return claim;
}

OfferWatch& Watch() {
    static OfferWatch watch;
    return watch;
}

Bool NoteFocusOffer(Display* display, XEvent* event, xEvent* wire) {
    OfferWatch& watch = Watch();
    const Bool converted = watch.previous != nullptr ? watch.previous(display, event, wire) : False;
    if (converted && display == watch.display && event->type == ClientMessage &&
        event->xclient.message_type == watch.protocols && event->xclient.format == 32 &&
        static_cast<Atom>(event->xclient.data.l[0]) == watch.takeFocus) {
        watch.offers[watch.next] = FocusOffer{event->xclient.window, event->xclient.serial};
        watch.next = (watch.next + 1) % watch.offers.size();
    }
    return converted;
}

// Starts noting the offers read from the display (once).
void WatchFocusOffers(Display* display) {
    OfferWatch& watch = Watch();
    if (watch.display != nullptr || display == nullptr) return;
    watch.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    watch.takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
    watch.display = display;
    watch.previous = XESetWireToEvent(display, ClientMessage, NoteFocusOffer);
}

} // namespace

namespace {

// Whether the window manager has answered the claim's request: an offer of
// the keyboard to the claimed window read after it.
bool ClaimAnswered(const OfferWatch& watch, const FocusClaim& claim) {
    if (claim.askedAt == 0) return true;
    for (const FocusOffer& offer : watch.offers) {
        if (offer.window == claim.window && offer.serial >= claim.askedAt) return true;
    }
    return false;
}

} // namespace

InputFocusResult FollowKeyWindow(NSWindow* window) {
    if (window == nil || NSApp == nil) return kInputFocusNoWindow;
    GSDisplayServer* server = GSServerForWindow(window);
    if (server == nil) return kInputFocusNoWindow;
    Display* display = static_cast<Display*>([server serverDevice]);
    const Window device = DeviceOf(server, window);
    if (display == nullptr || device == 0) return kInputFocusNoWindow;

    FocusClaim& claim = Claim();
    const bool claimed = claim.window == device;
    if (claimed && claim.askedAt != 0 && ClaimAnswered(Watch(), claim)) claim.askedAt = 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == device) {
        if (!claimed) return kInputFocusHeld;
        // Held; a claim still waiting for the window manager keeps looking.
        if (claim.askedAt != 0) return kInputFocusAsked;
        claim = FocusClaim();
        return kInputFocusHeld;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, device, &attributes) == 0 || attributes.map_state != IsViewable) {
        return kInputFocusNotShown;
    }
    if (!claimed && !IsNobodys(display, focus) && !IsOurs(display, server, focus)) return kInputFocusElsewhere;
    XSetInputFocus(display, device, RevertToParent, CurrentTime);
    XFlush(display);
    return kInputFocusAsked;
}

void ClaimInputFocus(NSWindow* window, bool askWindowManager) {
    FocusClaim& claim = Claim();
    claim = FocusClaim();
    if (window == nil) return;
    GSDisplayServer* server = GSServerForWindow(window);
    Display* display = server != nil ? static_cast<Display*>([server serverDevice]) : nullptr;
    const Window device = DeviceOf(server, window);
    if (display == nullptr || device == 0) return;
    claim.window = device;
    if (!askWindowManager) return;
    // The window manager's answer is an offer of the keyboard, read by the
    // watch.
    WatchFocusOffers(display);
    if (display != Watch().display) return;
    const unsigned long asked = NextRequest(display);
    if (AskToActivateWindow(window)) claim.askedAt = asked;
}

bool IsInputFocusClaimPending() {
    const FocusClaim& claim = Claim();
    return claim.window != 0 && claim.askedAt != 0 && !ClaimAnswered(Watch(), claim);
}

void EndInputFocusClaim() { Claim() = FocusClaim(); }

namespace {

// The back end's handling of the events it reads from the server (a run
// loop's input), and how deep the main thread is in it.
using ReceivedEventImp = void (*)(id, SEL, void*, RunLoopEventType, void*, NSString*);

ReceivedEventImp g_receivedEvent = nullptr;
int g_handlingEvents = 0;

void ReceivedEvent(id server, SEL selector, void* data, RunLoopEventType type, void* extra, NSString* mode) {
    ++g_handlingEvents;
    g_receivedEvent(server, selector, data, type, extra, mode);
    --g_handlingEvents;
}

} // namespace

void WatchFocusLosses() {
    if (g_receivedEvent != nullptr) return;
    g_receivedEvent = ReplaceBackEndMethod("receivedEvent:type:extra:forMode:", &ReceivedEvent);
}

bool IsFocusLossToNobody() {
    if (g_handlingEvents <= 0) return false;
    GSDisplayServer* server = GSCurrentServer();
    Display* display = server != nil ? static_cast<Display*>([server serverDevice]) : nullptr;
    if (display == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return IsNobodys(display, focus);
}

void NoteOwnKeyWindowChange(NSWindow* window) {
    if (window == nil) return;
    GSDisplayServer* server = GSServerForWindow(window);
    Display* display = server != nil ? static_cast<Display*>([server serverDevice]) : nullptr;
    if (display == nullptr) return;
    WatchFocusOffers(display);
    OfferWatch& watch = Watch();
    if (display != watch.display) return;
    // A request of its own marks the change (the back end's request for the
    // focus may be left out, when it thinks one on its way): whatever the
    // window manager sent before the server reached it is older.
    watch.ownKeyChange = NextRequest(display);
    XNoOp(display);
    XFlush(display);
}

bool IsOutdatedFocusOffer(NSWindow* window) {
    if (window == nil) return false;
    GSDisplayServer* server = GSServerForWindow(window);
    const OfferWatch& watch = Watch();
    if (server == nil || watch.display == nullptr || watch.ownKeyChange == 0 ||
        static_cast<Display*>([server serverDevice]) != watch.display) {
        return false;
    }
    const Window device = DeviceOf(server, window);
    if (device == 0) return false;
    // The newest offer to the window read: the event served stands for one
    // of the offers read by now, and a fresh one among them (a click on
    // the window's title bar) keeps it.
    for (size_t i = 1; i <= watch.offers.size(); ++i) {
        const FocusOffer& offer = watch.offers[(watch.next + watch.offers.size() - i) % watch.offers.size()];
        if (offer.window == device) return offer.serial < watch.ownKeyChange;
    }
    return false;
}

} // namespace platform_layer
