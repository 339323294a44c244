// The tag sets of written images. A copy of the source's tags (or an empty
// set) is rewritten to describe the new file: tags that no longer apply are
// removed, a fixed list is set, and the result is written into a memory
// file: for JPEG the APP1 payload ("Exif", two NULs, the TIFF structure and
// a 160 x 120 JPEG thumbnail), for TIFF the header and IFD0 that precede
// uncompressed RGB strips. Also the Exif thumbnail encoder.
//
// The builders change the tag set they are given (the caller's copy) and
// write the destination only when everything before succeeded. Results: 0,
// 0x8401 when IFDs, tags or buffers cannot be had, 0x8604 for sizes the
// structure cannot describe, the thumbnail's code, or the destination's
// write code.
#pragma once

#include "XpGeometry.h"
#include "XpMemoryFile.h"
#include "XpPixmap.h"
#include "XpString.h"
#include "XpTiffTagManager.h"

// The APP1 payload of a JPEG of rect's size cut from `pixmap` (rect lies
// inside the pixmap). The thumbnail always shows the whole pixmap: scaled
// into 160 x 120 when rect is the whole pixmap, else into 168 x 126 with 4
// columns and 3 rows cut from every side; centred on black.
int XpBuildJpegExifPayload(XpTiffTagManager* tags, int adobeRgb, const XpString& softwareName,
                           const XpPixmapYCbCr8* pixmap, const XpRect& rect, XpMemoryFile* destination);

// The TIFF header and IFD0 (with Exif and, for Adobe RGB, interoperability
// IFDs) for width x height RGB pixels of `bits` (8 or 16) per sample,
// uncompressed, byte order "II", strips of at most 64 KiB (at least one row
// per strip) following the structure without gaps. Every IFD after IFD0 is
// dropped, and so is IFD0's NewSubfileType: the image is the full one. 0x8604 for a size that is not positive or whose strip offsets
// do not fit 32 bits.
int XpBuildTiffTagStructure(XpTiffTagManager* tags, int adobeRgb, const XpString& softwareName, int width,
                            int height, int bits, XpMemoryFile* destination);

// Encodes the Exif thumbnail of `pixmap` into `out` (opened for writing,
// emptied): a 160 x 120 baseline JPEG, quality 80. `whole` selects the
// scaling described at XpBuildJpegExifPayload. The picture never leaves the
// frame, however small the pixmap. 0x8600 for a JPEG library error, 0x8401
// without memory, or the resampling or file code.
int XpEncodeExifThumbnail(const XpPixmapYCbCr8* pixmap, bool whole, XpMemoryFile* out);

// Geometry of the thumbnail content (exposed for tests): the scaled size of
// the whole pixmap, the part of it used (offset and size, within the scaled
// size, at most 160 x 120, never negative) and where it goes in the frame.
struct XpExifThumbnailLayout {
    int scaledWidth, scaledHeight;
    int usedLeft, usedTop, usedWidth, usedHeight;
    int frameLeft, frameTop;
};
XpExifThumbnailLayout XpExifThumbnailGeometry(int width, int height, bool whole);
