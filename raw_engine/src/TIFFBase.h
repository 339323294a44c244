// Byte-order-aware access to a TIFF image held in a file or a memory block.
// Every value goes through ReadUInt/WriteUInt: an unsigned integer of 0..4
// bytes at an absolute offset, assembled in the file's byte order ('I' little-
// endian, 'M' big-endian). Any failure reads as -1, so a stored all-ones value
// cannot be told from a failure; callers accept that.
#pragma once

#include <cstdint>

namespace voxa_tavik {

class File;

class TIFFBase {
public:
    TIFFBase();
    virtual ~TIFFBase();

    // Attaches to an open file (borrowed; it must outlive the accessor) whose
    // first two bytes are "II" or "MM". Returns 1; on a null file, a failed
    // read or another mark returns 0 and leaves the accessor unchanged.
    [[nodiscard]] int AttachFile(File* file);

    // Attaches to a memory block (borrowed) of `length` bytes starting with
    // "II" or "MM". A length below 2 or a null block fails like AttachFile.
    [[nodiscard]] int AttachMemory(uint8_t* block, int length);

    // Reads `size` (0..4) bytes at `offset`; -1 when unattached, size > 4, or
    // the bytes are not all there. A memory block never yields its last byte:
    // offset + size must be less than its length. Size 0 gives 0.
    int32_t ReadUInt(uint32_t offset, uint32_t size);

    // Writes the low `size` bytes of value at `offset` under the same rules.
    // Returns 1 on success, 0 on failure (callers may ignore it).
    int WriteUInt(uint32_t offset, uint32_t size, uint32_t value);

    // Sign-extended 8- and 16-bit reads (a stored 0xFF / 0xFFFF reads as -1).
    int32_t ReadInt8(uint32_t offset);
    int32_t ReadInt16(uint32_t offset);
    // The 32 bits at offset; 0xFFFFFFFF on failure.
    uint32_t ReadUInt32(uint32_t offset);

    int WriteUInt8(uint32_t offset, uint32_t value) { return WriteUInt(offset, 1, value); }
    int WriteUInt16(uint32_t offset, uint32_t value) { return WriteUInt(offset, 2, value); }
    int WriteUInt32(uint32_t offset, uint32_t value) { return WriteUInt(offset, 4, value); }

    // True when `size` bytes at `offset` lie in the attached data, computed
    // in 64 bits (a memory block's last byte excluded, as for ReadUInt).
    // For a file it asks the file's size.
    bool Holds(uint64_t offset, uint64_t size);

    // 'I', 'M' or 0 before attaching.
    char GetByteOrder() const { return m_byteOrder; }

private:
    bool Attached() const;

    char m_byteOrder;
    File* m_file;
    uint8_t* m_memory;
    int32_t m_memoryLength;
};

} // namespace voxa_tavik
