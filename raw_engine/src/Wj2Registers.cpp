// The ".wj2" register maps and the entry rule. The maps list tag ranges as
// stored; the special packed registers 338 and 382 and the cross-mode
// registers are handled apart.
#include "Wj2Registers.h"

#include <cmath>

#include "AsicReg.h"
#include "Entry.h"
#include "IFD.h"
#include "WJXBase.h"

namespace voxa_tavik {
namespace wj2 {

// The leading numbers skip 4, 7, 8 and 9 of the range 0 to 9, the very slots that
// WJXBase::SetModelPresets fills from constants. The tags do not rise with the numbers.
const PresetTag kPresetTags[6] = {
    {0, 0x7481}, {1, 0x7480}, {2, 0x7484}, {3, 0x7482}, {5, 0x7483}, {6, 0x7486},
};

// Each row gives the first tag, the number of consecutive tags, the values per tag, the first
// register and the signed-byte flag. Registers advance by 2: 0x7360 with 19 tags fills 82 to 118,
// and the next row starts at 120.
const RegisterRange kBlockRegisters[] = {
    {0x7300, 1, 4, 38, false},   {0x7301, 1, 1, 46, false},   {0x7303, 1, 4, 48, false},
    {0x7305, 1, 3, 56, false},   {0x7308, 1, 8, 62, false},   {0x7321, 1, 1, 396, false},
    {0x7322, 1, 1, 502, false},  {0x7323, 1, 1, 530, false},  {0x7340, 1, 1, 78, false},
    {0x7341, 1, 1, 80, false},   {0x7360, 19, 1, 82, false},  {0x7390, 8, 1, 120, false},
    {0x73b0, 7, 1, 136, false},  {0x73d0, 5, 1, 150, false},  {0x73f0, 4, 1, 160, false},
    {0x7430, 1, 3, 168, false},  {0x7431, 15, 1, 174, false}, {0x7461, 4, 1, 204, false},
    {0x7465, 1, 1, 248, false},  {0x7466, 1, 1, 250, false},
};
const int kBlockRegisterCount = sizeof(kBlockRegisters) / sizeof(kBlockRegisters[0]);

// Shares no register with the block map, so the order of reading the two does not matter. The gaps
// at 396, 502 and 530 are supplied by the block map's 0x7321 to 0x7323.
const RegisterRange kModeRegisters[] = {
    {0x7600, 1, 12, 216, false}, {0x7601, 4, 1, 240, false},  {0x7607, 1, 1, 252, false},
    {0x7608, 1, 1, 254, false},  {0x7650, 7, 1, 256, false},  {0x7657, 1, 3, 270, false},
    {0x7658, 9, 1, 276, false},  {0x7661, 1, 4, 294, false},  {0x7662, 4, 1, 302, false},
    {0x7680, 14, 1, 310, false}, {0x76c0, 3, 1, 340, false},  {0x76c3, 1, 1, 346, true},
    {0x76c4, 1, 1, 348, true},   {0x76c5, 1, 4, 350, false},  {0x76c6, 1, 4, 358, false},
    {0x76c7, 1, 4, 366, true},   {0x76c8, 1, 4, 374, true},   {0x76ca, 1, 1, 384, false},
    {0x76d0, 5, 1, 386, false},  {0x76d6, 11, 1, 398, false}, {0x7700, 6, 1, 420, false},
    {0x7706, 1, 8, 432, false},  {0x7707, 1, 8, 448, false},  {0x7708, 1, 8, 464, false},
    {0x7709, 1, 8, 480, false},  {0x770a, 1, 1, 496, false},  {0x770b, 1, 1, 498, false},
    {0x7720, 1, 1, 500, false},  {0x7722, 11, 1, 504, false}, {0x7740, 1, 1, 526, false},
    {0x7741, 1, 1, 528, false},  {0x7743, 9, 1, 532, false},  {0x774d, 9, 1, 550, false},
};
const int kModeRegisterCount = sizeof(kModeRegisters) / sizeof(kModeRegisters[0]);

// One or two 16-bit values sit in the entry's own value field, the first of two in the upper half:
// 0x00120034 gives 0x12 for index 0 and 0x34 for index 1. A single value is returned for whatever
// index is asked, and a null or empty entry gives 0.
uint32_t EntryValue(Entry* e, int index) {
    if (!e || e->count == 0) return 0;
    if (e->count == 1) return e->value & 0xFFFFu;
    if (e->count == 2) return index == 0 ? e->value >> 16 : e->value & 0xFFFFu;
    return static_cast<uint32_t>(e->GetValue(index, Entry::Offset, 2)) & 0xFFFFu;
}

namespace {

void ReadRanges(IFD& dir, const RegisterRange* map, int n, AsicReg& reg) {
    for (int r = 0; r < n; ++r) {
        const RegisterRange& m = map[r];
        for (int t = 0; t < m.tags; ++t) {
            Entry* e = dir.FindEntry(static_cast<uint16_t>(m.tag + t));
            // A missing tag leaves its registers as they were before the maps were read.
            if (!e) continue;
            for (int v = 0; v < m.values; ++v) {
                uint32_t value = EntryValue(e, v);
                // Sign-extends the low byte to the full register: 0xF0 becomes -16, stored as
                // 0xFFFFFFF0.
                if (m.signed8) value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value & 0xFF)));
                reg[m.reg + 2 * (t * m.values + v)] = value;
            }
        }
    }
}

