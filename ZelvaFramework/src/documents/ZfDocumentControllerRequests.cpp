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

#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverter.h"
#include "ZfConverterTemplFactory.h"
#include "ZfConverterICCProfile.h"
#include "ZfConverterZoomImage.h"
#include "ZfDerivedPixmaps.h"
#include "ZfDocumentLockGuard.h"
#include "ZfImageRequest.h"
#include "ZfTransaction.h"

#include "RenderBands.h"
#include "XpFileOperation.h"
#include "XpResult.h"
#include "XpSyncObject.h"

#include <new>
#include <vector>

namespace {

// Neither the image's selection histogram nor its conversion is pending, so
// cancelling has nothing to do. Every slider movement cancels, and most of
// the time nothing runs: the look-up takes the lock for reading only, which
// the views' readers on the dispatcher threads share, instead of the write
// lock, which waits for them. Only a lock that is free for reading at once
// is taken; otherwise (a writer holds it or waits, perhaps the caller) the
// answer is false and the caller goes the usual way under the write lock.
bool NothingRunning(ZfDocument& document, int imageIndex) {
    if (document.TryLockRead() != 0) return false;
    ZfImage* image = document.GetImage(imageIndex);
    const XpSharedPtr<ZfTransaction> histogram = image->GetHistogramTransaction();
    const XpSharedPtr<ZfTransaction> conversion = image->GetConvertTransaction();
    (void)document.UnlockRead();
    return (histogram.get() == nullptr || histogram->IsFinished()) &&
           (conversion.get() == nullptr || conversion->IsFinished());
}

// The image the other pane shows, which a shared image shares its pixmaps
// with; -1 for an index that is not a pane's.
int PartnerOf(int imageIndex) {
    if (imageIndex == kZfWorkingImage) return kZfSecondPaneImage;
    if (imageIndex == kZfSecondPaneImage) return kZfWorkingImage;
    return -1;
}

// Priority of cancelled tasks: above every real one, so the workers take
// them off the queue (without running them) before anything else.
constexpr int kCancelledTaskPriority = 1000000;
// Base priorities of ZfPrioritizeConvertTasks: JPEG and TIFF conversions
// rank above raw ones of the same levels.
constexpr int kRawPriorityBase = 0;
constexpr int kOtherPriorityBase = 10000;
// Selection histogram: 40001 - 10000 x level.
constexpr int kHistogramPriorityTop = 40001;
constexpr int kPriorityPerLevel = 10000;
constexpr int kFullSizeLevel = 3;
// An empty or closed document.
constexpr int kResultInvalidDocument = XP_E_GENERIC;

int PriorityBase(const XpSharedPtr<ZfDocument>& document) {
    return document->GetType() == zfDocumentTypeRaw ? kRawPriorityBase : kOtherPriorityBase;
}

ZfConvertManager* ConvertManager() {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetConvertManager() : nullptr;
}

// The previews of a raw image are the first thing shown, and developing
// them is most of the work before that: their tiles are developed in row
// bands, so that every worker takes part, about as many bands in all as
// there are workers. Full-size tiles (many, each a task of its own) and
// chains that do not develop go whole.
unsigned BandsPerTile(const ZfConvertManager& manager, int level, const std::vector<XpSharedPtr<ZfPixmap>>& chain,
                      size_t tiles) {
    const size_t workers = manager.GetWorkerCount();
    if (level >= kFullSizeLevel || tiles == 0 || workers < 2 || chain.empty() ||
        chain.front()->GetType() != ZF_PIXMAP_WJX)
        return 1;
    return static_cast<unsigned>((workers + tiles - 1) / tiles);
}

ZfTransactionManager* TransactionManager() {
    ZfApplication* application = ZfGetApplication();
    return application ? application->GetTransactionManager() : nullptr;
}

// The tasks of a conversion transaction, in transaction order.
ZfConvertTaskQueue TasksOf(const XpSharedPtr<ZfTransaction>& transaction) {
    ZfConvertTaskQueue tasks;
    const unsigned count = transaction->GetObjectCount();
    for (unsigned i = 0; i < count; ++i) {
        XpSharedPtr<ZfConvertTask> task = XpDynamicPtrCast<ZfConvertTask>(transaction->GetObject(i));
        if (task.get() != nullptr) {
            tasks.push_back(task);
        }
    }
    return tasks;
}

// Tile `index` of a pixmap's layout; empty past the end (a chain whose
// pixmaps do not share one tiling, which the derived-pixmap builder never
// makes).
XpSharedPtr<ZfTile> TileAt(const XpSharedPtr<ZfPixmap>& pixmap, size_t index) {
    const ZfTileArray& tiles = pixmap->GetTileArray();
    return index < tiles.size() ? tiles[index] : XpSharedPtr<ZfTile>();
}

// Whether the task (a composite: one of its sub-tasks) writes a tile of
// `pixmap` overlapping `area`.
bool Writes(const XpSharedPtr<ZfConvertTask>& task, const ZfPixmap* pixmap, const XpRect& area) {
    std::vector<XpSharedPtr<ZfConvertTask>> steps;
    ZfConvertTaskComposite* composite = dynamic_cast<ZfConvertTaskComposite*>(task.get());
    if (composite == nullptr) steps.push_back(task);
    for (unsigned k = 0; composite != nullptr && k < composite->GetTaskCount(); ++k) steps.push_back(composite->GetTask(k));
    for (const XpSharedPtr<ZfConvertTask>& step : steps) {
        const XpSharedPtr<ZfTile> tile = step->GetDestinationTile();
        if (tile.get() != nullptr && tile->GetPixmap().Promote().get() == pixmap && tile->GetRect().Intersects(area))
            return true;
    }
    return false;
}

// The unfinished tasks of the image's pending conversion (and of the other
// pane's, while the two share their pixmaps) that write tiles of `pixmap`
// overlapping `area`: the development a count of that area waits for.
std::vector<XpSharedPtr<ZfConvertTask>> PendingWritersOf(ZfDocument& document, int imageIndex,
                                                         const ZfPixmap* pixmap, const XpRect& area) {
    std::vector<XpSharedPtr<ZfConvertTask>> writers;
    ZfImage* image = document.GetImage(imageIndex);
    const int partnerIndex = PartnerOf(imageIndex);
    ZfImage* partner = image->IsShared() && partnerIndex >= 0 ? document.GetImage(partnerIndex) : nullptr;
    for (ZfImage* owner : {image, partner}) {
        const XpSharedPtr<ZfTransaction> pending = owner != nullptr ? owner->GetConvertTransaction() : XpSharedPtr<ZfTransaction>();
        if (pending.get() == nullptr || pending->IsFinished()) continue;
        for (const XpSharedPtr<ZfConvertTask>& task : TasksOf(pending))
            if (!task->IsFinished() && Writes(task, pixmap, area)) writers.push_back(task);
    }
    return writers;
}

// Cancels a pending transaction the way the convert queue drains fastest:
// every object cancelled and lifted to the top, the queue re-sorted, and,
// when asked, a wait until the workers have taken every task off.
void CancelPending(const XpSharedPtr<ZfTransaction>& transaction, int wait) {
    (void)transaction->CancelAll();  // a converter's refusal to stop still leaves the task cancelled
    const unsigned count = transaction->GetObjectCount();
    for (unsigned i = 0; i < count; ++i) {
        XpSharedPtr<ZfTransactionObject> object = transaction->GetObject(i);
        if (object.get() != nullptr) {
            object->SetPriority(kCancelledTaskPriority);
        }
    }
    if (ZfConvertManager* manager = ConvertManager()) {
        manager->ReorderQueue();
    }
    if (wait) {
        (void)transaction->Wait(ZfTransaction::kWaitForever);  // without a limit it ends only when finished
    }
}

// Waits for the document's conversions that were given up without waiting
// (a development step cancels the one running and starts anew): the task a
// worker was in when they were cancelled may still be writing into the
// image's pixmaps.
void WaitForGivenUpWork(const XpSharedPtr<ZfDocument>& document) {
    ZfTransactionManager* transactions = TransactionManager();
    if (transactions == nullptr) return;
    for (const XpSharedPtr<ZfTransaction>& given : transactions->GetCancelledUnfinished(document.get()))
        (void)given->Wait(ZfTransaction::kWaitForever);  // cancelled: it ends at its task's next check
}

} // namespace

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

