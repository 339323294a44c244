// Curve and scaling helpers shared by the Adjuster's Apply steps and the chip
// model: the 97-point curve lookup (curve table blocks 1, 3, 5), the 80-point
// luma curve (block 6), the two register scaling rules, the camera curve that
// moves values between the chip's tone domain and its linear domain, and the
// two full-contrast tables of the luma curve.
#pragma once

#include <cstdint>

namespace voxa_tavik {

// Looks v up in a 97-point curve block (points at 0, 8, .. 248, 256 .. 496,
// 512 .. 992, 1024 .. 1984, 2048 .. 3968, 4096). Negative inputs are looked
// up by magnitude ((-v) & 4095) and the sign is put back. Rounded linear
// interpolation with a 7-bit fraction; the magnitude of the result is at
// most 4095. `block` must hold at least 97 entries.
int32_t LookupCurve97(const uint16_t* block, int32_t v);

// Looks v up in the 80-point luma curve (entry i is the value at 16 (i + 1),
// the value at 0 is 0): magnitude limited to 1264, rounded interpolation,
// result at most 2047, sign put back. `block` must hold at least 80 entries.
int32_t LookupLumaCurve80(const uint16_t* block, int32_t v);

// Moves a `bits`-bit register value toward its top (amount > 0) or toward 0
// (amount <= 0), in single precision, truncated toward zero. Amount 1 gives
// 2^bits - 1, -1 gives 0, 0 gives base. The amount itself is not limited
// (stored settings are not range-checked); the result saturates to 0 ..
// 2^bits - 1, or to 0 .. base for a base beyond the register's width, so
// that amounts in [-1, 1] give what the formula gives. NaN gives 0.
uint32_t ScaleUnsigned(uint32_t base, float amount, int bits);

// Reads the low byte of base as a signed 8-bit number and moves it toward
// 127 (amount > 0) or -128 (amount <= 0) in single precision; the truncated
// result saturates to -128 .. 127 (NaN gives 0) and is returned as its low 8
// bits (two's complement).
uint32_t ScaleSigned8(uint32_t base, float amount);

// The camera curve: 129 breakpoints X (quarters of the chip's 12-bit domain
// for the first 97 points, up to 16384) and 129 values Y loaded from the
// camera curve table. Only models 0, 1 and 2 have one.
class CameraCurve {
public:
    static constexpr int kPoints = 129;

    CameraCurve();

    // Loads Y from `table` (896 values): blocks 0 and 1 for model 1, blocks
    // 2 and 3 for models 0 and 2. Any other model loads nothing and returns
    // false; the curve then stays unloaded.
    bool Load(const uint16_t* table, int32_t model);
    bool IsLoaded() const { return m_loaded; }

    // Forward: linear in the first segment i with X[i+1] >= x, truncated
    // toward zero. x above X[128] gives Y[128] truncated.
    int32_t F(int64_t x) const;

    // Inverse: G(0) = 0; otherwise linear in the first segment i (1..128)
    // with Y[i] >= |y|, negated for y < 0. |y| above Y[128] gives X[128].
    double G(double y) const;

    double m_x[kPoints];
    double m_y[kPoints];

private:
    bool m_loaded;
};

// Full-contrast values of the 80 luma-curve entries (identity 16 (i + 1)).
extern const uint16_t kContrastPositive[80];
extern const uint16_t kContrastNegative[80];

// Float to integer, truncated toward zero; NaN gives 0 and values outside
// the int64 range saturate (a plain conversion would be undefined there).
int64_t TruncToInt64(double v);

// TruncToInt64 limited to [lo, hi] (lo <= hi): the register value of a float
// for a register whose range is lo .. hi.
int64_t TruncToRange(double v, int64_t lo, int64_t hi);

// a + b, limited to the int64 range instead of overflowing.
int64_t AddSaturating(int64_t a, int64_t b);

} // namespace voxa_tavik
