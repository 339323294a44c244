// The thumbnail disk cache: one file of fixed 8192-byte slots in the user's
// temporary folder, each slot holding at most 7168 bytes of data for one
// (entry type, source path) pair with the source file's stamp, so that a
// stale entry can be recognised. XpDiskCache owns the file and an index from
// key to slot offset that a loader thread builds in the background;
// XpDiskCacheFile is the file view of one slot.
//
// The file is private to the machine that wrote it: numbers are in the host's
// byte order and there is no file header. Slot i starts at byte 8192 * i:
//
//   0     512  source path, zero-terminated
//   512   8    zero
//   520   8    source's status-change time, int64 seconds since 1970
//   528   8    source's modification time
//   536   8    a third time (SetTimes' access time), 0 unless set
//   544   8    data length, 0..7168
//   552   32   entry type, zero-terminated
//   584   8    stamp mark: XP_DISKCACHE_STAMP_MARK when the next three hold
//              the source's stamp, else 0
//   592   8    the status-change time's nanoseconds
//   600   8    the modification time's nanoseconds
//   608   8    the source's inode number
//   616   408  zero
//   1024  7168 data
//
// An entry is valid while its source has the stamp recorded with it: both
// times to the nanosecond and the same inode (a second save within the same
// second, or a file renamed over the source, makes it stale). Slots written
// before the stamp was kept (mark 0) read as stale and are written anew.
//
// A slot whose path starts with a zero byte is a removed or failed slot.
// Removing an entry moves the last slot into its place. The cache knows the
// views it handed out: a view of the moved slot is re-pointed to the slot's
// new place in the same step, and a view of the removed entry is marked
// removed, after which its reads and writes fail with 0x8105 and write
// nothing.
//
// Locks: the index lock (m_csIndex) guards the index and the loaded flag; the
// file lock (m_csFile) is held around every positioned transfer on the cache
// file, by the cache and by every slot view. When both are held the index lock
// is taken first. Both are recursive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "XpAbstractFile.h"
#include "XpFile.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "XpThread_Mac.h"

enum {
    XP_DISKCACHE_SLOT_SIZE = 8192,
    XP_DISKCACHE_HEADER_SIZE = 1024,
    XP_DISKCACHE_DATA_SIZE = 7168,
    XP_DISKCACHE_PATH_SIZE = 512,
    XP_DISKCACHE_TYPE_SIZE = 32,
    // Bytes of a header that carry meaning (path .. inode): a slot is
    // indexed when at least these are present.
    XP_DISKCACHE_KEY_SIZE = 616,
};

// The stamp mark of a slot whose stamp fields are filled ("XpStamp1").
constexpr int64_t XP_DISKCACHE_STAMP_MARK = 0x31706d6174537058LL;

// The 1024-byte slot header, exactly as stored.
struct xpDiskCacheHeader {
    char path[XP_DISKCACHE_PATH_SIZE];
    int64_t reserved;
    int64_t ctime;
    int64_t mtime;
    int64_t atime;
    int64_t length;
    char type[XP_DISKCACHE_TYPE_SIZE];
    int64_t stampMark;
    int64_t ctimeNanoseconds;
    int64_t mtimeNanoseconds;
    int64_t inode;
    char padding[408];
};
static_assert(sizeof(xpDiskCacheHeader) == XP_DISKCACHE_HEADER_SIZE, "slot header layout");

// The source stamp as a slot records it: what the validity test compares
// with the source's XpFileStamp. `marked` is false for a slot without a
// stamp (never valid).
struct XpDiskCacheStamp {
    bool marked = false;
    int64_t ctime = 0;
    int64_t ctimeNanoseconds = 0;
    int64_t mtime = 0;
    int64_t mtimeNanoseconds = 0;
    int64_t inode = 0;

    // The recorded stamp of a source's stamp (unmarked for an invalid one).
    static XpDiskCacheStamp Of(const XpFileStamp& source);
    // Marked, and times and inode equal to the source's.
    bool Matches(const XpFileStamp& source) const;
};

// The index's key: the entry type and source path of a slot header (each cut
// at its first zero byte, at most 31 and 511 bytes) with the stamp and the
// data length found there. Only the texts are kept, not the whole header, so
// a large cache costs little memory.
struct XpDiskCacheKey {
    std::string type;
    std::string path;
    XpDiskCacheStamp stamp;
    int64_t length = 0;
};

