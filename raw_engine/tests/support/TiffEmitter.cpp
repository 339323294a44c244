// Test-side TIFF writer; deliberately shares no code with the engine.
#include "TiffEmitter.h"

#include <cstdio>
#include <cstring>

namespace rawtest {

// Encodes integers in either byte order, collects them as directory entries and lays them into a
// growing byte image. TiffDir encodes values as they are added, so a directory needs the byte
// order of the emitter that writes it; TiffEmitter::Dir gives one that matches. WriteDir then
// copies the finished bytes and encodes only the entry headers itself. All writes end in Put,
// which grows the image as needed.
static void Enc(bool big, uint32_t v, int n, uint8_t* out) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(big ? v >> (8 * (n - 1 - i)) : v >> (8 * i));
}

TiffDir& TiffDir::Add(const TiffEntry& e) {
    m_entries.push_back(e);
    return *this;
}

TiffDir& TiffDir::Short(uint16_t tag, uint16_t v) { return Shorts(tag, {v}); }

TiffDir& TiffDir::Long(uint16_t tag, uint32_t v) { return Longs(tag, {v}); }

TiffDir& TiffDir::Shorts(uint16_t tag, const std::vector<uint16_t>& v, uint32_t at) {
    TiffEntry e;
    e.tag = tag;
    e.type = 3;
    e.count = static_cast<uint32_t>(v.size());
    for (uint16_t x : v) {
        uint8_t b[2];
        Enc(m_big, x, 2, b);
        e.data.insert(e.data.end(), b, b + 2);
    }
    e.at = at;
    return Add(e);
}

TiffDir& TiffDir::Longs(uint16_t tag, const std::vector<uint32_t>& v, uint32_t at) {
    TiffEntry e;
    e.tag = tag;
    e.type = 4;
    e.count = static_cast<uint32_t>(v.size());
    for (uint32_t x : v) {
        uint8_t b[4];
        Enc(m_big, x, 4, b);
        e.data.insert(e.data.end(), b, b + 4);
    }
    e.at = at;
    return Add(e);
}

TiffDir& TiffDir::Ascii(uint16_t tag, const std::string& s, uint32_t at) {
    TiffEntry e;
    e.tag = tag;
    e.type = 2;
    e.count = static_cast<uint32_t>(s.size() + 1);
    e.data.assign(s.begin(), s.end());
    e.data.push_back(0);
    e.at = at;
    return Add(e);
}

TiffDir& TiffDir::Bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& b, uint32_t at) {
    TiffEntry e;
    e.tag = tag;
    e.type = type;
    // Size of one value of the type. The division rounds down, so 6 bytes of type 4 give count 1
    // while all 6 bytes are still stored.
    uint32_t unit = (type == 3 || type == 8) ? 2 : (type == 4 || type == 9 || type == 11) ? 4
                  : (type == 5 || type == 10 || type == 12) ? 8 : 1;
    e.count = static_cast<uint32_t>(b.size() / unit);
    e.data = b;
    e.at = at;
    return Add(e);
}

TiffDir& TiffDir::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t field) {
    TiffEntry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.rawField = true;
    e.field = field;
    return Add(e);
}

void TiffEmitter::Ensure(size_t end) {
    // Grows but never cuts, and fills gaps with zeros, so parts may be written in any order.
    if (m_bytes.size() < end) m_bytes.resize(end, 0);
}

void TiffEmitter::Put(uint32_t at, const void* data, size_t n) {
    Ensure(size_t(at) + n);
    // With n = 0 the position may equal the image size, where m_bytes[at] has no element to refer
    // to.
    if (n) std::memcpy(&m_bytes[at], data, n);
}

void TiffEmitter::U8(uint32_t at, uint8_t v) { Put(at, &v, 1); }

void TiffEmitter::U16(uint32_t at, uint16_t v) {
    uint8_t b[2];
    Enc(m_big, v, 2, b);
    Put(at, b, 2);
}

void TiffEmitter::U32(uint32_t at, uint32_t v) {
    uint8_t b[4];
    Enc(m_big, v, 4, b);
    Put(at, b, 4);
}

void TiffEmitter::BE16(uint32_t at, uint16_t v) {
    uint8_t b[2];
    Enc(true, v, 2, b);
    Put(at, b, 2);
}

void TiffEmitter::BE32(uint32_t at, uint32_t v) {
    uint8_t b[4];
    Enc(true, v, 4, b);
    Put(at, b, 4);
}

std::vector<uint8_t> TiffEmitter::Enc16(uint16_t v) const {
    std::vector<uint8_t> b(2);
    Enc(m_big, v, 2, b.data());
    return b;
}

std::vector<uint8_t> TiffEmitter::Enc32(uint32_t v) const {
    std::vector<uint8_t> b(4);
    Enc(m_big, v, 4, b.data());
    return b;
}

void TiffEmitter::Header(uint32_t ifd0Offset, uint16_t magic) {
    const char* mark = m_big ? "MM" : "II";
    Put(0, mark, 2);
    U16(2, magic);
    U32(4, ifd0Offset);
}

uint32_t TiffEmitter::WriteDir(uint32_t offset, const TiffDir& dir, uint32_t next, int32_t countOverride) {
    const auto& es = dir.entries();
    // An override changes the count word alone; the real entries are all written and the next
    // offset still follows the last of them.
    U16(offset, static_cast<uint16_t>(countOverride >= 0 ? countOverride : static_cast<int32_t>(es.size())));
    // An entry takes 12 bytes. At offset 8 with 3 entries they start at 10, 22 and 34, the next
    // offset lies at 46 and 50 is returned.
    uint32_t p = offset + 2;
    for (const TiffEntry& e : es) {
        U16(p, e.tag);
        U16(p + 2, e.type);
        U32(p + 4, e.count);
        if (e.rawField) {
            U32(p + 8, e.field);
            if (e.at && !e.data.empty()) Put(e.at, e.data);
        } else if (e.at == 0) {
            // Short values are left-justified and zero-padded: a SHORT of 5 becomes 00 05 00 00
            // big-endian and 05 00 00 00 little-endian. Without an offset, bytes beyond the fourth
            // are dropped.
            uint8_t field[4] = {0, 0, 0, 0};
            std::memcpy(field, e.data.data(), e.data.size() < 4 ? e.data.size() : 4);
            Put(p + 8, field, 4);
        } else {
            U32(p + 8, e.at);
            Put(e.at, e.data);
        }
        p += 12;
    }
    U32(p, next);
    return p + 4;
}

bool TiffEmitter::Save(const std::string& path) const { return WriteBytes(path, m_bytes); }

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it happens after a short write too, and because
    // buffered data may fail to reach the file only then.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

} // namespace rawtest
