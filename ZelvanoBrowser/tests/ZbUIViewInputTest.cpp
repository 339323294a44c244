// The browser pane's input: clicks with and without modifiers in the
// thumbnail grid and the detail list, ranges and the raw-files filter,
// rubber-band drags and their autoscroll, right and double clicks, the keys
// and the keyboard cursor's moves, and the rubber band itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZbCellTestKit.h"
#include "ZbRecordingCore.h"
#include "ZbRecordingView.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIRubberBand.h"
#include "ZbUIView.h"

namespace {

using zbtest::CellState;
using zbtest::ViewCall;
typedef std::vector<std::string> Names;
typedef XpSharedPtr<ZbContents> NodePtr;
typedef XpPointTemplate<long> Point;

constexpr ZbModifierFlags kNone = 0;
constexpr ZbModifierFlags kCmd = zbModifierCommand;
constexpr ZbModifierFlags kShift = zbModifierShift;
// Centre turns this into the point (2, 2000), which lies below both the 363-pixel grid and the
// 1000-pixel list, so no cell can be there.
constexpr int kEmpty = -1;  // a click on empty space

// Rectangles are compared as text so that a failed expectation prints all four edges of both
// sides.
std::string Str(const XpRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Keeps the order and the number of the calls. Comparing the result with a one-element list
// therefore checks in one step that the call came exactly once and with which value.
std::vector<int> Values(const std::vector<ViewCall>& calls) {
    std::vector<int> values;
    for (const ViewCall& call : calls) values.push_back(call.value);
    return values;
}

// Drives a recording view through its public input methods and reads back the selection, the
// scroll position and the recorded calls. Cells are addressed by their index in the view's cell
// list, and expected selections are turned into names through that same list.
class ZbUIViewInputTest : public zbtest::BrowserTest {
protected:
    void SetUp() override {
        zbtest::BrowserTest::SetUp();
        m_view.reset(new zbtest::RecordingView(&m_core));
        m_view->SetFontHeight(12);
        m_view->SetUIObjectSize(XpSize(100, 100));
    }
    // The view goes before the base fixture is torn down, in the reverse order of SetUp, so it
    // does not outlive what the base set up.
    void TearDown() override {
        m_view.reset();
        zbtest::BrowserTest::TearDown();
    }

    // Files c0 ... c<n-1> (raw where `raw` says), shown after a Clear, laid
    // out and drawn once (every cell's drawn part is its rectangle).
    void Show(int mode, int count, const std::string& raw = "") {
        // The digits in `raw` are cell numbers: "0247" makes c00, c02, c04 and c07 raw. One
        // character stands for one cell, so this works for the first ten. The two-digit names make
        // text order and number order agree, c02 before c10.
        m_view->SetViewMode(mode);
        std::vector<NodePtr> nodes;
        for (int i = 0; i < count; ++i) {
            const bool isRaw = raw.find(static_cast<char>('0' + i)) != std::string::npos;
            const std::string name = "c" + std::string(i < 10 ? "0" : "") + std::to_string(i) + (isRaw ? ".wjx" : ".jpg");
            NodePtr node = zbtest::FileNode(name, isRaw ? zbFileWjx : zbFileJpeg);
            node->SetPath(("/photos/" + name).c_str());
            nodes.push_back(node);
        }
        m_nodes = nodes;
        m_view->Clear();
        m_view->OnContentsNotification(XpSharedPtr<ZbContentsNotification>(new ZbContentsNotification(
            zbNotifyEnumeration, zbEnumerationCompleted, NodePtr(),
            ZbContentsSetPtr(new ZbContentsSet(nodes.begin(), nodes.end())), 0)));
        // ASSERT_TRUE returns from the function it stands in, so this helper must return void. The
        // draw has to come before any click, because from then on hits are tested against the
        // drawn parts.
        ASSERT_TRUE(m_view->Draw());
        // Forgets the calls made by the setup, so a test sees just those its own steps cause.
        m_view->ClearCalls();
        m_core.Clear();
    }
    // 4 x 3 thumbnails of 106 x 101 at x 22 + 128 col, y 15 + 116 row; 600 x
    // 250 visible, the pane 363 high.
    void Grid() {
        // The visible area is set before the cells are shown, because the layout depends on it:
        // the 600 pixels of width give the four columns that the tests count on.
        m_view->SetVisibleViewRect(XpRect(0, 0, 600, 250));
        Show(zbViewModeThumbnail, 12);
    }
    // Ten rows 100 high, 300 visible.
    void List(const std::string& raw = "") {
        m_view->SetVisibleViewRect(XpRect(0, 0, 400, 300));
        Show(zbViewModeDetail, 10, raw);
    }

    // The index is a position among all the view's cells, those hidden by the raw filter included,
    // not among the shown rows.
    std::string Name(int index) { return m_view->Cells()[index].name; }
    Names NamesOf(const std::vector<int>& indexes) {
        Names names;
        for (int i : indexes) names.push_back(Name(i));
        return names;
    }
    // Taken from the cell's present bounds, so it follows a new layout. In the grid cell 0 is (22,
    // 15, 128, 116), which gives (22 + 53, 15 + 50) = (75, 65).
    Point Centre(int index) {
        if (index == kEmpty) return Point(2, 2000);
        const XpRect r = m_view->Cells()[index].bounds;
        return Point(r.left + r.Width() / 2, r.top + r.Height() / 2);
    }
    // Press and release at one point with no drag between them, so no rubber band has a chance to
    // select anything.
    void Click(ZbModifierFlags flags, int index) {
        m_view->OnMouseDown(flags, Centre(index));
        m_view->OnMouseUp(flags, Centre(index));
    }

    // Declared before the view, which holds a pointer to it: members are destroyed in reverse
    // order, so the core outlives the view.
    zbtest::RecordingCore m_core;
    std::unique_ptr<zbtest::RecordingView> m_view;
    std::vector<NodePtr> m_nodes;
};

// Steps build on each other within a scenario. In the first command scenario, toggling 4 on makes
// it the anchor, and toggling 2 off leaves it there, so the shift-click on 6 gives 4 to 6. Had the
// anchor gone back to 2, the range would be 2 to 6.
TEST_F(ZbUIViewInputTest, ClicksSelectAsTheirModifiersSay) {
    struct Step {
        ZbModifierFlags flags;
        int cell;
        std::vector<int> selection;  // in selection order
    };
    struct Scenario {
        const char* what;
        int mode;
        std::vector<Step> steps;
    };
    const Scenario scenarios[] = {
        {"thumbnail shift adds the cell only", zbViewModeThumbnail, {{kNone, 1, {1}}, {kShift, 6, {1, 6}}, {kShift, 3, {1, 6, 3}}}},
        {"detail shift ranges from the anchor both ways",
         zbViewModeDetail,
         {{kNone, 3, {3}}, {kShift, 6, {3, 4, 5, 6}}, {kShift, 1, {1, 2, 3}}}},
        {"anchor equal to target", zbViewModeDetail, {{kNone, 3, {3}}, {kShift, 3, {3}}}},
        {"shift without an anchor starts at the first cell", zbViewModeDetail, {{kShift, 2, {0, 1, 2}}}},
        {"shift on empty space empties", zbViewModeDetail, {{kNone, 3, {3}}, {kShift, kEmpty, {}}}},
        {"plain click on empty space deselects", zbViewModeThumbnail, {{kNone, 3, {3}}, {kNone, kEmpty, {}}}},
        {"command toggles and keeps the anchor when toggling off",
         zbViewModeDetail,
         {{kNone, 2, {2}}, {kCmd, 4, {2, 4}}, {kCmd, 2, {4}}, {kShift, 6, {4, 5, 6}}}},
        {"command toggling on moves the anchor",
         zbViewModeDetail,
         {{kNone, 2, {2}}, {kCmd, 7, {2, 7}}, {kShift, 5, {5, 6, 7}}}},
        {"command and shift act as command", zbViewModeDetail, {{kNone, 2, {2}}, {kCmd | kShift, 5, {2, 5}}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        // Each scenario needs a view that has never been clicked. An anchor left by the scenario
        // before would change the one that starts with a shift-click, which expects the range to
        // begin at cell 0.
        m_view.reset(new zbtest::RecordingView(&m_core));
        m_view->SetFontHeight(12);
        m_view->SetUIObjectSize(XpSize(100, 100));
        if (s.mode == zbViewModeThumbnail)
            Grid();
        else
            List();
        for (const Step& step : s.steps) {
            Click(step.flags, step.cell);
            EXPECT_EQ(NamesOf(step.selection), m_view->SelectedNames()) << "after clicking " << step.cell;
            EXPECT_EQ("", m_view->CheckSelectionInvariants());
        }
    }
}

// An anchor that is no longer among the cells is different from having none. Without an anchor a
// shift-click ranges from the first cell; with a lost one it selects nothing and drops what was
// selected.
TEST_F(ZbUIViewInputTest, ARangeFromARemovedAnchorOrAfterARebuildEmptiesTheSelection) {
    List();
    Click(kNone, 3);
    Click(kCmd, 5);
    // The command-click on 5 has just made c05 the anchor, so removing this node takes away the
    // anchor and one of the two selected cells.
    const NodePtr anchor = m_view->CellAt(5)->GetContents();
    m_view->OnContentsNotification(XpSharedPtr<ZbContentsNotification>(new ZbContentsNotification(
        zbNotifyRemoved, 1, NodePtr(), ZbContentsSetPtr(new ZbContentsSet{anchor}), 0)));
    ASSERT_EQ(Names{"c03.jpg"}, m_view->SelectedNames());
    // Even c03, which survived the removal, is dropped, because the range has no start to be built
    // from.
    Click(kShift, 7);
    EXPECT_TRUE(m_view->SelectedNames().empty());

    Click(kNone, 2);
    List();  // the same files enumerated again: new cells
    Click(kShift, 4);
    EXPECT_TRUE(m_view->SelectedNames().empty());
    EXPECT_EQ("", m_view->CheckSelectionInvariants());
}

TEST_F(ZbUIViewInputTest, WithTheRawFilterRangesAndSelectAllTakeRawCellsOnly) {
    List("0247");
    m_view->SetShowOnlyRawFiles(true);
    // The filter changes which rows are shown. Drawing again puts the remaining cells in their new
    // places, where the clicks below must find them.
    ASSERT_TRUE(m_view->Draw());
    // Shown rows: c00, c02, c04, c07.
    Click(kNone, 0);
    // Index 4 is c04, the third shown row. The hidden c01 and c03 lie inside the range and must be
    // left out.
    Click(kShift, 4);
    EXPECT_EQ((Names{"c00.wjx", "c02.wjx", "c04.wjx"}), m_view->SelectedNames());
    m_view->ClearCalls();
    m_view->SelectAll();
    EXPECT_EQ((Names{"c00.wjx", "c02.wjx", "c04.wjx", "c07.wjx"}), m_view->SelectedNames());
    EXPECT_EQ(std::vector<int>{1}, Values(m_view->CallsOf("Redraw")));
    EXPECT_EQ("", m_view->CheckSelectionInvariants());
    // Without the filter every cell, in display order; the anchor stays.
    m_view->SetShowOnlyRawFiles(false);
    m_view->SelectAll();
    EXPECT_EQ(10u, m_view->SelectedNames().size());
    // The plain click on c00 set the anchor. Neither the shift-click nor the two calls of
    // SelectAll moved it.
    EXPECT_EQ("c00.wjx", m_view->AnchorName());
}

TEST_F(ZbUIViewInputTest, PlainDragSelectsWhatTheBandMeets) {
    Grid();
    Click(kNone, 5);
    // From the gap above the first row across cells 0 and 1, then back.
    m_view->OnMouseDown(kNone, Point(10, 5));
    m_view->OnMouseDragged(kNone, Point(200, 100));
    // The band (10, 5, 200, 100) reaches into c00 (x 22 to 128) and c01 (x 150 to 256), but not to
    // c02 at x 278 or the second row at y 131.
    EXPECT_EQ((Names{"c00.jpg", "c01.jpg"}), m_view->SelectedNames());
    EXPECT_EQ(Str(XpRect(10, 5, 200, 100)), Str(m_view->BandRect()));
    m_view->OnMouseDragged(kNone, Point(100, 100));
    EXPECT_EQ((Names{"c00.jpg"}), m_view->SelectedNames());
    // Upwards and to the left the band is normalized.
    m_view->OnMouseUp(kNone, Point(100, 100));
    // The press lands on c06, two pixels inside its left edge at 278. The band becomes (140, 120,
    // 280, 140): its left side is in the column gap (128 to 150) and its top in the row gap (116
    // to 131), so it meets c05 and c06 alone. They are listed in display order although the drag
    // began on c06.
    m_view->OnMouseDown(kNone, Point(280, 140));
    m_view->OnMouseDragged(kNone, Point(140, 120));
    EXPECT_EQ((Names{"c05.jpg", "c06.jpg"}), m_view->SelectedNames());
    m_view->OnMouseUp(kNone, Point(140, 120));
    EXPECT_EQ(Str(XpRect()), Str(m_view->BandRect()));
}

// With command held the band works relative to the selection at the start of the drag: a cell is
// toggled when it enters the band and restored when it leaves. The new cells follow c05 in the
// list because the press on empty space keeps the selection.
TEST_F(ZbUIViewInputTest, ModifiedDragTogglesEachCellOnceAndBackButNeverTheOriginCell) {
    Grid();
    Click(kNone, 5);
    m_view->OnMouseDown(kCmd, Point(10, 5));
    m_view->OnMouseDragged(kCmd, Point(200, 100));
    m_view->OnMouseDragged(kCmd, Point(210, 105));  // still meets both: no second toggle
    EXPECT_EQ((Names{"c05.jpg", "c00.jpg", "c01.jpg"}), m_view->SelectedNames());
    // The band now ends at x 100, short of c01 at x 150, so c01 returns to its state before the
    // drag, unselected.
    m_view->OnMouseDragged(kCmd, Point(100, 100));  // c01 left the band
    EXPECT_EQ((Names{"c05.jpg", "c00.jpg"}), m_view->SelectedNames());
    m_view->OnMouseDragged(kCmd, Point(200, 100));  // and came back
    EXPECT_EQ((Names{"c05.jpg", "c00.jpg", "c01.jpg"}), m_view->SelectedNames());
    m_view->OnMouseUp(kCmd, Point(200, 100));

    // Starting on c00: the click toggles it off and the band leaves it
    // alone, while it toggles c01 and c05 off and c04 on.
    m_view->OnMouseDown(kCmd, Centre(0));
    EXPECT_EQ((Names{"c05.jpg", "c01.jpg"}), m_view->SelectedNames());
    // From (75, 65) the band meets four cells: c00, c01, c04 and c05. The selection was c05 and
    // c01, so toggling all but the origin cell leaves c04.
    m_view->OnMouseDragged(kCmd, Point(200, 150));
    EXPECT_EQ(Names{"c04.jpg"}, m_view->SelectedNames());
    // The larger band still meets the same four cells, so nothing may be toggled a second time.
    m_view->OnMouseDragged(kCmd, Point(220, 152));
    EXPECT_EQ(Names{"c04.jpg"}, m_view->SelectedNames());
    EXPECT_EQ("", m_view->CheckSelectionInvariants());
}

TEST_F(ZbUIViewInputTest, AZeroHeightBandChangesNothingAndDoesNotScroll) {
    Grid();
    Click(kNone, 5);
    m_view->OnMouseDown(kNone, Point(10, 5));
    Click(kNone, 5);
    // Starts at x 10, left of the first column, so this press empties the selection before the
    // recorded calls are cleared.
    m_view->OnMouseDown(kNone, Point(10, 60));
    m_view->ClearCalls();
    // At y 60 the line crosses the whole first row and ends 100 pixels past the visible edge. A
    // band of any height would select cells and scroll here; one without height must not even
    // redraw.
    m_view->OnMouseDragged(kNone, Point(700, 60));  // far past the right edge
    m_view->OnMouseDragged(kCmd, Point(700, 60));
    EXPECT_TRUE(m_view->Calls().empty());
    EXPECT_EQ(Names{}, m_view->SelectedNames()) << "the mouse-down on empty space deselected";
}

// The requested position is the present scroll plus the distance by which the pointer is outside.
// Below the visible area: 50 + (320 - 300) = 70. Above it: 50 - (50 - 40) = 40.
TEST_F(ZbUIViewInputTest, DraggingPastAnEdgeScrollsJustEnoughToBringThePointerBack) {
    Grid();
    // Pane 600 x 363, visible 600 x 250, scrolled to y 50.
    struct Case {
        Point to;
        const char* operation;
        int requested;
    };
    const Case cases[] = {
        {Point(-5, 160), "ScrollToX", -5},   // left of the visible area
        {Point(610, 160), "ScrollToX", 10},  // right of it
        {Point(310, 40), "ScrollToY", 40},   // above the scrolled top (50)
        {Point(310, 320), "ScrollToY", 70},  // below the scrolled bottom (300)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " to " + std::to_string(c.requested));
        // The expected values hold for a scroll of 50 alone, and the vertical cases move the view,
        // so the position is set anew for each case.
        m_view->ScrollToY(50);
        ASSERT_EQ(50, m_view->GetScrollY());
        // The drags go to another y than 150, even the sideways ones, because a band without
        // height does not scroll.
        m_view->OnMouseDown(kNone, Point(300, 150));
        m_view->ClearCalls();
        m_view->OnMouseDragged(kNone, c.to);
        std::vector<ViewCall> scrolls;
        for (const ViewCall& call : m_view->Calls())
            if (call.operation.compare(0, 8, "ScrollTo") == 0) scrolls.push_back(call);
        // Both axes are collected, so a count of one also shows that the other axis was left
        // alone.
        ASSERT_EQ(1u, scrolls.size());
        EXPECT_EQ(c.operation, scrolls[0].operation);
        EXPECT_EQ(c.requested, scrolls[0].value);
        EXPECT_EQ(std::vector<int>{0}, Values(m_view->CallsOf("Redraw")));
        m_view->OnMouseUp(kNone, c.to);
    }
    // Inside the visible area nothing scrolls.
    m_view->OnMouseDown(kNone, Point(300, 150));
    m_view->ClearCalls();
    // The last case left the view at 70, showing y 70 to 320, so this point is well inside.
    m_view->OnMouseDragged(kNone, Point(400, 200));
    EXPECT_TRUE(m_view->CallsOf("ScrollToX").empty());
    EXPECT_TRUE(m_view->CallsOf("ScrollToY").empty());
}

// The right clicks hold command to show that it does not toggle: cell 3 stays in the selection 2
// to 4, cell 7 replaces it, and empty space clears it. The double click likewise ignores its
// modifiers and opens just the cell it hits.
TEST_F(ZbUIViewInputTest, RightClickKeepsASelectionHoldingTheCellAndDoubleClickOpensOneCell) {
    List();
    Click(kNone, 2);
    Click(kShift, 4);
    struct Case {
        int cell;
        std::vector<int> selection;
    };
    for (const Case& c : {Case{3, {2, 3, 4}}, Case{7, {7}}, Case{kEmpty, {}}}) {
        SCOPED_TRACE("right click on " + std::to_string(c.cell));
        m_view->ClearCalls();
        m_view->OnRightMouseDown(kCmd, Centre(c.cell));
        EXPECT_EQ(NamesOf(c.selection), m_view->SelectedNames());
        EXPECT_EQ(std::vector<int>{0}, Values(m_view->CallsOf("Redraw")));
    }

    Click(kNone, 1);
    Click(kCmd, 2);
    m_view->ClearCalls();
    m_view->OnDoubleClick(kCmd | kShift, Centre(6));
    EXPECT_EQ(Names{"c06.jpg"}, m_view->SelectedNames());
    const std::vector<ViewCall> opened = m_view->CallsOf("OpenFile");
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("/photos/c06.jpg", opened[0].path);
    m_view->ClearCalls();
    m_view->OnDoubleClick(kNone, Centre(kEmpty));
    EXPECT_TRUE(m_view->SelectedNames().empty());
    EXPECT_TRUE(m_view->CallsOf("OpenFile").empty());
}

TEST_F(ZbUIViewInputTest, KeysWithoutCellsOrAnchorOrSelectionChangeNoSelection) {
    // An empty folder: no call at all.
    m_view->SetVisibleViewRect(XpRect(0, 0, 400, 300));
    m_view->ClearCalls();
    // Runs past the named keys used here to 10, which the table below treats as unknown. Without
    // cells even such a key must not redraw.
    for (int key = 0; key <= 10; ++key) m_view->OnKeyCommand(key, kNone);
    EXPECT_TRUE(m_view->Calls().empty());
    EXPECT_TRUE(m_core.Calls().empty());

    List();
    // Before any click there is no anchor: arrows select nothing and so
    // redraw nothing. An unknown key only redraws the pane; delete and open
    // without a selection call nothing else.
    struct Case {
        int key;
        bool redraws;
    };
    const Case cases[] = {{zbKeyLeft, false}, {zbKeyRight, false}, {zbKeyUp, false},    {zbKeyDown, false},
                          {10, true},         {99, true},          {zbKeyDelete, true}, {zbKeyOpen, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        m_view->ClearCalls();
        m_view->OnKeyCommand(c.key, kShift);
        // Counts calls of every kind, so a single Redraw also means that nothing was scrolled or
        // opened.
        EXPECT_EQ(c.redraws ? 1u : 0u, m_view->Calls().size());
        EXPECT_EQ(c.redraws ? std::vector<int>{1} : std::vector<int>{}, Values(m_view->CallsOf("Redraw")));
        EXPECT_TRUE(m_view->SelectedNames().empty());
    }
    EXPECT_TRUE(m_core.Calls().empty());
}

TEST_F(ZbUIViewInputTest, DeleteHandsTheSelectedUrlsToTheCoreAndOpenKeysOpenTheFiles) {
    List();
    // Clicked as 5 and then 2, against the display order, so the checks below can tell that URLs
    // and paths come in selection order.
    Click(kNone, 5);
    Click(kCmd, 2);
    const std::vector<XpString> urls = m_view->GetSelectedUrls();
    ASSERT_EQ(2u, urls.size());
    EXPECT_EQ("file:///photos/c05.jpg", std::string(urls[0].c_str()));
    EXPECT_EQ(2u, m_view->GetSelectedUIObjects().size());

    m_view->OnKeyCommand(zbKeyDelete, kNone);
    const std::vector<zbtest::CoreCall> deletes = m_core.CallsOf("DeleteContents");
    ASSERT_EQ(1u, deletes.size());
    EXPECT_EQ((std::vector<std::string>{"file:///photos/c05.jpg", "file:///photos/c02.jpg"}), deletes[0].urls);

    // Command with the down arrow opens the files just as the open key does. It must not act as an
    // arrow as well, hence the checks for an unchanged selection and no scrolling.
    for (const auto& key : {std::make_pair(int(zbKeyOpen), kNone), std::make_pair(int(zbKeyDown), kCmd)}) {
        m_view->ClearCalls();
        m_view->OnKeyCommand(key.first, key.second);
        std::vector<std::string> paths;
        for (const ViewCall& call : m_view->CallsOf("OpenFile")) paths.push_back(call.path);
        EXPECT_EQ((std::vector<std::string>{"/photos/c05.jpg", "/photos/c02.jpg"}), paths) << "key " << key.first;
        EXPECT_EQ(2u, m_view->SelectedNames().size());
        EXPECT_TRUE(m_view->CallsOf("ScrollToY").empty());
    }
}

// Left and right change the index by 1, up and down by the 4 cells of a row. From 5: right 6, down
// 10, left 9, up 5, left 4, where the first column stops it. The steps depend on each other and
// must stay in order.
TEST_F(ZbUIViewInputTest, ArrowsMoveTheCursorThroughTheGridAndRedrawTheCellsTheyChange) {
    Grid();
    Click(kNone, 5);
    struct Step {
        int key;
        ZbModifierFlags flags;
        std::vector<int> selection;
        std::string cursor;
        std::vector<int> redrawn;  // the cells whose selection changed
    };
    const Step steps[] = {
        {zbKeyRight, kNone, {6}, "c06.jpg", {5, 6}},
        {zbKeyDown, kNone, {10}, "c10.jpg", {6, 10}},
        {zbKeyLeft, kNone, {9}, "c09.jpg", {9, 10}},
        {zbKeyUp, kNone, {5}, "c05.jpg", {5, 9}},
        {zbKeyLeft, kNone, {4}, "c04.jpg", {4, 5}},
        {zbKeyLeft, kNone, {4}, "c04.jpg", {}},  // nothing left of the first column
        {zbKeyRight, kCmd, {4, 5}, "c05.jpg", {5}},
        {zbKeyRight, kShift, {4, 5, 6}, "c06.jpg", {6}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key) + " flags " + std::to_string(s.flags));
        m_view->ClearCalls();
        m_view->OnKeyCommand(s.key, s.flags);
        EXPECT_EQ(NamesOf(s.selection), m_view->SelectedNames());
        EXPECT_EQ(s.cursor, m_view->CursorName());
        // One area over exactly the changed cells, and no redraw of the
        // whole pane.
        XpRect expected;
        for (int index : s.redrawn) {
            // Union writes into `expected`, so the rectangle so far is copied and not passed as
            // both source and target. For cells 5 and 6 the result is (150, 131, 384, 232), the
            // gap between them included.
            const XpRect sofar = expected;
            static_cast<void>(expected.Union(sofar, m_view->Cells()[index].bounds));
        }
        const std::vector<ViewCall> areas = m_view->CallsOf("RedrawArea");
        ASSERT_EQ(s.redrawn.empty() ? 0u : 1u, areas.size());
        if (!areas.empty()) {
            EXPECT_EQ(Str(expected), Str(areas[0].area));
        }
        EXPECT_TRUE(m_view->CallsOf("Redraw").empty());
    }
}

TEST_F(ZbUIViewInputTest, UpAndDownScrollToTheNextRowEvenWhenNoCellIsThere) {
    List();
    // Down on the last row (900-1000): nothing new is selected, yet the
    // view asks to show the row below (bottom 1100).
    Click(kNone, 9);
    m_view->ClearCalls();
    // The row below would end at 1100, so the request is 1100 - 300 = 800. The recorded value is
    // the one asked for, although the 1000-pixel pane cannot scroll past 700.
    m_view->OnKeyCommand(zbKeyDown, kNone);
    EXPECT_EQ(Names{"c09.jpg"}, m_view->SelectedNames());
    EXPECT_EQ(std::vector<int>{800}, Values(m_view->CallsOf("ScrollToY")));
    // Up from the first row asks for the row above (top -100).
    Click(kNone, 0);
    m_view->ScrollToY(300);
    m_view->ClearCalls();
    m_view->OnKeyCommand(zbKeyUp, kNone);
    EXPECT_EQ(std::vector<int>{-100}, Values(m_view->CallsOf("ScrollToY")));
    // A row already in view does not scroll.
    m_view->ScrollToY(0);
    Click(kNone, 0);
    m_view->ClearCalls();
    m_view->OnKeyCommand(zbKeyDown, kNone);
    EXPECT_EQ(Names{"c01.jpg"}, m_view->SelectedNames());
    EXPECT_TRUE(m_view->CallsOf("ScrollToY").empty());
    // In the grid the gap between rows counts: down from row 0 (15-116)
    // shows the bottom of row 1 plus the gap, 116 + 101 + 15 = 232, inside
    // the 250 visible.
    Grid();
    Click(kNone, 1);
    m_view->ClearCalls();
    m_view->OnKeyCommand(zbKeyDown, kNone);
    EXPECT_TRUE(m_view->CallsOf("ScrollToY").empty());
    // Row 2 ends at 348; with the gap of 15 that is 363, the height of the pane. Less the 250
    // visible, the request is 113, which is as far as the grid can scroll.
    m_view->OnKeyCommand(zbKeyDown, kNone);
    EXPECT_EQ(std::vector<int>{(232 + 116) + 15 - 250}, Values(m_view->CallsOf("ScrollToY")));
}

TEST_F(ZbUIViewInputTest, ShiftArrowsGrowTheRangeAwayFromItsFarEnd) {
    List();
    Click(kNone, 3);
    Click(kShift, 5);
    m_view->OnKeyCommand(zbKeyDown, kShift);
    EXPECT_EQ(NamesOf({3, 4, 5, 6}), m_view->SelectedNames());
    // Up after down does not take c06 back. The range keeps its lower end and gains c02 above its
    // first row.
    m_view->OnKeyCommand(zbKeyUp, kShift);
    EXPECT_EQ(NamesOf({2, 3, 4, 5, 6}), m_view->SelectedNames());
    m_view->OnKeyCommand(zbKeyUp, kShift);
    EXPECT_EQ(NamesOf({1, 2, 3, 4, 5, 6}), m_view->SelectedNames());
    m_view->OnKeyCommand(zbKeyDown, kShift);
    EXPECT_EQ(NamesOf({1, 2, 3, 4, 5, 6, 7}), m_view->SelectedNames());
    // The clicks had put the anchor on c03. After the last down arrow it is c01, the end opposite
    // to the newly added c07.
    EXPECT_EQ("c01.jpg", m_view->AnchorName());
}

TEST_F(ZbUIViewInputTest, PageHomeAndEndOnlyScrollWithinThePane) {
    List();  // pane 1000 high, 300 visible
    Click(kNone, 4);
    struct Step {
        int key;
        int requested;
        int scrolled;
    };
    // Each step starts where the one before ended. Page down asks for the position plus 300
    // without a limit: 600 + 300 = 900 is asked for and 700 is reached. Page up stops at 0 before
    // asking: 100 - 300 is requested as 0.
    const Step steps[] = {
        {zbKeyPageDown, 300, 300}, {zbKeyPageDown, 600, 600}, {zbKeyPageDown, 900, 700},
        {zbKeyPageDown, 1000, 700}, {zbKeyPageUp, 400, 400},  {zbKeyPageUp, 100, 100},
        {zbKeyPageUp, 0, 0},        {zbKeyEnd, 700, 700},     {zbKeyHome, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key) + " to " + std::to_string(s.requested));
        m_view->ClearCalls();
        m_view->OnKeyCommand(s.key, kNone);
        EXPECT_EQ(std::vector<int>{s.requested}, Values(m_view->CallsOf("ScrollToY")));
        EXPECT_EQ(s.scrolled, m_view->GetScrollY());
        EXPECT_EQ(Names{"c04.jpg"}, m_view->SelectedNames());
        // The scroll redraws what it brings into view; no cell changed.
        EXPECT_TRUE(m_view->CallsOf("Redraw").empty());
        EXPECT_TRUE(m_view->CallsOf("RedrawArea").empty());
    }
}

// Unlike the page keys, these methods move the cursor. They step from the centre of the cursor's
// row by 200, which equals the 300 visible less one row, and select the row found there.
TEST_F(ZbUIViewInputTest, PageMovesAndTheEndsSelectAndScrollToTheCursor) {
    List();
    Click(kNone, 1);
    m_view->MovePageDown(kNone);  // 150 + 200 lands in row 3
    EXPECT_EQ(Names{"c03.jpg"}, m_view->SelectedNames());
    // Row 3 ends at 400, so a scroll of 400 - 300 = 100 just brings it into view.
    EXPECT_EQ(100, m_view->GetScrollY());
    Click(kNone, 8);
    m_view->MovePageDown(kNone);  // past the end: the row half a cell above the bottom
    EXPECT_EQ(Names{"c09.jpg"}, m_view->SelectedNames());
    EXPECT_EQ("c09.jpg", m_view->CursorName());
    EXPECT_EQ(700, m_view->GetScrollY());
    // The centre of row 9 is 950, and 950 - 200 = 750 falls in row 7.
    m_view->MovePageUp(kNone);
    EXPECT_EQ(Names{"c07.jpg"}, m_view->SelectedNames());
    Click(kNone, 1);
    // 150 - 200 is above the pane, so the first row is taken. The plain click on 1 is the anchor,
    // which gives the range 0 to 1.
    m_view->MovePageUp(kShift);  // the first row, as a shift-click
    EXPECT_EQ(NamesOf({0, 1}), m_view->SelectedNames());
    EXPECT_EQ(0, m_view->GetScrollY());

    m_view->SelectLast(kNone);
    EXPECT_EQ(Names{"c09.jpg"}, m_view->SelectedNames());
    EXPECT_EQ("c09.jpg", m_view->CursorName());
    // Command adds the first cell to the selection, so c09 stays and comes first in selection
    // order.
    m_view->SelectFirst(kCmd);
    EXPECT_EQ(NamesOf({9, 0}), m_view->SelectedNames());
}

TEST_F(ZbUIViewInputTest, HitsNeedADrawnPartOnceACellHasBeenDrawn) {
    Grid();
    EXPECT_TRUE(m_view->HasUIObjectAt(Centre(0)));
    EXPECT_FALSE(m_view->HasUIObjectAt(Point(140, 60)));  // the gap between columns
    // Cell 0 covers x 22 up to but not including 128, so this point belongs to no cell.
    EXPECT_FALSE(m_view->HasUIObjectAt(Point(128, 60)));  // right edges are outside
}

// The band needs neither a view nor settings, so this is a plain test without the fixture.
TEST(ZbUIRubberBandTest, BeginTrackAndEnd) {
    ZbUIRubberBand band;
    band.Track(Point(5, 5));
    EXPECT_EQ(Str(XpRect()), Str(band.GetRect())) << "hidden: no tracking";
    band.Begin(Point(10, 20));
    EXPECT_EQ(Str(XpRect(10, 20, 10, 20)), Str(band.GetRect()));
    struct Case {
        Point to;
        XpRect rect;
    };
    // One case for each direction from the origin (10, 20). The rectangle is always made from the
    // origin and the new point, not from the last rectangle: after the drag to x 5, the drag to
    // (15, 2) has its left edge at 10 again.
    for (const Case& c : {Case{Point(30, 40), XpRect(10, 20, 30, 40)}, Case{Point(5, 30), XpRect(5, 20, 10, 30)},
                          Case{Point(15, 2), XpRect(10, 2, 15, 20)}, Case{Point(-4, -8), XpRect(-4, -8, 10, 20)}}) {
        band.Track(c.to);
        EXPECT_EQ(Str(c.rect), Str(band.GetRect()));
        EXPECT_EQ(10, band.GetOrigin().x);
        EXPECT_EQ(20, band.GetOrigin().y);
    }
    band.End();
    EXPECT_EQ(Str(XpRect()), Str(band.GetRect()));
    EXPECT_EQ(0, band.GetOrigin().x);
    // After End the band is hidden as it was before Begin, so tracking has no effect until the
    // next Begin.
    band.Track(Point(50, 50));
    EXPECT_EQ(Str(XpRect()), Str(band.GetRect()));
}

} // namespace
