/*
 * Exercises a 256-bin luminance histogram in three stages: counting the pixels of a pixmap,
 * working on the bins themselves (sums, maxima, copying, storing) and drawing them as a white and
 * grey picture. The drawing tests reduce each picture through WhiteRuns to one white height per
 * column, so an expected picture is a plain vector of numbers. Tests plant bin values directly in
 * m_bins, which lets summing, storing and drawing be checked without any pixels. Nothing carries
 * over from one test to the next.
 */
#include "XpHistogram.h"

#include "XpMemoryFile.h"
#include "XpResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Compared as whole four-byte pixels, so a wrong alpha fails the match as well as a wrong colour.
const unsigned char kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const unsigned char kGrey[4] = {0x9A, 0x9A, 0x9A, 0xFF};

// Per column, the number of white pixels above the grey, checking that the
// column is white-then-grey and its bottom pixel grey.
std::vector<int> WhiteRuns(const XpPixmapRGBA8& p) {
    std::vector<int> runs;
    // Rows are reached through the plane's own row size, so padding after the last pixel of a row
    // would not shift the columns.
    const int rowBytes = p.GetPlane0()->m_rowBytes;
    for (int x = 0; x < p.GetWidth(); ++x) {
        int white = 0;
        bool inGrey = false;
        for (int y = 0; y < p.GetHeight(); ++y) {
            const unsigned char* px = p.GetBuffer() + size_t(y) * rowBytes + size_t(x) * 4;
            // After the first grey pixel a white one lands in the else branch and fails the grey
            // comparison, which is how a gap inside a bar is noticed.
            if (std::memcmp(px, kWhite, 4) == 0 && !inGrey) {
                ++white;
            } else {
                EXPECT_EQ(std::memcmp(px, kGrey, 4), 0) << "column " << x << " row " << y;
                inGrey = true;
            }
        }
        EXPECT_LT(white, p.GetHeight()) << "column " << x << " lacks its base line";
        runs.push_back(white);
    }
    return runs;
}

// The expected bins fit a division by 1024 rounded down: 255 x 1023 / 1024 is 254.75 and gives
// 254, 128 x 1023 / 1024 is 127.875 and gives 127.
TEST(XpHistogram, LuminanceBinsOfPixels) {
    struct Case {
        unsigned char r, g, b, a;
        int bin;
    } cases[] = {
        {0, 0, 0, 255, 0},     {255, 255, 255, 255, 254},  // weights sum to 1023: white misses 255
        {255, 0, 0, 255, 76},  {0, 255, 0, 0, 149},         // alpha ignored
        {0, 0, 255, 255, 29},  {128, 128, 128, 17, 127},
    };
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(int(sizeof cases / sizeof cases[0]), 1), 0);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        // The pixmap is one row high, so pixel i starts at byte i x 4 and no row size is needed.
        const unsigned char px[4] = {cases[i].r, cases[i].g, cases[i].b, cases[i].a};
        std::memcpy(p.GetBuffer() + i * 4, px, 4);
    }
    XpHistogram h;
    h.m_bins[200] = 99;  // cleared first
    ASSERT_EQ(XpCalculateHistogram(&p, &h), 0);
    std::vector<uint32_t> expected(256, 0);
    for (const Case& c : cases) ++expected[c.bin];
    EXPECT_EQ(std::vector<uint32_t>(h.m_bins, h.m_bins + 256), expected);
    EXPECT_EQ(h.GetSum(0, 256), 6u);
    EXPECT_EQ(h.m_bins[255], 0u);
}

TEST(XpHistogram, BadArguments) {
    XpPixmapRGBA8 p;
    ASSERT_EQ(p.Create(2, 1), 0);
    EXPECT_EQ(XpCalculateHistogram(&p, nullptr), XP_E_NULL_ARGUMENT);

    XpHistogram h;
    // A planted count makes the zero sum after the failed call proof of clearing, since a fresh
    // histogram might be empty anyway.
    h.m_bins[3] = 5;
    XpPixmapRGBA8 invalid;
    EXPECT_EQ(XpCalculateHistogram(&invalid, &h), XP_E_GENERIC);
    EXPECT_EQ(h.GetSum(0, 256), 0u);  // cleared

    h.m_bins[3] = 5;
    EXPECT_EQ(XpCalculateHistogram(nullptr, &h), XP_E_GENERIC);
    EXPECT_EQ(h.GetSum(0, 256), 0u);

    // three bytes per pixel would be read as four
    XpPixmapBGR8 bgr;
    // The pixmap itself is properly created, so the refusal can only come from its pixel format.
    ASSERT_EQ(bgr.Create(3, 3), 0);
    EXPECT_EQ(XpCalculateHistogram(&bgr, &h), XP_E_GENERIC);
}

TEST(XpHistogram, SumMaximumAndCopy) {
    XpHistogram h;
    for (unsigned i = 0; i < 256; ++i) h.m_bins[i] = i;
    EXPECT_EQ(h.GetBinCount(), 256u);
    // Ranges include the first bin and exclude the last: 1 to 4 sums 1 + 2 + 3 = 6, and 10 to 20
    // peaks at 19. An empty or reversed range yields 0.
    EXPECT_EQ(h.GetSum(5, 5), 0u);
    EXPECT_EQ(h.GetMaximum(7, 3), 0u);
    EXPECT_EQ(h.GetSum(1, 4), 6u);
    EXPECT_EQ(h.GetMaximum(10, 20), 19u);
    EXPECT_EQ(h.GetSum(0, 256), 255u * 256 / 2);
    XpHistogram copy;
    copy = h;
    EXPECT_EQ(std::memcmp(copy.m_bins, h.m_bins, sizeof h.m_bins), 0);
    h.Clear();
    EXPECT_EQ(h.GetMaximum(0, 256), 0u);
}

