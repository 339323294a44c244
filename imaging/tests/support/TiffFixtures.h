// A small TIFF byte builder for tests, independent of the tag model: a header
// in either byte order and IFDs laid out from tables, with values of any
// type, count or offset, including broken entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tifffix {

typedef std::vector<unsigned char> Bytes;

// One directory entry. `data` holds the value bytes already in the file's
// byte order; values above 4 bytes go after the IFD unless `fixedField` is
// set, in which case `field` is written into the value field as it stands.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    Bytes data;
    bool fixedField;
    uint32_t field;
};

class TiffBuilder {
public:
    // Header "II" or "MM", 42, IFD0 offset 8 (change it with SetIFD0).
    explicit TiffBuilder(bool bigEndian);

    bool big() const { return m_big; }

    // Entries with values converted to the file's order.
    Entry Byte(uint16_t tag, const std::vector<uint8_t>& v) const;
    Entry Ascii(uint16_t tag, const std::string& text) const;  // count = text size + 1
    Entry AsciiRaw(uint16_t tag, const std::string& bytes) const;  // count = bytes size
    Entry Short(uint16_t tag, const std::vector<uint16_t>& v) const;
    Entry Long(uint16_t tag, const std::vector<uint32_t>& v) const;
    Entry Rational(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& v) const;
    Entry Undefined(uint16_t tag, const Bytes& v) const;
    Entry SLong(uint16_t tag, const std::vector<int32_t>& v) const;
    Entry SRational(uint16_t tag, const std::vector<std::pair<int32_t, int32_t>>& v) const;
    Entry Float(uint16_t tag, const std::vector<float>& v) const;
    Entry Double(uint16_t tag, const std::vector<double>& v) const;
    // Any type and count with the value field as given (offsets, garbage).
    Entry Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) const;

    // Appends an IFD at the end (even position), its out-of-line values
    // right after it. Returns the IFD's offset.
    uint32_t AddIFD(const std::vector<Entry>& entries, uint32_t next = 0);
    // Appends raw bytes at the end (even position); returns their offset.
    uint32_t AddBytes(const Bytes& bytes);
    void SetIFD0(uint32_t offset) { Put32(4, offset); }
    // The next-IFD field of the IFD at `ifd`.
    void SetNext(uint32_t ifd, uint32_t next);
    void Put16(size_t at, uint32_t v);
    void Put32(size_t at, uint32_t v);
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    const Bytes& bytes() const { return m_bytes; }

    // Numbers in the file's order.
    Bytes U16(uint32_t v) const;
    Bytes U32(uint32_t v) const;

private:
    void Align();
    bool m_big;
    Bytes m_bytes;
};

// Reads numbers of a finished structure for checks (independent parser).
uint16_t Get16(const Bytes& b, size_t at, bool big);
uint32_t Get32(const Bytes& b, size_t at, bool big);

// The maker note body: the header "VOXA ZQC " and three zero bytes.
Bytes MakerNoteHeader();

} // namespace tifffix
