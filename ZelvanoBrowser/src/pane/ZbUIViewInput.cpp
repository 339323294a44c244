// The browser pane's view model: selection, mouse, keyboard, the keyboard
// cursor's moves and the scrolling that keeps it in view. Everything here
// runs on the main thread; the cell lock is taken only around work on the
// cells, never while the platform side or the core is called.
#include "ZbUIView.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ZbUIObjectCompare.h"

namespace {

typedef XpSharedPtr<ZbUIObject> CellPtr;

bool IsCommand(const ZbModifierFlags& flags) { return (flags & zbModifierCommand) != 0; }
// Shift counts only without command: command wins when both are set.
bool IsShiftOnly(const ZbModifierFlags& flags) { return !IsCommand(flags) && (flags & zbModifierShift) != 0; }

XpPointTemplate<long> CentreOf(const XpRect& r) {
    return XpPointTemplate<long>(r.left + r.Width() / 2, r.top + r.Height() / 2);
}

} // namespace

// ---- lookup and selection primitives (cell lock held) ----

ZbUIView::UIObjectPosition ZbUIView::PositionAtLocked(const XpPointTemplate<long>& point, bool boundsOnly) {
    return std::find_if(m_uiObjects.begin(), m_uiObjects.end(), ZbUIObjectCompareUnary(point, boundsOnly));
}

CellPtr ZbUIView::FindUIObjectAt(const XpPointTemplate<long>& point, bool boundsOnly) {
    const UIObjectPosition position = PositionAtLocked(point, boundsOnly);
    return position != m_uiObjects.end() ? *position : CellPtr();
}

bool ZbUIView::IsInSelectionLocked(const CellPtr& cell) const {
    return std::find(m_selectedUiObjects.begin(), m_selectedUiObjects.end(), cell) != m_selectedUiObjects.end();
}

void ZbUIView::AddToSelection(UIObjectPosition position) {
    if (position == m_uiObjects.end()) return;
    const CellPtr cell = *position;
    if (!IsInSelectionLocked(cell)) {
        cell->SetSelected(true);
        m_selectedUiObjects.push_back(cell);
    }
    m_pLastSelectedUiObject = cell;
}

void ZbUIView::DeselectAll() {
    for (const CellPtr& cell : m_selectedUiObjects) cell->SetSelected(false);
    m_selectedUiObjects.clear();
}

void ZbUIView::SelectOnly(UIObjectPosition position) {
    DeselectAll();
    AddToSelection(position);
}

void ZbUIView::ToggleSelection(UIObjectPosition position) {
    if (position == m_uiObjects.end()) return;
    const CellPtr cell = *position;
    cell->SetSelected(!cell->IsSelected());
    if (cell->IsSelected()) {
        if (!IsInSelectionLocked(cell)) m_selectedUiObjects.push_back(cell);
        m_pLastSelectedUiObject = cell;
    } else {
        RemoveFromSelectionLocked(cell);
    }
}

void ZbUIView::SelectRangeTo(UIObjectPosition target) {
    const bool hasAnchor = m_pLastSelectedUiObject.get() != nullptr;
    const UIObjectPosition anchor =
        hasAnchor ? std::find(m_uiObjects.begin(), m_uiObjects.end(), m_pLastSelectedUiObject) : m_uiObjects.begin();
    if ((hasAnchor && anchor == m_uiObjects.end()) || target == m_uiObjects.end()) {
        DeselectAll();
        return;
    }
    m_selectedUiObjects.clear();
    const bool rawOnly = GetShowOnlyRawFiles();
    int counter = 0;
    for (UIObjectPosition it = m_uiObjects.begin(); it != m_uiObjects.end(); ++it) {
        const int step = (it == anchor ? 1 : 0) + (it == target ? 1 : 0);
        const bool inRange = step > 0 || counter == 1;
        counter += step;
        const CellPtr& cell = *it;
        if (cell.get() == nullptr) continue;
        if (!inRange || (rawOnly && !cell->IsRaw())) {
            cell->SetSelected(false);
            continue;
        }
        cell->SetSelected(true);
        m_selectedUiObjects.push_back(cell);
    }
}

