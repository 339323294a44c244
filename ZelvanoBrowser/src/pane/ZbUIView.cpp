// The browser pane's view model: notification handlers, sorting, the three
// layouts and the visible-cell data requests. Selection and input are in
// ZbUIViewInput.cpp.
#include "ZbUIView.h"

#include <algorithm>

#include "XpPathUtil.h"
#include "ZbCoreSettings.h"
#include "ZbUIObjectCompare.h"
#include "ZbUIObjectLayout.h"
#include "ZbUrl.h"
#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfNotification.h"
#include "ZfNotificationCode.h"
#include "XpResult.h"

namespace {

// The gaps around thumbnail cells.
constexpr int kThumbnailMarginX = 22;
constexpr int kThumbnailMarginY = 15;
// What the thumbnail cell adds to the slider's size (its frame).
constexpr int kThumbnailFrame = 6;
// The detail view leaves room for the vertical scroller.
constexpr int kDetailScrollerWidth = 30;
// The priority of the tags requested for every cell of a folder.
constexpr int kAllTagsPriority = 2;

typedef XpSharedPtr<ZbUIObject> CellPtr;

// The message of a folder that may not be read: it names the folder as the
// folder field shows it ("/home/pat/Trip").
XpString UnreadableFolderMessage(const XpSharedPtr<ZbContents>& folder) {
    const XpString path = folder.get() != nullptr ? ZbUrlToPath(folder->GetUrl()) : XpString();
    if (path.IsEmpty()) return ZfGetString("Errors/MakeFolder/CantAccess");
    return ZfFormatString("Errors/MakeFolder/CantAccessNamed", XpPathFromUserPath(path).c_str());
}

} // namespace

ZbUIView::ZbUIView(ZbCore* core)
    : m_pBrowserCore(core),
      m_cs_uiObjects(1, XpSemaphore::kNoBound),
      m_uiObjectsRawFilesCount(0),
      m_viewMode(zbViewModeDetail),
      m_statusBarMessageFormatStr(ZfGetString("FileBrowser/NumImage")),
      m_bShowOnlyRawFiles(false),
      m_bAscendingOrder(false),
      m_currentSortKey(ZbCoreSettings::GetInstance()->GetOrder()),
      m_fontHeight(0),
      m_tagNameMaxWidth(100) {}

ZbUIView::~ZbUIView() { ZbCoreSettings::GetInstance()->SetOrder(m_currentSortKey.load()); }

// ---- geometry under its leaf lock ----

XpSize ZbUIView::GetUIObjectSize() const { return UIObjectSize(); }

XpSize ZbUIView::UIObjectSize() const {
    XpSingleLock lock(&m_cs_geometry);
    return m_uiObjectSize;
}

void ZbUIView::SetUIObjectSize(const XpSize& size) {
    {
        XpSingleLock lock(&m_cs_geometry);
        m_uiObjectSize = size;
    }
    Relayout();
}

void ZbUIView::SetUIObjectMargin(const XpSize& margin) {
    XpSingleLock lock(&m_cs_geometry);
    m_uiObjectMargin = margin;
}

XpSize ZbUIView::UIObjectMargin() const {
    XpSingleLock lock(&m_cs_geometry);
    return m_uiObjectMargin;
}

void ZbUIView::SetFontHeight(int height) { m_fontHeight.store(height); }

void ZbUIView::SetTagNameMaxWidth(int width) { m_tagNameMaxWidth.store(width); }

void ZbUIView::SetVisibleViewRect(const XpRect& rect) {
    {
        XpSingleLock lock(&m_cs_geometry);
        m_visibleViewRect = XpRect(0, 0, rect.Width(), rect.Height());
    }
    FitViewRectWidth();
}

XpRect ZbUIView::GetVisibleViewRect() const {
    XpSingleLock lock(&m_cs_geometry);
    return m_visibleViewRect;
}

void ZbUIView::SetViewRect(const XpRect& rect) {
    XpSingleLock lock(&m_cs_geometry);
    m_viewRect = rect;
}

XpRect ZbUIView::GetViewRect() const { return ViewRect(); }

XpRect ZbUIView::ViewRect() const {
    XpSingleLock lock(&m_cs_geometry);
    return m_viewRect;
}

void ZbUIView::SetViewRectBottom(int bottom) {
    XpSingleLock lock(&m_cs_geometry);
    m_viewRect.bottom = bottom;
}

