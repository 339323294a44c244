// The raw converter: develops tiles of a raw sensor pixmap (type 6) into the
// 16-bit CrCbY 4:4:4 working pixmap (type 3) of the same level and size
// through the raw engine's Renderer, with a copy of the image's current
// development settings taken when the converter is prepared. Each tile
// develops on its own Renderer with its own freshly applied copy of those
// settings, so tiles develop in parallel without shared render state.
#pragma once

#include <memory>
#include <vector>

#include "Adjuster.h"
#include "Renderer.h"
#include "XpSyncObject.h"
#include "ZfConverter.h"

class ZfConverter_RawWjx_To_CrCbY444_16 : public ZfConverter {
public:
    ZfConverter_RawWjx_To_CrCbY444_16();
    // Deletes every renderer and the settings copy.
    ~ZfConverter_RawWjx_To_CrCbY444_16() override;

    // Keeps a copy of the current adjuster of a clone of the image's
    // development parameters (replacing an earlier copy). Nothing without a
    // document or an image, or when there is no current adjuster. Always 0;
    // the argument is not used.
    [[nodiscard]] int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) override;
    // Develops the source tile's rectangle of the raw pixmap into the same
    // rectangle of the destination pixmap; once it has developed, the tile's
    // pixels in the mosaic's border, which the engine does not develop,
    // become neutral black (chroma 0x8000, luma 0). 0x8402 when a tile or its pixmap
    // has gone; 0x8000 without prepared settings, when the pixmaps are not a
    // raw and a working pixmap of one size or the tile leaves them, or when
    // the development was cancelled (a cut-short tile never succeeds).
    [[nodiscard]] int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                              const XpSharedPtr<ZfTile>& destination) override;
    // Cancels every renderer made so far (finished ones record it only).
    // A renderer whose rendering has not begun yet keeps the cancel too: its
    // rendering stops before its first row and the tile fails. Always 0.
    int Cancel() override;

    // Renderers made so far (one per developed tile).
    size_t GetRendererCount() const;

protected:
    // A new renderer for one tile, owned by the converter from then on; tests
    // substitute one that reports when its rendering begins.
    virtual voxa_tavik::Renderer* CreateRenderer();

private:
    // A renderer and whether a Cancel reached it. The Renderer forgets a
    // cancel that comes before its rendering starts (Render clears its
    // cancel state), so the converter keeps its own mark.
    struct RendererEntry {
        std::unique_ptr<voxa_tavik::Renderer> renderer;
        bool cancelled;
    };
    struct TileRequest;
    bool IsRendererCancelled(size_t index) const;
    // Writes neutral black into the pixels of `tile` outside `developed`
    // (every pixel when it is empty) of a CrCbY buffer `width` pixels wide.
    static void FillUndeveloped(uint16_t* pixels, int width, const XpRect& tile, const XpRect& developed);
    static constexpr uint16_t kNeutralChroma = 0x8000;
    // The rendering's begin event: passes on a cancel the renderer forgot.
    static void OnRenderBegin(voxa_tavik::Parameter* request);

    std::vector<RendererEntry> m_renderers;
    mutable XpCriticalSection m_renderersLock;
    std::unique_ptr<voxa_tavik::Adjuster> m_pAdjuster;
};
