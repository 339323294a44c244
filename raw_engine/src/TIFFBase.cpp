// TIFF accessor: bounds checks are done in 64 bits so an offset near
// 0xFFFFFFFF fails instead of wrapping around to the start of the block.
#include "TIFFBase.h"

#include "File.h"

namespace voxa_tavik {

// Reads and writes integers of up to four bytes in a TIFF held either in a memory block or in a
// File, using the byte order its first two bytes declare. AttachFile or AttachMemory has to
// succeed first; until then reads give -1 and writes 0. The signed and 32-bit readers all go
// through ReadUInt, so its -1 is their failure value too.
TIFFBase::TIFFBase() : m_byteOrder(0), m_file(nullptr), m_memory(nullptr), m_memoryLength(0) {}

TIFFBase::~TIFFBase() = default;

static char OrderMark(const uint8_t* two) {
    if (two[0] == 'I' && two[1] == 'I') return 'I';
    if (two[0] == 'M' && two[1] == 'M') return 'M';
    return 0;
}

// Members change only after the mark is accepted, so a failed attach keeps the previous source.
// The pointer is borrowed and must outlive its use here.
int TIFFBase::AttachFile(File* file) {
    if (!file) return 0;
    uint8_t mark[2];
    if (!file->Read(mark, 2, 0)) return 0;
    char order = OrderMark(mark);
    if (!order) return 0;
    m_byteOrder = order;
    m_file = file;
    m_memory = nullptr;
    m_memoryLength = 0;
    return 1;
}

int TIFFBase::AttachMemory(uint8_t* block, int length) {
    if (!block || length < 2) return 0;
    char order = OrderMark(block);
    if (!order) return 0;
    m_byteOrder = order;
    m_memory = block;
    m_memoryLength = length;
    m_file = nullptr;
    return 1;
}

bool TIFFBase::Attached() const {
    if (m_byteOrder != 'I' && m_byteOrder != 'M') return false;
    // Exactly one source may be set, since the accessors pick memory or file by testing m_memory
    // alone.
    return (m_file != nullptr) != (m_memory != nullptr);
}

bool TIFFBase::Holds(uint64_t offset, uint64_t size) {
    if (!Attached()) return false;
    if (m_memory) return offset + size < static_cast<uint64_t>(m_memoryLength);
    uint32_t fileSize = m_file->GetSize();
    // This size counts as a failure; taken as a length it would let nearly any offset pass.
    if (fileSize == 0xFFFFFFFFu) return false;
    return offset + size <= fileSize;
}

int32_t TIFFBase::ReadUInt(uint32_t offset, uint32_t size) {
    if (size > 4 || !Attached()) return -1;
    if (size == 0) return 0;
    uint8_t b[4];
    if (m_memory) {
        if (static_cast<uint64_t>(offset) + size >= static_cast<uint64_t>(m_memoryLength)) return -1;
        for (uint32_t i = 0; i < size; ++i) b[i] = m_memory[offset + i];
    } else {
        if (!m_file->Read(b, static_cast<int>(size), offset)) return -1;
    }
    uint32_t v = 0;
    if (m_byteOrder == 'I') {
        // Last byte first: 2A 00 gives 0, then 0x2A, so 42; the other branch gets 42 from 00 2A.
        for (uint32_t i = size; i-- > 0;) v = (v << 8) | b[i];
    } else {
        for (uint32_t i = 0; i < size; ++i) v = (v << 8) | b[i];
    }
    return static_cast<int32_t>(v);
}

int TIFFBase::WriteUInt(uint32_t offset, uint32_t size, uint32_t value) {
    if (size > 4 || !Attached()) return 0;
    if (size == 0) return 1;
    uint8_t b[4];
    for (uint32_t i = 0; i < size; ++i) {
        // For 0x1234 in two bytes, 'I' shifts by 0 then 8 (34 12), 'M' by 8 then 0 (12 34).
        uint32_t shift = m_byteOrder == 'I' ? 8 * i : 8 * (size - 1 - i);
        b[i] = static_cast<uint8_t>(value >> shift);
    }
    if (m_memory) {
        if (static_cast<uint64_t>(offset) + size >= static_cast<uint64_t>(m_memoryLength)) return 0;
        for (uint32_t i = 0; i < size; ++i) m_memory[offset + i] = b[i];
        return 1;
    }
    return m_file->Write(b, static_cast<int>(size), offset);
}

int32_t TIFFBase::ReadInt8(uint32_t offset) {
    int32_t v = ReadUInt(offset, 1);
    if (v == -1) return -1;
    // Narrowing first makes the sign extend: 0xFE is read as 254 and returned as -2.
    return static_cast<int8_t>(static_cast<uint8_t>(v));
}

int32_t TIFFBase::ReadInt16(uint32_t offset) {
    int32_t v = ReadUInt(offset, 2);
    if (v == -1) return -1;
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

uint32_t TIFFBase::ReadUInt32(uint32_t offset) {
    // Failure arrives as 0xFFFFFFFF, the same as a stored 0xFFFFFFFF.
    return static_cast<uint32_t>(ReadUInt(offset, 4));
}

} // namespace voxa_tavik