// Value i of the tag is bit (bits - 1 - i) of the register.
void ReadPacked(IFD& dir, uint16_t tag, int bits, int word, AsicReg& reg) {
    Entry* e = dir.FindEntry(tag);
    if (!e) return;
    uint32_t packed = 0;
    // Only the lowest bit of each value counts. Four values 1, 0, 1, 0 pack to 0xA.
    for (int i = 0; i < bits; ++i) packed |= (EntryValue(e, i) & 1u) << (bits - 1 - i);
    reg[word] = packed;
}

// The first four coefficients are unsigned bytes and the last four signed: 0xFF is 255 at index 3
// but -1 at index 4.
int32_t Coefficient(Entry* e, int i) {
    uint32_t v = EntryValue(e, i) & 0xFFu;
    return i >= 4 ? static_cast<int8_t>(v) : static_cast<int32_t>(v);
}

} // namespace

// Fixed-point sum in which 16384 stands for 1.0 in b and 128 for 1.0 in the other inputs. With
// b[0] = 8192, g = 100, h = 51 and the rest 0, the sum is 0.98046875, which scales to 125.5 and
// returns 125.
int32_t CrossModeRegister(const uint32_t b[4], int32_t g, int32_t h, int32_t l, int32_t m, int32_t x) {
    const double sum = g / 128.0 + (b[0] / 16384.0) * (h / 128.0) + (b[1] / 16384.0) * (l / 128.0) +
                       (b[2] / 16384.0) * (m / 128.0) + (b[3] / 16384.0) * (x / 128.0);
    // Cuts towards zero, so -125.5 becomes -125, where rounding down would give -126.
    return static_cast<int32_t>(std::trunc(128.0 * sum));
}

void ReadModeRegisters(IFD& blockDir, IFD& modeDir, bool crossMode, AsicReg& reg) {
    reg.Clear();
    // Registers 30 to 36, 212 and 214 occur in neither map, so the values set here are the ones
    // the finished set carries.
    reg[30] = 2;
    reg[32] = reg[34] = reg[36] = 0;
    reg[212] = reg[214] = 0;
    ReadRanges(blockDir, kBlockRegisters, kBlockRegisterCount, reg);
    ReadRanges(modeDir, kModeRegisters, kModeRegisterCount, reg);
    ReadPacked(modeDir, kTag338, 8, 338, reg);
    ReadPacked(modeDir, kTag382, 4, 382, reg);
    if (!crossMode) return;
    Entry* base = blockDir.FindEntry(kTagCrossBase);
    uint32_t b[4];
    for (int k = 0; k < 4; ++k) b[k] = EntryValue(base, k);
    Entry* c[5];
    for (int k = 0; k < 5; ++k) c[k] = modeDir.FindEntry(static_cast<uint16_t>(kTagCross + k));
    // Runs after the maps because it replaces registers 62 to 76, which the block map has just
    // filled from 0x7308. Missing entries count as zeros; without the base entry each result is
    // simply the first coefficient.
    for (int i = 0; i < 8; ++i) {
        int32_t v = CrossModeRegister(b, Coefficient(c[0], i), Coefficient(c[1], i), Coefficient(c[2], i),
                                      Coefficient(c[3], i), Coefficient(c[4], i));
        reg[62 + 2 * i] = static_cast<uint32_t>(v);
    }
}