void ZbUIView::SetViewRectRight(int right) {
    XpSingleLock lock(&m_cs_geometry);
    m_viewRect.right = right;
}

int ZbUIView::GetViewMode() const { return m_viewMode.load(); }

void ZbUIView::SetViewMode(int viewMode) {
    m_viewMode.store(viewMode);
    FitViewRectWidth();
    Relayout();
}

int ZbUIView::GetSortKey() const { return m_currentSortKey.load(); }

void ZbUIView::SetShowOnlyRawFiles(bool showOnlyRaw) {
    if (m_bShowOnlyRawFiles.exchange(showOnlyRaw) == showOnlyRaw) return;
    Relayout();
}

bool ZbUIView::GetShowOnlyRawFiles() const { return m_bShowOnlyRawFiles.load(); }

int ZbUIView::GetUIObjectCount() {
    XpSingleLock lock(&m_cs_uiObjects);
    return GetShowOnlyRawFiles() ? m_uiObjectsRawFilesCount : static_cast<int>(m_uiObjects.size());
}

void ZbUIView::FitViewRectWidth() {
    {
        XpSingleLock lock(&m_cs_geometry);
        if (GetViewMode() == zbViewModeThumbnail || m_visibleViewRect.Width() > m_viewRect.Width())
            m_viewRect.right = m_visibleViewRect.right;
    }
    Relayout();
}

// ---- notifications ----

void ZbUIView::OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) {
    if (notification.get() == nullptr) return;
    switch (notification->GetType()) {
    case zbNotifyEnumeration: OnEnumerationNotification(notification); break;
    case 2: OnNotificationType2(notification); break;
    case zbNotifyRemoved: OnContentsRemoved(notification); break;
    case 4: OnNotificationType4(notification); break;
    case zbNotifyAdded: OnContentsAdded(notification); break;
    case zbNotifyChanged: OnContentsChanged(notification); break;
    case zbNotifyDataArrived: OnContentsDataArrived(notification); break;
    case zbNotifyFolderGone: OnFolderRemoved(notification); break;
    default: break;
    }
}

void ZbUIView::OnEnumerationNotification(const XpSharedPtr<ZbContentsNotification>& notification) {
    switch (notification->GetValue()) {
    case zbEnumerationStarted: OnEnumerationStarted(notification); break;
    case 3: OnEnumerationValue3(notification); break;
    case zbEnumerationCompleted: OnEnumerationCompleted(notification); break;
    case zbEnumerationFailed: OnEnumerationFailed(notification); break;
    default: break;
    }
}

void ZbUIView::OnEnumerationStarted(const XpSharedPtr<ZbContentsNotification>&) {}

void ZbUIView::OnEnumerationValue3(const XpSharedPtr<ZbContentsNotification>&) {}

void ZbUIView::OnNotificationType2(const XpSharedPtr<ZbContentsNotification>&) {}

void ZbUIView::OnNotificationType4(const XpSharedPtr<ZbContentsNotification>&) {}

void ZbUIView::AppendCellsLocked(const ZbContentsSet& contents) {
    for (const XpSharedPtr<ZbContents>& node : contents) {
        if (node.get() == nullptr || ZbUrlIsFolder(node->GetName())) continue;
        m_uiObjects.push_back(CellPtr(new ZbUIObject(node)));
    }
}

void ZbUIView::InsertCellsInOrderLocked(const ZbContentsSet& contents) {
    const ZbUIObjectCompareBinary before(GetSortKey(), m_bAscendingOrder.load());
    for (const XpSharedPtr<ZbContents>& node : contents) {
        if (node.get() == nullptr || ZbUrlIsFolder(node->GetName())) continue;
        const CellPtr cell(new ZbUIObject(node));
        // A linear search: a list whose order went stale (a file that changed
        // since the sort) still gets the cell at a sensible place.
        const auto at = std::find_if(m_uiObjects.begin(), m_uiObjects.end(),
                                     [&](const CellPtr& other) { return before(cell, other); });
        m_uiObjects.insert(at, cell);
    }
}

void ZbUIView::RemoveFromSelectionLocked(const CellPtr& cell) {
    m_selectedUiObjects.remove(cell);
}

