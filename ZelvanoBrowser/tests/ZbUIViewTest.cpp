// The browser pane's view model: cells built from notifications, sorting,
// the raw-files filter, the three layouts, removal by node and by name, the
// data requests of the visible cells and the redraws of arriving data, the
// error prompt of an unreadable folder; and a delivery thread racing the
// main thread's scrolling, resizing, sorting and drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "XpStress.h"
#include "ZbCellTestKit.h"
#include "ZbCoreSettings.h"
#include "ZbRecordingCore.h"
#include "ZbRecordingView.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIObjectLayout.h"
#include "ZbUIView.h"
#include "ZfApplication.h"

namespace {

using zbtest::CellState;
using zbtest::CoreCall;
using zbtest::ViewCall;
// Names in list order, so comparing two of these checks the order of cells or requests as well as
// their content.
typedef std::vector<std::string> Names;
typedef XpSharedPtr<ZbContents> NodePtr;

// Turns a rectangle into text as left, top, right, bottom, so that a failed comparison prints all
// four edges.
std::string Str(const XpRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}
// A macro and not a function, so that a failure is reported at the line of the test that uses it.
#define EXPECT_RECT(expected, actual) EXPECT_EQ(Str(expected), Str(actual))

// The match is on exact spelling: "wjx" and "WJX" are known, while a mixed "Wjx" falls through to
// JPEG like every other extension not listed.
int TypeOf(const std::string& name) {
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken as the
    // extension.
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "wjx" || ext == "WJX") return zbFileWjx;
    if (ext == "wj2") return zbFileWj2;
    if (ext == "tif") return zbFileTiff;
    return zbFileJpeg;
}

// A file node of the type its extension gives, or a folder for a name
// ending in "/".
NodePtr Node(const std::string& name) {
    // The empty check has to come first, because back() on an empty string is undefined.
    if (!name.empty() && name.back() == '/')
        return NodePtr(new ZbContentsComposite(name.c_str(), NodePtr()));
    return zbtest::FileNode(name, TypeOf(name));
}

// An empty list gives an empty set, not a null pointer; a test that wants no set at all passes
// ZbContentsSetPtr().
ZbContentsSetPtr SetOf(const std::vector<NodePtr>& nodes) {
    return ZbContentsSetPtr(new ZbContentsSet(nodes.begin(), nodes.end()));
}

// The arguments are in another order than the constructor's: the set comes before the code, and
// the single node is last because only arriving data names one. The code carries a command for
// arriving data and an error for a failed enumeration.
XpSharedPtr<ZbContentsNotification> Notice(int type, int value, const ZbContentsSetPtr& set, int code = 0,
                                           const NodePtr& contents = NodePtr()) {
    return XpSharedPtr<ZbContentsNotification>(new ZbContentsNotification(type, value, contents, set, code));
}

XpSharedPtr<ZbContentsNotification> Completed(const std::vector<NodePtr>& nodes) {
    return Notice(zbNotifyEnumeration, zbEnumerationCompleted, SetOf(nodes));
}

// Hidden cells are listed too, since the raw filter keeps them in the list and only empties their
// bounds.
Names NamesOf(const std::vector<CellState>& cells) {
    Names names;
    for (const CellState& cell : cells) names.push_back(cell.name);
    return names;
}

// The flag of each recorded call, in order. For a redraw the tests expect 1 where the cells were
// sorted or laid out again and 0 where arriving data repaints what is already placed.
std::vector<int> Flags(const std::vector<ViewCall>& calls) {
    std::vector<int> flags;
    for (const ViewCall& call : calls) flags.push_back(call.value);
    return flags;
}

// Writes each request as {command,priority} in list order, so one string comparison covers the
// commands, their priorities and their sequence.
std::string Requests(const std::vector<ZbDataRequest>& requests) {
    std::string text;
    for (const ZbDataRequest& r : requests) text += "{" + std::to_string(r.commandType) + "," + std::to_string(r.priority) + "}";
    return text;
}

// What the visible cells ask for, with priorities falling from 4 to 2. Command 260 has priority 3
// here, but 2 when a completed enumeration asks it for all cells.
const char kVisibleRequests[] = "{259,4}{260,3}{261,2}";

// Runs the view against a recording core, so a test can read both what the view did to itself and
// what it asked of the core. A test usually sets a layout, shows a folder, makes one change and
// then compares cells and calls.
class ZbUIViewTest : public zbtest::BrowserTest {
protected:
    void SetUp() override {
        zbtest::BrowserTest::SetUp();
        m_view.reset(new zbtest::RecordingView(&m_core));
        // The thumbnail height contains the font height, so it is fixed here; the pixel values in
        // the tests hold for 12 only.
        m_view->SetFontHeight(12);
    }
    void TearDown() override {
        // Destroying the view writes its sort key to the settings, so it goes while the base
        // fixture is still set up.
        m_view.reset();
        zbtest::BrowserTest::TearDown();
    }

    // Clear (ascending order, as before each enumeration), then a completed
    // enumeration of these nodes; calls recorded so far are dropped.
    std::vector<NodePtr> ShowFolder(const Names& names) {
        std::vector<NodePtr> nodes;
        for (const std::string& name : names) nodes.push_back(Node(name));
        m_view->Clear();
        m_view->OnContentsNotification(Completed(nodes));
        m_view->ClearCalls();
        m_core.Clear();
        // Element i belongs to names[i], whatever place its cell took in the sorted view. Tests
        // use these objects to send notices about a node the view already holds.
        return nodes;
    }

