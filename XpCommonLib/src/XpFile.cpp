// The disk file: a stdio stream with a 64 KiB buffer of its own. Positions
// are 64-bit (fseeko/ftello). Between a read and a write ISO C needs a
// reposition of the stream; it is made only when the direction changes, not
// before every transfer (glibc turns each reposition into an lseek).
#include "XpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "PlatformOpenFile.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"

namespace {

const size_t kStreamBufferSize = 65536;

// errno code, with `fallback` in place of the unspecific 0x8100.
int ErrnoCodeOr(int err, int fallback) {
    int code = XpErrnoToCode(err);
    return code == XP_E_FILE ? fallback : code;
}

} // namespace

int XpCreateFileIfMissing(const XpString& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0666);
    if (fd < 0)
        return XpErrnoToCode(errno);
    ::close(fd);
    return 0;
}

XpFile::XpFile() { DetectHostByteOrder(); }

XpFile::XpFile(const XpString& path) {
    (void)Close();
    (void)SetPath(path);
    DetectHostByteOrder();
}

XpFile::XpFile(const XpString& path, int byteOrder) {
    (void)Close();
    (void)SetPath(path);
    (void)SetByteOrder(byteOrder);
    DetectHostByteOrder();
}

XpFile::XpFile(int byteOrder) {
    (void)SetByteOrder(byteOrder);
    DetectHostByteOrder();
}

XpFile::~XpFile() { (void)Close(); }

XpString XpFile::GetName() const { return XpPathGetStem(m_path); }