// ---- Requests ----

XpSharedPtr<ZfTransaction> ZfDocumentController::RequestImage(const XpSharedPtr<ZfDocument>& document,
                                                              const zfImageRequest& request) {
    if (!IsValidDocument(document)) {
        return XpSharedPtr<ZfTransaction>();
    }
    XpSingleLock operation(document->GetLock());
    if (request.m_cancelFirst) {
        (void)CancelConversions(document, kZfWorkingImage, 1);
        (void)CancelConversions(document, kZfSecondPaneImage, 1);
    }
    ZfDocumentWriteGuard write(document);
    ZfImage* image = document->GetImage(request.m_imageIndex);
    if (image == nullptr) {
        return XpSharedPtr<ZfTransaction>();
    }
    // A conversion still running for this image is not doubled: it is only
    // re-ordered for the area looked at now.
    XpSharedPtr<ZfTransaction> pending = image->GetConvertTransaction();
    if (pending.get() != nullptr && !pending->IsFinished()) {
        ReprioritizeConversions(document, request.m_imageIndex, request.m_rect);
        return pending;
    }
    // Nor one running for the other pane while the two share their pixmaps:
    // it fills the same tiles, and a second conversion would write them at
    // the same time.
    const int partnerIndex = PartnerOf(request.m_imageIndex);
    ZfImage* partner = image->IsShared() && partnerIndex >= 0 ? document->GetImage(partnerIndex) : nullptr;
    pending = partner != nullptr ? partner->GetConvertTransaction() : XpSharedPtr<ZfTransaction>();
    if (pending.get() != nullptr && !pending->IsFinished()) {
        ReprioritizeConversions(document, partnerIndex, request.m_rect);
        return pending;
    }
    return BuildConversion(document, request);
}

