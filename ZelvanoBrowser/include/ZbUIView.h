// ZbUIView: the model and controller of the browser pane, without any window
// system. It turns the core's notifications about the folder shown into a
// list of cells (ZbUIObject), keeps them sorted and laid out in one of the
// three view modes (ZbViewMode), asks the core for the data of the cells on
// screen and keeps the selection. What needs the platform (redraw, scroll,
// open a file, enumerate the folder again) is left to a subclass through
// pure operations; the browser window's bridge is that subclass.
//
// Threads: the main thread (drawing, geometry, mouse, keyboard, sort and
// filter) and the core's notification thread (OnContentsNotification, one
// notification at a time, and the sorts, relayouts and visible-cell updates
// it leads to).
// - m_cs_uiObjects, a semaphore of count 1 used as a mutex that is NOT
//   re-entrant, guards the cell list, the selection, the cells' rectangles
//   and selected flags and the raw-cell count. An operation that holds it
//   never calls one that takes it. The subclass's drawing takes it (with a
//   timeout) while it walks the cells.
// - m_cs_visibleUiObjects guards the visible-cell list; when both are
//   needed, m_cs_uiObjects is taken first.
// - The view and cell geometry (visible rectangle, view rectangle, cell size
//   and margin) is copied in and out under a leaf lock of its own that is
//   never held while anything else is locked or called; the mode, filter,
//   font height, tag-name width, sort key and direction are atomics. A
//   reader may see the value from just before or after a concurrent change;
//   the next relayout puts the layout right.
// - No lock of this class is held while a pure operation is called; the
//   core's CancelCommands is called with both cell locks held and must not
//   call back into the view.
//
// Input (mouse, keys, the rubber band) comes on the main thread. Points are
// view coordinates; modifiers are ZbModifierFlags (command toggles, shift
// extends, command wins). The selection keeps the cells' selected flags in
// step with the selection list; the anchor (the cell the last click, add or
// toggle-on selected) and the keyboard cursor are replaced, never cleared.
#pragma once

#include <atomic>
#include <list>
#include <vector>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZbCommandType.h"
#include "ZbContents.h"
#include "ZbContentsNotification.h"
#include "ZbCore.h"
#include "ZbUIObject.h"
#include "ZbUIRubberBand.h"
#include "ZbViewTypes.h"

class ZbUIView : public ZbContentsObserver {
public:
    // `core` is not owned and must outlive the view (null: no data is ever
    // requested). Reads the sort key from ZbCoreSettings and looks the status
    // line's format up once. Detail view, no cells, 0 x 0 cells.
    explicit ZbUIView(ZbCore* core);
    // Stores the sort key (ZbCoreSettings::SetOrder). The view must have been
    // removed from the core's observers before.
    ~ZbUIView() override;

    ZbUIView(const ZbUIView&) = delete;
    ZbUIView& operator=(const ZbUIView&) = delete;

