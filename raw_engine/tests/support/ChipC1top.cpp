// Construction of c1top: copies every register the stage reads.
#include "ChipC1top.h"

#include <climits>

namespace voxa_tavik {

namespace {
// Aperture shift: 6 - reg, or 0 when the register is above 6.
int ApertureShift(const AsicReg& reg, int i) {
    return reg[i] > 6u ? 0 : 6 - int(reg[i]);
}
}  // namespace

c1top::c1top(const AsicReg& reg, ChipSignals* sig) : m_sig(sig) {
    using chip::Reg;
    m_kernel = Reg(reg, 126);
    m_pathRow = Reg(reg, 18);
    m_smooth565 = (reg[128] & 1u) != 0;
    m_smooth727 = (reg[128] >> 1) != 0;
    m_horizontalKind = Reg(reg, 124);
    // The column phase (0 or 1) is compared with the masked value, so a set
    // bit 2 or 3 never compares equal.
    if (m_horizontalKind == 0) {
        m_selA = Reg(reg, 8) & 4;
        m_selB = Reg(reg, 8) & 8;
    } else {
        m_selA = Reg(reg, 8) & 1;
        m_selB = Reg(reg, 8) & 2;
    }
    m_offset = reg[122] != 0 ? 256 : 128;

    m_lumaVertical = Reg(reg, 132) & 7;
    m_lumaOption = Reg(reg, 130);
    m_diagRow = Reg(reg, 26);
    m_diagColumn = Reg(reg, 16);
    m_lumaHorizontal = Reg(reg, 134);

    Aperture* ap[2] = {&m_ap1, &m_ap2};
    for (int f = 0; f < 2; ++f) {
        Aperture& a = *ap[f];
        const int vBase = f == 0 ? 432 : 464;
        const int hBase = f == 0 ? 448 : 480;
        for (int n = 0; n < 8; ++n) {
            // The first filter's vertical and the second's horizontal
            // coefficients are plain; the other two sets are signed 4-bit.
            a.kv[n] = f == 0 ? Reg(reg, vBase + 2 * n) : chip::RegS4(reg, vBase + 2 * n);
            a.kh[n] = f == 0 ? chip::RegS4(reg, hBase + 2 * n) : Reg(reg, hBase + 2 * n);
        }
        a.both = Reg(reg, f == 0 ? 420 : 426);
        a.rowSel = Reg(reg, f == 0 ? 20 : 22);
        a.colSel = Reg(reg, f == 0 ? 10 : 12);
        a.vShift = ApertureShift(reg, f == 0 ? 422 : 428);
        a.hShift = ApertureShift(reg, f == 0 ? 424 : 430);
        a.vLo = f == 0 ? INT32_MIN : -4092;
        a.hLimit = f == 0 ? 4092 : 4088;
    }
    m_mix1 = Reg(reg, 496);
    m_mix2 = Reg(reg, 498);

    m_edgeBoth = Reg(reg, 282);
    m_edgeRow = Reg(reg, 24);
    m_edgeColumn = Reg(reg, 14);
    for (int n = 0; n < 4; ++n) m_edgeK[n] = chip::RegS3(reg, 294 + 2 * n);
    m_edgeShift1 = chip::ShiftCount(reg, 286);
    m_edgeShift2 = chip::ShiftCount(reg, 288);
    m_edgeSmooth12 = reg[290] != 0 ? 2 : 3;
    m_edgeSmooth3 = reg[292] != 0 ? 2 : 3;
    m_edgeLevels = Reg(reg, 284);
    m_T1 = Reg(reg, 302);
    m_T0 = Reg(reg, 304);
    m_U1 = Reg(reg, 306);
    m_U0 = Reg(reg, 308);
    m_TM = (m_T1 + m_T0) >> 1;
    m_UM = (m_U1 + m_U0) >> 1;
}

} // namespace voxa_tavik
