// The file view of one disk-cache slot: an 8192-byte image of the slot in
// memory, read and written whole under the cache's file lock. Every change
// of the data or the header is saved at once, so a view holds nothing that
// the file lacks. Values read from the file (the data length, the path and
// the type) are checked before use: a corrupt slot reads as empty, never
// beyond its own image.
#include "XpDiskCache.h"

#include <cstring>

namespace {

// The source's stamp straight from stat (no calendar round trip, which would
// blur the repeated hour when daylight saving ends). False when the file
// cannot be examined.
bool SourceStamp(const char* path, XpFileStamp* stamp) {
    return path[0] != 0 && XpGetPathStamp(path, stamp) == 0;
}

int64_t ToSeconds(const XpDateTime& date) {
    if (!date.IsValid())
        return 0;
    time_t t = date.ToTimeT();
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

} // namespace

XpDiskCacheStamp XpDiskCacheStamp::Of(const XpFileStamp& source) {
    XpDiskCacheStamp stamp;
    if (!source.valid)
        return stamp;
    stamp.marked = true;
    stamp.ctime = source.ctimeSeconds;
    stamp.ctimeNanoseconds = source.ctimeNanoseconds;
    stamp.mtime = source.mtimeSeconds;
    stamp.mtimeNanoseconds = source.mtimeNanoseconds;
    stamp.inode = static_cast<int64_t>(source.inode);
    return stamp;
}

bool XpDiskCacheStamp::Matches(const XpFileStamp& source) const {
    return marked && source.valid && ctime == source.ctimeSeconds && ctimeNanoseconds == source.ctimeNanoseconds &&
           mtime == source.mtimeSeconds && mtimeNanoseconds == source.mtimeNanoseconds &&
           inode == static_cast<int64_t>(source.inode);
}

XpDiskCacheFile::XpDiskCacheFile(const XpString& path, const XpString& type, XpAbstractFile* cacheFile,
                                 XpSyncObject* lock, long long slotOffset)
    : m_pCacheFile(cacheFile), m_pLock(lock), m_slotOffset(slotOffset) {
    std::memset(m_slot, 0, sizeof(m_slot));
    m_pHeader = reinterpret_cast<xpDiskCacheHeader*>(m_slot);
    m_pData = m_slot + XP_DISKCACHE_HEADER_SIZE;
    DetectHostByteOrder();

    if (path.IsEmpty()) {
        m_result = LoadSlot();
        return;
    }
    if (path.GetLength() >= XP_DISKCACHE_PATH_SIZE || type.GetLength() >= XP_DISKCACHE_TYPE_SIZE) {
        // A slot without a path: Open refuses it.
        m_result = XP_E_FILE_WRITE;
        return;
    }
    std::memcpy(m_pHeader->path, path.c_str(), static_cast<size_t>(path.GetLength()));
    std::memcpy(m_pHeader->type, type.c_str(), static_cast<size_t>(type.GetLength()));
    m_result = SaveSlot();
}

XpDiskCacheFile::~XpDiskCacheFile() {
    (void)Close();
    if (m_pCache)
        m_pCache->Forget(this);
}

bool XpDiskCacheFile::IsRemoved() const {
    XpSingleLock lock(m_pLock);
    return m_removed;
}

int XpDiskCacheFile::LoadSlot() {
    int rc;
    {
        XpSingleLock lock(m_pLock);
        // The entry is gone (its slot may hold another entry by now): keep
        // the image as it is.
        if (m_removed)
            return XP_E_FILE_NOT_FOUND;
        // A failed or short read must not leave pieces of an earlier image.
        std::memset(m_slot, 0, sizeof(m_slot));
        rc = m_pCacheFile->Seek(m_slotOffset, 0);
        if (rc == 0) {
            long long got = 0;
            rc = m_pCacheFile->Read(m_slot, XP_DISKCACHE_SLOT_SIZE, &got);
            if (rc == 0 && got != XP_DISKCACHE_SLOT_SIZE)
                rc = XP_E_FILE_READ;
        }
    }
    // The file may hold unterminated texts.
    m_pHeader->path[XP_DISKCACHE_PATH_SIZE - 1] = 0;
    m_pHeader->type[XP_DISKCACHE_TYPE_SIZE - 1] = 0;
    return rc;
}

int XpDiskCacheFile::SaveSlot() {
    XpSingleLock lock(m_pLock);
    // The slot of a removed entry belongs to another entry or lies past the
    // end of the file: nothing is written.
    if (m_removed)
        return XP_E_FILE_NOT_FOUND;
    int rc = m_pCacheFile->Seek(m_slotOffset, 0);
    if (rc == 0) {
        long long put = 0;
        rc = m_pCacheFile->Write(m_slot, XP_DISKCACHE_SLOT_SIZE, &put);
        if (rc == 0 && put != XP_DISKCACHE_SLOT_SIZE)
            rc = XP_E_FILE_WRITE;
    }
    return rc;
}

long long XpDiskCacheFile::DataLength() const {
    int64_t length = m_pHeader->length;
    if (length < 0 || length > XP_DISKCACHE_DATA_SIZE)
        return -1;
    return length;
}

XpString XpDiskCacheFile::GetName() const {
    XpString name;
    name.Format("Cache of %s", m_pHeader->path);
    return name;
}

long long XpDiskCacheFile::GetSize() const {
    long long length = DataLength();
    return length < 0 ? 0 : length;
}

int XpDiskCacheFile::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const {
    if (created)
        *created = XpDateTime(static_cast<time_t>(m_pHeader->ctime));
    if (modified)
        *modified = XpDateTime(static_cast<time_t>(m_pHeader->mtime));
    if (accessed)
        *accessed = XpDateTime(static_cast<time_t>(m_pHeader->atime));
    return 0;
}

int XpDiskCacheFile::SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed) {
    int rc = LoadSlot();
    if (rc != 0)
        return rc;
    const bool unstamped = created != nullptr || modified != nullptr;
    if (created)
        m_pHeader->ctime = ToSeconds(*created);
    if (modified)
        m_pHeader->mtime = ToSeconds(*modified);
    if (accessed)
        m_pHeader->atime = ToSeconds(*accessed);
    if (unstamped)
        StoreStamp(XpDiskCacheStamp{false, m_pHeader->ctime, 0, m_pHeader->mtime, 0, 0});
    rc = SaveSlot();
    if (rc == 0 && unstamped && m_pCache)
        m_pCache->RestampIndex(*this, StoredStamp());
    return rc;
}