    // Dispatches by type and value to the handlers below; an empty pointer
    // and unknown types are ignored. Called on the notification thread.
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) override;

    virtual XpSize GetUIObjectSize() const;
    // Stores the cell size (the size slider's), then Relayout.
    virtual void SetUIObjectSize(const XpSize& size);
    // The height of one text line, in pixels.
    virtual void SetFontHeight(int height);
    // The width of the tag names in the detail view.
    virtual void SetTagNameMaxWidth(int width);
    // Cells shown: with the raw-files filter on, the raw cells placed by the
    // last layout; otherwise all cells. Takes the cell lock.
    virtual int GetUIObjectCount();
    // The selected cells in selection order (shared with the view), and the
    // URLs of their files. Take the cell lock.
    virtual std::vector<XpSharedPtr<ZbUIObject>> GetSelectedUIObjects();
    virtual std::vector<XpString> GetSelectedUrls();
    // A cell's bounds, its framed information area and its picture area as
    // the last layout placed them (a layout on another thread moves them
    // meanwhile). Take the cell lock.
    virtual XpRect GetUIObjectBounds(const XpSharedPtr<ZbUIObject>& cell);
    virtual XpRect GetUIObjectFrameRect(const XpSharedPtr<ZbUIObject>& cell);
    virtual XpRect GetUIObjectImageRect(const XpSharedPtr<ZbUIObject>& cell);
    // The raw-files filter (WJX and WJ2 only): a change relayouts.
    virtual void SetShowOnlyRawFiles(bool showOnlyRaw);
    virtual bool GetShowOnlyRawFiles() const;
    // A key (ZbKeyCommand) with modifiers: nothing without cells; otherwise
    // the key's operation (none for an unknown key). The moving keys (the
    // arrows, page keys, home and end) then redraw only the cells whose
    // selection changed (RedrawArea; nothing when none did: what scrolls is
    // redrawn by the scroll); the others Redraw(true).
    virtual void OnKeyCommand(int key, const ZbModifierFlags& flags);
    // The visible area's size, stored at (0, 0); then FitViewRectWidth.
    virtual void SetVisibleViewRect(const XpRect& rect);
    virtual XpRect GetVisibleViewRect() const;
    // The extent of the whole pane in view coordinates.
    virtual void SetViewRect(const XpRect& rect);
    virtual XpRect GetViewRect() const;
    virtual int GetViewMode() const;
    // Stores the mode, FitViewRectWidth, then Relayout.
    virtual void SetViewMode(int viewMode);
    virtual int GetSortKey() const;
    // Stable sort by `key` (ZbColumnId). With toggle, the same key flips the
    // direction and a new key sorts ascending; without, the direction stays.
    // Then the key is stored and the cells laid out again.
    virtual void Sort(int key, bool toggle);
    // Selects every cell (with the raw-files filter on, every raw cell);
    // keeps the anchor; Redraw(true).
    virtual void SelectAll();
    // Whether a drawn part of a cell (or a cell not drawn yet) is there.
    virtual bool HasUIObjectAt(const XpPointTemplate<long>& point);
    // Drops every cell, the selection and the visible list, sets the
    // direction ascending, forgets the measured column extents and scrolls
    // to the top left. Keeps the sort key and the view rectangle.
    virtual void Clear();

    // The platform's side. Redraw: redraw the whole pane, from any thread,
    // without waiting for the main thread (the flag may be ignored).
    // OpenFile: open the file at this path as a document. ScrollToX/Y:
    // bring view coordinate x (y) to the visible area's left (top) edge; any
    // value is accepted and clamped. GetScrollX/Y: the current offsets.
    // RestartEnumeration: enumerate the current folder again (called on the
    // notification thread).
    virtual void Redraw(bool relayouted) = 0;
    virtual void OpenFile(const XpString& path) = 0;
    virtual void ScrollToX(int x) = 0;
    virtual int GetScrollX() = 0;
    virtual void ScrollToY(int y) = 0;
    virtual int GetScrollY() = 0;
    virtual void RestartEnumeration() = 0;

    // Widens the view rectangle to the visible width (thumbnail view:
    // always; the others: only when the visible area is wider), then
    // Relayout.
    virtual void FitViewRectWidth();
    // `rect`: the visible area in view coordinates. The cells meeting it
    // become the visible list; cells that left it have their large-image
    // reads cancelled and their large image dropped; then the core is asked
    // for thumbnails, tags and large images of the visible cells (also when
    // there are none) and, when there are some, to hurry their commands.
    virtual void UpdateVisibleUIObjects(const XpRect& rect);

    // Mouse. Down: the band begins; the cell there is selected as the
    // modifiers say (nothing there: a plain click deselects all); the
    // keyboard cursor becomes the anchor. Up: the band ends. Double click:
    // only the cell there is selected and opened (modifiers ignored). Right
    // click: a selected cell keeps the whole selection, otherwise as a plain
    // click. Dragged: the band follows; with command or shift each cell it
    // meets is toggled once and back when it leaves it (never the cell under
    // the drag's start), without modifiers the selection becomes the cells
    // it meets; the pane scrolls to keep the pointer in view.
    virtual void OnMouseUp(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void OnMouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void OnDoubleClick(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void OnRightMouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void OnMouseDragged(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    // OpenFile for the path of each selected file, in selection order; the
    // paths are collected under the cell lock and opened after it.
    virtual void OpenSelectedUIObjects();

    // The sort direction, for the column header.
    bool IsAscendingOrder() const { return m_bAscendingOrder.load(); }
    // The status line's format: one integer argument, the cell count.
    const XpString& GetStatusBarMessageFormat() const { return m_statusBarMessageFormatStr; }

protected:
    // Notification handlers, on the notification thread. Started, value 3,
    // type 2 and type 4 do nothing here.
    virtual void OnEnumerationNotification(const XpSharedPtr<ZbContentsNotification>& notification);
    virtual void OnEnumerationStarted(const XpSharedPtr<ZbContentsNotification>& notification);
    virtual void OnEnumerationValue3(const XpSharedPtr<ZbContentsNotification>& notification);
    // One cell per file of the new children set (folders get none), the
    // selection emptied; sorted, laid out; the tags of all cells requested.
    virtual void OnEnumerationCompleted(const XpSharedPtr<ZbContentsNotification>& notification);
    // A folder that may not be read gets an error prompt; in every case the
    // raw count is reset and the pane redrawn. The cells stay.
    virtual void OnEnumerationFailed(const XpSharedPtr<ZbContentsNotification>& notification);
    virtual void OnNotificationType2(const XpSharedPtr<ZbContentsNotification>& notification);
    // Drops the cell of each removed node: the cell holding that node, else
    // the first cell whose name matches ignoring case. Relayout, redraw.
    virtual void OnContentsRemoved(const XpSharedPtr<ZbContentsNotification>& notification);
    virtual void OnNotificationType4(const XpSharedPtr<ZbContentsNotification>& notification);
    // Each new cell takes its place in the current order (after the cells it
    // ties with), by what is known of its file so far; Relayout.
    virtual void OnContentsAdded(const XpSharedPtr<ZbContentsNotification>& notification);
    // The changed cells lose their placed texts and leave the visible list,
    // so the next visible-cell update (made at once) asks for their data.
    virtual void OnContentsChanged(const XpSharedPtr<ZbContentsNotification>& notification);
    // Redraws (RedrawContents) when a visible cell got data the view mode
    // shows.
    virtual void OnContentsDataArrived(const XpSharedPtr<ZbContentsNotification>& notification);
    // What shows the node changed: here the whole pane is redrawn
    // (Redraw(false)); a platform that can redraw a part of the pane may
    // redraw just the node's cells. Called with no lock of this class held.
    virtual void RedrawContents(const XpSharedPtr<ZbContents>& node);
    // Redraws this area of the pane (view coordinates), from any thread,
    // without waiting for the main thread: here the whole pane
    // (Redraw(false)); a platform that can redraw a part of the pane
    // redraws just the area.
    virtual void RedrawArea(const XpRect& area);
    virtual void OnFolderRemoved(const XpSharedPtr<ZbContentsNotification>& notification);

    // Lays every cell out in the current mode (under the cell lock), makes
    // the pane at least as high as the visible area, then Redraw(true).
    virtual void Relayout();
    // The three layouts; called with the cell lock held.
    virtual void LayoutThumbnail();
    virtual void LayoutDetail();
    virtual void LayoutReport();
    // Appends the tag request of a completed enumeration ({0x104, 2}) in the
    // three view modes.
    virtual void AppendTagRequest(std::vector<ZbDataRequest>& requests);

    // A place in m_uiObjects; its end stands for no cell.
    typedef std::vector<XpSharedPtr<ZbUIObject>>::iterator UIObjectPosition;
    // Selection primitives; the cell lock must be held. Add: the cell joins
    // the selection and becomes the anchor. DeselectAll keeps the anchor.
    // SelectOnly: deselect all, then add. Toggle: the cell's flag flips; on,
    // it becomes the anchor. RangeTo: the cells from the anchor (the first
    // cell without one) to the target, raw cells only with the filter on;
    // an anchor no longer in the list or no target empties the selection;
    // the anchor stays. Nothing happens for the end position, except that
    // SelectOnly and RangeTo still deselect.
    virtual void AddToSelection(UIObjectPosition position);
    virtual void SelectOnly(UIObjectPosition position);
    virtual void ToggleSelection(UIObjectPosition position);
    virtual void SelectRangeTo(UIObjectPosition target);
    virtual void DeselectAll();
    // Key operations of the codes 0 to 9. Page up, page down, home and end
    // only scroll. Up and down with shift first turn the selection's ends
    // into anchor and cursor so the range grows away from its far end; down
    // with command opens the selection. Delete hands the selected URLs to
    // the core (nothing when none is selected).
    virtual void OnKeyOpen(const ZbModifierFlags& flags);
    virtual void OnKeyLeft(const ZbModifierFlags& flags);
    virtual void OnKeyRight(const ZbModifierFlags& flags);
    virtual void OnKeyUp(const ZbModifierFlags& flags);
    virtual void OnKeyDown(const ZbModifierFlags& flags);
    virtual void OnKeyPageUp(const ZbModifierFlags& flags);
    virtual void OnKeyPageDown(const ZbModifierFlags& flags);
    virtual void OnKeyHome(const ZbModifierFlags& flags);
    virtual void OnKeyEnd(const ZbModifierFlags& flags);
    virtual void OnKeyDelete(const ZbModifierFlags& flags);
    // Selects the cell at the point as a click with these modifiers would:
    // command toggles; shift adds (thumbnail view) or selects a range;
    // otherwise only that cell. Cell lock held.
    virtual void SelectAtPoint(const ZbModifierFlags& flags, const XpPointTemplate<long>& point, bool boundsOnly);
    // Keyboard moves from the cursor (else the anchor) to the neighbouring
    // cell, which becomes the cursor and is selected as a click with the
    // modifiers; nothing without an anchor. Up and down scroll to show the
    // row above or below even when no cell is there. Page moves go a
    // visible height less a cell; SelectFirst and SelectLast go to the ends
    // of the list.
    virtual void MoveLeft(const ZbModifierFlags& flags);
    virtual void MoveRight(const ZbModifierFlags& flags);
    virtual void MoveUp(const ZbModifierFlags& flags);
    virtual void MoveDown(const ZbModifierFlags& flags);
    virtual void MovePageUp(const ZbModifierFlags& flags);
    virtual void MovePageDown(const ZbModifierFlags& flags);
    virtual void SelectFirst(const ZbModifierFlags& flags);
    virtual void SelectLast(const ZbModifierFlags& flags);
    // Scrolling: ...ToShow scroll (with the cell margin) when the row at y
    // is not in the visible area; the page scrolls stop at the pane's ends.
    virtual void ScrollUpToShow(int y);
    virtual void ScrollDownToShow(int y);
    virtual void ScrollToTop();
    virtual void ScrollToBottom();
    virtual void ScrollPageUp();
    virtual void ScrollPageDown();
    // The first cell at the point (boundsOnly: anywhere in its rectangle;
    // else on a drawn part, or anywhere in a cell not drawn yet), or an
    // empty pointer. Cell lock held.
    virtual XpSharedPtr<ZbUIObject> FindUIObjectAt(const XpPointTemplate<long>& point, bool boundsOnly);

    ZbCore* const m_pBrowserCore;
    // Cells of the folder in display order, the selection in selection
    // order; both under m_cs_uiObjects.
    std::vector<XpSharedPtr<ZbUIObject>> m_uiObjects;
    XpSemaphore m_cs_uiObjects;
    std::list<XpSharedPtr<ZbUIObject>> m_selectedUiObjects;
    // The selection anchor and the keyboard cursor: main thread only.
    XpSharedPtr<ZbUIObject> m_pLastSelectedUiObject;
    XpSharedPtr<ZbUIObject> m_pLastSelectedUiObjectByKeyboard;
    // Raw cells placed by the last layout with the filter on; under
    // m_cs_uiObjects.
    int m_uiObjectsRawFilesCount;
    // Main thread only: the cells a modified drag has toggled so far, and
    // the band the pane draws.
    std::list<XpSharedPtr<ZbUIObject>> m_rubberBandIntersectedUiObjects;
    ZbUIRubberBand m_rubberBand;

private:
    // Whether a data arrival of this command type can change what the mode
    // draws.
    static bool DataShownInMode(int commandType, int viewMode);
    // The filter's rule for one cell during a layout (cell lock held): true
    // when the cell takes a place; a hidden cell gets an empty rectangle and
    // leaves the selection.
    bool TakesPlaceLocked(const XpSharedPtr<ZbUIObject>& cell);
    // Appends a cell for each file of the set (not folders, not empty
    // pointers); cell lock held.
    void AppendCellsLocked(const ZbContentsSet& contents);
    // Puts a cell for each file of the set before the first cell that the
    // current sort key and direction put after it; cell lock held.
    void InsertCellsInOrderLocked(const ZbContentsSet& contents);
    // Removes every occurrence of the cell from the selection; cell lock held.
    void RemoveFromSelectionLocked(const XpSharedPtr<ZbUIObject>& cell);
    // Input helpers; "Locked" ones need the cell lock.
    UIObjectPosition PositionAtLocked(const XpPointTemplate<long>& point, bool boundsOnly);
    bool IsInSelectionLocked(const XpSharedPtr<ZbUIObject>& cell) const;
    // The first and last selected cells in display order become anchor and
    // cursor (anchorFirst) or cursor and anchor; nothing when none is.
    void ReanchorOnSelectionLocked(bool anchorFirst);
    // Moves the cursor by whole cells; `from` gets the cursor's rectangle
    // before the move. False (nothing done) without an anchor.
    bool MoveCursor(const ZbModifierFlags& flags, int stepsX, int stepsY, XpRect& from);
    // RedrawArea over the cells that are in exactly one of `before` and the
    // selection now; nothing when the two hold the same cells.
    void RedrawSelectionChange(const std::list<XpSharedPtr<ZbUIObject>>& before);
    void MovePage(const ZbModifierFlags& flags, bool down);
    void SelectEnd(const ZbModifierFlags& flags, bool last);
    // Whether the visible area, scrolled, holds the point at its middle
    // column and height y.
    bool IsRowShown(int y);
    // Copies and read-modify-writes of the geometry under its leaf lock.
    XpRect ViewRect() const;
    void SetViewRectBottom(int bottom);
    void SetViewRectRight(int right);
    XpSize UIObjectSize() const;
    XpSize UIObjectMargin() const;
    void SetUIObjectMargin(const XpSize& margin);

    std::vector<XpSharedPtr<ZbUIObject>> m_visibleUiObjects;
    XpCriticalSection m_cs_visibleUiObjects;

    mutable XpCriticalSection m_cs_geometry;  // leaf lock of the four below
    XpRect m_visibleViewRect;
    XpRect m_viewRect;
    XpSize m_uiObjectSize;
    XpSize m_uiObjectMargin;

    std::atomic<int> m_viewMode;
    const XpString m_statusBarMessageFormatStr;
    std::atomic<bool> m_bShowOnlyRawFiles;
    std::atomic<bool> m_bAscendingOrder;
    std::atomic<int> m_currentSortKey;
    std::atomic<int> m_fontHeight;
    std::atomic<int> m_tagNameMaxWidth;
};
