// The disk cache itself: the cache file, the index from (type, path) to slot
// offset, the loader thread that builds the index in the background, and the
// operations that find, add and remove entries. Slot contents are read and
// written by the slot views (XpDiskCacheFile.cpp).
//
// Lock order: m_csIndex before m_csFile. The loader takes them one after the
// other, never together, so a look-up waiting on the index never blocks the
// loader's reads.
#include "XpDiskCache.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "XpFileOperation.h"
#include "XpPathUtil.h"

namespace {

const int kLookupRetryMs = 50;
// Slots the loader reads per transfer: a few large reads cost far less than
// one small read per slot, and the file lock is held only for one of them.
const long long kLoadBatchSlots = 16;

// The key of a slot header as stored (texts cut at their first zero byte,
// and at 511 and 31 bytes where the file has no terminator).
void KeyFromHeader(const unsigned char* header, XpDiskCacheKey* key) {
    const char* path = reinterpret_cast<const char*>(header + offsetof(xpDiskCacheHeader, path));
    const char* type = reinterpret_cast<const char*>(header + offsetof(xpDiskCacheHeader, type));
    key->path.assign(path, strnlen(path, XP_DISKCACHE_PATH_SIZE - 1));
    key->type.assign(type, strnlen(type, XP_DISKCACHE_TYPE_SIZE - 1));
    int64_t mark = 0;
    std::memcpy(&mark, header + offsetof(xpDiskCacheHeader, stampMark), sizeof(int64_t));
    key->stamp.marked = mark == XP_DISKCACHE_STAMP_MARK;
    std::memcpy(&key->stamp.ctime, header + offsetof(xpDiskCacheHeader, ctime), sizeof(int64_t));
    std::memcpy(&key->stamp.ctimeNanoseconds, header + offsetof(xpDiskCacheHeader, ctimeNanoseconds),
                sizeof(int64_t));
    std::memcpy(&key->stamp.mtime, header + offsetof(xpDiskCacheHeader, mtime), sizeof(int64_t));
    std::memcpy(&key->stamp.mtimeNanoseconds, header + offsetof(xpDiskCacheHeader, mtimeNanoseconds),
                sizeof(int64_t));
    std::memcpy(&key->stamp.inode, header + offsetof(xpDiskCacheHeader, inode), sizeof(int64_t));
    std::memcpy(&key->length, header + offsetof(xpDiskCacheHeader, length), sizeof(int64_t));
}

bool SourceStamp(const XpString& path, XpFileStamp* stamp) {
    return !path.IsEmpty() && XpGetPathStamp(path.c_str(), stamp) == 0;
}

} // namespace

bool XpDiskCacheKeyLess::operator()(const XpDiskCacheKey& a, const XpDiskCacheKey& b) const {
    int c = a.type.compare(b.type);
    if (c != 0)
        return c < 0;
    return a.path.compare(b.path) < 0;
}

XpString XpDiskCache::MakeCachePath(const XpString& part1, const XpString& part2, const XpString& part3) {
    XpString name(".");
    bool first = true;
    const XpString* parts[] = {&part1, &part2, &part3};
    for (const XpString* part : parts) {
        if (part->IsEmpty())
            continue;
        if (!first)
            name.Append("_");
        name.Append(part->c_str());
        first = false;
    }
    // The per-user temporary folder (mode 0700): never a shared folder.
    XpString folder = XpGetSpecialFolder(kXpFolderTemporary, true);
    if (folder.IsEmpty())
        return XpString();
    return XpPathAppend(folder, name);
}

XpDiskCache::XpDiskCache(const XpString& part1, const XpString& part2, const XpString& part3) {
    Start(MakeCachePath(part1, part2, part3));
}

XpDiskCache::XpDiskCache(const XpString& path) { Start(path); }

void XpDiskCache::Start(const XpString& path) {
    {
        XpSingleLock lock(&m_csFile);
        (void)m_file.SetFilePath(path);
        // No temporary folder: no cache file, rather than one in the
        // current folder.
        if (!path.IsEmpty() && m_file.Open(XP_FILE_READ | XP_FILE_WRITE) == 0) {
            m_fileOpen = true;
            (void)XpFileOpNotSupported(path);
        }
    }
    {
        XpSingleLock lock(&m_csIndex);
        m_loaded = false;
    }
    m_pLoader = XpThread::Create(&XpDiskCache::LoaderEntry, this);
    if (!m_pLoader)
        (void)Load();  // no thread to be had: index now, on this thread
}

