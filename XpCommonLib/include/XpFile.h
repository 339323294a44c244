// The file on disk: a stdio stream over a path with a 64 KiB buffer of its
// own and 64-bit positions (fseeko/ftello). Reads and writes may alternate on
// a stream opened for both: the stream is repositioned in place whenever the
// direction changes, as ISO C requires, and only then.
#pragma once

#include <cstdio>
#include <memory>

#include "XpAbstractFile.h"

// Creates the file empty when it is missing (open O_CREAT | O_RDWR, mode
// 0666, closed at once); an existing file is left untouched. 0, or the errno
// code of the failed open.
int XpCreateFileIfMissing(const XpString& path);

class XpFile : public XpAbstractFile {
public:
    // None of the constructors opens the file.
    XpFile();
    explicit XpFile(const XpString& path);
    XpFile(const XpString& path, int byteOrder);
    explicit XpFile(int byteOrder);
    // Closes an open file (its result is dropped).
    ~XpFile() override;

    XpString GetName() const override;
    // Open: the stream's end position (bytes still buffered included);
    // closed: the size on disk; -1 when it cannot be found.
    long long GetSize() const override;
    // stat of the path: inode change, modification and access time; 0x8105.
    int GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    bool IsReadOnly() const override;
    bool IsHidden() const override;

    // Opens the stream: read and write "r+" (the file created first when
    // missing, contents kept), read only "r", write only "w" (created or
    // emptied); "b" is added unless XP_FILE_TEXT. 0x8107 when already open,
    // 0x8102 without an access bit, 0x8116 for an open with reading when the
    // path names something other than a regular file (a named pipe, a
    // device, a folder: never waited on), else the errno code (0x810D for
    // one without an entry). A failed open leaves the file closed.
    // XP_FILE_EXCLUSIVE (with XP_FILE_WRITE, else 0x8102): the file is
    // created with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600 (less the
    // umask); anything at the path, a link included, gives 0x810A and is not
    // touched. For the temporary files of writers that replace a file; the
    // caller sets the final mode (PlatformReplaceFile.h does all of it).
    int Open(int flags) override;
    // Writes the stream's buffer out and flushes the file to the disk
    // (fsync): after 0 the data written so far survives a power cut. 0x8101
    // when not open, else fflush's or fsync's errno code.
    int Sync();
    // 0x810E when not open; otherwise fclose's errno code or 0. The file is
    // closed afterwards in every case.
    int Close() override;
    // 0x8102 for a null buffer or a size of 0 or below, 0x8101 when not open.
    // A read that stops at the end delivers what was there with 0x8103 and
    // clears the end-of-file indicator; other short reads 0x8110 or the errno
    // code. The count is the bytes transferred, also after a short transfer.
    int Read(void* buffer, long long size, long long* bytesRead = nullptr) override;
    // As Read; a short write gives 0x8111 or the errno code.
    int Write(const void* data, long long size, long long* bytesWritten = nullptr) override;
    // 0x8101 when not open; fflush's errno code or 0.
    int Flush() override;
    // 0x8101 when not open; fseeko's errno code or 0.
    int Seek(long long offset, int whence) override;
    // -1 when not open.
    long long Tell() const override;
    // Truncates or extends the file at the path; an open stream is flushed
    // first so that pending bytes cannot lengthen it again. Errno code or 0.
    int SetSize(long long size) override;

    // SetFilePath(path), then Open(flags).
    virtual int Open(const XpString& path, int flags);
    // Closes the file (result dropped), then sets the path; 0.
    virtual int SetFilePath(const XpString& path);
    virtual XpString GetFilePath() const;

protected:
    FILE* m_pFile = nullptr;
    std::unique_ptr<char[]> m_pStreamBuffer;
    int m_openFlags = 0;

private:
    enum class LastOp { None, Read, Write };
    // Repositions the stream in place when the direction changes.
    void PrepareFor(LastOp op);

    LastOp m_lastOp = LastOp::None;
};