// Index order: entry type, then source path, both in byte order; the times
// and the length take no part.
struct XpDiskCacheKeyLess {
    bool operator()(const XpDiskCacheKey& a, const XpDiskCacheKey& b) const;
};

class XpDiskCache;

// The file view of one slot. It keeps raw pointers to the cache's file and
// file lock: the cache must outlive every view. One view belongs to one thread
// at a time. A view handed out by XpDiskCache follows its entry when a removal
// moves its slot; once its entry is removed, Open, Read, Write, SetSize,
// SetTimes and Flush return 0x8105 and touch neither the file nor the data.
class XpDiskCacheFile : public XpAbstractFile {
public:
    // cacheFile and lock are borrowed. With an empty path the slot is loaded
    // from the file and GetResult() is the load's code. With a path shorter
    // than 512 bytes and a type shorter than 32 bytes the header becomes zero
    // but for path and type and the slot is saved (GetResult() the save's
    // code); a longer path or type leaves a slot without a path and 0x8111.
    XpDiskCacheFile(const XpString& path, const XpString& type, XpAbstractFile* cacheFile,
                    XpSyncObject* lock, long long slotOffset);
    // Close(); nothing is saved.
    ~XpDiskCacheFile() override;

    // "Cache of <source path>".
    XpString GetName() const override;
    // The data length; 0 for a header whose length is out of range.
    long long GetSize() const override;
    // The header's three times (each output may be null); 0.
    int GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    // Reloads the slot (its failure is returned), stores the given times (a
    // null one keeps the stored time, an invalid one stores 0) and saves the
    // slot; the save's code. Whole seconds say too little about the source:
    // a status-change or modification time given takes the slot's stamp mark
    // away, and the entry reads as stale until SetStamp.
    int SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed) override;
    // Reloads the slot, records the source's stamp (times to the nanosecond
    // and inode; an invalid stamp records none) and saves the slot; the
    // cache's index follows. The load's or save's code.
    int SetStamp(const XpFileStamp& source);
    bool IsReadOnly() const override { return false; }
    bool IsHidden() const override { return false; }

    // Position 0, flags kept. With XP_FILE_WRITE the source's current stamp
    // is stored (none when it cannot be read) and the data length becomes 0
    // (saved). 0x810D for a slot without a path.
    int Open(int flags) override;
    // Flags 0; 0.
    int Close() override;
    // 0x8102 for a null buffer or a negative size or position; 0x8103 at or
    // past the end of the data (or for a header whose length is out of
    // range); otherwise min(size, length - position) bytes, 0.
    int Read(void* buffer, long long size, long long* bytesRead = nullptr) override;
    // 0x8102 for null data or a negative size or position; 0x8109 when the
    // data would pass 7168 bytes (nothing written). The slot is saved; when
    // the save fails, position and length are set back, the slot is saved
    // again and the failure is returned.
    int Write(const void* data, long long size, long long* bytesWritten = nullptr) override;
    // Saves the slot, then flushes the cache file.
    int Flush() override;
    // whence 0 from the start, 2 from the data length, anything else from the
    // current position; no bounds test (Read and Write refuse a negative
    // position); 0, or 0x8102 when the position would overflow.
    int Seek(long long offset, int whence) override;
    long long Tell() const override { return m_position; }
    // 0x8102 for a negative size. Growing writes zeros through Write (the
    // 7168 limit applies) and keeps the position; shrinking sets the length
    // and saves the slot. The code of the write or save.
    int SetSize(long long size) override;

    // The source file named in the header exists, the header is sound and
    // holds the source's stamp (times to the nanosecond, inode).
    virtual bool IsValid() const;

    // The code of the construction.
    int GetResult() const { return m_result; }

private:
    friend class XpDiskCache;

    // Reads / writes the whole slot image at m_slotOffset under the file
    // lock; the file's code, or 0x8105 (nothing read or written) once the
    // entry was removed. A load zeroes the image first and terminates the
    // path and the type.
    int LoadSlot();
    int SaveSlot();
    // Data length of a sound header, -1 for one out of range.
    long long DataLength() const;
    // The stamp fields of the slot image (not saved here), and the stamp
    // they hold.
    void StoreStamp(const XpDiskCacheStamp& stamp);
    XpDiskCacheStamp StoredStamp() const;
    // Whether the cache removed this view's entry (read under the file lock).
    bool IsRemoved() const;

    XpAbstractFile* m_pCacheFile;
    XpSyncObject* m_pLock;
    // The cache that handed the view out and keeps it in its list of views,
    // or null for a view made on its own. Set once, before the view is shared.
    XpDiskCache* m_pCache = nullptr;
    // Changed by the cache on a removal; both under the file lock.
    long long m_slotOffset;
    bool m_removed = false;
    long long m_position = 0;
    int m_openFlags = 0;
    alignas(8) unsigned char m_slot[XP_DISKCACHE_SLOT_SIZE];
    xpDiskCacheHeader* m_pHeader;
    unsigned char* m_pData;
    int m_result = 0;
};