XpDiskCache::~XpDiskCache() {
    {
        // A loader still running fails its next read and ends.
        XpSingleLock lock(&m_csFile);
        if (m_fileOpen)
            (void)m_file.Close();
        m_fileOpen = false;
    }
    if (m_pLoader)
        (void)XpThread::Join(m_pLoader);
    m_pLoader = nullptr;
}

int XpDiskCache::LoaderEntry(void* argument) { return static_cast<XpDiskCache*>(argument)->Load(); }

int XpDiskCache::Load() {
    {
        XpSingleLock lock(&m_csIndex);
        m_index.clear();
    }
    {
        // A torn last slot (a crash while the file grew) is cut off, so that
        // new slots stay aligned and the last slot of a removal is whole.
        XpSingleLock lock(&m_csFile);
        if (m_fileOpen) {
            long long size = m_file.GetSize();
            if (size > 0 && size % XP_DISKCACHE_SLOT_SIZE != 0)
                (void)m_file.SetSize(size - size % XP_DISKCACHE_SLOT_SIZE);
        }
    }

    // Batches of whole slots; every slot whose first 584 bytes arrived is
    // indexed, so a short last read still yields its complete headers.
    const long long batchSize = kLoadBatchSlots * XP_DISKCACHE_SLOT_SIZE;
    std::vector<unsigned char> batch(static_cast<size_t>(batchSize));
    XpDiskCacheKey key;
    int rc = 0;
    for (long long offset = 0; rc == 0; offset += batchSize) {
        long long got = 0;
        {
            XpSingleLock lock(&m_csFile);
            rc = m_fileOpen ? m_file.Seek(offset, 0) : XP_E_FILE_NOT_OPEN;
            if (rc == 0)
                rc = m_file.Read(batch.data(), batchSize, &got);
            if (rc == 0 && got != batchSize)
                rc = XP_E_FILE_READ;
        }
        XpSingleLock lock(&m_csIndex);
        for (long long at = 0; at + XP_DISKCACHE_KEY_SIZE <= got; at += XP_DISKCACHE_SLOT_SIZE) {
            KeyFromHeader(&batch[static_cast<size_t>(at)], &key);
            m_index.emplace(key, offset + at);  // an equal key already there stays
        }
    }

    {
        XpSingleLock lock(&m_csIndex);
        m_loaded = true;
    }
    return rc == XP_E_FILE_EOF ? 0 : rc;
}

bool XpDiskCache::MakeKey(const XpString& path, const XpString& type, XpDiskCacheKey* key) {
    if (path.GetLength() >= XP_DISKCACHE_PATH_SIZE || type.GetLength() >= XP_DISKCACHE_TYPE_SIZE)
        return false;
    key->path.assign(path.c_str(), static_cast<size_t>(path.GetLength()));
    key->type.assign(type.c_str(), static_cast<size_t>(type.GetLength()));
    key->stamp = XpDiskCacheStamp();
    key->length = 0;
    return true;
}

bool XpDiskCache::WaitForKey(const XpDiskCacheKey& key) {
    for (;;) {
        {
            XpSingleLock lock(&m_csIndex);
            if (m_index.find(key) != m_index.end())
                return true;
            if (m_loaded)
                return false;
        }
        (void)XpThread::Sleep(kLookupRetryMs);
        (void)XpThread::Yield();
    }
}

void XpDiskCache::WaitForLoader() {
    for (;;) {
        {
            XpSingleLock lock(&m_csIndex);
            if (m_loaded)
                return;
        }
        (void)XpThread::Sleep(kLookupRetryMs);
        (void)XpThread::Yield();
    }
}

