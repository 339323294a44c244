// Test kit of the browser core: a ZbUIView whose platform side records what
// the view model asks of it (redraws, files to open, scrolls, restarts), with
// scroll offsets it keeps itself, clamped to the pane as a scroll view would
// clamp them; and access to the view model's cells and selection for checks.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ZbUIView.h"

namespace zbtest {

// One call of a pure operation.
struct ViewCall {
    std::string operation;  // "Redraw", "RedrawArea", "OpenFile", "ScrollToX", "ScrollToY", "RestartEnumeration"
    int value = 0;          // Redraw's flag, the requested scroll offset
    std::string path;       // OpenFile's path
    XpRect area;            // RedrawArea's area
};

// What the cell list looks like at one moment (taken under the cell lock).
struct CellState {
    std::string name;
    XpRect bounds;
    bool selected = false;
};

class RecordingView : public ZbUIView {
public:
    explicit RecordingView(ZbCore* core) : ZbUIView(core) {}

    // The pure operations: recorded; thread-safe. The scroll operations
    // keep the offset clamped to [0, pane extent - visible extent].
    void Redraw(bool relayouted) override;
    void RedrawArea(const XpRect& area) override;
    void OpenFile(const XpString& path) override;
    void ScrollToX(int x) override;
    int GetScrollX() override;
    void ScrollToY(int y) override;
    int GetScrollY() override;
    void RestartEnumeration() override;

    // Copies of the calls so far, in call order, and of one operation's.
    std::vector<ViewCall> Calls() const;
    std::vector<ViewCall> CallsOf(const std::string& operation) const;
    void ClearCalls();

    // The cells in display order and the names of the selection in
    // selection order, under the cell lock.
    std::vector<CellState> Cells();
    std::vector<std::string> SelectedNames();
    // The cell at this display index (an empty pointer past the end).
    XpSharedPtr<ZbUIObject> CellAt(size_t index);
    // Empty when every selected cell is a cell and the flags are set exactly
    // on the selected cells; else what is wrong.
    std::string CheckSelectionInvariants();
    // Draws as the pane does: takes the cell lock waiting at most a second
    // and walks the cells; false when the wait timed out.
    bool Draw();

    // Raw access for a test that sets up a selection directly; call with
    // nothing locked.
    void SelectByName(const std::vector<std::string>& names);

    // The names of the selection anchor and the keyboard cursor ("" when
    // unset), and the rubber band; main thread.
    std::string AnchorName() const;
    std::string CursorName() const;
    XpRect BandRect() const { return m_rubberBand.GetRect(); }

    using ZbUIView::MovePageDown;
    using ZbUIView::MovePageUp;
    using ZbUIView::Relayout;
    using ZbUIView::SelectFirst;
    using ZbUIView::SelectLast;

private:
    void Record(ViewCall call);
    // Records the scroll and stores the offset clamped to the pane.
    void RecordScroll(const char* operation, int value, int extent, int visible, int& offset);

    mutable std::mutex m_mutex;
    std::vector<ViewCall> m_calls;
    int m_scrollX = 0;
    int m_scrollY = 0;
};

} // namespace zbtest
