// The image pane's view model: display level, display requests, coordinate
// conversions, the tools' mouse actions and the notifications a pane acts on.
#include "ZfViewImage.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfPixelInformation.h"

namespace {

constexpr int kHandled = 1;
// The pane draws the full-size display or the reduced preview.
constexpr int kFullSizeLevel = 3;
constexpr int kReducedLevel = 1;
// Display requests: every effect, the document's own warning colours.
constexpr int kAllEffects = zfEffectAllPixmaps | zfEffectDisplayPixmaps | zfEffectUpscaledDisplay;
constexpr int kDocumentWarningBits = -1;
// The read-out point of a pointer outside the pane.
constexpr int kNoPoint = -1;
constexpr int kFallback = 1;

// A coordinate from a double: truncated toward zero, cut at the int range
// (a view edge far outside any window must not overflow the conversion),
// 0 for a value that is not a number.
int Truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

int ToImage(int view, long origin, double zoom) {
    return Truncate(static_cast<double>(origin) + std::trunc(view * (1.0 / zoom) + 0.5));
}

int ToView(int image, long origin, double zoom) {
    return Truncate((static_cast<double>(image) - static_cast<double>(origin)) * zoom + 0.5);
}

ZfDocumentController* Controller() { return ZfGetDocumentController(); }

} // namespace

XpPointTemplate<long> ZfViewImage::State::origin() const { return XpPointTemplate<long>(imageRect.left, imageRect.top); }

ZfViewImage::ZfViewImage() : m_pane(kZfWorkingImage) {}

ZfViewImage::State ZfViewImage::ReadState(const XpSharedPtr<ZfDocument>& document) const {
    State state;
    if (document.get() == nullptr) return state;
    state.attached = true;
    state.loaded = document->IsLoaded();
    const int pane = GetPane();
    ZfDocumentReadGuard read(document);
    const ZfViewSettings* settings = document->GetViewSettings();
    state.zoom = settings->GetZoom();
    state.visible = settings->GetVisibleRect();
    state.twoPane = settings->IsTwoPane();
    if (const ZfImage* image = document->GetImage(pane)) {
        state.imageRect = image->GetImageRect(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
        state.hasReducedLevel = image->HasLevel(kReducedLevel);
    }
    const ZfImageSelection* selection = document->GetSelection();
    state.selectionHere = selection->IsActiveFor(pane);
    state.selection = selection->GetRect();
    return state;
}

int ZfViewImage::LevelFor(const State& state) {
    if (state.attached && state.zoom < kReducedLevelZoomLimit && state.hasReducedLevel) return kReducedLevel;
    return kFullSizeLevel;
}

// ---- Conversions ----

XpRect ZfViewImage::ViewToImage(const XpRect& view, const XpPointTemplate<long>& origin, double zoom) {
    return XpRect(ToImage(view.left, origin.x, zoom), ToImage(view.top, origin.y, zoom),
                  ToImage(view.right, origin.x, zoom), ToImage(view.bottom, origin.y, zoom));
}

XpRect ZfViewImage::ImageToView(const XpRect& image, const XpPointTemplate<long>& origin, double zoom) {
    return XpRect(ToView(image.left, origin.x, zoom), ToView(image.top, origin.y, zoom),
                  ToView(image.right, origin.x, zoom), ToView(image.bottom, origin.y, zoom));
}

// ---- Queries ----

bool ZfViewImage::IsTwoPane() const { return ReadState(GetDocument()).twoPane; }

bool ZfViewImage::IsPaneShown() const { return ReadState(GetDocument()).shown(GetPane()); }

int ZfViewImage::ChooseDisplayLevel() const { return LevelFor(ReadState(GetDocument())); }

XpSharedPtr<ZfPixmap> ZfViewImage::GetDisplayPixmap() const {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || Controller() == nullptr) return XpSharedPtr<ZfPixmap>();
    const int level = LevelFor(ReadState(document));
    return Controller()->GetPixmap(document, ZF_PIXMAP_DISPLAY, GetPane(), level, kFallback);
}

XpSize ZfViewImage::GetScaledImageSize() const {
    const State state = ReadState(GetDocument());
    if (!state.loaded) return XpSize();
    return XpSize(Truncate(state.imageRect.Width() * state.zoom + 0.5),
                  Truncate(state.imageRect.Height() * state.zoom + 0.5));
}

XpRect ZfViewImage::GetVisibleRect() const { return ReadState(GetDocument()).visible; }

XpRect ZfViewImage::GetImageRect() const {
    const State state = ReadState(GetDocument());
    return state.loaded ? state.imageRect : XpRect();
}

XpRect ZfViewImage::ViewRectToImageRect(const XpRect& view) const {
    const State state = ReadState(GetDocument());
    XpRect clipped;
    if (state.attached) (void)clipped.Intersect(ViewToImage(view, state.origin(), state.zoom), state.imageRect);
    return clipped;
}

