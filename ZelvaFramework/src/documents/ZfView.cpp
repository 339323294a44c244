// The view-model base: registration, the attached document, the default
// handling of notifications and disposal with deferred deletion.
#include "ZfView.h"

#include "ZfApplication.h"
#include "ZfNotificationManager.h"

namespace {

constexpr int kHandled = 1;

IZfNotificationObserver* AsObserver(ZfView* view) { return static_cast<IZfNotificationObserver*>(view); }

} // namespace

ZfView::ZfView() = default;

ZfView::~ZfView() {
    // A view model goes through Dispose (the ordinary dispatcher deletes it
    // outside its callbacks) or is deleted on the main thread: either way the
    // removal waits for every delivery to it.
    if (ZfNotificationManager* manager = ZfGetNotificationManager()) (void)manager->RemoveObserver(AsObserver(this));
}

void ZfView::StartObserving() {
    if (m_observing) return;
    ZfNotificationManager* manager = ZfGetNotificationManager();
    if (manager == nullptr) return;
    m_observing = true;
    manager->AddObserver(AsObserver(this));
}

void ZfView::SetDocument(const XpSharedPtr<ZfDocument>& document) {
    XpSharedPtr<ZfDocument> previous;
    {
        std::lock_guard<std::mutex> lock(m_documentLock);
        previous = m_pDocument;
        m_pDocument = document;
    }
    // `previous` may hold the last reference: the document goes here,
    // outside the lock.
}

XpSharedPtr<ZfDocument> ZfView::GetDocument() const {
    std::lock_guard<std::mutex> lock(m_documentLock);
    return m_pDocument;
}

bool ZfView::IsAttachedDocument(const XpSharedPtr<ZfNotification>& notification) const {
    XpSharedPtr<ZfDocument> subject = notification->GetDocument();
    if (subject.get() == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_documentLock);
    return subject.get() == m_pDocument.get();
}

int ZfView::OnNotification(XpSharedPtr<ZfNotification> notification) {
    const bool aboutNoDocument = notification->GetDocument().get() == nullptr;
    if (!aboutNoDocument && !IsAttachedDocument(notification)) return 0;
    if (PostNotification(notification) != 0) notification->SetHandled(kHandled);
    return 0;
}

void ZfView::Dispose() {
    Connect(nullptr, nullptr, nullptr);
    ZfNotificationManager* manager = ZfGetNotificationManager();
    if (manager == nullptr) {
        // No dispatcher exists that could deliver to it.
        delete this;
        return;
    }
    manager->DeleteObserverLater(AsObserver(this));
}
