// The cell layout: the column lists Initialize makes and the widths Finish
// stores, the three layouts on worked examples, the guards for modes and
// indexes out of range, the column titles and their cache, and the report
// column list read on one thread while another replaces it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "XpStress.h"
#include "XpTestSupport.h"
#include "ZbCoreSettings.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIObjectLayout.h"
#include "ZfApplication.h"

namespace {

const std::vector<int> kDetailIds = {3, 36867, 33437, 37377, 34855, 37380, 272};
const std::vector<int> kReportIds = {0,     3,     2,     36867, 7,     33437, 37377,
                                     34855, 37384, 37380, 37385, 40961, 271,   272};
const std::vector<int> kReportWidths = {140, 140, 140, 160, 160, 140, 140, 140, 140, 140, 140, 140, 140, 140};

std::string Str(const XpRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}
std::string Str(const XpSize& s) { return std::to_string(s.w) + " x " + std::to_string(s.h); }

#define EXPECT_RECT(expected, actual) EXPECT_EQ(Str(expected), Str(actual))
#define EXPECT_SIZE(expected, actual) EXPECT_EQ(Str(expected), Str(actual))

// The report widths the settings hold.
std::vector<int> StoredWidths() {
    std::vector<int> ids, widths;
    ZbCoreSettings::GetInstance()->GetReportColumns(ids, widths);
    return widths;
}

// The value rectangles the report header sets for table columns of these
// widths: 10-pixel margins, 3 pixels between columns.
std::vector<XpRect> HeaderRects(const std::vector<int>& widths) {
    std::vector<XpRect> rects;
    int x = 0;
    for (int w : widths) {
        rects.push_back(XpRect(x + 10, 0, x + w - 10, 0));
        x += w + 3;
    }
    return rects;
}

using ZbUIObjectLayoutTest = zbtest::BrowserTest;

TEST_F(ZbUIObjectLayoutTest, InitializeFillsEveryModeAndFinishStoresTheWidthsItRead) {
    EXPECT_EQ(std::vector<int>{3}, ZbUIObjectLayout::GetColumnIds(0));
    EXPECT_EQ(kDetailIds, ZbUIObjectLayout::GetColumnIds(1));
    EXPECT_EQ(kReportIds, ZbUIObjectLayout::GetColumnIds(2));
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(ZbUIObjectLayout::GetColumnIds(mode).size(), ZbUIObjectLayout::GetColumnRects(mode).size());
    EXPECT_RECT(XpRect(10, 0, 130, 0), ZbUIObjectLayout::GetColumnRect(2, 13));

    // Started and finished without a header in between, again and again:
    // the widths stay, and the lists do not grow.
    for (int run = 0; run < 3; ++run) {
        ZbUIObjectLayout::Initialize();
        ZbUIObjectLayout::Finish();
        EXPECT_EQ(kReportWidths, StoredWidths()) << "run " << run;
    }
    EXPECT_EQ(std::vector<int>{3}, ZbUIObjectLayout::GetColumnIds(0));
    EXPECT_EQ(kDetailIds, ZbUIObjectLayout::GetColumnIds(1));

    // Stored columns come back; the header's rectangles decide the widths
    // stored after it (a table column from 110 to 230 is 140 wide).
    ZbCoreSettings::GetInstance()->SetReportColumns({3, 0}, {200, 41});
    ZbUIObjectLayout::Initialize();
    EXPECT_EQ((std::vector<int>{3, 0}), ZbUIObjectLayout::GetColumnIds(2));
    EXPECT_RECT(XpRect(10, 0, 190, 0), ZbUIObjectLayout::GetColumnRect(2, 0));
    EXPECT_RECT(XpRect(10, 0, 31, 0), ZbUIObjectLayout::GetColumnRect(2, 1));
    ZbUIObjectLayout::SetColumnRects(2, {XpRect(10, 0, 87, 0), XpRect(110, 0, 230, 0)});
    ZbUIObjectLayout::Finish();
    ZbUIObjectLayout::Finish();
    EXPECT_EQ((std::vector<int>{97, 140}), StoredWidths());
    ZbUIObjectLayout::SetColumnRects(2, HeaderRects({200, 41}));
    ZbUIObjectLayout::Finish();
    EXPECT_EQ((std::vector<int>{200, 41}), StoredWidths());
}

TEST_F(ZbUIObjectLayoutTest, ThumbnailLayoutCentresTheTextBelowTheImageAndKeepsItInTheCell) {
    struct Case {
        int w, h, line;
        XpRect image, text;
    };
    const Case cases[] = {
        // Text centred in (3, 115, 157, 160).
        {160, 160, 14, XpRect(3, 3, 157, 118), XpRect(3, 130, 157, 144)},
        // Centring would end at 129; the text moves up to end at 128.
        {160, 130, 14, XpRect(3, 3, 157, 118), XpRect(3, 114, 157, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Str(XpSize(c.w, c.h)));
        EXPECT_SIZE(XpSize(c.w, c.h), ZbUIObjectLayout::Layout(0, XpSize(c.w, c.h), c.line, 0));
        EXPECT_SIZE(XpSize(c.w, c.h), ZbUIObjectLayout::GetCellSize());
        EXPECT_RECT(c.image, ZbUIObjectLayout::GetImageRect());
        EXPECT_RECT(c.image, ZbUIObjectLayout::GetSecondImageRect());
        EXPECT_TRUE(ZbUIObjectLayout::GetHistogramRect().IsEmpty());
        EXPECT_RECT(c.text, ZbUIObjectLayout::GetColumnRect(0, 0));
        EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnLabelRect(0, 0));
    }
}

TEST_F(ZbUIObjectLayoutTest, DetailLayoutLaysOutTheLinesThatFitAndWidensTheCellForThem) {
    struct Case {
        int w;
        int right;  // the value column's right edge: the wider of content and view
    };
    for (const Case& c : {Case{600, 616}, Case{1000, 1000}}) {
        SCOPED_TRACE(c.w);
        EXPECT_SIZE(XpSize(c.right + 30, 150), ZbUIObjectLayout::Layout(1, XpSize(c.w, 150), 14, 100));
        EXPECT_SIZE(XpSize(c.right + 30, 150), ZbUIObjectLayout::GetCellSize());
        EXPECT_RECT(XpRect(15, 15, 175, 135), ZbUIObjectLayout::GetImageRect());
        EXPECT_RECT(XpRect(190, 15, c.right + 15, 135), ZbUIObjectLayout::GetFrameRect());
        EXPECT_RECT(XpRect(200, 25, 335, 125), ZbUIObjectLayout::GetHistogramRect());
        // Lines every 19 pixels; label bottoms 39 to 115 fit above 125, 134
        // and 153 do not.
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            if (i < 5) {
                EXPECT_RECT(XpRect(356, 25 + 19 * i, 456, 39 + 19 * i), ZbUIObjectLayout::GetColumnLabelRect(1, i));
                EXPECT_RECT(XpRect(476, 25 + 19 * i, c.right, 39 + 19 * i), ZbUIObjectLayout::GetColumnRect(1, i));
            } else {
                EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnLabelRect(1, i));
                EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnRect(1, i));
            }
        }
    }
}

