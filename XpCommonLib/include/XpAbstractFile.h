// The file-system object and file interface every reader and writer works
// through: a named object of the file system (XpAbstractFSObj) and a file with
// 64-bit sizes and positions, raw transfers and typed 8/16/32/64-bit transfers
// that convert between the file's byte order and the host's
// (XpAbstractFile). Disk files, memory files and disk-cache slots implement it,
// so one parser runs over all of them. Also here: the errno to file-code table.
//
// Results are int codes (XpResult.h, category 0x81xx); nothing throws. Sizes,
// positions and counts are signed 64-bit. An object is used by one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "XpDateTime.h"
#include "XpResult.h"
#include "XpString.h"

// Byte orders of the typed transfers.
enum {
    XP_BYTEORDER_NONE = 0,    // never set: multi-byte values are always reversed
    XP_BYTEORDER_BIG = 1,
    XP_BYTEORDER_LITTLE = 2,
    XP_BYTEORDER_KEEP = 3,    // typed calls only: keep the file's current order
};

// Open flags.
enum {
    XP_FILE_READ = 0x01,
    XP_FILE_WRITE = 0x02,
    XP_FILE_TEXT = 0x10,      // disk file only: no "b" in the stdio mode
    XP_FILE_EXCLUSIVE = 0x20, // disk file only, with XP_FILE_WRITE: create a new file, never open an existing one
};

// Maps a failed system call's errno to a file code: ENOENT 0x8105; EBADF,
// EACCES, EROFS 0x8108; EEXIST 0x810A; ENOTDIR, EISDIR, ELOOP, ENAMETOOLONG
// 0x8101; EINVAL 0x8102; EMFILE 0x810B; ENOSPC 0x8109; anything else 0x8100.
int XpErrnoToCode(int err);

// The times of the file or folder at path from stat (status change,
// modification, access); null outputs are skipped. 0, or 0x8105 when the
// path cannot be read.
int XpGetPathTimes(const char* path, XpDateTime* created, XpDateTime* modified, XpDateTime* accessed);

// One version of a file as the file system tells it apart from another: the
// status-change and modification times at the file system's full resolution
// (a second holds many saves), the file's identity (device and inode: a file
// replaced by renaming another over it is a new file) and its size. Made by
// XpGetPathStamp; a default stamp is invalid and all zero.
struct XpFileStamp {
    int64_t ctimeSeconds = 0;
    int64_t ctimeNanoseconds = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    bool valid = false;

    // Every field equal: nothing about the file changed.
    bool operator==(const XpFileStamp& o) const {
        return valid == o.valid && ctimeSeconds == o.ctimeSeconds && ctimeNanoseconds == o.ctimeNanoseconds &&
               mtimeSeconds == o.mtimeSeconds && mtimeNanoseconds == o.mtimeNanoseconds && device == o.device &&
               inode == o.inode && size == o.size;
    }
    bool operator!=(const XpFileStamp& o) const { return !(*this == o); }
    // The same contents as far as the file system tells: the same file with
    // the same modification time and size (the status-change time, which a
    // change of permissions or a new link moves too, is left out).
    bool HasSameContentsAs(const XpFileStamp& o) const {
        return valid == o.valid && mtimeSeconds == o.mtimeSeconds && mtimeNanoseconds == o.mtimeNanoseconds &&
               device == o.device && inode == o.inode && size == o.size;
    }
};

// The stamp of the file or folder at path (stat, links followed). 0, or
// 0x8105 with an invalid stamp when the path cannot be read.
int XpGetPathStamp(const char* path, XpFileStamp* stamp);

// A file or a folder. Owned by its creator; objects handed out by a folder
// enumeration are shared through XpSharedPtr<XpAbstractFSObj>.
class XpAbstractFSObj {
public:
    XpAbstractFSObj() = default;
    virtual ~XpAbstractFSObj() = default;
    XpAbstractFSObj(const XpAbstractFSObj&) = delete;
    XpAbstractFSObj& operator=(const XpAbstractFSObj&) = delete;

    // Sets the full '/'-separated path; 0.
    virtual int SetPath(const XpString& path);
    virtual XpString GetPath() const;

