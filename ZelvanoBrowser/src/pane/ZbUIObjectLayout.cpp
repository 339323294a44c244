// The browser's cell layout: the per-mode column lists, the three cell
// layouts (thumbnail, detail, report) and the column-title cache.
#include "ZbUIObjectLayout.h"

#include <algorithm>
#include <iterator>

#include "ZbCoreSettings.h"
#include "ZfApplication.h"

namespace {

// The margins the report header keeps on each side of a column's text.
constexpr int kReportColumnMargin = 10;

// Thumbnail mode: the image box's inset and the text line's lowest bottom
// above the cell's bottom edge.
constexpr int kThumbnailInset = 3;
constexpr int kThumbnailTextBottomGap = 2;

// Detail mode: margins around image and frame, inset of the histogram and
// the lines inside the frame, the histogram's 228:168 shape, the gaps
// between histogram, label and value, the value width and the line gap.
constexpr int kDetailMargin = 15;
constexpr int kDetailInnerInset = 10;
constexpr int kDetailHistogramWidth = 228;
constexpr int kDetailHistogramHeight = 168;
constexpr int kDetailLabelGap = 21;
constexpr int kDetailValueGap = 20;
constexpr int kDetailValueWidth = 140;
constexpr int kDetailLineGap = 5;

// Report mode: the image box is widened by 2 pixels on each side of its
// column and narrowed by 1/14 of the row height at top and bottom.
constexpr int kReportImageWiden = 2;
constexpr int kReportImageInsetDivisor = 14;

const int kThumbnailColumns[] = {zbColumnFileName};
const int kDetailColumns[] = {zbColumnFileName,     zbColumnDateTimeOriginal, zbColumnFNumber, zbColumnShutterSpeed,
                              zbColumnIsoSpeed,     zbColumnExposureBias,     zbColumnModel};

} // namespace

ZbUIObjectLayout& ZbUIObjectLayout::Instance() {
    static ZbUIObjectLayout instance;
    return instance;
}

// ---- static operations ----

void ZbUIObjectLayout::Initialize() {
    std::vector<int> reportIds, reportWidths;
    ZbCoreSettings::GetInstance()->GetReportColumns(reportIds, reportWidths);

    ZbUIObjectLayout& layout = Instance();
    XpSingleLock lock(&layout.m_cs);
    layout.m_columnIds[zbViewModeThumbnail].assign(std::begin(kThumbnailColumns), std::end(kThumbnailColumns));
    layout.m_columnIds[zbViewModeDetail].assign(std::begin(kDetailColumns), std::end(kDetailColumns));
    layout.m_columnIds[zbViewModeReport] = reportIds;
    ZbSetReportColumnIds(reportIds);
    for (int mode = 0; mode < zbViewModeCount; ++mode) {
        const size_t count = layout.m_columnIds[mode].size();
        layout.m_columnExtents[mode].assign(count, XpSize());
        layout.m_labelRects[mode].assign(count, XpRect());
        layout.m_valueRects[mode].assign(count, XpRect());
    }
    std::vector<XpRect>& report = layout.m_valueRects[zbViewModeReport];
    for (size_t i = 0; i < report.size(); ++i)
        report[i] = XpRect(kReportColumnMargin, 0, reportWidths[i] - kReportColumnMargin, 0);
}

void ZbUIObjectLayout::Finish() {
    std::vector<int> ids, widths;
    {
        ZbUIObjectLayout& layout = Instance();
        XpSingleLock lock(&layout.m_cs);
        ids = layout.m_columnIds[zbViewModeReport];
        for (const XpRect& rect : layout.m_valueRects[zbViewModeReport])
            widths.push_back(rect.Width() + 2 * kReportColumnMargin);
    }
    ZbCoreSettings::GetInstance()->SetReportColumns(ids, widths);
}

XpSize ZbUIObjectLayout::Layout(int mode, const XpSize& cellSize, int lineHeight, int tagNameWidth) {
    return Instance().DoLayout(mode, cellSize, lineHeight, tagNameWidth);
}

std::vector<int> ZbUIObjectLayout::GetColumnIds(int mode) {
    if (!IsMode(mode)) return std::vector<int>();
    ZbUIObjectLayout& layout = Instance();
    XpSingleLock lock(&layout.m_cs);
    return layout.m_columnIds[mode];
}

std::vector<XpRect> ZbUIObjectLayout::GetColumnRects(int mode) { return Instance().DoGetColumnRects(mode); }

void ZbUIObjectLayout::SetColumnIds(int mode, const std::vector<int>& ids) { Instance().DoSetColumnIds(mode, ids); }

void ZbUIObjectLayout::SetColumnRects(int mode, const std::vector<XpRect>& rects) {
    Instance().DoSetColumnRects(mode, rects);
}

XpString ZbUIObjectLayout::GetColumnTitle(int columnId) { return Instance().DoGetColumnTitle(columnId); }

XpSize ZbUIObjectLayout::GetColumnExtent(int mode, int index) {
    return EntryOf(&ZbUIObjectLayout::m_columnExtents, mode, index);
}

