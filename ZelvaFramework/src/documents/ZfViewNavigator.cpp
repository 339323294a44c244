// The navigator palette's view model: the picture, the frame and what moves
// them.
#include "ZfViewNavigator.h"

#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"

namespace {

constexpr int kHandled = 1;
constexpr int kNavigatorImage = 0;
constexpr int kLowestLevel = 0;
constexpr int kFullSizeLevel = 3;
constexpr int kNoFallback = 0;

bool IsActiveDocument(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentManager* manager = ZfGetDocumentManager();
    return manager != nullptr && manager->GetActiveDocument().get() == document.get();
}

} // namespace

ZfViewNavigator::ZfViewNavigator()
    : m_dragging(false), m_imageRect(0, 0, 0, 0), m_thumbnailRect(0, 0, 0, 0), m_visibleRect(0, 0, 0, 0),
      m_lastSentRect(0, 0, 0, 0) {}

XpSharedPtr<ZfPixmap> ZfViewNavigator::GetNavigatorPixmap() const {
    XpSharedPtr<ZfDocument> document = GetDocument();
    ZfDocumentController* controller = ZfGetDocumentController();
    if (document.get() == nullptr || controller == nullptr) return XpSharedPtr<ZfPixmap>();
    for (int level = kLowestLevel; level <= kFullSizeLevel; ++level) {
        XpSharedPtr<ZfPixmap> pixmap =
            controller->GetPixmap(document, ZF_PIXMAP_DISPLAY, kNavigatorImage, level, kNoFallback);
        if (pixmap.get() != nullptr) return pixmap;
    }
    return XpSharedPtr<ZfPixmap>();
}

XpRect ZfViewNavigator::GetImageRect() const {
    std::lock_guard<std::mutex> lock(m_rectLock);
    return m_imageRect;
}

XpRect ZfViewNavigator::GetThumbnailRect() const {
    std::lock_guard<std::mutex> lock(m_rectLock);
    return m_thumbnailRect;
}

XpRect ZfViewNavigator::GetVisibleRect() const {
    std::lock_guard<std::mutex> lock(m_rectLock);
    return m_visibleRect;
}

bool ZfViewNavigator::IsDragging() const {
    std::lock_guard<std::mutex> lock(m_rectLock);
    return m_dragging;
}

void ZfViewNavigator::BeginDrag() {
    std::lock_guard<std::mutex> lock(m_rectLock);
    m_dragging = true;
}

void ZfViewNavigator::EndDrag() {
    std::lock_guard<std::mutex> lock(m_rectLock);
    m_dragging = false;
}

void ZfViewNavigator::DragTo(const XpRect& rect) {
    XpSharedPtr<ZfDocument> document = GetDocument();
    ZfDocumentController* controller = ZfGetDocumentController();
    if (document.get() == nullptr || controller == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_rectLock);
        if (m_dragging) m_visibleRect = rect;
        // The same rectangle again (a drag that did not move a whole pixel)
        // costs the controller nothing.
        if (rect == m_lastSentRect) return;
        m_lastSentRect = rect;
    }
    // Outside the lock: the controller takes the document's locks.
    (void)controller->SetVisibleRect(document, rect);
    (void)controller->UpdateRequestPriority(document, kNavigatorImage, rect);
}

void ZfViewNavigator::UpdateRects(const XpSharedPtr<ZfDocument>& document) {
    ZfImage* image = document->GetImage(kNavigatorImage);
    const XpRect full = image->GetImageRect(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
    const XpRect thumbnail = image->GetImageRect(ZF_PIXMAP_DISPLAY, kLowestLevel);
    const XpRect visible = document->GetViewSettings()->GetVisibleRect();
    std::lock_guard<std::mutex> lock(m_rectLock);
    // The frame the user is moving wins over the document's.
    if (m_dragging) return;
    m_imageRect = full;
    m_thumbnailRect = thumbnail;
    m_visibleRect = visible;
}

// 20001, 20005                the active document: attach, read the
//                             rectangles, refresh; handled
// 20002                       the attached document redrawn: when loaded,
//                             read the rectangles; refresh
// 20010, 20012, 20019         the attached document's zoom, visible area or
//                             pane link changed: read the rectangles (a
//                             moved visible area moves the frame); refresh
// 20004                       the attached document closed: detach, refresh
// 20008 (level 0, internal)   a picture changed: refresh
int ZfViewNavigator::OnNotification(XpSharedPtr<ZfNotification> notification) {
    XpSharedPtr<ZfDocument> document = notification->GetDocument();
    if (document.get() == nullptr || document->IsBatchOwned()) return 0;
    switch (notification->GetCode()) {
    case zfNotifyDocumentOpened:
    case zfNotifyDocumentActivated:
        if (!IsActiveDocument(document)) return 0;
        SetDocument(document);
        {
            ZfDocumentReadGuard read(document);
            UpdateRects(document);
        }
        UpdateUI();
        notification->SetHandled(kHandled);
        break;
    case zfNotifyRedrawImage:
    case zfNotifyZoomChanged:
    case zfNotifyVisibleRectChanged:
    case zfNotifyBeforeAfterSynced:
        if (!IsAttachedDocument(notification)) return 0;
        {
            ZfDocumentReadGuard read(document);
            const bool loaded = document->IsLoaded();
            if (loaded || notification->GetCode() != zfNotifyRedrawImage) UpdateRects(document);
        }
        UpdateUI();
        break;
    case zfNotifyDocumentClosed:
        if (!IsAttachedDocument(notification)) return 0;
        SetDocument(XpSharedPtr<ZfDocument>());
        UpdateUI();
        break;
    case zfNotifyImageUpdated: {
        if (notification->GetType() != zfKindInternal) return 0;
        const auto* update = dynamic_cast<const ZfUpdateRect*>(notification->GetData().get());
        if (update != nullptr && update->GetLevel() == kLowestLevel) UpdateUI();
        break;
    }
    default:
        break;
    }
    return 0;
}
