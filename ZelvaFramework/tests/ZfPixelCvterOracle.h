// A slow, plain reference of the pixel converters for the tests and the
// benchmarks: one pixel at a time, every option a run-time value, every
// formula written out as the conversion is defined, and the destination
// position of each pixel computed from the rotation table directly. It
// shares no code with the converters.
#pragma once

#include "XpGeometry.h"
#include "XpTransferCurveTables.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zf_oracle {

// The 8-bit chroma sample nearest to a 16-bit chroma value, where 8-bit v
// stands for v * 257 - 128 (so 128 is the centre, 32768).
inline unsigned char ChromaByte(int c) {
    const double v = std::floor((c + 128) / 257.0 + 0.5);
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The destination kinds, by their pixmap type codes.
enum Destination { kDisplay = 7, kRgb8 = 1, kRgb16 = 2, kYCbCr8 = 4 };

struct Options {
    int destination;     // Destination
    bool histogram;      // count R, G, B, Y
    int change;          // 0 none, 1 Adobe RGB to sRGB, 2 sRGB to Adobe RGB
    bool analysisConverted;
    bool warns;          // a warning converter
    int overRangeFlags;  // 1 black over, 2 white over, 4 out of bounds
    int rotation;
};

// Tone tables R, G, B, Y; a null table is the identity, except that the
// YCbCr output without change takes its shortcut when R, G and B are null.
struct Tables {
    const uint16_t* table[4];
};

// One plane: data, row length in bytes.
struct Plane {
    unsigned char* data;
    ptrdiff_t rowBytes;
};

struct Pixel {
    int r2, g2, b2;  // written
    int ar, ag, ab;  // analysed
    int yt;          // tone-mapped luma
    int r1, g1, b1;  // after the tone curves
};

inline int Clamp(int v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; }
inline int Look(const uint16_t* t, int v) { return t ? int(t[v]) : v; }
inline int T(int which, int v) { return g_xpTransferCurveTables.m_tables[which][v]; }
inline int E(int v) { return v < 0 ? 0 : v > 65535 ? 65535 : T(3, v); }

// The colour changes: 1 Adobe RGB (1998) to sRGB, 2 sRGB to Adobe RGB (1998).
inline void Change(int change, int r1, int g1, int b1, int* r2, int* g2, int* b2) {
    if (change == 1) {
        const int r = T(0, r1), g = T(0, g1), b = T(0, b1);
        *r2 = E((1432 * r - 408 * g) >> 10);
        *g2 = T(3, g);
        *b2 = E((1068 * b - 44 * g) >> 10);
    } else if (change == 2) {
        const int r = T(2, r1), g = T(2, g1), b = T(2, b1);
        *r2 = T(1, (732 * r + 292 * g) >> 10);
        *g2 = T(1, g);
        *b2 = T(1, (42 * g + 982 * b) >> 10);
    } else {
        *r2 = r1, *g2 = g1, *b2 = b1;
    }
}

inline Pixel Convert(int cr, int cb, int y, const Tables& t, int change, bool analysisConverted) {
    Pixel p;
    p.yt = Look(t.table[3], y);
    const int crc = cr - 32768, cbc = cb - 32768;
    const int r = Clamp((1024 * p.yt + 1436 * crc) >> 10);
    const int g = Clamp((1024 * p.yt - 352 * cbc - 731 * crc) >> 10);
    const int b = Clamp((1024 * p.yt + 1815 * cbc) >> 10);
    p.r1 = Look(t.table[0], r);
    p.g1 = Look(t.table[1], g);
    p.b1 = Look(t.table[2], b);
    Change(change, p.r1, p.g1, p.b1, &p.r2, &p.g2, &p.b2);
    if (!analysisConverted) {
        p.ar = p.r1, p.ag = p.g1, p.ab = p.b1;
    } else if (change != 0) {
        p.ar = p.r2, p.ag = p.g2, p.ab = p.b2;
    } else {
        Change(2, p.r1, p.g1, p.b1, &p.ar, &p.ag, &p.ab);
    }
    return p;
}

// The display colour of a warning: 0 none, else R, G, B packed.
inline bool WarningColour(const Pixel& p, int flags, unsigned char rgb[3]) {
    const int a = p.ar >> 8, b = p.ag >> 8, c = p.ab >> 8;
    const bool black = (flags & 1) && ((a <= 1 && b <= 1 && c <= 5) || (a <= 1 && c <= 1 && b <= 5) ||
                                       (b <= 1 && c <= 1 && a <= 5));
    const bool white = (flags & 2) && ((a >= 254 && b >= 254 && c >= 250) || (a >= 254 && c >= 254 && b >= 250) ||
                                       (b >= 254 && c >= 254 && a >= 250));
    const bool out = (flags & 4) && (a == 0 || b == 0 || c == 0 || a == 255 || b == 255 || c == 255);
    if (white) {
        rgb[0] = 255, rgb[1] = 0, rgb[2] = 255;
    } else if (black) {
        rgb[0] = 255, rgb[1] = 255, rgb[2] = 0;
    } else if (out) {
        rgb[0] = rgb[1] = rgb[2] = 128;
    }
    return white || black || out;
}

inline int BytesPerPixel(int destination) {
    return destination == kDisplay ? 4 : destination == kRgb16 ? 6 : 3;
}

// Stores one pixel in the destination's format.
inline void Store(const Options& o, const Pixel& p, unsigned char* out) {
    switch (o.destination) {
    case kDisplay: {
        unsigned char rgb[3];
        if (!(o.warns && WarningColour(p, o.overRangeFlags, rgb))) {
            rgb[0] = static_cast<unsigned char>(p.r2 >> 8), rgb[1] = static_cast<unsigned char>(p.g2 >> 8),
            rgb[2] = static_cast<unsigned char>(p.b2 >> 8);
        }
        out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2], out[3] = 255;
        break;
    }
    case kRgb8:
        out[0] = static_cast<unsigned char>(p.b2 >> 8), out[1] = static_cast<unsigned char>(p.g2 >> 8),
        out[2] = static_cast<unsigned char>(p.r2 >> 8);
        break;
    case kRgb16: {
        const uint16_t v[3] = {uint16_t(p.b2), uint16_t(p.g2), uint16_t(p.r2)};
        std::memcpy(out, v, sizeof v);
        break;
    }
    case kYCbCr8: {
        const int r = p.r2, g = p.g2, b = p.b2;
        out[0] = static_cast<unsigned char>(((306 * r + 601 * g + 117 * b) >> 10) >> 8);
        out[1] = ChromaByte(((512 * r - 429 * g - 83 * b) >> 10) + 32768);
        out[2] = ChromaByte(((-173 * r - 339 * g + 512 * b) >> 10) + 32768);
        break;
    }
    }
}