void ZbUIObjectLayout::SetColumnExtent(int mode, int index, const XpSize& extent) {
    if (!IsMode(mode) || index < 0) return;
    ZbUIObjectLayout& layout = Instance();
    XpSingleLock lock(&layout.m_cs);
    std::vector<XpSize>& extents = layout.m_columnExtents[mode];
    if (static_cast<size_t>(index) < extents.size()) extents[index] = extent;
}

XpRect ZbUIObjectLayout::GetColumnLabelRect(int mode, int index) {
    return EntryOf(&ZbUIObjectLayout::m_labelRects, mode, index);
}

XpRect ZbUIObjectLayout::GetColumnRect(int mode, int index) {
    return EntryOf(&ZbUIObjectLayout::m_valueRects, mode, index);
}

XpSize ZbUIObjectLayout::GetCellSize() { return CopyOf(&ZbUIObjectLayout::m_cellSize); }
XpRect ZbUIObjectLayout::GetImageRect() { return CopyOf(&ZbUIObjectLayout::m_imageRect); }
XpRect ZbUIObjectLayout::GetSecondImageRect() { return CopyOf(&ZbUIObjectLayout::m_secondImageRect); }
XpRect ZbUIObjectLayout::GetHistogramRect() { return CopyOf(&ZbUIObjectLayout::m_histogramRect); }
XpRect ZbUIObjectLayout::GetFrameRect() { return CopyOf(&ZbUIObjectLayout::m_frameRect); }

int ZbUIObjectLayout::GetDetailHeightForAllLines(int lineHeight) {
    // Before Initialize, the columns it gives the detail view.
    size_t count = GetColumnIds(zbViewModeDetail).size();
    if (count == 0) count = std::size(kDetailColumns);
    const int lines = static_cast<int>(count);
    // The lines run from the inner top down to the inner bottom, as
    // DoLayoutDetail places them.
    const int text = lines > 0 ? lines * lineHeight + (lines - 1) * kDetailLineGap : 0;
    return 2 * (kDetailMargin + kDetailInnerInset) + text;
}

template <class T>
T ZbUIObjectLayout::CopyOf(T ZbUIObjectLayout::*member) {
    ZbUIObjectLayout& layout = Instance();
    XpSingleLock lock(&layout.m_cs);
    return layout.*member;
}

template <class T>
T ZbUIObjectLayout::EntryOf(std::vector<T> (ZbUIObjectLayout::*lists)[zbViewModeCount], int mode, int index) {
    if (!IsMode(mode) || index < 0) return T();
    ZbUIObjectLayout& layout = Instance();
    XpSingleLock lock(&layout.m_cs);
    const std::vector<T>& list = (layout.*lists)[mode];
    return static_cast<size_t>(index) < list.size() ? list[index] : T();
}

// ---- the steps ----

XpSize ZbUIObjectLayout::DoLayout(int mode, const XpSize& cellSize, int lineHeight, int tagNameWidth) {
    XpSingleLock lock(&m_cs);
    m_cellSize = cellSize;
    m_lineHeight = lineHeight;
    switch (mode) {
    case zbViewModeThumbnail: DoLayoutThumbnail(); break;
    case zbViewModeDetail: DoLayoutDetail(tagNameWidth); break;
    case zbViewModeReport: DoLayoutReport(); break;
    default: break;
    }
    return m_cellSize;
}

std::vector<XpRect> ZbUIObjectLayout::DoGetColumnRects(int mode) {
    if (!IsMode(mode)) return std::vector<XpRect>();
    XpSingleLock lock(&m_cs);
    return m_valueRects[mode];
}

XpString ZbUIObjectLayout::DoGetColumnTitle(int columnId) {
    if (columnId == zbColumnImage) return XpString();
    {
        XpSingleLock lock(&m_cs);
        std::map<int, XpString>::const_iterator cached = m_columnTitles.find(columnId);
        if (cached != m_columnTitles.end()) return cached->second;
    }
    // Looked up without the lock: the strings manager is outside the layout.
    XpString key;
    key.Format("%s/%d", "FileBrowser", columnId);
    XpString title = ZfGetString(key);
    if (!title.IsEmpty()) {
        XpSingleLock lock(&m_cs);
        // A title another thread stored meanwhile stays; both came from the
        // same strings.
        m_columnTitles.insert(std::make_pair(columnId, title));
    }
    return title;
}

void ZbUIObjectLayout::DoSetColumnIds(int mode, const std::vector<int>& ids) {
    if (!IsMode(mode)) return;
    XpSingleLock lock(&m_cs);
    m_columnIds[mode] = ids;
    if (mode == zbViewModeReport) ZbSetReportColumnIds(ids);
    FitColumnsLocked(mode);
}

void ZbUIObjectLayout::DoSetColumnRects(int mode, const std::vector<XpRect>& rects) {
    if (!IsMode(mode)) return;
    XpSingleLock lock(&m_cs);
    m_valueRects[mode] = rects;
    FitColumnsLocked(mode);
}