int ZfDocumentController::UpdateRequestPriority(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                                const XpRect& visible) {
    if (!IsValidDocument(document)) {
        return 0;
    }
    XpSingleLock operation(document->GetLock());
    ZfDocumentWriteGuard write(document);
    ZfImage* image = document->GetImage(imageIndex);
    if (image == nullptr) {
        return 0;
    }
    XpSharedPtr<ZfTransaction> pending = image->GetConvertTransaction();
    if (pending.get() != nullptr && !pending->IsFinished()) {
        ReprioritizeConversions(document, imageIndex, visible);
    }
    return 0;
}

void ZfDocumentController::ReprioritizeConversions(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                                   const XpRect& visible) {
    ZfImage* image = document.get() != nullptr ? document->GetImage(imageIndex) : nullptr;
    if (image == nullptr) {
        return;
    }
    XpSharedPtr<ZfTransaction> pending = image->GetConvertTransaction();
    if (pending.get() == nullptr) {
        return;
    }
    ZfConvertTaskQueue tasks = TasksOf(pending);
    ZfPrioritizeConvertTasks(tasks, visible, PriorityBase(document));
    if (ZfConvertManager* manager = ConvertManager()) {
        manager->ReorderQueue();
    }
}

// ---- Cancelling ----

int ZfDocumentController::CancelRequests(const XpSharedPtr<ZfDocument>& document) {
    if (!IsValidDocument(document)) {
        return kResultInvalidDocument;
    }
    XpSingleLock operation(document->GetLock());
    (void)CancelConversions(document, kZfWorkingImage, 1);
    (void)CancelConversions(document, kZfSecondPaneImage, 1);
    return 0;
}