    // A detail view 400 x 300 with rows 100 high.
    void DetailRows() {
        // Row i then spans 100 * i to 100 * i + 100, and three rows fit the visible height. The
        // areas and bottoms in the tests are counted from this.
        m_view->SetViewMode(zbViewModeDetail);
        m_view->SetUIObjectSize(XpSize(100, 100));
        m_view->SetVisibleViewRect(XpRect(0, 0, 400, 300));
    }

    // Declared before the view, which keeps a pointer to it: members are destroyed in reverse
    // order, so the core outlives the view in any case.
    zbtest::RecordingCore m_core;
    // Held by pointer so that a test can destroy the view halfway and look at what it leaves
    // behind.
    std::unique_ptr<zbtest::RecordingView> m_view;
};

TEST_F(ZbUIViewTest, NotificationsReachTheirHandlersByTypeAndValue) {
    struct Case {
        int type, value;
        std::string viewCalls;  // operations of the pure calls, in order
        std::string coreCalls;
    };
    // Every notice of the table carries a set with one file. Unknown types and values must
    // therefore be ignored on account of the type or value, not because there was nothing to show.
    const Case cases[] = {
        {zbNotifyEnumeration, zbEnumerationStarted, "", ""},
        {zbNotifyEnumeration, 3, "", ""},
        {zbNotifyEnumeration, zbEnumerationFailed, "Redraw ", ""},
        {zbNotifyEnumeration, 7, "", ""},
        {2, 1, "", ""},
        {4, 1, "", ""},
        {zbNotifyFolderGone, 1, "RestartEnumeration ", ""},
        {0, 1, "", ""},
        {9, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " value " + std::to_string(c.value));
        // Both recorders are emptied for each row, otherwise the calls of earlier rows would be
        // counted again.
        m_view->ClearCalls();
        m_core.Clear();
        m_view->OnContentsNotification(Notice(c.type, c.value, SetOf({Node("a.jpg")})));
        std::string viewCalls, coreCalls;
        for (const ViewCall& call : m_view->Calls()) viewCalls += call.operation + " ";
        for (const CoreCall& call : m_core.Calls()) coreCalls += call.operation + " ";
        EXPECT_EQ(c.viewCalls, viewCalls);
        EXPECT_EQ(c.coreCalls, coreCalls);
        EXPECT_TRUE(m_view->Cells().empty());
    }
    m_view->ClearCalls();
    // A null notification is accepted and leads to no call.
    m_view->OnContentsNotification(XpSharedPtr<ZbContentsNotification>());
    EXPECT_TRUE(m_view->Calls().empty());
}

TEST_F(ZbUIViewTest, CompletedEnumerationMakesSortedFileCellsAndAsksForAllTags) {
    DetailRows();
    m_view->SelectByName({});
    ShowFolder({"b.jpg", "sub/", "C.wjx", "a.tif"});
    // Gives the second enumeration a selection to drop: its a.tif is a new node of the same name,
    // and its cell must start unselected.
    m_view->SelectByName({"a.tif"});
    m_view->OnContentsNotification(Completed({Node("b.jpg"), Node("sub/"), Node("C.wjx"), Node("a.tif")}));

    // Names compare without regard to case: by bytes "C.wjx" would come first, as capitals sort
    // before small letters. The folder "sub/" gets no cell.
    EXPECT_EQ((Names{"a.tif", "b.jpg", "C.wjx"}), NamesOf(m_view->Cells()));
    EXPECT_TRUE(m_view->SelectedNames().empty());
    EXPECT_EQ("", m_view->CheckSelectionInvariants());
    const std::vector<CoreCall> requests = m_core.CallsOf("RequestData");
    ASSERT_EQ(1u, requests.size());
    // One request covers all file cells in display order, not one request per file and not just
    // the visible rows.
    EXPECT_EQ((Names{"a.tif", "b.jpg", "C.wjx"}), requests[0].names);
    EXPECT_EQ("{260,2}", Requests(requests[0].requests));
    EXPECT_TRUE(m_core.CallsOf("HurryUp").empty());
    EXPECT_EQ(3, m_view->GetUIObjectCount());

    // A folder holding only folders has no cells; its empty list still asks.
    m_core.Clear();
    m_view->OnContentsNotification(Completed({Node("x/"), Node("y/")}));
    EXPECT_TRUE(m_view->Cells().empty());
    EXPECT_EQ(0, m_view->GetUIObjectCount());
    ASSERT_EQ(1u, m_core.CallsOf("RequestData").size());
    EXPECT_TRUE(m_core.CallsOf("RequestData")[0].names.empty());
}

