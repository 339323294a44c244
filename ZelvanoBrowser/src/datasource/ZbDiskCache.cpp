// The browser's thumbnail and histogram entries in the disk cache: JPEG
// coding of thumbnails through the imaging library, the four-record histogram
// form, and the removal of an entry whose write failed.
#include "ZbDiskCache.h"

#include <memory>
#include <new>

#include "XpAbstractFile.h"
#include "XpImageIoJpeg.h"
#include "XpPixmapResample.h"
#include "XpResult.h"

const char* const ZbDiskCache::kThumbnailType = "Thumbnail";
const char* const ZbDiskCache::kHistogramType = "Histogram";

namespace {

// Records in a histogram entry; the last one holds the histogram.
const int kHistogramRecords = 4;

// The cache's view of an entry; empty when the cache has none to give or no
// memory for it.
XpSharedPtr<XpDiskCacheFile> OpenCacheEntry(XpDiskCache* cache, const XpString& path, const char* type,
                                            bool forReading) {
    try {
        return cache->OpenEntry(path, XpString(type), forReading);
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<XpDiskCacheFile>();
    }
}

}  // namespace

ZbDiskCache::ZbDiskCache(const XpString& part1, const XpString& part2, const XpString& part3,
                         const XpSize& thumbnailBox)
    : XpDiskCache(part1, part2, part3), m_thumbnailBox(thumbnailBox) {}

ZbDiskCache::~ZbDiskCache() {}

bool ZbDiskCache::IsThumbnailValid(const XpString& path) {
    return IsValid(path, XpString(kThumbnailType));
}

XpSharedPtr<XpPixmapBase> ZbDiskCache::ReadThumbnail(const XpString& path) {
    XpSharedPtr<XpDiskCacheFile> entry = OpenCacheEntry(this, path, kThumbnailType, true);
    if (entry.get() == nullptr || entry->Open(XP_FILE_READ) != XP_OK)
        return XpSharedPtr<XpPixmapBase>();
    std::unique_ptr<XpPixmapBase> pixmap;
    try {
        XpImageIoJpeg jpeg;
        pixmap.reset(jpeg.ReadImage(entry.get(), 0, 1));
    } catch (const std::bad_alloc&) {
        pixmap.reset();
    }
    (void)entry->Close();
    if (!pixmap)
        return XpSharedPtr<XpPixmapBase>();
    try {
        XpSharedPtr<XpPixmapBase> result(pixmap.get());
        pixmap.release();
        return result;
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<XpPixmapBase>();
    }
}

int ZbDiskCache::WriteThumbnail(const XpString& path, const XpSharedPtr<XpPixmapBase>& image,
                                const XpFileStamp* sourceStamp) {
    // The image is looked at before the entry is opened: opening for writing
    // already empties a stored thumbnail.
    const XpPixmapRGBA8* source = dynamic_cast<const XpPixmapRGBA8*>(image.get());
    if (source == nullptr || !source->IsValid())
        return XP_E_GENERIC;

    XpSharedPtr<XpDiskCacheFile> entry = OpenCacheEntry(this, path, kThumbnailType, false);
    if (entry.get() == nullptr)
        return XP_E_FILE_NO_SPACE;

    int rc = entry->Open(XP_FILE_WRITE);
    if (rc == XP_OK && sourceStamp != nullptr) {
        const XpDateTime now = XpDateTime::GetCurrentTime();
        (void)entry->SetTimes(nullptr, nullptr, &now);
        rc = entry->SetStamp(*sourceStamp);
    }

    XpPixmapRGBA8 thumbnail;
    if (rc == XP_OK) {
        int width = 0, height = 0;
        XpFitSize(source->GetWidth(), source->GetHeight(), m_thumbnailBox.w, m_thumbnailBox.h, &width, &height);
        // A very narrow image would fit into a line of no pixels; it keeps one.
        if (width == 0 && height > 0)
            width = 1;
        if (height == 0 && width > 0)
            height = 1;
        rc = thumbnail.Create(width, height);
    }
    if (rc == XP_OK)
        rc = XpStretchPixmapRGBA8(&thumbnail, source);
    if (rc == XP_OK) {
        try {
            XpImageIoJpeg jpeg;
            rc = jpeg.WritePixmap(&thumbnail, entry.get(), kThumbnailQuality);
        } catch (const std::bad_alloc&) {
            rc = XP_E_NO_MEMORY;
        }
    }
    thumbnail.Free();
    return FinishWrite(entry, path, kThumbnailType, rc);
}

int ZbDiskCache::ReadHistogram(const XpString& path, XpHistogram* histogram) {
    if (histogram == nullptr)
        return XP_E_NULL_ARGUMENT;
    XpSharedPtr<XpDiskCacheFile> entry = OpenCacheEntry(this, path, kHistogramType, true);
    if (entry.get() == nullptr)
        return XP_E_FILE_NOT_FOUND;
    int rc = entry->Open(XP_FILE_READ);
    if (rc != XP_OK)
        return rc;
    // Every record goes through the scratch histogram, so that the caller's
    // changes only when the whole entry was read.
    XpHistogram scratch;
    for (int record = 0; record < kHistogramRecords && rc == XP_OK; ++record)
        rc = scratch.ReadFromFile(entry.get());
    const int closed = entry->Close();
    if (rc != XP_OK)
        return rc;
    if (closed != XP_OK)
        return closed;
    *histogram = scratch;
    return XP_OK;
}

int ZbDiskCache::WriteHistogram(const XpString& path, const XpHistogram* histogram) {
    if (histogram == nullptr)
        return XP_E_NULL_ARGUMENT;
    XpSharedPtr<XpDiskCacheFile> entry = OpenCacheEntry(this, path, kHistogramType, false);
    if (entry.get() == nullptr)
        return XP_E_FILE_NO_SPACE;
    int rc = entry->Open(XP_FILE_WRITE);
    const XpHistogram unused;
    for (int record = 0; record < kHistogramRecords - 1 && rc == XP_OK; ++record)
        rc = unused.WriteToFile(entry.get());
    if (rc == XP_OK)
        rc = histogram->WriteToFile(entry.get());
    return FinishWrite(entry, path, kHistogramType, rc);
}

int ZbDiskCache::FinishWrite(const XpSharedPtr<XpDiskCacheFile>& entry, const XpString& path, const char* type,
                             int code) {
    const int closed = entry->Close();
    if (code == XP_OK)
        code = closed;
    if (code != XP_OK) {
        // Opening the entry for writing marked it fresh and emptied it; left
        // so, it would read as valid and never be written again.
        try {
            (void)RemoveEntry(path, XpString(type));
        } catch (const std::bad_alloc&) {
        }
    }
    return code;
}
