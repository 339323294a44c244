// ZfViewNavigator: the view model of the navigator palette, a small picture
// of the active document's whole image with a frame for the visible area
// that the user can drag. It follows the active document (never one a batch
// run owns) and lets go of it when it closes. While the user drags, the
// frame belongs to the drag: document changes do not move it.
//
// Threads: the notifications run on a dispatcher thread, everything else on
// the main thread; the rectangles and the drag flag sit behind a small lock.
#pragma once

#include "ZfView.h"

#include "XpGeometry.h"

#include <mutex>

class ZfPixmap;

class ZfViewNavigator : public ZfView {
public:
    // Not dragging; every rectangle zero.
    ZfViewNavigator();
    ~ZfViewNavigator() override = default;

    // The display pixmap of image 0 at the lowest level present (0 to 3), no
    // conversion; empty without a document or when no level has one.
    XpSharedPtr<ZfPixmap> GetNavigatorPixmap() const;
    // Image 0's full-size rectangle, its level-0 rectangle (the picture's
    // size) and the frame, in full-size coordinates.
    XpRect GetImageRect() const;
    XpRect GetThumbnailRect() const;
    XpRect GetVisibleRect() const;
    bool IsDragging() const;

    void BeginDrag();
    void EndDrag();
    // The frame moved to `rect` (full-size coordinates): while dragging the
    // frame takes it; a rectangle other than the last one sent becomes the
    // document's visible area and re-orders image 0's conversion. A click
    // without a drag sends the rectangle as well. Nothing without a document.
    void DragTo(const XpRect& rect);

    // See the .cpp for the table of codes. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

private:
    // Reads the rectangles from the document; skipped while dragging. The
    // caller holds the document's read lock.
    void UpdateRects(const XpSharedPtr<ZfDocument>& document);

    mutable std::mutex m_rectLock;
    bool m_dragging;
    XpRect m_imageRect;
    XpRect m_thumbnailRect;
    XpRect m_visibleRect;
    XpRect m_lastSentRect;
};
