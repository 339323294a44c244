// The browser's entries in the thumbnail disk cache: per source file a small
// JPEG thumbnail ("Thumbnail", fitted into the cache's thumbnail box and
// written at quality 64) and a histogram ("Histogram", four 1024-byte records
// of 256 unsigned 32-bit bins in host byte order, of which only the fourth is
// used; the first three are written as zeros and skipped when read). An entry
// counts only while its source file keeps the stamp recorded with it (times
// at full resolution and the file's identity, XpDiskCache.h).
//
// A write that fails after the cache has handed out the entry removes the
// entry again: opening an entry for writing already marks it fresh and empty,
// and an entry left so would read as valid for ever without holding anything.
//
// The file-system data source owns the one instance and calls it on the
// command worker's thread; the cache guards its index and file itself.
#pragma once

#include "XpAbstractFile.h"
#include "XpDiskCache.h"
#include "XpGeometry.h"
#include "XpHistogram.h"
#include "XpPixmap.h"
#include "XpSharedPtr.h"
#include "XpString.h"

class ZbDiskCache : public XpDiskCache {
public:
    // The cache file of XpDiskCache's three name parts; `thumbnailBox` is the
    // box thumbnails are fitted into (the browser uses 160 x 120).
    ZbDiskCache(const XpString& part1, const XpString& part2, const XpString& part3, const XpSize& thumbnailBox);
    ~ZbDiskCache() override;

    const XpSize& GetThumbnailBox() const { return m_thumbnailBox; }

    // A thumbnail entry for the source exists and the source still has the
    // stamp the cache's index holds for it.
    bool IsThumbnailValid(const XpString& path);

    // The stored thumbnail decoded as an 8-bit RGBA pixmap, owned through the
    // returned pointer; empty when there is no entry, the entry is stale (the
    // stamp stored with it differs from the source's) or it cannot be decoded.
    XpSharedPtr<XpPixmapBase> ReadThumbnail(const XpString& path);

    // Stores `image` (an 8-bit RGBA pixmap, which is only read) fitted into
    // the thumbnail box as the source's thumbnail. With `sourceStamp` given
    // (the source's stamp when the image was read) it is recorded with the
    // entry: a source changed since then reads as stale, even within the
    // same second. Without it the entry keeps the source's stamp at the
    // moment of writing. 0 on success. 0x8000 for an empty or invalid image
    // or one of another pixel type (the cache is not touched); 0x8109 when
    // the cache cannot make the entry or the thumbnail does not fit into its
    // slot; 0x8401 without memory for the thumbnail; else the failing step's
    // code (recording the stamp included). After a failure the source has
    // no thumbnail entry at all.
    [[nodiscard]] int WriteThumbnail(const XpString& path, const XpSharedPtr<XpPixmapBase>& image,
                                     const XpFileStamp* sourceStamp);

    // Reads the stored histogram into `histogram` (owned by the caller),
    // which changes only on success. 0; 0x8402 for a null histogram; 0x8105
    // when there is no valid entry; 0x8103 for an entry cut short; else the
    // failing read's code.
    [[nodiscard]] int ReadHistogram(const XpString& path, XpHistogram* histogram);

    // Stores `histogram` (only read) as the source's histogram entry, which
    // keeps the source's stamp at the moment of writing. 0; 0x8402 for a null
    // histogram (the cache is not touched); 0x8109 when the cache cannot make
    // the entry; else the failing step's code, after which the source has no
    // histogram entry.
    [[nodiscard]] int WriteHistogram(const XpString& path, const XpHistogram* histogram);

    // The entry type names.
    static const char* const kThumbnailType;
    static const char* const kHistogramType;
    // JPEG quality of stored thumbnails.
    static const int kThumbnailQuality = 64;

private:
    // Closes a view the cache handed out for writing; when `code` (the first
    // failure, or 0) or the close fails, the entry is removed. The code that
    // ends the write.
    int FinishWrite(const XpSharedPtr<XpDiskCacheFile>& entry, const XpString& path, const char* type, int code);

    XpSize m_thumbnailBox;
};