int ZfDocumentController::CancelConversions(const XpSharedPtr<ZfDocument>& document, int imageIndex, int wait) {
    if (document.get() == nullptr || document->GetImage(imageIndex) == nullptr) {
        return kResultInvalidDocument;
    }
    // A caller that waits is about to turn, replace or drop the pixmaps:
    // work given up earlier ends first too.
    if (wait) WaitForGivenUpWork(document);
    if (NothingRunning(*document, imageIndex)) return 0;
    (void)CancelHistogram(document, imageIndex, 0);
    XpSharedPtr<ZfTransaction> pending;
    {
        ZfDocumentWriteGuard write(document);
        pending = document->GetImage(imageIndex)->GetConvertTransaction();
    }
    if (pending.get() == nullptr || pending->IsFinished()) {
        return 0;  // a finished conversion stays: its pixels are what the views show
    }
    CancelPending(pending, wait);
    ZfDocumentWriteGuard write(document);
    ZfImage* image = document->GetImage(imageIndex);
    // Only the transaction cancelled here is dropped: while this thread
    // waited without the read-write lock, nothing else may have replaced it,
    // but a replacement must not be lost if it had.
    if (image->GetConvertTransaction().get() == pending.get()) {
        image->SetConvertTransaction(XpSharedPtr<ZfTransaction>());
    }
    return 0;
}

int ZfDocumentController::CancelHistogram(const XpSharedPtr<ZfDocument>& document, int imageIndex, int wait) {
    if (document.get() == nullptr || document->GetImage(imageIndex) == nullptr) {
        return kResultInvalidDocument;
    }
    XpSharedPtr<ZfTransaction> pending;
    {
        ZfDocumentWriteGuard write(document);
        pending = document->GetImage(imageIndex)->GetHistogramTransaction();
    }
    if (pending.get() == nullptr || pending->IsFinished()) {
        return 0;
    }
    CancelPending(pending, wait);
    ZfDocumentWriteGuard write(document);
    ZfImage* image = document->GetImage(imageIndex);
    if (image->GetHistogramTransaction().get() == pending.get()) {
        image->SetHistogramTransaction(XpSharedPtr<ZfTransaction>());
    }
    return 0;
}

// ---- Building a conversion ----

