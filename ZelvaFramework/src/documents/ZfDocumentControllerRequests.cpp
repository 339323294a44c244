// The document controller's image requests: handing out pixmaps, building
// the conversion of a request (the chain of convert sources of every level
// cut into per-tile tasks, ordered so that small previews and the visible
// area come first, queued as one transaction with the convert manager),
// re-ordering and cancelling running conversions, and the selection
// histogram that follows a display conversion.
//
// Locks: every operation holds the document's operation lock for its whole
// run. RequestImage and UpdateRequestPriority hold the write lock while they
// look at pixmaps and build; GetPixmap reads under the read lock. The two
// cancel operations never wait under the read-write lock: they take it for
// writing only to read and finally drop the pending transaction.
#include "ZfDocumentController.h"

#include "ZfDocumentLockGuard.h"

#include "XpSyncObject.h"

// ---- Handing out pixmaps ----

XpSharedPtr<ZfPixmap> ZfDocumentController::GetPixmap(const XpSharedPtr<ZfDocument>& document, int pixmapType,
                                                      int imageIndex, int level, int fallback) {
    if (!IsValidDocument(document)) {
        return XpSharedPtr<ZfPixmap>();
    }
    XpSingleLock operation(document->GetLock());
    ZfDocumentReadGuard read(document);
    const ZfImage* image = document->GetImage(imageIndex);
    if (image == nullptr) {
        return XpSharedPtr<ZfPixmap>();
    }
    for (int candidate = level; candidate >= 0; --candidate) {
        XpSharedPtr<ZfPixmap> pixmap = image->GetPixmap(pixmapType, candidate);
        if (pixmap.get() != nullptr || !fallback) {
            return pixmap;
        }
    }
    return XpSharedPtr<ZfPixmap>();
}
