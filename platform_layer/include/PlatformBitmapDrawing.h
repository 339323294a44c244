// Drawing part of a large bitmap that stays in memory (a display pixmap).
//
// A cached NSImage shows stale tiles on GNUstep when the pixels change under
// it, and an uncached one converts the whole bitmap on every draw. Here only
// the rectangle to draw is handed, in place (its first pixel and the
// bitmap's full row stride), to the graphics context's bitmap drawing, so a
// draw converts just that rectangle and always shows the pixels as they are.
// Objective-C++ only.
#pragma once

#ifndef __OBJC__
#error "PlatformBitmapDrawing.h is for Objective-C++ sources"
#endif

#import <Foundation/NSGeometry.h>

namespace platform_layer {

// Draws the part `source` of a bitmap into `destination` of the current
// graphics context (the focused, unflipped view), replacing what was there
// (a copy, alpha included), scaled to fit.
//
// The bitmap: 8-bit R, G, B, A per pixel with premultiplied alpha (opaque
// pixels have A = 255), `height` rows of `width` pixels stored top row first
// and `rowBytes` apart (at least 4 x width). Nothing is copied beyond the
// drawn rectangle and nothing is kept: the pixels need to stay put only
// during the call.
//
// `source` is in pixels counted bottom-up, as Cocoa counts an image's
// pixels (y = 0 is the bottom row, the last one in memory). It is clipped to
// the bitmap (the destination shrinks in proportion); fractional edges take
// the whole pixels they touch, drawn in proportion and clipped to the
// destination.
//
// Shown smaller than its pixels on a screen whose pixels user space meets
// one to one (no rotation or scaling, whole-pixel offsets), unless the
// context's image interpolation is high, the rectangle is shrunk here to the
// screen pixels it covers: each the average of the source pixels under it
// (with interpolation none or low: the pixel under its middle), the edges on
// the nearest pixel boundary, so that rectangles drawn side by side meet
// without a seam. The context would filter the whole source on every draw.
// The shrunk copy lives in memory kept for the calling thread; when it
// cannot be had, the context draws as above.
//
// Returns false and draws nothing for null pixels, sizes or row bytes that
// do not make a bitmap, an empty source or destination, a source outside the
// bitmap, or no current graphics context.
[[nodiscard]] bool DrawBitmapRect(const unsigned char* pixels, int width, int height, long rowBytes, NSRect source,
                                  NSRect destination);

} // namespace platform_layer
