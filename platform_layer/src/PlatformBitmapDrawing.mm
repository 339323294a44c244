// Bitmap rectangles drawn by the graphics context straight from the
// bitmap's own memory.
#import <AppKit/AppKit.h>

#include "PlatformBitmapDrawing.h"

#include <objc/runtime.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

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

// Draws `w` x `h` pixels (top row first, `rowBytes` apart) into `target`,
// clipped to `clip` when there is one; false when no image representation
// could be made of them.
bool DrawPixels(NSGraphicsContext* context, DrawBitmapImp draw, const unsigned char* first, long w, long h,
                long rowBytes, NSRect target, const NSRect* clip) {
    NSBitmapImageRep* rep = nil;
    if (draw == nullptr) {
        unsigned char* planes = const_cast<unsigned char*>(first);
        rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:&planes
                                                      pixelsWide:w
                                                      pixelsHigh:h
                                                   bitsPerSample:8
                                                 samplesPerPixel:4
                                                        hasAlpha:YES
                                                        isPlanar:NO
                                                  colorSpaceName:NSDeviceRGBColorSpace
                                                     bytesPerRow:rowBytes
                                                    bitsPerPixel:32];
        if (rep == nil) return false;
    }
    if (clip != nullptr) {
        [NSGraphicsContext saveGraphicsState];
        NSRectClip(*clip);
    }
    if (draw != nullptr) {
        const unsigned char* const planes[5] = {first, nullptr, nullptr, nullptr, nullptr};
        draw(context, DrawBitmapSelector(), target, w, h, 8, 4, 32, rowBytes, NO, YES, NSDeviceRGBColorSpace, planes);
    } else {
        [rep drawInRect:target];
    }
    if (clip != nullptr) [NSGraphicsContext restoreGraphicsState];
    [rep release];
    return true;
}

// A rectangle shown smaller than its pixels: the context would filter the
// whole source on every draw (a full-size image into a window: 50 to 200 ms
// on the main thread). Where the context draws pixel for pixel on screen,
// the source is shrunk here to the screen pixels it covers and drawn 1:1.

// Where a user-space rectangle lands on the screen: user space maps to
// device pixels one to one, axis-aligned and whole-pixel shifted. The signs
// say which way the screen's pixel rows and columns run (ties of the nearest
// pixel go to the one the screen counts first, as the context's own
// sampling does).
struct PixelGrid {
    bool aligned = false;
    bool xRises = true;   // screen columns grow with user x
    bool yRises = false;  // screen rows grow with user y (a flipped view)
};

PixelGrid GridOf(NSGraphicsContext* context) {
    PixelGrid grid;
    NSAffineTransform* ctm = [context GSCurrentCTM];
    if (ctm == nil) return grid;
    const NSAffineTransformStruct m = [ctm transformStruct];
    const auto integral = [](CGFloat v) { return v == std::floor(v); };
    grid.aligned = m.m12 == 0 && m.m21 == 0 && std::fabs(m.m11) == 1 && std::fabs(m.m22) == 1 && integral(m.tX) &&
                   integral(m.tY);
    // The context's device space counts y upwards, the screen's rows
    // downwards.
    grid.xRises = m.m11 > 0;
    grid.yRises = m.m22 < 0;
    return grid;
}

// The source pixels one output pixel draws from along one axis, with their
// weights in 256ths (summing to 256), or the one pixel it samples.
struct Taps {
    std::vector<long> first;     // per output pixel: its first source pixel
    std::vector<int> count;      // per output pixel: how many
    std::vector<uint16_t> weight;  // the weights, output pixel after output pixel
};

// Output pixel i covers source [start + i * step, start + (i + 1) * step),
// which is clamped to [lo, hi) (whole pixels lo ... hi - 1). nearest: the
// pixel under the middle of that span, ties to the one before when
// `tieBefore`, else the one after.
void MakeTaps(Taps& taps, long outputs, double start, double step, long lo, long hi, bool nearest, bool tieBefore) {
    taps.first.assign(size_t(outputs), 0);
    taps.count.assign(size_t(outputs), 1);
    taps.weight.clear();
    for (long i = 0; i < outputs; ++i) {
        const double a = start + double(i) * step;
        const double b = a + step;
        if (nearest) {
            const double middle = (a + b) / 2;
            long k = long(std::floor(middle));
            if (middle == double(k) && tieBefore) --k;
            taps.first[size_t(i)] = std::min(hi - 1, std::max(lo, k));
            taps.weight.push_back(256);
            continue;
        }
        const double from = std::max(a, double(lo));
        const double to = std::min(b, double(hi));
        if (!(to > from)) {  // a sliver outside the source: its nearest pixel
            taps.first[size_t(i)] = std::min(hi - 1, std::max(lo, long(std::floor((a + b) / 2))));
            taps.weight.push_back(256);
            continue;
        }
        const long k0 = long(std::floor(from));
        const long k1 = std::max(k0 + 1, long(std::ceil(to)));
        taps.first[size_t(i)] = k0;
        taps.count[size_t(i)] = int(k1 - k0);
        // Cumulative rounding keeps the sum at exactly 256.
        const double span = to - from;
        double covered = 0;
        int given = 0;
        for (long k = k0; k < k1; ++k) {
            covered += std::min(to, double(k + 1)) - std::max(from, double(k));
            const int upTo = k + 1 == k1 ? 256 : int(std::lround(256 * covered / span));
            taps.weight.push_back(uint16_t(upTo - given));
            given = upTo;
        }
    }
}

// The shrunk pixels of one draw; kept per thread, since fresh memory for
// every draw costs more than the shrinking.
struct ShrinkBuffers {
    std::vector<unsigned char> pixels;
    std::vector<uint32_t> row;
    Taps columns, rows;
};

