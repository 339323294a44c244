// ColorBarView: the two end colours and the drawing of the frame and the
// gradient's columns.
#import <AppKit/AppKit.h>

#include "ColorBarView.h"

#include <cmath>

@implementation ColorBarView

- (void)_setColor1Red:(float)red Green:(float)green Blue:(float)blue {
    r1 = red;
    g1 = green;
    b1 = blue;
    [self setNeedsDisplay:YES];
}

- (void)_setColor2Red:(float)red Green:(float)green Blue:(float)blue {
    r2 = red;
    g2 = green;
    b2 = blue;
    [self setNeedsDisplay:YES];
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
    const NSRect bounds = [self bounds];
    const CGFloat x = bounds.origin.x;
    const CGFloat y = bounds.origin.y;
    const CGFloat w = bounds.size.width;
    const CGFloat h = bounds.size.height;

    // A sunken frame: light from the top left.
    [[NSColor grayColor] set];
    NSRectFill(NSMakeRect(x + 1, y + h - 1, w - 2, 1));
    NSRectFill(NSMakeRect(x, y, 1, h));
    [[NSColor whiteColor] set];
    NSRectFill(NSMakeRect(x + 1, y, w - 1, 1));
    NSRectFill(NSMakeRect(x + w - 1, y, 1, h));

    // One column per point inside the frame, the first in colour 1 and the
    // last in colour 2.
    const int columns = static_cast<int>(std::floor(w - 2));
    if (columns <= 0 || h <= 2) return;
    const float last = columns > 1 ? static_cast<float>(columns - 1) : 1.0f;
    for (int i = 0; i < columns; ++i) {
        const float t = static_cast<float>(i) / last;
        [[NSColor colorWithCalibratedRed:r1 + (r2 - r1) * t
                                   green:g1 + (g2 - g1) * t
                                    blue:b1 + (b2 - b1) * t
                                   alpha:1.0] set];
        NSRectFill(NSMakeRect(x + 1 + i, y + 1, 1, h - 2));
    }
}

@end
