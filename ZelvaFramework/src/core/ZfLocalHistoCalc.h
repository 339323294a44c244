// Local histograms: the converter that counts the pixels of the working
// pixmap inside the user's area selection into an image's four selection
// histograms (R, G, B, Y), with the tone curves and colour-change rules of
// the display converters (ZfPixelCvter.h). It writes no pixels: the
// destination tile of its tasks is not used.
//
// Six instantiations exist (ZfLocalHistoCalc.cpp): each colour change with
// and without analysisConverted. ZfCreateLocalHistoCalc
// (ZfConverterTemplFactory.h) makes them.
//
// Threads: as the pixel converters: Convert counts a tile into bins of its
// own and adds them to the image's selection histograms under the image's
// counting lock.
#pragma once

#include "ZfConverter.h"
#include "ZfPixelCvter.h"
#include "ZfPixelCvterTables.h"
#include "ZfPixmap.h"

#include <cstdint>
#include <memory>

template <class Source, class Policy>
class ZfLocalHistoCalc : public ZfConverter, public Policy {
public:
    static_assert(Policy::kHistogram, "a local histogram calculator counts");

    ZfLocalHistoCalc() : m_imageIndex(0) {}
    ~ZfLocalHistoCalc() override;

    // Stores the image index, clears that image's selection histograms and
    // takes the snapshot of its tone tables (identity tables without a
    // document or image). `argument` is ignored. 0; 0x8401 when the snapshot
    // cannot be made (Convert then fails with 0x8000).
    [[nodiscard]] int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) override;

    // Counts the source tile's rectangle into the selection histograms of
    // image m_imageIndex; `destination` is not used. The pixmap's tiles under
    // the rectangle are held shared (ZfTile.h) while they are counted. 0;
    // 0x8402 when the source tile's pixmap has gone or a tile under the
    // rectangle is not valid; 0xC401 when such a tile is valid but being
    // written (try again); 0x8000 when the rectangle does not lie inside
    // the pixmap, its pixel size is not the working pixmap's, the calculator
    // was not prepared or the image does not exist. Nothing is counted
    // unless the result is 0.
    [[nodiscard]] int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                              const XpSharedPtr<ZfTile>& destination) override;

    // The document's image to count for; 0 until Prepare.
    int32_t m_imageIndex;

private:
    std::shared_ptr<const ZfToneTables> m_pToneTables;
};

template <ZfRgbChangeType change, bool analysisConverted>
using ZfLocalHistoCalcOf = ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, change, analysisConverted>>;