// Converts the source rectangle s into the destination plane at the
// positions the rotation table gives for the destination rectangle d, and
// adds to counts[channel][bin] when counting. Rotations outside 0 to 3 write
// nothing.
inline void ConvertTile(const Options& o, const Tables& t, const Plane& src, const XpRect& s, const Plane& dst,
                        const XpRect& d, uint32_t (*counts)[256]) {
    if (o.rotation < 0 || o.rotation > 3) return;
    const bool shortcut = o.destination == kYCbCr8 && o.change == 0 && !t.table[0] && !t.table[1] && !t.table[2];
    const int bpp = BytesPerPixel(o.destination);
    for (int y = s.top; y < s.bottom; ++y) {
        for (int x = s.left; x < s.right; ++x) {
            uint16_t in[3];
            std::memcpy(in, src.data + y * src.rowBytes + x * 6, sizeof in);
            int col = 0, row = 0;
            switch (o.rotation) {
            case 0: col = x, row = y; break;
            case 1: col = y, row = d.top + (s.right - 1 - x); break;
            case 2: col = d.left + (s.right - 1 - x), row = d.bottom - 1 - (y - s.top); break;
            case 3: col = d.right - 1 - (y - s.top), row = x; break;
            }
            unsigned char* out = dst.data + row * dst.rowBytes + col * bpp;
            if (shortcut) {
                out[0] = static_cast<unsigned char>(Look(t.table[3], in[2]) >> 8);
                out[1] = ChromaByte(in[0]);
                out[2] = ChromaByte(in[1]);
                continue;
            }
            const Pixel p = Convert(in[0], in[1], in[2], t, o.change, o.analysisConverted);
            if (o.histogram && counts) {
                ++counts[0][p.ar >> 8];
                ++counts[1][p.ag >> 8];
                ++counts[2][p.ab >> 8];
                ++counts[3][p.yt >> 8];
            }
            Store(o, p, out);
        }
    }
}

} // namespace zf_oracle
