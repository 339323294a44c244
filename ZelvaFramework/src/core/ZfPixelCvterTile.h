// The tile loops of the pixel converters: walking a rectangle of the working
// pixmap, converting each pixel with a pixel policy (ZfPixelCvter.h) and
// storing it, turned by quarter turns, in a destination pixmap of one of the
// output kinds; or only counting it into histograms.
//
// The destination kinds differ only in how a converted pixel is stored:
// ZfPixelStore<destination class> says that. The rotation is chosen once per
// tile: it gives each source row a start address and a step in the
// destination, so the pixel loop itself tests nothing.
//
// Rectangles come from the tiles and are checked once per tile against the
// pixmaps (CheckTile) before any pixel is touched.
#pragma once

#include "ZfPixelCvter.h"
#include "ZfPixmap.h"
#include "ZfPixmapCache.h"

#include "XpGeometry.h"
#include "XpHistogram.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// How a converted pixel is stored in a destination pixmap class. Each store
// also gives the pixel size its pixmap's plane must have.
template <class Destination>
struct ZfPixelStore;

// Display kinds: R, G, B, A bytes, A always 255; a warning paints the pixel.
template <>
struct ZfPixelStore<ZfPixmapCache> {
    static constexpr int kBytesPerPixel = 4;
    static void Put(unsigned char* p, const zf_pixel::Values& v, int warning) {
        unsigned char rgba[4] = {static_cast<unsigned char>(v.r >> 8), static_cast<unsigned char>(v.g >> 8),
                                 static_cast<unsigned char>(v.b >> 8), 255};
        if (warning == zfPixelWarningWhiteOver) {
            rgba[0] = 255, rgba[1] = 0, rgba[2] = 255;
        } else if (warning == zfPixelWarningBlackOver) {
            rgba[0] = 255, rgba[1] = 255, rgba[2] = 0;
        } else if (warning == zfPixelWarningOutOfBounds) {
            rgba[0] = 128, rgba[1] = 128, rgba[2] = 128;
        }
        std::memcpy(p, rgba, sizeof rgba);
    }
};

// 8-bit RGB output: B, G, R bytes.
template <>
struct ZfPixelStore<ZfPixmapRGB_8> {
    static constexpr int kBytesPerPixel = 3;
    static void Put(unsigned char* p, const zf_pixel::Values& v, int) {
        p[0] = static_cast<unsigned char>(v.b >> 8);
        p[1] = static_cast<unsigned char>(v.g >> 8);
        p[2] = static_cast<unsigned char>(v.r >> 8);
    }
};

// 16-bit RGB output: B, G, R in the host's byte order.
template <>
struct ZfPixelStore<ZfPixmapRGB_16> {
    static constexpr int kBytesPerPixel = 6;
    static void Put(unsigned char* p, const zf_pixel::Values& v, int) {
        const uint16_t bgr[3] = {static_cast<uint16_t>(v.b), static_cast<uint16_t>(v.g), static_cast<uint16_t>(v.r)};
        std::memcpy(p, bgr, sizeof bgr);
    }
};

// JPEG output: Y, Cr, Cb bytes.
template <>
struct ZfPixelStore<ZfPixmapYCbCr444_8> {
    static constexpr int kBytesPerPixel = 3;
    static void Put(unsigned char* p, const zf_pixel::Values& v, int) {
        zf_pixel::YCbCr8FromRgb16(v.r, v.g, v.b, p[0], p[1], p[2]);
    }
};

