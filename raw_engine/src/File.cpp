// stdio wrapper: every failing call stores errno (or 0 when nothing was open).
#include "File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "PlatformOpenFile.h"

namespace voxa_tavik {

File::File() : m_stream(nullptr), m_lastError(0) {}

File::~File() {
    // Nobody is left to hear of a failed close; writers Close (and Flush)
    // themselves and check.
    (void)Close();
}

int File::Fail() {
    m_lastError = errno;
    return 0;
}

int File::Open(const char* path, int forWriting) {
    if (m_stream || !path) {
        m_lastError = 0;
        return 0;
    }
    // The copy first: a failed allocation then leaves no stream open.
    const size_t n = std::strlen(path);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), path, n + 1);
    errno = 0;
    FILE* f = nullptr;
    if (forWriting) {
        f = std::fopen(path, "wb");
    } else {
        // Only a regular file is read: a named pipe would hold the open for
        // ever.
        const int fd = platform_layer::OpenRegularFile(path, O_RDONLY);
        if (fd < 0) return Fail();
        f = ::fdopen(fd, "rb");
        if (!f) {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    }
    if (!f) return Fail();
    m_path = std::move(copy);
    m_stream = f;
    return 1;
}

int File::Close() {
    m_path.reset();
    if (!m_stream) return 1;
    errno = 0;
    int rc = std::fclose(m_stream);
    m_stream = nullptr;
    if (rc != 0) return Fail();
    return 1;
}

int File::SeekFor(const void* buffer, int length, uint32_t offset) {
    if (!m_stream) {
        m_lastError = 0;
        return 0;
    }
    if (length < 0 || (length > 0 && !buffer)) {
        m_lastError = EINVAL;
        return 0;
    }
    errno = 0;
    if (std::fseek(m_stream, static_cast<long>(offset), SEEK_SET) != 0) return Fail();
    return 1;
}

int File::Read(void* buffer, int length, uint32_t offset) {
    if (!SeekFor(buffer, length, offset)) return 0;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(length), m_stream);
    if (got != static_cast<size_t>(length)) {
        // A clean end of file leaves errno 0: the short read is still a failure.
        return Fail();
    }
    return 1;
}

int File::Write(const void* data, int length, uint32_t offset) {
    if (!SeekFor(data, length, offset)) return 0;
    size_t put = std::fwrite(data, 1, static_cast<size_t>(length), m_stream);
    if (put != static_cast<size_t>(length)) return Fail();
    return 1;
}

int File::Flush() {
    if (!m_stream) {
        m_lastError = 0;
        return 0;
    }
    errno = 0;
    if (std::fflush(m_stream) != 0) return Fail();
    return 1;
}

uint32_t File::GetSize() {
    if (!m_stream) {
        m_lastError = 0;
        return 0xFFFFFFFFu;
    }
    errno = 0;
    if (std::fseek(m_stream, 0, SEEK_END) != 0) {
        Fail();
        return 0xFFFFFFFFu;
    }
    long pos = std::ftell(m_stream);
    if (pos < 0) {
        Fail();
        return 0xFFFFFFFFu;
    }
    if (static_cast<unsigned long>(pos) >= 0xFFFFFFFFul) {
        m_lastError = EFBIG;
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(pos);
}

} // namespace voxa_tavik
