// The strips of the screen the application's panels hold, and their strut
// properties (GNUstep's X11 back end).
#import <AppKit/AppKit.h>

#include "PlatformScreenStrip.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "PlatformXWindowState.h"

// Writes a holding window's properties again when it moves or is resized.
@interface PlatformStripWatcher : NSObject
- (void)windowChanged:(NSNotification*)notification;
@end

namespace platform_layer {

namespace {

// The windows that hold their strips; not retained: a window lets its
// strip go before it is freed.
std::vector<NSWindow*>& Strips() {
    static std::vector<NSWindow*> strips;
    return strips;
}

// The window's strip in screen pixels from the top edge: its height and its
// left and right ends (the right one inclusive); false when the window
// does not reach the top of the screen's visible area.
bool StripOf(NSWindow* window, long* height, long* left, long* right) {
    NSScreen* screen = [window screen] != nil ? [window screen] : [NSScreen mainScreen];
    if (screen == nil) return false;
    const NSRect frame = [window frame];
    // Only a window whose top reaches the top of the screen's visible area
    // (a menu bar not yet placed stands at the bottom).
    if (NSMaxY(frame) < NSMaxY([screen visibleFrame]) - 0.5) return false;
    const double top = std::lround(NSMaxY([screen frame]) - NSMinY(frame));
    if (top <= 0 || frame.size.width <= 0) return false;
    *height = static_cast<long>(top);
    *left = std::lround(NSMinX(frame));
    *right = std::lround(NSMaxX(frame)) - 1;
    return true;
}

// Writes the window's strut properties: its strip when it holds one, all 0
// otherwise. Nothing while it has no X window.
void WriteStrut(NSWindow* window, bool holds) {
    Display* display = nullptr;
    const Window device = XWindowOf(window, &display);
    if (device == 0) return;
    // left, right, top, bottom; then the start and end of each: left_start_y,
    // left_end_y, right_start_y, right_end_y, top_start_x, top_end_x,
    // bottom_start_x, bottom_end_x.
    long partial[12] = {};
    long height = 0, left = 0, right = 0;
    if (holds && StripOf(window, &height, &left, &right)) {
        partial[2] = height;
        partial[8] = left;
        partial[9] = right;
    }
    XChangeProperty(display, device, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(partial), 12);
    XChangeProperty(display, device, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(partial), 4);
    XFlush(display);
}

void Watch() {
    static PlatformStripWatcher* watcher = nil;
    if (watcher != nil) return;
    watcher = [[PlatformStripWatcher alloc] init];
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center addObserver:watcher selector:@selector(windowChanged:) name:NSWindowDidMoveNotification object:nil];
    [center addObserver:watcher selector:@selector(windowChanged:) name:NSWindowDidResizeNotification object:nil];
}

} // namespace

void HoldTopStrip(NSWindow* window, bool holds) {
    if (window == nil) return;
    Watch();
    std::vector<NSWindow*>& strips = Strips();
    strips.erase(std::remove(strips.begin(), strips.end(), window), strips.end());
    if (holds) strips.push_back(window);
    WriteStrut(window, holds);
}

double TopStripsHeight() {
    double height = 0;
    for (NSWindow* window : Strips()) {
        long top = 0, left = 0, right = 0;
        if (StripOf(window, &top, &left, &right)) {
            height = std::max(height, static_cast<double>(top));
        }
    }
    return height;
}

} // namespace platform_layer

@implementation PlatformStripWatcher

- (void)windowChanged:(NSNotification*)notification {
    NSWindow* window = [notification object];
    const std::vector<NSWindow*>& strips = platform_layer::Strips();
    if (std::find(strips.begin(), strips.end(), window) != strips.end()) platform_layer::WriteStrut(window, true);
}

@end
