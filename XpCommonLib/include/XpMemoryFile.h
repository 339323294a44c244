// The file interface over a block of memory: a growable in-memory file in
// which Exif blocks, colour profiles and settings byte blocks are built and
// parsed. The block is either the file's own (taken from the heap, grown in
// 64 KiB steps, freed with the file) or a caller's block attached without a
// copy; an attached block is never resized or freed: a change of its length
// first copies the data into a block of the file's own.
#pragma once

#include <ctime>

#include "XpAbstractFile.h"

// The three times of an object without a file system behind it.
class XpFileTime {
protected:
    XpDateTime m_creationTime;
    XpDateTime m_modificationTime;
    XpDateTime m_accessTime;
};

class XpMemoryFile : public XpAbstractFile, public XpFileTime {
public:
    XpMemoryFile();
    // Attaches the caller's block (not copied; it must outlive the file).
    XpMemoryFile(void* data, long long size);
    explicit XpMemoryFile(int byteOrder);
    XpMemoryFile(void* data, long long size, int byteOrder);
    // Frees an owned block; an attached block is left alone.
    ~XpMemoryFile() override;

    // "Memory File(%32p)" of the block's address.
    XpString GetName() const override;
    long long GetSize() const override { return m_size; }
    // Copies of the stored times; 0.
    int GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    bool IsReadOnly() const override { return false; }
    bool IsHidden() const override { return false; }

    // All three times become now; with XP_FILE_WRITE the data is emptied
    // (SetSize(0), result ignored). Always 0. Reads and writes work without
    // Open: a memory file has no closed state.
    int Open(int flags) override;
    // The access time becomes now; 0.
    int Close() override;
    // From a position below the size: up to the end of the data, result 0
    // (also when fewer than `size` bytes were there). At or beyond the end:
    // 0x8103 and a count of 0. 0x8102 for a null buffer or a negative size.
    int Read(void* buffer, long long size, long long* bytesRead = nullptr) override;
    // Grows the block to RoundCapacity(end) when needed (0x8109 when that
    // fails; the data stays intact); a gap between the old end and the
    // position is zero-filled. 0x8102 for a null buffer or a negative size.
    int Write(const void* data, long long size, long long* bytesWritten = nullptr) override;
    int Flush() override { return 0; }
    // Any target from 0 up; a target below 0 gives 0x8102 and keeps the
    // position.
    int Seek(long long offset, int whence) override;
    long long Tell() const override { return m_position; }
    // 0x8101 without a block; the block is resized to RoundCapacity(size)
    // (0x8401 when that fails, nothing changed); bytes added are zero; the
    // position is lowered to the new size.
    int SetSize(long long size) override;

    // The block (null when there is none); valid until the next change.
    virtual unsigned char* GetData() const;
    // Takes the caller's block as the data: size = capacity = `size`. The
    // position and the times are kept; a block held before is not freed.
    virtual void Attach(void* data, long long size);
    // Frees an owned block, then Reset.
    virtual void Free();
    // Forgets the block (without freeing it), size, capacity and position 0;
    // all times become now.
    virtual void Reset();
    // (size & ~0xFFFF) + 0x10000: always above `size`.
    virtual long long RoundCapacity(long long size);

    // The typed writes of the interface, unchanged in behaviour, with the
    // transfer made by this class directly: the per-value cost is what the
    // writers of Exif blocks and profiles pay for every field.
    int WriteInt16(short value, int order) override { return WriteTyped(value, order); }
    int WriteUInt16(unsigned short value, int order) override { return WriteTyped(value, order); }
    int WriteInt32(int32_t value, int order) override { return WriteTyped(value, order); }
    int WriteUInt32(uint32_t value, int order) override { return WriteTyped(value, order); }
    int WriteInt64(long long value, int order) override { return WriteTyped(value, order); }
    int WriteUInt64(unsigned long long value, int order) override { return WriteTyped(value, order); }

protected:
    long long m_size = 0;
    long long m_capacity = 0;
    long long m_position = 0;
    unsigned char* m_pData = nullptr;
    int m_ownership = 0;  // 0 no block, 1 owned, 2 attached

private:
    template <typename T>
    int WriteTyped(T value, int order);

    // Makes the block an owned one of `capacity` bytes holding the data
    // (copying an attached block); false when memory runs out.
    bool Reallocate(long long capacity);
    // The access time, the modification and access times, or all three
    // become now.
    void TouchAccess() {
        time_t t = time(nullptr);
        if (t != m_accessedAt)
            StampAccess(t);
    }
    void TouchModification() {
        time_t t = time(nullptr);
        if (t != m_modifiedAt || t != m_accessedAt)
            StampModification(t);
    }
    void TouchAll();
    void StampAccess(time_t t);
    void StampModification(time_t t);

    // The seconds the stored times were made from.
    time_t m_modifiedAt = -1;
    time_t m_accessedAt = -1;
};