TEST_F(ZbUIViewTest, SortTogglesTheDirectionOfTheSameKeyAndStartsANewKeyAscending) {
    const std::vector<NodePtr> nodes = ShowFolder({"a.jpg", "b.jpg", "c.jpg"});
    // By size the order is b, c, a, which differs from the name order in both directions, so a
    // sort by the wrong key cannot pass.
    nodes[0]->SetFileSize(300);
    nodes[1]->SetFileSize(100);
    nodes[2]->SetFileSize(200);
    struct Step {
        int key;
        bool toggle;
        bool ascending;
        Names order;
    };
    // The steps build on each other, starting from names ascending. With the toggle, the current
    // key flips direction and a new key starts ascending. Without it the direction stays as it
    // was, even for a new key: the last step goes from size descending to name descending.
    const Step steps[] = {
        {zbColumnFileName, true, false, {"c.jpg", "b.jpg", "a.jpg"}},
        {zbColumnFileName, true, true, {"a.jpg", "b.jpg", "c.jpg"}},
        {zbColumnFileSize, true, true, {"b.jpg", "c.jpg", "a.jpg"}},
        {zbColumnFileSize, false, true, {"b.jpg", "c.jpg", "a.jpg"}},
        {zbColumnFileSize, true, false, {"a.jpg", "c.jpg", "b.jpg"}},
        {zbColumnFileName, false, false, {"c.jpg", "b.jpg", "a.jpg"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("key " + std::to_string(s.key) + (s.toggle ? " toggled" : ""));
        m_view->ClearCalls();
        m_view->Sort(s.key, s.toggle);
        EXPECT_EQ(s.ascending, m_view->IsAscendingOrder());
        EXPECT_EQ(s.key, m_view->GetSortKey());
        EXPECT_EQ(s.order, NamesOf(m_view->Cells()));
        // Exactly one redraw per sort, also for the fourth step, which leaves the order as it is.
        EXPECT_EQ(std::vector<int>{1}, Flags(m_view->CallsOf("Redraw")));
    }
}

TEST_F(ZbUIViewTest, TheSortKeyIsStoredWhenTheViewGoesAndReadByTheNextView) {
    m_view->Sort(zbColumnModificationDate, true);
    // The key is not yet looked for in the settings while the view lives; its destruction is what
    // stores it.
    m_view.reset();
    EXPECT_EQ(zbColumnModificationDate, ZbCoreSettings::GetInstance()->GetOrder());
    // Built after the first view has gone, so that its constructor finds the stored key.
    zbtest::RecordingView next(&m_core);
    EXPECT_EQ(zbColumnModificationDate, next.GetSortKey());
}

TEST_F(ZbUIViewTest, ThumbnailGridWrapsBeforeTheRightEdgeButKeepsTheFirstCellInRowOne) {
    // Size 100: cells 106 x 101 (106 * 3 / 4 + 12 + 10), gaps 22 x 15.
    m_view->SetViewMode(zbViewModeThumbnail);
    m_view->SetUIObjectSize(XpSize(100, 100));
    struct Case {
        int width;
        std::vector<XpRect> rects;
        int bottom;
    };
    // The second cell starts at 22 + 106 + 22 = 150 and ends at 256, which must be less than the
    // width: 257 holds two cells, 256 only one. The second row starts at 15 + 101 + 15 = 131 and
    // ends at 232, and one more gap gives the bottom of 247.
    const Case cases[] = {
        {300, {XpRect(22, 15, 128, 116), XpRect(150, 15, 256, 116), XpRect(22, 131, 128, 232)}, 247},
        {257, {XpRect(22, 15, 128, 116), XpRect(150, 15, 256, 116), XpRect(22, 131, 128, 232)}, 247},
        // 2 x 106 + 44: one cell per row.
        {256, {XpRect(22, 15, 128, 116), XpRect(22, 131, 128, 232), XpRect(22, 247, 128, 348)}, 363},
        // Narrower than one cell: the first still goes into row one.
        {100, {XpRect(22, 15, 128, 116), XpRect(22, 131, 128, 232), XpRect(22, 247, 128, 348)}, 363},
    };
    ShowFolder({"a.jpg", "b.jpg", "c.jpg"});
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        // Setting the visible area is enough to lay the cells out again. A height of 50 is below
        // every expected bottom, so the cells and not the visible area decide the pane's height.
        m_view->SetVisibleViewRect(XpRect(0, 0, c.width, 50));
        const std::vector<CellState> cells = m_view->Cells();
        ASSERT_EQ(3u, cells.size());
        for (size_t i = 0; i < cells.size(); ++i) EXPECT_RECT(c.rects[i], cells[i].bounds);
        EXPECT_RECT(XpRect(0, 0, c.width, c.bottom), m_view->GetViewRect());
    }

    // Hidden cells before the first raw one take no place, not even a row.
    ShowFolder({"a.jpg", "b.wjx", "c.wjx"});
    // The width is still 100 from the last case, so each raw file has a row to itself, and b.wjx
    // stands where the first cell of a folder would.
    m_view->SetShowOnlyRawFiles(true);
    const std::vector<CellState> cells = m_view->Cells();
    EXPECT_RECT(XpRect(), cells[0].bounds);
    EXPECT_RECT(XpRect(22, 15, 128, 116), cells[1].bounds);
    EXPECT_RECT(XpRect(22, 131, 128, 232), cells[2].bounds);
    EXPECT_EQ(2, m_view->GetUIObjectCount());
}

TEST_F(ZbUIViewTest, DetailAndReportRowsFollowTheirWidths) {
    ShowFolder({"a.jpg", "b.jpg", "c.jpg"});
    m_view->SetUIObjectSize(XpSize(80, 80));
    // Detail: the rows span what the cell layout gives for the visible width
    // less the scroller, at least what the cell's lines need.
    m_view->SetViewMode(zbViewModeDetail);
    for (int width : {1200, 900, 200}) {
        SCOPED_TRACE("detail width " + std::to_string(width));
        m_view->SetVisibleViewRect(XpRect(0, 0, width, 600));
        // The expected width comes from the same layout function the cells use, with 30 taken off
        // for the scroller.
        const int rowWidth = ZbUIObjectLayout::Layout(zbViewModeDetail, XpSize(width - 30, 80), 12, 100).w;
        // At 1200 and 900 the layout must give back the full visible width. At 200 the cell's own
        // minimum decides, so no fixed number is demanded there.
        EXPECT_EQ(width < 900 ? rowWidth : width, rowWidth);
        const std::vector<CellState> cells = m_view->Cells();
        for (int i = 0; i < 3; ++i) EXPECT_RECT(XpRect(0, 80 * i, rowWidth, 80 * i + 80), cells[i].bounds);
        // The pane is at least as high as the visible area.
        EXPECT_RECT(XpRect(0, 0, rowWidth, 600), m_view->GetViewRect());
    }
    // Now the rows are the higher part: 3 * 80 = 240 against 100 visible.
    m_view->SetVisibleViewRect(XpRect(0, 0, 1200, 100));
    EXPECT_EQ(240, m_view->GetViewRect().bottom);

    // Report: the rows span the pane's width as the header set it; a wider
    // visible area widens it, a narrower one does not.
    m_view->SetViewMode(zbViewModeReport);
    struct Case {
        int header, visible, rowWidth;
    };
    // The row width is the larger of header and visible width: 1500 over 1000, 1000 over 700, 300
    // over 200.
    for (const Case& c : {Case{1500, 1000, 1500}, Case{700, 1000, 1000}, Case{300, 200, 300}}) {
        SCOPED_TRACE("report header " + std::to_string(c.header) + " visible " + std::to_string(c.visible));
        // The header width has to be set again for each case and before the visible area. A layout
        // never narrows the pane, so the 1500 of the first case would otherwise remain and the
        // second could not come out at 1000.
        m_view->SetViewRect(XpRect(0, 0, c.header, 0));
        m_view->SetVisibleViewRect(XpRect(0, 0, c.visible, 100));
        const std::vector<CellState> cells = m_view->Cells();
        for (int i = 0; i < 3; ++i) EXPECT_RECT(XpRect(0, 80 * i, c.rowWidth, 80 * i + 80), cells[i].bounds);
        EXPECT_RECT(XpRect(0, 0, c.rowWidth, 240), m_view->GetViewRect());
    }
}

TEST_F(ZbUIViewTest, RawFilterHidesOtherFilesAndTakesThemOutOfTheSelection) {
    m_view->SetViewMode(zbViewModeThumbnail);
    m_view->SetUIObjectSize(XpSize(100, 100));
    m_view->SetVisibleViewRect(XpRect(0, 0, 600, 100));
    ShowFolder({"a.jpg", "b.tif"});
    m_view->SelectByName({"a.jpg"});

    // Neither file counts as raw, not even the TIFF, so the filter hides the whole folder. Both
    // cells stay in the list with empty bounds.
    m_view->SetShowOnlyRawFiles(true);
    for (const CellState& cell : m_view->Cells()) {
        EXPECT_TRUE(cell.bounds.IsEmpty()) << cell.name;
        EXPECT_FALSE(cell.selected) << cell.name;
    }
    EXPECT_TRUE(m_view->SelectedNames().empty());
    // The count covers shown cells only, unlike the cell list, which still has two entries.
    EXPECT_EQ(0, m_view->GetUIObjectCount());
    // No cell placed: 15 + 101 + 15, above the 100 visible.
    EXPECT_EQ(131, m_view->GetViewRect().bottom);
    // With 400 visible the visible area exceeds the 131 of the empty grid and sets the pane's
    // height.
    m_view->SetVisibleViewRect(XpRect(0, 0, 600, 400));
    EXPECT_EQ(400, m_view->GetViewRect().bottom);

    // The same value again changes nothing.
    m_view->ClearCalls();
    m_view->SetShowOnlyRawFiles(true);
    EXPECT_TRUE(m_view->Calls().empty());

    // A raw file stays selected; the filter off shows every file again.
    ShowFolder({"a.jpg", "b.wjx", "c.wj2"});
    // The filter is still on and a.jpg is hidden while it is named here, so after the relayout
    // only b.wjx may be left in the selection.
    m_view->SelectByName({"a.jpg", "b.wjx"});
    m_view->Relayout();
    EXPECT_EQ(Names{"b.wjx"}, m_view->SelectedNames());
    EXPECT_EQ(2, m_view->GetUIObjectCount());
    m_view->SetShowOnlyRawFiles(false);
    EXPECT_EQ(3, m_view->GetUIObjectCount());
    for (const CellState& cell : m_view->Cells()) EXPECT_FALSE(cell.bounds.IsEmpty()) << cell.name;
    EXPECT_EQ("", m_view->CheckSelectionInvariants());
}

TEST_F(ZbUIViewTest, RemovalTakesTheCellOfTheNodeFirstAndOtherwiseTheNameIgnoringCase) {
    DetailRows();
    struct Case {
        const char* what;
        Names folder;
        Names selected;
        int removedIndex;         // a node of the folder, or -1 for a new node
        std::string removedName;  // name of the new node
        Names cells;
        Names selection;
    };
    // In the first case a search by name ignoring case would meet "A.jpg" first and remove the
    // wrong file; the node itself has to decide. The third case sends a node the view has never
    // seen, so only the name can match. Without a match cells and selection stay, yet both redraws
    // still come.
    const Case cases[] = {
        {"the node's own cell", {"A.jpg", "a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, 1, "", {"A.jpg", "b.jpg"}, {"b.jpg"}},
        {"the node's own cell listed first", {"A.jpg", "a.jpg"}, {}, 0, "", {"a.jpg"}, {}},
        {"a name differing in case", {"Photo.JPG", "b.jpg"}, {"Photo.JPG"}, -1, "photo.jpg", {"b.jpg"}, {}},
        {"no match", {"a.jpg", "b.jpg"}, {"a.jpg"}, -1, "z.jpg", {"a.jpg", "b.jpg"}, {"a.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<NodePtr> nodes = ShowFolder(c.folder);
        m_view->SelectByName(c.selected);
        // The set orders by bytes: find the node by name.
        NodePtr removed = Node(c.removedName.empty() ? "unused.jpg" : c.removedName);
        // With an index the fresh node gives way to the folder's own object, since these cases are
        // about recognising the very same node.
        if (c.removedIndex >= 0)
            for (const NodePtr& node : nodes)
                if (std::string(node->GetName().c_str()) == c.folder[c.removedIndex]) removed = node;
        m_view->OnContentsNotification(Notice(zbNotifyRemoved, 1, SetOf({removed})));
        EXPECT_EQ(c.cells, NamesOf(m_view->Cells()));
        EXPECT_EQ(c.selection, m_view->SelectedNames());
        EXPECT_EQ("", m_view->CheckSelectionInvariants());
        // Relayout, then the removal's own redraw.
        EXPECT_EQ((std::vector<int>{1, 0}), Flags(m_view->CallsOf("Redraw")));
        // The rows close up after a removal, so the last one ends at the number of cells times
        // 100, for example 200 for two.
        EXPECT_EQ(static_cast<int>(c.cells.size()) * 100, m_view->Cells().back().bounds.bottom);
    }
}

TEST_F(ZbUIViewTest, AddedFilesTakeTheirPlaceInTheCurrentOrderWithoutARequest) {
    DetailRows();
    ShowFolder({"b.jpg", "d.jpg"});
    // Two files and a folder in one notice: the files are sorted in between the shown ones and the
    // folder gets no cell.
    m_view->OnContentsNotification(Notice(zbNotifyAdded, 1, SetOf({Node("c.jpg"), Node("a.jpg"), Node("e/")})));
    EXPECT_EQ((Names{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}), NamesOf(m_view->Cells()));
    EXPECT_EQ(300, m_view->Cells()[3].bounds.top);
    EXPECT_EQ(400, m_view->GetViewRect().bottom);
    // Unlike a completed enumeration, an addition sends nothing to the core by itself.
    EXPECT_TRUE(m_core.Calls().empty());

    // Every key and direction; sizes and dates as the files' names say (a
    // 2 is size 2 and day 2); a tie goes after the cells it ties with.
    struct Case {
        int key;
        bool ascending;
        Names shown, added, order;
    };
    // Digits in names compare as numbers, so IMG_9 comes before IMG_10, and img_1 sorts first
    // despite its small letters. In the size row t3 ties with s3 and goes behind it, as "b.jpg"
    // goes behind "B.jpg" in the names. The type row expects JPEG, TIFF, then WJX.
    const Case cases[] = {
        {zbColumnFileName, true, {"IMG_2.jpg", "IMG_10.jpg"}, {"IMG_9.jpg", "img_1.jpg", "IMG_11.jpg"},
         {"img_1.jpg", "IMG_2.jpg", "IMG_9.jpg", "IMG_10.jpg", "IMG_11.jpg"}},
        {zbColumnFileName, false, {"b.jpg", "d.jpg"}, {"e.jpg", "c.jpg", "a.jpg"},
         {"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}},
        {zbColumnFileName, true, {"a.jpg", "B.jpg"}, {"b.jpg"}, {"a.jpg", "B.jpg", "b.jpg"}},
        {zbColumnFileSize, true, {"s1.jpg", "s3.jpg"}, {"t2.jpg", "t4.jpg", "t0.jpg", "t3.jpg"},
         {"t0.jpg", "s1.jpg", "t2.jpg", "s3.jpg", "t3.jpg", "t4.jpg"}},
        {zbColumnModificationDate, false, {"s1.jpg", "s3.jpg"}, {"t2.jpg", "t4.jpg"},
         {"t4.jpg", "s3.jpg", "t2.jpg", "s1.jpg"}},
        {zbColumnFileType, true, {"a.jpg", "c.wjx"}, {"b.tif"}, {"a.jpg", "b.tif", "c.wjx"}},
    };
    auto nodeOf = [](const std::string& name) {
        const NodePtr node = Node(name);
        // Only a digit as second character counts. In "b.jpg" the dot gives -2 and in "IMG_2.jpg"
        // the M gives 29, so those nodes keep their size and date untouched.
        const int digit = name[1] - '0';
        if (digit >= 0 && digit <= 9) {
            node->SetFileSize(digit);
            // The digit is added to 1 because a month has no day 0; t0 gets the first of January
            // and t4 the fifth, in the same order as the sizes.
            node->SetModificationTime(XpDateTime(2020, 1, 1 + digit, 0, 0, 0));
        }
        return node;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + (c.ascending ? " ascending" : " descending"));
        std::vector<NodePtr> shown;
        for (const std::string& name : c.shown) shown.push_back(nodeOf(name));
        m_view->Clear();
        m_view->OnContentsNotification(Completed(shown));
        m_view->Sort(c.key, false);
        // The first call has made this the current key, so a second one with the toggle only turns
        // the direction. That is needed for the descending rows, as Clear went back to ascending.
        if (m_view->IsAscendingOrder() != c.ascending) m_view->Sort(c.key, true);
        ASSERT_EQ(c.ascending, m_view->IsAscendingOrder());
        // Each file is placed among the ones added before it, so the insertion must keep the list
        // sorted every time.
        for (const std::string& name : c.added)  // one report each, as the watcher sends them
            m_view->OnContentsNotification(Notice(zbNotifyAdded, 1, SetOf({nodeOf(name)})));
        EXPECT_EQ(c.order, NamesOf(m_view->Cells()));
        EXPECT_EQ("", m_view->CheckSelectionInvariants());
    }
    m_view->Clear();
    m_core.Clear();
    // Empty sets are passed over.
    m_view->ClearCalls();
    m_view->OnContentsNotification(Notice(zbNotifyAdded, 1, SetOf({})));
    // A missing set is treated like an empty one.
    m_view->OnContentsNotification(Notice(zbNotifyRemoved, 1, ZbContentsSetPtr()));
    m_view->OnContentsNotification(Notice(zbNotifyChanged, 1, SetOf({})));
    EXPECT_TRUE(m_view->Calls().empty());
    EXPECT_TRUE(m_core.Calls().empty());
}

TEST_F(ZbUIViewTest, VisibleCellsAskForTheirDataAndCellsLeavingDropTheirLargeImage) {
    DetailRows();
    const std::vector<NodePtr> nodes = ShowFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    // Every node gets an image up front, so the checks below can tell whose image was dropped.
    for (const NodePtr& node : nodes) node->SetLargeImage(XpSharedPtr<XpPixmapBase>(new XpPixmapRGBA8));

    // Rows 0-100, ..., 400-500: an area from 150 to 250 meets b and c.
    m_view->UpdateVisibleUIObjects(XpRect(0, 150, 400, 250));
    std::vector<CoreCall> calls = m_core.Calls();
    // No cell was visible before, so nothing has to be cancelled and the request comes first.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("RequestData", calls[0].operation);
    EXPECT_EQ((Names{"b.jpg", "c.jpg"}), calls[0].names);
    EXPECT_EQ(kVisibleRequests, Requests(calls[0].requests));
    EXPECT_EQ("HurryUp", calls[1].operation);
    EXPECT_EQ((Names{"b.jpg", "c.jpg"}), calls[1].names);

    // Scrolled to c and d: b leaves, its large-image read is cancelled and
    // its image dropped; c stays and keeps its image.
    m_core.Clear();
    m_view->UpdateVisibleUIObjects(XpRect(0, 200, 400, 400));
    calls = m_core.Calls();
    ASSERT_EQ(3u, calls.size());
    // Cancelling comes before the new request, and it names only the cell that left and only its
    // large-image command.
    EXPECT_EQ("CancelCommands", calls[0].operation);
    EXPECT_EQ(Names{"b.jpg"}, calls[0].names);
    EXPECT_EQ(std::vector<int>{zbCommandReadLargeImage}, calls[0].types);
    EXPECT_EQ((Names{"c.jpg", "d.jpg"}), calls[1].names);
    EXPECT_EQ(nullptr, nodes[1]->GetLargeImage().get());
    EXPECT_NE(nullptr, nodes[2]->GetLargeImage().get());
    // Cell a was never visible and so never left: leaving the view drops an image, merely being
    // off screen does not.
    EXPECT_NE(nullptr, nodes[0]->GetLargeImage().get());

    // Nothing visible: the request still goes out, empty, and nothing is
    // hurried.
    m_core.Clear();
    m_view->UpdateVisibleUIObjects(XpRect(0, 600, 400, 900));
    // The last row ends at 500, so nothing meets 600 to 900. Both c and d leave, with one cancel
    // call each.
    EXPECT_EQ(2u, m_core.CallsOf("CancelCommands").size());
    ASSERT_EQ(1u, m_core.CallsOf("RequestData").size());
    EXPECT_TRUE(m_core.CallsOf("RequestData")[0].names.empty());
    // The core gets an empty list here, not a null one.
    EXPECT_FALSE(m_core.CallsOf("RequestData")[0].nullList);
    EXPECT_EQ(kVisibleRequests, Requests(m_core.CallsOf("RequestData")[0].requests));
    EXPECT_TRUE(m_core.CallsOf("HurryUp").empty());

    // An area that only touches a row's edge does not make it visible.
    m_core.Clear();
    // Row a ends at 100 and row c starts at 200; both only share an edge with the area, which
    // leaves b alone.
    m_view->UpdateVisibleUIObjects(XpRect(0, 100, 400, 200));
    EXPECT_EQ(Names{"b.jpg"}, m_core.CallsOf("RequestData")[0].names);
}

TEST_F(ZbUIViewTest, ChangedVisibleCellIsAskedAgainWithoutCancellingIt) {
    DetailRows();
    const std::vector<NodePtr> nodes = ShowFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    // Makes a and b the cells known as visible. The later area of 100 to 400 meets b, c and d, so
    // the only cell to leave is a.
    m_view->UpdateVisibleUIObjects(XpRect(0, 0, 300, 200));
    m_core.Clear();
    m_view->ScrollToY(100);  // visible area 100-400 from here on

    m_view->OnContentsNotification(Notice(zbNotifyChanged, 1, SetOf({nodes[1]})));
    const std::vector<CoreCall> calls = m_core.Calls();
    // a left the view and is cancelled; b, visible before and after, is not.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("CancelCommands", calls[0].operation);
    EXPECT_EQ(Names{"a.jpg"}, calls[0].names);
    // The whole visible list is asked for again, not just the changed cell, which brings in c and
    // d as well.
    EXPECT_EQ((Names{"b.jpg", "c.jpg", "d.jpg"}), calls[1].names);
    EXPECT_EQ("HurryUp", calls[2].operation);
}

TEST_F(ZbUIViewTest, ChangedCellForgetsItsPlacedTexts) {
    DetailRows();
    const std::vector<NodePtr> nodes = ShowFolder({"a.jpg", "b.jpg"});
    const XpRect where(0, 0, 10, 10);
    // Both cells get the same text, so that the second one shows the change was confined to the
    // cell of the changed node.
    for (size_t i = 0; i < 2; ++i) m_view->CellAt(i)->SetPlacedString(zbColumnFileName, "x", where, XpSize(5, 5));
    m_view->OnContentsNotification(Notice(zbNotifyChanged, 1, SetOf({nodes[0]})));
    XpString text;
    // Asked with the column and rectangle it was stored under, so a miss can only mean that the
    // text was forgotten.
    EXPECT_FALSE(m_view->CellAt(0)->GetPlacedString(text, zbColumnFileName, where));
    EXPECT_TRUE(m_view->CellAt(1)->GetPlacedString(text, zbColumnFileName, where));
}

TEST_F(ZbUIViewTest, ArrivingDataRedrawsOnlyAVisibleCellOfAKindTheModeShows) {
    DetailRows();
    const std::vector<NodePtr> nodes = ShowFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    m_view->UpdateVisibleUIObjects(XpRect(0, 0, 400, 300));  // a, b, c
    // The order matters: element i here belongs to column i of the redraw table below.
    const int codes[] = {zbCommandReadFileInfo,  zbCommandReadThumbnail,  zbCommandReadTiffTag,
                         zbCommandReadLargeImage, zbCommandCreateHistogram, zbCommandSaveDiskCache};
    // Per mode, which of the codes above redraw.
    struct Case {
        int mode;
        std::vector<bool> redraws;
    };
    // Thumbnails react to the thumbnail and the large image, the report also to TIFF tags, and the
    // detail mode to every code, including the histogram and the disk cache.
    const Case cases[] = {
        {zbViewModeThumbnail, {false, true, false, true, false, false}},
        {zbViewModeDetail, {true, true, true, true, true, true}},
        {zbViewModeReport, {false, true, true, true, false, false}},
    };
    for (const Case& c : cases) {
        // Switching modes relayouts; keep the visible list as it was.
        m_view->SetViewMode(c.mode);
        m_view->SetUIObjectSize(XpSize(100, 100));
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + " code " + std::to_string(codes[i]));
            m_view->ClearCalls();
            // Arriving data names its node directly and has no set.
            m_view->OnContentsNotification(Notice(zbNotifyDataArrived, 1, ZbContentsSetPtr(), codes[i], nodes[1]));
            EXPECT_EQ(c.redraws[i] ? std::vector<int>{0} : std::vector<int>{}, Flags(m_view->CallsOf("Redraw")));
            // A cell off screen never redraws.
            m_view->ClearCalls();
            // Visibility is judged by the list of the last update, not by current bounds. In
            // thumbnail mode e lies at 150, 131 to 256, 232, inside the 400 x 300 area, and still
            // must not redraw because it is not in that list.
            m_view->OnContentsNotification(Notice(zbNotifyDataArrived, 1, ZbContentsSetPtr(), codes[i], nodes[4]));
            EXPECT_TRUE(m_view->Calls().empty());
        }
    }
}

TEST_F(ZbUIViewTest, UnreadableFolderPostsOneErrorPromptOtherFailuresNone) {
    DetailRows();
    ShowFolder({"a.wjx", "b.jpg"});
    m_view->SetShowOnlyRawFiles(true);
    ASSERT_EQ(1, m_view->GetUIObjectCount());
    struct Case {
        int code;
        int prompts;
    };
    // Of the three failures only 0x8108 tells the user anything. The other error and the aborted
    // enumeration just reset the count and redraw.
    for (const Case& c : {Case{0x8108, 1}, Case{0x8401, 0}, Case{zbEnumerationAbortedCode, 0}}) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        m_recorder.Clear();
        m_view->ClearCalls();
        m_view->OnContentsNotification(
            Notice(zbNotifyEnumeration, zbEnumerationFailed, ZbContentsSetPtr(), c.code));
        // The prompt is posted and not raised on the spot, so the records are read only after both
        // drains have succeeded.
        ASSERT_TRUE(zftest::Drain(m_recorder));
        ASSERT_TRUE(zftest::Drain(m_recorder, true));
        const std::vector<zftest::Record> prompts = m_recorder.Of(zfKindError, zfOperationBrowserFolderUnreadable);
        ASSERT_EQ(static_cast<size_t>(c.prompts), prompts.size());
        // Compares against all records, so no message of another kind may slip out either.
        EXPECT_EQ(static_cast<size_t>(c.prompts), m_recorder.All().size());
        if (c.prompts) {
            EXPECT_EQ("Errors/MakeFolder/CantAccess", prompts[0].message);
            EXPECT_EQ(nullptr, prompts[0].document);
        }
        // The raw count goes to 0; the cells stay.
        EXPECT_EQ(0, m_view->GetUIObjectCount());
        EXPECT_EQ(2u, m_view->Cells().size());
        EXPECT_EQ(std::vector<int>{1}, Flags(m_view->CallsOf("Redraw")));
        // Lays the cells out again, which brings the raw count back to 1, so the next case can see
        // it drop to 0.
        m_view->Relayout();
    }
}

TEST_F(ZbUIViewTest, ClearDropsCellsScrollsHomeAndForgetsColumnExtents) {
    DetailRows();
    ShowFolder({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    m_view->SelectByName({"a.jpg"});
    m_view->ScrollToY(100);
    // The extents belong to the layout class and not to the view. One is set for the shown mode
    // and one for another, as Clear must reset both.
    ZbUIObjectLayout::SetColumnExtent(zbViewModeDetail, 2, XpSize(70, 12));
    ZbUIObjectLayout::SetColumnExtent(zbViewModeReport, 5, XpSize(90, 12));
    // The toggle turns the order to descending, which makes Clear's return to ascending visible.
    m_view->Sort(zbColumnFileName, true);
    ASSERT_FALSE(m_view->IsAscendingOrder());
    m_view->ClearCalls();

    m_view->Clear();
    EXPECT_TRUE(m_view->Cells().empty());
    EXPECT_TRUE(m_view->SelectedNames().empty());
    EXPECT_TRUE(m_view->IsAscendingOrder());
    EXPECT_EQ(zbColumnFileName, m_view->GetSortKey());
    EXPECT_EQ(0, ZbUIObjectLayout::GetColumnExtent(zbViewModeDetail, 2).w);
    EXPECT_EQ(0, ZbUIObjectLayout::GetColumnExtent(zbViewModeReport, 5).w);
    const std::vector<ViewCall> calls = m_view->Calls();
    // Just the two scroll calls, vertical first, and no redraw among them.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("ScrollToY", calls[0].operation);
    EXPECT_EQ("ScrollToX", calls[1].operation);
    // The pane keeps its extent until the next layout; nothing is redrawn.
    EXPECT_EQ(400, m_view->GetViewRect().bottom);
    m_core.Clear();
    // Had any of the dropped cells stayed in the visible list, this update would cancel their
    // commands.
    m_view->UpdateVisibleUIObjects(XpRect(0, 0, 400, 300));
    EXPECT_TRUE(m_core.CallsOf("CancelCommands").empty());
}

// The delivery thread streams what a folder's enumeration, its watcher and
// its data workers post while the main thread scrolls, resizes, switches
// mode and filter, sorts and draws with the pane's one-second lock.
using ZbUIViewStress = ZbUIViewTest;

// Runs on the same fixture under a suite name of its own, so it can be selected or left out
// separately.
TEST_F(ZbUIViewStress, DeliveryAgainstTheMainThread) {
    // The run itself takes 1.5 seconds, so this limit is only reached when the threads block each
    // other.
    xptest::Watchdog watchdog(std::chrono::seconds(120), "view model stress");
    std::vector<NodePtr> files;
    // Every third file is raw, so switching the filter always has something to hide and something
    // to leave.
    for (int i = 0; i < 40; ++i)
        files.push_back(Node("f" + std::to_string(i) + (i % 3 == 0 ? ".wjx" : ".jpg")));
    m_view->SetVisibleViewRect(XpRect(0, 0, 500, 300));
    m_view->SetUIObjectSize(XpSize(60, 60));
    std::atomic<long> draws{0}, skipped{0};

    xptest::StressRunner runner(std::chrono::milliseconds(1500));
    runner.Add([&](long round) {
        // Since 7 and 6 have no common factor, each kind of notice meets every value of first
        // within 42 rounds. The highest index used is 6 + 3 = 9, well inside the 40 files.
        const size_t first = static_cast<size_t>(round % 7);
        switch (round % 6) {
        // Sends the full list again, which brings back the files that removals took out and keeps
        // the view from running empty.
        case 0: m_view->OnContentsNotification(Completed(files)); break;
        case 1: m_view->OnContentsNotification(Notice(zbNotifyAdded, 1, SetOf({files[first], Node("new.wjx")}))); break;
        case 2: m_view->OnContentsNotification(Notice(zbNotifyRemoved, 1, SetOf({files[first + 3]}))); break;
        case 3: m_view->OnContentsNotification(Notice(zbNotifyChanged, 1, SetOf({files[first + 1]}))); break;
        case 4:
            m_view->OnContentsNotification(
                Notice(zbNotifyDataArrived, 1, ZbContentsSetPtr(), zbCommandReadThumbnail, files[first]));
            break;
        default:
            // This code is one that raises no prompt, so the run does not pile up messages.
            m_view->OnContentsNotification(Notice(zbNotifyEnumeration, zbEnumerationFailed, ZbContentsSetPtr(), 0x8401));
            break;
        }
    });
    // Drawing comes first: under load a worker may get only a few rounds.
    runner.Add([&](long round) {
        switch (round % 8) {
        case 0:
            // A draw that reports false is counted and not failed, because the lock is only waited
            // for a limited time.
            if (m_view->Draw())
                ++draws;
            else
                ++skipped;
            m_view->GetUIObjectCount();
            break;
        case 1: m_view->ScrollToY(static_cast<int>(round % 500)); break;
        case 2: m_view->SetVisibleViewRect(XpRect(0, 0, 300 + static_cast<int>(round % 400), 300)); break;
        // round / 8 counts the passes through this switch and so walks through all three modes.
        // The round itself would not do for the alternating cases: in case 4 it is even every
        // time, and the filter would never change.
        case 3: m_view->SetViewMode(static_cast<int>(round / 8 % 3)); break;
        case 4: m_view->SetShowOnlyRawFiles(round / 8 % 2 == 0); break;
        case 5: m_view->Sort(round / 8 % 2 ? zbColumnFileName : zbColumnFileSize, true); break;
        case 6: m_view->SelectByName({"f1.jpg", "f3.wjx", "f6.wjx"}); break;
        default: {
            XpRect visible = m_view->GetVisibleViewRect();
            // The visible area does not include the scroll position, while cell bounds count from
            // the top of the pane. Scrolled to 120, an area from 0 to 300 becomes 120 to 420.
            visible.Offset(0, m_view->GetScrollY());
            m_view->UpdateVisibleUIObjects(visible);
            break;
        }
        }
    });
    runner.Run();

    EXPECT_EQ("", m_view->CheckSelectionInvariants());
    // Asks only that drawing was tried; how many draws got through depends on the load.
    EXPECT_GT(draws.load() + skipped.load(), 0);
    // A last relayout leaves every shown cell placed, hidden ones empty.
    m_view->Relayout();
    // Which value the filter ended on depends on where the run stopped, so it is read from the
    // view.
    const bool rawOnly = m_view->GetShowOnlyRawFiles();
    for (const CellState& cell : m_view->Cells()) {
        // Enough to tell raw files here, as this run uses no names but .wjx and .jpg.
        const bool raw = cell.name.find(".wjx") != std::string::npos;
        EXPECT_EQ(rawOnly && !raw, cell.bounds.IsEmpty()) << cell.name;
    }
}

} // namespace