void ZbUIObjectLayout::FitColumnsLocked(int mode) {
    const size_t count = m_columnIds[mode].size();
    m_columnExtents[mode].resize(count);
    m_labelRects[mode].resize(count);
    m_valueRects[mode].resize(count);
}

void ZbUIObjectLayout::DoLayoutThumbnail() {
    XpSingleLock lock(&m_cs);
    const int W = m_cellSize.w;
    const int H = m_cellSize.h;
    const int imageHeight = 3 * (W - 2 * kThumbnailInset) / 4;
    m_imageRect = XpRect(kThumbnailInset, kThumbnailInset, W - kThumbnailInset, kThumbnailInset + imageHeight);
    m_secondImageRect = m_imageRect;
    m_histogramRect.SetEmpty();

    // One text line as wide as the image, centred below it, and kept clear
    // of the cell's bottom edge.
    XpRect text(0, 0, W - 2 * kThumbnailInset, m_lineHeight);
    text.CenterIn(XpRect(kThumbnailInset, imageHeight, W - kThumbnailInset, H));
    const int lowestBottom = H - kThumbnailTextBottomGap;
    if (text.bottom > lowestBottom) text.Offset(0, lowestBottom - text.bottom);

    std::fill(m_valueRects[zbViewModeThumbnail].begin(), m_valueRects[zbViewModeThumbnail].end(), text);
    std::fill(m_labelRects[zbViewModeThumbnail].begin(), m_labelRects[zbViewModeThumbnail].end(), XpRect());
}

void ZbUIObjectLayout::DoLayoutDetail(int tagNameWidth) {
    XpSingleLock lock(&m_cs);
    const int W = m_cellSize.w;
    const int H = m_cellSize.h;
    const int L = m_lineHeight;

    // A 4:3 image on the left, the frame right of it with the histogram and
    // the label and value lines inside.
    m_imageRect = XpRect(kDetailMargin, kDetailMargin, kDetailMargin + 4 * (H - 2 * kDetailMargin) / 3, H - kDetailMargin);
    m_frameRect.left = m_imageRect.right + kDetailMargin;
    m_frameRect.top = kDetailMargin;
    m_frameRect.bottom = H - kDetailMargin;

    const int innerTop = kDetailMargin + kDetailInnerInset;
    const int innerBottom = H - innerTop;
    m_histogramRect.left = m_frameRect.left + kDetailInnerInset;
    m_histogramRect.top = innerTop;
    m_histogramRect.bottom = innerBottom;
    m_histogramRect.right =
        m_histogramRect.left + (H - 2 * innerTop) * kDetailHistogramWidth / kDetailHistogramHeight;

    const XpRect label(m_histogramRect.right + kDetailLabelGap, innerTop,
                       m_histogramRect.right + kDetailLabelGap + tagNameWidth, innerTop + L);
    XpRect value(label.right + kDetailValueGap, label.top, label.right + kDetailValueGap + kDetailValueWidth,
                 label.bottom);
    const int right = std::max(value.right, W);
    value.right = right;

    std::vector<XpRect>& labels = m_labelRects[zbViewModeDetail];
    std::vector<XpRect>& values = m_valueRects[zbViewModeDetail];
    for (size_t i = 0; i < values.size(); ++i) {
        XpRect p = label;
        XpRect v = value;
        const int down = static_cast<int>(i) * (L + kDetailLineGap);
        p.Offset(0, down);
        v.Offset(0, down);
        if (p.bottom <= innerBottom) {
            labels[i] = p;
            values[i] = v;
        } else {
            // The line does not fit and is not drawn.
            labels[i].SetEmpty();
            values[i].SetEmpty();
        }
    }

    m_cellSize.w = right + 2 * kDetailMargin;
    m_frameRect.right = right + kDetailMargin;
}

void ZbUIObjectLayout::DoLayoutReport() {
    XpSingleLock lock(&m_cs);
    const int H = m_cellSize.h;
    const int L = m_lineHeight;
    m_histogramRect.SetEmpty();

    // Texts centred in the row, each in its column's horizontal extent.
    const std::vector<int>& ids = m_columnIds[zbViewModeReport];
    std::vector<XpRect>& values = m_valueRects[zbViewModeReport];
    std::vector<XpRect>& labels = m_labelRects[zbViewModeReport];
    for (size_t i = 0; i < values.size(); ++i) {
        values[i].top = (H - L) / 2;
        values[i].bottom = (H + L) / 2;
        labels[i].SetEmpty();
    }

    // The image column spans the row's height; its 4:3 image fits the
    // column widened a little and kept clear of the row's top and bottom.
    m_imageRect.SetEmpty();
    const std::vector<int>::const_iterator image = std::find(ids.begin(), ids.end(), static_cast<int>(zbColumnImage));
    if (image == ids.end()) return;
    XpRect& column = values[image - ids.begin()];
    column.top = 0;
    column.bottom = H;
    XpRect box = column;
    box.Inflate(kReportImageWiden, -(H / kReportImageInsetDivisor));
    if (box.left > box.right) return;
    XpRect picture(0, 0, 4 * H / 3, H);
    picture.FitIn(box);
    if (!picture.IsEmpty()) m_imageRect = picture;
}