XpSharedPtr<ZfTransaction> ZfDocumentController::BuildConversion(const XpSharedPtr<ZfDocument>& document,
                                                                 const zfImageRequest& request) {
    const XpSharedPtr<ZfTransaction> none;
    ZfImage* image = document.get() != nullptr ? document->GetImage(request.m_imageIndex) : nullptr;
    ZfTransactionManager* transactions = TransactionManager();
    ZfConvertManager* manager = ConvertManager();
    if (image == nullptr || transactions == nullptr || manager == nullptr) {
        return none;
    }
    const int type = request.m_pixmapType;

    // The levels to convert: the one asked for, or every level that holds
    // original data, smallest first.
    std::vector<int> levels;
    if (request.m_singleLevel) {
        levels.push_back(request.m_level);
    } else {
        for (int level = 0; level <= kFullSizeLevel; ++level) {
            if (image->GetOriginalPixmap(level).get() != nullptr) {
                levels.push_back(level);
            }
        }
    }

    // The wanted type must exist at every level before chains can be
    // followed; preparing it creates the missing pixmaps with invalid tiles.
    XpSharedPtr<ZfPixmap> target = image->GetPixmap(type, request.m_level);
    if (target.get() == nullptr) {
        if (!ZfPrepareDerivedPixmaps(document, type, request.m_imageIndex)) {
            return none;
        }
        target = image->GetPixmap(type, request.m_level);
        if (target.get() == nullptr) {
            return none;
        }
    }
    // Tiles made in another colour space are stale for this request.
    if (target->GetColorSpace() != request.m_colorSpace) {
        image->SetPixmapColorSpace(type, request.m_colorSpace);
        image->InvalidatePixmaps(type);
    }

    // Colour matching only towards a profile that is really there.
    XpSharedPtr<ZfConverter> matcher;
    if (!request.m_profilePath.IsEmpty() && XpFileExists(request.m_profilePath)) {
        matcher = XpSharedPtr<ZfConverter>(new ZfConverterICCProfile);
        // A failed preparation leaves the converter without a colour world;
        // its tasks then fail with the colour-matching code.
        (void)matcher->Prepare(document, request.m_imageIndex, request.m_profilePath.c_str());
    }

    XpSharedPtr<ZfTransaction> transaction = transactions->CreateTransaction(document);
    transaction->SetCompletionCode(zfNotifyConversionComplete);
    ZfConvertTaskQueue tasks;

    for (size_t levelIndex = 0; levelIndex < levels.size(); ++levelIndex) {
        const int level = levels[levelIndex];
        XpSharedPtr<ZfPixmap> wanted = image->GetPixmap(type, level);
        if (wanted.get() == nullptr) {
            continue;
        }
        // The smallest display of the working image also counts the
        // whole-image histograms; it is the navigator's picture and never
        // shows warning colours.
        const int histogram = (level == 0 && request.m_imageIndex == kZfWorkingImage && type == ZF_PIXMAP_DISPLAY);
        const int warningBits = level == 0 ? 0 : request.m_warningBits;

        // The chain from the original data to the wanted pixmap, in
        // conversion order.
        std::vector<XpSharedPtr<ZfPixmap>> chain;
        for (XpSharedPtr<ZfPixmap> link = wanted; link.get() != nullptr; link = link->GetConvertSource()) {
            chain.insert(chain.begin(), link);
            if (link->IsOriginal()) {
                break;
            }
        }
        // Start at the last complete pixmap before the first incomplete
        // one: an unchanged development result is reused.
        size_t first = 0;
        while (first + 1 < chain.size() && chain[first + 1]->GetTileArray().AreAllTilesValid()) {
            ++first;
        }
        chain.erase(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(first));
        if (chain.size() < 2) {
            continue;  // complete already
        }
        if (histogram) {
            image->ClearHistograms();
        }

        // One converter per step; a step nobody converts ends the request.
        std::vector<XpSharedPtr<ZfConverter>> converters;
        for (size_t k = 0; k + 1 < chain.size(); ++k) {
            XpSharedPtr<ZfConverter> converter =
                ZfCreateConverter(document, request.m_imageIndex, chain[k], chain[k + 1], histogram, warningBits);
            if (converter.get() == nullptr) {
                (void)transactions->RemoveTransaction(transaction);
                return none;
            }
            converters.push_back(converter);
        }

        // One composite per tile, carrying that tile through the chain;
        // only invalid destination tiles are converted again.
        const size_t tileCount = wanted->GetTileArray().size();
        const unsigned bandsPerTile = BandsPerTile(*manager, level, chain, tileCount);
        for (size_t i = 0; i < tileCount; ++i) {
            XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(document));
            XpSharedPtr<ZfTile> source = TileAt(chain[0], i);
            XpSharedPtr<ZfTile> destination;
            for (size_t k = 1; k < chain.size(); ++k) {
                destination = TileAt(chain[k], i);
                if (source.get() == nullptr || destination.get() == nullptr) {
                    break;  // layouts that disagree: this tile cannot be carried through
                }
                if (!destination->IsValid()) {
                    composite->AddTask(XpSharedPtr<ZfConvertTask>(
                        new ZfConvertTask(document, converters[k - 1], source, destination)));
                }
                source = destination;
            }
            if (composite->IsEmpty()) {
                continue;
            }
            if (matcher.get() != nullptr) {
                XpSharedPtr<ZfTile> last = TileAt(chain.back(), i);
                composite->AddTask(XpSharedPtr<ZfConvertTask>(new ZfConvertTask(document, matcher, last, last)));
            }
            if (bandsPerTile > 1) {
                XpSharedPtr<ZfConvertTaskBanded> banded =
                    ZfCutIntoBands(*composite, bandsPerTile, voxa_tavik::kMinBandRows);
                if (banded.get() != nullptr) composite = XpStaticPtrCast<ZfConvertTaskComposite>(banded);
            }
            tasks.push_back(XpStaticPtrCast<ZfConvertTask>(composite));
        }

        // While the full-size development runs, fill the full-size display
        // from the upscaled smaller display as soon as that is ready.
        if (level == kFullSizeLevel && type == ZF_PIXMAP_DISPLAY && !request.m_singleLevel &&
            converters.size() > 1 && (request.m_effectFlags & zfEffectUpscaledDisplay) && levelIndex > 0) {
            const int smallLevel = levels[levelIndex - 1];
            XpSharedPtr<ZfPixmap> small = image->GetPixmap(ZF_PIXMAP_DISPLAY, smallLevel);
            if (small.get() != nullptr && !small->GetTileArray().AreAllTilesValid()) {
                AddFullSizePreview(document, request.m_imageIndex, chain.back(), small, smallLevel, tasks);
            }
        }
    }

    if (!tasks.empty()) {
        ZfPrioritizeConvertTasks(tasks, request.m_rect, PriorityBase(document));
        for (const XpSharedPtr<ZfConvertTask>& task : tasks) {
            (void)transaction->AddObject(XpStaticPtrCast<ZfTransactionObject>(task));
        }
    }
    if (transaction->GetObjectCount() == 0) {
        (void)transactions->RemoveTransaction(transaction);
        return none;  // every chain was complete
    }
    if (manager->EnqueueTransaction(transaction) != 0) {
        // No worker runs: nothing was queued, and a transaction nobody will
        // finish must not stand as the image's pending conversion.
        (void)transaction->CancelAll();
        (void)transactions->RemoveTransaction(transaction);
        return none;
    }
    image->SetConvertTransaction(transaction);

    if (type == ZF_PIXMAP_DISPLAY && !request.m_singleLevel &&
        document->GetSelection()->IsActiveFor(request.m_imageIndex)) {
        BuildSelectionHistogram(document, request.m_imageIndex, document->GetSelection()->GetRect(), 1);
    }
    return transaction;
}

