// Histogram image drawing, pixel by pixel on small surfaces: the grid, the
// dashed and blended line walks, the blend rounding, the column scale (also
// with counts of a very large image), the fill and outline of one curve and
// the order and opacity of several curves.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ZfDocument.h"
#include "ZfHistogramImage.h"

namespace {

// Opens the drawing steps to the tests.
class OpenHistogramImage : public ZfHistogramImage {
public:
    using ZfHistogramImage::DrawBlendedLine;
    using ZfHistogramImage::DrawDashedLine;
    using ZfHistogramImage::DrawHistogram;

    const uint8_t* Pixel(int x, int y) {
        const int rowBytes = GetPixmap().GetPixelStore()->GetPlane(0)->GetRowBytes();
        return GetPixmap().GetBuffer() + y * rowBytes + x * 4;
    }
    void Fill(uint8_t value) {
        const int rowBytes = GetPixmap().GetPixelStore()->GetPlane(0)->GetRowBytes();
        for (int y = 0; y < GetPixmap().GetHeight(); ++y)
            std::memset(GetPixmap().GetBuffer() + y * rowBytes, value, static_cast<size_t>(GetPixmap().GetWidth()) * 4);
    }
    // The surface as rows of characters: each pixel's grey level is looked
    // up in `legend` (pairs of character and value); '?' for any other value
    // or a pixel whose R, G, B differ or whose alpha is not 255.
    std::vector<std::string> Picture(const std::vector<std::pair<char, int>>& legend) {
        std::vector<std::string> rows;
        for (int y = 0; y < GetPixmap().GetHeight(); ++y) {
            std::string row;
            for (int x = 0; x < GetPixmap().GetWidth(); ++x) {
                const uint8_t* p = Pixel(x, y);
                char c = '?';
                if (p[0] == p[1] && p[1] == p[2] && p[3] == 255)
                    for (const auto& entry : legend)
                        if (entry.second == p[0]) c = entry.first;
                row += c;
            }
            rows.push_back(row);
        }
        return rows;
    }
};

const std::vector<std::pair<char, int>> kGridLegend = {{'.', 255}, {'#', 200}};
const std::vector<std::pair<char, int>> kBlackLegend = {{'.', 255}, {'a', 127}, {'b', 63}, {'k', 0}};

TEST(ZfHistogramImageTest, ConstructionAndSurface) {
    OpenHistogramImage image;
    EXPECT_EQ(1000u, image.GetMaxFrequency());
    EXPECT_EQ(7, image.GetDrawFlags());
    EXPECT_FALSE(image.HasSurface());
    image.Clear();  // nothing to clear, no crash
    EXPECT_EQ(0, image.Draw());
    ASSERT_EQ(0, image.Resize(4, 3));
    EXPECT_TRUE(image.HasSurface());
    EXPECT_EQ(ZF_PIXMAP_DISPLAY, image.GetPixmap().GetType());
    EXPECT_EQ(4, image.GetPixmap().GetWidth());
    EXPECT_EQ(3, image.GetPixmap().GetHeight());
}

TEST(ZfHistogramImageTest, GridQuartersTheCurveAreaWithDashes) {
    OpenHistogramImage image;
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_GRID);
    ASSERT_EQ(0, image.Resize(10, 10));
    // Vertical lines at x = 3, 5, 7 and horizontal ones at y = 2, 5, 7 over
    // x = 0 .. 6; dashes are the 4th to 7th pixel of a line.
    const std::vector<std::string> expected = {
        "..........", "..........", "...####...", "...#.#.#..", "...#.#.#..",
        "...#####..", "...#.#.#..", "...####...", "..........", "..........",
    };
    EXPECT_EQ(expected, image.Picture(kGridLegend));

    // A taller surface: the vertical dashes repeat every 8 rows and stop
    // before the last row (which would be the 20th pixel, a set one).
    ASSERT_EQ(0, image.Resize(10, 20));
    const std::vector<std::string> picture = image.Picture(kGridLegend);
    std::string column;
    for (const std::string& row : picture) column += row[3];
    EXPECT_EQ("...####...######....", column);  // rows 10 and 15 are horizontal lines
    for (int y = 0; y < 20; ++y) {
        const bool dash = (y >= 3 && y <= 6) || (y >= 11 && y <= 14);
        const bool horizontal = y == 5 || y == 10 || y == 15;
        EXPECT_EQ(dash || horizontal, picture[static_cast<size_t>(y)][5] == '#') << "row " << y;
    }

    // Without the grid bit only white remains.
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL | ZF_HISTOGRAM_DRAW_OUTLINE);
    image.Clear();
    EXPECT_EQ(std::vector<std::string>(20, ".........."), image.Picture(kGridLegend));
}

