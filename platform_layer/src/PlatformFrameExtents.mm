// The frame extents of a window the window manager has let go (GNUstep's X11
// back end).
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>

#include "PlatformMethodReplacement.h"

#include "PlatformFrameExtents.h"

#include <vector>

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "PlatformXWindowState.h"

namespace platform_layer {

namespace {

// The back end's offsets between a window's frame and its X window, for a
// style and (when not 0) the X window itself.
using StyleOffsetsImp = void (*)(id, SEL, float*, float*, float*, float*, unsigned int, Window);

StyleOffsetsImp g_styleOffsets = nullptr;

void StyleOffsets(id server, SEL selector, float* l, float* r, float* t, float* b, unsigned int style, Window window) {
    g_styleOffsets(server, selector, l, r, t, b, style, window);
    if (window == 0 || style == NSBorderlessWindowMask) return;
    if (*l != 0 || *r != 0 || *t != 0 || *b != 0) return;
    Display* display = static_cast<Display*>([server serverDevice]);
    if (display == nullptr || IsManagedXWindow(display, window)) return;
    // The extents the back end learned for the style.
    g_styleOffsets(server, selector, l, r, t, b, style, 0);
}

} // namespace

void KeepFrameExtentsOfWithdrawnWindows() {
    if (g_styleOffsets != nullptr) return;
    g_styleOffsets = ReplaceBackEndMethod("styleoffsets::::::", &StyleOffsets);
}

} // namespace platform_layer
