// Browser cells: their own texts and the properties' texts, the layout's
// rectangles moved to the cell, hit tests before and after drawing, the
// placed-string cache (also while another thread clears it), and cells
// without contents.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "XpStress.h"
#include "ZbCellTestKit.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIObject.h"
#include "ZbUIObjectLayout.h"

namespace {

std::string S(const XpString& text) { return text.c_str(); }

XpPointTemplate<long> P(long x, long y) { return XpPointTemplate<long>(x, y); }

using ZbUIObjectTest = zbtest::BrowserTest;

TEST_F(ZbUIObjectTest, OwnTextsComeFirstThenTheFilesProperties) {
    struct Case {
        int fileType;
        const char* typeText;  // echo strings: the key looked up
    };
    const Case cases[] = {
        {zbFileWjx, "Strings/FileFilter/Wjx/Type"},   {zbFileWj2, "Strings/FileFilter/Wj2/Type"},
        {zbFileJpeg, "Strings/FileFilter/Jpeg/Type"}, {zbFileTiff, "Strings/FileFilter/Tiff/Type"},
        {zbFileOther, ""},                            {zbFileFolder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileType);
        XpSharedPtr<ZbContents> node = zbtest::FileNode("IMG_0001.JPG", c.fileType);
        node->SetDisplayName("IMG/0001.JPG");
        // The file also carries a tag numbered like the type column, which
        // the node does not take for its type.
        tifffix::TiffBuilder b(false);
        ASSERT_TRUE(zbtest::StoreTags(node, b, {b.Ascii(2, "tag two"), b.Ascii(272, "Model X")}, {}));
        ASSERT_TRUE(node->GetProperty(2).get() == nullptr);
        XpSharedPtr<ZbUIObject> cell = zbtest::Cell(node);

        EXPECT_EQ(c.typeText, S(cell->GetText(2)));
        EXPECT_EQ("IMG/0001.JPG", S(cell->GetText(3)));
        EXPECT_EQ("Model X", S(cell->GetText(272)));
        EXPECT_EQ("", S(cell->GetText(271)));  // no such tag
        EXPECT_EQ("file:///photos/IMG_0001.JPG", S(cell->GetUrl()));
        EXPECT_EQ(c.fileType == zbFileWjx || c.fileType == zbFileWj2, cell->IsRaw());
        EXPECT_TRUE(cell->GetContents().get() == node.get());

        // Own texts are made once: a later change of the file is not seen.
        node->SetDisplayName("renamed.jpg");
        EXPECT_EQ("IMG/0001.JPG", S(cell->GetText(3)));
    }
}

TEST_F(ZbUIObjectTest, ACellWithoutContentsHasNoTextsAndIsNoRawFile) {
    ZbUIObject cell((XpSharedPtr<ZbContents>()));
    for (long column : {0L, 2L, 3L, 7L, 272L}) EXPECT_EQ("", S(cell.GetText(column))) << column;
    EXPECT_EQ("", S(cell.GetUrl()));
    EXPECT_FALSE(cell.IsRaw());
    EXPECT_TRUE(cell.GetContents().get() == nullptr);
    EXPECT_FALSE(cell.IsSelected());
    EXPECT_TRUE(cell.GetBounds().IsEmpty());
}

TEST_F(ZbUIObjectTest, LayoutRectanglesAreMovedToTheCell) {
    XpSharedPtr<ZbUIObject> cell = zbtest::Cell(zbtest::FileNode("a.jpg"));
    cell->SetBounds(XpRect(200, 300, 360, 460));
    ZbUIObjectLayout::Layout(zbViewModeThumbnail, XpSize(160, 160), 14, 0);
    EXPECT_TRUE(cell->GetImageRect() == XpRect(203, 303, 357, 418));
    ZbUIObjectLayout::Layout(zbViewModeDetail, XpSize(600, 150), 14, 100);
    EXPECT_TRUE(cell->GetImageRect() == XpRect(215, 315, 375, 435));
    EXPECT_TRUE(cell->GetHistogramRect() == XpRect(400, 325, 535, 425));
    EXPECT_TRUE(cell->GetFrameRect() == XpRect(390, 315, 831, 435));
}

TEST_F(ZbUIObjectTest, HitTestsUseTheBoundsUntilDrawnAndThenTheDrawnParts) {
    XpSharedPtr<ZbUIObject> cell = zbtest::Cell(zbtest::FileNode("a.jpg"));
    cell->SetBounds(XpRect(10, 10, 110, 110));
    const XpPointTemplate<long> image = P(50, 50), gap = P(50, 92), corner = P(10, 10), right = P(110, 50),
                                bottom = P(50, 110);

    // Not drawn yet: the bounds, whatever boundsOnly says.
    for (bool boundsOnly : {false, true}) {
        EXPECT_TRUE(cell->HitTest(image, boundsOnly));
        EXPECT_TRUE(cell->HitTest(gap, boundsOnly));
        EXPECT_TRUE(cell->HitTest(corner, boundsOnly));
        EXPECT_FALSE(cell->HitTest(right, boundsOnly));
        EXPECT_FALSE(cell->HitTest(bottom, boundsOnly));
    }
    EXPECT_FALSE(cell->IntersectsRect(XpRect(0, 0, 500, 500)));

    // Drawn: an image and a text line with a gap between them.
    cell->AddHitRect(XpRect(15, 15, 105, 90));
    cell->AddHitRect(XpRect(15, 95, 105, 105));
    EXPECT_TRUE(cell->HitTest(image, false));
    EXPECT_FALSE(cell->HitTest(gap, false));
    EXPECT_TRUE(cell->HitTest(P(15, 95), false));
    EXPECT_FALSE(cell->HitTest(P(105, 100), false));
    EXPECT_TRUE(cell->HitTest(gap, true));
    EXPECT_TRUE(cell->IntersectsRect(XpRect(100, 100, 200, 200)));
    EXPECT_FALSE(cell->IntersectsRect(XpRect(20, 91, 30, 94)));    // in the gap
    EXPECT_FALSE(cell->IntersectsRect(XpRect(105, 15, 120, 20)));  // touching only

    cell->ClearHitRects();
    EXPECT_TRUE(cell->HitTest(gap, false));
    EXPECT_FALSE(cell->IntersectsRect(XpRect(0, 0, 500, 500)));

    // Hidden by the raw-only filter: found nowhere.
    cell->SetBounds(XpRect());
    for (const XpPointTemplate<long>& p : {P(0, 0), image, corner})
        for (bool boundsOnly : {false, true}) EXPECT_FALSE(cell->HitTest(p, boundsOnly));
}

TEST_F(ZbUIObjectTest, PlacedStringsAreFoundForTheirExactRectOnly) {
    ZbUIObject cell(zbtest::FileNode("a.jpg"));
    const XpRect rect(20, 30, 140, 44);
    EXPECT_EQ(0, cell.GetPlacedStringSize(3).w);
    EXPECT_EQ(0, cell.GetPlacedStringSize(3).h);
    cell.SetPlacedString(3, "a.jpg", rect, XpSize(38, 14));
    cell.SetPlacedString(272, "Model", XpRect(0, 0, 10, 10), XpSize(30, 14));

    XpString text("untouched");
    for (const XpRect& off : {XpRect(21, 30, 140, 44), XpRect(20, 29, 140, 44), XpRect(20, 30, 141, 44),
                              XpRect(20, 30, 140, 43)}) {
        EXPECT_FALSE(cell.GetPlacedString(text, 3, off));
        EXPECT_EQ("untouched", S(text));
    }
    EXPECT_FALSE(cell.GetPlacedString(text, 2, rect));
    ASSERT_TRUE(cell.GetPlacedString(text, 3, rect));
    EXPECT_EQ("a.jpg", S(text));
    EXPECT_EQ(38, cell.GetPlacedStringSize(3).w);
    EXPECT_EQ(0, cell.GetPlacedStringSize(7).w);

    // Set again: overwritten.
    cell.SetPlacedString(3, "b.jpg", rect, XpSize(40, 15));
    ASSERT_TRUE(cell.GetPlacedString(text, 3, rect));
    EXPECT_EQ("b.jpg", S(text));
    EXPECT_EQ(15, cell.GetPlacedStringSize(3).h);

    cell.ClearPlacedStrings();
    EXPECT_FALSE(cell.GetPlacedString(text, 3, rect));
    EXPECT_FALSE(cell.GetPlacedString(text, 272, XpRect(0, 0, 10, 10)));
    EXPECT_EQ(0, cell.GetPlacedStringSize(3).w);
}

// The pane places strings on the main thread while the view model clears
// them on the notification thread when the file changes.
using ZbUIObjectStress = zbtest::BrowserTest;

TEST_F(ZbUIObjectStress, PlacedStringsSetWhileCleared) {
    ZbUIObject cell(zbtest::FileNode("a.jpg"));
    std::atomic<long> wrong(0);
    xptest::StressRunner runner;
    runner.Add([&cell, &wrong](long round) {
        const long column = round % 5;
        const XpRect rect(0, 0, static_cast<int>(column) + 1, 14);
        cell.SetPlacedString(column, "text", rect, XpSize(static_cast<int>(column) + 1, 14));
        XpString text;
        if (cell.GetPlacedString(text, column, rect) && text != "text") ++wrong;
        const XpSize size = cell.GetPlacedStringSize(column);
        if (size.w != 0 && size.w != static_cast<int>(column) + 1) ++wrong;
    });
    runner.Add([&cell](long) { cell.ClearPlacedStrings(); });
    runner.Run();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