// The height asked for lays out all seven lines, the last one inside the
// frame; one pixel less leaves the last line out.
TEST_F(ZbUIObjectLayoutTest, TheHeightForAllDetailLinesIsTheLowestThatShowsEachOfThem) {
    for (int line : {12, 14, 15, 17}) {
        SCOPED_TRACE(line);
        const int h = ZbUIObjectLayout::GetDetailHeightForAllLines(line);
        (void)ZbUIObjectLayout::Layout(1, XpSize(600, h), line, 100);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(ZbUIObjectLayout::GetColumnLabelRect(1, i).IsEmpty());
            EXPECT_FALSE(ZbUIObjectLayout::GetColumnRect(1, i).IsEmpty());
        }
        EXPECT_LE(ZbUIObjectLayout::GetColumnLabelRect(1, 6).bottom, ZbUIObjectLayout::GetFrameRect().bottom);
        (void)ZbUIObjectLayout::Layout(1, XpSize(600, h - 1), line, 100);
        EXPECT_FALSE(ZbUIObjectLayout::GetColumnLabelRect(1, 5).IsEmpty());
        EXPECT_TRUE(ZbUIObjectLayout::GetColumnLabelRect(1, 6).IsEmpty());
    }
    // The worked example's line of 14: seven lines of 14 and six gaps of 5
    // between the frame's margins of 25.
    EXPECT_EQ(178, ZbUIObjectLayout::GetDetailHeightForAllLines(14));
}

