#import <AppKit/AppKit.h>

#include "ZmScreenFrame.h"

NSRect ZmFrameOnScreen(NSRect frame, NSRect screen) {
    if (NSMaxX(frame) > NSMaxX(screen)) frame.origin.x = NSMaxX(screen) - frame.size.width;
    if (frame.origin.x < screen.origin.x) frame.origin.x = screen.origin.x;
    if (NSMaxY(frame) > NSMaxY(screen)) frame.origin.y = NSMaxY(screen) - frame.size.height;
    if (frame.origin.y < screen.origin.y) frame.origin.y = screen.origin.y;
    return frame;
}