void ZbUIView::OnEnumerationCompleted(const XpSharedPtr<ZbContentsNotification>& notification) {
    const ZbContentsSetPtr contents = notification->GetContentsSet();
    if (contents.get() == nullptr || contents->empty()) return;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        m_uiObjects.clear();
        m_selectedUiObjects.clear();
        AppendCellsLocked(*contents);
    }
    Sort(GetSortKey(), false);

    ZbContentsListPtr nodes(new std::vector<XpSharedPtr<ZbContents>>);
    {
        XpSingleLock lock(&m_cs_uiObjects);
        nodes->reserve(m_uiObjects.size());
        for (const CellPtr& cell : m_uiObjects) nodes->push_back(cell->GetContents());
    }
    std::vector<ZbDataRequest> requests;
    AppendTagRequest(requests);
    if (m_pBrowserCore != nullptr) static_cast<void>(m_pBrowserCore->RequestData(nodes, requests));
}

void ZbUIView::OnEnumerationFailed(const XpSharedPtr<ZbContentsNotification>& notification) {
    if (notification.get() != nullptr && notification->GetCode() == XP_E_FILE_ACCESS) {
        XpSharedPtr<ZfNotificationWithPrompt> prompt(
            new ZfNotificationError(XpSharedPtr<ZfDocument>(), zfOperationBrowserFolderUnreadable, XpSharedPtr<ZfObject>()));
        prompt->SetMessage(UnreadableFolderMessage(notification->GetContents()));
        ZfPostNotification(XpStaticPtrCast<ZfNotification>(prompt));
    }
    {
        XpSingleLock lock(&m_cs_uiObjects);
        m_uiObjectsRawFilesCount = 0;
    }
    Redraw(true);
}

void ZbUIView::OnContentsRemoved(const XpSharedPtr<ZbContentsNotification>& notification) {
    const ZbContentsSetPtr removed = notification->GetContentsSet();
    if (removed.get() == nullptr || removed->empty()) return;
    for (const XpSharedPtr<ZbContents>& node : *removed) {
        if (node.get() == nullptr) continue;
        XpSingleLock lock(&m_cs_uiObjects);
        // The cell that shows this very node first: on a file system that
        // tells case apart, "a.jpg" and "A.jpg" are two files.
        std::vector<CellPtr>::iterator found =
            std::find_if(m_uiObjects.begin(), m_uiObjects.end(),
                         [&node](const CellPtr& cell) { return cell.get() != nullptr && cell->GetContents() == node; });
        if (found == m_uiObjects.end()) {
            const XpString name = node->GetName();
            found = std::find_if(m_uiObjects.begin(), m_uiObjects.end(), [&name](const CellPtr& cell) {
                if (cell.get() == nullptr) return false;
                const XpSharedPtr<ZbContents> shown = cell->GetContents();
                return shown.get() != nullptr && shown->GetName().CompareNoCase(name) == 0;
            });
        }
        if (found == m_uiObjects.end()) continue;
        const CellPtr cell = *found;
        m_uiObjects.erase(found);
        RemoveFromSelectionLocked(cell);
    }
    Relayout();
    Redraw(false);
}

void ZbUIView::OnContentsAdded(const XpSharedPtr<ZbContentsNotification>& notification) {
    const ZbContentsSetPtr added = notification->GetContentsSet();
    if (added.get() == nullptr || added->empty()) return;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        InsertCellsInOrderLocked(*added);
    }
    Relayout();
}

void ZbUIView::OnContentsChanged(const XpSharedPtr<ZbContentsNotification>& notification) {
    const ZbContentsSetPtr changed = notification->GetContentsSet();
    if (changed.get() == nullptr || changed->empty()) return;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        for (const XpSharedPtr<ZbContents>& node : *changed) {
            if (node.get() == nullptr) continue;
            for (const CellPtr& cell : m_uiObjects) {
                if (cell.get() == nullptr || !(cell->GetContents() == node)) continue;
                cell->ClearPlacedStrings();
                XpSingleLock visibleLock(&m_cs_visibleUiObjects);
                m_visibleUiObjects.erase(std::remove(m_visibleUiObjects.begin(), m_visibleUiObjects.end(), cell),
                                         m_visibleUiObjects.end());
            }
        }
    }
    XpRect visible = GetVisibleViewRect();
    visible.Offset(0, GetScrollY());
    UpdateVisibleUIObjects(visible);
}

