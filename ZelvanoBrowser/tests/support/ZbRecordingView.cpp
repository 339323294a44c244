// Test kit of the browser core: the recording view.
#include "ZbRecordingView.h"

#include <algorithm>

namespace zbtest {

namespace {

// Two locks split the state: m_mutex guards the recorded calls and the scroll offsets, while
// m_cs_uiObjects is held around the walks over the inherited cells and selection. The overridden
// operations append a ViewCall, and a scroll also moves its offset, which GetScrollX and
// GetScrollY answer. AnchorName and CursorName take neither lock.
std::string NameOf(const XpSharedPtr<ZbUIObject>& cell) {
    if (cell.get() == nullptr || cell->GetContents().get() == nullptr) return std::string();
    return cell->GetContents()->GetName().c_str();
}

// The inner max keeps the upper limit from going negative when the content is smaller than the
// pane: extent 800 and visible 300 turn 900 into 500, while extent 200 and visible 300 give 0 for
// any value.
int Clamp(int value, int extent, int visible) {
    return std::max(0, std::min(value, std::max(0, extent - visible)));
}

} // namespace

void RecordingView::Record(ViewCall call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

void RecordingView::Redraw(bool relayouted) {
    ViewCall call;
    call.operation = "Redraw";
    call.value = relayouted ? 1 : 0;
    Record(call);
}

void RecordingView::RedrawArea(const XpRect& area) {
    ViewCall call;
    call.operation = "RedrawArea";
    call.area = area;
    Record(call);
}

void RecordingView::OpenFile(const XpString& path) {
    ViewCall call;
    call.operation = "OpenFile";
    call.path = path.c_str();
    Record(call);
}

// Stores the call with the offset as asked for, and the clamped offset, in one hold of m_mutex. It
// appends directly because Record would lock the same non-recursive mutex again.
void RecordingView::RecordScroll(const char* operation, int value, int extent, int visible, int& offset) {
    ViewCall call;
    call.operation = operation;
    call.value = value;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
    offset = Clamp(value, extent, visible);
}

void RecordingView::ScrollToX(int x) {
    // The rects are worked out before RecordScroll takes m_mutex, so the view methods behind them
    // may call GetScrollX or GetScrollY without deadlock.
    RecordScroll("ScrollToX", x, GetViewRect().Width(), GetVisibleViewRect().Width(), m_scrollX);
}

int RecordingView::GetScrollX() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scrollX;
}

void RecordingView::ScrollToY(int y) {
    // Here the extent is the bottom edge, not the height: a rect from 20 to 820 counts as 820.
    RecordScroll("ScrollToY", y, GetViewRect().bottom, GetVisibleViewRect().Height(), m_scrollY);
}

int RecordingView::GetScrollY() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scrollY;
}

void RecordingView::RestartEnumeration() {
    ViewCall call;
    call.operation = "RestartEnumeration";
    Record(call);
}

std::vector<ViewCall> RecordingView::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<ViewCall> RecordingView::CallsOf(const std::string& operation) const {
    std::vector<ViewCall> found;
    for (ViewCall& call : Calls())
        if (call.operation == operation) found.push_back(call);
    return found;
}

void RecordingView::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::vector<CellState> RecordingView::Cells() {
    XpSingleLock lock(&m_cs_uiObjects);
    std::vector<CellState> cells;
    for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects) {
        CellState state;
        state.name = NameOf(cell);
        // An empty cell pointer still yields an entry, with default values, so indices match
        // CellAt.
        if (cell.get() != nullptr) {
            state.bounds = cell->GetBounds();
            state.selected = cell->IsSelected();
        }
        cells.push_back(state);
    }
    return cells;
}

std::vector<std::string> RecordingView::SelectedNames() {
    XpSingleLock lock(&m_cs_uiObjects);
    std::vector<std::string> names;
    for (const XpSharedPtr<ZbUIObject>& cell : m_selectedUiObjects) names.push_back(NameOf(cell));
    return names;
}

XpSharedPtr<ZbUIObject> RecordingView::CellAt(size_t index) {
    XpSingleLock lock(&m_cs_uiObjects);
    return index < m_uiObjects.size() ? m_uiObjects[index] : XpSharedPtr<ZbUIObject>();
}

std::string RecordingView::CheckSelectionInvariants() {
    XpSingleLock lock(&m_cs_uiObjects);
    for (const XpSharedPtr<ZbUIObject>& cell : m_selectedUiObjects) {
        if (std::find(m_uiObjects.begin(), m_uiObjects.end(), cell) == m_uiObjects.end())
            return "selected cell " + NameOf(cell) + " is not a cell";
        if (!cell->IsSelected()) return "selected cell " + NameOf(cell) + " has no flag";
    }
    // The first pass has shown every listed cell to be flagged, so what this one can still find is
    // a flagged cell missing from the selection.
    for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects) {
        const bool listed =
            std::find(m_selectedUiObjects.begin(), m_selectedUiObjects.end(), cell) != m_selectedUiObjects.end();
        if (cell->IsSelected() != listed) return "cell " + NameOf(cell) + " has its flag out of step";
    }
    return std::string();
}

std::string RecordingView::AnchorName() const { return NameOf(m_pLastSelectedUiObject); }

std::string RecordingView::CursorName() const { return NameOf(m_pLastSelectedUiObjectByKeyboard); }

bool RecordingView::Draw() {
    XpSingleLock lock(&m_cs_uiObjects, 1);
    if (lock.GetResult() != 0) return false;
    const bool rawOnly = GetShowOnlyRawFiles();
    const XpRect view = GetViewRect();
    for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects) {
        // Cleared before the raw filter, so a cell that is skipped or out of view keeps no hit
        // rect from an earlier draw.
        cell->ClearHitRects();
        if (rawOnly && !cell->IsRaw()) continue;
        const XpRect bounds = cell->GetBounds();
        if (bounds.Intersects(view)) cell->AddHitRect(bounds);
        cell->GetText(zbColumnFileName);
    }
    return true;
}

void RecordingView::SelectByName(const std::vector<std::string>& names) {
    XpSingleLock lock(&m_cs_uiObjects);
    for (const std::string& name : names) {
        for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects) {
            // Skipping flagged cells keeps a name given twice from adding its cells twice.
            // Selection order follows names first: b, a over cells a, b selects b, then a.
            if (NameOf(cell) != name || cell->IsSelected()) continue;
            cell->SetSelected(true);
            m_selectedUiObjects.push_back(cell);
        }
    }
}

} // namespace zbtest
