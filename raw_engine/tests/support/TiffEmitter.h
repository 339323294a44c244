// Builds TIFF bytes for tests without the engine's TIFF code: little- or
// big-endian, directories with entries whose values lie in the value field
// or at an explicit offset, raw bytes anywhere, and broken files (any type,
// count or value field, offsets past the end, truncation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawtest {

// One directory entry as it will be laid out.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    // Value bytes in file order. When `at` is 0 they go left-justified into
    // the value field (at most 4 bytes); otherwise they are written at `at`
    // and the value field holds `at`.
    std::vector<uint8_t> data;
    uint32_t at = 0;
    // When set, the value field is exactly `field` (in file byte order) and
    // `data` is still written at `at` if both are given.
    bool rawField = false;
    uint32_t field = 0;
};

class TiffDir {
public:
    explicit TiffDir(bool bigEndian) : m_big(bigEndian) {}

    // SHORT / LONG / SLONG with count 1, in the value field.
    TiffDir& Short(uint16_t tag, uint16_t v);
    TiffDir& Long(uint16_t tag, uint32_t v);
    // SHORT array: in the value field when it fits and at == 0, else at `at`.
    TiffDir& Shorts(uint16_t tag, const std::vector<uint16_t>& v, uint32_t at = 0);
    TiffDir& Longs(uint16_t tag, const std::vector<uint32_t>& v, uint32_t at = 0);
    // ASCII text plus its zero (count = size + 1).
    TiffDir& Ascii(uint16_t tag, const std::string& s, uint32_t at = 0);
    // Bytes of any type (count = bytes / type size, at least given count).
    TiffDir& Bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& b, uint32_t at = 0);
    // Anything: type, count and value field exactly as given.
    TiffDir& Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field);
    TiffDir& Add(const TiffEntry& e);

    std::vector<TiffEntry>& entries() { return m_entries; }
    const std::vector<TiffEntry>& entries() const { return m_entries; }
    bool big() const { return m_big; }

private:
    bool m_big;
    std::vector<TiffEntry> m_entries;
};

class TiffEmitter {
public:
    explicit TiffEmitter(bool bigEndian) : m_big(bigEndian) {}

    bool big() const { return m_big; }
    TiffDir Dir() const { return TiffDir(m_big); }

    // "II"/"MM", the magic and the IFD0 offset.
    void Header(uint32_t ifd0Offset, uint16_t magic = 42);
    // Writes the 16-bit count (or `countOverride` when >= 0), the entries,
    // the next offset and every entry's data at its `at`.
    // Returns the offset just behind the next-directory word.
    uint32_t WriteDir(uint32_t offset, const TiffDir& dir, uint32_t next, int32_t countOverride = -1);

    // Integers in the file's byte order, or explicitly big-endian.
    void U8(uint32_t at, uint8_t v);
    void U16(uint32_t at, uint16_t v);
    void U32(uint32_t at, uint32_t v);
    void BE16(uint32_t at, uint16_t v);
    void BE32(uint32_t at, uint32_t v);
    void Put(uint32_t at, const void* data, size_t n);
    void Put(uint32_t at, const std::vector<uint8_t>& b) { Put(at, b.data(), b.size()); }

    // Grows (zero-filled) or cuts the image.
    void Resize(size_t n) { m_bytes.resize(n); }
    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    // Encoders in this emitter's byte order.
    std::vector<uint8_t> Enc16(uint16_t v) const;
    std::vector<uint8_t> Enc32(uint32_t v) const;

    bool Save(const std::string& path) const;

private:
    void Ensure(size_t end);

    bool m_big;
    std::vector<uint8_t> m_bytes;
};

// Whole-file helpers for fixtures: WriteBytes creates or truncates the file
// (false on any failure); ReadBytes gives an empty vector when it cannot
// open the file.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

} // namespace rawtest
