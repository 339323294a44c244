// The colour of a working pixel as the palettes show it (see
// ZfPixelInformation.h). Everything is integer arithmetic on 32-bit signed
// values with arithmetic right shifts, so the read-out matches the pixel
// converters bit for bit.
#include "ZfPixelInformation.h"

#include "ZfDocument.h"
#include "ZfPixmap.h"

#include "XpTransferCurveTables.h"

namespace {

// Tone-curve tables are indexed by a whole 16-bit value.
constexpr int kCurveTableSize = 65536;

int Clamp16(int v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

int Lookup(const uint16_t* table, int v) { return table ? table[v] : v; }

const unsigned short* Table(int which) { return g_xpTransferCurveTables.m_tables[which]; }

// Out of range stays at the end of the scale; in range is encoded.
int EncodeSrgbOrClamp(int v) {
    if (v < 0) return 0;
    if (v > 65535) return 65535;
    return Table(XpTransferCurveTables::kSrgbEncode)[v];
}

} // namespace

zfPixelColor ZfComputePixelColor(int y, int cb, int cr, const zfPixelColorSettings& settings) {
    const int yc = Lookup(settings.luminance, Clamp16(y));
    const int dcb = Clamp16(cb) - 32768;
    const int dcr = Clamp16(cr) - 32768;

    int r = Clamp16((yc * 1024 + 1436 * dcr) >> 10);
    int g = Clamp16((yc * 1024 - 352 * dcb - 731 * dcr) >> 10);
    int b = Clamp16((yc * 1024 + 1815 * dcb) >> 10);
    r = Lookup(settings.red, r);
    g = Lookup(settings.green, g);
    b = Lookup(settings.blue, b);

    if (settings.workingColorSpace != settings.imageColorSpace) {
        if (settings.workingColorSpace == ZF_COLORSPACE_SRGB) {
            const unsigned short* decode = Table(XpTransferCurveTables::kAdobeRgbDecode);
            r = decode[r];
            g = decode[g];
            b = decode[b];
            const int r2 = EncodeSrgbOrClamp((1432 * r - 408 * g) >> 10);
            const int b2 = EncodeSrgbOrClamp((1068 * b - 44 * g) >> 10);
            g = Table(XpTransferCurveTables::kSrgbEncode)[g];
            r = r2;
            b = b2;
        } else if (settings.workingColorSpace == ZF_COLORSPACE_ADOBE_RGB) {
            const unsigned short* decode = Table(XpTransferCurveTables::kSrgbDecode);
            const unsigned short* encode = Table(XpTransferCurveTables::kAdobeRgbEncode);
            r = decode[r];
            g = decode[g];
            b = decode[b];
            // The weights of each row add up to 1024: no result leaves 0..65535.
            const int r2 = encode[(732 * r + 292 * g) >> 10];
            const int b2 = encode[(42 * g + 982 * b) >> 10];
            g = encode[g];
            r = r2;
            b = b2;
        }
    }
    return zfPixelColor{uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(yc)};
}

ZfPixelInformation::ZfPixelInformation(const XpPointTemplate<long>& imagePoint, const XpPointTemplate<long>& position,
                                       int y, int cb, int cr, const XpSharedPtr<ZfDocument>& document)
    : m_valid(1), m_imagePoint(imagePoint), m_position(position), m_color{0, 0, 0, 0} {
    zfPixelColorSettings settings{nullptr, nullptr, nullptr, nullptr, 0, 0};
    if (document.get()) {
        // The curves of the working image, in the parameters' order R, G, B, Y.
        ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
        const uint16_t** tables[4] = {&settings.red, &settings.green, &settings.blue, &settings.luminance};
        for (int i = 0; i < 4; ++i) *tables[i] = parameters.GetToneCurve(i)->GetLUT16(kCurveTableSize);
        settings.workingColorSpace = document->GetImageInformation()->GetWorkingColorSpace();
        settings.imageColorSpace = document->GetImageInformation()->GetImageColorSpace();
    }
    m_color = ZfComputePixelColor(y, cb, cr, settings);
}