TEST_F(ZbUIObjectLayoutTest, ReportLayoutCentresTextsInTheRowAndFitsTheImageIntoItsColumn) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        std::vector<XpRect> columns;  // as the header sets them
        XpRect image;
    };
    const Case cases[] = {
        // The image box fits (8, 5, 152, 65): 79 x 60, centred.
        {"image column 10-150", {3, 0, 7}, {XpRect(160, 0, 300, 0), XpRect(10, 0, 150, 0), XpRect(310, 0, 400, 0)},
         XpRect(40, 5, 119, 65)},
        {"no image column", {3, 7}, {XpRect(10, 0, 150, 0), XpRect(160, 0, 300, 0)}, XpRect()},
        // Table columns of 15 and 16 pixels: nothing left for an image.
        {"image column of 15 px", {0, 3}, {XpRect(10, 0, 5, 0), XpRect(25, 0, 100, 0)}, XpRect()},
        {"image column of 16 px", {0, 3}, {XpRect(10, 0, 6, 0), XpRect(26, 0, 100, 0)}, XpRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A detail layout before leaves a histogram behind.
        ZbUIObjectLayout::Layout(1, XpSize(600, 150), 14, 100);
        ZbUIObjectLayout::SetColumnIds(2, c.ids);
        ZbUIObjectLayout::SetColumnRects(2, c.columns);
        EXPECT_SIZE(XpSize(500, 70), ZbUIObjectLayout::Layout(2, XpSize(500, 70), 14, 0));
        EXPECT_SIZE(XpSize(500, 70), ZbUIObjectLayout::GetCellSize());
        EXPECT_RECT(c.image, ZbUIObjectLayout::GetImageRect());
        EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetHistogramRect());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const XpRect& column = c.columns[i];
            const bool image = c.ids[i] == 0;
            EXPECT_RECT(XpRect(column.left, image ? 0 : 28, column.right, image ? 70 : 42),
                        ZbUIObjectLayout::GetColumnRect(2, static_cast<int>(i)));
            EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnLabelRect(2, static_cast<int>(i)));
        }
    }
}

