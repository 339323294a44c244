// The arithmetic of the navigator palette (NavigatorView): where the small
// picture of the whole image goes in the view, where the red frame of the
// visible area goes on it, and back from a frame the user moved to the
// visible rectangle it stands for, kept inside the image. Whole numbers
// throughout, as the framework counts; the view is not flipped.
//
// Plain functions without state; callable from any thread.
#pragma once

#ifndef __OBJC__
#error "NavigatorGeometry.h is for Objective-C++ sources"
#endif

#import <Foundation/NSGeometry.h>

#include "XpGeometry.h"

// The picture of an image fitted into a view of bw x bh (truncated): its
// size (XpFitSize of the image's size, aspect kept) and its offsets from the
// view's left and bottom edges, half the room left on each axis, truncated.
struct ZmNavigatorPicture {
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
};
ZmNavigatorPicture ZmNavigatorPictureFor(const XpRect& image, int boundsWidth, int boundsHeight);

// The red frame of the visible rectangle `visible` of the full-size image
// `image` (both top-down), as a rectangle of the view (bottom-up): with the
// picture P above, left = P.offsetX + P.width (V.left - I.left) / I.width,
// bottom (top-down) = P.offsetY + P.height (V.bottom - I.top) / I.height,
// width V.width P.width / I.width, height V.height P.height / I.height,
// each a quotient of whole numbers; the view rectangle is {left, bh - bottom
// - 1, width, height}. All zeros for an empty image or a picture of no
// size.
NSRect ZmNavigatorFrameRect(const XpRect& image, const XpRect& visible, int boundsWidth, int boundsHeight);

// The visible rectangle that a frame `frame` (top-down view coordinates)
// stands for: each edge mapped back through the picture (offset half the
// room left, whole-number division), then moved, size kept, back inside the
// image where it stands out on the left (else the right) and on the top
// (else the bottom). False, with `visible` untouched, when the picture has
// no size.
bool ZmNavigatorVisibleRect(const XpRect& frame, const XpRect& image, int boundsWidth, int boundsHeight,
                            XpRect* visible);

// The frame (top-down view coordinates) under the mouse at `point` during a
// drag that grabbed the frame `offset` away from its origin when it had the
// size `size`: left = point.x + offset.x, bottom = bh - (point.y + offset.y)
// - 1, right = left + width, top = bottom - height, each truncated.
XpRect ZmNavigatorDraggedFrame(NSPoint point, NSPoint offset, NSSize size, CGFloat boundsHeight);
