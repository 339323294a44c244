#import <AppKit/AppKit.h>

#include "ZmScreenFrame.h"

#include <algorithm>

#include "PlatformScreenStrip.h"

NSRect ZmFrameOnScreen(NSRect frame, NSRect screen) {
    if (NSMaxX(frame) > NSMaxX(screen)) frame.origin.x = NSMaxX(screen) - frame.size.width;
    if (frame.origin.x < screen.origin.x) frame.origin.x = screen.origin.x;
    if (NSMaxY(frame) > NSMaxY(screen)) frame.origin.y = NSMaxY(screen) - frame.size.height;
    if (frame.origin.y < screen.origin.y) frame.origin.y = screen.origin.y;
    return frame;
}

NSRect ZmVisibleFrame(NSScreen* screen) {
    if (screen == nil) screen = [NSScreen mainScreen];
    if (screen == nil) return NSZeroRect;
    NSRect visible = [screen visibleFrame];
    const CGFloat top = NSMaxY([screen frame]) - static_cast<CGFloat>(platform_layer::TopStripsHeight());
    if (top < NSMaxY(visible)) visible.size.height = std::max<CGFloat>(0, top - NSMinY(visible));
    return visible;
}