bool XpDiskCache::IsValid(const XpString& path, const XpString& type) {
    XpDiskCacheKey key;
    if (!MakeKey(path, type, &key) || !WaitForKey(key))
        return false;
    XpDiskCacheStamp recorded;
    {
        XpSingleLock lock(&m_csIndex);
        Index::const_iterator it = m_index.find(key);
        if (it == m_index.end())
            return false;
        // A slot whose data length is out of range holds nothing usable.
        if (it->first.length < 0 || it->first.length > XP_DISKCACHE_DATA_SIZE)
            return false;
        recorded = it->first.stamp;
    }
    XpFileStamp source;
    if (!SourceStamp(path, &source))
        return false;
    return recorded.Matches(source);
}

XpSharedPtr<XpDiskCacheFile> XpDiskCache::OpenEntry(const XpString& path, const XpString& type, bool forReading) {
    // A path or type that does not fit its field could only make a slot
    // without a path, which no look-up would ever find again.
    XpDiskCacheKey key;
    if (!MakeKey(path, type, &key))
        return XpSharedPtr<XpDiskCacheFile>();
    (void)WaitForKey(key);

    XpSingleLock indexLock(&m_csIndex);
    Index::iterator it = m_index.find(key);
    if (it != m_index.end()) {
        std::unique_ptr<XpDiskCacheFile> view(new XpDiskCacheFile(XpString(), XpString(), &m_file, &m_csFile, it->second));
        if (forReading) {
            if (view->GetResult() != 0 || !view->IsValid())
                return XpSharedPtr<XpDiskCacheFile>();
        } else {
            // The caller is about to write fresh data: the index takes the
            // source's stamp now, as Open for writing stores it in the slot.
            XpFileStamp source;
            Index::node_type node = m_index.extract(it);
            node.key().stamp = SourceStamp(path, &source) ? XpDiskCacheStamp::Of(source) : XpDiskCacheStamp();
            node.key().length = 0;
            m_index.insert(std::move(node));
        }
        return HandOut(view.release());
    }
    if (forReading)
        return XpSharedPtr<XpDiskCacheFile>();

    // A new slot at the end of the file.
    std::unique_ptr<XpDiskCacheFile> view;
    long long offset;
    {
        XpSingleLock fileLock(&m_csFile);
        if (!m_fileOpen)
            return XpSharedPtr<XpDiskCacheFile>();
        offset = m_file.GetSize();
        if (offset < 0 || offset % XP_DISKCACHE_SLOT_SIZE != 0)
            return XpSharedPtr<XpDiskCacheFile>();
        if (m_file.SetSize(offset + XP_DISKCACHE_SLOT_SIZE) != 0)
            return XpSharedPtr<XpDiskCacheFile>();
        view.reset(new XpDiskCacheFile(path, type, &m_file, &m_csFile, offset));
        if (view->GetResult() != 0) {
            view.reset();
            (void)m_file.SetSize(offset);
            return XpSharedPtr<XpDiskCacheFile>();
        }
    }
    XpFileStamp source;
    if (SourceStamp(path, &source))
        key.stamp = XpDiskCacheStamp::Of(source);
    m_index.emplace(key, offset);
    return HandOut(view.release());
}

void XpDiskCache::RestampIndex(const XpDiskCacheFile& view, const XpDiskCacheStamp& stamp) {
    XpDiskCacheKey key;
    if (!MakeKey(XpString(view.m_pHeader->path), XpString(view.m_pHeader->type), &key))
        return;
    XpSingleLock indexLock(&m_csIndex);
    Index::iterator it = m_index.find(key);
    if (it == m_index.end())
        return;
    {
        // The view's place, read as a removal leaves it (index, then file).
        XpSingleLock fileLock(&m_csFile);
        if (view.m_removed || view.m_slotOffset != it->second)
            return;
    }
    Index::node_type node = m_index.extract(it);
    node.key().stamp = stamp;
    m_index.insert(std::move(node));
}

XpSharedPtr<XpDiskCacheFile> XpDiskCache::HandOut(XpDiskCacheFile* view) {
    XpSingleLock fileLock(&m_csFile);
    view->m_pCache = this;
    m_views.push_back(view);
    return XpSharedPtr<XpDiskCacheFile>(view);
}

