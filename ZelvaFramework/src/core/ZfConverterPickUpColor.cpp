/*
 * Develops a small patch of raw data around a picked point and posts its average colour. Prepare
 * fixes the area and a neutral copy of the adjuster; Convert copies that area into a patch of its
 * own, renders it, averages the inner part and sends the result as a notification. The destination
 * tile only has to have a live pixmap, since the developed pixels go into a temporary one. The
 * renderer is a member so that Cancel, coming from another thread, can reach a running
 * development.
 */
#include "ZfConverterPickUpColor.h"

#include <cstring>

#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZfNotificationCode.h"
#include "ZfPixmap.h"

namespace {

constexpr int kFullSizeLevel = 3;
constexpr int kRawBytesPerPixel = 2;
constexpr int kWorkingSamples = 3;  // Cr, Cb, Y
constexpr int64_t kChromaCentre = 32768;

// The 64-bit argument lets an average be limited before it is narrowed; a plain cast would wrap
// 65536 to 0.
uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

}  // namespace

ZfConverterPickUpColor::ZfConverterPickUpColor() : m_imageIndex(0) {}

ZfConverterPickUpColor::~ZfConverterPickUpColor() = default;

int ZfConverterPickUpColor::Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) {
    ZfImage* image = document.get() ? document->GetImage(imageIndex) : nullptr;
    // Success is reported here although no adjuster was made; Convert then stops with
    // kZfConvertFailed.
    if (image == nullptr || argument == nullptr) return XP_OK;
    const XpRect& pick = *static_cast<const XpRect*>(argument);

    const voxa_tavik::Adjuster* current = image->GetDevelopmentParameters().GetCurrentAdjusterUnlocked();
    if (current != nullptr) {
        // Reset works on a private copy, so the image's own settings stay as the user left them.
        m_pAdjuster.reset(new voxa_tavik::Adjuster(*current));
        m_pAdjuster->Reset();
        m_pAdjuster->Apply();
    }
    // Clearing the lowest bit rounds down to even, for negative values too. A pick of 101 to 102
    // gives 92 to 110, and so does 100 to 101: 18 pixels wide, of which 100 to 102 remain after
    // the border of 8 on each side.
    m_area = XpRect(((pick.left - kInnerBorder) & ~1), ((pick.top - kInnerBorder) & ~1),
                    ((pick.right + kInnerBorder + 1) & ~1), ((pick.bottom + kInnerBorder + 1) & ~1));
    XpSharedPtr<ZfPixmap> original = image->GetOriginalPixmap(kFullSizeLevel);
    if (original.get() != nullptr) {
        // The copy keeps the input apart from m_area, which Intersect writes.
        const XpRect area = m_area;
        m_area.Intersect(area, XpRect(0, 0, original->GetWidth(), original->GetHeight()));
    }
    m_imageIndex = imageIndex;
    return XP_OK;
}

