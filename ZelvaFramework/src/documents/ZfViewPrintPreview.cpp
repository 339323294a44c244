// The print dialog's view model: which pixmap is asked for next, what counts
// as complete, and the clean-up when the dialog closes.
#include "ZfViewPrintPreview.h"

#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"

namespace {

// Requests, lookups and the removal in Close use this same index, so the clean-up reaches the
// image the pixmaps were asked for.
constexpr int kWorkingImage = 0;
constexpr int kPreviewLevel = 1;
constexpr int kPrintLevel = 3;
constexpr int kNoFallback = 0;
constexpr int kSingleLevel = 1;
constexpr int kEffectFlags = 3;
constexpr int kNoWarningColours = 0;
constexpr int kCancelFirst = 1;
constexpr int kNoRequest = 0;
// The levels GetPixmap looks at, in order.
constexpr int kSearchLevels[] = {1, 2, 3};

ZfDocumentController* Controller() { return ZfGetDocumentController(); }

int PixmapTypeFor(bool print) { return print ? ZF_PIXMAP_PRINT : ZF_PIXMAP_PRINT_PREVIEW; }

} // namespace

// For print this takes m_lock, which is not recursive: neither this method nor GetPixmap and
// MakeRequest, which call it, may be called with m_lock held.
int ZfViewPrintPreview::GetColorSpaceFor(bool print) const {
    if (print) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_printColorSpace;
    }
    ZfApplication* application = ZfGetApplication();
    // Read afresh on each call. If the setting changes, preview pixmaps made in the old colour
    // space stop matching in GetPixmap and are asked for again.
    const bool monitor = application != nullptr && application->GetConfiguration()->GetUseMonitorProfile();
    return monitor ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB;
}

// The colour space comes from the function GetPixmap compares with; a request in another space
// would yield a pixmap that still counts as missing.
zfImageRequest ZfViewPrintPreview::MakeRequest(bool print) const {
    zfImageRequest request;
    request.m_pixmapType = PixmapTypeFor(print);
    request.m_imageIndex = kWorkingImage;
    request.m_colorSpace = GetColorSpaceFor(print);
    request.m_level = print ? kPrintLevel : kPreviewLevel;
    request.m_singleLevel = kSingleLevel;
    request.m_rect = XpRect(0, 0, 0, 0);
    request.m_effectFlags = kEffectFlags;
    request.m_warningBits = kNoWarningColours;
    request.m_cancelFirst = kCancelFirst;
    ZfApplication* application = ZfGetApplication();
    // The same condition by which GetColorSpaceFor picks Adobe RGB for the preview; print requests
    // get no profile path here.
    if (!print && application != nullptr && application->GetConfiguration()->GetUseMonitorProfile())
        request.m_profilePath = application->GetConfiguration()->GetMonitorProfilePath();
    return request;
}

// Returns the first pixmap in search order that matches the colour space and has all its tiles, or
// an empty pointer. Both kinds search levels 1, 2 and 3, so a print pixmap requested at level 3 is
// found in the last round.
XpSharedPtr<ZfPixmap> ZfViewPrintPreview::GetPixmap(bool print) const {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || Controller() == nullptr) return XpSharedPtr<ZfPixmap>();
    const int colorSpace = GetColorSpaceFor(print);
    for (int level : kSearchLevels) {
        XpSharedPtr<ZfPixmap> pixmap =
            Controller()->GetPixmap(document, PixmapTypeFor(print), kWorkingImage, level, kNoFallback);
        if (pixmap.get() == nullptr) continue;
        // A pixmap in another colour space counts as missing.
        if (pixmap->GetColorSpace() == colorSpace && pixmap->GetTileArray().AreAllTilesValid()) return pixmap;
    }
    return XpSharedPtr<ZfPixmap>();
}

// Makes at most one request per call, the preview before the print pixmap. With the preview
// complete and print missing, it asks for print and stays pending; the next completion finds both,
// sets the type to 0 and ends the pending state. Callers hold m_requestLock and have checked that
// there is a controller.
void ZfViewPrintPreview::RequestNext(const XpSharedPtr<ZfDocument>& document) {
    int requestType = kNoRequest;
    if (GetPixmap(false).get() == nullptr) {
        (void)Controller()->RequestImage(document, MakeRequest(false));
        requestType = ZF_PIXMAP_PRINT_PREVIEW;
    } else if (GetPixmap(true).get() == nullptr) {
        (void)Controller()->RequestImage(document, MakeRequest(true));
        requestType = ZF_PIXMAP_PRINT;
    }
    // Taken only now, because GetPixmap and MakeRequest lock m_lock themselves.
    std::lock_guard<std::mutex> lock(m_lock);
    m_requestType = requestType;
    m_pending = requestType != kNoRequest;
}