TEST(ZfHistogramImageTest, DashedLineSetsTheFourthToSeventhOfEveryEight) {
    OpenHistogramImage image;
    image.SetDrawFlags(0);
    ASSERT_EQ(0, image.Resize(20, 1));
    image.DrawDashedLine(0, 0, 16, 0, 0, 0, 0);
    EXPECT_EQ(std::vector<std::string>{"...kkkk....kkkk....."}, image.Picture(kBlackLegend));
}

TEST(ZfHistogramImageTest, LineWalks) {
    // Black at alpha 128 on white gives 127 ('a'); a line whose two ends are
    // one pixel sets it unblended ('k').
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::string> picture;
    };
    const Case cases[] = {
        // Error term from half the shorter difference, far end excluded.
        {0, 0, 4, 2, {"aa...", "..aa.", "....."}},
        {4, 2, 0, 0, {"aa...", "..aa.", "....."}},
        {0, 2, 4, 0, {".....", "..aa.", "aa..."}},
        // A tie walks horizontally, here from the left end (0, 2).
        {2, 0, 0, 2, {".....", ".a...", "a...."}},
        // Vertical, walked upward from the lower end.
        {1, 2, 1, 0, {".a...", ".a...", "....."}},
        {3, 1, 3, 1, {".....", "...k.", "....."}},
    };
    for (const Case& c : cases) {
        OpenHistogramImage image;
        image.SetDrawFlags(0);
        ASSERT_EQ(0, image.Resize(5, 3));
        image.DrawBlendedLine(c.x0, c.y0, c.x1, c.y1, 0, 0, 0, 128);
        EXPECT_EQ(c.picture, image.Picture(kBlackLegend)) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

// A histogram with the given bins set.
XpHistogram Bins(std::initializer_list<std::pair<unsigned, uint32_t>> bins) {
    XpHistogram histogram;
    for (const auto& bin : bins) histogram.m_bins[bin.first] = bin.second;
    return histogram;
}

TEST(ZfHistogramImageTest, BlendRoundsDownInBothDirections) {
    OpenHistogramImage image;
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL);
    ASSERT_EQ(0, image.Resize(3, 1));
    // One bin of 1: S = 2 and the single column is full.
    const XpHistogram one = Bins({{0, 1}});
    struct Case {
        uint8_t background, target;
        int alpha;
        int expected;
    };
    const Case cases[] = {{0, 255, 128, 127}, {0, 255, 64, 63}, {255, 0, 128, 127}, {255, 0, 64, 191}};
    for (const Case& c : cases) {
        image.Fill(c.background);
        image.DrawHistogram(one, c.target, c.target, c.target, c.alpha);
        const uint8_t* p = image.Pixel(1, 0);
        EXPECT_EQ(c.expected, p[0]) << int(c.background) << " -> " << int(c.target) << " at " << c.alpha;
        EXPECT_EQ(255, p[3]);
        EXPECT_EQ(c.background, image.Pixel(0, 0)[0]);  // the margin column stays
    }
}

TEST(ZfHistogramImageTest, CurveScaleFillAndOutline) {
    OpenHistogramImage image;
    ASSERT_EQ(0, image.Resize(10, 10));

    // Nothing counted: nothing drawn.
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL | ZF_HISTOGRAM_DRAW_OUTLINE);
    image.Clear();
    image.DrawHistogram(XpHistogram(), 0, 0, 0, 128);
    EXPECT_EQ(std::vector<std::string>(10, ".........."), image.Picture(kBlackLegend));

    // A sum of 1 gives S = 2: a value of 1 fills the lower half of the first
    // column (pixel column 1).
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL);
    image.Clear();
    image.DrawHistogram(Bins({{0, 1}}), 0, 0, 0, 128);
    std::vector<std::string> expected(10, "..........");
    for (int y = 5; y < 10; ++y) expected[static_cast<size_t>(y)] = ".a........";
    EXPECT_EQ(expected, image.Picture(kBlackLegend));

    // Fill and outline on 6 x 6 (four columns). Sum 9 gives S = 8; the
    // columns hold 0, 8, 1, 0. Column 1 is full and its outline runs up
    // pixel column 1; column 2 fills row 5 of pixel column 3 while its
    // outline comes down pixel column 2 over column 1's fill; column 3's
    // outline is a single unblended pixel at the bottom.
    ASSERT_EQ(0, image.Resize(6, 6));
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL | ZF_HISTOGRAM_DRAW_OUTLINE);
    image.Clear();
    image.DrawHistogram(Bins({{64, 8}, {128, 1}}), 0, 0, 0, 128);
    const std::vector<std::string> both = {".ab...", ".ab...", ".ab...", ".ab...", ".ab...", "..ak.."};
    EXPECT_EQ(both, image.Picture(kBlackLegend));
}