long long XpFile::GetSize() const {
    if (m_pFile) {
        // Seeking to the end flushes pending output, so the answer includes
        // bytes still in the stream buffer. The stream is put back where it
        // was, and the reposition satisfies a later change of direction too.
        off_t here = ftello(m_pFile);
        if (here < 0 || fseeko(m_pFile, 0, SEEK_END) != 0)
            return -1;
        off_t end = ftello(m_pFile);
        (void)fseeko(m_pFile, here, SEEK_SET);
        return end;
    }
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

int XpFile::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const {
    return XpGetPathTimes(m_path.c_str(), created, modified, accessed);
}

bool XpFile::IsReadOnly() const { return XpIsFileReadOnly(m_path); }

bool XpFile::IsHidden() const { return XpIsHiddenFile(m_path); }

int XpFile::Open(int flags) {
    if (m_pFile)
        return XP_E_FILE_ALREADY_OPEN;
    m_openFlags = flags;

    const bool rd = (flags & XP_FILE_READ) != 0;
    const bool wr = (flags & XP_FILE_WRITE) != 0;
    const bool binary = (flags & XP_FILE_TEXT) == 0;
    const char* mode;
    FILE* f = nullptr;
    if (flags & XP_FILE_EXCLUSIVE) {
        if (!wr)
            return XP_E_FILE_INVALID_ARG;
        const int fd = ::open(GetFilePath().c_str(), (rd ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd < 0)
            return ErrnoCodeOr(errno, XP_E_FILE_CANNOT_OPEN);
        // "w" through fdopen neither truncates nor creates: the file is new.
        f = fdopen(fd, rd ? (binary ? "w+b" : "w+") : (binary ? "wb" : "w"));
        if (!f) {
            const int error = errno;
            ::close(fd);
            ::unlink(GetFilePath().c_str());
            return ErrnoCodeOr(error, XP_E_FILE_CANNOT_OPEN);
        }
        mode = nullptr;
    } else if (wr && !rd) {
        mode = binary ? "wb" : "w";
    } else if (rd) {
        // fopen's "r+" and "r", opened so that only a regular file is read: a
        // named pipe or a device in a folder would hold the open, or the
        // first read, for ever.
        const int openFlags = wr ? O_RDWR | O_CREAT : O_RDONLY;
        mode = wr ? (binary ? "r+b" : "r+") : (binary ? "rb" : "r");
        bool notRegular = false;
        const int fd = platform_layer::OpenRegularFile(GetFilePath().c_str(), openFlags, 0666, &notRegular);
        if (fd < 0)
            return notRegular ? XP_E_FILE_NOT_SUPPORTED : ErrnoCodeOr(errno, XP_E_FILE_CANNOT_OPEN);
        f = fdopen(fd, mode);
        if (!f) {
            const int error = errno;
            ::close(fd);
            return ErrnoCodeOr(error, XP_E_FILE_CANNOT_OPEN);
        }
    } else {
        return XP_E_FILE_INVALID_ARG;
    }

    if (!f)
        f = fopen(GetFilePath().c_str(), mode);
    if (!f)
        return ErrnoCodeOr(errno, XP_E_FILE_CANNOT_OPEN);
    m_pFile = f;
    m_lastOp = LastOp::None;

    // Without a buffer of its own (no memory, or setvbuf refuses it) the
    // stream keeps the buffering stdio gives it.
    m_pStreamBuffer.reset();
    try {
        m_pStreamBuffer.reset(new char[kStreamBufferSize]);
    } catch (const std::bad_alloc&) {
    }
    if (m_pStreamBuffer && setvbuf(m_pFile, m_pStreamBuffer.get(), _IOFBF, kStreamBufferSize) != 0)
        m_pStreamBuffer.reset();
    return 0;
}

int XpFile::Close() {
    int rc;
    if (!m_pFile) {
        rc = XP_E_FILE_CLOSE_NOT_OPEN;
    } else {
        int r = fclose(m_pFile);
        if (r == 0)
            rc = 0;
        else if (r == EOF)
            rc = XpErrnoToCode(errno);
        else
            rc = XP_E_FILE;
        m_pFile = nullptr;
    }
    // The buffer goes only after fclose has written it out.
    m_pStreamBuffer.reset();
    m_lastOp = LastOp::None;
    return rc;
}

void XpFile::PrepareFor(LastOp op) {
    if (m_lastOp != LastOp::None && m_lastOp != op)
        (void)fseeko(m_pFile, 0, SEEK_CUR);
    m_lastOp = op;
}

int XpFile::Read(void* buffer, long long size, long long* bytesRead) {
    if (!buffer || size <= 0)
        return XP_E_FILE_INVALID_ARG;
    if (!m_pFile)
        return XP_E_FILE_NOT_OPEN;
    PrepareFor(LastOp::Read);

    size_t n = static_cast<size_t>(size);
    size_t got = fread(buffer, 1, n, m_pFile);
    int rc = 0;
    if (got != n) {
        if (feof(m_pFile)) {
            clearerr(m_pFile);
            rc = XP_E_FILE_EOF;
        } else if (ferror(m_pFile)) {
            rc = ErrnoCodeOr(errno, XP_E_FILE_READ);
            clearerr(m_pFile);
        } else {
            rc = XP_E_FILE_READ;
        }
    }
    if (bytesRead)
        *bytesRead = static_cast<long long>(got);
    return rc;
}

int XpFile::Write(const void* data, long long size, long long* bytesWritten) {
    if (!data || size <= 0)
        return XP_E_FILE_INVALID_ARG;
    if (!m_pFile)
        return XP_E_FILE_NOT_OPEN;
    PrepareFor(LastOp::Write);

    size_t n = static_cast<size_t>(size);
    size_t put = fwrite(data, 1, n, m_pFile);
    int rc = 0;
    if (put != n) {
        if (ferror(m_pFile)) {
            rc = ErrnoCodeOr(errno, XP_E_FILE_WRITE);
            clearerr(m_pFile);
        } else {
            rc = XP_E_FILE_WRITE;
        }
    }
    if (bytesWritten)
        *bytesWritten = static_cast<long long>(put);
    return rc;
}

int XpFile::Flush() {
    if (!m_pFile)
        return XP_E_FILE_NOT_OPEN;
    if (fflush(m_pFile) == EOF)
        return XpErrnoToCode(errno);
    // After a flush of output the stream may read; after input it still
    // needs a reposition before it writes.
    if (m_lastOp == LastOp::Write)
        m_lastOp = LastOp::None;
    return 0;
}

int XpFile::Sync() {
    int rc = Flush();
    if (rc != 0)
        return rc;
    if (::fsync(fileno(m_pFile)) != 0)
        return XpErrnoToCode(errno);
    return 0;
}

int XpFile::Seek(long long offset, int whence) {
    if (!m_pFile)
        return XP_E_FILE_NOT_OPEN;
    if (fseeko(m_pFile, static_cast<off_t>(offset), whence) != 0)
        return XpErrnoToCode(errno);
    m_lastOp = LastOp::None;
    return 0;
}

long long XpFile::Tell() const {
    if (!m_pFile)
        return -1;
    return static_cast<long long>(ftello(m_pFile));
}

int XpFile::SetSize(long long size) {
    if (m_pFile) {
        // Pending output would otherwise be written after the truncation and
        // lengthen the file again.
        if (fflush(m_pFile) == EOF)
            return XpErrnoToCode(errno);
        if (m_lastOp == LastOp::Write)
            m_lastOp = LastOp::None;
    }
    if (::truncate(m_path.c_str(), static_cast<off_t>(size)) != 0)
        return XpErrnoToCode(errno);
    return 0;
}

int XpFile::Open(const XpString& path, int flags) {
    (void)SetFilePath(path);
    return Open(flags);
}

int XpFile::SetFilePath(const XpString& path) {
    (void)Close();
    return SetPath(path);
}

XpString XpFile::GetFilePath() const { return GetPath(); }
