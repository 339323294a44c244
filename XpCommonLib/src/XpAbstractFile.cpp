// Shared parts of the file interface: the path, the time getters built on
// GetTimes, the typed transfers with their byte-order handling, and the errno
// table.
#include "XpAbstractFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <cstring>

// Maps errno values to file codes and builds the richer file operations out of a few primitives:
// the time getters call GetTimes, and the typed transfers end in Read or Write. An order set by
// SetByteOrder stays in m_fileByteOrder for later transfers as well, and DetectHostByteOrder has
// to fill m_hostByteOrder before the two can be compared. The path functions at the end ask stat,
// so they need no open file.
int XpErrnoToCode(int err) {
    switch (err) {
    case ENOENT:
        return XP_E_FILE_NOT_FOUND;
    // A descriptor used against its open mode fails with EBADF, for example a write to one opened
    // only for reading, so it counts as an access failure.
    case EBADF:
    case EACCES:
    case EROFS:
        return XP_E_FILE_ACCESS;
    case EEXIST:
        return XP_E_FILE_EXISTS;
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return XP_E_FILE_NOT_OPEN;
    case EINVAL:
        return XP_E_FILE_INVALID_ARG;
    case EMFILE:
        return XP_E_FILE_TOO_MANY_OPEN;
    case ENOSPC:
        return XP_E_FILE_NO_SPACE;
    default:
        // An err of 0 lands here too, so call this only after a failure. XpFile replaces this
        // unspecific code with a fallback of its own; giving an errno its own case therefore
        // changes what XpFile reports.
        return XP_E_FILE;
    }
}

// ---- XpAbstractFSObj ----

int XpAbstractFSObj::SetPath(const XpString& path) {
    // Stores the text without checking it or touching an open stream, which is why
    // XpFile::SetFilePath closes the file first.
    m_path = path;
    return 0;
}

XpString XpAbstractFSObj::GetPath() const { return m_path; }

// The code from GetTimes is dropped. With XpGetPathTimes behind it, a failed stat leaves t at its
// default value, and that is all the caller sees.
XpDateTime XpAbstractFSObj::GetCreationTime() const {
    XpDateTime t;
    (void)GetTimes(&t, nullptr, nullptr);
    return t;
}

XpDateTime XpAbstractFSObj::GetModificationTime() const {
    XpDateTime t;
    (void)GetTimes(nullptr, &t, nullptr);
    return t;
}

XpDateTime XpAbstractFSObj::GetAccessTime() const {
    XpDateTime t;
    (void)GetTimes(nullptr, nullptr, &t);
    return t;
}

int XpAbstractFSObj::SetTimes(const XpDateTime*, const XpDateTime*, const XpDateTime*) {
    return XP_E_FILE_NOT_SUPPORTED;
}

// ---- XpAbstractFile ----

int XpAbstractFile::WriteAndFlush(const void* data, long long size, long long* bytesWritten) {
    // A failed write returns its own code and skips the flush. For XpFile the flush only empties
    // the stream buffer; Sync is what adds fsync.
    int rc = Write(data, size, bytesWritten);
    if (rc != 0)
        return rc;
    return Flush();
}

// A single byte has no order, so the order argument is ignored and, unlike in the wider forms,
// does not change the file's order.
int XpAbstractFile::ReadInt8(signed char* out, int) { return Read(out, 1); }
int XpAbstractFile::ReadUInt8(unsigned char* out, int) { return Read(out, 1); }
int XpAbstractFile::WriteInt8(signed char value, int) { return Write(&value, 1); }
int XpAbstractFile::WriteUInt8(unsigned char value, int) { return Write(&value, 1); }

