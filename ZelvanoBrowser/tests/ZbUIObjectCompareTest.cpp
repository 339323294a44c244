// The cell order and the cell lookups: each sort key on small lists sorted
// stably (equal values keep their order, missing values at their end, both
// directions), the order's laws over random cells for every key, cells
// without contents, and finding cells by name and by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ZbCellTestKit.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIObjectCompare.h"

namespace {

// Checks the two kinds of predicate used on cells, the one that orders them by a key and the one
// that finds a cell. A FileSpec describes a file in memory, and MakeCell turns it into a contents
// node with size, date and tags and wraps that in a cell. The ordering tests sort such cells or
// compare them pairwise for a key and a direction, and the lookup test hands the predicate to
// std::find_if. No file on disk is named by the tests; the tags come from a TIFF structure built
// for each cell.
typedef XpSharedPtr<ZbUIObject> CellPtr;

// What one test file carries: name, size, modification time (an hour of
// 2005-07-09; -1 leaves the date unset) and tags.
struct FileSpec {
    // The constructor is not explicit and has defaults after the name, so a table row can be as
    // short as {"a.jpg"}, meaning size 0, no date and no tags.
    FileSpec(const std::string& n, int64_t s = 0, int m = -1, const std::vector<tifffix::Entry>& i = {},
             const std::vector<tifffix::Entry>& e = {})
        : name(n), size(s), modified(m), ifd0(i), exif(e) {}
    std::string name;
    int64_t size;
    int modified;
    // The entries are kept apart by the directory they go into. The model (272) belongs to the
    // first one, while the exposure values and the date taken belong to the Exif directory.
    std::vector<tifffix::Entry> ifd0, exif;
};

CellPtr MakeCell(const FileSpec& spec) {
    XpSharedPtr<ZbContents> node = zbtest::FileNode(spec.name);
    node->SetFileSize(spec.size);
    // Hour 0 is a real time, midnight, so only a negative number can stand for an unset date.
    if (spec.modified >= 0) node->SetModificationTime(XpDateTime(2005, 7, 9, spec.modified, 0, 0));
    tifffix::TiffBuilder b(false);
    EXPECT_TRUE(zbtest::StoreTags(node, b, spec.ifd0, spec.exif)) << spec.name;
    return zbtest::Cell(node);
}

std::vector<std::string> Names(const std::vector<CellPtr>& cells) {
    std::vector<std::string> names;
    for (const CellPtr& cell : cells) names.push_back(cell->GetContents()->GetName().c_str());
    return names;
}

// The cells are taken by value, so the caller's list keeps its order and both directions start
// from the same arrangement.
std::vector<std::string> Sorted(std::vector<CellPtr> cells, int key, bool ascending) {
    // A stable sort is needed because the expected lists fix the places of equal cells too, which
    // std::sort would leave open.
    std::stable_sort(cells.begin(), cells.end(), ZbUIObjectCompareBinary(key, ascending));
    return Names(cells);
}

using ZbUIObjectCompareTest = zbtest::BrowserTest;

TEST_F(ZbUIObjectCompareTest, EachKeySortsItsValuesWithMissingOnesAtTheirEnd) {
    tifffix::TiffBuilder t(false);  // only makes entries
    struct Case {
        const char* what;
        int key;
        std::vector<FileSpec> files;  // in their order before the sort
        std::vector<std::string> ascending, descending;
    };
    // Equal files stand in their original order in both expected lists, so descending is not
    // ascending read backwards: sizes 300, 20, 300 and 2^40 give a, b, c, d and then d, b, c, a.
    // The size 2^40 also needs more than 32 bits, since cut to 32 it would be 0 and come first.
    // Missing values take part as numbers: no F-number ties with 0/1 and with NaN, and no exposure
    // bias sorts below -2.
    const std::vector<Case> cases = {
        {"names: digits by value, case ignored (equal names keep their order)", 3,
         {{"IMG_10.jpg"}, {"img_2.jpg"}, {"IMG_2.jpg"}, {"a.jpg"}},
         {"a.jpg", "img_2.jpg", "IMG_2.jpg", "IMG_10.jpg"},
         {"IMG_10.jpg", "img_2.jpg", "IMG_2.jpg", "a.jpg"}},
        {"sizes", 4,
         {{"b", 300}, {"a", 20}, {"c", 300}, {"d", 1LL << 40}},
         {"a", "b", "c", "d"},
         {"d", "b", "c", "a"}},
        {"modification dates, time of day counts", 7,
         {{"late", 0, 18}, {"early", 0, 6}, {"unset"}},
         {"unset", "early", "late"},
         {"late", "early", "unset"}},
        {"F-number as a number, missing counts 0", 33437,
         {{"f11", 0, -1, {}, {t.Rational(33437, {{11, 1}})}},
          {"none"},
          {"f2.8", 0, -1, {}, {t.Rational(33437, {{28, 10}})}},
          {"none2"}},
         {"none", "none2", "f2.8", "f11"},
         {"f11", "f2.8", "none", "none2"}},
        {"F-number not a number counts as missing", 33437,
         {{"f4", 0, -1, {}, {t.Rational(33437, {{4, 1}})}},
          {"nan", 0, -1, {}, {t.Double(33437, {std::nan("")})}},
          {"zero", 0, -1, {}, {t.Rational(33437, {{0, 1}})}}},
         {"nan", "zero", "f4"},
         {"f4", "nan", "zero"}},
        {"ISO", 34855,
         {{"iso800", 0, -1, {}, {t.Short(34855, {800})}}, {"iso100", 0, -1, {}, {t.Short(34855, {100})}}},
         {"iso100", "iso800"},
         {"iso800", "iso100"}},
        {"exposure bias, missing counts -1000", 37380,
         {{"plus", 0, -1, {}, {t.SRational(37380, {{1, 3}})}},
          {"none"},
          {"minus", 0, -1, {}, {t.SRational(37380, {{-2, 1}})}},
          {"none2"}},
         {"none", "none2", "minus", "plus"},
         {"plus", "minus", "none", "none2"}},
        {"date taken, missing first", 36867,
         {{"later", 0, -1, {}, {t.Ascii(36867, "2005:07:09 14:03:23")}},
          {"none"},
          {"earlier", 0, -1, {}, {t.Ascii(36867, "2005:07:09 14:03:22")}}},
         {"none", "earlier", "later"},
         {"later", "earlier", "none"}},
        {"model text byte by byte: 10 before 9, upper case first, missing empty", 272,
         {{"nine", 0, -1, {t.Ascii(272, "9")}},
          {"ten", 0, -1, {t.Ascii(272, "10")}},
          {"lower", 0, -1, {t.Ascii(272, "abc")}},
          {"upper", 0, -1, {t.Ascii(272, "ABC")}},
          {"none"}},
         {"none", "ten", "nine", "upper", "lower"},
         {"lower", "upper", "nine", "ten", "none"}},
        {"image column: every text empty, nothing moves", 0,
         {{"c"}, {"a"}, {"b"}},
         {"c", "a", "b"},
         {"c", "a", "b"}},
        {"all equal: nothing moves either way", 4,
         {{"c", 5}, {"a", 5}, {"b", 5}},
         {"c", "a", "b"},
         {"c", "a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CellPtr> cells;
        for (const FileSpec& file : c.files) cells.push_back(MakeCell(file));
        EXPECT_EQ(c.ascending, Sorted(cells, c.key, true));
        EXPECT_EQ(c.descending, Sorted(cells, c.key, false));
        // Toggling twice from a sorted list changes nothing more.
        std::vector<CellPtr> toggled = cells;
        // Sorts up, down and up again on the same list. Since each pass keeps ties in place, b and
        // c of the sizes row never change places, and the last ascending sort finds nothing to do.
        for (bool ascending : {true, false, true}) {
            std::stable_sort(toggled.begin(), toggled.end(), ZbUIObjectCompareBinary(c.key, ascending));
        }
        EXPECT_EQ(c.ascending, Sorted(toggled, c.key, true));
    }
}

// The keys of every rule of the comparator.
const int kKeys[] = {3, 4, 7, 33437, 34855, 37377, 37380, 36867, 2, 272, 0};

TEST_F(ZbUIObjectCompareTest, EveryKeyIsAStrictWeakOrderOverRandomCells) {
    // The seed is fixed, so a failure comes back on the next run with the same cells.
    std::mt19937 random(20050709);
    // Gives a number from 0 to n - 1.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* stems[] = {"img", "IMG", "Img", "a", "B", "photo"};
    const char* models[] = {"", "9", "10", "abc", "ABC"};
    std::vector<CellPtr> cells;
    // Each property is drawn from a handful of values, so the 60 cells share many of them. Ties
    // are what make the laws below hard to keep, and widely spread values would hardly produce
    // any.
    for (int i = 0; i < 60; ++i) {
        tifffix::TiffBuilder t(false);
        FileSpec file("");
        // The stems differ partly in case alone, the numbers run from 0 to 11 so that one and two
        // digits meet, and some names get an extra x after the extension.
        file.name = std::string(stems[pick(6)]) + "_" + std::to_string(pick(12)) + (pick(2) ? ".jpg" : ".JPG") +
                    std::string(static_cast<size_t>(pick(2)), 'x');
        file.size = pick(4) * 1000;
        // A third of the cells have no date, and the others get hour 0, 6 or 12.
        file.modified = pick(3) == 0 ? -1 : pick(3) * 6;
        // A quarter of the cells get no F-number. Of the rest about one in five is NaN, and the
        // others are 0, 1.4, 2.8 or 4.2, so missing, zero and NaN all meet real numbers.
        if (pick(4)) file.exif.push_back(pick(5) ? t.Rational(33437, {{static_cast<uint32_t>(pick(4) * 14), 10}})
                                                 : t.Double(33437, {std::nan("")}));
        if (pick(2)) file.exif.push_back(t.Short(34855, {static_cast<uint16_t>(100 << pick(3))}));
        // Runs from -2 to 6, and the next line gives thirds from -1 to 1, so negative values and
        // zero are both included.
        if (pick(2)) file.exif.push_back(t.SRational(37377, {{pick(9) - 2, 1}}));
        if (pick(2)) file.exif.push_back(t.SRational(37380, {{pick(7) - 3, 3}}));
        if (pick(2)) file.exif.push_back(t.Ascii(36867, "2005:07:0" + std::to_string(1 + pick(3)) + " 12:00:00"));
        const char* model = models[pick(5)];
        // An empty model means that the tag is left out altogether.
        if (*model) file.ifd0.push_back(t.Ascii(272, model));
        cells.push_back(MakeCell(file));
    }
    // A file-type text of another kind.
    cells.push_back(zbtest::Cell(zbtest::FileNode("raw.wjx", zbFileWjx)));

    const size_t n = cells.size();
    for (int key : kKeys) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE("key " + std::to_string(key) + (ascending ? " ascending" : " descending"));
            const ZbUIObjectCompareBinary less(key, ascending);
            // Every ordered pair is compared once and the answer kept. With 61 cells that is 3721
            // comparisons, while the loops below look at 226981 triples.
            std::vector<std::vector<bool>> lt(n, std::vector<bool>(n));
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j) lt[i][j] = less(cells[i], cells[j]);
            // Violations are counted and checked once per key and direction, which gives one
            // failure line instead of thousands.
            long broken = 0;
            for (size_t i = 0; i < n; ++i) {
                if (lt[i][i]) ++broken;  // irreflexive
                for (size_t j = 0; j < n; ++j) {
                    if (lt[i][j] && lt[j][i]) ++broken;  // asymmetric
                    for (size_t k = 0; k < n; ++k) {
                        if (lt[i][j] && lt[j][k] && !lt[i][k]) ++broken;  // transitive
                        // Cells that are not less than each other either way count as equal, and
                        // this has to carry over from pair to pair. A plain comparison of NaN
                        // would break it: NaN would tie with 1.4 and with 2.8, yet 1.4 is less
                        // than 2.8. The standard sorts require this law of their predicate.
                        const bool ijEqual = !lt[i][j] && !lt[j][i];
                        const bool jkEqual = !lt[j][k] && !lt[k][j];
                        const bool ikEqual = !lt[i][k] && !lt[k][i];
                        if (ijEqual && jkEqual && !ikEqual) ++broken;  // incomparability transitive
                    }
                }
            }
            EXPECT_EQ(0, broken);
        }
    }
}

