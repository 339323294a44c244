// The local histogram calculator's Prepare and Convert (see
// ZfLocalHistoCalc.h), and its six instantiations.
#include "ZfLocalHistoCalc.h"

#include "ZfImage.h"
#include "ZfPixelCvterTile.h"
#include "ZfTileClaims.h"

// Counts one tile at a time into the selection histograms of an image. Prepare empties those
// histograms and stores the tone tables that each later Convert reads, so it has to come first.
// Convert checks its input, claims the tiles, counts into a local TileCounts and hands that over
// in one call at the end, so an early return leaves the image's counts as they were.
template <class Source, class Policy>
ZfLocalHistoCalc<Source, Policy>::~ZfLocalHistoCalc() = default;

template <class Source, class Policy>
int ZfLocalHistoCalc<Source, Policy>::Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                              const void*) {
    m_imageIndex = imageIndex;
    ZfImage* image = document.get() ? document->GetImage(imageIndex) : nullptr;
    // Cleared before the snapshot is tried, so the old counts are gone even when XP_E_NO_MEMORY is
    // returned.
    if (image) image->ClearSelectionHistograms();
    m_pToneTables = image ? ZfToneTables::Take(image->GetDevelopmentParameters()) : ZfToneTables::Identity();
    return m_pToneTables ? XP_OK : XP_E_NO_MEMORY;
}

template <class Source, class Policy>
int ZfLocalHistoCalc<Source, Policy>::Convert(const XpSharedPtr<ZfDocument>& document,
                                              const XpSharedPtr<ZfTile>& source, const XpSharedPtr<ZfTile>&) {
    if (source.get() == nullptr) return kZfConvertNoPixmap;
    const XpSharedPtr<ZfPixmap> sourcePixmap = source->GetPixmap().Promote();
    if (sourcePixmap.get() == nullptr) return kZfConvertNoPixmap;
    if (!m_pToneTables) return kZfConvertFailed;

    const XpRect s = source->GetRect();
    ZfImage* image = document.get() ? document->GetImage(m_imageIndex) : nullptr;
    if (image == nullptr) return kZfConvertFailed;
    zf_pixel::Frame in;
    // Without a frame an empty rectangle still succeeds, as it has nothing to count: left 10 and
    // right 10 give XP_OK, 10 to 20 by 0 to 5 gives kZfConvertFailed.
    if (!zf_pixel::FrameOf(*sourcePixmap, &in))
        return s.left < s.right && s.top < s.bottom ? kZfConvertFailed : XP_OK;
    if (in.bytesPerPixel != zf_pixel::kSourceBytesPerPixel || !zf_pixel::SourceInside(in, s))
        return kZfConvertFailed;
    if (s.left == s.right || s.top == s.bottom) return XP_OK;

    // Only developed pixels are counted, and nothing writes them meanwhile.
    ZfTileClaims claims;
    switch (claims.TryShareValid(sourcePixmap->GetTileArray(), s)) {
    case ZfTileClaims::kHeld: break;
    // Both failing cases return before anything is counted, so trying again cannot count the tile
    // twice.
    case ZfTileClaims::kBusy: return kZfConvertNotReady;
    case ZfTileClaims::kInvalid: return kZfConvertNoPixmap;
    }
    zf_pixel::TileCounts counts;
    zf_pixel::CountTile<Policy>(m_pToneTables->GetPixelTables(), in, s, counts);
    image->AddSelectionHistogramCounts(counts);
    return XP_OK;
}

// The member bodies are in this file, so other files can link only against the combinations
// instantiated here.
template class ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, zfRgbChangeNone, false>>;
template class ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, zfRgbChangeNone, true>>;
template class ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, zfRgbChangeAdobeToSrgb, false>>;
template class ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, zfRgbChangeAdobeToSrgb, true>>;
template class ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, zfRgbChangeSrgbToAdobe, false>>;
template class ZfLocalHistoCalc<ZfPixmapCrCbY444_16, ZfPixelCvter<true, zfRgbChangeSrgbToAdobe, true>>;
