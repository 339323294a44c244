// Curve lookups of the chip stages as tables. Each table is filled once, when
// a stage is built, from the shared curve lookups (AdjusterCurves.h), so a
// clock does one indexed load instead of the segment search.
#pragma once

#include <cstdint>
#include <cstring>

#include "AdjusterCurves.h"
#include "AsicReg.h"

namespace voxa_tavik {

// A 97-point curve block, signed lookup: negative values by (-v) & 4095 with
// the sign put back, exactly as LookupCurve97.
class Curve97Table {
public:
    void Load(const uint16_t* block) {
        std::memcpy(m_block, block, sizeof(m_block));
        for (int32_t g = 0; g < 4096; ++g) m_lut[g] = int16_t(LookupCurve97(m_block, g));
    }
    int32_t operator()(int32_t v) const {
        if (v >= 0) return v < 4096 ? m_lut[v] : LookupCurve97(m_block, v);
        return -int32_t(m_lut[uint32_t(-int64_t(v)) & 4095u]);
    }
    // The looked-up values of 0..4095, for lookups of values known to lie
    // within -4095..4095 (by magnitude, the sign put back by the caller).
    const int16_t* Table() const { return m_lut; }

private:
    int16_t m_lut[4096];
    uint16_t m_block[kCurveBlockSize];
};

// The 80-point luma curve (block 6), by magnitude limited to 1264.
class LumaCurveTable {
public:
    void Load(const uint16_t* block) {
        for (int32_t x = 0; x <= 1264; ++x) m_lut[x] = int16_t(LookupLumaCurve80(block, x));
    }
    int32_t operator()(int32_t v) const {
        if (v >= 0) return m_lut[v > 1264 ? 1264 : v];
        return -int32_t(m_lut[v < -1264 ? 1264 : -v]);
    }
    // The looked-up values of 0..1264 (magnitudes above 1264 read entry 1264).
    const int16_t* Table() const { return m_lut; }

private:
    int16_t m_lut[1265];
};

} // namespace voxa_tavik
