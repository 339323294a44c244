/*
 * Tests how a document's original pixmaps gain derived ones, level by level. `Document` builds an
 * in-memory document from a list of `LevelPlan` entries, the preparing call adds the pixmaps, and
 * the tests then follow the convert-source links back to the original. Raw documents go through a
 * 16-bit working pixmap, while the JPEG case converts its original directly. Tile layouts are
 * compared through `RectsOf` and `SameRects`, and `ValidCount` shows which pixmaps already hold
 * valid tiles.
 */
#include "ZfDerivedPixmaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the order of the tile array, so a later comparison also checks that tile i of one pixmap
// matches tile i of another.
std::vector<XpRect> RectsOf(const ZfPixmap& p) {
    std::vector<XpRect> rects;
    for (const XpSharedPtr<ZfTile>& t : p.GetTileArray()) rects.push_back(t->GetRect());
    return rects;
}

// Order matters: the same rectangles in a different sequence count as different. Two empty lists
// are equal.
bool SameRects(const std::vector<XpRect>& a, const std::vector<XpRect>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i].IsEqual(b[i])) return false;
    return true;
}

int ValidCount(const ZfPixmap& p) {
    int n = 0;
    for (const XpSharedPtr<ZfTile>& t : p.GetTileArray()) n += t->IsValid();
    return n;
}

struct LevelPlan {
    int level, width, height, margin;
};

// A document whose image 0 holds one original pixmap of `type` per level.
XpSharedPtr<ZfDocument> Document(int documentType, int originalType, const std::vector<LevelPlan>& levels,
                                 int rotation) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(documentType));
    document->GetImageInformation()->SetRotation(rotation);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    for (const LevelPlan& l : levels) {
        XpSharedPtr<ZfPixmap> p = ZfCreatePixmap(originalType);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void.
        EXPECT_EQ(p->Create(l.width, l.height), 0);
        // Set on the original only, so a derived pixmap reporting Adobe RGB must have taken it
        // over from its source.
        p->SetColorSpace(ZF_COLORSPACE_ADOBE_RGB);
        image->AddPixmap(p, l.level);
        image->SetLevelMargin(l.level, l.margin);
    }
    return document;
}

// The sizes are not exact fractions of each other (level 1 is narrower but taller than level 3),
// so a derived pixmap sized from the wrong level shows up.
const std::vector<LevelPlan> kRawLevels = {{3, 700, 500, 0}, {1, 672, 510, 8}, {0, 234, 180, 8}};

TEST(ZfPrepareDerivedPixmaps, RawLevelsChainThroughTheWorkingImage) {
    XpSharedPtr<ZfDocument> document = Document(zfDocumentTypeRaw, ZF_PIXMAP_WJX, kRawLevels, 0);
    ASSERT_TRUE(ZfPrepareDerivedPixmaps(document, ZF_PIXMAP_DISPLAY, kZfWorkingImage));
    ZfImage* image = document->GetImage(kZfWorkingImage);

    // The margin of 8 leaves 8..664 by 8..502 of the 672 x 510 level, that is 656 x 494. Halved
    // both ways this gives tiles of 328 x 247, hence the inner edges at 336 and 255.
    const std::vector<XpRect> level1 = {{8, 8, 336, 255}, {336, 8, 664, 255}, {8, 255, 336, 502}, {336, 255, 664, 502}};
    EXPECT_TRUE(SameRects(RectsOf(*image->GetPixmap(ZF_PIXMAP_WJX, 1)), level1));
    EXPECT_TRUE(SameRects(RectsOf(*image->GetPixmap(ZF_PIXMAP_WJX, 0)), {{8, 8, 226, 172}}));
    // 700 / 320 rounds up to 3 columns and 500 / 320 to 2 rows, which makes 6 tiles.
    EXPECT_EQ(image->GetPixmap(ZF_PIXMAP_WJX, 3)->GetTileArray().size(), 6u);  // 320 x 320 tiles

    for (const LevelPlan& l : kRawLevels) {
        SCOPED_TRACE(l.level);
        XpSharedPtr<ZfPixmap> raw = image->GetPixmap(ZF_PIXMAP_WJX, l.level);
        XpSharedPtr<ZfPixmap> working = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, l.level);
        XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, l.level);
        // Must be fatal, since the checks below dereference both pointers.
        ASSERT_TRUE(working.get() && display.get());
        EXPECT_TRUE(working->GetConvertSource() == raw);
        EXPECT_TRUE(display->GetConvertSource() == working);
        EXPECT_EQ(working->GetColorSpace(), ZF_COLORSPACE_ADOBE_RGB);
        EXPECT_EQ(working->GetResolution(), l.level);
        for (const XpSharedPtr<ZfPixmap>& p : {working, display}) {
            EXPECT_EQ(p->GetWidth(), l.width);
            EXPECT_EQ(p->GetHeight(), l.height);
            EXPECT_TRUE(SameRects(RectsOf(*p), RectsOf(*raw)));
            // Preparing only sets up the chain; no tile of a derived pixmap is converted yet,
            // while those of the original are all valid.
            EXPECT_EQ(ValidCount(*p), 0);
        }
        EXPECT_EQ(ValidCount(*raw), static_cast<int>(raw->GetTileArray().size()));
    }
    // Level 2 has no original, so preparing must not bring it into being.
    EXPECT_FALSE(image->HasLevel(2));

    // Asked again: the same pixmaps, nothing new.
    XpSharedPtr<ZfPixmap> before = image->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    EXPECT_TRUE(ZfPrepareDerivedPixmaps(document, ZF_PIXMAP_DISPLAY, kZfWorkingImage));
    EXPECT_TRUE(image->GetPixmap(ZF_PIXMAP_DISPLAY, 3) == before);
}