TEST_F(ZbUIObjectCompareTest, CellsWithoutContentsCompareFalseBothWays) {
    tifffix::TiffBuilder t(false);
    // This cell has a real value for several of the keys, so a false answer cannot be put down to
    // both sides lacking one.
    FileSpec full{"full.jpg", 10, 12, {t.Ascii(272, "Model")},
                  {t.Rational(33437, {{28, 10}}), t.Ascii(36867, "2005:07:09 14:03:22")}};
    const CellPtr cell = MakeCell(full);
    // Two kinds of absence are tried: a cell whose contents pointer is null, and below it a null
    // cell pointer.
    const CellPtr empty(new ZbUIObject(XpSharedPtr<ZbContents>()));
    const CellPtr none;
    for (int key : kKeys) {
        for (bool ascending : {true, false}) {
            const ZbUIObjectCompareBinary less(key, ascending);
            // Each is compared with the full cell in both directions and with itself, and then the
            // two with each other. False both ways amounts to a tie, whichever direction is asked
            // for.
            for (const CellPtr& other : {empty, none}) {
                EXPECT_FALSE(less(cell, other)) << key;
                EXPECT_FALSE(less(other, cell)) << key;
                EXPECT_FALSE(less(other, other)) << key;
            }
            EXPECT_FALSE(less(empty, none)) << key;
        }
    }
}

