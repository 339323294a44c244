// XpString: the byte string used everywhere in the system. The text ends in a
// zero byte and lives in a heap buffer that copies share; a string unshares
// its buffer (copy on write) before Assign(const char*) and Append change it.
// Lengths and positions count bytes. Only the reference count is guarded (by
// the buffer's own critical section), so copies sharing one buffer may be
// made and destroyed on different threads; a single XpString object belongs
// to one thread at a time.
//
// Conversions to and from NSString live in XpString_Mac.mm.
#pragma once

#include <cstdarg>

#include "XpSyncObject.h"
#include "XpObjcForward.h"

XP_OBJC_CLASS(NSString);

// One heap object per distinct text. m_pData[m_length] is 0 and m_capacity is
// greater than m_length. A buffer with m_refCount above 1 is never changed.
struct _XpStringBuffer {
    char* m_pData;          // malloc'ed block holding text and terminator
    int m_length;           // bytes without the terminator
    int m_capacity;         // size of m_pData in bytes, 0 before the first allocation
    int m_refCount;         // strings sharing this buffer
    XpCriticalSection m_cs; // guards m_refCount

    _XpStringBuffer() : m_pData(nullptr), m_length(0), m_capacity(0), m_refCount(0) {}
    ~_XpStringBuffer();
    _XpStringBuffer(const _XpStringBuffer&) = delete;
    _XpStringBuffer& operator=(const _XpStringBuffer&) = delete;

    // Adds a reference under m_cs.
    void AddRef();
    // Drops a reference under m_cs; at 0 frees the block and deletes the
    // buffer (after the lock is given back). Returns the new count.
    int Release();
    // Block size for a text of n bytes: n < 32 -> (n/8)*8+8, else (n/64)*64+64.
    static int CapacityFor(int n);
};

class XpString {
public:
    // "" in a buffer of its own.
    XpString();
    // A copy of the text; null counts as "".
    XpString(const char* text);
    // Shares the other's buffer.
    XpString(const XpString& other);
    // The UTF-8 form of the platform string (the default C-string form when it
    // has none); nil counts as "".
    XpString(NSString* text);
    ~XpString();

    // Shares the other's buffer; nothing happens when both already share one.
    XpString& Assign(const XpString& other);
    XpString& operator=(const XpString& other) { return Assign(other); }
    // Unshares, then sets the text; null counts as "". The text may point into
    // this string's own buffer.
    XpString& Assign(const char* text);
    XpString& operator=(const char* text) { return Assign(text); }
    // Converts as the NSString constructor does, then Assign(const char*).
    XpString& operator=(NSString* text);

    // A new autoreleased NSString of the bytes as UTF-8; bytes that are not
    // UTF-8 are read in the default C-string encoding, else as ISO Latin-1.
    // The calling thread needs an autorelease pool.
    NSString* GetNSString() const;

    // The characters, no copy; valid until the string is next changed or
    // destroyed. Never null for a live string.
    const char* c_str() const { return m_pString; }
    char* c_str() { return m_pString; }
    operator const char*() const { return m_pString; }
    operator char*() { return m_pString; }

    int GetLength() const;
    bool IsEmpty() const { return GetLength() == 0; }

    // A reference to the byte at index: no bounds check and no unsharing, so
    // a write reaches every copy sharing the buffer.
    char& GetAt(int index) { return m_pString[index]; }
    char& operator[](int index) { return m_pString[index]; }
    const char& GetAt(int index) const { return m_pString[index]; }
    const char& operator[](int index) const { return m_pString[index]; }

    // Raw strcmp / strcasecmp value (not only -1, 0, 1); null counts as "".
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    // Byte offset of the first occurrence, -1 when absent. Find("") is 0.
    int Find(char c) const;
    int Find(const char* text) const;
    // Byte offset of the last occurrence, -1 when absent.
    int ReverseFind(char c) const;

    // The first / last count bytes; a negative count counts as 0, a count at
    // or above the length gives a string sharing this buffer.
    XpString Left(int count) const;
    XpString Right(int count) const;

    // Byte order (strcmp); the key order of ordered maps.
    bool operator<(const XpString& other) const;
    bool operator==(const XpString& other) const;
    bool operator==(const char* text) const;
    // Also given so that != never falls back to comparing pointers through
    // the conversions above.
    bool operator!=(const XpString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    // Unshares, then appends the text (null counts as ""). The text may be
    // this string's own text: the result is then that text twice.
    XpString& Append(const char* text);
    XpString& operator+=(const char* text) { return Append(text); }

    // printf formatting. Format replaces the text; when the formatter reports
    // an error the text becomes "". AppendFormat appends; on an error the
    // string stays unchanged.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    void AppendFormatV(const char* format, va_list args);

    // Platform formatting (format is UTF-8; "%@" takes NSObjects) with the
    // user defaults as locale. Replaces the text; a null format gives "".
    void FormatNS(const char* format, ...);

    // Size of the character block (for tests and diagnostics).
    int GetCapacity() const;

private:
    // A new buffer holding text[0 .. length).
    XpString(const char* text, int length);
    // Gives the string a buffer of its own holding the current text when the
    // buffer is shared. Returns false when memory runs out.
    bool Unshare();
    // Sets / appends length bytes; the source may lie in the own block.
    void SetText(const char* text, int length);
    void AppendText(const char* text, int length);
    void Refresh();

    char* m_pString;
    _XpStringBuffer* m_pBuffer;
};

XpString operator+(const XpString& a, const XpString& b);
XpString operator+(const XpString& a, const char* b);
XpString operator+(const char* a, const XpString& b);
// "text" == s compares texts (not pointers).
inline bool operator==(const char* a, const XpString& b) { return b == a; }
inline bool operator!=(const char* a, const XpString& b) { return !(b == a); }
