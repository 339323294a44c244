// TIFF byte builder for tests.
#include "TiffFixtures.h"

#include <cstring>

namespace tifffix {

TiffBuilder::TiffBuilder(bool bigEndian) : m_big(bigEndian) {
    m_bytes = {static_cast<unsigned char>(bigEndian ? 'M' : 'I'), static_cast<unsigned char>(bigEndian ? 'M' : 'I')};
    // The first IFD is announced at offset 8, directly after this header, so a caller adds IFD0
    // first or moves the pointer with SetIFD0. Little-endian bytes are 49 49 2A 00 08 00 00 00.
    Bytes n = U16(42), off = U32(8);
    m_bytes.insert(m_bytes.end(), n.begin(), n.end());
    m_bytes.insert(m_bytes.end(), off.begin(), off.end());
}

// Only the low 16 bits are kept; anything above them is dropped without an error.
Bytes TiffBuilder::U16(uint32_t v) const {
    if (m_big) return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
}

// Built from two halves that U16 has already ordered. 0x01020304 becomes 01 02 03 04 in big-endian
// order and 04 03 02 01 in little-endian order.
Bytes TiffBuilder::U32(uint32_t v) const {
    Bytes hi = U16(v >> 16), lo = U16(v & 0xFFFF);
    if (m_big) return {hi[0], hi[1], lo[0], lo[1]};
    return {lo[0], lo[1], hi[0], hi[1]};
}

namespace {
void Append(Bytes& a, const Bytes& b) { a.insert(a.end(), b.begin(), b.end()); }

// U32 orders the bytes within each half, so only the order of the halves is chosen here.
Bytes U64(const TiffBuilder& t, uint64_t v) {
    Bytes hi = t.U32(static_cast<uint32_t>(v >> 32)), lo = t.U32(static_cast<uint32_t>(v));
    Bytes out = t.big() ? hi : lo;
    Append(out, t.big() ? lo : hi);
    return out;
}
} // namespace

Entry TiffBuilder::Byte(uint16_t tag, const std::vector<uint8_t>& v) const {
    return {tag, 1, static_cast<uint32_t>(v.size()), Bytes(v.begin(), v.end()), false, 0};
}

Entry TiffBuilder::Ascii(uint16_t tag, const std::string& text) const {
    Bytes b(text.begin(), text.end());
    // The terminating NUL is part of the count: "Voxa" has count 5 and no longer fits the 4-byte
    // value field, while "R98" just does.
    b.push_back(0);
    return {tag, 2, static_cast<uint32_t>(b.size()), b, false, 0};
}

Entry TiffBuilder::AsciiRaw(uint16_t tag, const std::string& bytes) const {
    return {tag, 2, static_cast<uint32_t>(bytes.size()), Bytes(bytes.begin(), bytes.end()), false, 0};
}

Entry TiffBuilder::Short(uint16_t tag, const std::vector<uint16_t>& v) const {
    Bytes b;
    for (uint16_t x : v) Append(b, U16(x));
    return {tag, 3, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::Long(uint16_t tag, const std::vector<uint32_t>& v) const {
    Bytes b;
    for (uint32_t x : v) Append(b, U32(x));
    return {tag, 4, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::Rational(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& v) const {
    Bytes b;
    for (const auto& x : v) {
        Append(b, U32(x.first));
        Append(b, U32(x.second));
    }
    // The count is in pairs, not numbers; one pair already takes 8 bytes and so is stored after
    // the IFD.
    return {tag, 5, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::Undefined(uint16_t tag, const Bytes& v) const {
    return {tag, 7, static_cast<uint32_t>(v.size()), v, false, 0};
}

Entry TiffBuilder::SLong(uint16_t tag, const std::vector<int32_t>& v) const {
    Bytes b;
    // The cast keeps the two's complement pattern: -1 is written as FF FF FF FF.
    for (int32_t x : v) Append(b, U32(static_cast<uint32_t>(x)));
    return {tag, 9, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::SRational(uint16_t tag, const std::vector<std::pair<int32_t, int32_t>>& v) const {
    Bytes b;
    for (const auto& x : v) {
        Append(b, U32(static_cast<uint32_t>(x.first)));
        Append(b, U32(static_cast<uint32_t>(x.second)));
    }
    return {tag, 10, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::Float(uint16_t tag, const std::vector<float>& v) const {
    Bytes b;
    for (float x : v) {
        uint32_t bits;
        // Copies the bit pattern rather than converting the number: 1.0f gives 0x3F800000, which
        // U32 then puts in file order.
        std::memcpy(&bits, &x, 4);
        Append(b, U32(bits));
    }
    return {tag, 11, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::Double(uint16_t tag, const std::vector<double>& v) const {
    Bytes b;
    for (double x : v) {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        Append(b, U64(*this, bits));
    }
    return {tag, 12, static_cast<uint32_t>(v.size()), b, false, 0};
}

Entry TiffBuilder::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const {
    // The flag makes AddIFD write the field as is, with no check against type or count. This
    // serves both broken entries and placeholders patched later.
    return {tag, type, count, Bytes(), true, field};
}

void TiffBuilder::Align() {
    // TIFF wants IFDs and values on even offsets; the padding byte belongs to neither neighbour.
    if (m_bytes.size() % 2) m_bytes.push_back(0);
}

uint32_t TiffBuilder::AddBytes(const Bytes& bytes) {
    Align();
    uint32_t at = Size();
    Append(m_bytes, bytes);
    return at;
}

// Entries and out-of-line values are collected in two buffers and appended one after the other, so
// value offsets must be computed before anything is written.
uint32_t TiffBuilder::AddIFD(const std::vector<Entry>& entries, uint32_t next) {
    Align();
    const uint32_t at = Size();
    // Skips the count, the entries and the next-IFD field. For 8 entries at offset 8 the values
    // start at 8 + 2 + 96 + 4 = 110.
    uint32_t valueAt = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    Bytes ifd = U16(static_cast<uint32_t>(entries.size())), values;
    for (const Entry& e : entries) {
        Append(ifd, U16(e.tag));
        Append(ifd, U16(e.type));
        Append(ifd, U32(e.count));
        if (e.fixedField) {
            Append(ifd, U32(e.field));
        } else if (e.data.size() <= 4) {
            Bytes field = e.data;
            // Short values sit at the start of the field with zeros behind: a big-endian SHORT 1
            // is 00 01 00 00.
            field.resize(4, 0);
            Append(ifd, field);
        } else {
            Append(ifd, U32(valueAt + static_cast<uint32_t>(values.size())));
            Append(values, e.data);
            // Keeps the next value on an even offset. The entry's count does not include this
            // byte.
            if (values.size() % 2) values.push_back(0);
        }
    }
    Append(ifd, U32(next));
    Append(m_bytes, ifd);
    Append(m_bytes, values);
    return at;
}

void TiffBuilder::SetNext(uint32_t ifd, uint32_t next) {
    // The entry count is read back from the buffer, so the IFD must already be added. With 8
    // entries at offset 8 the link is at 106.
    uint32_t n = Get16(m_bytes, ifd, m_big);
    Put32(ifd + 2 + 12 * n, next);
}

// Overwrites in place and never grows the buffer, so both bytes must already exist.
void TiffBuilder::Put16(size_t at, uint32_t v) {
    Bytes b = U16(v);
    std::memcpy(&m_bytes[at], b.data(), 2);
}

void TiffBuilder::Put32(size_t at, uint32_t v) {
    Bytes b = U32(v);
    std::memcpy(&m_bytes[at], b.data(), 4);
}

// Both bytes at `at` and `at + 1` must exist; the index is not checked.
uint16_t Get16(const Bytes& b, size_t at, bool big) {
    return big ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : static_cast<uint16_t>(b[at + 1] << 8 | b[at]);
}

uint32_t Get32(const Bytes& b, size_t at, bool big) {
    uint32_t a = Get16(b, at, big), c = Get16(b, at + 2, big);
    return big ? (a << 16 | c) : (c << 16 | a);
}

Bytes MakerNoteHeader() { return {'V', 'O', 'X', 'A', ' ', 'Z', 'Q', 'C', ' ', 0, 0, 0}; }

} // namespace tifffix