void ZfDocumentController::AddFullSizePreview(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                              const XpSharedPtr<ZfPixmap>& fullSize,
                                              const XpSharedPtr<ZfPixmap>& small, int smallLevel,
                                              ZfConvertTaskQueue& tasks) {
    ZfImage* image = document->GetImage(imageIndex);
    XpSharedPtr<ZfConverter> zoom(new ZfConverterZoomImage);
    const int levels[3] = {ZF_PIXMAP_DISPLAY, smallLevel, kFullSizeLevel};
    (void)zoom->Prepare(document, imageIndex, levels);  // a failed preparation makes its tasks give up at once

    // Tiles of twice the full-size tile size: fewer, larger copies.
    const XpSize& tileSize = document->GetImageInformation()->GetTileSize();
    ZfTileArray previewTiles;
    if (ZfBuildTileArray(fullSize, XpSize(2 * tileSize.w, 2 * tileSize.h), previewTiles,
                         image->GetLevelMargin(kFullSizeLevel)) != 0) {
        return;  // the regular chain still fills the full-size display
    }
    for (const XpSharedPtr<ZfTile>& previewTile : previewTiles) {
        if (previewTile->GetRect().IsEmpty()) {
            continue;  // a cell wholly in the margin: nothing to show
        }
        XpRect area = previewTile->GetRect();
        if (!image->MapRect(area, ZF_PIXMAP_DISPLAY, kFullSizeLevel, smallLevel)) {
            continue;
        }
        XpSharedPtr<ZfTile> source(new ZfTile(small, area));
        XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(document));
        composite->AddTask(XpSharedPtr<ZfConvertTask>(new ZfConvertTask(document, zoom, source, previewTile)));
        tasks.push_back(XpStaticPtrCast<ZfConvertTask>(composite));
    }
}

