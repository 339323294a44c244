// The document controller's zoom and visible area. Each document has one
// zoom, one zoom mode and one visible rectangle in its view settings, shared
// by its window, its panes and the navigator; they change only here.
//
// The window keeps its size in screen pixels, so a new zoom scales the
// visible extent in image pixels by old / new zoom while the point zoomed
// at stays in the middle. The 100 % and fit modes save the zoom they were
// entered from in the view settings' zoom history and give it back when
// they are toggled off.
//
// Locks: every operation holds the document's operation lock for its whole
// run (the steps call SetZoomAt under it, which the recursive lock allows),
// reads under the read lock and writes under the write lock; notifications
// go out after the read-write lock is released.
#include "ZfDocumentController.h"

#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentLockGuard.h"
#include "ZfViewSettings.h"

#include "XpSyncObject.h"

#include <climits>
#include <cmath>

namespace {

// Zoom steps: 1/kSmallestStepDivisor ... 1/2, 1, 2, ..., kLargestStep + 1;
// the clamp of the view settings cuts them to [1/8, 4].
constexpr int kSmallestStepDivisor = 20;
constexpr int kLargestWholeStep = 4;
// The 100 % zoom.
constexpr double kActualSize = 1.0;
// The full-size display: pixmap type 7 at level 3.
constexpr int kDisplayType = ZF_PIXMAP_DISPLAY;
constexpr int kFullSizeLevel = 3;

void Post(const XpSharedPtr<ZfDocument>& document, int code) {
    ZfPostNotification(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true)));
}

double Clamp(double zoom) {
    if (zoom > kZfZoomMax) return kZfZoomMax;
    if (zoom < kZfZoomMin) return kZfZoomMin;
    return zoom;
}

// An edge of the new visible rectangle: truncated toward zero, as the
// rectangle's int coordinates need. A centre far outside any image (or not
// a number) must not overflow the conversion; the intersection with the
// image cuts such an edge anyway.
int Edge(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The smallest step above `zoom` (the zoom itself above the last step).
double StepUp(double zoom) {
    double step = zoom;
    for (int d = kSmallestStepDivisor; d >= 2; --d) {
        if (zoom >= 1.0 / d) step = 1.0 / (d - 1);
    }
    for (int f = 1; f <= kLargestWholeStep; ++f) {
        if (zoom >= f) step = f + 1;
    }
    return step;
}

// The largest step below `zoom`.
double StepDown(double zoom) {
    double step = zoom;
    for (int f = kLargestWholeStep; f >= 2; --f) {
        if (zoom <= f) step = f - 1;
    }
    for (int d = 1; d < kSmallestStepDivisor; ++d) {
        if (zoom <= 1.0 / d) step = 1.0 / (d + 1);
    }
    return step;
}

double CurrentZoom(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentReadGuard read(document);
    return document->GetViewSettings()->GetZoom();
}

// The centre of the visible rectangle.
void VisibleCentre(const XpSharedPtr<ZfDocument>& document, double* x, double* y) {
    ZfDocumentReadGuard read(document);
    const XpRect& visible = document->GetViewSettings()->GetVisibleRect();
    *x = (static_cast<double>(visible.left) + visible.right) * 0.5;
    *y = (static_cast<double>(visible.top) + visible.bottom) * 0.5;
}

void SetZoomMode(const XpSharedPtr<ZfDocument>& document, int mode) {
    ZfDocumentWriteGuard write(document);
    document->GetViewSettings()->SetZoomMode(mode);
}

} // namespace

int ZfDocumentController::SetZoomAt(const XpSharedPtr<ZfDocument>& document, double zoom, double centerX,
                                    double centerY) {
    if (document.get() == nullptr) return 0;
    zoom = Clamp(zoom);
    XpSingleLock operation(document->GetLock());

    double old = 0.0;
    XpRect visible;
    XpRect frame;
    {
        ZfDocumentReadGuard read(document);
        const ZfViewSettings* settings = document->GetViewSettings();
        old = settings->GetZoom();
        visible = settings->GetVisibleRect();
        frame = document->GetImage(kZfWorkingImage)->GetImageRect(kDisplayType, kFullSizeLevel);
    }
    if (zoom == old) return 0;

    {
        ZfDocumentWriteGuard write(document);
        ZfViewSettings* settings = document->GetViewSettings();
        const double stored = settings->SetZoom(zoom);
        settings->SetZoomMode(zfZoomModeFree);
        const double halfWidth = old / stored * visible.Width() * 0.5;
        const double halfHeight = old / stored * visible.Height() * 0.5;
        const XpRect around(Edge(centerX - halfWidth), Edge(centerY - halfHeight), Edge(centerX + halfWidth),
                            Edge(centerY + halfHeight));
        XpRect cut;
        (void)cut.Intersect(around, frame);  // no overlap leaves all zeros
        settings->SetVisibleRect(cut);
    }
    Post(document, zfNotifyZoomChanged);
    return 0;
}

