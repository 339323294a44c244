// Construction of subtop: the registers it reads are copied here once.
#include "ChipSubtop.h"

namespace voxa_tavik {

subtop::subtop(const AsicReg& reg, const uint16_t* curves, const int32_t* columnPhase,
               const int32_t* rowPhase, const int32_t* valid, const int32_t* sample,
               ChipSignals* sig)
    : m_pColumnPhase(columnPhase), m_pRowPhase(rowPhase), m_pValid(valid),
      m_pSample(sample), m_sig(sig) {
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
    m_curve.Load(curves + 1 * kCurveBlockSize);
}

} // namespace voxa_tavik