TEST(ZfHistogramImageTest, CountsOfAVeryLargeImageFillWholeColumns) {
    // 100 million pixels in two bins: S = 29999, and (S - m) x H no longer
    // fits 32 bits. Both columns reach the top; the empty ones stay white.
    OpenHistogramImage image;
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL);
    ASSERT_EQ(0, image.Resize(10, 100));
    image.DrawHistogram(Bins({{0, 50000000u}, {255, 50000000u}}), 0, 0, 0, 128);
    const std::vector<std::string> expected(100, ".a......a.");
    EXPECT_EQ(expected, image.Picture(kBlackLegend));
}

class ZfHistogramImageDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_document = XpSharedPtr<ZfDocument>(new ZfDocument(zfDocumentTypeJpeg));
        m_document->SetLoaded(true);
        // Whole image: one pixel in bin 0 of red and green; the selection:
        // one in bin 0 of blue.
        ZfImage* image = m_document->GetImage(0);
        image->GetHistogram(ZfImage::kRed).m_bins[0] = 1;
        image->GetHistogram(ZfImage::kGreen).m_bins[0] = 1;
        image->GetSelectionHistogram(ZfImage::kBlue).m_bins[0] = 1;
    }
    XpSharedPtr<ZfDocument> m_document;
};

TEST_F(ZfHistogramImageDrawTest, BackOrdersFirstTheFrontOneMoreOpaque) {
    OpenHistogramImage image;
    image.SetDrawFlags(ZF_HISTOGRAM_DRAW_FILL);
    image.AddOrder(ZfImage::kRed, 255, 0, 0);
    image.AddOrder(ZfImage::kGreen, 0, 255, 0);
    image.AddOrder(ZfImage::kBlue, 0, 0, 255);
    ASSERT_EQ(0, image.Resize(3, 1));

    // Unloaded document: the surface stays as it is.
    image.Fill(9);
    m_document->SetLoaded(false);
    image.SetDocument(m_document, 0, false);
    EXPECT_EQ(0, image.Draw());
    EXPECT_EQ(9, image.Pixel(1, 0)[0]);
    m_document->SetLoaded(true);

    // Green (back, alpha 64) on white gives (191, 255, 191); red in front at
    // alpha 128 then (223, 127, 95). Blue has no counts.
    EXPECT_EQ(0, image.Draw());
    const uint8_t* p = image.Pixel(1, 0);
    EXPECT_EQ(223, p[0]);
    EXPECT_EQ(127, p[1]);
    EXPECT_EQ(95, p[2]);

    // A disabled front order passes the front alpha to the next enabled one:
    // red (64) first, then green (128).
    image.BringOrderToFront(ZfImage::kGreen);
    image.BringOrderToFront(7);  // not in the list: no change
    image.SetOrderEnabled(ZfImage::kGreen, false);
    image.BringOrderToFront(ZfImage::kGreen);  // keeps its values (disabled)
    ASSERT_EQ(3u, image.GetOrders().size());
    EXPECT_EQ(ZfImage::kGreen, image.GetOrders().front().channelId);
    EXPECT_FALSE(image.GetOrders().front().isEnabled);
    EXPECT_EQ(255, image.GetOrders().front().colorGreen);
    EXPECT_EQ(ZfImage::kRed, (++image.GetOrders().begin())->channelId);
    EXPECT_EQ(0, image.Draw());
    // Only red, now the first enabled one: alpha 128 on white.
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(127, p[1]);
    EXPECT_EQ(127, p[2]);

    // The selected area reads the selection histograms: only blue counts,
    // drawn behind green and red at alpha 64.
    image.SetOrderEnabled(ZfImage::kGreen, true);
    image.SetDocument(m_document, 0, true);
    EXPECT_EQ(0, image.Draw());
    EXPECT_EQ(191, p[0]);
    EXPECT_EQ(191, p[1]);
    EXPECT_EQ(255, p[2]);
}

TEST_F(ZfHistogramImageDrawTest, NoEnabledOrderLeavesBackgroundAndGrid) {
    OpenHistogramImage drawn, cleared;
    for (OpenHistogramImage* image : {&drawn, &cleared}) ASSERT_EQ(0, image->Resize(10, 10));
    drawn.AddOrder(ZfImage::kRed, 255, 0, 0);
    drawn.SetOrderEnabled(ZfImage::kRed, false);
    drawn.SetDocument(m_document, 0, false);
    drawn.Fill(0);
    EXPECT_EQ(0, drawn.Draw());
    EXPECT_EQ(cleared.Picture(kGridLegend), drawn.Picture(kGridLegend));
}

}  // namespace