bool ZbUIView::DataShownInMode(int commandType, int viewMode) {
    switch (viewMode) {
    case zbViewModeThumbnail:
        return commandType == zbCommandReadThumbnail || commandType == zbCommandReadLargeImage;
    case zbViewModeDetail: return true;
    case zbViewModeReport:
        return commandType == zbCommandReadThumbnail || commandType == zbCommandReadTiffTag ||
               commandType == zbCommandReadLargeImage;
    default: return false;
    }
}

void ZbUIView::OnContentsDataArrived(const XpSharedPtr<ZbContentsNotification>& notification) {
    if (!DataShownInMode(notification->GetCode(), GetViewMode())) return;
    const XpSharedPtr<ZbContents> node = notification->GetContents();
    bool visible = false;
    {
        XpSingleLock lock(&m_cs_visibleUiObjects);
        for (const CellPtr& cell : m_visibleUiObjects) {
            if (cell.get() != nullptr && cell->GetContents() == node) {
                visible = true;
                break;
            }
        }
    }
    if (visible) RedrawContents(node);
}

void ZbUIView::RedrawContents(const XpSharedPtr<ZbContents>&) { Redraw(false); }

void ZbUIView::RedrawArea(const XpRect&) { Redraw(false); }

void ZbUIView::OnFolderRemoved(const XpSharedPtr<ZbContentsNotification>&) { RestartEnumeration(); }

// ---- sorting, clearing ----

void ZbUIView::Sort(int key, bool toggle) {
    if (toggle) {
        if (key == GetSortKey())
            m_bAscendingOrder.store(!m_bAscendingOrder.load());
        else
            m_bAscendingOrder.store(true);
    }
    // Sorted outside the cell lock: the comparisons of a large folder take
    // long enough to hold up the drawing, which waits for the lock. The new
    // order is taken when the list did not change meanwhile; otherwise the
    // list as it is now is sorted under the lock.
    const ZbUIObjectCompareBinary before(key, m_bAscendingOrder.load());
    std::vector<CellPtr> unsorted;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        unsorted = m_uiObjects;
    }
    std::vector<CellPtr> sorted(unsorted);
    std::stable_sort(sorted.begin(), sorted.end(), before);
    {
        XpSingleLock lock(&m_cs_uiObjects);
        if (m_uiObjects == unsorted)
            m_uiObjects.swap(sorted);
        else
            std::stable_sort(m_uiObjects.begin(), m_uiObjects.end(), before);
    }
    m_currentSortKey.store(key);
    Relayout();
}

void ZbUIView::Clear() {
    m_bAscendingOrder.store(true);
    for (int mode = 0; mode < zbViewModeCount; ++mode) {
        const size_t columns = ZbUIObjectLayout::GetColumnIds(mode).size();
        for (size_t index = 0; index < columns; ++index)
            ZbUIObjectLayout::SetColumnExtent(mode, static_cast<int>(index), XpSize(0, 0));
    }
    {
        XpSingleLock lock(&m_cs_uiObjects);
        m_uiObjects.clear();
        m_selectedUiObjects.clear();
    }
    {
        XpSingleLock lock(&m_cs_visibleUiObjects);
        m_visibleUiObjects.clear();
    }
    ScrollToY(0);
    ScrollToX(0);
}

// ---- layout ----

void ZbUIView::Relayout() {
    {
        XpSingleLock lock(&m_cs_uiObjects);
        m_uiObjectsRawFilesCount = 0;
        switch (GetViewMode()) {
        case zbViewModeThumbnail: LayoutThumbnail(); break;
        case zbViewModeDetail: LayoutDetail(); break;
        case zbViewModeReport: LayoutReport(); break;
        default: break;
        }
    }
    {
        XpSingleLock lock(&m_cs_geometry);
        if (m_viewRect.Height() < m_visibleViewRect.Height()) m_viewRect.bottom = m_visibleViewRect.bottom;
    }
    Redraw(true);
}

bool ZbUIView::TakesPlaceLocked(const CellPtr& cell) {
    if (!GetShowOnlyRawFiles()) return true;
    if (!cell->IsRaw()) {
        cell->SetBounds(XpRect());
        cell->SetSelected(false);
        RemoveFromSelectionLocked(cell);
        return false;
    }
    ++m_uiObjectsRawFilesCount;
    return true;
}

