#include "ZfConverterZoomImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "ZfTileClaims.h"

namespace {

constexpr int kBytesPerPixel = 4;

// One map entry: the source index of destination index `d` (see Prepare),
// in 64 bits, clamped to 0 .. sourceSize - 1.
int MapIndex(int d, int sourceSize, int sourceMargin, int destinationSize, int destinationMargin) {
    const long long span = destinationSize - 2LL * destinationMargin;
    const long long v =
        sourceMargin + (span / 2 + (static_cast<long long>(d) - destinationMargin) * (sourceSize - 2LL * sourceMargin)) / span;
    if (v < 0) return 0;
    if (v > sourceSize - 1) return sourceSize - 1;
    return static_cast<int>(v);
}

// Row length of a 32-bit pixmap's store; 0 when it has none or its pixels
// are not 4 bytes.
int RowBytes32(const ZfPixmap& pixmap) {
    XpPixmapBase* store = pixmap.GetPixelStore();
    if (store == nullptr || !store->IsValid() || store->GetBitsPerPixel(0) != 8 * kBytesPerPixel) return 0;
    XpPlaneBase* plane = store->GetPlane(0);
    return plane ? plane->GetRowBytes() : 0;
}

}  // namespace

ZfConverterZoomImage::ZfConverterZoomImage() : m_imageIndex(0), m_cancelled(0), m_sourceWidth(0), m_sourceHeight(0) {}

ZfConverterZoomImage::~ZfConverterZoomImage() = default;

int ZfConverterZoomImage::Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) {
    if (document.get() == nullptr || !document->IsLoaded() || argument == nullptr) return kZfConvertFailed;
    const int* levels = static_cast<const int*>(argument);
    const int type = levels[0], sourceLevel = levels[1], destinationLevel = levels[2];
    ZfImage* image = document->GetImage(imageIndex);
    if (image == nullptr) return kZfConvertFailed;
    XpSharedPtr<ZfPixmap> source = image->GetPixmap(type, sourceLevel);
    XpSharedPtr<ZfPixmap> destination = image->GetPixmap(type, destinationLevel);
    if (source.get() == nullptr || destination.get() == nullptr) return kZfConvertFailed;

    const XpRect dst = image->GetImageRect(destination->GetType(), destinationLevel);
    const int ms = image->GetLevelMargin(sourceLevel), md = image->GetLevelMargin(destinationLevel);
    const int srcW = source->GetWidth(), srcH = source->GetHeight();
    const int dstW = destination->GetWidth(), dstH = destination->GetHeight();
    // A destination without area inside its margin has no division base.
    if (dstW - 2 * md <= 0 || dstH - 2 * md <= 0 || srcW <= 0 || srcH <= 0) return kZfConvertFailed;

    m_columnMap.assign(static_cast<size_t>(dstW), 0);
    m_rowMap.assign(static_cast<size_t>(dstH), 0);
    for (int x = dst.left < 0 ? 0 : dst.left; x < dst.right && x < dstW; ++x)
        m_columnMap[static_cast<size_t>(x)] = MapIndex(x, srcW, ms, dstW, md);
    for (int y = dst.top < 0 ? 0 : dst.top; y < dst.bottom && y < dstH; ++y)
        m_rowMap[static_cast<size_t>(y)] = MapIndex(y, srcH, ms, dstH, md);
    m_sourceWidth = srcW;
    m_sourceHeight = srcH;
    m_imageIndex = imageIndex;
    return XP_OK;
}

int ZfConverterZoomImage::Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                                  const XpSharedPtr<ZfTile>& destination) {
    if (source.get() == nullptr || destination.get() == nullptr) return kZfConvertNoPixmap;
    XpSharedPtr<ZfPixmap> from = source->GetPixmap().Promote();
    XpSharedPtr<ZfPixmap> to = destination->GetPixmap().Promote();
    ZfImage* image = document.get() ? document->GetImage(m_imageIndex) : nullptr;
    if (from.get() == nullptr || to.get() == nullptr || m_columnMap.empty() || m_rowMap.empty() || image == nullptr)
        return kZfConvertNoPixmap;

    XpRect s, d;
    s.Intersect(source->GetRect(), image->GetImageRect(from->GetType(), from->GetResolution()));
    d.Intersect(destination->GetRect(), image->GetImageRect(to->GetType(), to->GetResolution()));

    const int fromRow = RowBytes32(*from), toRow = RowBytes32(*to);
    if (fromRow == 0 || toRow == 0 || from->GetWidth() != m_sourceWidth || from->GetHeight() != m_sourceHeight ||
        to->GetWidth() != static_cast<int>(m_columnMap.size()) || to->GetHeight() != static_cast<int>(m_rowMap.size()) ||
        d.left < 0 || d.top < 0 || d.right > to->GetWidth() || d.bottom > to->GetHeight())
        return kZfConvertFailed;

    // The source pixels the copy reads: the maps round to the nearest pixel,
    // so these may reach a pixel past the source tile's own area.
    XpRect read = s;
    if (!d.IsEmpty()) {
        const auto columns = std::minmax_element(m_columnMap.begin() + d.left, m_columnMap.begin() + d.right);
        const auto rows = std::minmax_element(m_rowMap.begin() + d.top, m_rowMap.begin() + d.bottom);
        (void)read.Union(s, XpRect(*columns.first, *rows.first, *columns.second + 1, *rows.second + 1));
    }

    // They are read only once their tiles are marked valid, and held shared
    // while they are read: nothing writes them meanwhile.
    ZfTileClaims sourceClaims;
    const bool ready = sourceClaims.ShareValidBefore(
        from->GetTileArray(), read, std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMs),
        m_cancelled);
    if (m_cancelled.load() != 0 || !ready) return kZfConvertNoPixmap;

    const unsigned char* src = from->GetBuffer();
    unsigned char* dst = to->GetBuffer();
    // Only the destination's own tiles that nobody else holds and that are
    // not finished: the real development of a tile is never overwritten,
    // nor written by two workers at once.
    for (const XpSharedPtr<ZfTile>& tile : to->GetTileArray()) {
        XpRect part;
        if (!part.Intersect(d, tile->GetRect())) continue;
        ZfTileClaims claim;
        if (!claim.TryClaim(tile) || tile->IsValid()) continue;
        for (int y = part.top; y < part.bottom; ++y) {
            const unsigned char* srcRow =
                src + static_cast<size_t>(m_rowMap[static_cast<size_t>(y)]) * static_cast<size_t>(fromRow);
            unsigned char* dstRow = dst + static_cast<size_t>(y) * static_cast<size_t>(toRow);
            for (int x = part.left; x < part.right; ++x)
                std::memcpy(dstRow + static_cast<size_t>(x) * kBytesPerPixel,
                            srcRow + static_cast<size_t>(m_columnMap[static_cast<size_t>(x)]) * kBytesPerPixel,
                            kBytesPerPixel);
        }
    }
    return kZfConvertZoomFinished;
}

int ZfConverterZoomImage::Cancel() {
    m_cancelled.store(1);
    ZfTileClaims::WakeShareWaiters();  // a Convert waiting for its source gives up now
    return XP_OK;
}