class XpDiskCache {
public:
    // The cache file "." + the non-empty parts joined by "_" in the temporary
    // folder. Opens or creates it for reading and writing and starts the
    // loader. An open failure is not reported: look-ups then find nothing and
    // new entries cannot be made.
    XpDiskCache(const XpString& part1, const XpString& part2, const XpString& part3);
    // The same with a complete path.
    explicit XpDiskCache(const XpString& path);
    // Closes the file under the file lock (a running loader then stops at its
    // next read) and joins the loader.
    virtual ~XpDiskCache();
    XpDiskCache(const XpDiskCache&) = delete;
    XpDiskCache& operator=(const XpDiskCache&) = delete;

    // An entry for (type, path) exists and the source's current stamp is the
    // one held in the index (times to the nanosecond, inode). False when the
    // source cannot be examined or the entry holds no stamp.
    bool IsValid(const XpString& path, const XpString& type);
    // The slot view for (type, path). Reading: empty when there is no entry
    // or the entry is stale. Writing: the existing slot without a validity
    // test, or a new slot at the end of the file; empty when the file cannot
    // grow. Empty also for a path of 512 bytes or more or a type of 32 bytes
    // or more, which no slot can hold. The caller owns the view; the cache
    // must outlive it.
    XpSharedPtr<XpDiskCacheFile> OpenEntry(const XpString& path, const XpString& type, bool forReading);
    // Removes the entry and frees its slot (the last slot moves into it).
    // 0, 0x8105 when there is no entry, or the failing transfer's code.
    int RemoveEntry(const XpString& path, const XpString& type);
    // Removes every entry whose source lies directly in the folder; 0 or the
    // first failure's code.
    int RemoveFolderEntries(const XpString& folder);

    // The cache file's path built by the part constructor.
    static XpString MakeCachePath(const XpString& part1, const XpString& part2, const XpString& part3);

protected:
    typedef std::map<XpDiskCacheKey, long long, XpDiskCacheKeyLess> Index;

private:
    friend class XpDiskCacheFile;

    void Start(const XpString& path);
    // Puts a view just made over an indexed slot into the list of views (so
    // that removals reach it) and hands it out. Called under the index lock,
    // which keeps removals away between the view's load and this.
    XpSharedPtr<XpDiskCacheFile> HandOut(XpDiskCacheFile* view);
    // Takes a view out of the list; from its destructor.
    void Forget(XpDiskCacheFile* view);
    // Under the file lock, in the same step as the change of the file:
    // views of the slot at `offset` are marked removed, or views of the slot
    // at `from` (not removed) are re-pointed to `to`.
    void MarkViewsRemovedLocked(long long offset);
    void MoveViewsLocked(long long from, long long to);
    // The index entry of the view's slot takes the stamp the view has just
    // saved there; nothing when the view's entry is gone.
    void RestampIndex(const XpDiskCacheFile& view, const XpDiskCacheStamp& stamp);
    static int LoaderEntry(void* argument);
    int Load();
    // Waits until the key is indexed or loading has finished; true when the
    // key is in the index.
    bool WaitForKey(const XpDiskCacheKey& key);
    // Waits until loading has finished.
    void WaitForLoader();
    // The look-up key of (type, path); false when either does not fit its
    // field (such an entry can never be stored).
    static bool MakeKey(const XpString& path, const XpString& type, XpDiskCacheKey* key);

protected:
    // Derived caches may look (m_loaded under m_csIndex), but go through the
    // operations above for every change.
    XpFile m_file;
    XpCriticalSection m_csFile;
    bool m_fileOpen = false;  // under m_csFile
    Index m_index;
    XpCriticalSection m_csIndex;
    bool m_loaded = false;
    XpThread* m_pLoader = nullptr;
    // The views handed out and not yet destroyed; under m_csFile.
    std::vector<XpDiskCacheFile*> m_views;
};
