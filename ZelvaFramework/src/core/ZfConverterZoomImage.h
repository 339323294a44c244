// The zoom converter: a quick preview. It fills display tiles of one
// resolution level with nearest-neighbour scaled pixels of the same display
// type at another level, once the source area is ready. The column and row
// maps are computed once in Prepare; Convert only copies 4-byte pixels
// through them. It marks no tile valid and reports the status 0xC400, which
// ends its composite chain as a success.
#pragma once

#include <atomic>
#include <vector>

#include "ZfConverter.h"

class ZfConverterZoomImage : public ZfConverter {
public:
    // How long a copy waits for its source area to become ready.
    static constexpr int kMaxWaitMs = 100;

    ZfConverterZoomImage();
    ~ZfConverterZoomImage() override;

    // argument: three ints {pixmap type, source level, destination level}.
    // Builds the maps of the destination level's image rectangle: a
    // destination column x takes the source column
    // ms + ((dstW - 2 md) / 2 + (x - md) (srcW - 2 ms)) / (dstW - 2 md),
    // clamped to the source (ms, md the levels' margins), rows alike. 0;
    // 0x8000 without a loaded document, an argument, an image, either
    // pixmap, or when the destination has no area inside its margin.
    [[nodiscard]] int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) override;
    // Waits (at most kMaxWaitMs, woken as tiles become valid or writers
    // finish, not polling) for the source tiles under the
    // source tile's image area and under every pixel the maps read to be
    // valid and unclaimed by writers, holds them shared, then copies the destination tile's image area through
    // the maps into those tiles of the destination pixmap that it can claim
    // alone and that are not valid (a finished or running development is
    // left alone): 0xC400. 0x8402 when a pixmap has
    // gone, the maps are missing, the converter was cancelled or the source
    // did not become ready; 0x8000 when the pixmaps no longer fit the maps
    // or do not hold 32-bit pixels.
    [[nodiscard]] int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                              const XpSharedPtr<ZfTile>& destination) override;
    // Final: every later Convert returns 0x8402. Always 0.
    int Cancel() override;

    // The maps (for tests); entries outside the image rectangle are 0.
    const std::vector<int>& GetColumnMap() const { return m_columnMap; }
    const std::vector<int>& GetRowMap() const { return m_rowMap; }

private:
    int m_imageIndex;
    std::vector<int> m_columnMap;
    std::vector<int> m_rowMap;
    std::atomic<int> m_cancelled;
    // The pixmap sizes the maps were built for.
    int m_sourceWidth, m_sourceHeight;
};
