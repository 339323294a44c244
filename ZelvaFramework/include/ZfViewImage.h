// ZfViewImage: the view model behind one image pane of a document window.
// A window has a main pane (pane 0, the working image) and, in the
// before/after mode, a second pane (pane 1, the document's second image).
//
// The pane chooses the resolution level it draws at the document's zoom,
// asks the document controller for display pixmaps (type 7) of the visible
// area, tells the window which updated areas to redraw, converts between
// view and image coordinates, and turns the tools' mouse actions (zoom, area
// selection, grey-point pick, pixel read-out) into document-controller calls
// or notifications.
//
// Coordinates. Image coordinates are full-size (level 3) pixel coordinates
// of the pane's displayed (turned) image, in the frame of its image
// rectangle, whose origin need not be 0. View coordinates are image
// coordinates relative to that rectangle's left-top corner, times the
// document's zoom z. Both directions add 0.5 and truncate toward zero.
//
// A second pane stays inert while the document's two-pane flag is off: it
// requests nothing and passes on nothing but 20014 and 20023.
//
// Threads: OnNotification runs on a dispatcher thread, every other operation
// on the main thread. The pane reads the document under the document's read
// lock and never holds it while it calls the document controller, which
// takes the document's locks itself.
#pragma once

#include <atomic>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "ZfImageRequest.h"
#include "ZfPixmap.h"
#include "ZfView.h"

class ZfViewImage : public ZfView {
public:
    // Below this zoom the pane draws the reduced preview (level 1) when the
    // image has one: the double one step below the double nearest to 0.28.
    static constexpr double kReducedLevelZoomLimit = 0.27999999999999997;
    // A zoom drag must cover more than this many image pixels in width or
    // height; anything smaller is a click.
    static constexpr int kClickExtent = 3;

    // Pane 0, no document.
    ZfViewImage();
    ~ZfViewImage() override = default;

    // The index of the document image this pane shows: 0 main, 1 second.
    int GetPane() const { return m_pane.load(std::memory_order_acquire); }
    void SetPane(int pane) { m_pane.store(pane, std::memory_order_release); }

    // The document's two-pane flag; false without a document.
    bool IsTwoPane() const;
    // A document is attached and the pane is 0 or the two-pane flag is set.
    bool IsPaneShown() const;

    // When shown: requests the display of the visible rectangle with every
    // effect flag (7).
    void Initialize();
    // 1 when the zoom is below kReducedLevelZoomLimit and the pane's image
    // has level 1, else 3 (also without a document).
    int ChooseDisplayLevel() const;
    // The display pixmap at the display level or, failing that, the first
    // one found below it; never converts. Shared with the document; empty
    // when none exists or no loaded document is attached.
    XpSharedPtr<ZfPixmap> GetDisplayPixmap() const;
    // The image rectangle's size at the zoom, each trunc(x * z + 0.5);
    // (0, 0) unless the document is loaded.
    XpSize GetScaledImageSize() const;
    // The document's visible rectangle (image coordinates); empty without a
    // document.
    XpRect GetVisibleRect() const;
    // The full-size display image rectangle of the pane's image; empty
    // unless the document is loaded.
    XpRect GetImageRect() const;
    // When shown and different from the document's: stores the rectangle
    // (image coordinates) through the controller, which posts 20012, and
    // re-orders the pane's running conversion for it.
    void SetVisibleRect(const XpRect& rect);
    // View to image, cut at the image rectangle; empty without a document.
    XpRect ViewRectToImageRect(const XpRect& view) const;

    // The pointer moved to a view pixel (top-down): posts 20013 for the
    // document with the image pixel under it ({pane, x, y}: the one holding
    // the view pixel's top-left corner, image origin + view / zoom rounded
    // down); nothing without a document.
    void MouseMoved(const XpPointTemplate<long>& point);
    // The pointer left the pane: 20013 with the point (-1, -1).
    void MouseExited();

    // The document's selection in view coordinates when it belongs to this
    // pane; empty otherwise.
    XpRect GetSelectionRect() const;
    // Selects the view rectangle, cut at the image; nothing when that leaves
    // nothing.
    void SelectArea(const XpRect& view);
    void ClearSelection();

    // The zoom tool over a view rectangle: a drag (more than kClickExtent
    // image pixels wide or high, inside the image) zooms so that the dragged
    // area fills the visible one (zoom in) or the visible area shrinks into
    // the dragged one (zoom out), centred on the drag; a click zooms one step
    // at its centre.
    void ZoomAt(const XpRect& view, bool zoomIn);

    // The grey-point pick over a view rectangle (not cut at the image; an
    // empty one becomes the pixel at its left-top): queued with the
    // controller; when that accepts it, the document's grey pick mode
    // becomes "chosen". Needs a loaded document.
    void PickGrayArea(const XpRect& view);
    void PickGrayPoint(const XpPointTemplate<long>& point);

    // Re-orders the pane's running conversion for a view rectangle. Needs a
    // loaded document.
    void UpdateRequestPriority(const XpRect& view);

    // Asks the controller for the display of `rect` (image coordinates) with
    // `effectFlags` (zfDevelopmentEffectFlags), through MakeDisplayRequest.
    // The transaction is not kept: the pane learns of new pixels from 20008.
    void RequestDisplay(const XpRect& rect, int effectFlags);
    // The request RequestDisplay sends: the pane's display at full size and
    // every level below, in sRGB, or in Adobe RGB matched to the monitor
    // profile while colour management uses it.
    zfImageRequest MakeDisplayRequest(const XpRect& rect, int effectFlags) const;

    // The conversions, for an image rectangle with its left-top at `origin`
    // at zoom `zoom` (> 0). Edges beyond the int range are cut at it.
    static XpRect ViewToImage(const XpRect& view, const XpPointTemplate<long>& origin, double zoom);
    static XpRect ImageToView(const XpRect& image, const XpPointTemplate<long>& origin, double zoom);

    // What the pane does with each notification: see the .cpp. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

private:
    // What the pane reads of its document, taken together under the
    // document's read lock.
    struct State {
        bool attached = false;
        bool loaded = false;
        double zoom = 1.0;
        XpRect imageRect;  // display type, full size, of the pane's image
        XpRect visible;
        bool twoPane = false;
        bool hasReducedLevel = false;
        bool selectionHere = false;
        XpRect selection;

        bool shown(int pane) const { return attached && (pane == 0 || twoPane); }
        XpPointTemplate<long> origin() const;
    };
    State ReadState(const XpSharedPtr<ZfDocument>& document) const;
    static int LevelFor(const State& state);
    void PostPoint(const XpSharedPtr<ZfDocument>& document, int x, int y) const;

    std::atomic<int> m_pane;
};
