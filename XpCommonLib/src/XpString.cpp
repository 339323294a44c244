// XpString: shared buffers, copy on write, the capacity rule and printf
// formatting. The NSString conversions are in XpString_Mac.mm.
#include "XpString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Text of a string whose first block could not be allocated, so that c_str()
// is never null.
char s_emptyText[1] = {0};

// strlen clamped to the int range the buffer fields use.
int MeasureText(const char* text) {
    if (!text) return 0;
    size_t n = strlen(text);
    return n > static_cast<size_t>(0x7FFFFF00) ? 0x7FFFFF00 : static_cast<int>(n);
}

// True when p points into [block, block + size).
bool PointsInto(const char* p, const char* block, int size) {
    if (!p || !block) return false;
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t b = reinterpret_cast<uintptr_t>(block);
    return a >= b && a < b + static_cast<uintptr_t>(size);
}

// Resizes the block for a text of n bytes: grows when too small, shrinks only
// a block over 128 bytes to a capacity below half its size. On a failed
// allocation the old block stays and false is returned.
bool ResizeFor(_XpStringBuffer* b, int n) {
    int c = _XpStringBuffer::CapacityFor(n);
    if (b->m_capacity < c || (c < b->m_capacity / 2 && b->m_capacity > 128)) {
        char* p = static_cast<char*>(b->m_pData ? realloc(b->m_pData, static_cast<size_t>(c))
                                                : malloc(static_cast<size_t>(c)));
        if (!p) {
            // A failed shrink leaves a block that is still large enough.
            return b->m_pData != nullptr && b->m_capacity > n;
        }
        b->m_pData = p;
        b->m_capacity = c;
    }
    return true;
}

// A fresh buffer (count 1) holding text[0 .. length).
_XpStringBuffer* NewBuffer(const char* text, int length) {
    _XpStringBuffer* b = new _XpStringBuffer;
    b->AddRef();
    if (ResizeFor(b, length)) {
        if (length > 0) memcpy(b->m_pData, text, static_cast<size_t>(length));
        b->m_pData[length] = 0;
        b->m_length = length;
    }
    return b;
}

} // namespace

// --- _XpStringBuffer --------------------------------------------------------

_XpStringBuffer::~_XpStringBuffer() { free(m_pData); }

int _XpStringBuffer::CapacityFor(int n) {
    if (n < 32) return (n / 8) * 8 + 8;
    if (n > 0x7FFFFF00) n = 0x7FFFFF00;
    return (n / 64) * 64 + 64;
}

