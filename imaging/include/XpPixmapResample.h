// Resampling, cropping and pasting of pixmaps.
//
// Resampling picks the cheapest exact method for the ratio: a 2x2 or 3x3 box
// average for exact reductions by 2 or 3, otherwise a width pass and then a
// height pass, each of which copies, halves, averages areas (with a 0.32
// fixed-point reciprocal), replicates a single pixel or enlarges with a
// four-tap cubic in 16.16 fixed point. Every sample of a pixel (alpha too) is
// resampled alike.
//
// Result codes: 0, 0x8000 for bad arguments (nothing changed), 0x8401 when
// working memory cannot be had.
#pragma once

#include "XpGeometry.h"
#include "XpPixmap.h"

// Resamples the pixmap in place to width x height. 0x8000 when it is not
// valid or a size is 0 or less; 0 when the size is unchanged (nothing done).
// 0x8401 at once, pixmap unchanged, when the new size (or the image between
// the two passes) is beyond what a pixmap can hold. On any other 0x8401 the
// pixmap is unchanged, unless recreating it at the new size failed after its
// old pixels were given back: then it is empty.
template <class Pixmap>
int XpResizePixmap(Pixmap* pixmap, int width, int height);

// Resamples source into destination, whose size the caller set with Create.
// The source never changes. Equal sizes: one block copy. 0x8000 when the
// source is not valid or, sizes differing, the destination is not created;
// 0x8401 (destination unchanged) when working memory cannot be had, at once
// when the image between the two passes is beyond what a pixmap can hold.
template <class Pixmap>
int XpStretchPixmap(Pixmap* destination, const Pixmap* source);

int XpResizePixmapRGBA8(XpPixmapRGBA8* pixmap, int width, int height);
int XpStretchPixmapRGBA8(XpPixmapRGBA8* destination, const XpPixmapRGBA8* source);
int XpStretchPixmapYCbCr8(XpPixmapYCbCr8* destination, const XpPixmapYCbCr8* source);
int XpStretchPixmapCrCbY16(XpPixmapCrCbY16* destination, const XpPixmapCrCbY16* source);

// Replaces the pixmap by the pixels of rect (right and bottom exclusive).
// 0x8000 when the pixmap is not valid, the rectangle is empty or reaches
// outside (pixmap unchanged); 0x8401 when the copy cannot be made (pixmap
// unchanged); else the result of recreating the pixmap (empty on failure).
int XpCropPixmapRGBA8(XpPixmapRGBA8* pixmap, const XpRect& rect);

// Mirrors the pixmap in place, left and right exchanged (the pixels of each
// row in reverse order), whatever its pixel type. 0x8000 when it is not
// valid, else 0.
int XpMirrorPixmap(XpPixmapBase* pixmap);

// Copies source's pixels into destination with source's top left pixel at
// (x, y), clipped to the destination. 0x8000 when either is not valid, both
// are the same object, or x or y is negative; else 0.
int XpPastePixmapRGBA8(XpPixmapRGBA8* destination, const XpPixmapRGBA8* source, int x, int y);