int ZfDocumentController::SetZoom(const XpSharedPtr<ZfDocument>& document, double zoom) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    double x = 0.0, y = 0.0;
    VisibleCentre(document, &x, &y);
    return SetZoomAt(document, zoom, x, y);
}

int ZfDocumentController::ZoomInAt(const XpSharedPtr<ZfDocument>& document, double centerX, double centerY) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    return SetZoomAt(document, StepUp(CurrentZoom(document)), centerX, centerY);
}

int ZfDocumentController::ZoomOutAt(const XpSharedPtr<ZfDocument>& document, double centerX, double centerY) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    return SetZoomAt(document, StepDown(CurrentZoom(document)), centerX, centerY);
}

int ZfDocumentController::ZoomIn(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    double x = 0.0, y = 0.0;
    VisibleCentre(document, &x, &y);
    return ZoomInAt(document, x, y);
}

int ZfDocumentController::ZoomOut(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    double x = 0.0, y = 0.0;
    VisibleCentre(document, &x, &y);
    return ZoomOutAt(document, x, y);
}

// A toggle that is on turns off: the zoom saved when it was switched on comes
// back (when there is one) and the zoom is free again. False when the
// document is not in `mode`.
bool ZfDocumentController::LeaveZoomMode(const XpSharedPtr<ZfDocument>& document, int mode) {
    int current = zfZoomModeFree;
    {
        ZfDocumentReadGuard read(document);
        current = document->GetViewSettings()->GetZoomMode();
    }
    if (current != mode) return false;
    double saved = 0.0;
    {
        ZfDocumentWriteGuard write(document);
        saved = document->GetViewSettings()->PopZoom();
    }
    if (saved > 0.0) (void)SetZoom(document, saved);
    SetZoomMode(document, zfZoomModeFree);
    return true;
}

int ZfDocumentController::ToggleZoom100(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    if (LeaveZoomMode(document, zfZoomModeActualSize)) return 0;
    {
        // Saves the current zoom and keeps it; SetZoom below changes it.
        ZfDocumentWriteGuard write(document);
        ZfViewSettings* settings = document->GetViewSettings();
        settings->PushZoom(settings->GetZoom());
    }
    (void)SetZoom(document, kActualSize);
    SetZoomMode(document, zfZoomModeActualSize);
    return 0;
}

int ZfDocumentController::ToggleZoomFit(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    if (LeaveZoomMode(document, zfZoomModeFit)) return 0;
    SetZoomMode(document, zfZoomModeFit);
    // The image view computes the zoom that fits its pane and answers with
    // SetFitZoom.
    Post(document, zfNotifyZoomFit);
    return 0;
}

int ZfDocumentController::SetFitZoom(const XpSharedPtr<ZfDocument>& document, double zoom) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    {
        ZfDocumentWriteGuard write(document);
        ZfViewSettings* settings = document->GetViewSettings();
        settings->PushZoom(settings->GetZoom());
    }
    (void)SetZoom(document, zoom);
    SetZoomMode(document, zfZoomModeFit);
    return 0;
}

int ZfDocumentController::SetVisibleRect(const XpSharedPtr<ZfDocument>& document, const XpRect& rect) {
    if (document.get() == nullptr) return 0;
    XpSingleLock operation(document->GetLock());
    {
        ZfDocumentReadGuard read(document);
        if (document->GetViewSettings()->GetVisibleRect().IsEqual(rect)) return 0;
    }
    {
        ZfDocumentWriteGuard write(document);
        document->GetViewSettings()->SetVisibleRect(rect);
    }
    Post(document, zfNotifyVisibleRectChanged);
    return 0;
}