void ZbUIView::SelectAtPoint(const ZbModifierFlags& flags, const XpPointTemplate<long>& point, bool boundsOnly) {
    const UIObjectPosition position = PositionAtLocked(point, boundsOnly);
    if (IsCommand(flags))
        ToggleSelection(position);
    else if (IsShiftOnly(flags) && GetViewMode() == zbViewModeThumbnail)
        AddToSelection(position);
    else if (IsShiftOnly(flags))
        SelectRangeTo(position);
    else
        SelectOnly(position);
}

// ---- selection as a whole ----

void ZbUIView::SelectAll() {
    {
        XpSingleLock lock(&m_cs_uiObjects);
        if (GetShowOnlyRawFiles()) {
            m_selectedUiObjects.clear();
            for (const CellPtr& cell : m_uiObjects) {
                cell->SetSelected(cell->IsRaw());
                if (cell->IsRaw()) m_selectedUiObjects.push_back(cell);
            }
        } else {
            m_selectedUiObjects.assign(m_uiObjects.begin(), m_uiObjects.end());
            for (const CellPtr& cell : m_uiObjects) cell->SetSelected(true);
        }
    }
    Redraw(true);
}

bool ZbUIView::HasUIObjectAt(const XpPointTemplate<long>& point) {
    XpSingleLock lock(&m_cs_uiObjects);
    return PositionAtLocked(point, false) != m_uiObjects.end();
}

std::vector<CellPtr> ZbUIView::GetSelectedUIObjects() {
    XpSingleLock lock(&m_cs_uiObjects);
    return std::vector<CellPtr>(m_selectedUiObjects.begin(), m_selectedUiObjects.end());
}

XpRect ZbUIView::GetUIObjectBounds(const XpSharedPtr<ZbUIObject>& cell) {
    if (cell.get() == nullptr) return XpRect();
    XpSingleLock lock(&m_cs_uiObjects);
    return cell->GetBounds();
}

XpRect ZbUIView::GetUIObjectFrameRect(const XpSharedPtr<ZbUIObject>& cell) {
    if (cell.get() == nullptr) return XpRect();
    XpSingleLock lock(&m_cs_uiObjects);
    return cell->GetFrameRect();
}

XpRect ZbUIView::GetUIObjectImageRect(const XpSharedPtr<ZbUIObject>& cell) {
    if (cell.get() == nullptr) return XpRect();
    XpSingleLock lock(&m_cs_uiObjects);
    return cell->GetImageRect();
}

std::vector<XpString> ZbUIView::GetSelectedUrls() {
    XpSingleLock lock(&m_cs_uiObjects);
    std::vector<XpString> urls;
    for (const CellPtr& cell : m_selectedUiObjects)
        if (cell.get() != nullptr) urls.push_back(cell->GetUrl());
    return urls;
}

void ZbUIView::OpenSelectedUIObjects() {
    std::vector<XpString> paths;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        for (const CellPtr& cell : m_selectedUiObjects) {
            if (cell.get() == nullptr || cell->GetContents().get() == nullptr) continue;
            const XpString path = cell->GetContents()->GetPath();
            if (!path.IsEmpty()) paths.push_back(path);
        }
    }
    for (const XpString& path : paths) OpenFile(path);
}

// ---- mouse ----

void ZbUIView::OnMouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    m_rubberBand.Begin(point);
    {
        XpSingleLock lock(&m_cs_uiObjects);
        SelectAtPoint(flags, point, false);
    }
    Redraw(false);
    m_pLastSelectedUiObjectByKeyboard = m_pLastSelectedUiObject;
}

void ZbUIView::OnMouseUp(const ZbModifierFlags&, const XpPointTemplate<long>&) {
    m_rubberBand.End();
    m_rubberBandIntersectedUiObjects.clear();
    Redraw(false);
}

void ZbUIView::OnDoubleClick(const ZbModifierFlags&, const XpPointTemplate<long>& point) {
    {
        XpSingleLock lock(&m_cs_uiObjects);
        SelectOnly(PositionAtLocked(point, false));
    }
    OpenSelectedUIObjects();
    m_pLastSelectedUiObjectByKeyboard = m_pLastSelectedUiObject;
}

