// What the document controller does with the notifications it observes, and
// the point requests of the image view:
// - finished convert tasks (20021) become image-updated notifications
//   (20008) carrying the area of each display level that received pixels,
//   followed by the progress of the working image's conversion;
// - a completed conversion (20022) is reported as 100 % progress;
// - an image change (20003) asks the views to redraw (20002);
// - the pixel read-out (20013 asks, 20015 answers) and the grey-point pick,
//   whose answer the pick-up converter posts (20018).
//
// OnNotification runs on the notification manager's dispatcher thread; the
// areas are posted from there, never from a convert worker.
#include "ZfDocumentController.h"

#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverterPickUpColor.h"
#include "ZfData.h"
#include "ZfDocumentLockGuard.h"
#include "ZfPixelInformation.h"
#include "ZfTransaction.h"

#include "XpResult.h"
#include "XpSyncObject.h"

#include <cstring>

namespace {

constexpr int kFullSizeLevel = 3;
// An empty or closed document, or a pick outside the image.
constexpr int kResultRefused = XP_E_GENERIC;
// A grey-point pick runs ahead of every conversion.
constexpr int kPickUpPriority = 100000;
constexpr int kPercentComplete = 100;

void PostInternal(const XpSharedPtr<ZfDocument>& document, int code, const XpSharedPtr<ZfObject>& payload) {
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, payload, false, true)));
}

void PostConversionProgress(const XpSharedPtr<ZfDocument>& document, int percent) {
    XpSharedPtr<ZfNotificationProgress> progress(
        new ZfNotificationProgress(document, zfNotifyImageUpdated, XpSharedPtr<ZfObject>()));
    progress->SetPercent(percent);
    ZfPostNotification(XpStaticPtrCast<ZfNotification>(progress));
}

// Turns a point of a level's displayed (turned) frame back into the frame
// of the unturned pixmap it was converted from. `direction` is the display
// pixmap's rotate direction, `width` x `height` its size.
XpPointTemplate<long> TurnBack(const XpPointTemplate<long>& p, int direction, long width, long height) {
    XpPointTemplate<long> q = p;
    switch ((4 - direction) & 3) {
    case 1:
        q.x = p.y;
        q.y = width - 1 - p.x;
        break;
    case 2:
        q.x = width - 1 - p.x;
        q.y = height - 1 - p.y;
        break;
    case 3:
        q.x = height - 1 - p.y;
        q.y = p.x;
        break;
    default:
        break;
    }
    return q;
}

} // namespace

int ZfDocumentController::OnNotification(XpSharedPtr<ZfNotification> notification) {
    if (notification.get() == nullptr || notification->GetType() != zfKindInternal) {
        return 0;
    }
    const XpSharedPtr<ZfDocument> document = notification->GetDocument();
    switch (notification->GetCode()) {
    case zfNotifyImageChanged: {
        if (document.get() == nullptr) {
            break;
        }
        bool loaded;
        {
            ZfDocumentReadGuard read(document);
            loaded = document->IsLoaded();
        }
        if (loaded) {
            PostInternal(document, zfNotifyRedrawImage, XpSharedPtr<ZfObject>());
        }
        break;
    }
    case zfNotifyPixelInfoRequest: {
        XpSharedPtr<ZfPointImage> request = XpDynamicPtrCast<ZfPointImage>(notification->GetData());
        if (request.get() != nullptr) {
            (void)RequestPixelInformation(document, request->m_pane, XpPointTemplate<long>(request->m_x, request->m_y));
        }
        break;
    }
    case zfNotifyConvertTaskDone: {
        if (document.get() != nullptr) {
            ZfDocumentReadGuard read(document);
            (void)PostFinishedAreas(notification);
            XpSharedPtr<ZfTransaction> pending = document->GetImage(kZfWorkingImage)->GetConvertTransaction();
            if (pending.get() != nullptr) {
                PostConversionProgress(document, pending->GetProgressPercent());
            }
        }
        // Taken here even for a closed document: no other observer has a use
        // for a finished task.
        notification->SetHandled(1);
        break;
    }
    case zfNotifyConversionComplete:
        PostConversionProgress(document, kPercentComplete);
        break;
    default:
        break;
    }
    return 0;
}

int ZfDocumentController::PostFinishedAreas(const XpSharedPtr<ZfNotification>& notification) {
    if (notification.get() == nullptr) {
        return 0;
    }
    const XpSharedPtr<ZfDocument> document = notification->GetDocument();
    XpSharedPtr<ZfConvertTask> task = XpDynamicPtrCast<ZfConvertTask>(notification->GetData());
    if (!IsValidDocument(document) || task.get() == nullptr) {
        return 0;
    }
    std::map<int, XpRect> areas;
    (void)CollectFinishedAreas(task, areas);
    const ZfImage* image = document->GetImage(kZfWorkingImage);
    for (const auto& entry : areas) {  // ascending levels: the small previews first
        XpRect fullSize = entry.second;
        (void)image->MapRect(fullSize, ZF_PIXMAP_DISPLAY, entry.first, kFullSizeLevel);
        PostInternal(document, zfNotifyImageUpdated,
                     XpSharedPtr<ZfObject>(new ZfUpdateRect(entry.first, entry.second, fullSize)));
    }
    return 0;
}