void ZbUIView::LayoutThumbnail() {
    const int fontHeight = m_fontHeight.load();
    const int w = UIObjectSize().w + kThumbnailFrame;
    const int h = (3 * w) / 4 + fontHeight + w / 10;
    SetUIObjectMargin(XpSize(kThumbnailMarginX, kThumbnailMarginY));
    ZbUIObjectLayout::Layout(zbViewModeThumbnail, XpSize(w, h), fontHeight, 0);

    const int viewWidth = ViewRect().Width();
    int x = kThumbnailMarginX;
    int y = kThumbnailMarginY;
    bool placedAny = false;
    for (const CellPtr& cell : m_uiObjects) {
        if (cell.get() == nullptr || !TakesPlaceLocked(cell)) continue;
        if (x + w >= viewWidth && placedAny) {
            y += h + kThumbnailMarginY;
            x = kThumbnailMarginX;
        }
        cell->SetBounds(XpRect(x, y, x + w, y + h));
        x += w + kThumbnailMarginX;
        placedAny = true;
    }
    SetViewRectBottom(y + h + kThumbnailMarginY);
}

void ZbUIView::LayoutDetail() {
    SetUIObjectMargin(XpSize(0, 0));
    const int h = UIObjectSize().h;
    const int w = ZbUIObjectLayout::Layout(zbViewModeDetail,
                                           XpSize(GetVisibleViewRect().Width() - kDetailScrollerWidth, h),
                                           m_fontHeight.load(), m_tagNameMaxWidth.load())
                      .w;
    int y = 0;
    for (const CellPtr& cell : m_uiObjects) {
        if (cell.get() == nullptr || !TakesPlaceLocked(cell)) continue;
        cell->SetBounds(XpRect(0, y, w, y + h));
        y += h;
    }
    XpSingleLock lock(&m_cs_geometry);
    m_viewRect.bottom = y;
    m_viewRect.right = w;
}

void ZbUIView::LayoutReport() {
    SetUIObjectMargin(XpSize(0, 0));
    const int w = ViewRect().Width();
    const int h = UIObjectSize().h;
    ZbUIObjectLayout::Layout(zbViewModeReport, XpSize(w, h), m_fontHeight.load(), 0);
    int y = 0;
    for (const CellPtr& cell : m_uiObjects) {
        if (cell.get() == nullptr || !TakesPlaceLocked(cell)) continue;
        cell->SetBounds(XpRect(0, y, w, y + h));
        y += h;
    }
    SetViewRectBottom(y);
}

// ---- data requests ----

void ZbUIView::UpdateVisibleUIObjects(const XpRect& rect) {
    ZbContentsListPtr nodes(new std::vector<XpSharedPtr<ZbContents>>);
    bool anyVisible = false;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        XpSingleLock visibleLock(&m_cs_visibleUiObjects);
        std::vector<CellPtr> previous;
        previous.swap(m_visibleUiObjects);
        for (const CellPtr& cell : m_uiObjects) {
            if (cell.get() == nullptr || !cell->GetBounds().Intersects(rect)) continue;
            m_visibleUiObjects.push_back(cell);
            nodes->push_back(cell->GetContents());
        }
        anyVisible = !m_visibleUiObjects.empty();
        for (const CellPtr& cell : previous) {
            if (cell.get() == nullptr) continue;
            const XpSharedPtr<ZbContents> node = cell->GetContents();
            if (node.get() == nullptr || std::find(nodes->begin(), nodes->end(), node) != nodes->end()) continue;
            if (m_pBrowserCore != nullptr) m_pBrowserCore->CancelCommands(node, {zbCommandReadLargeImage});
            node->SetLargeImage(XpSharedPtr<XpPixmapBase>());
        }
    }
    if (m_pBrowserCore == nullptr) return;
    static_cast<void>(m_pBrowserCore->RequestData(
        nodes, {{zbCommandReadThumbnail, 4}, {zbCommandReadTiffTag, 3}, {zbCommandReadLargeImage, 2}}));
    if (anyVisible) m_pBrowserCore->HurryUp(nodes);
}

void ZbUIView::AppendTagRequest(std::vector<ZbDataRequest>& requests) {
    const int mode = GetViewMode();
    if (mode >= 0 && mode < zbViewModeCount) requests.push_back({zbCommandReadTiffTag, kAllTagsPriority});
}
