// The memory file: a block grown in 64 KiB steps with realloc, or a caller's
// block attached in place. Every size and position is checked in 64 bits
// before it becomes an address: a negative target or size is refused, and a
// sum that would overflow counts as memory that cannot be had.
#include "XpMemoryFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const long long kGrowStep = 0x10000;
// Above this RoundCapacity would overflow.
const long long kMaxEnd = LLONG_MAX - kGrowStep;

} // namespace

XpMemoryFile::XpMemoryFile() {
    DetectHostByteOrder();
    Reset();
}

XpMemoryFile::XpMemoryFile(void* data, long long size) {
    DetectHostByteOrder();
    Reset();
    Attach(data, size);
}

XpMemoryFile::XpMemoryFile(int byteOrder) {
    (void)SetByteOrder(byteOrder);
    DetectHostByteOrder();
    Reset();
}

XpMemoryFile::XpMemoryFile(void* data, long long size, int byteOrder) {
    (void)SetByteOrder(byteOrder);
    DetectHostByteOrder();
    Reset();
    Attach(data, size);
}

XpMemoryFile::~XpMemoryFile() {
    (void)Close();
    Free();
}

// Converting the clock to a calendar date costs far more than a small
// transfer, and the value changes only once a second: each time is converted
// again only when its second has moved.
void XpMemoryFile::StampAccess(time_t t) {
    m_accessedAt = t;
    m_accessTime = XpDateTime(t);
}

void XpMemoryFile::StampModification(time_t t) {
    if (t != m_modifiedAt) {
        m_modifiedAt = t;
        m_modificationTime = XpDateTime(t);
    }
    if (t != m_accessedAt) {
        m_accessedAt = t;
        m_accessTime = m_modificationTime;
    }
}

void XpMemoryFile::TouchAll() {
    TouchModification();
    m_creationTime = m_modificationTime;
}

namespace {

// Copies of the typed transfers' widths with a constant size, which the
// compiler turns into plain moves; a library call per 4-byte value costs more
// than all the rest of the transfer.
inline void CopyBytes(void* dst, const void* src, long long n) {
    switch (n) {
    case 1:
        std::memcpy(dst, src, 1);
        break;
    case 2:
        std::memcpy(dst, src, 2);
        break;
    case 4:
        std::memcpy(dst, src, 4);
        break;
    case 8:
        std::memcpy(dst, src, 8);
        break;
    default:
        std::memcpy(dst, src, static_cast<size_t>(n));
        break;
    }
}

} // namespace

XpString XpMemoryFile::GetName() const {
    XpString name;
    name.Format("Memory File(%32p)", static_cast<void*>(m_pData));
    return name;
}

int XpMemoryFile::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const {
    if (created)
        *created = m_creationTime;
    if (modified)
        *modified = m_modificationTime;
    if (accessed)
        *accessed = m_accessTime;
    return 0;
}

int XpMemoryFile::Open(int flags) {
    TouchAll();
    if (flags & XP_FILE_WRITE)
        (void)SetSize(0);  // a file without a block stays without one
    return 0;
}

int XpMemoryFile::Close() {
    TouchAccess();
    return 0;
}

int XpMemoryFile::Read(void* buffer, long long size, long long* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    if (!buffer || size < 0)
        return XP_E_FILE_INVALID_ARG;
    if (m_position >= m_size)
        return XP_E_FILE_EOF;

    long long n = size;
    if (n > m_size - m_position)
        n = m_size - m_position;
    CopyBytes(buffer, m_pData + m_position, n);
    m_position += n;
    TouchAccess();
    if (bytesRead)
        *bytesRead = n;
    return 0;
}

bool XpMemoryFile::Reallocate(long long capacity) {
    unsigned char* p;
    if (m_ownership == 1) {
        p = static_cast<unsigned char*>(std::realloc(m_pData, static_cast<size_t>(capacity)));
        if (!p)
            return false;
    } else {
        // An attached block is the caller's: copy it, never resize it.
        p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(capacity)));
        if (!p)
            return false;
        long long keep = m_size < capacity ? m_size : capacity;
        if (m_pData && keep > 0)
            std::memcpy(p, m_pData, static_cast<size_t>(keep));
        m_ownership = 1;
    }
    m_pData = p;
    m_capacity = capacity;
    return true;
}