// A missing curve tag yields a part of zeros, and the constant lists around it are still filled
// in. `curves` must have room for WJXBase::kCurveTableSize values.
void ReadModeCurves(IFD& modeDir, uint16_t* curves) {
    uint16_t parts[4][96] = {};
    const int counts[4] = {96, 96, 96, 80};
    for (int p = 0; p < 4; ++p) {
        Entry* e = modeDir.FindEntry(static_cast<uint16_t>(kTagCurves + p));
        for (int i = 0; i < counts[p]; ++i)
            parts[p][i] = e ? static_cast<uint16_t>(e->GetValue(i, Entry::Offset, 2)) : 0;
    }
    WJXBase::BuildCurveTable(curves, parts[0], parts[1], parts[2], parts[3]);
}

// Counterpart of EntryValue with the same layout by count. It changes existing entries only; a
// null or empty one is ignored, which lets the writers pass on FindEntry results unchecked.
void SetEntryValue(Entry* e, int index, uint32_t value) {
    if (!e || e->count == 0) return;
    if (e->count == 1) {
        // Stores all 32 bits, so a negative register keeps its sign extension here; EntryValue
        // masks it to 16 bits and ReadRanges restores the sign from the low byte.
        e->value = value;
    } else if (e->count == 2) {
        // Replaces one half and keeps the other: writing 0x56 at index 0 turns 0x00120034 into
        // 0x00560034.
        e->value = index == 0 ? (e->value & 0xFFFFu) | (value << 16) : (e->value & 0xFFFF0000u) | (value & 0xFFFFu);
    } else {
        e->SetValue(value & 0xFFFFu, index, Entry::Offset, 2);
    }
}

namespace {

// `skip` is a register number, not a tag; the entry value behind that register keeps what the
// directory held.
void WriteRanges(IFD& dir, const RegisterRange* map, int n, const AsicReg& reg, int skip) {
    for (int r = 0; r < n; ++r) {
        const RegisterRange& m = map[r];
        for (int t = 0; t < m.tags; ++t) {
            Entry* e = dir.FindEntry(static_cast<uint16_t>(m.tag + t));
            for (int v = 0; v < m.values; ++v) {
                const int word = m.reg + 2 * (t * m.values + v);
                if (word != skip) SetEntryValue(e, v, reg[word]);
            }
        }
    }
}

void WritePacked(IFD& dir, uint16_t tag, int bits, uint32_t packed) {
    Entry* e = dir.FindEntry(tag);
    for (int i = 0; i < bits; ++i) SetEntryValue(e, i, (packed >> (bits - 1 - i)) & 1u);
}

} // namespace

// Registers 250 (tag 0x7466) and 566 (tag 0x7755) are read from a file but not written back.
void WriteModeRegisters(IFD& blockDir, IFD& modeDir, const AsicReg& reg) {
    WriteRanges(blockDir, kBlockRegisters, kBlockRegisterCount, reg, 250);
    WriteRanges(modeDir, kModeRegisters, kModeRegisterCount, reg, 566);
    // Fills the gaps of the mode map: 0x76d5 lies between 0x76d4 (394) and 0x76d6 (398). These
    // three registers therefore go to both directories, although reading takes them from the block
    // directory alone.
    SetEntryValue(modeDir.FindEntry(0x76d5), 0, reg[396]);
    SetEntryValue(modeDir.FindEntry(0x7721), 0, reg[502]);
    SetEntryValue(modeDir.FindEntry(0x7742), 0, reg[530]);
    // ReadModeRegisters sets 212 and 214 to 0 instead of reading these tags, so an unchanged set
    // writes zeros here.
    SetEntryValue(modeDir.FindEntry(0x7605), 0, reg[212]);
    SetEntryValue(modeDir.FindEntry(0x7606), 0, reg[214]);
    WritePacked(modeDir, kTag338, 8, reg[338]);
    WritePacked(modeDir, kTag382, 4, reg[382]);
}

void WriteModeCurves(IFD& modeDir, const uint16_t* curves) {
    // Positions of the stored parts in the table of WJXBase::BuildCurveTable: 129 follows the
    // leading zeros, 385 and 641 each add 96 + 31 + 129, and 768 adds only 96 + 31. The constant
    // lists between them are not written.
    const int starts[4] = {129, 385, 641, 768};
    const int counts[4] = {96, 96, 96, 80};
    for (int p = 0; p < 4; ++p) {
        Entry* e = modeDir.FindEntry(static_cast<uint16_t>(kTagCurves + p));
        if (!e) continue;
        for (int i = 0; i < counts[p]; ++i) e->SetValue(curves[starts[p] + i], i, Entry::Offset, 2);
    }
}

} // namespace wj2
} // namespace voxa_tavik