namespace zf_pixel {

// Bytes of one working pixel: Cr, Cb, Y as u16.
constexpr int kSourceBytesPerPixel = 6;

// Plane 0 of a pixmap's store as the loops address it.
struct Frame {
    unsigned char* data;
    int width, height;
    ptrdiff_t rowBytes;
    int bytesPerPixel;
};

// The pixmap's plane 0; false when it has no store.
inline bool FrameOf(const ZfPixmap& pixmap, Frame* frame) {
    const XpPixmapBase* store = pixmap.GetPixelStore();
    const XpPlaneBase* plane = store ? store->GetPlane(0) : nullptr;
    if (plane == nullptr || store->GetBuffer() == nullptr) return false;
    *frame = Frame{store->GetBuffer(), store->GetWidth(), store->GetHeight(), plane->GetRowBytes(),
                   plane->GetBitsPerPixel() / 8};
    return true;
}

// Where the first pixel of each source row lands and how far apart the
// destination pixels of one source row lie, for one tile and one rotation.
struct Walk {
    // The destination pixel of source (S.left, y) is at column col0 + colPerRow
    // * (y - S.top), row row0 + rowPerRow * (y - S.top).
    int64_t col0, row0;
    int colPerRow, rowPerRow;
    // Destination step for x + 1, in pixels.
    int colPerX, rowPerX;
};

// The walk of turn `rotation` (0 to 3) for the source rectangle s and the
// destination rectangle d. Turn 1: (x, y) to (y, d.top + s.right - 1 - x);
// turn 2: to (d.left + s.right - 1 - x, d.bottom - 1 - (y - s.top)); turn 3:
// to (d.right - 1 - (y - s.top), x). False for any other rotation.
inline bool WalkOf(const XpRect& s, const XpRect& d, int rotation, Walk* w) {
    const int64_t lastX = int64_t(s.right) - 1;
    switch (rotation) {
    case 0:
        *w = Walk{s.left, s.top, 0, 1, 1, 0};
        return true;
    case 1:
        *w = Walk{s.top, int64_t(d.top) + lastX - s.left, 1, 0, 0, -1};
        return true;
    case 2:
        *w = Walk{int64_t(d.left) + lastX - s.left, int64_t(d.bottom) - 1, 0, -1, -1, 0};
        return true;
    case 3:
        *w = Walk{int64_t(d.right) - 1, s.left, -1, 0, 0, 1};
        return true;
    default:
        return false;
    }
}

// Whether a pixel position lies inside a frame.
inline bool Inside(const Frame& f, int64_t col, int64_t row) {
    return col >= 0 && row >= 0 && col < f.width && row < f.height;
}

// Whether every destination pixel of the walk over a non-empty s lies inside
// the destination: the turned rectangle is checked at its two opposite
// corners, the first and the last pixel of the walk.
inline bool WalkInside(const Frame& dst, const XpRect& s, const Walk& w) {
    const int64_t rows = int64_t(s.bottom) - s.top - 1, cols = int64_t(s.right) - s.left - 1;
    const int64_t lastCol = w.col0 + w.colPerRow * rows + w.colPerX * cols;
    const int64_t lastRow = w.row0 + w.rowPerRow * rows + w.rowPerX * cols;
    return Inside(dst, w.col0, w.row0) && Inside(dst, lastCol, lastRow);
}

// Whether s is a rectangle of the source frame (empty ones included).
inline bool SourceInside(const Frame& src, const XpRect& s) {
    return s.left >= 0 && s.top >= 0 && s.left <= s.right && s.top <= s.bottom && s.right <= src.width &&
           s.bottom <= src.height;
}

// Local counts of one tile, added to an image's histograms once the tile is
// done: R, G, B and Y, 256 bins each.
typedef XpHistogram TileCounts[4];

template <class Policy>
inline void Count(const Values& v, TileCounts& counts) {
    if (Policy::kHistogram) {
        ++counts[0].m_bins[v.ar >> 8];
        ++counts[1].m_bins[v.ag >> 8];
        ++counts[2].m_bins[v.ab >> 8];
        ++counts[3].m_bins[v.y >> 8];
    }
}

// One source row of `count` pixels into the destination, `step` bytes apart.
// The policy and the tables come by value: byte stores may alias anything,
// and copies of our own need not be read again after each of them.
template <class Store, class Policy>
inline void ConvertRow(const Policy policy, const ToneTables tables, const uint16_t* src, int count,
                       unsigned char* dst, ptrdiff_t step, TileCounts& counts) {
    Values v;
    for (int i = 0; i < count; ++i, src += 3, dst += step) {
        Policy::Compute(src[0], src[1], src[2], tables, v);
        Count<Policy>(v, counts);
        Store::Put(dst, v, policy.Warning(v));
    }
}

// The YCbCr output without colour change when the R, G and B curves have no
// tables: the stored luma through the Y curve cut to 8 bits, the stored
// chroma through Chroma8.
inline void ShortcutYCbCrRow(const uint16_t* luminance, const uint16_t* src, int count, unsigned char* dst,
                             ptrdiff_t step) {
    for (int i = 0; i < count; ++i, src += 3, dst += step) {
        dst[0] = static_cast<unsigned char>(luminance[src[2]] >> 8);
        dst[1] = Chroma8(src[0]);
        dst[2] = Chroma8(src[1]);
    }
}

// Converts the non-empty source rectangle s along the walk; both checked.
// With `shortcut` (YCbCr output only) the rows take ShortcutYCbCrRow.
template <class Store, class Policy>
void ConvertTile(const Policy& policy, const ToneTables& tables, const Frame& src, const XpRect& s, const Frame& dst,
                 const Walk& w, bool shortcut, TileCounts& counts) {
    const int count = s.right - s.left;
    const ptrdiff_t step = ptrdiff_t(w.colPerX) * Store::kBytesPerPixel + ptrdiff_t(w.rowPerX) * dst.rowBytes;
    for (int y = s.top; y < s.bottom; ++y) {
        const int64_t n = y - s.top;
        const int64_t col = w.col0 + w.colPerRow * n, row = w.row0 + w.rowPerRow * n;
        const uint16_t* in =
            reinterpret_cast<const uint16_t*>(src.data + y * src.rowBytes + ptrdiff_t(s.left) * kSourceBytesPerPixel);
        unsigned char* out = dst.data + row * dst.rowBytes + col * Store::kBytesPerPixel;
        if (shortcut)
            ShortcutYCbCrRow(tables.luminance, in, count, out, step);
        else
            ConvertRow<Store>(policy, tables, in, count, out, step, counts);
    }
}

// Counts the non-empty, checked source rectangle s.
template <class Policy>
void CountTile(const ToneTables& tables, const Frame& src, const XpRect& s, TileCounts& counts) {
    Values v;
    for (int y = s.top; y < s.bottom; ++y) {
        const uint16_t* in =
            reinterpret_cast<const uint16_t*>(src.data + y * src.rowBytes + ptrdiff_t(s.left) * kSourceBytesPerPixel);
        for (int x = s.left; x < s.right; ++x, in += 3) {
            Policy::Compute(in[0], in[1], in[2], tables, v);
            Count<Policy>(v, counts);
        }
    }
}

} // namespace zf_pixel