int XpMemoryFile::Write(const void* data, long long size, long long* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    if (!data || size < 0)
        return XP_E_FILE_INVALID_ARG;

    long long end;
    if (__builtin_add_overflow(m_position, size, &end) || end > kMaxEnd)
        return XP_E_FILE_NO_SPACE;

    if (m_ownership == 0) {
        m_capacity = RoundCapacity(end);
        m_pData = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(m_capacity)));
        if (!m_pData) {
            m_capacity = 0;
            return XP_E_FILE_NO_SPACE;
        }
        m_ownership = 1;
    } else if (m_capacity < end) {
        if (!Reallocate(RoundCapacity(end)))
            return XP_E_FILE_NO_SPACE;
    }

    // A write beyond the end leaves a gap that becomes data: zero it so that
    // no stale heap bytes reach what is written out later.
    if (m_position > m_size)
        std::memset(m_pData + m_size, 0, static_cast<size_t>(m_position - m_size));
    if (size > 0)
        CopyBytes(m_pData + m_position, data, size);
    m_position = end;
    if (end > m_size)
        m_size = end;

    TouchModification();
    if (bytesWritten)
        *bytesWritten = size;
    return 0;
}

template <typename T>
int XpMemoryFile::WriteTyped(T value, int order) {
    // SetByteOrder(3) changes nothing; every other order goes through it.
    if (order != XP_BYTEORDER_KEEP)
        (void)SetByteOrder(order);
    if (NeedsSwap())
        ReverseBytes(&value);
    // The common case: inside the block's room, no gap to fill.
    long long end = m_position + static_cast<long long>(sizeof(T));
    if (m_ownership != 0 && m_position <= m_size && end <= m_capacity) {
        std::memcpy(m_pData + m_position, &value, sizeof(T));
        m_position = end;
        if (end > m_size)
            m_size = end;
        TouchModification();
        return 0;
    }
    return XpMemoryFile::Write(&value, sizeof(T), nullptr);
}

template int XpMemoryFile::WriteTyped(short, int);
template int XpMemoryFile::WriteTyped(unsigned short, int);
template int XpMemoryFile::WriteTyped(int32_t, int);
template int XpMemoryFile::WriteTyped(uint32_t, int);
template int XpMemoryFile::WriteTyped(long long, int);
template int XpMemoryFile::WriteTyped(unsigned long long, int);

int XpMemoryFile::Seek(long long offset, int whence) {
    long long base = whence == SEEK_SET ? 0 : whence == SEEK_END ? m_size : m_position;
    long long target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return XP_E_FILE_INVALID_ARG;
    m_position = target;
    TouchAccess();
    return 0;
}

int XpMemoryFile::SetSize(long long size) {
    if (m_ownership == 0)
        return XP_E_FILE_NOT_OPEN;
    if (size < 0)
        return XP_E_FILE_INVALID_ARG;
    if (size > kMaxEnd || !Reallocate(RoundCapacity(size)))
        return XP_E_NO_MEMORY;

    if (size > m_size)
        std::memset(m_pData + m_size, 0, static_cast<size_t>(size - m_size));
    m_size = size;
    if (m_position > size)
        m_position = size;
    TouchModification();
    return 0;
}

unsigned char* XpMemoryFile::GetData() const { return m_pData; }

void XpMemoryFile::Attach(void* data, long long size) {
    m_pData = static_cast<unsigned char*>(data);
    m_ownership = 2;
    m_size = m_capacity = (data && size > 0) ? size : 0;
}

void XpMemoryFile::Free() {
    if (m_ownership == 1)
        std::free(m_pData);
    Reset();
}

void XpMemoryFile::Reset() {
    m_size = 0;
    m_capacity = 0;
    m_position = 0;
    m_pData = nullptr;
    m_ownership = 0;
    TouchAll();
}

long long XpMemoryFile::RoundCapacity(long long size) { return (size & ~(kGrowStep - 1)) + kGrowStep; }
