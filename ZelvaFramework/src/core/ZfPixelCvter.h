// The per-pixel arithmetic of the pixel converters: what one working pixel
// (Cr, Cb, Y as unsigned 16-bit values, chroma centred on 32768) becomes on
// its way to the screen, a printer or an output file, and what the
// histograms and the over-range warnings see of it.
//
// A pixel goes through the Y tone curve, the YCbCr-to-RGB matrix in 10-bit
// fixed point clamped to 16 bits, the R, G and B tone curves and, optionally,
// a change between Adobe RGB (1998) and sRGB through the shared transfer
// tables. Everything is 32-bit signed integer arithmetic with arithmetic
// right shifts (rounding towards minus infinity), so the display, the output
// files, the histograms and the palettes' pixel read-out agree bit for bit.
//
// Two pixel policies pick the options at compile time, so a converter's
// pixel loop tests none of them: ZfPixelCvter (colour change, which values
// the histograms see) and ZfPixelCvter_Oob_Hist, which adds the warning
// colours for pixels that are too dark, too bright or clipped.
#pragma once

#include "XpTransferCurveTables.h"

#include <cstdint>

// The colour change of a conversion step.
enum ZfRgbChangeType : int {
    zfRgbChangeNone = 0,
    zfRgbChangeAdobeToSrgb = 1,  // Adobe RGB (1998) values written as sRGB
    zfRgbChangeSrgbToAdobe = 2,  // sRGB values written as Adobe RGB (1998)
};

// Over-range warnings: the bits a warning converter tests, and which one
// paints a pixel when several fire (white over black over out of bounds).
enum zfPixelWarning : int {
    zfPixelWarningNone = 0,
    zfPixelWarningBlackOver = 1,     // painted yellow
    zfPixelWarningWhiteOver = 2,     // painted magenta
    zfPixelWarningOutOfBounds = 4,   // painted grey 128
};

namespace zf_pixel {

// Chroma and the transfer tables' scale are centred on / end at these.
constexpr int kChromaZero = 32768;
constexpr int kMax16 = 65535;

inline int Clamp16(int v) { return v < 0 ? 0 : (v > kMax16 ? kMax16 : v); }

// RGB of a pixel from its tone-mapped luma and its stored chroma, each
// channel clamped to 0..65535.
inline void RgbFromLumaChroma(int toneY, int cb, int cr, int& r, int& g, int& b) {
    const int dcr = cr - kChromaZero;
    const int dcb = cb - kChromaZero;
    r = Clamp16((1024 * toneY + 1436 * dcr) >> 10);
    g = Clamp16((1024 * toneY - 352 * dcb - 731 * dcr) >> 10);
    b = Clamp16((1024 * toneY + 1815 * dcb) >> 10);
}

// Adobe RGB (1998) values to sRGB: decoded to linear light, mixed, encoded.
// The red and blue mixes can leave the scale (a saturated red or green);
// those stay at its ends rather than being looked up.
inline void AdobeToSrgb(int& r, int& g, int& b) {
    const unsigned short* decode = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kAdobeRgbDecode];
    const unsigned short* encode = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kSrgbEncode];
    const int lr = decode[r], lg = decode[g], lb = decode[b];
    const int mr = (1432 * lr - 408 * lg) >> 10;
    const int mb = (1068 * lb - 44 * lg) >> 10;
    r = mr < 0 ? 0 : (mr > kMax16 ? kMax16 : encode[mr]);
    g = encode[lg];
    b = mb < 0 ? 0 : (mb > kMax16 ? kMax16 : encode[mb]);
}

// sRGB values to Adobe RGB (1998). The weights of each mix add up to 1024,
// so no mix leaves 0..65535 and none needs a clamp.
inline void SrgbToAdobe(int& r, int& g, int& b) {
    const unsigned short* decode = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kSrgbDecode];
    const unsigned short* encode = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kAdobeRgbEncode];
    const int lr = decode[r], lg = decode[g], lb = decode[b];
    r = encode[(732 * lr + 292 * lg) >> 10];
    g = encode[lg];
    b = encode[(42 * lg + 982 * lb) >> 10];
}

// The change of a conversion step, chosen at compile time.
template <ZfRgbChangeType change>
inline void Change(int& r, int& g, int& b) {
    if (change == zfRgbChangeAdobeToSrgb)
        AdobeToSrgb(r, g, b);
    else if (change == zfRgbChangeSrgbToAdobe)
        SrgbToAdobe(r, g, b);
}

// The four tone tables a pixel goes through, in the order of the development
// parameters' curves: R, G, B, Y. 65536 entries each, indexed by a 16-bit
// value; never null (a curve without a table is given the identity).
struct ToneTables {
    const uint16_t* red;
    const uint16_t* green;
    const uint16_t* blue;
    const uint16_t* luminance;
};