int ZfConverterPickUpColor::Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                                    const XpSharedPtr<ZfTile>& destination) {
    if (source.get() == nullptr || destination.get() == nullptr) return kZfConvertNoPixmap;
    XpSharedPtr<ZfPixmap> raw = source->GetPixmap().Promote();
    XpSharedPtr<ZfPixmap> held = destination->GetPixmap().Promote();
    if (raw.get() == nullptr || held.get() == nullptr) return kZfConvertNoPixmap;
    if (!m_pAdjuster) return kZfConvertFailed;

    voxa_tavik::Renderer* renderer = new voxa_tavik::Renderer;
    {
        // The lock covers the swap only, not the rendering; held during Render it would keep
        // Cancel waiting until the development was over.
        XpSingleLock lock(&m_rendererLock);
        m_pRenderer.reset(renderer);
    }

    const int wl = m_area.left, wt = m_area.top, wr = m_area.right, wb = m_area.bottom;
    const int B = wr - wl, C = wb - wt;
    // Without an inner part there is nothing to average (a pick within 8
    // pixels of an edge); outside the raw pixmap there is nothing to copy.
    if (B - 2 * kInnerBorder <= 0 || C - 2 * kInnerBorder <= 0 || raw->GetType() != ZF_PIXMAP_WJX ||
        raw->GetBuffer() == nullptr || wl < 0 || wt < 0 || wr > raw->GetWidth() || wb > raw->GetHeight())
        return kZfConvertFailed;

    ZfImage* image = document.get() ? document->GetImage(m_imageIndex) : nullptr;
    XpRect c;
    if (image != nullptr) c.Intersect(m_area, image->GetImageRect(ZF_PIXMAP_CRCBY444_16, kFullSizeLevel));

    XpSharedPtr<ZfPixmap> patch = ZfCreatePixmap(ZF_PIXMAP_WJX);
    XpSharedPtr<ZfPixmap> developed = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    if (patch.get() == nullptr || developed.get() == nullptr || patch->Create(B, C) != XP_OK ||
        developed->Create(B, C) != XP_OK)
        return kZfConvertFailed;

    // Inside the image rectangle an exact copy of the samples; outside it the
    // area's outermost source row or column, repeated.
    const unsigned char* src = raw->GetBuffer();
    const size_t srcRow = static_cast<size_t>(raw->GetWidth()) * kRawBytesPerPixel;
    unsigned char* dst = patch->GetBuffer();
    for (int y = wt; y < wb; ++y) {
        // With the area starting at row 0 and the image rectangle at row 4, patch rows 0 to 3 all
        // take source row 0, and row 4 takes source row 4. The columns follow the same pattern.
        const int sy = y < c.top ? wt : (y < c.bottom ? y : wb - 1);
        for (int x = wl; x < wr; ++x) {
            const int sx = x < c.left ? wl : (x < c.right ? x : wr - 1);
            // The patch is packed without gaps, B pixels to a row, while the source advances by
            // the raw pixmap's full width.
            std::memcpy(dst + (static_cast<size_t>(y - wt) * B + static_cast<size_t>(x - wl)) * kRawBytesPerPixel,
                        src + static_cast<size_t>(sy) * srcRow + static_cast<size_t>(sx) * kRawBytesPerPixel,
                        kRawBytesPerPixel);
        }
    }

    voxa_tavik::Parameter request;
    request.m_pAdjuster = m_pAdjuster.get();
    request.m_pRawData = patch->GetBuffer();
    request.m_width = B;
    request.m_height = C;
    request.m_left = 0;
    request.m_top = 0;
    // The right and bottom bounds are inclusive: a patch 18 wide runs from 0 to 17.
    request.m_right = B - 1;
    request.m_bottom = C - 1;
    request.m_pCrCbY = reinterpret_cast<uint16_t*>(developed->GetBuffer());
    renderer->Render(&request);
    // A cut-short development gives no average.
    if (renderer->GetCancelStatus() != 0 || renderer->IsCancelRequested()) return kZfConvertFailed;

    const uint16_t* pixels = reinterpret_cast<const uint16_t*>(developed->GetBuffer());
    int64_t sumCr = 0, sumCb = 0, sumY = 0;
    // Only pixels at least kInnerBorder from each side count; for an 18 x 18 patch these are rows
    // and columns 8 and 9.
    for (int y = kInnerBorder; y < C - kInnerBorder; ++y)
        for (int x = kInnerBorder; x < B - kInnerBorder; ++x) {
            const uint16_t* p = pixels + (static_cast<size_t>(y) * B + static_cast<size_t>(x)) * kWorkingSamples;
            // Chroma is summed as a signed distance from neutral, so the integer division below
            // rounds towards neutral: a sum of -29 over 4 pixels gives -7, hence 32761.
            sumCr += p[0] - kChromaCentre;
            sumCb += p[1] - kChromaCentre;
            sumY += p[2];
        }
    // The size check before the development guarantees at least one inner pixel, so the divisions
    // cannot be by zero.
    const int64_t count = static_cast<int64_t>(B - 2 * kInnerBorder) * (C - 2 * kInnerBorder);
    // The payload takes Y, Cb, Cr, the reverse of the sample order in the pixmap.
    XpSharedPtr<ZfObject> average(new ZfPickUpColorInformation(
        Clamp16(sumY / count), Clamp16(sumCb / count + kChromaCentre), Clamp16(sumCr / count + kChromaCentre)));
    ZfPostNotification(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, zfNotifyColorPicked, average, false, true)));
    return XP_OK;
}

// Holding the lock during the call keeps Convert from replacing, and so destroying, the renderer
// meanwhile. Before the first conversion there is none, and nothing happens.
int ZfConverterPickUpColor::Cancel() {
    XpSingleLock lock(&m_rendererLock);
    if (m_pRenderer) m_pRenderer->Cancel();
    return XP_OK;
}