XpRect ZfViewImage::GetSelectionRect() const {
    const State state = ReadState(GetDocument());
    if (!state.selectionHere) return XpRect();
    return ImageToView(state.selection, state.origin(), state.zoom);
}

// ---- Actions ----

void ZfViewImage::Initialize() {
    const State state = ReadState(GetDocument());
    if (state.shown(GetPane())) RequestDisplay(state.visible, kAllEffects);
}

void ZfViewImage::SetVisibleRect(const XpRect& rect) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    const State state = ReadState(document);
    if (!state.shown(GetPane()) || rect.IsEqual(state.visible) || Controller() == nullptr) return;
    (void)Controller()->SetVisibleRect(document, rect);
    (void)Controller()->UpdateRequestPriority(document, GetPane(), rect);
}

void ZfViewImage::PostPoint(const XpSharedPtr<ZfDocument>& document, int x, int y) const {
    XpSharedPtr<ZfPointImage> point(new ZfPointImage);
    point->m_pane = GetPane();
    point->m_x = x;
    point->m_y = y;
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
        document, zfNotifyPixelInfoRequest, XpStaticPtrCast<ZfObject>(point), false, true)));
}

void ZfViewImage::MouseMoved(const XpPointTemplate<long>& point) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    const State state = ReadState(document);
    const XpPointTemplate<long> origin = state.origin();
    // The image pixel that holds the view pixel's top-left corner: rounding
    // to the nearest image edge would name the next pixel over the right or
    // lower half of a magnified one.
    PostPoint(document, Truncate(origin.x + std::floor(point.x / state.zoom)),
              Truncate(origin.y + std::floor(point.y / state.zoom)));
}

void ZfViewImage::MouseExited() {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    PostPoint(document, kNoPoint, kNoPoint);
}

void ZfViewImage::SelectArea(const XpRect& view) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || Controller() == nullptr) return;
    const State state = ReadState(document);
    XpRect area;
    if (!area.Intersect(ViewToImage(view, state.origin(), state.zoom), state.imageRect)) return;
    (void)Controller()->SetSelection(document, GetPane(), area);
}

void ZfViewImage::ClearSelection() {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || Controller() == nullptr) return;
    (void)Controller()->ClearSelection(document);
}

void ZfViewImage::ZoomAt(const XpRect& view, bool zoomIn) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || Controller() == nullptr) return;
    const State state = ReadState(document);
    const XpRect r = ViewToImage(view, state.origin(), state.zoom);
    XpRect p;
    (void)p.Intersect(r, state.imageRect);
    if (p.Width() > kClickExtent || p.Height() > kClickExtent) {
        const XpRect& v = state.visible;
        if (v.IsEmpty()) return;
        // p has area here (an intersection is empty or positive), so
        // neither ratio divides by zero.
        const double f = static_cast<double>(v.Width()) / p.Width();
        const double g = static_cast<double>(v.Height()) / p.Height();
        const double s = std::min(f, g);
        const double zoom = zoomIn ? state.zoom * s : state.zoom * (1.0 / s);
        (void)Controller()->SetZoomAt(document, zoom, (static_cast<double>(p.left) + p.right) * 0.5,
                                      (static_cast<double>(p.top) + p.bottom) * 0.5);
        return;
    }
    const double centerX = (static_cast<double>(r.left) + r.right) * 0.5;
    const double centerY = (static_cast<double>(r.top) + r.bottom) * 0.5;
    if (zoomIn)
        (void)Controller()->ZoomInAt(document, centerX, centerY);
    else
        (void)Controller()->ZoomOutAt(document, centerX, centerY);
}

void ZfViewImage::PickGrayArea(const XpRect& view) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || !document->IsLoaded() || Controller() == nullptr) return;
    const State state = ReadState(document);
    XpRect area = ViewToImage(view, state.origin(), state.zoom);
    if (area.IsEmpty()) area = XpRect(area.left, area.top, area.left + 1, area.top + 1);
    if (Controller()->PickUpColor(document, area) != 0) return;
    ZfDocumentWriteGuard write(document);
    document->GetViewSettings()->SetGrayPickMode(zfGrayPickChosen);
}

void ZfViewImage::PickGrayPoint(const XpPointTemplate<long>& point) {
    const int x = Truncate(static_cast<double>(point.x));
    const int y = Truncate(static_cast<double>(point.y));
    PickGrayArea(XpRect(x, y, x, y));
}

void ZfViewImage::UpdateRequestPriority(const XpRect& view) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || !document->IsLoaded() || Controller() == nullptr) return;
    const State state = ReadState(document);
    (void)Controller()->UpdateRequestPriority(document, GetPane(), ViewToImage(view, state.origin(), state.zoom));
}