// One converted pixel: the values written (r, g, b), the values the
// histograms and the warnings see (ar, ag, ab) and the tone-mapped luma (y),
// all 0..65535.
struct Values {
    int r, g, b;
    int ar, ag, ab;
    int y;
};

// The 8-bit sample of a 16-bit chroma value c (0..65535, centred on
// kChromaZero): the nearest of the values the JPEG input widens 8-bit chroma
// to (v x 257 - 128), so 32768 gives 128 and a widened sample comes back as
// it was read.
inline unsigned char Chroma8(int c) { return static_cast<unsigned char>((c + 256) / 257); }

// 8-bit BT.601 full-range YCbCr of 16-bit RGB, as the JPEG output stores it:
// luma cut to its high byte, chroma through Chroma8.
inline void YCbCr8FromRgb16(int r, int g, int b, unsigned char& y, unsigned char& cr, unsigned char& cb) {
    const int luma = ((306 * r + 601 * g + 117 * b) >> 10) >> 8;
    const int red = ((512 * r - 429 * g - 83 * b) >> 10) + kChromaZero;
    const int blue = ((-173 * r - 339 * g + 512 * b) >> 10) + kChromaZero;
    y = static_cast<unsigned char>(luma);
    cr = Chroma8(red);
    cb = Chroma8(blue);
}

} // namespace zf_pixel

// The pixel policy without warnings. `histogram` says whether the converter
// counts (the policy itself only computes), `change` is the colour change of
// the written values, and `analysisConverted` whether the histograms and
// warnings see values in the converted space: the written values when there
// is a change, and, without a change, the values moved from sRGB to Adobe
// RGB (1998) for the analysis only (an sRGB image shown as it is in a
// document whose working space is Adobe RGB).
template <bool histogram, ZfRgbChangeType change, bool analysisConverted>
class ZfPixelCvter {
public:
    static constexpr bool kHistogram = histogram;
    static constexpr ZfRgbChangeType kChange = change;
    static constexpr bool kAnalysisConverted = analysisConverted;
    static constexpr bool kWarns = false;

    // Converts the working pixel (cr, cb, y).
    static inline void Compute(int cr, int cb, int y, const zf_pixel::ToneTables& tables, zf_pixel::Values& v) {
        v.y = tables.luminance[y];
        int r, g, b;
        zf_pixel::RgbFromLumaChroma(v.y, cb, cr, r, g, b);
        r = tables.red[r];
        g = tables.green[g];
        b = tables.blue[b];
        v.r = r;
        v.g = g;
        v.b = b;
        zf_pixel::Change<change>(v.r, v.g, v.b);
        if (!analysisConverted) {
            v.ar = r;
            v.ag = g;
            v.ab = b;
        } else if (change != zfRgbChangeNone) {
            v.ar = v.r;
            v.ag = v.g;
            v.ab = v.b;
        } else {
            zf_pixel::SrgbToAdobe(r, g, b);
            v.ar = r;
            v.ag = g;
            v.ab = b;
        }
    }

    // The warning that paints the pixel: none without warnings.
    int Warning(const zf_pixel::Values&) const { return zfPixelWarningNone; }
};

// The pixel policy of the display converters that paint over-range pixels.
// m_overRangeFlags holds the warnings to test (zfPixelWarning bits; other
// bits have no effect). The tests look at the 8-bit analysis values.
template <bool histogram, ZfRgbChangeType change, bool analysisConverted>
class ZfPixelCvter_Oob_Hist : public ZfPixelCvter<histogram, change, analysisConverted> {
public:
    static constexpr bool kWarns = true;

    ZfPixelCvter_Oob_Hist() : m_overRangeFlags(0) {}

    // The warning that paints the pixel, the strongest of those that fire:
    // white over (two channels at least 254, the third at least 250), then
    // black over (two at most 1, the third at most 5), then out of bounds
    // (any channel 0 or 255).
    int Warning(const zf_pixel::Values& v) const {
        const int a = v.ar >> 8, b = v.ag >> 8, c = v.ab >> 8;
        if (m_overRangeFlags & zfPixelWarningWhiteOver) {
            const int high = (a >= 254) + (b >= 254) + (c >= 254);
            if (high >= 2 && a >= 250 && b >= 250 && c >= 250) return zfPixelWarningWhiteOver;
        }
        if (m_overRangeFlags & zfPixelWarningBlackOver) {
            const int low = (a <= 1) + (b <= 1) + (c <= 1);
            if (low >= 2 && a <= 5 && b <= 5 && c <= 5) return zfPixelWarningBlackOver;
        }
        if (m_overRangeFlags & zfPixelWarningOutOfBounds) {
            if (a == 0 || b == 0 || c == 0 || a == 255 || b == 255 || c == 255) return zfPixelWarningOutOfBounds;
        }
        return zfPixelWarningNone;
    }

    int32_t m_overRangeFlags;
};
