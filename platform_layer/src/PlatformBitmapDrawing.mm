// Bitmap rectangles drawn by the graphics context straight from the
// bitmap's own memory.
#import <AppKit/AppKit.h>

#include "PlatformBitmapDrawing.h"

#include <objc/runtime.h>

#include <cmath>

#include "XpAutoreleasePool.h"

namespace platform_layer {

namespace {

// The graphics context's own bitmap drawing, to which an image
// representation of the pixels hands them when it is drawn into a
// rectangle. A representation made for each draw would first look through
// every pixel for one that is not opaque, a large part of drawing a big
// rectangle; the pixels are drawn as they are either way.
typedef void (*DrawBitmapImp)(id, SEL, NSRect, NSInteger, NSInteger, NSInteger, NSInteger, NSInteger, NSInteger,
                              BOOL, BOOL, NSString*, const unsigned char* const*);

SEL DrawBitmapSelector() {
    static const SEL selector = sel_registerName("NSDrawBitmap:::::::::::");
    return selector;
}

} // namespace

bool DrawBitmapRect(const unsigned char* pixels, int width, int height, long rowBytes, NSRect source,
                    NSRect destination) {
    if (pixels == nullptr || width <= 0 || height <= 0 || rowBytes / 4 < width) return false;
    if (NSWidth(source) <= 0 || NSHeight(source) <= 0 || NSWidth(destination) <= 0 || NSHeight(destination) <= 0) {
        return false;
    }
    if ([NSGraphicsContext currentContext] == nil) return false;

    // Clipped to the bitmap, with the destination following.
    const NSRect clipped = NSIntersectionRect(source, NSMakeRect(0, 0, width, height));
    if (NSWidth(clipped) <= 0 || NSHeight(clipped) <= 0) return false;
    const CGFloat sx = NSWidth(destination) / NSWidth(source);
    const CGFloat sy = NSHeight(destination) / NSHeight(source);
    const NSRect shown = NSMakeRect(NSMinX(destination) + (NSMinX(clipped) - NSMinX(source)) * sx,
                                    NSMinY(destination) + (NSMinY(clipped) - NSMinY(source)) * sy,
                                    NSWidth(clipped) * sx, NSHeight(clipped) * sy);

    // The whole pixels the source touches.
    const long x0 = long(std::floor(NSMinX(clipped)));
    const long y0 = long(std::floor(NSMinY(clipped)));
    const long x1 = long(std::ceil(NSMaxX(clipped)));
    const long y1 = long(std::ceil(NSMaxY(clipped)));
    const bool whole = x0 == NSMinX(clipped) && y0 == NSMinY(clipped) && x1 == NSMaxX(clipped) && y1 == NSMaxY(clipped);
    const NSRect target = NSMakeRect(NSMinX(destination) + (CGFloat(x0) - NSMinX(source)) * sx,
                                     NSMinY(destination) + (CGFloat(y0) - NSMinY(source)) * sy,
                                     CGFloat(x1 - x0) * sx, CGFloat(y1 - y0) * sy);

    // Bottom-up row y1 - 1 is memory row height - y1.
    unsigned char* first = const_cast<unsigned char*>(pixels) + (long(height) - y1) * rowBytes + x0 * 4;
    XpAutoreleasePool pool;
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    const DrawBitmapImp draw =
        [context respondsToSelector:DrawBitmapSelector()]
            ? reinterpret_cast<DrawBitmapImp>(reinterpret_cast<void (*)()>([context methodForSelector:DrawBitmapSelector()]))
            : nullptr;
    NSBitmapImageRep* rep = nil;
    if (draw == nullptr) {
        rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:&first
                                                      pixelsWide:x1 - x0
                                                      pixelsHigh:y1 - y0
                                                   bitsPerSample:8
                                                 samplesPerPixel:4
                                                        hasAlpha:YES
                                                        isPlanar:NO
                                                  colorSpaceName:NSDeviceRGBColorSpace
                                                     bytesPerRow:rowBytes
                                                    bitsPerPixel:32];
        if (rep == nil) return false;
    }
    if (!whole) {
        [NSGraphicsContext saveGraphicsState];
        NSRectClip(shown);
    }
    if (draw != nullptr) {
        const unsigned char* const planes[5] = {first, nullptr, nullptr, nullptr, nullptr};
        draw(context, DrawBitmapSelector(), target, x1 - x0, y1 - y0, 8, 4, 32, rowBytes, NO, YES,
             NSDeviceRGBColorSpace, planes);
    } else {
        [rep drawInRect:target];
    }
    if (!whole) [NSGraphicsContext restoreGraphicsState];
    [rep release];
    return true;
}

} // namespace platform_layer