zfImageRequest ZfViewImage::MakeDisplayRequest(const XpRect& rect, int effectFlags) const {
    zfImageRequest request;
    request.m_pixmapType = ZF_PIXMAP_DISPLAY;
    request.m_imageIndex = GetPane();
    request.m_colorSpace = ZF_COLORSPACE_SRGB;
    request.m_level = kFullSizeLevel;
    request.m_singleLevel = 0;
    request.m_rect = rect;
    request.m_effectFlags = effectFlags;
    request.m_warningBits = kDocumentWarningBits;
    request.m_cancelFirst = 0;
    ZfApplication* application = ZfGetApplication();
    if (application != nullptr && application->GetConfiguration()->GetUseMonitorProfile()) {
        // Colour management: the display is made in the wide space and
        // matched to the monitor.
        request.m_colorSpace = ZF_COLORSPACE_ADOBE_RGB;
        request.m_profilePath = application->GetConfiguration()->GetMonitorProfilePath();
    }
    return request;
}

void ZfViewImage::RequestDisplay(const XpRect& rect, int effectFlags) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || Controller() == nullptr) return;
    (void)Controller()->RequestImage(document, MakeDisplayRequest(rect, effectFlags));
}

// ---- Notifications ----
//
// About the attached, loaded document (the pane's "shown" state read once,
// before acting):
//   20001, 20002  shown: display of the visible area with every effect,
//                 then to the window; handled.
//   20008         shown, internal kind: to the window when the update is at
//                 the drawn level and meets the visible area; handled either
//                 way. The progress of a conversion (same code, progress
//                 kind) is left alone.
//   20009         shown: display of the visible area with the payload's
//                 effect flags (all when there is none); handled.
//   20010-20012   shown: to the window; handled.
//   20014         the two-pane flag from the payload, then to the window;
//                 handled, also for a second pane that is not shown.
//   20016, 20019  shown: the window refreshes; handled.
// About anything:
//   20023         to the window (the tool changed); handled.
//   20024         pane 0 of a loaded document only, so that a two-pane window
//                 refreshes once: the display colours are made again; handled.
// Codes outside these lists (prompts among them) take no lock.
int ZfViewImage::OnNotification(XpSharedPtr<ZfNotification> notification) {
    const int code = notification->GetCode();

    switch (code) {
    case zfNotifyToolChanged:
        (void)PostNotification(notification);
        notification->SetHandled(kHandled);
        return 0;
    case zfNotifyColorManagementChanged: {
        XpSharedPtr<ZfDocument> attached = GetDocument();
        if (attached.get() == nullptr || !attached->IsLoaded() || GetPane() != kZfWorkingImage) return 0;
        if (Controller() != nullptr) (void)Controller()->RefreshDisplayColors(attached);
        notification->SetHandled(kHandled);
        return 0;
    }
    case zfNotifyDocumentOpened:
    case zfNotifyRedrawImage:
    case zfNotifyImageUpdated:
    case zfNotifyDevelopmentChanged:
    case zfNotifyZoomChanged:
    case zfNotifyZoomFit:
    case zfNotifyVisibleRectChanged:
    case zfNotifyTwoPaneChanged:
    case zfNotifySelectionChanged:
    case zfNotifyBeforeAfterSynced:
        break;
    default:
        return 0;
    }

    XpSharedPtr<ZfDocument> document = notification->GetDocument();
    if (document.get() == nullptr || !document->IsLoaded() || !IsAttachedDocument(notification)) return 0;
    const State state = ReadState(document);
    const bool shown = state.shown(GetPane());

    switch (code) {
    case zfNotifyDocumentOpened:
    case zfNotifyRedrawImage:
        if (!shown) return 0;
        RequestDisplay(state.visible, kAllEffects);
        (void)PostNotification(notification);
        break;
    case zfNotifyImageUpdated: {
        if (!shown || notification->GetType() != zfKindInternal) return 0;
        const auto* update = dynamic_cast<const ZfUpdateRect*>(notification->GetData().get());
        if (update != nullptr && update->GetLevel() == LevelFor(state) &&
            update->GetFullSizeRect().Intersects(state.visible))
            (void)PostNotification(notification);
        break;
    }
    case zfNotifyDevelopmentChanged: {
        if (!shown) return 0;
        const auto* effects =
            dynamic_cast<const ZfData<zfDevelopmentEffectFlags>*>(notification->GetData().get());
        RequestDisplay(state.visible, effects != nullptr ? effects->GetData() : kAllEffects);
        break;
    }
    case zfNotifyZoomChanged:
    case zfNotifyZoomFit:
    case zfNotifyVisibleRectChanged:
        if (!shown) return 0;
        (void)PostNotification(notification);
        break;
    case zfNotifyTwoPaneChanged: {
        if (const auto* twoPane = dynamic_cast<const ZfData<bool>*>(notification->GetData().get())) {
            ZfDocumentWriteGuard write(document);
            document->GetViewSettings()->SetTwoPane(twoPane->GetData());
        }
        (void)PostNotification(notification);
        break;
    }
    case zfNotifySelectionChanged:
    case zfNotifyBeforeAfterSynced:
        if (!shown) return 0;
        UpdateUI();
        break;
    default:
        return 0;
    }
    notification->SetHandled(kHandled);
    return 0;
}
