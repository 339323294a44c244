// The pick-up converter: for the white balance from a grey point, it
// develops a small raw area around the picked point with neutral settings
// and posts its average colour (20018, delivered to all). The area is the
// pick widened by 8 photosites (9 to the right and bottom) and aligned to
// even coordinates, so that the developed inner part, 8 pixels in from each
// side, is the 2 x 2 block of whole colour phases around a one-pixel pick.
#pragma once

#include <cstdint>
#include <memory>

#include "Adjuster.h"
#include "Renderer.h"
#include "XpGeometry.h"
#include "XpSyncObject.h"
#include "ZfConverter.h"
#include "ZfPixelInformation.h"  // ZfPickUpColorInformation, the payload of 20018

class ZfConverterPickUpColor : public ZfConverter {
public:
    // The border a developed patch loses on each side before averaging.
    static constexpr int kInnerBorder = 8;

    ZfConverterPickUpColor();
    ~ZfConverterPickUpColor() override;

    // argument: the picked XpRect in full-size raw coordinates. Keeps a
    // neutral (Reset, applied) copy of the image's current adjuster, and the
    // area widened to ((l - 8) & ~1, (t - 8) & ~1, (r + 9) & ~1,
    // (b + 9) & ~1) and clipped to the level-3 original pixmap. Always 0;
    // nothing changes without a document, an image or an argument.
    [[nodiscard]] int Prepare(const XpSharedPtr<ZfDocument>& document, int imageIndex, const void* argument) override;
    // Copies the area out of the source tile's raw pixmap, repeating the
    // outermost row or column outside the working image's rectangle,
    // develops it, averages the inner part and posts 20018: 0. 0x8402 when a
    // tile's pixmap has gone; 0x8000 without settings, when the area leaves
    // the raw pixmap or has no inner part (a pick within 8 pixels of an
    // edge), or when the development failed or was cancelled (then nothing
    // is posted).
    [[nodiscard]] int Convert(const XpSharedPtr<ZfDocument>& document, const XpSharedPtr<ZfTile>& source,
                              const XpSharedPtr<ZfTile>& destination) override;
    // Cancels the current renderer, if any. Always 0.
    int Cancel() override;

    const XpRect& GetArea() const { return m_area; }

private:
    std::unique_ptr<voxa_tavik::Renderer> m_pRenderer;
    std::unique_ptr<voxa_tavik::Adjuster> m_pAdjuster;
    XpRect m_area;
    int m_imageIndex;
    // Guards the renderer pointer against a Cancel while it is replaced.
    XpCriticalSection m_rendererLock;
};