int XpDiskCacheFile::SetStamp(const XpFileStamp& source) {
    int rc = LoadSlot();
    if (rc != 0)
        return rc;
    const XpDiskCacheStamp stamp = XpDiskCacheStamp::Of(source);
    StoreStamp(stamp);
    rc = SaveSlot();
    if (rc == 0 && m_pCache)
        m_pCache->RestampIndex(*this, stamp);
    return rc;
}

void XpDiskCacheFile::StoreStamp(const XpDiskCacheStamp& stamp) {
    m_pHeader->stampMark = stamp.marked ? XP_DISKCACHE_STAMP_MARK : 0;
    m_pHeader->ctime = stamp.ctime;
    m_pHeader->ctimeNanoseconds = stamp.ctimeNanoseconds;
    m_pHeader->mtime = stamp.mtime;
    m_pHeader->mtimeNanoseconds = stamp.mtimeNanoseconds;
    m_pHeader->inode = stamp.inode;
}

XpDiskCacheStamp XpDiskCacheFile::StoredStamp() const {
    XpDiskCacheStamp stamp;
    stamp.marked = m_pHeader->stampMark == XP_DISKCACHE_STAMP_MARK;
    stamp.ctime = m_pHeader->ctime;
    stamp.ctimeNanoseconds = m_pHeader->ctimeNanoseconds;
    stamp.mtime = m_pHeader->mtime;
    stamp.mtimeNanoseconds = m_pHeader->mtimeNanoseconds;
    stamp.inode = m_pHeader->inode;
    return stamp;
}

