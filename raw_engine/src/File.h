// A thin stdio file wrapper for the raw containers. Opens with "rb" (regular
// files only) or "wb", reads and writes whole byte ranges at absolute offsets
// and keeps the errno of the last failure. The TIFF accessor (TIFFBase.h)
// reads through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace voxa_tavik {

class File {
public:
    File();
    // Closes an open stream.
    virtual ~File();

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path` for reading ("rb") or, when forWriting is non-zero, for
    // writing ("wb": created or truncated). Returns 1 on success. Fails with
    // last error 0 when a stream is already open or path is null, with ENXIO
    // when reading a path that names something other than a regular file (a
    // named pipe is never waited on), otherwise with errno kept as the last
    // error.
    [[nodiscard]] int Open(const char* path, int forWriting);

    // Frees the path copy and closes the stream. Returns 1, or 0 when
    // fclose reported an error (errno kept: buffered data may be lost).
    // Harmless without a stream.
    [[nodiscard]] int Close();

    // Reads exactly `length` bytes at `offset` from the start into `buffer`.
    // Returns 1 on success, 0 on a negative length, no stream, a failed seek
    // or a short read (errno kept; 0 without a stream, EINVAL for a negative
    // length).
    [[nodiscard]] int Read(void* buffer, int length, uint32_t offset);

    // Writes exactly `length` bytes at `offset`; same results as Read.
    [[nodiscard]] int Write(const void* data, int length, uint32_t offset);

    // Pushes buffered writes to the system. Returns 1, or 0 with errno kept.
    [[nodiscard]] int Flush();

    // The file's length in bytes, or 0xFFFFFFFF on failure (errno kept, 0
    // without a stream). A file of 4 GiB or more also reports 0xFFFFFFFF.
    uint32_t GetSize();

    int32_t GetLastError() const { return m_lastError; }
    bool IsOpen() const { return m_stream != nullptr; }
    // Borrowed; null when closed.
    const char* GetPath() const { return m_path.get(); }

private:
    int Fail();
    // What Read and Write check first: a stream, a buffer for a positive
    // length, the position. 1, or 0 with m_lastError set.
    int SeekFor(const void* buffer, int length, uint32_t offset);

    FILE* m_stream;
    std::unique_ptr<char[]> m_path;
    int32_t m_lastError;
};

} // namespace voxa_tavik