int ZfDocumentController::CollectFinishedAreas(const XpSharedPtr<ZfConvertTask>& task, std::map<int, XpRect>& areas) {
    if (task.get() == nullptr) {
        return 0;
    }
    XpSharedPtr<ZfConvertTaskComposite> composite = XpDynamicPtrCast<ZfConvertTaskComposite>(task);
    if (composite.get() != nullptr) {
        const unsigned count = composite->GetTaskCount();
        for (unsigned i = 0; i < count; ++i) {
            (void)CollectFinishedAreas(composite->GetTask(i), areas);
        }
        return 0;
    }
    XpSharedPtr<ZfTile> tile = task->GetDestinationTile();
    if (tile.get() == nullptr) {
        return 0;
    }
    // Only screen displays are redrawn; a released pixmap has nothing left
    // to show.
    XpSharedPtr<ZfPixmap> pixmap = tile->GetPixmap().Promote();
    if (pixmap.get() == nullptr || pixmap->GetType() != ZF_PIXMAP_DISPLAY) {
        return 0;
    }
    const int level = pixmap->GetResolution();
    auto found = areas.find(level);
    if (found == areas.end()) {
        areas[level] = tile->GetRect();
    } else {
        XpRect both;
        both.Union(found->second, tile->GetRect());
        found->second = both;
    }
    return 0;
}

int ZfDocumentController::RequestPixelInformation(const XpSharedPtr<ZfDocument>& document, int pane,
                                                  const XpPointTemplate<long>& point) {
    if (!IsValidDocument(document)) {
        return 0;
    }
    XpSingleLock operation(document->GetLock());
    ZfDocumentReadGuard read(document);
    const ZfImage* image = document->GetImage(pane);
    if (image != nullptr) {
        const XpRect full = image->GetImageRect(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
        const XpPointTemplate<long> relative(point.x - full.left, point.y - full.top);
        // The most detailed level whose working tile under the point is
        // ready answers; a tile being converted is never read.
        for (int level = kFullSizeLevel; level >= 0 && full.Contains(point); --level) {
            XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, level);
            XpSharedPtr<ZfPixmap> source = display.get() != nullptr ? display->GetConvertSource() : XpSharedPtr<ZfPixmap>();
            if (source.get() == nullptr) {
                continue;
            }
            XpPointTemplate<long> p = point;
            if (!image->MapPoint(p, source->GetType(), kFullSizeLevel, level)) {
                continue;
            }
            p = TurnBack(p, display->GetRotateDirection(), display->GetWidth(), display->GetHeight());
            XpSharedPtr<ZfTile> tile = source->GetTileArray().FindTileAt(p);
            if (tile.get() == nullptr || !tile->IsValid()) {
                continue;
            }
            XpPixmapBase* store = source->GetPixelStore();
            if (source->GetType() == ZF_PIXMAP_CRCBY444_16 && store != nullptr && store->GetPlane(0) != nullptr &&
                p.x >= 0 && p.y >= 0 && p.x < source->GetWidth() && p.y < source->GetHeight()) {
                // Cr, Cb, Y as unsigned 16-bit samples.
                const unsigned char* pixel = store->GetBuffer() + p.y * store->GetPlane(0)->GetRowBytes() + p.x * 6;
                uint16_t crCbY[3];
                std::memcpy(crCbY, pixel, sizeof crCbY);
                PostInternal(document, zfNotifyPixelInfo,
                             XpSharedPtr<ZfObject>(new ZfPixelInformation(point, relative, crCbY[2], crCbY[1],
                                                                          crCbY[0], document)));
                return 0;
            }
            break;  // a level qualified but holds no working pixels: nothing to read
        }
    }
    PostInternal(document, zfNotifyPixelInfo, XpSharedPtr<ZfObject>(new ZfPixelInformation));
    return 0;
}

int ZfDocumentController::PickUpColor(const XpSharedPtr<ZfDocument>& document, const XpRect& area) {
    if (!IsValidDocument(document)) {
        return kResultRefused;
    }
    XpSingleLock operation(document->GetLock());
    ZfDocumentReadGuard read(document);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    XpSharedPtr<ZfPixmap> original = image->GetOriginalPixmap(kFullSizeLevel);
    ZfConvertManager* manager = ZfGetApplication() ? ZfGetApplication()->GetConvertManager() : nullptr;
    ZfTransactionManager* transactions = ZfGetApplication() ? ZfGetApplication()->GetTransactionManager() : nullptr;
    if (original.get() == nullptr || manager == nullptr || transactions == nullptr) {
        return kResultRefused;
    }
    // The area is picked on the displayed (turned) image; the raw data lies
    // unturned.
    XpRect picked = area;
    XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
    if (display.get() != nullptr) {
        picked.RotateBack(static_cast<unsigned>(document->GetImageInformation()->GetRotation()), display->GetWidth(),
                          display->GetHeight());
    }
    XpRect inside;
    if (!inside.Intersect(picked, image->GetImageRect(original->GetType(), original->GetResolution()))) {
        return kResultRefused;
    }
    XpSharedPtr<ZfConverter> converter(new ZfConverterPickUpColor);
    (void)converter->Prepare(document, kZfWorkingImage, &picked);  // always 0
    XpSharedPtr<ZfTile> tile(new ZfTile(original, picked));
    XpSharedPtr<ZfConvertTask> task(new ZfConvertTask(document, converter, tile, tile));
    task->SetPriority(kPickUpPriority);
    XpSharedPtr<ZfTransaction> transaction = transactions->CreateTransaction(document);
    (void)transaction->AddObject(XpStaticPtrCast<ZfTransactionObject>(task));
    if (manager->EnqueueTransaction(transaction) != 0) {
        (void)transactions->RemoveTransaction(transaction);
        return kResultRefused;
    }
    return 0;
}