TEST(XpHistogram, StoredFormRoundTrip) {
    XpHistogram h;
    // The unsigned product wraps modulo 2^32 and spreads the values over all four bytes, so a lost
    // or misplaced byte shows up in the comparison.
    for (unsigned i = 0; i < 256; ++i) h.m_bins[i] = i * 2654435761u;
    XpMemoryFile file;
    ASSERT_EQ(h.WriteToFile(&file), 0);
    ASSERT_EQ(file.GetSize(), 1024);
    // host order, bin 0 first, nothing else
    XpHistogram back;
    ASSERT_EQ(file.Seek(0, SEEK_SET), 0);
    uint32_t second = 0;
    ASSERT_EQ(file.Seek(4, SEEK_SET), 0);
    ASSERT_EQ(file.Read(&second, 4), 0);
    EXPECT_EQ(second, h.m_bins[1]);
    ASSERT_EQ(file.Seek(0, SEEK_SET), 0);
    // Leaves the position at byte 1024; the next read relies on that, as it does not seek first.
    ASSERT_EQ(back.ReadFromFile(&file), 0);
    EXPECT_EQ(std::memcmp(back.m_bins, h.m_bins, sizeof h.m_bins), 0);

    // nothing left: the file's end-of-data code
    EXPECT_EQ(back.ReadFromFile(&file), XP_E_FILE_EOF);
    EXPECT_EQ(h.WriteToFile(nullptr), XP_E_NULL_ARGUMENT);
    EXPECT_EQ(back.ReadFromFile(nullptr), XP_E_NULL_ARGUMENT);
}

TEST(XpHistogram, ShortStoredFormIsNotSuccess) {
    // a cache entry cut short must not pass as a histogram
    std::vector<unsigned char> bytes(1000, 1);
    // 1000 bytes hold 250 whole bins, so the read must fail even though most bins are present.
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    XpHistogram h;
    EXPECT_EQ(h.ReadFromFile(&file), XP_E_FILE_EOF);
}

TEST(XpHistogramPixmap, EmptyHistogramShowsBaseLine) {
    XpHistogram h;
    std::unique_ptr<XpPixmapRGBA8> p(XpCreateHistogramPixmap(h, XpSize(100, 50)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetWidth(), 100);
    EXPECT_EQ(p->GetHeight(), 50);
    EXPECT_NE(p->GetNSImage(), nullptr);
    EXPECT_EQ(WhiteRuns(*p), std::vector<int>(100, 49));
}

TEST(XpHistogramPixmap, SingleBinAndScale) {
    // 10000 counts in bin 128: scale 300, step 256 so column c shows bin c
    XpHistogram h;
    h.m_bins[128] = 10000;
    std::unique_ptr<XpPixmapRGBA8> p(XpCreateHistogramPixmap(h, XpSize(256, 100)));
    ASSERT_TRUE(p);
    // Height 100 leaves 99 rows above the base line. Bin 128 holds far more than the scale of 300,
    // so its bar fills the column and no white remains.
    std::vector<int> expected(256, 99);
    expected[128] = 0;
    EXPECT_EQ(WhiteRuns(*p), expected);

    // lower counts: bar = 99 x m / 300
    h.m_bins[10] = 150;   // 49 grey above the base line
    h.m_bins[255] = 1000000;  // bin 255 is never drawn nor counted in the scale
    std::unique_ptr<XpPixmapRGBA8> q(XpCreateHistogramPixmap(h, XpSize(256, 100)));
    ASSERT_TRUE(q);
    // 99 x 150 / 300 is 49.5, drawn as 49 rows. Had bin 255 raised the scale, this bar would be
    // shorter.
    const std::vector<int> runs = WhiteRuns(*q);
    EXPECT_EQ(runs[10], 99 - 49);
    EXPECT_EQ(runs[128], 0);
    EXPECT_EQ(runs[255], 99);
}

TEST(XpHistogramPixmap, NarrowAndDegenerateSizes) {
    XpHistogram h;
    // Every bin is filled, so a column without a bar cannot be explained by an empty bin.
    for (unsigned i = 0; i < 256; ++i) h.m_bins[i] = 1000;
    // one column: it is the last column, so only the base line
    std::unique_ptr<XpPixmapRGBA8> one(XpCreateHistogramPixmap(h, XpSize(1, 20)));
    ASSERT_TRUE(one);
    EXPECT_EQ(WhiteRuns(*one), std::vector<int>(1, 19));
    // one row: everything is base line
    std::unique_ptr<XpPixmapRGBA8> flat(XpCreateHistogramPixmap(h, XpSize(30, 1)));
    ASSERT_TRUE(flat);
    EXPECT_EQ(WhiteRuns(*flat), std::vector<int>(30, 0));

    // Zero and negative sides give no pixmap, and neither does 70000 x 70000, whose 4.9 thousand
    // million pixels exceed a 32-bit count.
    for (const XpSize& s : {XpSize(0, 10), XpSize(10, 0), XpSize(-3, 10), XpSize(70000, 70000)})
        EXPECT_EQ(XpCreateHistogramPixmap(h, s), nullptr) << s.w << "x" << s.h;
}

} // namespace
