// How a ".wj2" file's private block stores the chip state: the register
// entry rule, the maps from block-directory and colour-mode-directory tags
// to register words, the packed bit registers, the cross-mode coefficients
// and the curve entries.
#pragma once

#include <cstdint>

namespace voxa_tavik {

class AsicReg;
class Entry;
class IFD;

namespace wj2 {

// `tags` consecutive tags starting at `tag`, each holding `values` values;
// value v of tag tag + t feeds register reg + 2 (t x values + v).
struct RegisterRange {
    uint16_t tag;
    uint16_t tags;
    uint16_t values;
    uint16_t reg;
    bool signed8;  // the low 8 bits as a two's-complement number
};

extern const RegisterRange kBlockRegisters[];
extern const int kBlockRegisterCount;
extern const RegisterRange kModeRegisters[];
extern const int kModeRegisterCount;

// Packed registers: value i of the tag is bit (bits - 1 - i) of the register.
constexpr uint16_t kTag338 = 0x768e;
constexpr uint16_t kTag382 = 0x76c9;

// The block directory's white-balance preset triplets: Adjuster preset
// `slot` is values 0, 1, 2 (R, G, B) of `tag` (the other four slots come
// from the per-model table).
struct PresetTag {
    int slot;
    uint16_t tag;
};
extern const PresetTag kPresetTags[6];

// Block-directory tags besides the registers.
constexpr uint16_t kTagCrossBase = 0x7307;  // b0..b3
constexpr uint16_t kTagModeDirs = 0x74C0;
// Colour-mode directory tags besides the registers.
constexpr uint16_t kTagModeName = 0x7770;
constexpr uint16_t kTagColorSpace = 0x7771;
constexpr uint16_t kTagCross = 0x7609;       // 0x7609..0x760D: g, h, l, m, x
constexpr uint16_t kTagCurves = 0x7630;      // 0x7630..0x7633

// Value `index` of a register entry: count 0 -> 0; count 1 -> the low 16
// bits of the value field; count 2 -> the upper 16 bits for index 0, the
// lower 16 bits otherwise; larger counts -> SHORT `index` at the value
// offset. A null entry gives 0.
uint32_t EntryValue(Entry* entry, int index);

// Register image of one colour mode: cleared, the fixed registers (30 = 2;
// 32, 34, 36, 212, 214 = 0), the block directory's registers, the mode
// directory's registers and packed bits, then, when `crossMode`, registers
// 62..76 from the cross-mode coefficients.
void ReadModeRegisters(IFD& blockDir, IFD& modeDir, bool crossMode, AsicReg& registers);

// Register 62 + 2i for a colour mode other than the file's:
// trunc(128 (g/128 + sum_k b_k/16384 * c_k/128)), in double precision.
int32_t CrossModeRegister(const uint32_t b[4], int32_t g, int32_t h, int32_t l, int32_t m, int32_t x);

// Curve table (896 values) from 0x7630..0x7633 (SHORT values at the value
// offset) and the constant lists.
void ReadModeCurves(IFD& modeDir, uint16_t* curves);

// Inverse of EntryValue: count 1 -> the value field becomes the value;
// count 2 -> value 0 replaces the upper 16 bits of the value field, any
// other the lower 16 bits; larger counts -> SHORT `index` at the value
// offset. Nothing for a null entry or count 0. Value-field changes reach
// the data when the directory is written.
void SetEntryValue(Entry* entry, int index, uint32_t value);

// Writes a register image into the block and colour-mode directories with
// the maps above, and also 396/502/530 into 0x76d5/0x7721/0x7742, 212/214
// into 0x7605/0x7606, and 338/382 spread out as bits (value i = bit
// 7 - i / 3 - i). Registers 250 and 566 are not written. The caller writes
// both directories afterwards.
void WriteModeRegisters(IFD& blockDir, IFD& modeDir, const AsicReg& registers);

// The stored parts of a curve table as SHORT values: 0x7630 value i = entry
// 129 + i, 0x7631 = 385 + i, 0x7632 = 641 + i (96 each), 0x7633 = 768 + i (80).
void WriteModeCurves(IFD& modeDir, const uint16_t* curves);

} // namespace wj2
} // namespace voxa_tavik