TEST_F(ZbUIObjectLayoutTest, ModesAndIndexesOutOfRangeGiveEmptyResultsAndChangeNothing) {
    ZbUIObjectLayout::Layout(0, XpSize(160, 160), 14, 0);
    ZbUIObjectLayout::SetColumnExtent(0, 0, XpSize(50, 14));

    for (int mode : {3, -1, 100}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(ZbUIObjectLayout::GetColumnIds(mode).empty());
        EXPECT_TRUE(ZbUIObjectLayout::GetColumnRects(mode).empty());
        ZbUIObjectLayout::SetColumnIds(mode, {1, 2});
        ZbUIObjectLayout::SetColumnRects(mode, {XpRect(1, 1, 2, 2)});
        ZbUIObjectLayout::SetColumnExtent(mode, 0, XpSize(9, 9));
        EXPECT_SIZE(XpSize(), ZbUIObjectLayout::GetColumnExtent(mode, 0));
        EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnRect(mode, 0));
        EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnLabelRect(mode, 0));
        // Only the cell size is taken.
        EXPECT_SIZE(XpSize(77, 88), ZbUIObjectLayout::Layout(mode, XpSize(77, 88), 14, 0));
        EXPECT_RECT(XpRect(3, 3, 157, 118), ZbUIObjectLayout::GetImageRect());
    }
    for (int index : {1, -1, 1000}) {
        SCOPED_TRACE(index);
        ZbUIObjectLayout::SetColumnExtent(0, index, XpSize(9, 9));
        EXPECT_SIZE(XpSize(), ZbUIObjectLayout::GetColumnExtent(0, index));
        EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnRect(0, index));
        EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnLabelRect(0, index));
    }
    EXPECT_EQ(std::vector<int>{3}, ZbUIObjectLayout::GetColumnIds(0));
    EXPECT_SIZE(XpSize(50, 14), ZbUIObjectLayout::GetColumnExtent(0, 0));
    EXPECT_RECT(XpRect(3, 130, 157, 144), ZbUIObjectLayout::GetColumnRect(0, 0));
}

TEST_F(ZbUIObjectLayoutTest, ANewColumnCountResizesExtentsAndRectanglesOfThatMode) {
    ZbUIObjectLayout::SetColumnExtent(2, 0, XpSize(30, 14));
    ZbUIObjectLayout::SetColumnIds(2, {0, 3, 7});
    ASSERT_EQ(3u, ZbUIObjectLayout::GetColumnRects(2).size());
    EXPECT_SIZE(XpSize(30, 14), ZbUIObjectLayout::GetColumnExtent(2, 0));
    EXPECT_RECT(XpRect(10, 0, 130, 0), ZbUIObjectLayout::GetColumnRect(2, 2));
    ZbUIObjectLayout::SetColumnExtent(2, 2, XpSize(60, 14));
    EXPECT_SIZE(XpSize(60, 14), ZbUIObjectLayout::GetColumnExtent(2, 2));
    ZbUIObjectLayout::SetColumnExtent(2, 3, XpSize(60, 14));
    EXPECT_SIZE(XpSize(), ZbUIObjectLayout::GetColumnExtent(2, 3));

    // Growing adds empty entries that a layout can use at once.
    ZbUIObjectLayout::SetColumnIds(2, {0, 3, 7, 272, 271});
    EXPECT_EQ(5u, ZbUIObjectLayout::GetColumnRects(2).size());
    EXPECT_SIZE(XpSize(), ZbUIObjectLayout::GetColumnExtent(2, 4));
    ZbUIObjectLayout::Layout(2, XpSize(400, 30), 14, 0);
    EXPECT_RECT(XpRect(0, 8, 0, 22), ZbUIObjectLayout::GetColumnRect(2, 4));
    EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnLabelRect(2, 4));

    // Rectangles follow the column count, whatever count they come in.
    ZbUIObjectLayout::SetColumnRects(2, HeaderRects({50, 50, 50, 50, 50, 50, 50}));
    EXPECT_EQ(5u, ZbUIObjectLayout::GetColumnRects(2).size());
    ZbUIObjectLayout::SetColumnRects(2, HeaderRects({50}));
    ASSERT_EQ(5u, ZbUIObjectLayout::GetColumnRects(2).size());
    EXPECT_RECT(XpRect(10, 0, 40, 0), ZbUIObjectLayout::GetColumnRect(2, 0));
    EXPECT_RECT(XpRect(), ZbUIObjectLayout::GetColumnRect(2, 1));
    ZbUIObjectLayout::Finish();
    EXPECT_EQ((std::vector<int>{50, 20, 20, 20, 20}), StoredWidths());
}

