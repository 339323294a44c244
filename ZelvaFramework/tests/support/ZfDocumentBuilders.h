// In-memory documents for the tests of the document controller and the view
// models: pixmaps placed directly into a document's levels, linked into
// conversion chains, with the geometry, the view settings and the selection
// a test asks for. Nothing is read from disk and nothing is converted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "ZfDocument.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfTile.h"

namespace zftest {

// Files a pixmap of `type` at `level` (turned by `rotation` for the
// display), converted from `source` (empty: an original), tiles of `tile`,
// all valid, in sRGB.
inline XpSharedPtr<ZfPixmap> AddPixmap(ZfImage* image, int type, int level, int width, int height, const XpSize& tile,
                                       const XpSharedPtr<ZfPixmap>& source, int rotation = 0) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(type);
    const bool sideways = (rotation & 1) != 0;
    EXPECT_EQ(0, pixmap->Create(sideways ? height : width, sideways ? width : height));
    std::fill(pixmap->GetBuffer(), pixmap->GetBuffer() + pixmap->GetPixelStore()->GetBufferSize(), 0);
    if (source.get() == nullptr) {
        EXPECT_EQ(0, ZfBuildTileArray(pixmap, tile, pixmap->GetTileArray(), 0));
    } else {
        pixmap->SetConvertSource(source);
        pixmap->SetRotateDirection(rotation);
        EXPECT_TRUE(ZfCopyTileArray(pixmap, source->GetTileArray(), pixmap->GetTileArray()));
        ZfRotateTileArray(pixmap->GetTileArray(), width, height, rotation);
    }
    pixmap->GetTileArray().ValidateAll();
    pixmap->SetColorSpace(1);
    image->AddPixmap(pixmap, level);
    return pixmap;
}

// A document as an image pane sees it: each listed level holds a working
// original (type 3) and the display (type 7) converted from it and turned by
// the rotation. Level 3 is the full size in four tiles; a lower level L is
// the full size divided by 2^(3 - L), in one tile.
struct PaneDocument {
    int type = zfDocumentTypeJpeg;
    int width = 640, height = 480;  // full size, unturned
    std::vector<int> levels = {3, 1};
    int rotation = 0;
    // The full-size image rectangle leaves this border on every side, so its
    // origin is (margin, margin) before turning.
    int margin = 0;
    double zoom = 1.0;
    XpRect visible = XpRect(0, 0, 320, 240);
    // The second image shares the first one's pixmaps, as after the
    // controller enabled the mode.
    bool twoPane = false;
    // With selectionPane 0 or 1: that pane's selection (full-size image
    // coordinates).
    int selectionPane = -1;
    XpRect selection;
    // false: every display tile is invalid, so a display request converts.
    bool displayValid = true;
    bool loaded = true;
};

inline XpSharedPtr<ZfDocument> BuildPaneDocument(const PaneDocument& shape) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(shape.type));
    document->GetImageInformation()->SetRotation(shape.rotation);
    document->GetImageInformation()->SetImageColorSpace(1);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    for (int level : shape.levels) {
        const int shift = 3 - level;
        const int w = std::max(1, shape.width >> shift), h = std::max(1, shape.height >> shift);
        const XpSize tile = level == 3 ? XpSize((w + 1) / 2, (h + 1) / 2) : XpSize(w, h);
        XpSharedPtr<ZfPixmap> working =
            AddPixmap(image, ZF_PIXMAP_CRCBY444_16, level, w, h, tile, XpSharedPtr<ZfPixmap>());
        AddPixmap(image, ZF_PIXMAP_DISPLAY, level, w, h, tile, working, shape.rotation);
    }
    if (shape.margin != 0)
        image->SetLevelRect(3, XpRect(shape.margin, shape.margin, shape.width - shape.margin,
                                      shape.height - shape.margin));
    if (!shape.displayValid) image->InvalidatePixmaps(ZF_PIXMAP_DISPLAY);
    ZfViewSettings* settings = document->GetViewSettings();
    settings->SetZoom(shape.zoom);
    settings->SetVisibleRect(shape.visible);
    if (shape.twoPane) {
        image->ShareWith(document->GetImage(kZfSecondPaneImage));
        settings->SetTwoPane(true);
    }
    if (shape.selectionPane >= 0) document->GetSelection()->Set(shape.selectionPane, shape.selection);
    document->SetLoaded(shape.loaded);
    return document;
}

} // namespace zftest
