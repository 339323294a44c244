// Construction of camyctop: register copies, derived limits and the curve
// tables of blocks 3, 5 and 6.
#include "ChipCamyctop.h"

namespace voxa_tavik {

namespace {
// Entry k is a window of 2k + 1 bits centred on bit 7: entry 0 holds bit 7 alone, entry 1 bits 6
// to 8, entry 7 bits 0 to 14.
const uint32_t kHistoryMask[8] = {0x80, 0x1C0, 0x3E0, 0x7F0, 0xFF8, 0x1FFC, 0x3FFE, 0x7FFF};

// Register as a signed 15-bit coefficient: values above 16383 lose 32768.
int32_t RegS15(const AsicReg& reg, int i) {
    // 16383 stays as it is, 16384 becomes -16384 and 32767 becomes -1.
    int32_t v = int32_t(reg[i] & 0xFFFFu);
    return v > 16383 ? v - 32768 : v;
}
}  // namespace

camyctop::camyctop(const AsicReg& reg, const uint16_t* curves, ChipSignals* sig,
                   int32_t* output, int32_t* flag, int32_t* validFlag)
    : m_sig(sig), m_pOutput(output), m_pFlag(flag), m_pValidFlag(validFlag) {
    using chip::Reg;
    m_c1Path = reg[152] != 0;
    // Rows lie 8 registers apart and coefficients 2 apart, so row 2, k = 3 reads register 238.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 4; ++k) m_matrix[row][k] = RegS15(reg, 216 + 8 * row + 2 * k);
    m_gain[0] = Reg(reg, 56);
    m_gain[1] = Reg(reg, 58);
    m_gain[2] = Reg(reg, 60);
    // The OR sets bits 2 to 5, 10 and 11 whatever the register holds: 0 gives 3132, 15 gives 4092.
    m_white = chip::Shl(Reg(reg, 80), 6) | 0xC3C;
    m_apertureFromC1 = reg[150] != 0;
    m_gipSource = Reg(reg, 156);
    m_c1Source = Reg(reg, 154);
    m_wR = Reg(reg, 168);
    m_wG = Reg(reg, 170);
    m_wB = Reg(reg, 172);
    m_lumaMode = Reg(reg, 176);
    m_usesSources = m_lumaMode >= 1 && m_lumaMode <= 3;
    m_noAperture = reg[174] != 0;
    m_levelFlagOn = reg[278] != 0;
    // The low two bits are filled with ones, so register value 5 gives 23, not 20.
    m_T1 = chip::Shl(Reg(reg, 268), 2) | 3;
    m_edgeFlagOn = reg[276] != 0;
    m_T2 = Reg(reg, 266);
    // The & 7 keeps the index inside the eight-entry table.
    m_mask0 = kHistoryMask[reg[274] & 7u];
    m_mask1 = kHistoryMask[reg[272] & 7u];
    m_mask2 = kHistoryMask[reg[270] & 7u];
    m_edgeSuppress = reg[280] != 0;
    m_coring = chip::Shl(Reg(reg, 518), 3);
    m_noLevelSmoothing = reg[524] == 1;
    m_apBase = Reg(reg, 502);
    m_apSlope = Reg(reg, 504);
    m_apBrightStart = chip::Shl(Reg(reg, 506), 1) | 1;
    m_apMin = Reg(reg, 508);
    m_apDarkShift = chip::ShiftCount(reg, 510);
    m_apDarkStart = chip::Shl(Reg(reg, 512), 1);
    m_apKnee = chip::Shl(Reg(reg, 522), 3);
    m_apKneeShift = chip::ShiftCount(reg, 520);
    m_apPosMode = Reg(reg, 514);
    m_apNegMode = Reg(reg, 516);
    m_pivot = chip::Shl(Reg(reg, 190), 4);
    m_toneGain = Reg(reg, 192);
    // For register values up to 63 this is a signed 6-bit number times two: 31 gives 62, 32 gives
    // -64 and 63 gives -2.
    m_toneOffset = chip::Mul(Reg(reg, 184), 2);
    if (m_toneOffset & 64) m_toneOffset -= 128;
    m_kneePoint = chip::Shl(Reg(reg, 186), 2);
    m_kneeSlope = 16 - Reg(reg, 188);
    m_posterise = reg[194] == 1;
    m_invert = reg[196] == 1;
    // The upper limit runs from 783 to 1023 and the lower from 0 to 240, both in steps of 16, so
    // the two cannot cross.
    m_lumaUpper = int32_t((reg[180] & 15u) << 4) + 0x30F;
    m_lumaLower = int32_t((reg[182] & 15u) << 4);
    // Values 0 to 3 give delays of 1 to 4; anything larger falls back to 3.
    m_lumaDelay = reg[178] <= 3u ? 1 + int(reg[178]) : 3;
    m_kneeHigh = chip::Shl(Reg(reg, 242), 4);
    m_kneeHighMode = Reg(reg, 240);
    m_kneeLow = chip::Shl(Reg(reg, 246), 4);
    m_kneeLowMode = Reg(reg, 244);
    m_filterMode = Reg(reg, 254);
    // Modes 2 to 6 choose a subset of the three flags, with none set in mode 6. Every other value,
    // 0 and 1 included, sets all three.
    switch (m_filterMode) {
    case 2: m_f1 = true; m_f2 = false; m_f3 = false; break;
    case 3: m_f1 = false; m_f2 = true; m_f3 = true; break;
    case 4: m_f1 = false; m_f2 = false; m_f3 = true; break;
    case 5: m_f1 = false; m_f2 = true; m_f3 = false; break;
    case 6: m_f1 = false; m_f2 = false; m_f3 = false; break;
    default: m_f1 = true; m_f2 = true; m_f3 = true; break;
    }
    m_suppressOn = reg[256] != 0;
    m_brightStart = chip::Shl(Reg(reg, 260), 4);
    const uint32_t code = reg[258] & 7u;
    // Codes 1 to 7 give shifts 6 down to 0, so -1 is distinct and marks code 0; it must not be
    // used as a shift count.
    m_brightShift = code == 0 ? -1 : 7 - int(code);
    m_darkEnd = chip::Shl(Reg(reg, 264), 4);
    m_darkSlope = Reg(reg, 262);
    // The index does not follow register order here or in the chroma gains below: entries 1 and 2
    // come from registers 66 and 64.
    m_hue[0] = chip::RegS8(reg, 62);
    m_hue[1] = chip::RegS8(reg, 66);
    m_hue[2] = chip::RegS8(reg, 64);
    m_hue[3] = chip::RegS8(reg, 68);
    m_chromaGain[0] = chip::RegWide(reg, 72);
    m_chromaGain[1] = chip::RegWide(reg, 76);
    m_chromaGain[2] = chip::RegWide(reg, 70);
    m_chromaGain[3] = chip::RegWide(reg, 74);
    m_offsetCb = chip::RegS8(reg, 248);
    m_offsetCr = chip::RegS8(reg, 250);
    // The two constants are complements in 8 bits, so switching register 252 inverts all eight low
    // bits of the XOR result.
    m_chromaXor = reg[252] == 1 ? 0x7F : 0x80;
    // Blocks lie back to back, so curves must reach into its seventh block.
    m_gamma.Load(curves + 3 * kCurveBlockSize);
    m_lumaSource.Load(curves + 5 * kCurveBlockSize);
    m_lumaCurve.Load(curves + 6 * kCurveBlockSize);
}

} // namespace voxa_tavik
