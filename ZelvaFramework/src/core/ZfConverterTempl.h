// The pixel converters: one class template that turns tiles of the
// development working pixmap (ZfPixmapCrCbY444_16) into display pixmaps
// (ZfPixmapCache), 8-bit and 16-bit RGB pixmaps (TIFF output) and 8-bit
// YCbCr 4:4:4 pixmaps (JPEG output), through the image's tone curves, an
// optional change between sRGB and Adobe RGB (1998) and the destination's
// quarter turns. Display converters may also count the image's four
// whole-image histograms and paint over-range pixels in warning colours.
//
// The template parameters pick the options; the pixel policy (ZfPixelCvter
// or ZfPixelCvter_Oob_Hist, ZfPixelCvter.h) is a base, so a warning
// converter carries m_overRangeFlags. Exactly 30 instantiations exist, made
// in ZfConverterTempl.cpp and created through the factories
// (ZfConverterTemplFactory.h); nothing else instantiates the template.
//
// Threads: Convert runs for many tiles at once on the convert workers and
// changes nothing in the converter. The tone tables are a snapshot taken by
// Prepare (ZfPixelCvterTables.h), so a curve edited meanwhile cannot change a
// tile half-way. Each tile counts into histograms of its own, added to the
// image's under its counting lock once the tile is done.
#pragma once

#include "ZfConverter.h"
#include "ZfPixelCvter.h"
#include "ZfPixelCvterTables.h"
#include "ZfPixmap.h"
#include "ZfPixmapCache.h"

#include <cstdint>
#include <memory>

template <bool histogram, class Source, class Destination, class Policy>
class ZfConverterTempl : public ZfConverter, public Policy {
public:
    static_assert(histogram == Policy::kHistogram, "the policy counts exactly when the converter does");

    // Rotation 0, image index 0, no tone tables until Prepare; a warning
    // policy starts with no warning bits. The factories set the members.
    ZfConverterTempl() : m_rotateDirection(0), m_imageIndex(0) {}
    ~ZfConverterTempl() override;

    // Stores the image index and takes the snapshot of that image's tone
    // tables (identity tables without a document or image). `argument` is
    // ignored. 0; 0x8401 when the snapshot cannot be made (Convert then
    // fails with 0x8000).
    [[nodiscard]] int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) override;

    // Converts the source tile's rectangle into the destination pixmap,
    // turned by m_rotateDirection. The tiles' pixmaps are held for the call.
    // 0 on success, and for a rotation outside 0 to 3 (nothing written);
    // 0x8402 when a tile's pixmap has gone (nothing written, no count);
    // 0x8000 when the source rectangle or its turned counterpart does not
    // lie inside its pixmap or a pixmap's pixel size is not the class's, when
    // the converter was not prepared, or when a counting converter's image
    // does not exist (nothing written, no count).
    [[nodiscard]] int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                              const XpSharedPtr<ZfTile>& destination) override;

    // Quarter turns 0 to 3 of the destination against the source (1 counter
    // clockwise, 3 clockwise).
    int32_t m_rotateDirection;
    // The document's image the converter works for (0 the working image, 1
    // the second pane); set by Prepare.
    int32_t m_imageIndex;

private:
    std::shared_ptr<const ZfToneTables> m_pToneTables;
};

// Spelling of the 30 instantiations.
template <bool histogram, ZfRgbChangeType change, bool analysisConverted>
using ZfCacheConverter = ZfConverterTempl<histogram, ZfPixmapCrCbY444_16, ZfPixmapCache,
                                          ZfPixelCvter<histogram, change, analysisConverted>>;
template <bool histogram, ZfRgbChangeType change, bool analysisConverted>
using ZfCacheWarningConverter = ZfConverterTempl<histogram, ZfPixmapCrCbY444_16, ZfPixmapCache,
                                                 ZfPixelCvter_Oob_Hist<histogram, change, analysisConverted>>;
template <class Destination, ZfRgbChangeType change>
using ZfOutputConverter =
    ZfConverterTempl<false, ZfPixmapCrCbY444_16, Destination, ZfPixelCvter<false, change, false>>;