void ZbUIView::OnRightMouseDown(const ZbModifierFlags&, const XpPointTemplate<long>& point) {
    {
        XpSingleLock lock(&m_cs_uiObjects);
        const UIObjectPosition position = PositionAtLocked(point, false);
        if (position == m_uiObjects.end() || !(*position)->IsSelected()) SelectOnly(position);
    }
    Redraw(false);
}

void ZbUIView::OnMouseDragged(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    m_rubberBand.Track(point);
    const XpRect band = m_rubberBand.GetRect();
    if (band.IsEmpty()) return;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        if (IsCommand(flags) || (flags & zbModifierShift) != 0) {
            const XpPointTemplate<long> origin = m_rubberBand.GetOrigin();
            for (UIObjectPosition it = m_uiObjects.begin(); it != m_uiObjects.end(); ++it) {
                const CellPtr cell = *it;
                if (cell.get() == nullptr) continue;
                std::list<CellPtr>::iterator toggled = std::find(
                    m_rubberBandIntersectedUiObjects.begin(), m_rubberBandIntersectedUiObjects.end(), cell);
                if (cell->IntersectsRect(band)) {
                    if (toggled == m_rubberBandIntersectedUiObjects.end() && !cell->HitTest(origin, false)) {
                        m_rubberBandIntersectedUiObjects.push_back(cell);
                        ToggleSelection(it);
                    }
                } else if (toggled != m_rubberBandIntersectedUiObjects.end()) {
                    ToggleSelection(it);
                    m_rubberBandIntersectedUiObjects.erase(toggled);
                }
            }
        } else {
            DeselectAll();
            for (UIObjectPosition it = m_uiObjects.begin(); it != m_uiObjects.end(); ++it)
                if (it->get() != nullptr && (*it)->IntersectsRect(band)) AddToSelection(it);
        }
    }
    // Scroll just enough to bring the pointer back to the visible edge.
    const int sx = GetScrollX();
    const int sy = GetScrollY();
    const XpRect v = GetVisibleViewRect();
    if (point.x < v.left + sx)
        ScrollToX(static_cast<int>(point.x) - v.left);
    else if (point.x > v.right + sx)
        ScrollToX(sx + static_cast<int>(point.x) - (v.right + sx));
    if (point.y < v.top + sy)
        ScrollToY(static_cast<int>(point.y) - v.top);
    else if (point.y > v.bottom + sy)
        ScrollToY(sy + static_cast<int>(point.y) - (v.bottom + sy));
    Redraw(false);
}

// ---- keyboard ----

void ZbUIView::OnKeyCommand(int key, const ZbModifierFlags& flags) {
    std::list<CellPtr> before;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        if (m_uiObjects.empty()) return;
        before = m_selectedUiObjects;
    }
    // A held arrow repeats its key many times a second: each press redraws
    // just the two or so cells it changes, not the whole pane.
    bool moves = true;
    switch (key) {
    case zbKeyLeft: OnKeyLeft(flags); break;
    case zbKeyRight: OnKeyRight(flags); break;
    case zbKeyUp: OnKeyUp(flags); break;
    case zbKeyDown: OnKeyDown(flags); break;
    case zbKeyPageUp: OnKeyPageUp(flags); break;
    case zbKeyPageDown: OnKeyPageDown(flags); break;
    case zbKeyHome: OnKeyHome(flags); break;
    case zbKeyEnd: OnKeyEnd(flags); break;
    case zbKeyOpen:
        OnKeyOpen(flags);
        moves = false;
        break;
    case zbKeyDelete:
        OnKeyDelete(flags);
        moves = false;
        break;
    default: moves = false; break;
    }
    if (moves)
        RedrawSelectionChange(before);
    else
        Redraw(true);
}

void ZbUIView::RedrawSelectionChange(const std::list<CellPtr>& before) {
    XpRect area;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        // Sorted by address, so that a large selection costs no more than
        // its sort (both lists keep their cells alive meanwhile).
        const auto sorted = [](const std::list<CellPtr>& cells) {
            std::vector<ZbUIObject*> raw;
            raw.reserve(cells.size());
            for (const CellPtr& cell : cells)
                if (cell.get() != nullptr) raw.push_back(cell.get());
            std::sort(raw.begin(), raw.end());
            return raw;
        };
        const std::vector<ZbUIObject*> was = sorted(before);
        const std::vector<ZbUIObject*> now = sorted(m_selectedUiObjects);
        std::vector<ZbUIObject*> changed;
        std::set_symmetric_difference(was.begin(), was.end(), now.begin(), now.end(), std::back_inserter(changed));
        for (const ZbUIObject* cell : changed) {
            const XpRect sofar = area;
            static_cast<void>(area.Union(sofar, cell->GetBounds()));
        }
    }
    if (!area.IsEmpty()) RedrawArea(area);
}

