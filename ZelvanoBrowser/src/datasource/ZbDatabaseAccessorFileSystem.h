// The file-system data source: the accessor of the scheme "file", whose
// contents are the folders and files of the local disk. It enumerates a
// folder into the contents tree on the command worker, watches the folder
// being shown and keeps the tree in step with what the watcher reports, and
// reads each file's information, thumbnail, tags, large image and histogram
// in the background, keeping thumbnails and histograms in the browser's disk
// cache. It also forwards the file-type classification by extension that
// the whole browser uses (ZbFileTypes.h).
//
// Threads: the main thread starts enumerations and requests data; the
// notification delivery thread requests data too; the command worker runs
// the enumeration and every data worker, one at a time; the folder watcher's
// thread runs the change callbacks. The accessor holds no lock over the tree
// or its nodes (they guard themselves); its own shared state is the abort
// flag (atomic) and the list of files whose large image could not be read
// (under its own lock). The image readers belong to the command worker.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "XpDateTime.h"
#include "XpDirWatchDog.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZbContents.h"
#include "ZbDatabaseAccessor.h"
#include "ZbFileTypes.h"

class XpAbstractFSObj;
class XpImageIo;
class XpImageIoJpeg;
class XpImageIoTiff;
class XpImageIoWJX;
class XpPixmapBase;
class ZbDiskCache;

class ZbDatabaseAccessorFileSystem : public ZbDatabaseAccessor, public XpDirWatchDogCallbackInterface {
public:
    // Box of the thumbnails read from files (and of the disk cache's), and
    // of the large images.
    static const int kThumbnailWidth = 160;
    static const int kThumbnailHeight = 120;
    static const int kLargeImageSize = 220;
    // Milliseconds between two polls of the folder being shown.
    static const int kWatchInterval = 2000;
    // The picture shown for a file whose large image cannot be read: a
    // resource of the application bundle.
    static const char* const kBrokenFileImage;

    // The three objects belong to the browser core and outlive the accessor.
    // Nothing is made yet: Initialize does that on first use.
    ZbDatabaseAccessorFileSystem(ZbCommandScheduler* scheduler, ZbContentsNotificationSender* sender,
                                 ZbContentsTree* tree);
    // Stops the folder watcher first (its thread calls back into this
    // object), then releases the disk cache, the image readers and the list
    // of failed files. No command may run on the accessor any more.
    ~ZbDatabaseAccessorFileSystem() override;

    // Always 1: the local disk is always there.
    int IsAvailable() override;
    // Makes the JPEG, raw and TIFF readers, the folder watcher (stopped) and
    // the disk cache, and adds the scheme root "file://" to the tree. 0;
    // XP_E_NO_MEMORY when something could not be made (what was made stays;
    // the workers then do without the missing pieces).
    int Initialize() override;
    const char* GetScheme() const override;   // "file"
    const char* GetRootUrl() const override;  // "file://"

