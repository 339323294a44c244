// ZbUIObjectLayout: the geometry of one browser cell in each view mode
// (thumbnail, detail, report) and, per mode, the columns a cell shows with
// a label and a value rectangle each. Every cell of a mode has the same
// geometry, relative to the cell's top-left corner (y grows downwards;
// right and bottom exclusive); the cells move it to their own place. The
// geometry always describes the mode of the last Layout.
//
// One instance exists per process, reached through the static operations.
// Initialize fills the column lists (the report's from ZbCoreSettings) and
// Finish stores the report columns back. Whenever the report column list
// changes, the layout passes it on to ZbSetReportColumnIds, the copy the
// browser's workers read for the nodes' tag values. The view model lays out
// on the main thread while other threads read the layout, so every
// operation takes the layout's own lock and hands out copies. Nothing
// outside the layout is called with that lock held (titles are looked up
// without it) but the report column list's setter, whose lock is a leaf.
//
// Per mode the column ids, extents, label rectangles and value rectangles
// hold one entry per column. A mode outside 0 to 2 gives empty lists, empty
// rectangles and 0 x 0 extents and changes nothing; an index at or above a
// mode's column count (or negative) does the same.
#pragma once

#include <map>
#include <vector>

#include "XpGeometry.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZbViewTypes.h"

class ZbUIObjectLayout {
public:
    // Column lists of every mode, replacing what they held: thumbnail the
    // file name; detail file name, date taken, F-number, shutter speed, ISO,
    // exposure bias and model; report the ids of
    // ZbCoreSettings::GetReportColumns with value rectangles from left 10 to
    // the width less 10 (the margins the report header keeps), so that
    // Finish stores the same widths until the header sets the real ones.
    // Extents become 0 x 0 and label rectangles empty.
    static void Initialize();
    // Stores the report ids with widths of the value rectangles' widths + 20
    // (ZbCoreSettings::SetReportColumns). May run more than once.
    static void Finish();

    // Lays a cell of `cellSize` out for `mode` with text lines `lineHeight`
    // high; `tagNameWidth` is the label width of the detail mode. Returns
    // the cell size after the layout (the detail mode widens the cell to
    // what its lines need). A mode outside 0 to 2 only stores the size.
    static XpSize Layout(int mode, const XpSize& cellSize, int lineHeight, int tagNameWidth);

    // Copies of a mode's column ids and value rectangles.
    static std::vector<int> GetColumnIds(int mode);
    static std::vector<XpRect> GetColumnRects(int mode);
    // Replaces the mode's column ids; a new count resizes its extents, label
    // and value rectangles (kept entries stay, new ones are empty).
    static void SetColumnIds(int mode, const std::vector<int>& ids);
    // Replaces the mode's value rectangles, fitted to its column count
    // (extra rectangles are dropped, missing ones empty): set the ids first.
    static void SetColumnRects(int mode, const std::vector<XpRect>& rects);

    // The column's title in the application's strings ("FileBrowser/<id>");
    // empty for the image column (0) and for an id without a text. A text
    // found is kept and served from then on; an empty one is looked up
    // again next time.
    static XpString GetColumnTitle(int columnId);

    // The largest text size drawn in a column so far (recorded by the view).
    static XpSize GetColumnExtent(int mode, int index);
    static void SetColumnExtent(int mode, int index, const XpSize& extent);
    // Where column `index` of the mode draws its label and its value.
    static XpRect GetColumnLabelRect(int mode, int index);
    static XpRect GetColumnRect(int mode, int index);

    // The lowest cell height at which the detail layout has room for every
    // line of the detail view's columns with text lines of this height.
    static int GetDetailHeightForAllLines(int lineHeight);

    // Geometry of the last Layout, relative to a cell's top-left corner.
    static XpSize GetCellSize();
    static XpRect GetImageRect();
    // The thumbnail layout's copy of the image rectangle; nothing draws it.
    static XpRect GetSecondImageRect();
    // The histogram (detail mode; empty in the others).
    static XpRect GetHistogramRect();
    // The framed information area right of the image (detail mode).
    static XpRect GetFrameRect();

    virtual ~ZbUIObjectLayout() = default;
    ZbUIObjectLayout(const ZbUIObjectLayout&) = delete;
    ZbUIObjectLayout& operator=(const ZbUIObjectLayout&) = delete;

protected:
    ZbUIObjectLayout() = default;

    // The steps behind the static operations; each takes the lock itself.
    virtual XpSize DoLayout(int mode, const XpSize& cellSize, int lineHeight, int tagNameWidth);
    virtual std::vector<XpRect> DoGetColumnRects(int mode);
    virtual XpString DoGetColumnTitle(int columnId);
    virtual void DoSetColumnIds(int mode, const std::vector<int>& ids);
    virtual void DoSetColumnRects(int mode, const std::vector<XpRect>& rects);
    // The three layouts, run by DoLayout with the lock held, on the cell
    // size and line height it stored.
    virtual void DoLayoutThumbnail();
    virtual void DoLayoutDetail(int tagNameWidth);
    virtual void DoLayoutReport();

private:
    static ZbUIObjectLayout& Instance();
    static bool IsMode(int mode) { return mode >= 0 && mode < zbViewModeCount; }
    // Brings the mode's extents and rectangles to its column count; lock held.
    void FitColumnsLocked(int mode);
    // A copy of a member, or of entry `index` of a mode's list (T() when the
    // mode or index is out of range), taken under the lock.
    template <class T>
    static T CopyOf(T ZbUIObjectLayout::*member);
    template <class T>
    static T EntryOf(std::vector<T> (ZbUIObjectLayout::*lists)[zbViewModeCount], int mode, int index);

    XpCriticalSection m_cs;  // guards everything below
    XpSize m_cellSize;
    XpRect m_imageRect;
    XpRect m_secondImageRect;
    XpRect m_histogramRect;
    XpRect m_frameRect;
    std::vector<int> m_columnIds[zbViewModeCount];
    std::vector<XpSize> m_columnExtents[zbViewModeCount];
    std::map<int, XpString> m_columnTitles;
    std::vector<XpRect> m_labelRects[zbViewModeCount];
    std::vector<XpRect> m_valueRects[zbViewModeCount];
    int m_lineHeight = 0;
};