void ZbUIView::OnKeyOpen(const ZbModifierFlags&) { OpenSelectedUIObjects(); }

void ZbUIView::OnKeyLeft(const ZbModifierFlags& flags) { MoveLeft(flags); }

void ZbUIView::OnKeyRight(const ZbModifierFlags& flags) { MoveRight(flags); }

void ZbUIView::ReanchorOnSelectionLocked(bool anchorFirst) {
    CellPtr first, last;
    for (const CellPtr& cell : m_uiObjects) {
        if (cell.get() == nullptr || !cell->IsSelected()) continue;
        if (first.get() == nullptr) first = cell;
        last = cell;
    }
    if (first.get() == nullptr) return;
    m_pLastSelectedUiObject = anchorFirst ? first : last;
    m_pLastSelectedUiObjectByKeyboard = anchorFirst ? last : first;
}

void ZbUIView::OnKeyUp(const ZbModifierFlags& flags) {
    if (IsShiftOnly(flags)) {
        XpSingleLock lock(&m_cs_uiObjects);
        XpSingleLock visibleLock(&m_cs_visibleUiObjects);
        ReanchorOnSelectionLocked(false);
    }
    MoveUp(flags);
}

void ZbUIView::OnKeyDown(const ZbModifierFlags& flags) {
    if (IsCommand(flags)) {
        OpenSelectedUIObjects();
        return;
    }
    if (IsShiftOnly(flags)) {
        XpSingleLock lock(&m_cs_uiObjects);
        XpSingleLock visibleLock(&m_cs_visibleUiObjects);
        ReanchorOnSelectionLocked(true);
    }
    MoveDown(flags);
}

void ZbUIView::OnKeyPageUp(const ZbModifierFlags&) { ScrollPageUp(); }

void ZbUIView::OnKeyPageDown(const ZbModifierFlags&) { ScrollPageDown(); }

void ZbUIView::OnKeyHome(const ZbModifierFlags&) { ScrollToTop(); }

void ZbUIView::OnKeyEnd(const ZbModifierFlags&) { ScrollToBottom(); }

void ZbUIView::OnKeyDelete(const ZbModifierFlags&) {
    const std::vector<XpString> urls = GetSelectedUrls();
    if (urls.empty() || m_pBrowserCore == nullptr) return;
    // The core warns the user itself; its code is not needed here.
    static_cast<void>(m_pBrowserCore->DeleteContents(urls));
}

// ---- keyboard moves ----

bool ZbUIView::MoveCursor(const ZbModifierFlags& flags, int stepsX, int stepsY, XpRect& from) {
    if (m_pLastSelectedUiObject.get() == nullptr) return false;
    XpSingleLock lock(&m_cs_uiObjects);
    const CellPtr cursor =
        m_pLastSelectedUiObjectByKeyboard.get() != nullptr ? m_pLastSelectedUiObjectByKeyboard : m_pLastSelectedUiObject;
    from = cursor->GetBounds();
    XpPointTemplate<long> p = CentreOf(from);
    p.x += stepsX * from.Width();
    p.y += stepsY * from.Height();
    const CellPtr found = FindUIObjectAt(p, true);
    if (found.get() != nullptr) {
        m_pLastSelectedUiObjectByKeyboard = found;
        SelectAtPoint(flags, p, true);
    }
    return true;
}

void ZbUIView::MoveLeft(const ZbModifierFlags& flags) {
    XpRect from;
    static_cast<void>(MoveCursor(flags, -1, 0, from));
}

void ZbUIView::MoveRight(const ZbModifierFlags& flags) {
    XpRect from;
    static_cast<void>(MoveCursor(flags, 1, 0, from));
}

void ZbUIView::MoveUp(const ZbModifierFlags& flags) {
    XpRect from;
    if (MoveCursor(flags, 0, -1, from)) ScrollUpToShow(from.top - from.Height() - UIObjectMargin().h);
}

