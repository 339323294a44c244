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
    // Fills the table segment by segment: within a segment of the curve the
    // lookup is the same interpolation between two points at evenly spaced
    // fractions, so the loop over it has no segment search (a stage is built
    // for every development, and tile by tile that is many times).
    void Load(const uint16_t* block) {
        std::memcpy(m_block, block, sizeof(m_block));
        // LookupCurve97's segments of 0..4095: 32 of 8 values from point 0,
        // then 16 each of 16, 32, 64 and 128 values from points 32, 48, 64
        // and 80; a value's fraction is its offset in the segment scaled to
        // 0..127.
        static const struct {
            int32_t point, segments, length, shift;
        } kSpans[] = {{0, 32, 8, 4}, {32, 16, 16, 3}, {48, 16, 32, 2}, {64, 16, 64, 1}, {80, 16, 128, 0}};
        int16_t* out = m_lut;
        for (const auto& span : kSpans)
            for (int32_t h = span.point; h < span.point + span.segments; ++h) {
                const int32_t a = m_block[h], d = int32_t(m_block[h + 1]) - a;
                for (int32_t k = 0; k < span.length; ++k) {
                    const int32_t m = (d * (k << span.shift)) >> 6;
                    const int32_t value = (2 * a + m + (m & 1)) >> 1;
                    *out++ = int16_t(value > 4095 ? 4095 : value);
                }
            }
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
