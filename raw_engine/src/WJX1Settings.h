// The settings directories of a ".wjx" file's private block 2: the chip
// state (register image from entry 3 through the register map, curve table
// from entries 32..38), the white-balance presets, the user's slider values
// and tone curves, and writing those values back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voxa_tavik {

class Adjuster;
class AsicReg;
class IFD;
struct ToneCurveData;

namespace wjx1 {

// Register word <- bits hi..lo of camera register reg (signed: two's
// complement field). hi = -1 marks a constant: the word is set to reg.
struct RegisterItem {
    int16_t word;
    int16_t reg;
    int8_t hi;
    int8_t lo;
    int8_t isSigned;
};

// The map ReadRegisters reads by (static, `*count` items), for writers of
// register lists such as the test fixture builder.
const RegisterItem* RegisterMap(size_t* count);

// Register image from entry 3 of `dir` (cleared first). False when entry 3
// is missing. A register byte that cannot be fetched counts as 0xFF.
[[nodiscard]] bool ReadRegisters(IFD& dir, AsicReg& registers);

// Curve table (896 values) from entries 32, 34, 36 and 38 with the constant
// lists. False when one of them is missing.
[[nodiscard]] bool ReadCurves(IFD& dir, uint16_t* curves);

// Preset triplets 0, 1, 2, 3, 5, 6 from the camera-settings directory and
// 4, 7, 8, 9 from the per-model table.
void ReadPresets(IFD& cameraDir, int32_t modelNumber, Adjuster& adjuster);

// The user's settings (white-balance mode, temperature, sliders, droppers,
// effect mode; neutral values when entry 224 is 0). Does not Apply.
void ReadUserSettings(IFD& userDir, Adjuster& adjuster);

// The four tone-curve records (Y, R, G, B) and the curve option.
void ReadToneCurves(IFD& userDir, ToneCurveData* const* records, int32_t* curveOption);

// Writes the settings, tone curves and curve option into the directory's
// data and entries (the caller writes the directory back). Returns false,
// having changed nothing, when a record has more points than its entry held.
[[nodiscard]] bool WriteUserSettings(IFD& userDir, const Adjuster& adjuster, ToneCurveData* const* records,
                                     int32_t curveOption);

// Rounding of stored values: a = v + 0.5, truncated when a >= 0, else a - 1
// truncated.
int32_t RoundStored(float v);

} // namespace wjx1
} // namespace voxa_tavik
