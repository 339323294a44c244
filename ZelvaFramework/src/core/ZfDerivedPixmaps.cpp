/*
 * Walks the levels of an image in order, cuts an original into tiles if it has none, and hangs the
 * derived pixmaps off it. ZfPrepareDerivedPixmaps drives the walk, and ZfGetOrCreateDerivedPixmap
 * finds or builds one link of a chain. The original's tiles have to exist before a link is built,
 * because a derived tile array starts as a copy of its source's. A level that fails does not stop
 * the later ones; it just turns the result false.
 */
#include "ZfDerivedPixmaps.h"

namespace {

constexpr int kLevelCount = 4;
constexpr int kSmallestLevel = 0;
constexpr int kPreviewLevel = 1;

// The tile size an original pixmap of `level` is cut into.
XpSize OriginalTileSize(const ZfPixmap& original, int level, const XpSize& documentTileSize) {
    const int w = original.GetWidth(), h = original.GetHeight();
    if (level == kSmallestLevel) return XpSize(w, h);
    // Rounded up so that two tiles span an odd side: a width of 161 gives 81, and 2 x 81 covers
    // it, while 80 would leave one column over.
    if (level == kPreviewLevel) return XpSize((w + 1) / 2, (h + 1) / 2);
    return documentTileSize;
}

}  // namespace

XpSharedPtr<ZfPixmap> ZfGetOrCreateDerivedPixmap(const XpSharedPtr<ZfDocument>& document, int type, int imageIndex,
                                                 int level, const XpSharedPtr<ZfPixmap>& source, int sourceWidth,
                                                 int sourceHeight, const ZfTileArray& sourceTiles, int rotation) {
    ZfImage* image = document.get() ? document->GetImage(imageIndex) : nullptr;
    if (image == nullptr) return XpSharedPtr<ZfPixmap>();
    XpSharedPtr<ZfPixmap> existing = image->GetPixmap(type, level);
    // Source, size and rotation are not compared, so after a change of rotation the old pixmap
    // comes back unless it was removed from the image first.
    if (existing.get() != nullptr) return existing;

    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(type);
    if (pixmap.get() == nullptr) return pixmap;
    // Odd rotations swap the sides: a 600 x 400 source with rotation 1 gets a 400 x 600 store.
    const bool turned = (rotation & 1) != 0;
    if (pixmap->Create(turned ? sourceHeight : sourceWidth, turned ? sourceWidth : sourceHeight) != XP_OK)
        return XpSharedPtr<ZfPixmap>();
    pixmap->SetConvertSource(source);
    pixmap->SetRotateDirection(rotation);
    if (!ZfCopyTileArray(pixmap, sourceTiles, pixmap->GetTileArray())) return XpSharedPtr<ZfPixmap>();
    // The copied tiles still lie in the source's frame, hence the unswapped source size here.
    ZfRotateTileArray(pixmap->GetTileArray(), sourceWidth, sourceHeight, rotation);
    // Filed last, so the failure returns above leave the image as it was.
    image->AddPixmap(pixmap, level);
    return pixmap;
}

bool ZfPrepareDerivedPixmaps(const XpSharedPtr<ZfDocument>& document, int type, int imageIndex) {
    if (document.get() == nullptr) return false;
    ZfImage* image = document->GetImage(imageIndex);
    if (image == nullptr) return false;
    const int rotation = document->GetImageInformation()->GetRotation();
    const XpSize tileSize = document->GetImageInformation()->GetTileSize();

    bool allDone = true;
    for (int level = 0; level < kLevelCount; ++level) {
        XpSharedPtr<ZfPixmap> original = image->GetOriginalPixmap(level);
        // A level without an original is skipped and does not count as a failure.
        if (original.get() == nullptr) continue;
        if (original->GetTileArray().empty()) {
            // The read data is complete by definition: its tiles are valid.
            if (ZfBuildTileArray(original, OriginalTileSize(*original, level, tileSize), original->GetTileArray(),
                                 image->GetLevelMargin(level)) != XP_OK) {
                allDone = false;
                continue;
            }
            original->GetTileArray().ValidateAll();
        }
        const int width = original->GetWidth(), height = original->GetHeight();
        XpSharedPtr<ZfPixmap> derived;
        if (original->GetType() == ZF_PIXMAP_WJX) {
            // Rotation 0 keeps the working pixmap in the original's frame, so width and height
            // still describe it in the next call and the turn is applied once.
            XpSharedPtr<ZfPixmap> working = ZfGetOrCreateDerivedPixmap(document, ZF_PIXMAP_CRCBY444_16, imageIndex, level,
                                                                       original, width, height,
                                                                       original->GetTileArray(), 0);
            if (working.get() != nullptr) {
                working->SetColorSpace(original->GetColorSpace());
                derived = ZfGetOrCreateDerivedPixmap(document, type, imageIndex, level, working, width, height,
                                                     working->GetTileArray(), rotation);
            }
        } else {
            derived = ZfGetOrCreateDerivedPixmap(document, type, imageIndex, level, original, width, height,
                                                 original->GetTileArray(), rotation);
        }
        if (derived.get() == nullptr) allDone = false;
    }
    return allDone;
}
