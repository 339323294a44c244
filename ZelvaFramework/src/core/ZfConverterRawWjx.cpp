#include "ZfConverterRawWjx.h"

#include <cstdint>

#include "ZfDevelopmentParameters.h"
#include "ZfPixmap.h"

// One tile's render request, with the way back to the converter's mark for
// the begin event.
struct ZfConverter_RawWjx_To_CrCbY444_16::TileRequest : voxa_tavik::Parameter {
    ZfConverter_RawWjx_To_CrCbY444_16* converter = nullptr;
    voxa_tavik::Renderer* renderer = nullptr;
    size_t index = 0;
};

ZfConverter_RawWjx_To_CrCbY444_16::ZfConverter_RawWjx_To_CrCbY444_16() = default;

ZfConverter_RawWjx_To_CrCbY444_16::~ZfConverter_RawWjx_To_CrCbY444_16() = default;

int ZfConverter_RawWjx_To_CrCbY444_16::Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                               const void*) {
    ZfImage* image = document.get() ? document->GetImage(imageIndex) : nullptr;
    if (image == nullptr) return XP_OK;
    // A clone is read under the parameters' lock: the settings cannot change
    // half-way through the copy.
    std::unique_ptr<ZfDevelopmentParameters> parameters(image->GetDevelopmentParameters().Clone());
    const voxa_tavik::Adjuster* current = parameters ? parameters->GetCurrentAdjusterUnlocked() : nullptr;
    if (current != nullptr) m_pAdjuster.reset(new voxa_tavik::Adjuster(*current));
    return XP_OK;
}

int ZfConverter_RawWjx_To_CrCbY444_16::Convert(const XpSharedPtr<ZfDocument>&, const XpSharedPtr<ZfTile>& source,
                                               const XpSharedPtr<ZfTile>& destination) {
    if (source.get() == nullptr || destination.get() == nullptr) return kZfConvertNoPixmap;
    XpSharedPtr<ZfPixmap> raw = source->GetPixmap().Promote();
    XpSharedPtr<ZfPixmap> working = destination->GetPixmap().Promote();
    if (raw.get() == nullptr || working.get() == nullptr) return kZfConvertNoPixmap;
    if (!m_pAdjuster) return kZfConvertFailed;

    // The Renderer writes the crop at its own coordinates with the raw width
    // as row length: both pixmaps must have one size, and the tile must lie
    // inside them.
    const int width = raw->GetWidth(), height = raw->GetHeight();
    const XpRect& r = source->GetRect();
    if (raw->GetType() != ZF_PIXMAP_WJX || working->GetType() != ZF_PIXMAP_CRCBY444_16 || raw->GetBuffer() == nullptr ||
        working->GetBuffer() == nullptr || working->GetWidth() != width || working->GetHeight() != height ||
        r.left < 0 || r.top < 0 || r.right > width || r.bottom > height)
        return kZfConvertFailed;

    TileRequest request;
    request.m_pRawData = raw->GetBuffer();
    request.m_width = width;
    request.m_height = height;
    request.m_left = r.left;
    request.m_top = r.top;
    request.m_right = r.right - 1;
    request.m_bottom = r.bottom - 1;
    request.m_pCrCbY = reinterpret_cast<uint16_t*>(working->GetBuffer());

    // The engine leaves the mosaic's border undeveloped; once the tile has
    // developed, its share of the border is written neutral black, so that
    // every pixel of the working pixmap is defined and the same whoever
    // develops which tile. A tile wholly in the border renders nothing
    // (none of its pixels would develop).
    XpRect developed;
    int32_t left, top, right, bottom;
    if (voxa_tavik::Renderer::WrittenArea(request, &left, &top, &right, &bottom))
        developed.Intersect(r, XpRect(left, top, right + 1, bottom + 1));
    if (developed.IsEmpty()) {
        FillUndeveloped(request.m_pCrCbY, width, r, developed);
        return XP_OK;
    }

    voxa_tavik::Renderer* renderer = CreateRenderer();
    size_t index;
    {
        XpSingleLock lock(&m_renderersLock);
        index = m_renderers.size();
        m_renderers.push_back(RendererEntry{std::unique_ptr<voxa_tavik::Renderer>(renderer), false});
    }
    // A private, freshly applied copy per call: Render writes into the
    // adjuster's register image.
    voxa_tavik::Adjuster settings(*m_pAdjuster);
    settings.Apply();

    request.converter = this;
    request.renderer = renderer;
    request.index = index;
    request.m_pfnBegin = &OnRenderBegin;
    request.m_pAdjuster = &settings;
    // Cancelled between its creation and here: nothing to develop.
    if (IsRendererCancelled(index)) return kZfConvertFailed;
    renderer->Render(&request);

    // A render cancelled while it ran leaves the cancel result 0 and raises
    // the stop request. A cancel that came after the check above but before
    // the rendering began was cleared by Render: the begin event passed it on
    // from the converter's mark, which also fails the tile here.
    if (renderer->GetCancelStatus() != 0 || renderer->IsCancelRequested() || IsRendererCancelled(index))
        return kZfConvertFailed;
    FillUndeveloped(request.m_pCrCbY, width, r, developed);
    return XP_OK;
}

voxa_tavik::Renderer* ZfConverter_RawWjx_To_CrCbY444_16::CreateRenderer() { return new voxa_tavik::Renderer; }

void ZfConverter_RawWjx_To_CrCbY444_16::FillUndeveloped(uint16_t* pixels, int width, const XpRect& tile,
                                                        const XpRect& developed) {
    const bool none = developed.IsEmpty();
    for (int y = tile.top; y < tile.bottom; ++y) {
        uint16_t* const row = pixels + size_t(y) * size_t(width) * 3;
        const bool whole = none || y < developed.top || y >= developed.bottom;
        const int ends[2][2] = {{tile.left, whole ? tile.right : int(developed.left)},
                                {whole ? tile.right : int(developed.right), tile.right}};
        for (const auto& span : ends)
            for (int x = span[0]; x < span[1]; ++x) {
                row[3 * x] = kNeutralChroma;
                row[3 * x + 1] = kNeutralChroma;
                row[3 * x + 2] = 0;
            }
    }
}

int ZfConverter_RawWjx_To_CrCbY444_16::Cancel() {
    XpSingleLock lock(&m_renderersLock);
    for (RendererEntry& entry : m_renderers) {
        entry.cancelled = true;
        entry.renderer->Cancel();
    }
    return XP_OK;
}

// Render has cleared its cancel state and runs: a Cancel from now on reaches
// it directly, and one that came earlier is in the mark.
void ZfConverter_RawWjx_To_CrCbY444_16::OnRenderBegin(voxa_tavik::Parameter* request) {
    TileRequest* tile = static_cast<TileRequest*>(request);
    if (tile->converter->IsRendererCancelled(tile->index)) tile->renderer->Cancel();
}

bool ZfConverter_RawWjx_To_CrCbY444_16::IsRendererCancelled(size_t index) const {
    XpSingleLock lock(&m_renderersLock);
    return m_renderers[index].cancelled;
}

size_t ZfConverter_RawWjx_To_CrCbY444_16::GetRendererCount() const {
    XpSingleLock lock(&m_renderersLock);
    return m_renderers.size();
}