TEST_F(ZbUIObjectCompareTest, LookupsFindByExactNameOrByPoint) {
    // The order matters, because find_if returns the first match and the expected numbers are
    // positions in this list.
    std::vector<CellPtr> cells = {MakeCell({"IMG_1.jpg"}), MakeCell({"img_1.jpg"}),
                                  CellPtr(new ZbUIObject(XpSharedPtr<ZbContents>())), CellPtr()};
    cells[0]->SetBounds(XpRect(0, 0, 100, 100));
    cells[1]->SetBounds(XpRect(100, 0, 200, 100));
    cells[2]->SetBounds(XpRect(0, 0, 1000, 1000));  // no contents: never found
    // Drawn: only the left half of the first cell.
    cells[0]->AddHitRect(XpRect(0, 0, 50, 100));

    // Gives the position of the first cell the predicate accepts, or -1 for none.
    auto find = [&cells](const ZbUIObjectCompareUnary& predicate) -> int {
        std::vector<CellPtr>::const_iterator found = std::find_if(cells.begin(), cells.end(), predicate);
        return found == cells.end() ? -1 : static_cast<int>(found - cells.begin());
    };
    EXPECT_EQ(0, find(ZbUIObjectCompareUnary(XpString("IMG_1.jpg"))));
    EXPECT_EQ(1, find(ZbUIObjectCompareUnary(XpString("img_1.jpg"))));
    EXPECT_EQ(-1, find(ZbUIObjectCompareUnary(XpString("Img_1.jpg"))));
    EXPECT_EQ(-1, find(ZbUIObjectCompareUnary(XpString(""))));

    // The point (75, 10) lies within the first cell's bounds but right of its drawn half, which
    // ends at 50. With true the bounds decide, so the cell is found, and with false the drawn part
    // does, so it is not.
    EXPECT_EQ(0, find(ZbUIObjectCompareUnary(XpPointTemplate<long>(75, 10), true)));
    EXPECT_EQ(-1, find(ZbUIObjectCompareUnary(XpPointTemplate<long>(75, 10), false)));
    EXPECT_EQ(0, find(ZbUIObjectCompareUnary(XpPointTemplate<long>(25, 10), false)));
    EXPECT_EQ(1, find(ZbUIObjectCompareUnary(XpPointTemplate<long>(100, 10), false)));
    // Only the cell without contents covers this point, so its large bounds must not make it a
    // match.
    EXPECT_EQ(-1, find(ZbUIObjectCompareUnary(XpPointTemplate<long>(500, 500), true)));

    // Hidden by the raw-only filter: never found.
    cells[1]->SetBounds(XpRect());
    // With the second cell's bounds empty, x = 100 matches nothing although the first cell's
    // bounds end there. The right edge therefore does not belong to a cell.
    EXPECT_EQ(-1, find(ZbUIObjectCompareUnary(XpPointTemplate<long>(100, 10), true)));

    // A kind alone: an empty name, the point (0, 0), or nothing at all.
    for (int kind : {0, 3, 4, 7}) EXPECT_EQ(-1, find(ZbUIObjectCompareUnary(kind))) << kind;
    // The point (0, 0) is inside both the bounds and the drawn half of the first cell, so kind 5
    // alone finds position 0, unlike the kinds above.
    EXPECT_EQ(0, find(ZbUIObjectCompareUnary(5)));
}

} // namespace