int XpDiskCacheFile::Open(int flags) {
    m_position = 0;
    if (IsRemoved()) {
        m_openFlags = 0;
        return XP_E_FILE_NOT_FOUND;
    }
    if (m_pHeader->path[0] == 0) {
        m_openFlags = 0;
        return XP_E_FILE_CANNOT_OPEN;
    }
    m_openFlags = flags;
    if (flags & XP_FILE_WRITE) {
        // The index took the same stamp when it handed the view out for
        // writing. A source that cannot be examined leaves no stamp.
        XpFileStamp source;
        if (SourceStamp(m_pHeader->path, &source))
            StoreStamp(XpDiskCacheStamp::Of(source));
        else
            StoreStamp(XpDiskCacheStamp{false, m_pHeader->ctime, 0, m_pHeader->mtime, 0, 0});
        return SetSize(0);
    }
    return 0;
}

int XpDiskCacheFile::Close() {
    m_openFlags = 0;
    return 0;
}

int XpDiskCacheFile::Read(void* buffer, long long size, long long* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    if (!buffer || size < 0 || m_position < 0)
        return XP_E_FILE_INVALID_ARG;
    if (IsRemoved())
        return XP_E_FILE_NOT_FOUND;
    long long length = DataLength();
    if (length < 0 || m_position >= length)
        return XP_E_FILE_EOF;
    long long n = length - m_position;
    if (size < n)
        n = size;
    std::memcpy(buffer, m_pData + m_position, static_cast<size_t>(n));
    m_position += n;
    if (bytesRead)
        *bytesRead = n;
    return 0;
}

int XpDiskCacheFile::Write(const void* data, long long size, long long* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    if (!data || size < 0 || m_position < 0)
        return XP_E_FILE_INVALID_ARG;
    if (IsRemoved())
        return XP_E_FILE_NOT_FOUND;
    // Written so that a huge position or size cannot overflow.
    if (m_position > XP_DISKCACHE_DATA_SIZE || size > XP_DISKCACHE_DATA_SIZE - m_position)
        return XP_E_FILE_NO_SPACE;

    const long long oldPosition = m_position;
    const int64_t oldLength = m_pHeader->length;
    const size_t n = static_cast<size_t>(size);
    // The bytes about to be replaced, so that a failed save can put the slot
    // back as it was instead of leaving new bytes under the old length.
    unsigned char previous[XP_DISKCACHE_DATA_SIZE];
    std::memcpy(previous, m_pData + m_position, n);
    std::memcpy(m_pData + m_position, data, n);
    m_position += size;
    long long length = DataLength();
    if (length < 0 || m_position > length)
        m_pHeader->length = m_position;

    int rc = SaveSlot();
    if (rc != 0) {
        std::memcpy(m_pData + oldPosition, previous, n);
        m_position = oldPosition;
        m_pHeader->length = oldLength;
        (void)SaveSlot();
        return rc;
    }
    if (bytesWritten)
        *bytesWritten = size;
    return 0;
}

int XpDiskCacheFile::Flush() {
    int rc = SaveSlot();
    if (rc != 0)
        return rc;
    XpSingleLock lock(m_pLock);
    return m_pCacheFile->Flush();
}

int XpDiskCacheFile::Seek(long long offset, int whence) {
    long long base;
    if (whence == 0)
        base = 0;
    else if (whence == 2)
        base = GetSize();
    else
        base = m_position;
    long long position;
    if (__builtin_add_overflow(base, offset, &position))
        return XP_E_FILE_INVALID_ARG;
    m_position = position;
    return 0;
}

int XpDiskCacheFile::SetSize(long long size) {
    if (size < 0)
        return XP_E_FILE_INVALID_ARG;
    if (IsRemoved())
        return XP_E_FILE_NOT_FOUND;
    long long length = GetSize();
    if (size > length) {
        if (size > XP_DISKCACHE_DATA_SIZE)
            return XP_E_FILE_NO_SPACE;
        static const unsigned char zeros[XP_DISKCACHE_DATA_SIZE] = {};
        const long long position = m_position;
        m_position = length;
        int rc = Write(zeros, size - length);
        m_position = position;
        return rc;
    }
    m_pHeader->length = size;
    return SaveSlot();
}

bool XpDiskCacheFile::IsValid() const {
    if (DataLength() < 0 || IsRemoved())
        return false;
    XpFileStamp source;
    if (!SourceStamp(m_pHeader->path, &source))
        return false;
    return StoredStamp().Matches(source);
}