    // The file operations of ZbFileOperations.h, on the caller's thread;
    // rotation picks its image reader by this data source's file type.
    [[nodiscard]] int CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl) override;
    [[nodiscard]] int MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl) override;
    [[nodiscard]] int DeleteContents(const std::vector<XpString>& urls) override;
    [[nodiscard]] int RotateContents(const XpString& url, int rotation) override;
    [[nodiscard]] int CopyDevelopmentParameters(const XpString& url) override;
    [[nodiscard]] int PasteDevelopmentParameters(const XpString& url) override;
    [[nodiscard]] int AddContents(const XpString& url) override;

    // Starts enumerating the folder at the URL (which must be in the tree):
    // the watcher is moved to the folder, the pending work of the folder
    // shown before is dropped (all but the disk-cache saves; a running
    // enumeration stops and reports itself aborted) and the enumeration is
    // queued ahead of everything else; readTags 1 reads every file's tags on
    // the way. 0 when queued; ZB_E_NOT_IN_TREE (nothing touched); else the
    // scheduler's code. Main thread.
    [[nodiscard]] int StartEnumeration(const XpString& url, int readTags) override;
    // Queues, ahead of the file work, one command that turns the requests
    // into commands for the listed files that still lack the data. 0, or the
    // scheduler's code.
    [[nodiscard]] int RequestData(const XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>>& contents,
                                  const std::vector<ZbDataRequest>& requests) override;

    // File types, from the path alone (an existing folder is a folder; else
    // the extension, case ignored): a ZbFileType. The rules are in
    // ZbFileTypes.h.
    static int GetFileType(const XpString& path) { return ZbGetFileType(path); }
    // True for the image files the browser shows (WJX, WJ2, JPEG, TIFF).
    static bool IsSupportedFileType(int type) { return ZbIsSupportedFileType(type); }
    static bool IsSupportedFile(const XpString& path) { return ZbIsSupportedFile(path); }
    // The reader of the path's file type, owned by the accessor; null for
    // other files or before Initialize. Command worker only.
    XpImageIo* GetImageIo(const XpString& path) const;

    // The workers, run by the browser's commands on the command worker. Each
    // takes the node it fills (nothing happens for an empty one), stores what
    // it read in the node and posts a data notification (type 7, code = the
    // command type) as each says. None reports a result: what could not be
    // read simply does not arrive. Workers other than ReadFileInfo do nothing
    // for a folder node, and nothing for data the node already holds.
    //
    // Rebuilds the folder node's children from the disk (sub-folders and the
    // supported files, hidden ones included), keeping every old node whose
    // modification date is unchanged. Posts "started", then exactly one of
    // "completed" (with the new set), "failed" (code: the folder's read
    // error) or "aborted" (failed with code 5, when StartEnumeration stops
    // it; the children found so far stay).
    void EnumerateFolder(const XpSharedPtr<ZbContents>& folder, int readTags);
    // Path, display name, file type, size (files) and modification date,
    // from `entry` when given, else from the disk. Posts 0x102 when notify.
    void ReadFileInfo(const XpSharedPtr<ZbContents>& contents, const XpSharedPtr<XpAbstractFSObj>& entry, int notify);
    // From the disk cache (with the cached histogram), else the file's own
    // thumbnail, else the image fitted into 160 x 120. Posts 0x103.
    void ReadThumbnail(const XpSharedPtr<ZbContents>& contents);
    // The file's tags, unless the date taken is already there. With notify
    // posts 0x104, also when no tags could be read.
    void ReadTiffTag(const XpSharedPtr<ZbContents>& contents, int notify);
    // The image fitted into 220 x 220, which also redraws the thumbnail;
    // posts 0x105. From a readable file it makes the histogram at once and
    // queues the disk-cache save when the cache holds no valid thumbnail. An
    // unreadable file gets the broken-file picture (neither histogram nor
    // cache) and joins the failed list; without that picture nothing is
    // stored or posted.
    void ReadLargeImage(const XpSharedPtr<ZbContents>& contents);
    // Does nothing: full images are never read for the browser.
    void ReadFullImage(const XpSharedPtr<ZbContents>& contents);
    // The histogram from the disk cache, else computed from `image`, the
    // large image or the thumbnail (the first there) and stored in the cache
    // unless it came from the thumbnail. Posts 0x107. Nothing without an
    // image or a large image.
    void CreateHistogram(const XpSharedPtr<ZbContents>& contents, const XpSharedPtr<XpPixmapBase>& image);
    // The histogram from the disk cache only; posts 0x108 when there is one.
    void ReadHistogramFromDiskCache(const XpSharedPtr<ZbContents>& contents);
    // Writes the image as the file's thumbnail entry, recorded with the
    // stamp the file had when the image was read (null: its stamp now).
    // Posts nothing.
    void SaveDiskCache(const XpSharedPtr<ZbContents>& contents, const XpSharedPtr<XpPixmapBase>& image,
                       const XpFileStamp* source);

    // The folder watcher's reports, on its thread, with full POSIX paths.
    // Only supported files count; paths whose folder or node is not in the
    // tree change nothing. Results are not used (0).
    //
    // A new file: a node under its folder's node and "added" (type 5), unless
    // the folder already has it.
    int OnAdded(const XpString& path) override;
    // A vanished file: its node leaves its folder; "removed" (type 3).
    int OnRemoved(const XpString& path) override;
    // A changed file: its images are dropped, its pending disk-cache save is
    // cancelled and its information re-read (ahead of other work); "changed"
    // (type 6) with its folder.
    int OnChanged(const XpString& path) override;
    // The watched folder went away: its node leaves its parent; "folder gone"
    // (type 8) with the parent.
    int OnFolderRemoved(const XpString& folder) override;
    // Replays every file of the failed list as changed, then empties it.
    int OnRetryPending() override;

    // The files whose large image could not be read, each once, in the
    // order they failed. A copy; any thread.
    std::vector<XpSharedPtr<ZbContents>> GetFailedContents() const;

protected:
    // Where the broken-file picture lies; "" when the bundle lacks it.
    virtual XpString GetBrokenFileImagePath() const;
    // Called by the enumeration on the command worker before it looks at
    // each entry (and at the abort flag); does nothing here.
    virtual void OnEnumerationEntry() {}

    // Posts a notification (lost without memory; the tree keeps the change).
    // Virtual for tests that watch the posts on the posting thread.
    virtual void Post(int type, int value, const XpSharedPtr<ZbContents>& contents, const ZbContentsSetPtr& set, int code);
    // A new set holding the one node; throws std::bad_alloc.
    static ZbContentsSetPtr OneSet(const XpSharedPtr<ZbContents>& member);
    void PostData(const XpSharedPtr<ZbContents>& contents, int code);
    // Takes the node of the path out of its parent and posts `type` with the
    // parent; nothing when the tree lacks the node or its parent.
    void RemoveNode(const XpString& path, int type);
    // Remembers a file whose large image could not be read (once).
    void AddFailed(const XpSharedPtr<ZbContents>& contents);
    bool IsFailed(const XpSharedPtr<ZbContents>& contents) const;
    // Queues the save of the file's thumbnail entry from its large image,
    // ahead of the other saves (command worker).
    void ScheduleSave(const XpSharedPtr<ZbContents>& contents, const XpSharedPtr<XpPixmapBase>& image,
                      const XpFileStamp& source);

    std::unique_ptr<XpImageIoJpeg> m_pImageIoJpeg;
    std::unique_ptr<XpImageIoWJX> m_pImageIoWJX;
    std::unique_ptr<XpImageIoTiff> m_pImageIoTiff;
    // 1 only while StartEnumeration drops the pending work; written on the
    // main thread, read by the enumeration on the command worker.
    std::atomic<int> m_abort;
    // Clear while the folder watcher's first scan after a start is under
    // way; set by the watcher's thread, waited for by the enumeration.
    XpManualEvent m_watcherScanned;
    std::unique_ptr<XpDirWatchDog> m_pDirWatchDog;
    std::unique_ptr<ZbDiskCache> m_pDiskCache;

private:
    std::vector<XpSharedPtr<ZbContents>> m_failedContents;
    mutable XpCriticalSection m_cs_failedContents;
};
