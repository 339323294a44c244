// The colour of a working pixel as the palettes show it (see
// ZfPixelInformation.h). Everything is integer arithmetic on 32-bit signed
// values with arithmetic right shifts, so the read-out matches the pixel
// converters bit for bit.
#include "ZfPixelInformation.h"

#include "ZfDocument.h"
#include "ZfPixelCvter.h"
#include "ZfPixelCvterTables.h"
#include "ZfPixmap.h"

namespace {

int Lookup(const uint16_t* table, int v) { return table ? table[v] : v; }

} // namespace

zfPixelColor ZfComputePixelColor(int y, int cb, int cr, const zfPixelColorSettings& settings) {
    using zf_pixel::Clamp16;
    const int yc = Lookup(settings.luminance, Clamp16(y));
    int r, g, b;
    zf_pixel::RgbFromLumaChroma(yc, Clamp16(cb), Clamp16(cr), r, g, b);
    r = Lookup(settings.red, r);
    g = Lookup(settings.green, g);
    b = Lookup(settings.blue, b);

    if (settings.workingColorSpace != settings.imageColorSpace) {
        if (settings.workingColorSpace == ZF_COLORSPACE_SRGB)
            zf_pixel::AdobeToSrgb(r, g, b);
        else if (settings.workingColorSpace == ZF_COLORSPACE_ADOBE_RGB)
            zf_pixel::SrgbToAdobe(r, g, b);
    }
    return zfPixelColor{uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(yc)};
}

ZfPixelInformation::ZfPixelInformation(const XpPointTemplate<long>& imagePoint, const XpPointTemplate<long>& position,
                                       int y, int cb, int cr, const XpSharedPtr<ZfDocument>& document)
    : m_valid(1), m_imagePoint(imagePoint), m_position(position), m_color{0, 0, 0, 0} {
    zfPixelColorSettings settings{nullptr, nullptr, nullptr, nullptr, 0, 0};
    std::shared_ptr<const ZfToneTables> tables;
    if (document.get()) {
        // A snapshot of the working image's curves, as the converters take
        // it: a curve edited meanwhile cannot change a table being read.
        ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
        tables = ZfToneTables::Take(parameters);
        if (tables) {
            settings.red = tables->GetTable(ZfToneTables::kRed);
            settings.green = tables->GetTable(ZfToneTables::kGreen);
            settings.blue = tables->GetTable(ZfToneTables::kBlue);
            settings.luminance = tables->GetTable(ZfToneTables::kLuminance);
        }
        settings.workingColorSpace = document->GetImageInformation()->GetWorkingColorSpace();
        settings.imageColorSpace = document->GetImageInformation()->GetImageColorSpace();
    }
    m_color = ZfComputePixelColor(y, cb, cr, settings);
}