void XpDiskCache::Forget(XpDiskCacheFile* view) {
    XpSingleLock fileLock(&m_csFile);
    for (size_t i = 0; i < m_views.size(); ++i) {
        if (m_views[i] == view) {
            m_views[i] = m_views.back();
            m_views.pop_back();
            return;
        }
    }
}

void XpDiskCache::MarkViewsRemovedLocked(long long offset) {
    for (XpDiskCacheFile* view : m_views) {
        if (!view->m_removed && view->m_slotOffset == offset)
            view->m_removed = true;
    }
}

void XpDiskCache::MoveViewsLocked(long long from, long long to) {
    for (XpDiskCacheFile* view : m_views) {
        if (!view->m_removed && view->m_slotOffset == from)
            view->m_slotOffset = to;
    }
}

int XpDiskCache::RemoveEntry(const XpString& path, const XpString& type) {
    XpDiskCacheKey key;
    if (!MakeKey(path, type, &key) || !WaitForKey(key))
        return XP_E_FILE_NOT_FOUND;
    // Slots move below: the loader must not be half-way through the file,
    // or it could index a moved slot at an offset that no longer holds it.
    WaitForLoader();

    XpSingleLock indexLock(&m_csIndex);
    Index::iterator it = m_index.find(key);
    if (it == m_index.end())
        return XP_E_FILE_NOT_FOUND;
    const long long hole = it->second;

    {
        XpSingleLock fileLock(&m_csFile);
        static const char zero = 0;
        int rc = m_file.Seek(hole, 0);
        if (rc == 0)
            rc = m_file.Write(&zero, 1);
        if (rc == 0)
            rc = m_file.Flush();
        if (rc != 0)
            return rc;
        // From here the entry is gone: its views must not write its header
        // back, nor write into the slot that another entry moves into.
        MarkViewsRemovedLocked(hole);
    }
    m_index.erase(it);

    XpSingleLock fileLock(&m_csFile);
    const long long size = m_file.GetSize();
    const long long last = size - XP_DISKCACHE_SLOT_SIZE;
    if (size <= 0 || last < 0)
        return XP_E_FILE_NOT_OPEN;
    if (last > hole) {
        static thread_local unsigned char slot[XP_DISKCACHE_SLOT_SIZE];
        long long got = 0;
        int rc = m_file.Seek(last, 0);
        if (rc == 0)
            rc = m_file.Read(slot, XP_DISKCACHE_SLOT_SIZE, &got);
        if (rc == 0 && got != XP_DISKCACHE_SLOT_SIZE)
            rc = XP_E_FILE_READ;
        if (rc == 0)
            rc = m_file.Seek(hole, 0);
        if (rc == 0)
            rc = m_file.Write(slot, XP_DISKCACHE_SLOT_SIZE);
        if (rc != 0)
            return rc;
        for (Index::iterator moved = m_index.begin(); moved != m_index.end(); ++moved) {
            if (moved->second == last) {
                moved->second = hole;
                break;
            }
        }
        // Still under the file lock that covered the copy, so no view saves
        // to the old place after the copy was taken.
        MoveViewsLocked(last, hole);
    }
    return m_file.SetSize(last);
}

int XpDiskCache::RemoveFolderEntries(const XpString& folder) {
    XpString prefix = folder;
    if (prefix.IsEmpty() || prefix[prefix.GetLength() - 1] != '/')
        prefix.Append("/");
    const size_t prefixLength = static_cast<size_t>(prefix.GetLength());
    WaitForLoader();

    XpSingleLock indexLock(&m_csIndex);
    bool removed = true;
    while (removed) {
        removed = false;
        for (Index::iterator it = m_index.begin(); it != m_index.end(); ++it) {
            const std::string& path = it->first.path;
            if (path.compare(0, prefixLength, prefix.c_str()) != 0)
                continue;
            if (path.find('/', prefixLength) != std::string::npos)
                continue;
            // Copies: the removal erases the key these belong to.
            XpString entryPath(path.c_str());
            XpString entryType(it->first.type.c_str());
            int rc = RemoveEntry(entryPath, entryType);
            if (rc != 0)
                return rc;
            removed = true;
            break;  // the index changed: start the visit again
        }
    }
    return 0;
}
