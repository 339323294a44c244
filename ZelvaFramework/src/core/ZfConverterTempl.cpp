// The pixel converters' Prepare and Convert (see ZfConverterTempl.h), and
// the 30 instantiations that exist.
//
// Convert checks everything once per tile: the pixmaps still exist, the
// rectangles lie inside them, the pixel sizes are those of the classes. The
// loops of ZfPixelCvterTile.h then run without a test.
#include "ZfConverterTempl.h"

#include "ZfImage.h"
#include "ZfPixelCvterTile.h"

#include <type_traits>

template <bool histogram, class Source, class Destination, class Policy>
ZfConverterTempl<histogram, Source, Destination, Policy>::~ZfConverterTempl() = default;

template <bool histogram, class Source, class Destination, class Policy>
int ZfConverterTempl<histogram, Source, Destination, Policy>::Prepare(const XpSharedPtr<ZfDocument>& document,
                                                                     int imageIndex, const void*) {
    m_imageIndex = imageIndex;
    ZfImage* image = document.get() ? document->GetImage(imageIndex) : nullptr;
    m_pToneTables = image ? ZfToneTables::Take(image->GetDevelopmentParameters()) : ZfToneTables::Identity();
    return m_pToneTables ? XP_OK : XP_E_NO_MEMORY;
}

template <bool histogram, class Source, class Destination, class Policy>
int ZfConverterTempl<histogram, Source, Destination, Policy>::Convert(const XpSharedPtr<ZfDocument>& document,
                                                                     const XpSharedPtr<ZfTile>& source,
                                                                     const XpSharedPtr<ZfTile>& destination) {
    typedef ZfPixelStore<Destination> Store;

    // Both pixmaps are held until the call ends.
    if (source.get() == nullptr || destination.get() == nullptr) return kZfConvertNoPixmap;
    const XpSharedPtr<ZfPixmap> sourcePixmap = source->GetPixmap().Promote();
    if (sourcePixmap.get() == nullptr) return kZfConvertNoPixmap;
    const XpSharedPtr<ZfPixmap> destinationPixmap = destination->GetPixmap().Promote();
    if (destinationPixmap.get() == nullptr) return kZfConvertNoPixmap;

    const XpRect s = source->GetRect();
    const XpRect d = destination->GetRect();
    zf_pixel::Walk walk;
    if (!zf_pixel::WalkOf(s, d, m_rotateDirection, &walk)) return XP_OK;
    if (!m_pToneTables) return kZfConvertFailed;

    zf_pixel::Frame in, out;
    if (!zf_pixel::FrameOf(*sourcePixmap, &in) || !zf_pixel::FrameOf(*destinationPixmap, &out)) {
        // A pixmap without pixels is good for an empty tile only.
        return s.left < s.right && s.top < s.bottom ? kZfConvertFailed : XP_OK;
    }
    if (in.bytesPerPixel != zf_pixel::kSourceBytesPerPixel || out.bytesPerPixel != Store::kBytesPerPixel)
        return kZfConvertFailed;
    if (!zf_pixel::SourceInside(in, s)) return kZfConvertFailed;
    if (s.left == s.right || s.top == s.bottom) return XP_OK;
    if (!zf_pixel::WalkInside(out, s, walk)) return kZfConvertFailed;

    ZfImage* image = nullptr;
    if (histogram) {
        image = document.get() ? document->GetImage(m_imageIndex) : nullptr;
        if (image == nullptr) return kZfConvertFailed;
    }

    const ZfToneTables& tables = *m_pToneTables;
    const bool shortcut = std::is_same<Destination, ZfPixmapYCbCr444_8>::value &&
                          Policy::kChange == zfRgbChangeNone && !tables.HasTable(ZfToneTables::kRed) &&
                          !tables.HasTable(ZfToneTables::kGreen) && !tables.HasTable(ZfToneTables::kBlue);
    // A tile counts into bins of its own (cleared here, 4 KiB) and adds them
    // to the image's at the end, so the pixel loop takes no lock.
    zf_pixel::TileCounts counts;
    zf_pixel::ConvertTile<Store>(static_cast<const Policy&>(*this), tables.GetPixelTables(), in, s, out, walk, shortcut,
                                 counts);
    if (histogram) image->AddHistogramCounts(counts);
    return XP_OK;
}

// The instantiations: display with and without histogram and warnings, all
// three changes; analysisConverted only where histograms or warnings use it.
#define ZF_CONVERTERS_OF_CHANGE(change)                                                                                \
    template class ZfConverterTempl<false, ZfPixmapCrCbY444_16, ZfPixmapCache, ZfPixelCvter<false, change, false>>; \
    template class ZfConverterTempl<true, ZfPixmapCrCbY444_16, ZfPixmapCache, ZfPixelCvter<true, change, false>>;   \
    template class ZfConverterTempl<true, ZfPixmapCrCbY444_16, ZfPixmapCache, ZfPixelCvter<true, change, true>>;    \
    template class ZfConverterTempl<false, ZfPixmapCrCbY444_16, ZfPixmapCache,                                      \
                                    ZfPixelCvter_Oob_Hist<false, change, false>>;                                   \
    template class ZfConverterTempl<false, ZfPixmapCrCbY444_16, ZfPixmapCache,                                      \
                                    ZfPixelCvter_Oob_Hist<false, change, true>>;                                    \
    template class ZfConverterTempl<true, ZfPixmapCrCbY444_16, ZfPixmapCache,                                       \
                                    ZfPixelCvter_Oob_Hist<true, change, false>>;                                    \
    template class ZfConverterTempl<true, ZfPixmapCrCbY444_16, ZfPixmapCache,                                       \
                                    ZfPixelCvter_Oob_Hist<true, change, true>>;                                     \
    template class ZfConverterTempl<false, ZfPixmapCrCbY444_16, ZfPixmapRGB_8, ZfPixelCvter<false, change, false>>; \
    template class ZfConverterTempl<false, ZfPixmapCrCbY444_16, ZfPixmapRGB_16, ZfPixelCvter<false, change, false>>; \
    template class ZfConverterTempl<false, ZfPixmapCrCbY444_16, ZfPixmapYCbCr444_8, ZfPixelCvter<false, change, false>>;

ZF_CONVERTERS_OF_CHANGE(zfRgbChangeNone)
ZF_CONVERTERS_OF_CHANGE(zfRgbChangeAdobeToSrgb)
ZF_CONVERTERS_OF_CHANGE(zfRgbChangeSrgbToAdobe)

#undef ZF_CONVERTERS_OF_CHANGE