TEST_F(ZbUIObjectLayoutTest, TitlesComeFromTheStringsAndAreKeptOnceFound) {
    EXPECT_STREQ("", ZbUIObjectLayout::GetColumnTitle(0).c_str());
    // Every column the layout starts with has a title in the application's
    // strings (the echo strings are made from them).
    std::vector<int> ids = kReportIds;
    ids.insert(ids.end(), kDetailIds.begin(), kDetailIds.end());
    for (int id : ids) {
        if (id == 0) continue;
        EXPECT_EQ("FileBrowser/" + std::to_string(id), ZbUIObjectLayout::GetColumnTitle(id).c_str());
    }

    // Other strings loaded later do not change a title found before.
    { zftest::EchoStrings reloaded; }  // leaves the application's own strings loaded
    ASSERT_STRNE("FileBrowser/272", ZfGetString("FileBrowser/272").c_str());
    EXPECT_STREQ("FileBrowser/272", ZbUIObjectLayout::GetColumnTitle(272).c_str());

    // A title not found is asked for again (a new id for each run in one
    // process: the titles found stay for the process's life).
    static int runs = 0;
    const int unknown = 424242 + runs++;
    EXPECT_STREQ("", ZbUIObjectLayout::GetColumnTitle(unknown).c_str());
    xptest::TempDir dir;
    const std::string strings = dir.file("Strings.xml");
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>FileBrowser</key><dict>"
        "<key>" + std::to_string(unknown) + "</key><string>Late Column</string></dict></dict></plist>\n";
    ASSERT_TRUE(xptest::WriteFile(strings, std::vector<unsigned char>(plist.begin(), plist.end())));
    ASSERT_EQ(0, ZfGetApplication()->GetStringsManager()->Load(strings.c_str()));
    EXPECT_STREQ("Late Column", ZbUIObjectLayout::GetColumnTitle(unknown).c_str());
    EXPECT_STREQ("FileBrowser/272", ZbUIObjectLayout::GetColumnTitle(272).c_str());
}

// The browser's worker reads the report columns (and the pane asks for
// titles and rectangles) while the main thread replaces the columns and
// lays them out. Every read must see one whole list of ids.
using ZbUIObjectLayoutStress = zbtest::BrowserTest;

TEST_F(ZbUIObjectLayoutStress, ReportColumnsReadWhileTheyAreReplaced) {
    std::atomic<long> torn(0);
    ZbUIObjectLayout::SetColumnIds(2, {1, 1});
    xptest::StressRunner runner;
    runner.Add([](long round) {
        // Generation g: g % 9 + 1 columns, all with id g.
        const int g = static_cast<int>(round % 1000) + 1;
        const std::vector<int> ids(g % 9 + 1, g);
        ZbUIObjectLayout::SetColumnIds(2, ids);
        ZbUIObjectLayout::SetColumnRects(2, HeaderRects(std::vector<int>(ids.size(), 60 + g % 7)));
        ZbUIObjectLayout::Layout(2, XpSize(600, 40), 14, 0);
    });
    runner.Add([&torn](long) {
        const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(2);
        for (int id : ids)
            if (id != ids.front()) ++torn;
        (void)ZbUIObjectLayout::GetColumnRects(2);
    });
    runner.Add([](long round) {
        const int index = static_cast<int>(round % 12);
        (void)ZbUIObjectLayout::GetColumnRect(2, index);
        ZbUIObjectLayout::SetColumnExtent(2, index, XpSize(index, 14));
        (void)ZbUIObjectLayout::GetColumnExtent(2, index);
        (void)ZbUIObjectLayout::GetColumnTitle(index % 2 ? 272 : 271);
    });
    runner.Run();
    EXPECT_EQ(0, torn.load());
    const size_t count = ZbUIObjectLayout::GetColumnIds(2).size();
    EXPECT_EQ(count, ZbUIObjectLayout::GetColumnRects(2).size());
    EXPECT_STREQ("FileBrowser/272", ZbUIObjectLayout::GetColumnTitle(272).c_str());
}

} // namespace
