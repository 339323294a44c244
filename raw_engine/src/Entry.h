// One 12-byte TIFF directory entry: tag, type, count and the 32-bit value
// field, read and written in place through a TIFFBase. Values are fetched at
// the placement the caller asks for: the value field itself (Inline), the
// bytes at the offset the value field holds (Offset), or whichever TIFF
// would use for the entry's size (Auto).
#pragma once

#include <cstdint>

namespace voxa_tavik {

class TIFFBase;

class Entry {
public:
    enum Placement { Auto = 0, Inline = 1, Offset = 2 };

    Entry();
    virtual ~Entry();

    // Bytes per value of a TIFF field type: 1, 2, 6, 7 -> 1; 3, 8 -> 2;
    // 4, 9, 11 -> 4; 5, 10, 12 -> 8; anything else 0.
    static int TypeSize(int type);

    // Reads the entry at `position` of `base` (borrowed). Returns 1 when the
    // tag did not read as 0xFFFF, the type is 1..12 and the count did not
    // read as 0xFFFFFFFF; otherwise 0 (the fields hold what was read).
    [[nodiscard]] int Parse(TIFFBase* base, uint32_t position);

    // Writes tag, type, count and value field back at the entry's position.
    void Write();

    // `count` bytes at the placement's address plus a zero byte, in a new[]
    // buffer the caller deletes with delete[]. Null for an unknown placement
    // or when the bytes do not fit in the attached data (no allocation is
    // ever sized from a count the data cannot hold).
    char* GetString(int placement);

    // Element `index` of `size` bytes (0: the type's size) among `count`
    // (0: the entry's count) at the placement's address; an 8-byte element
    // reads as its second 32-bit word. -1 on bad arguments (size not 1, 2,
    // 4 or 8, negative count or index, unknown placement) or a failed read.
    int32_t GetValue(int index, int placement = Auto, int size = 0, int count = 0);

    // Writes element `index` by the same address rules; an 8-byte element
    // gets the value in both of its words. A write into the value field also
    // updates `value`, so a later Write keeps it. Nothing on bad arguments.
    void SetValue(uint32_t value, int index, int placement = Auto, int size = 0, int count = 0);

    // Byte i (0..3) / 16-bit half i (0..1) of the value field as it lies in
    // the file, sign-extended; -1 out of range.
    int32_t GetByte(int i);
    int32_t GetShort(int i);

    TIFFBase* base;
    uint32_t position;
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;

private:
    // Address of element `index`, or false on bad arguments / overflow.
    bool Address(int index, int placement, int size, int count, uint32_t* address, int* realSize);
};

} // namespace voxa_tavik