// With rotation 1 the working pixmap keeps the original's 700 x 500 and direction 0, and the
// display becomes 500 x 700. Turning at both steps would apply the rotation twice.
TEST(ZfPrepareDerivedPixmaps, OnlyTheLastStepIsTurned) {
    XpSharedPtr<ZfDocument> document = Document(zfDocumentTypeRaw, ZF_PIXMAP_WJX, kRawLevels, 1);
    ASSERT_TRUE(ZfPrepareDerivedPixmaps(document, ZF_PIXMAP_DISPLAY, kZfWorkingImage));
    ZfImage* image = document->GetImage(kZfWorkingImage);
    XpSharedPtr<ZfPixmap> raw = image->GetPixmap(ZF_PIXMAP_WJX, 3);
    XpSharedPtr<ZfPixmap> working = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
    XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    EXPECT_EQ(working->GetWidth(), 700);
    EXPECT_EQ(working->GetRotateDirection(), 0);
    EXPECT_EQ(display->GetWidth(), 500);
    EXPECT_EQ(display->GetHeight(), 700);
    EXPECT_EQ(display->GetRotateDirection(), 1);
    std::vector<XpRect> turned = RectsOf(*raw);
    // Rotate is given the size before the turn, 700 x 500, not that of the display.
    for (XpRect& r : turned) r.Rotate(1, 700, 500);
    EXPECT_TRUE(SameRects(RectsOf(*display), turned));
}

// The call returns false, yet the working pixmaps made on the way stay in the image at every
// level; only the requested type is absent. A null document and image index 2 are refused as well.
TEST(ZfPrepareDerivedPixmaps, ATypeWithoutClassFailsAfterTheWorkingImage) {
    XpSharedPtr<ZfDocument> document = Document(zfDocumentTypeRaw, ZF_PIXMAP_WJX, kRawLevels, 0);
    EXPECT_FALSE(ZfPrepareDerivedPixmaps(document, 5, kZfWorkingImage));
    ZfImage* image = document->GetImage(kZfWorkingImage);
    for (const LevelPlan& l : kRawLevels) {
        EXPECT_TRUE(image->HasPixmap(ZF_PIXMAP_CRCBY444_16, l.level));
        EXPECT_FALSE(image->HasPixmap(5, l.level));
    }
    EXPECT_FALSE(ZfPrepareDerivedPixmaps(XpSharedPtr<ZfDocument>(), ZF_PIXMAP_DISPLAY, kZfWorkingImage));
    EXPECT_FALSE(ZfPrepareDerivedPixmaps(document, ZF_PIXMAP_DISPLAY, 2));
}

TEST(ZfPrepareDerivedPixmaps, JpegConvertsItsWorkingImageDirectly) {
    XpSharedPtr<ZfDocument> document =
        Document(zfDocumentTypeJpeg, ZF_PIXMAP_CRCBY444_16, {{3, 640, 480, 0}, {0, 160, 120, 0}}, 3);
    ASSERT_TRUE(ZfPrepareDerivedPixmaps(document, ZF_PIXMAP_YCBCR444_8, kZfWorkingImage));
    ZfImage* image = document->GetImage(kZfWorkingImage);
    for (int level : {3, 0}) {
        XpSharedPtr<ZfPixmap> out = image->GetPixmap(ZF_PIXMAP_YCBCR444_8, level);
        ASSERT_TRUE(out.get());
        EXPECT_TRUE(out->GetConvertSource() == image->GetPixmap(ZF_PIXMAP_CRCBY444_16, level));
        EXPECT_EQ(out->GetRotateDirection(), 3);
        // Rotation 3 also swaps the sides: 640 x 480 becomes 480 wide, and 160 x 120 becomes 120
        // wide.
        EXPECT_EQ(out->GetWidth(), level == 3 ? 480 : 120);
    }
}

TEST(ZfGetOrCreateDerivedPixmap, AStoreThatCannotBeMadeFilesNothing) {
    XpSharedPtr<ZfDocument> document = Document(zfDocumentTypeJpeg, ZF_PIXMAP_CRCBY444_16, {{3, 64, 64, 0}}, 0);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    XpSharedPtr<ZfPixmap> source = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
    // A size no store can hold.
    XpSharedPtr<ZfPixmap> p = ZfGetOrCreateDerivedPixmap(document, ZF_PIXMAP_RGB_16, kZfWorkingImage, 3, source,
                                                         1 << 30, 1 << 30, source->GetTileArray(), 0);
    EXPECT_TRUE(p.get() == nullptr);
    EXPECT_FALSE(image->HasPixmap(ZF_PIXMAP_RGB_16, 3));
}

}  // namespace