// The lock serialises every change of the count; the loads and stores are
// atomic (plain moves on x86) only so that the unlocked read in Unshare() is
// a well-defined read rather than a data race.
void _XpStringBuffer::AddRef() {
    XpSingleLock lock(&m_cs);
    __atomic_store_n(&m_refCount, __atomic_load_n(&m_refCount, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

int _XpStringBuffer::Release() {
    int count;
    {
        XpSingleLock lock(&m_cs);
        count = __atomic_load_n(&m_refCount, __ATOMIC_RELAXED) - 1;
        __atomic_store_n(&m_refCount, count, __ATOMIC_RELEASE);
    }
    if (count == 0) delete this;
    return count;
}

// --- construction and assignment --------------------------------------------

XpString::XpString() : m_pString(nullptr), m_pBuffer(NewBuffer("", 0)) { Refresh(); }

XpString::XpString(const char* text)
    : m_pString(nullptr), m_pBuffer(NewBuffer(text ? text : "", MeasureText(text))) {
    Refresh();
}

XpString::XpString(const char* text, int length) : m_pString(nullptr), m_pBuffer(NewBuffer(text, length)) {
    Refresh();
}

XpString::XpString(const XpString& other) : m_pString(other.m_pString), m_pBuffer(other.m_pBuffer) {
    m_pBuffer->AddRef();
}

XpString::~XpString() {
    if (m_pBuffer) m_pBuffer->Release();
    m_pBuffer = nullptr;
    m_pString = nullptr;
}

void XpString::Refresh() { m_pString = m_pBuffer->m_pData ? m_pBuffer->m_pData : s_emptyText; }

XpString& XpString::Assign(const XpString& other) {
    if (m_pBuffer == other.m_pBuffer) return *this;
    // The new reference is taken before ours is dropped, so the other buffer
    // stays alive whatever releasing ours frees.
    _XpStringBuffer* b = other.m_pBuffer;
    b->AddRef();
    m_pBuffer->Release();
    m_pBuffer = b;
    Refresh();
    return *this;
}

bool XpString::Unshare() {
    if (__atomic_load_n(&m_pBuffer->m_refCount, __ATOMIC_ACQUIRE) == 1) return true;
    _XpStringBuffer* b = NewBuffer(m_pString, m_pBuffer->m_length);
    if (b->m_pData == nullptr) {
        b->Release();
        return false;
    }
    m_pBuffer->Release();
    m_pBuffer = b;
    Refresh();
    return true;
}

XpString& XpString::Assign(const char* text) {
    if (!text) text = "";
    // A source inside our own block is kept as an offset: unsharing copies
    // the text, and a shrink may move the block.
    const char* oldBlock = m_pBuffer->m_pData;
    bool own = PointsInto(text, oldBlock, m_pBuffer->m_length + 1);
    std::ptrdiff_t offset = own ? text - oldBlock : 0;
    if (!Unshare()) return *this;
    if (own) text = m_pBuffer->m_pData + offset;
    SetText(text, MeasureText(text));
    return *this;
}

void XpString::SetText(const char* text, int length) {
    _XpStringBuffer* b = m_pBuffer;
    if (PointsInto(text, b->m_pData, b->m_capacity)) {
        // Move the suffix to the front before the block may shrink.
        memmove(b->m_pData, text, static_cast<size_t>(length));
        b->m_pData[length] = 0;
        b->m_length = length;
        ResizeFor(b, length);
    } else {
        if (!ResizeFor(b, length)) return;
        if (length > 0) memcpy(b->m_pData, text, static_cast<size_t>(length));
        b->m_pData[length] = 0;
        b->m_length = length;
    }
    Refresh();
}

XpString& XpString::Append(const char* text) {
    if (!text) text = "";
    const char* oldBlock = m_pBuffer->m_pData;
    bool own = PointsInto(text, oldBlock, m_pBuffer->m_length + 1);
    std::ptrdiff_t offset = own ? text - oldBlock : 0;
    int length = MeasureText(text);
    if (!Unshare()) return *this;
    if (own) text = m_pBuffer->m_pData + offset;
    AppendText(text, length);
    return *this;
}

void XpString::AppendText(const char* text, int length) {
    _XpStringBuffer* b = m_pBuffer;
    if (length > 0x7FFFFF00 - b->m_length) return;
    int newLength = b->m_length + length;
    bool own = PointsInto(text, b->m_pData, b->m_capacity);
    std::ptrdiff_t offset = own ? text - b->m_pData : 0;
    if (!ResizeFor(b, newLength)) return;
    if (own) text = b->m_pData + offset;
    memmove(b->m_pData + b->m_length, text, static_cast<size_t>(length));
    b->m_pData[newLength] = 0;
    b->m_length = newLength;
    Refresh();
}

// --- reading ----------------------------------------------------------------

int XpString::GetLength() const { return m_pBuffer->m_length; }
int XpString::GetCapacity() const { return m_pBuffer->m_capacity; }

int XpString::Compare(const char* text) const { return strcmp(m_pString, text ? text : ""); }
int XpString::CompareNoCase(const char* text) const { return strcasecmp(m_pString, text ? text : ""); }

int XpString::Find(char c) const {
    const char* p = strchr(m_pString, c);
    return p ? static_cast<int>(p - m_pString) : -1;
}

int XpString::Find(const char* text) const {
    const char* p = strstr(m_pString, text ? text : "");
    return p ? static_cast<int>(p - m_pString) : -1;
}

int XpString::ReverseFind(char c) const {
    const char* p = strrchr(m_pString, c);
    return p ? static_cast<int>(p - m_pString) : -1;
}

XpString XpString::Left(int count) const {
    if (count < 0) count = 0;
    if (count >= GetLength()) return *this;
    return XpString(m_pString, count);
}

XpString XpString::Right(int count) const {
    if (count < 0) count = 0;
    int length = GetLength();
    if (count >= length) return *this;
    return XpString(m_pString + (length - count), count);
}

bool XpString::operator<(const XpString& other) const { return strcmp(m_pString, other.m_pString) < 0; }
bool XpString::operator==(const XpString& other) const {
    return m_pBuffer == other.m_pBuffer || strcmp(m_pString, other.m_pString) == 0;
}
bool XpString::operator==(const char* text) const { return strcmp(m_pString, text ? text : "") == 0; }

XpString operator+(const XpString& a, const XpString& b) {
    XpString r(a);
    r.Append(b.c_str());
    return r;
}

XpString operator+(const XpString& a, const char* b) {
    XpString r(a);
    r.Append(b);
    return r;
}

XpString operator+(const char* a, const XpString& b) {
    XpString r(a);
    r.Append(b.c_str());
    return r;
}

// --- formatting -------------------------------------------------------------

namespace {

// Formats into a 256-byte stack buffer, then heap buffers of 512, 1024, 1536,
// ... bytes until the text fits; every attempt uses its own copy of the
// argument list. Calls use(text, length) with the result; returns false when
// the formatter reports an error or memory runs out.
template <typename Use>
bool FormatWith(const char* format, va_list args, Use use) {
    char stackBuffer[256];
    memset(stackBuffer, 0, sizeof stackBuffer);
    va_list copy;
    va_copy(copy, args);
    int r = vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
    va_end(copy);
    if (r < 0) return false;
    if (static_cast<unsigned>(r) <= 255u) {
        use(stackBuffer, r);
        return true;
    }
    for (size_t size = 512;; size += 512) {
        if (size > static_cast<size_t>(0x7FFFFF00)) return false;
        char* heap = static_cast<char*>(malloc(size));
        if (!heap) return false;
        heap[0] = 0;
        va_copy(copy, args);
        r = vsnprintf(heap, size, format, copy);
        va_end(copy);
        if (r < 0) {
            free(heap);
            return false;
        }
        if (static_cast<size_t>(r) < size) {
            use(heap, r);
            free(heap);
            return true;
        }
        free(heap);
    }
}

} // namespace

void XpString::FormatV(const char* format, va_list args) {
    if (!format) format = "";
    bool done = FormatWith(format, args, [this](const char* text, int) { Assign(text); });
    if (!done) Assign("");
}

void XpString::AppendFormatV(const char* format, va_list args) {
    if (!format) return;
    FormatWith(format, args, [this](const char* text, int) { Append(text); });
}

void XpString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void XpString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}