// Returns true while a pixmap is still awaited and false when both were already complete. Locks
// are taken in the order m_requestLock, then m_lock, as elsewhere in this class.
bool ZfViewPrintPreview::Prepare(int colorSpace) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr || !document->IsLoaded() || Controller() == nullptr) return IsPending();
    std::lock_guard<std::mutex> request(m_requestLock);
    bool cancel;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A new print colour space makes running work useless even if nothing is pending here; the
        // same space with nothing pending cancels nothing.
        cancel = m_pending || colorSpace != m_printColorSpace;
    }
    if (cancel) (void)Controller()->CancelRequests(document);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_printColorSpace = colorSpace;
        // Set before the search, so that IsPending on another thread does not report completion
        // before RequestNext has decided.
        m_pending = true;
    }
    RequestNext(document);
    return IsPending();
}

// The order matters: first no new request can start, then the pixmaps go, then the change is
// announced. The request lock is held to the end.
void ZfViewPrintPreview::Close() {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    std::lock_guard<std::mutex> request(m_requestLock);
    StopRendering(document);
    {
        // A conversion that was still finishing files its pixmaps under
        // this lock: the removal must not meet it half-way.
        ZfDocumentWriteGuard write(document);
        ZfImage* image = document->GetImage(kWorkingImage);
        if (image != nullptr) {
            image->RemovePixmaps(ZF_PIXMAP_PRINT);
            image->RemovePixmaps(ZF_PIXMAP_PRINT_PREVIEW);
        }
    }
    ZfPostNotification(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, zfNotifyImageChanged, XpSharedPtr<ZfObject>(), false, true)));
}

bool ZfViewPrintPreview::IsPending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pending;
}

int ZfViewPrintPreview::GetRequestType() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requestType;
}

int ZfViewPrintPreview::OnNotification(XpSharedPtr<ZfNotification> notification) {
    if (!IsAttachedDocument(notification)) return 0;
    switch (notification->GetCode()) {
    case zfNotifyConvertTaskDone:
        // The preview is redrawn as its tasks finish.
        if (GetRequestType() == ZF_PIXMAP_PRINT_PREVIEW) UpdateUI();
        break;
    case zfNotifyConversionComplete: {
        {
            // Decided and asked under the request lock: a Close that has
            // begun is waited for and then finds nothing pending.
            std::lock_guard<std::mutex> request(m_requestLock);
            // Conversions this dialog did not ask for end here, without a redraw.
            if (!IsPending() || Controller() == nullptr) break;
            RequestNext(notification->GetDocument());
        }
        // Called after the request lock is released, so an update that leads back into Prepare or
        // Close does not block on it.
        UpdateUI();
        break;
    }
    case zfNotifyAbortRequested: {
        if (notification->GetType() != zfKindInternal || !IsPending()) break;
        // Gives null for an empty or differently typed payload. The abort carries a command type
        // stored as a notification code, hence the comparison as plain integers.
        const auto* what = dynamic_cast<const ZfData<zfNotificationCode>*>(notification->GetData().get());
        if (what != nullptr && static_cast<int>(what->GetData()) == static_cast<int>(zfCommandKindPrint)) Cancel();
        break;
    }
    default:
        break;
    }
    return 0;
}

// Callers hold m_requestLock, so RequestNext cannot set the pending state again between the two
// steps.
void ZfViewPrintPreview::StopRendering(const XpSharedPtr<ZfDocument>& document) {
    {
        // Idle first: a completion already on its way (that of the
        // cancelled conversion too) must not ask for a pixmap again.
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending = false;
        m_requestType = kNoRequest;
    }
    if (Controller() != nullptr) (void)Controller()->CancelRequests(document);
}

// Unlike Close, this leaves finished pixmaps in place, where a later Prepare can find them.
void ZfViewPrintPreview::Cancel() {
    XpSharedPtr<ZfDocument> document = GetDocument();
    if (document.get() == nullptr) return;
    {
        std::lock_guard<std::mutex> request(m_requestLock);
        StopRendering(document);
    }
    UpdateUI();
}