void ZfDocumentController::BuildSelectionHistogram(const XpSharedPtr<ZfDocument>& document, int imageIndex,
                                                   const XpRect& area, int level) {
    ZfImage* image = document.get() != nullptr ? document->GetImage(imageIndex) : nullptr;
    ZfTransactionManager* transactions = TransactionManager();
    ZfConvertManager* manager = ConvertManager();
    if (image == nullptr || transactions == nullptr || manager == nullptr) {
        return;
    }
    XpSharedPtr<ZfPixmap> original = image->GetOriginalPixmap(kFullSizeLevel);
    if (original.get() == nullptr) {
        return;
    }
    // The area is given in the displayed (turned) frame: it is clipped to
    // the image rectangle as the full-size display shows it, and turned back
    // into the frame of the unturned working pixmap.
    XpRect imageRect = image->GetImageRect(original->GetType(), original->GetResolution());
    XpSharedPtr<ZfPixmap> display = image->GetPixmap(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
    if (display.get() != nullptr) {
        imageRect = image->GetImageRect(ZF_PIXMAP_DISPLAY, kFullSizeLevel);
    }
    XpRect clip;
    if (!clip.Intersect(area, imageRect)) {
        return;
    }
    XpRect sourceArea = area;
    if (display.get() != nullptr) {
        sourceArea.RotateBack(static_cast<unsigned>(document->GetImageInformation()->GetRotation()),
                              display->GetWidth(), display->GetHeight());
    }

    XpSharedPtr<ZfPixmap> source = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, level);
    XpSharedPtr<ZfPixmap> target = image->GetPixmap(ZF_PIXMAP_DISPLAY, level);
    if (source.get() == nullptr || target.get() == nullptr) {
        return;
    }
    XpSharedPtr<ZfConverter> calculator = ZfCreateLocalHistoCalc(document, source, target);
    if (calculator.get() == nullptr) {
        return;
    }
    // A calculation still counting would add into the histograms that
    // preparing the new one clears.
    (void)CancelHistogram(document, imageIndex, 0);
    (void)calculator->Prepare(document, imageIndex, nullptr);  // clears the selection histograms; always 0

    (void)image->MapRect(sourceArea, ZF_PIXMAP_CRCBY444_16, kFullSizeLevel, level);
    (void)image->MapRect(clip, ZF_PIXMAP_DISPLAY, kFullSizeLevel, level);
    // Counted only once the development of its tiles still pending is done
    // (and their tiles valid): never over pixels being made.
    XpSharedPtr<ZfConvertTask> task(new ZfConvertTaskAfter(
        document, calculator, XpSharedPtr<ZfTile>(new ZfTile(source, sourceArea)),
        XpSharedPtr<ZfTile>(new ZfTile(target, clip)), PendingWritersOf(*document, imageIndex, source.get(), sourceArea)));
    task->SetPriority(kHistogramPriorityTop - kPriorityPerLevel * level);

    XpSharedPtr<ZfTransaction> transaction = transactions->CreateTransaction(document);
    (void)transaction->AddObject(XpStaticPtrCast<ZfTransactionObject>(task));
    transaction->SetCompletionCode(zfNotifySelectionHistogramReady);
    image->SetHistogramTransaction(transaction);
    if (manager->EnqueueTransaction(transaction) != 0) {
        (void)transactions->RemoveTransaction(transaction);
        image->SetHistogramTransaction(XpSharedPtr<ZfTransaction>());
    }
}
