// The window manager's changes of the virtual desktop shown (GNUstep's X11
// back end): the root window's _NET_CURRENT_DESKTOP as the back end reads
// its events.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformDesktopChange.h"

#include "PlatformMethodReplacement.h"

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above. The
// library's hooks (the conversion of an event read from the server) are
// declared with its internals.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

NSString* const kDesktopDidChangeNotification = @"PlatformDesktopDidChangeNotification";

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
using ReceivedEventImp = void (*)(id, SEL, void*, RunLoopEventType, void*, NSString*);

// The root's property changes are noted as Xlib reads them (whoever reads
// the connection) and announced once the back end has handled the events
// it read. Main thread only.
struct DesktopWatch {
    Display* display = nullptr;
    Window root = 0;
    Atom currentDesktop = 0;
    WireToEvent previous = nullptr;
    ReceivedEventImp received = nullptr;
    // The desktop shown when last looked at; -1 when the root has none.
    long shown = -1;
    // A change of the property read and not looked at yet.
    bool changed = false;
};

DesktopWatch& Watch() {
    static DesktopWatch watch;
    return watch;
}

long DesktopShown(const DesktopWatch& watch) {
    const std::vector<long> desktop = PropertyItems(watch.display, watch.root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
    return desktop.size() == 1 ? desktop[0] : -1;
}

// Inside Xlib, with the connection locked: notes and calls no Xlib function.
Bool NoteDesktopChange(Display* display, XEvent* event, xEvent* wire) {
    DesktopWatch& watch = Watch();
    const Bool converted = watch.previous != nullptr ? watch.previous(display, event, wire) : False;
    if (converted && display == watch.display && event->type == PropertyNotify &&
        event->xproperty.window == watch.root && event->xproperty.atom == watch.currentDesktop) {
        watch.changed = true;
    }
    return converted;
}

void ReceivedEvent(id server, SEL selector, void* data, RunLoopEventType type, void* extra, NSString* mode) {
    DesktopWatch& watch = Watch();
    watch.received(server, selector, data, type, extra, mode);
    if (!watch.changed) return;
    watch.changed = false;
    // The window manager may write the same desktop again.
    const long shown = DesktopShown(watch);
    if (shown == watch.shown) return;
    watch.shown = shown;
    [[NSNotificationCenter defaultCenter] postNotificationName:kDesktopDidChangeNotification object:nil];
}

} // namespace

void WatchDesktopChanges() {
    DesktopWatch& watch = Watch();
    if (watch.received != nullptr) return;
    GSDisplayServer* server = GSCurrentServer();
    Display* display = server != nil ? static_cast<Display*>([server serverDevice]) : nullptr;
    if (display == nullptr || BackEndServerClass() == Nil) return;
    watch.received = ReplaceBackEndMethod("receivedEvent:type:extra:forMode:", &ReceivedEvent);
    if (watch.received == nullptr) return;
    watch.display = display;
    watch.root = DefaultRootWindow(display);
    watch.currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    watch.previous = XESetWireToEvent(display, PropertyNotify, NoteDesktopChange);
    // The root's property changes come to this connection too (the back end
    // may listen to others of the root's events).
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, watch.root, &attributes) != 0) {
        XSelectInput(display, watch.root, attributes.your_event_mask | PropertyChangeMask);
    }
    watch.shown = DesktopShown(watch);
    XFlush(display);
}

} // namespace platform_layer