void ZbUIView::MoveDown(const ZbModifierFlags& flags) {
    XpRect from;
    if (MoveCursor(flags, 0, 1, from)) ScrollDownToShow(from.bottom + from.Height() + UIObjectMargin().h);
}

void ZbUIView::MovePage(const ZbModifierFlags& flags, bool down) {
    if (m_pLastSelectedUiObject.get() == nullptr) return;
    XpRect cursorBounds;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        if (m_uiObjects.empty()) return;
        const CellPtr cursor = m_pLastSelectedUiObjectByKeyboard.get() != nullptr ? m_pLastSelectedUiObjectByKeyboard
                                                                                   : m_pLastSelectedUiObject;
        const XpRect r = cursor->GetBounds();
        const int page = GetVisibleViewRect().Height() - r.Height();
        XpPointTemplate<long> p = CentreOf(r);
        p.y += down ? page : -page;
        CellPtr found = FindUIObjectAt(p, true);
        if (found.get() == nullptr) {
            // The row half a cell inside the pane's edge.
            const XpRect view = ViewRect();
            p.y = down ? view.bottom - r.Height() / 2 : view.top + r.Height() / 2;
            found = FindUIObjectAt(p, true);
        }
        if (found.get() != nullptr) {
            m_pLastSelectedUiObjectByKeyboard = found;
            SelectAtPoint(flags, p, true);
        } else {
            const CellPtr end = down ? m_uiObjects.back() : m_uiObjects.front();
            if (!down || cursor->GetBounds().top != end->GetBounds().top) {
                SelectAtPoint(flags, CentreOf(end->GetBounds()), true);
                m_pLastSelectedUiObjectByKeyboard = m_pLastSelectedUiObject;
            }
        }
        const CellPtr shown = m_pLastSelectedUiObjectByKeyboard.get() != nullptr ? m_pLastSelectedUiObjectByKeyboard
                                                                                  : m_pLastSelectedUiObject;
        cursorBounds = shown->GetBounds();
    }
    if (down)
        ScrollDownToShow(cursorBounds.bottom);
    else
        ScrollUpToShow(cursorBounds.top);
}

void ZbUIView::MovePageUp(const ZbModifierFlags& flags) { MovePage(flags, false); }

void ZbUIView::MovePageDown(const ZbModifierFlags& flags) { MovePage(flags, true); }

void ZbUIView::SelectEnd(const ZbModifierFlags& flags, bool last) {
    XpSingleLock lock(&m_cs_uiObjects);
    if (m_uiObjects.empty()) return;
    const CellPtr cell = last ? m_uiObjects.back() : m_uiObjects.front();
    m_pLastSelectedUiObjectByKeyboard = cell;
    SelectAtPoint(flags, CentreOf(cell->GetBounds()), true);
}

void ZbUIView::SelectFirst(const ZbModifierFlags& flags) { SelectEnd(flags, false); }

void ZbUIView::SelectLast(const ZbModifierFlags& flags) { SelectEnd(flags, true); }

// ---- scrolling ----

bool ZbUIView::IsRowShown(int y) {
    XpRect visible = GetVisibleViewRect();
    const XpPointTemplate<long> probe(visible.Width() / 2, y);
    visible.Offset(0, GetScrollY());
    return visible.Contains(probe);
}

void ZbUIView::ScrollUpToShow(int y) {
    if (!IsRowShown(y)) ScrollToY(y - UIObjectMargin().h);
}

void ZbUIView::ScrollDownToShow(int y) {
    if (!IsRowShown(y)) ScrollToY(y + UIObjectMargin().h - GetVisibleViewRect().Height());
}

void ZbUIView::ScrollToTop() { ScrollToY(0); }

void ZbUIView::ScrollToBottom() { ScrollToY(ViewRect().bottom - GetVisibleViewRect().Height()); }

void ZbUIView::ScrollPageUp() { ScrollToY(std::max(0, GetScrollY() - GetVisibleViewRect().Height())); }

void ZbUIView::ScrollPageDown() {
    ScrollToY(std::min(GetScrollY() + GetVisibleViewRect().Height(), ViewRect().bottom));
}
