// TIFF tag values: byte-order helpers and the ten value classes with their
// element texts. Arrays are allocated without exceptions; a failed
// allocation gives null objects, never a throw.
#include "XpTiffTagData.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// Holds TIFF tag values as typed arrays and converts their numbers between the file's byte order
// and the machine's. The readers and the unit swapper all ask the host-order probe, which looks at
// the first byte of a 16-bit 1 in memory, and reverse bytes only when the orders differ. Tag
// objects come from a factory that hands out either a complete object or null, and cloning goes
// through that same factory. Element texts come from a set of overloads picked by element type,
// while the two byte-string types replace the text and dump methods with their own.
int XpTiffHostByteOrder() {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? XP_TIFF_II : XP_TIFF_MM;
}

namespace {

bool NeedsSwap(int byteOrder) { return byteOrder != XpTiffHostByteOrder(); }

void Reverse(unsigned char* p, int n) {
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

// Copies through a byte buffer, so p may be unaligned, but sizeof(V) bytes must be readable there.
// On a little-endian host the bytes 00 2A read as XP_TIFF_MM are reversed to 2A 00 and give 42.
template <class V>
V GetRaw(const void* p, int byteOrder) {
    unsigned char b[sizeof(V)];
    std::memcpy(b, p, sizeof(V));
    if (NeedsSwap(byteOrder)) Reverse(b, static_cast<int>(sizeof(V)));
    V v;
    std::memcpy(&v, b, sizeof(V));
    return v;
}

} // namespace

uint16_t XpTiffGetShort(const void* p, int byteOrder) { return GetRaw<uint16_t>(p, byteOrder); }
int16_t XpTiffGetSShort(const void* p, int byteOrder) { return GetRaw<int16_t>(p, byteOrder); }
uint32_t XpTiffGetLong(const void* p, int byteOrder) { return GetRaw<uint32_t>(p, byteOrder); }
int32_t XpTiffGetSLong(const void* p, int byteOrder) { return GetRaw<int32_t>(p, byteOrder); }

// Swaps in place, one unit at a time. A tail shorter than a unit stays as it is: 10 bytes with
// unit 4 swap two units and leave the last 2 bytes. A pair of 32-bit numbers needs unit 4, since
// unit 8 would also exchange the two halves.
void XpTiffSwapUnits(void* begin, void* end, int unit, int byteOrder) {
    if (unit <= 1 || !begin || !end || !NeedsSwap(byteOrder)) return;
    unsigned char* p = static_cast<unsigned char*>(begin);
    unsigned char* e = static_cast<unsigned char*>(end);
    while (e - p >= unit) {
        Reverse(p, unit);
        p += unit;
    }
}

// The bytes go out as they lie in memory, so the value lands in the host's byte order.
int XpTiffWriteShort(XpAbstractFile* file, uint16_t value) { return XpTiffWriteBytes(file, &value, 2); }

int XpTiffWriteLong(XpAbstractFile* file, uint32_t value) { return XpTiffWriteBytes(file, &value, 4); }

int XpTiffWriteBytes(XpAbstractFile* file, const void* data, long long size) {
    if (!file) return 0;
    long long written = 0;
    // A failed write counts as 0 bytes, the same result as a null file.
    if (file->Write(data, size, &written) != 0) return 0;
    return static_cast<int>(static_cast<uint32_t>(written));
}

namespace {

// Text of one element, per type.
void FormatElement(char* out, size_t n, uint8_t v) { std::snprintf(out, n, "%d", static_cast<int>(v)); }
void FormatElement(char* out, size_t n, uint16_t v) { std::snprintf(out, n, "%d", static_cast<int>(v)); }
// The 32 bits printed as a signed int: 4294967295 shows as -1.
void FormatElement(char* out, size_t n, uint32_t v) { std::snprintf(out, n, "%d", static_cast<int32_t>(v)); }
void FormatElement(char* out, size_t n, int32_t v) { std::snprintf(out, n, "%d", v); }
// The halves are widened to the 64-bit long the formats expect.
void FormatElement(char* out, size_t n, const XpTiffRational& v) {
    std::snprintf(out, n, "%lu/%lu", static_cast<unsigned long>(v.numerator),
                  static_cast<unsigned long>(v.denominator));
}
void FormatElement(char* out, size_t n, const XpTiffSRational& v) {
    std::snprintf(out, n, "%ld/%ld", static_cast<long>(v.numerator), static_cast<long>(v.denominator));
}
void FormatElement(char* out, size_t n, float v) { std::snprintf(out, n, "%lf", static_cast<double>(v)); }
// Large doubles print all their digits, over 300 near the top of the range, so snprintf cuts the
// text to the caller's buffer.
void FormatElement(char* out, size_t n, double v) { std::snprintf(out, n, "%lf", v); }

// count + 1 zeroed elements; none when memory runs out.
template <class E>
std::unique_ptr<E[]> NewZeroed(uint32_t count) {
    // Widened before the addition, so that a count of 4294967295 does not wrap to 0 in 32 bits.
    // The spare element also makes a count of 0 yield a real array, which leaves null to mean
    // failure alone.
    size_t n = static_cast<size_t>(count) + 1;
    try {
        return std::unique_ptr<E[]>(new E[n]());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

template <class T>
XpTiffTagData<T>::XpTiffTagData(uint16_t tag, uint32_t count)
    : XpTiffTagDataBase(tag, count), m_pValues(NewZeroed<ElementType>(count)) {
    // Keeps the count in step with the missing array.
    if (!m_pValues) m_count = 0;
}

template <class T>
XpTiffTagData<T>::~XpTiffTagData() = default;

template <class T>
XpTiffTagData<T>* XpTiffTagData<T>::New(uint16_t tag, uint32_t count) {
    std::unique_ptr<XpTiffTagData> t;
    try {
        t.reset(new XpTiffTagData(tag, count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The constructor does not throw when the array fails, so that case is caught here, and the
    // unique_ptr deletes the half-built object.
    if (!t->m_pValues)
        return nullptr;
    return t.release();  // the caller's
}

template <class T>
int XpTiffTagData<T>::GetByteSize() const {
    long long size = GetByteSize64();
    // A size above 2147483647 comes back as 0, so 0 does not prove the value is empty.
    return size > 0x7FFFFFFFll ? 0 : static_cast<int>(size);
}

template <class T>
bool XpTiffTagData<T>::CopyValuesFrom(const XpTiffTagData& other) {
    if (!m_pValues) return false;
    // Elements are copied as raw bytes, so element types must stay trivially copyable.
    if (other.m_pValues) std::memcpy(m_pValues.get(), other.m_pValues.get(), sizeof(ElementType) * other.m_count);
    return true;
}

template <class T>
XpTiffTagDataBase* XpTiffTagData<T>::Clone() const {
    // The copy is made with this object's count, so both arrays have the same length. A null from
    // New passes through as a null clone.
    std::unique_ptr<XpTiffTagData> copy(New(m_tag, m_count));
    if (copy && !copy->CopyValuesFrom(*this))
        return nullptr;
    return copy.release();  // the caller's
}

template <class T>
XpString XpTiffTagData<T>::GetValueText(int index) const {
    char buffer[256] = "";
    if (m_pValues) FormatElement(buffer, sizeof buffer, m_pValues[index]);
    return XpString(buffer);
}

template <class T>
void XpTiffTagData<T>::Dump() const {
    if (!m_pValues) return;
    char line[2048];
    char text[256];
    // With a count of 0 this reads the spare zeroed element.
    FormatElement(text, sizeof text, m_pValues[0]);
    int used = std::snprintf(line, sizeof line, "%5d(0x%04x) x %3lu (%d) = %s", m_tag, m_tag,
                             static_cast<unsigned long>(m_count), GetType() & 0x7FFF, text);
    // snprintf returns the length it wanted, so used can pass the buffer size after a cut. The
    // size test then ends the loop before the subtraction below could wrap.
    for (uint32_t i = 1; i < m_count && i < 20 && used > 0 && static_cast<size_t>(used) < sizeof line; ++i) {
        FormatElement(text, sizeof text, m_pValues[i]);
        used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), ", %s", text);
    }
}

// ASCII: the value up to its first zero, at most 255 bytes; no dump.
template <>
XpString XpTiffTagData<XpTiffTagTypeAscii>::GetValueText(int) const {
    char buffer[256] = "";
    if (m_pValues) std::snprintf(buffer, sizeof buffer, "%s", m_pValues.get());
    return XpString(buffer);
}

template <>
void XpTiffTagData<XpTiffTagTypeAscii>::Dump() const {}

// UNDEFINED: the bytes up to the first zero; the spare element terminates.
template <>
XpString XpTiffTagData<XpTiffTagTypeUndefined>::GetValueText(int) const {
    if (!m_pValues) return XpString();
    const char* bytes = reinterpret_cast<const char*>(m_pValues.get());
    // The length is bounded by the count and not by a fixed buffer, so long values are kept whole:
    // 41 42 00 43 gives "AB".
    return XpString(std::string(bytes, strnlen(bytes, m_count)).c_str());
}

template <>
void XpTiffTagData<XpTiffTagTypeUndefined>::Dump() const {}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here. A new tag type needs a line in this list and a FormatElement overload
// for its element type, unless it specializes the text and dump methods.
template class XpTiffTagData<XpTiffTagTypeByte>;
template class XpTiffTagData<XpTiffTagTypeAscii>;
template class XpTiffTagData<XpTiffTagTypeShort>;
template class XpTiffTagData<XpTiffTagTypeLong>;
template class XpTiffTagData<XpTiffTagTypeRational>;
template class XpTiffTagData<XpTiffTagTypeUndefined>;
template class XpTiffTagData<XpTiffTagTypeSLong>;
template class XpTiffTagData<XpTiffTagTypeSRational>;
template class XpTiffTagData<XpTiffTagTypeFloat>;
template class XpTiffTagData<XpTiffTagTypeDouble>;