// Shrinks source pixels [x0, x1) x [y0, y1) (bottom-up) so that output
// pixel (i, j) covers source x from sourceX + i * stepX and bottom-up y from
// sourceY + j * stepY; the output is `w` x `h`, top row first. False when
// memory runs out.
//
// The source may be a display pixmap that workers fill tile by tile while
// it is shown: a tile being written reads half old, half new here, and the
// redraw its completion asks for shows it whole - as when the toolkit reads
// the same pixels itself. Those reads are left out of the thread
// sanitizer's watch, as the toolkit's are (they are made by plain loops
// here, not by library calls it would watch).
__attribute__((no_sanitize("thread"))) bool Shrink(ShrinkBuffers& buffers, const unsigned char* pixels, int height,
                                                   long rowBytes, long x0, long y0, long x1, long y1, double sourceX,
                                                   double sourceY, double stepX, double stepY, long w, long h,
                                                   bool nearest, const PixelGrid& grid) {
    try {
        MakeTaps(buffers.columns, w, sourceX, stepX, x0, x1, nearest, grid.xRises);
        MakeTaps(buffers.rows, h, sourceY, stepY, y0, y1, nearest, grid.yRises);
        buffers.pixels.resize(size_t(w) * size_t(h) * 4);
        buffers.row.resize(size_t(x1 - x0) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const Taps& cols = buffers.columns;
    const Taps& rows = buffers.rows;
    size_t rowWeight = 0;
    for (long j = 0; j < h; ++j) {
        // Output row j counts bottom-up; it is stored h - 1 - j rows down.
        unsigned char* out = buffers.pixels.data() + size_t(h - 1 - j) * size_t(w) * 4;
        const long firstRow = rows.first[size_t(j)];
        const int rowCount = rows.count[size_t(j)];
        if (nearest) {
            const unsigned char* in = pixels + (long(height) - 1 - firstRow) * rowBytes;
            for (long i = 0; i < w; ++i) {
                const unsigned char* p = in + cols.first[size_t(i)] * 4;
                for (int ch = 0; ch < 4; ++ch) out[i * 4 + ch] = p[ch];
            }
            continue;
        }
        // The rows' weighted sum over the columns the source spans, then the
        // columns' weighted sum of that.
        uint32_t* sum = buffers.row.data();
        std::fill(buffers.row.begin(), buffers.row.end(), 0u);
        for (int r = 0; r < rowCount; ++r) {
            const uint32_t wr = rows.weight[rowWeight + size_t(r)];
            const unsigned char* in = pixels + (long(height) - 1 - (firstRow + r)) * rowBytes + x0 * 4;
            const long n = (x1 - x0) * 4;
            for (long k = 0; k < n; ++k) sum[k] += wr * in[k];
        }
        rowWeight += size_t(rowCount);
        size_t colWeight = 0;
        for (long i = 0; i < w; ++i) {
            const uint32_t* p = sum + (cols.first[size_t(i)] - x0) * 4;
            uint32_t acc[4] = {0, 0, 0, 0};
            const int n = cols.count[size_t(i)];
            for (int c = 0; c < n; ++c) {
                const uint32_t wc = cols.weight[colWeight + size_t(c)];
                for (int ch = 0; ch < 4; ++ch) acc[ch] += wc * p[c * 4 + ch];
            }
            colWeight += size_t(n);
            for (int ch = 0; ch < 4; ++ch) out[i * 4 + ch] = static_cast<unsigned char>((acc[ch] + 32768) >> 16);
        }
    }
    return true;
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

    XpAutoreleasePool pool;
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    const DrawBitmapImp draw =
        [context respondsToSelector:DrawBitmapSelector()]
            ? reinterpret_cast<DrawBitmapImp>(reinterpret_cast<void (*)()>([context methodForSelector:DrawBitmapSelector()]))
            : nullptr;

    const NSImageInterpolation interpolation = [context imageInterpolation];
    if (sx <= 1 && sy <= 1 && (sx < 1 || sy < 1) && interpolation != NSImageInterpolationHigh &&
        [context isDrawingToScreen]) {
        const PixelGrid grid = GridOf(context);
        if (grid.aligned) {
            // The screen pixels whose middles the shown rectangle holds:
            // rectangles drawn side by side meet without a gap or overlap.
            const CGFloat left = std::round(NSMinX(shown)), right = std::round(NSMaxX(shown));
            const CGFloat bottom = std::round(NSMinY(shown)), top = std::round(NSMaxY(shown));
            const long w = long(right - left), h = long(top - bottom);
            if (w <= 0 || h <= 0) return true;  // no pixel's middle: nothing shows
            static thread_local ShrinkBuffers buffers;
            const bool nearest =
                interpolation == NSImageInterpolationNone || interpolation == NSImageInterpolationLow;
            if (Shrink(buffers, pixels, height, rowBytes, x0, y0, x1, y1,
                       NSMinX(source) + (left - NSMinX(destination)) / sx,
                       NSMinY(source) + (bottom - NSMinY(destination)) / sy, 1 / sx, 1 / sy, w, h, nearest, grid)) {
                return DrawPixels(context, draw, buffers.pixels.data(), w, h, w * 4, NSMakeRect(left, bottom, w, h),
                                  nullptr);
            }
            // Out of memory for the shrunk copy: the context filters it.
        }
    }

    // Bottom-up row y1 - 1 is memory row height - y1.
    const unsigned char* first = pixels + (long(height) - y1) * rowBytes + x0 * 4;
    return DrawPixels(context, draw, first, x1 - x0, y1 - y0, rowBytes, target, whole ? nullptr : &shown);
}

} // namespace platform_layer