    // The name without its extension.
    virtual XpString GetName() const = 0;
    // Size in bytes; -1 when it cannot be found.
    virtual long long GetSize() const = 0;
    // Fills each non-null output (inode change, modification, access time).
    virtual int GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const = 0;

    // One time through GetTimes; an invalid date when it cannot be read.
    virtual XpDateTime GetCreationTime() const;
    virtual XpDateTime GetModificationTime() const;
    virtual XpDateTime GetAccessTime() const;
    // Not supported by any object type: always 0x8116.
    virtual int SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed);

    virtual bool IsReadOnly() const = 0;
    virtual bool IsHidden() const = 0;
    virtual bool IsFile() const = 0;
    virtual bool IsFolder() const = 0;

protected:
    XpString m_path;
};

// A file: raw and typed transfers at a current position.
//
// Typed transfers of 16, 32 and 64 bits first call SetByteOrder(order) (its
// result ignored: an invalid order keeps the file's order), then transfer,
// and reverse the bytes when the file's order differs from the host's; a
// read reverses the output also when it failed, so look at the code before
// the value. A file whose order was never set reverses always. The 8-bit
// forms ignore the orders.
class XpAbstractFile : public XpAbstractFSObj {
public:
    XpAbstractFile() = default;
    ~XpAbstractFile() override = default;

    bool IsFile() const override { return true; }
    bool IsFolder() const override { return false; }

    // flags: XP_FILE_READ, XP_FILE_WRITE, XP_FILE_TEXT, XP_FILE_EXCLUSIVE.
    virtual int Open(int flags) = 0;
    virtual int Close() = 0;
    // Up to `size` bytes into `buffer`; the count goes to *bytesRead when not
    // null. 0x8103 reports the end of the data.
    virtual int Read(void* buffer, long long size, long long* bytesRead = nullptr) = 0;
    // `size` bytes from `data`; the count goes to *bytesWritten when not null.
    virtual int Write(const void* data, long long size, long long* bytesWritten = nullptr) = 0;
    // Write, then Flush when the write returned 0.
    virtual int WriteAndFlush(const void* data, long long size, long long* bytesWritten = nullptr);
    virtual int Flush() = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    virtual int Seek(long long offset, int whence) = 0;
    virtual long long Tell() const = 0;
    // Makes the data exactly `size` bytes long.
    virtual int SetSize(long long size) = 0;

    virtual int ReadInt8(signed char* out, int order);
    virtual int ReadUInt8(unsigned char* out, int order);
    virtual int ReadInt16(short* out, int order);
    virtual int ReadUInt16(unsigned short* out, int order);
    virtual int ReadInt32(int32_t* out, int order);
    virtual int ReadUInt32(uint32_t* out, int order);
    virtual int ReadInt64(long long* out, int order);
    virtual int ReadUInt64(unsigned long long* out, int order);
    virtual int WriteInt8(signed char value, int order);
    virtual int WriteUInt8(unsigned char value, int order);
    virtual int WriteInt16(short value, int order);
    virtual int WriteUInt16(unsigned short value, int order);
    virtual int WriteInt32(int32_t value, int order);
    virtual int WriteUInt32(uint32_t value, int order);
    virtual int WriteInt64(long long value, int order);
    virtual int WriteUInt64(unsigned long long value, int order);

    // 1 or 2 is stored, 3 keeps the order (both 0); anything else 0x8000.
    virtual int SetByteOrder(int order);
    // Finds the host's order (1 big, 2 little) into m_hostByteOrder.
    virtual void DetectHostByteOrder();

protected:
    // True when multi-byte values are reversed between file and host.
    bool NeedsSwap() const { return m_fileByteOrder != m_hostByteOrder; }
    // Reverses the bytes of a value of any width.
    template <typename T>
    static void ReverseBytes(T* value) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, value, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; ++i) {
            unsigned char t = b[i];
            b[i] = b[sizeof(T) - 1 - i];
            b[sizeof(T) - 1 - i] = t;
        }
        std::memcpy(value, b, sizeof(T));
    }

    int m_fileByteOrder = XP_BYTEORDER_NONE;
    int m_hostByteOrder = XP_BYTEORDER_NONE;
};
