// Construction of camgiptop: register copies and the reciprocal table.
#include "ChipCamgiptop.h"

namespace voxa_tavik {

int32_t camgiptop::Reciprocal(int32_t n) {
    if (n <= 0 || n >= 4096) return 0;
    // 8192 would need a 14th bit, so this entry stops at 8191. The rounding below gives 16387 / 6
    // = 2731 for n = 3.
    if (n == 1) return 8191;
    // nearest integer to 8192 / n, halves rounded up
    return (16384 + n) / (2 * n);
}

camgiptop::camgiptop(const AsicReg& reg, ChipSignals* sig) : m_sig(sig) {
    using chip::Reg;
    // Clock ANDs these masks in: -1 passes a value unchanged, 0 forces it to zero.
    m_stageMask = reg[82] != 0 ? -1 : 0;
    m_apertureMask = reg[500] != 0 ? -1 : 0;
    m_detailMask = reg[386] != 0 ? -1 : 0;
    m_r418 = Reg(reg, 418);
    m_r88 = Reg(reg, 88);
    m_r116 = Reg(reg, 116);
    m_r118 = Reg(reg, 118);
    m_r84 = Reg(reg, 84);
    // With registers 400 and 404 both at 10, the bright slope acts above level 43 and the dark
    // slope below level 40.
    m_brightStart = chip::Mul(Reg(reg, 400), 4) + 3;
    m_brightMode = Reg(reg, 398);
    m_darkStart = chip::Shl(Reg(reg, 404), 2);
    m_darkMode = Reg(reg, 402);
    m_levelBase = chip::Shl(Reg(reg, 396), 1);
    m_w388 = Reg(reg, 388);
    m_w390 = Reg(reg, 390);
    m_w392 = Reg(reg, 392);
    m_w394 = Reg(reg, 394);
    m_r416 = Reg(reg, 416);
    // At register value 2 the coring is 8: a detail of 7 becomes 0 and one of 20 becomes 12.
    m_coring = chip::Shl(Reg(reg, 410), 2);
    m_knee = chip::Shl(Reg(reg, 414), 3);
    m_kneeShift = chip::ShiftCount(reg, 412);
    m_posMode = Reg(reg, 406);
    m_negMode = Reg(reg, 408);
    m_thrH = chip::Shl(Reg(reg, 94), 3);
    m_thrV = chip::Shl(Reg(reg, 92), 3);
    m_gradOffset = Reg(reg, 96);
    m_centre = Reg(reg, 98);
    m_slope = Reg(reg, 90);
    m_weightOffset = Reg(reg, 100);
    m_noLimits = Reg(reg, 110);
    m_r112 = Reg(reg, 112);
    m_r114 = Reg(reg, 114);
    m_r86 = Reg(reg, 86);
    m_noLimiter = reg[106] == 1;
    m_keepSign = reg[108] == 1;
    // Limit returns the blend shifted by this, a quarter or a half, when its chosen value has the
    // other sign and m_keepSign is off.
    m_signShift = reg[104] == 1 ? 2 : 1;
    m_offset = reg[102] != 0 ? 256 : 128;
    // Clock masks its index with 4095, so these entries cover every lookup.
    for (int32_t n = 0; n < 4096; ++n) m_recip[n] = Reciprocal(n);
}

} // namespace voxa_tavik
