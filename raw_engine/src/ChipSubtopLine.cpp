// The first chip stage as a pass over a run of clocks (see the header).
#include "ChipSubtopLine.h"

namespace voxa_tavik {

subtopLine::subtopLine(const AsicReg& reg, const uint16_t* curves, Vectors vectors)
    : m_wide(vectors == Vectors::Widest && RunWideVectorsAvailable()) {
    // Phase flips are single bits; masking keeps the phase index in 0..3.
    m_blackColumnFlip = chip::Reg(reg, 0) & 1;
    m_blackRowFlip = chip::Reg(reg, 2) & 1;
    m_gainColumnFlip = chip::Reg(reg, 4) & 1;
    m_gainRowFlip = chip::Reg(reg, 6) & 1;
    for (int k = 0; k < 4; ++k) {
        m_black[k] = chip::Reg(reg, 38 + 2 * k);
        m_gain[k] = chip::Reg(reg, 48 + 2 * k);
    }
    m_exposure = chip::Reg(reg, 46);
    m_white = chip::Shl(chip::Reg(reg, 78), 6) | 0xC3C;
    m_offset = reg[148] != 0 ? 256 : 128;
    Curve97Table curve;
    curve.Load(curves + 1 * kCurveBlockSize);
    for (int k = 0; k < 4096; ++k) m_curve[k] = curve.Table()[k];
}

namespace {
// One of four values by a 2-bit index, as selects.
XP_INLINE int32_t Pick(const int32_t* v, int32_t index) {
    const int32_t low = (index & 1) ? v[1] : v[0];
    const int32_t high = (index & 1) ? v[3] : v[2];
    return (index & 2) ? high : low;
}
}  // namespace

XP_INLINE void subtopLine::RunLoop(const int32_t* sample, const int32_t* row, const int32_t* column, int count,
                                   int32_t* pixel) const {
    const int32_t blackRow = m_blackRowFlip, blackColumn = m_blackColumnFlip;
    const int32_t gainRow = m_gainRowFlip, gainColumn = m_gainColumnFlip;
    // exposure x (sample - black) needs 33 bits; split the exposure into its
    // multiples of 64 and the rest, so that (product >> 6) is formed exactly
    // in 32 bits: s x high + ((s x low) >> 6).
    const int32_t exposureHigh = m_exposure >> 6, exposureLow = m_exposure & 63;
    const int32_t white = m_white, offset = m_offset;
    const int32_t* const curve = m_curve;
    // Copies of this stage's values, which the stores below cannot change.
    const int32_t black[4] = {m_black[0], m_black[1], m_black[2], m_black[3]};
    const int32_t gain[4] = {m_gain[0], m_gain[1], m_gain[2], m_gain[3]};
    for (int t = 0; t < count; ++t) {
        const int32_t r = row[t], c = column[t];
        const int32_t kb = (((r ^ blackRow) << 1) | (c ^ blackColumn)) & 3;
        const int32_t kg = (((r ^ gainRow) << 1) | (c ^ gainColumn)) & 3;
        const int32_t s = sample[t] - Pick(black, kb);
        const int32_t d6 = s * exposureHigh + ((s * exposureLow) >> 6);
        const int32_t e = chip::Clip((d6 + 1) >> 1, -16384, 16383);
        // e x gain stays within 31 bits (16384 x 65535).
        const int32_t f = chip::Clip(((e * Pick(gain, kg) >> 9) + 1) >> 1, -2048, 4095);
        pixel[t] = f > white ? white : f;  // only f >= 0 can pass the white clip
    }
    // The curve look-ups go to an array of this call's own, which the
    // compiler can tell apart from the table, so that the loops vectorise.
    int32_t looked[kChipMaxRun];
    for (int t = 0; t < count; ++t) {
        const int32_t f = pixel[t];
        looked[t] = curve[(f < 0 ? -f : f) & 4095];  // f is -2048..4095
    }
    for (int t = 0; t < count; ++t) {
        const int32_t f = pixel[t];
        pixel[t] = chip::Clip((f < 0 ? -looked[t] : looked[t]) + offset, 0, 4092);
    }
}

void subtopLine::RunBaseline(const int32_t* sample, const int32_t* row, const int32_t* column, int count,
                             int32_t* pixel) const {
    RunLoop(sample, row, column, count, pixel);
}

#ifdef XP_WIDE_TARGET
__attribute__((target("avx2"))) void subtopLine::RunWide(const int32_t* sample, const int32_t* row,
                                                         const int32_t* column, int count, int32_t* pixel) const {
    RunLoop(sample, row, column, count, pixel);
}
#else
void subtopLine::RunWide(const int32_t* sample, const int32_t* row, const int32_t* column, int count,
                         int32_t* pixel) const {
    RunLoop(sample, row, column, count, pixel);
}
#endif

void subtopLine::Run(const int32_t* sample, const int32_t* row, const int32_t* column, int count,
                     int32_t* pixel) const {
    if (m_wide) RunWide(sample, row, column, count, pixel);
    else RunBaseline(sample, row, column, count, pixel);
}

} // namespace voxa_tavik
