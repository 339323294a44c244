// Derived pixmaps: before conversions are queued for a request, every
// resolution level of the image gets a pixmap of the requested type, linked
// to the pixmap it is converted from and laid out in tiles that match that
// source tile for tile. Raw images chain 6 -> 3 (the working image, never
// turned) -> requested type (turned by the document's rotation); JPEG and
// TIFF images chain 3 -> requested type. Pixmaps and tiles are created here,
// all tiles invalid; no pixel is converted.
//
// Both functions change the image's structure: call them with the
// document's write lock held.
#pragma once

#include "XpSharedPtr.h"
#include "ZfDocument.h"
#include "ZfPixmap.h"
#include "ZfTile.h"

// Gives every level (0 to 3) of image `imageIndex` of the document that has
// an original pixmap a pixmap of `type` at the end of its chain; an original
// without tiles is laid out first and marked valid (level 0: one tile;
// level 1: 2 x 2 tiles of half its size, rounded up; levels 2 and 3: the
// document's tile size; each inside the level's margin). True when every
// such level ends in a pixmap of `type`; false for an empty document
// pointer, an image index without image, a type without a pixmap class, or
// a level whose pixmap could not be made (memory short: nothing is filed).
[[nodiscard]] bool ZfPrepareDerivedPixmaps(const XpSharedPtr<ZfDocument>& document, int type, int imageIndex);

// The image's pixmap of `type` at `level`, returned unchanged when there is
// one. Otherwise a new one converted from `source`: its store is
// sourceHeight x sourceWidth for rotation 1 or 3, else sourceWidth x
// sourceHeight; its tiles are copies of sourceTiles, invalid, turned by
// `rotation` in the sourceWidth x sourceHeight frame; it is filed at
// `level`. Empty when the type has no pixmap class, the image index has no
// image, or the store or tiles cannot be made (then nothing is filed).
XpSharedPtr<ZfPixmap> ZfGetOrCreateDerivedPixmap(const XpSharedPtr<ZfDocument>& document, int type, int imageIndex,
                                                 int level, const XpSharedPtr<ZfPixmap>& source, int sourceWidth,
                                                 int sourceHeight, const ZfTileArray& sourceTiles, int rotation);
