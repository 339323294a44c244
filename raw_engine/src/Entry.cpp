// Directory entry: address arithmetic is done in 64 bits and refused when it
// leaves the 32-bit offset space.
#include "Entry.h"

#include <cstddef>

#include "TIFFBase.h"

namespace voxa_tavik {

// Unpacks a 12-byte directory record into fields and turns element requests into absolute
// positions in the attached base. The base and position must be set first, by Parse or directly by
// the owner, because the accessors work from them. GetValue and SetValue share Address, while
// GetString finds its own start. Write puts the in-memory fields back, whereas SetValue changes
// the data at once.
Entry::Entry() : base(nullptr), position(0), tag(0), type(0), count(0), value(0) {}

Entry::~Entry() = default;

int Entry::TypeSize(int t) {
    switch (t) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

int Entry::Parse(TIFFBase* b, uint32_t pos) {
    base = b;
    position = pos;
    if (!b) return 0;
    uint64_t p = pos;
    // A position of 0xFFFFFFF3 just passes, since adding 12 gives 0xFFFFFFFF; one higher is
    // refused.
    if (p + 12 > 0xFFFFFFFFull) return 0;
    int32_t t = b->ReadUInt(pos, 2);
    int32_t ty = b->ReadUInt(pos + 2, 2);
    int32_t c = b->ReadUInt(pos + 4, 4);
    int32_t v = b->ReadUInt(pos + 8, 4);
    tag = static_cast<uint16_t>(t);
    type = static_cast<uint16_t>(ty);
    count = static_cast<uint32_t>(c);
    value = static_cast<uint32_t>(v);
    if (t == -1 || tag == 0xFFFF) return 0;
    if (ty < 1 || ty > 12) return 0;
    if (c == -1) return 0;
    return 1;
}

void Entry::Write() {
    if (!base) return;
    base->WriteUInt(position, 2, tag);
    base->WriteUInt(position + 2, 2, type);
    base->WriteUInt(position + 4, 4, count);
    base->WriteUInt(position + 8, 4, value);
}

bool Entry::Address(int index, int placement, int size, int cnt, uint32_t* address, int* realSize) {
    // An unknown type gives 0 here, which the next test refuses.
    if (size == 0) size = TypeSize(type);
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    if (cnt < 0 || index < 0) return false;
    // n matters only to the Auto choice below; keeping index within the count is the caller's
    // part.
    uint64_t n = cnt == 0 ? count : static_cast<uint64_t>(cnt);
    uint64_t start;
    switch (placement) {
    // Two 2-byte values fill the 4-byte field and stay inline; three need 6 bytes, so value is
    // then their offset.
    case Auto: start = static_cast<uint64_t>(size) * n <= 4 ? uint64_t(position) + 8 : uint64_t(value); break;
    case Inline: start = uint64_t(position) + 8; break;
    case Offset: start = value; break;
    default: return false;
    }
    uint64_t at = start + static_cast<uint64_t>(index) * static_cast<uint64_t>(size);
    if (at + static_cast<uint64_t>(size) > 0xFFFFFFFFull) return false;
    *address = static_cast<uint32_t>(at);
    *realSize = size;
    return true;
}

int32_t Entry::GetValue(int index, int placement, int size, int cnt) {
    if (!base) return -1;
    uint32_t at;
    int sz;
    if (!Address(index, placement, size, cnt, &at, &sz)) return -1;
    // For a TIFF rational, stored numerator first, this second word is the denominator.
    if (sz == 8) return base->ReadUInt(at + 4, 4);
    return base->ReadUInt(at, static_cast<uint32_t>(sz));
}

void Entry::SetValue(uint32_t v, int index, int placement, int size, int cnt) {
    if (!base) return;
    uint32_t at;
    int sz;
    if (!Address(index, placement, size, cnt, &at, &sz)) return;
    if (sz == 8) {
        base->WriteUInt(at, 4, v);
        base->WriteUInt(at + 4, 4, v);
    } else {
        base->WriteUInt(at, static_cast<uint32_t>(sz), v);
    }
    // A value written into the value field is taken into the entry too, so
    // a later Write does not put the old field back over it.
    const uint64_t field = uint64_t(position) + 8;
    // Tests for overlap, since a write may touch just part of the field. With position 100 the
    // field is bytes 108 to 111: a 2-byte write at 110 reloads value, one at 112 does not.
    if (uint64_t(at) < field + 4 && uint64_t(at) + uint64_t(sz) > field) {
        value = static_cast<uint32_t>(base->ReadUInt(position + 8, 4));
    }
}

char* Entry::GetString(int placement) {
    if (!base) return nullptr;
    uint64_t start;
    switch (placement) {
    // The count is taken as a byte length whatever the type, so 4 bytes are inline and 5 are not.
    case Auto: start = count > 4 ? uint64_t(value) : uint64_t(position) + 8; break;
    case Inline: start = uint64_t(position) + 8; break;
    case Offset: start = value; break;
    default: return nullptr;
    }
    if (start + count > 0xFFFFFFFFull) return nullptr;
    // The bytes must be in the data before anything is sized from count.
    if (count > 0 && !base->Holds(start, count)) return nullptr;
    // The extra byte ends the text even when the stored count includes no zero; a count of 0 gives
    // an empty string.
    char* s = new char[static_cast<size_t>(count) + 1];
    for (uint32_t i = 0; i < count; ++i) s[i] = static_cast<char>(base->ReadInt8(static_cast<uint32_t>(start + i)));
    s[count] = 0;
    return s;
}

int32_t Entry::GetByte(int i) {
    if (!base || i < 0 || i > 3) return -1;
    return base->ReadInt8(position + 8 + static_cast<uint32_t>(i));
}

int32_t Entry::GetShort(int i) {
    if (!base || i < 0 || i > 1) return -1;
    return base->ReadInt16(position + 8 + 2 * static_cast<uint32_t>(i));
}

} // namespace voxa_tavik