// The typed forms share one shape: set the order (an invalid one keeps the
// file's), transfer, reverse when the orders differ. A failed read is still
// reversed: callers look at the code first. A read that found fewer bytes
// than the value needs is an end of data even where the file's Read calls a
// short read a success (the memory file): the value is incomplete.
#define XP_TYPED_READ(Name, Type)                                        \
    int XpAbstractFile::Name(Type* out, int order) {                     \
        (void)SetByteOrder(order);                                       \
        long long got = 0;                                               \
        int rc = Read(out, sizeof(Type), &got);                          \
        if (rc == 0 && got != static_cast<long long>(sizeof(Type)))      \
            rc = XP_E_FILE_EOF;                                          \
        if (NeedsSwap())                                                 \
            ReverseBytes(out);                                           \
        return rc;                                                       \
    }

// The bytes are reversed before the transfer: WriteInt32(1, XP_BYTEORDER_BIG) on a little-endian
// host turns 01 00 00 00 into 00 00 00 01.
#define XP_TYPED_WRITE(Name, Type)                       \
    int XpAbstractFile::Name(Type value, int order) {    \
        (void)SetByteOrder(order);                       \
        Type copy = value;                               \
        if (NeedsSwap())                                 \
            ReverseBytes(&copy);                         \
        return Write(&copy, sizeof(Type));               \
    }

// The width in the file is sizeof(Type), so changing a type in this list changes the data format.
XP_TYPED_READ(ReadInt16, short)
XP_TYPED_READ(ReadUInt16, unsigned short)
XP_TYPED_READ(ReadInt32, int32_t)
XP_TYPED_READ(ReadUInt32, uint32_t)
XP_TYPED_READ(ReadInt64, long long)
XP_TYPED_READ(ReadUInt64, unsigned long long)
XP_TYPED_WRITE(WriteInt16, short)
XP_TYPED_WRITE(WriteUInt16, unsigned short)
XP_TYPED_WRITE(WriteInt32, int32_t)
XP_TYPED_WRITE(WriteUInt32, uint32_t)
XP_TYPED_WRITE(WriteInt64, long long)
XP_TYPED_WRITE(WriteUInt64, unsigned long long)

#undef XP_TYPED_READ
#undef XP_TYPED_WRITE

int XpAbstractFile::SetByteOrder(int order) {
    if (order == XP_BYTEORDER_BIG || order == XP_BYTEORDER_LITTLE) {
        m_fileByteOrder = order;
        return 0;
    }
    // Keeping the order is a valid request and succeeds; an unknown value also changes nothing but
    // gives an error.
    if (order == XP_BYTEORDER_KEEP)
        return 0;
    return XP_E_GENERIC;
}

void XpAbstractFile::DetectHostByteOrder() {
    const unsigned char bytes[2] = {0x01, 0x00};
    unsigned short v;
    std::memcpy(&v, bytes, sizeof v);
    // The bytes 01 00 read as 0x0100 = 256 when the high byte comes first, and as 1 otherwise.
    m_hostByteOrder = (v == 256) ? XP_BYTEORDER_BIG : XP_BYTEORDER_LITTLE;
}

int XpGetPathTimes(const char* path, XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) {
    struct stat st;
    // Every stat failure gives the same code, and the outputs are then left untouched.
    if (::stat(path, &st) != 0)
        return XP_E_FILE_NOT_FOUND;
    if (created)
        *created = XpDateTime(st.st_ctime);
    if (modified)
        *modified = XpDateTime(st.st_mtime);
    if (accessed)
        *accessed = XpDateTime(st.st_atime);
    return 0;
}

int XpGetPathStamp(const char* path, XpFileStamp* stamp) {
    XpFileStamp made;
    struct stat st;
    if (path == nullptr || ::stat(path, &st) != 0) {
        // On failure the caller's stamp is overwritten with a default one, so an earlier result
        // cannot be mistaken for the current state.
        if (stamp)
            *stamp = made;
        return XP_E_FILE_NOT_FOUND;
    }
    made.ctimeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    made.ctimeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    made.mtimeSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    made.mtimeNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    made.device = static_cast<uint64_t>(st.st_dev);
    made.inode = static_cast<uint64_t>(st.st_ino);
    made.size = static_cast<int64_t>(st.st_size);
    // Set only after every other field is filled; the caller's stamp is then written in one
    // assignment and is never half made.
    made.valid = true;
    if (stamp)
        *stamp = made;
    return 0;
}
