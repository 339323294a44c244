// BrowserMainViewController: the platform half of the browser pane. The view
// model ZbUIView keeps the cells, the selection, the layout and the sort
// order without any window system; this subclass fills its platform
// operations (redraw, open a file, scroll, enumerate again) with calls on the
// browser window's Cocoa objects and adds the operations through which the
// pane's view hands it drawing, mouse, wheel and header events.
//
// A plain C++ object, made and deleted by BrowserController, registered with
// the browser core as a contents observer. Threads: the main thread (events,
// commands, drawing) and the core's notification thread (one notification
// at a time). Every call on a Cocoa object runs on the main thread: from the
// notification thread the work is handed over with a main-thread perform
// that does not wait (platform_layer::PerformOnMainThread), so the
// notification thread never waits for the main thread. The scroll offsets
// the view model asks for are kept by the main thread after every scroll and
// read from any thread.
#pragma once

#ifndef __OBJC__
#error "BrowserMainViewController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <atomic>

#include "XpGeometry.h"
#include "XpString.h"
#include "ZbUIView.h"

@class BrowserController;
@class BrowserMainView;

class BrowserMainViewController : public ZbUIView {
public:
    // `core` (not owned) outlives the bridge; `view` and `statusText` are
    // retained until the bridge is deleted; `controller` is not retained
    // (it owns the bridge). Measures the text line height and the widest
    // detail-view label, then reads the report columns (ApplyTableColumns).
    // Main thread.
    BrowserMainViewController(ZbCore* core, BrowserMainView* view, NSTextField* statusText,
                              BrowserController* controller);
    // Releases the view and the text field; the base stores the sort key.
    // The bridge must have been removed from the core's observers before.
    ~BrowserMainViewController() override;

    BrowserMainViewController(const BrowserMainViewController&) = delete;
    BrowserMainViewController& operator=(const BrowserMainViewController&) = delete;

    // The base's operations, then what the window shows of them: the
    // window's commands are revalidated after a key; the header shows the
    // sort column and direction after a sort.
    void OnKeyCommand(int key, const ZbModifierFlags& flags) override;
    void Sort(int key, bool toggle) override;
    // The base's, then the emptied pane is laid out (its size, the status
    // line's count), so a folder without files does not go on showing the
    // last folder's count.
    void Clear() override;

    // The platform operations. Redraw, RestartEnumeration and the scrolls
    // may be called from any thread and never wait for the main thread;
    // GetScrollX/Y answer the offsets last kept by the main thread.
    void Redraw(bool relayouted) override;
    void OpenFile(const XpString& path) override;
    void ScrollToX(int x) override;
    int GetScrollX() override;
    void ScrollToY(int y) override;
    int GetScrollY() override;
    void RestartEnumeration() override;

    // Main thread, from the pane's drawRect: with the visible rectangle.
    // Draws every shown cell's background (hidden cells of the raw filter
    // take no row index) and, for cells with contents that meet `area`,
    // image, histogram and texts. When the cell lock cannot be had within a
    // second, nothing is drawn and another redraw is asked for.
    virtual void DrawUIObjects(const XpRect& area);
    // Any thread: the status line's text (the work runs on the main thread).
    virtual void SetStatusMessage(const XpString& text);
    // A copy of the rubber band's rectangle.
    virtual XpRect GetRubberBandRect();
    // Mouse and wheel input from the pane (main thread); the window's
    // commands are revalidated after a press, a release and a right click.
    virtual void MouseUp(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void MouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void DoubleClick(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void RightMouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    virtual void MouseDragged(const ZbModifierFlags& flags, const XpPointTemplate<long>& point);
    // With command held the cell size follows the wheel (the window's
    // slider moves by `delta` notches of its wheel step); otherwise nothing.
    virtual void ResizeByWheel(const ZbModifierFlags& flags, int delta);
    // The event's modifier flags as ZbModifierFlags.
    virtual ZbModifierFlags ConvertModifierFlags(unsigned int eventFlags);
    // Reads the report table's columns (order and places) into the report
    // layout: each value rectangle is its column's rectangle in the table
    // less a margin of 10 each side. The view rectangle ends at the last
    // value's right; the relayout that follows widens the pane to the
    // columns when they are wider, and lays the cells out again.
    virtual void ApplyTableColumns();

    // Moves the browser to the folder holding the current one; nothing at
    // the root folder.
    void GoToParentFolder();

    // Main thread: keeps the pane's current scroll offsets for GetScrollX/Y.
    // The pane calls it after every scroll and arrangement.
    void KeepScrollOffsets();

    // The height of one line of the cells' text, as measured at creation.
    int GetTextLineHeight() const { return m_textLineHeight; }

protected:
    // The base's handlers, then the pane: the text cache is emptied after an
    // enumeration, and the cells in view ask for their data at once.
    void OnEnumerationStarted(const XpSharedPtr<ZbContentsNotification>& notification) override;
    void OnEnumerationCompleted(const XpSharedPtr<ZbContentsNotification>& notification) override;
    // The base's layout, then (on the main thread) the header shown in the
    // report view only, the status line's count and the pane's frame.
    void Relayout() override;
    // Only the node's cells are redrawn (their rectangles, from any thread);
    // the whole pane when no cell shows the node.
    void RedrawContents(const XpSharedPtr<ZbContents>& node) override;
    void RedrawArea(const XpRect& area) override;

private:
    BrowserController* const m_pController;
    BrowserMainView* m_mainView;
    NSTextField* m_statusText;
    std::atomic<int> m_scrollX;
    std::atomic<int> m_scrollY;
    int m_textLineHeight;
};
