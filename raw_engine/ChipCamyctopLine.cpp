// The colour and luma stage as a pass over a run of clocks (see the header).
// Each numbered step follows the clocked stage's step of the same number;
// delays are read as earlier entries of the run's arrays.
#include "ChipCamyctopLine.h"

#include <cstring>

namespace voxa_tavik {

namespace {
// Entry n covers bits 7-n to 7+n, a window of 2n+1 clocks centred on the flag of seven clocks ago;
// entry 2, 0x3E0, is bits 5 to 9.
const uint32_t kHistoryMask[8] = {0x80, 0x1C0, 0x3E0, 0x7F0, 0xFF8, 0x1FFC, 0x3FFE, 0x7FFF};
// Indexed by which of the three windows hold a flag, the third as bit 2: any hit there gives level
// 3, which DiffPath turns into zero colour.
const int32_t kSuppressionLevel[8] = {0, 1, 2, 2, 3, 3, 3, 3};

// Register as a signed 15-bit coefficient: values above 16383 lose 32768.
int32_t RegS15(const AsicReg& reg, int i) {
    int32_t v = int32_t(reg[i] & 0xFFFFu);
    return v > 16383 ? v - 32768 : v;
}

// One matrix product c x in / 128, with the multiplier's wrap: a product of
// exactly 2^26 contributes -2^19.
inline int32_t MatrixTerm(int32_t c, int32_t in) {
    // The shift rounds down, so a product of -1 gives -1 and not 0.
    const int32_t p = chip::Mul(c, in);
    return p == (1 << 26) ? -(1 << 19) : p >> 7;
}
}  // namespace

// Moves the last kHistory entries before the end of the run to the front, so that index -1 of the
// next run is the last clock of this one. Source and destination overlap when count is below
// kHistory, hence memmove.
void camyctopLine::Track::Keep(int count) {
    std::memmove(m_v.data(), m_v.data() + count, sizeof(int32_t) * size_t(kHistory));
}

camyctopLine::camyctopLine(const AsicReg& reg, const uint16_t* curves) {
    using chip::Reg;
    m_c1Path = reg[152] != 0;
    // Rows lie 8 registers apart and coefficients 2 apart: row 2, k 3 is register 216 + 16 + 6 =
    // 238.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 4; ++k) m_matrix[row][k] = RegS15(reg, 216 + 8 * row + 2 * k);
    m_gain[0] = Reg(reg, 56);
    m_gain[1] = Reg(reg, 58);
    m_gain[2] = Reg(reg, 60);
    // A ceiling for the gained colours. With 15 in register 80 it is 0x3C0 | 0xC3C = 4092, the
    // upper limit of the clip before it.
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
    // Compared with inputs shifted right by 2. A register value of 10 gives 43, so an input raises
    // the flag from 176 upwards.
    m_T1 = chip::Shl(Reg(reg, 268), 2) | 3;
    m_edgeFlagOn = reg[276] != 0;
    m_T2 = Reg(reg, 266);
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
    m_toneOffset = chip::Mul(Reg(reg, 184), 2);
    // Reads the doubled value as signed seven bits: 31 gives 62, 32 gives -64 and 63 gives -2.
    if (m_toneOffset & 64) m_toneOffset -= 128;
    m_kneePoint = chip::Shl(Reg(reg, 186), 2);
    m_kneeSlope = 16 - Reg(reg, 188);
    m_posterise = reg[194] == 1;
    m_invert = reg[196] == 1;
    // The upper limit runs from 783 to 1023 and the lower from 0 to 240, so the two cannot cross.
    m_lumaUpper = int32_t((reg[180] & 15u) << 4) + 0x30F;
    m_lumaLower = int32_t((reg[182] & 15u) << 4);
    m_lumaDelay = reg[178] <= 3u ? 1 + int(reg[178]) : 3;
    m_kneeHigh = chip::Shl(Reg(reg, 242), 4);
    m_kneeHighMode = Reg(reg, 240);
    m_kneeLow = chip::Shl(Reg(reg, 246), 4);
    m_kneeLowMode = Reg(reg, 244);
    m_filterMode = Reg(reg, 254);
    // Each flag turns one DiffPath filter on; a filter that is off is replaced by a plain delay of
    // the same gain. Mode 6 bypasses all three, and values outside 2 to 6 use all three.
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
    // A larger code suppresses more: 1 shifts by 6 and 7 by 0. Code 0 becomes -1, which Run takes
    // as no bright suppression.
    m_brightShift = code == 0 ? -1 : 7 - int(code);
    m_darkEnd = chip::Shl(Reg(reg, 264), 4);
    m_darkSlope = Reg(reg, 262);
    // Stored by use, not by register number: entries 0 and 1 serve phase 0, entries 2 and 3 the
    // other phase, the odd one of each pair for negative values. The chroma gains follow the same
    // layout.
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
    // 0x80 turns a signed byte into one centred on 128, so 5 becomes 133; 0x7F gives the
    // complement of that, 122.
    m_chromaXor = reg[252] == 1 ? 0x7F : 0x80;
    m_gamma.Load(curves + 3 * kCurveBlockSize);
    m_lumaSource.Load(curves + 5 * kCurveBlockSize);
    m_lumaCurve.Load(curves + 6 * kCurveBlockSize);
}

// Filters one colour difference in whole passes, each reading only current and earlier entries of
// the pass before. The filter gains are 2, 4 and 8/8 whether on or bypassed, so a factor of 255
// nearly keeps the value: a steady 100 gives s1 200, s2 800, then 800 * 255 >> 10 = 199 and
// finally 100.
void camyctopLine::DiffPath(Track& inTrack, Track& xTrack, Track& s1Track, Track& s2Track, const int32_t* level,
                            const int32_t* factor, int count, int32_t* out) {
    const int32_t* in = inTrack.Run();
    int32_t* x = xTrack.Run();
    int32_t* s1 = s1Track.Run();
    int32_t* s2 = s2Track.Run();
    // 13. ring of 8, suppression level, clip
    for (int t = 0; t < count; ++t) {
        // Seven clocks back matches the centre of the history masks and the edge[t - 7] in Run, so
        // a sample meets the level worked out around itself.
        int32_t v = in[t - 7];
        const int32_t l = level[t];
        v = l == 1 ? v >> 1 : (l == 2 ? v >> 2 : (l >= 3 ? 0 : v));
        x[t] = chip::Clip(v, -2048, 2047);
    }
    // the three filters, each by its flag
    if (m_f1)
        for (int t = 0; t < count; ++t) s1[t] = x[t] + x[t - 1];
    else
        for (int t = 0; t < count; ++t) s1[t] = 2 * x[t - 1];
    if (m_f2)
        for (int t = 0; t < count; ++t) s2[t] = s1[t - 2] + 2 * s1[t - 1] + s1[t];
    else
        for (int t = 0; t < count; ++t) s2[t] = 4 * s1[t - 1];
    if (m_f3)
        for (int t = 0; t < count; ++t)
            out[t] = ((chip::Mul((3 * s2[t] + 2 * s2[t - 1] + 3 * s2[t - 2]) >> 3, factor[t]) >> 10) + 1) >> 1;
    else
        for (int t = 0; t < count; ++t) out[t] = ((chip::Mul(s2[t - 1], factor[t]) >> 10) + 1) >> 1;
}

// Each loop finishes an array for the whole run before a later loop reads it, so the loops must
// keep their order. The tracks and m_flagHistory carry state to the next call, which lets a long
// sequence be cut into runs without a seam.
void camyctopLine::Run(const Inputs& in, int count, int32_t* out) {
    using chip::Clip;
    using chip::Max;
    using chip::Min;
    using chip::Mul;
    int32_t* R = m_R.Run();
    int32_t* G = m_G.Run();
    int32_t* B = m_B.Run();
    int32_t* edge = m_edge.Run();
    int32_t* ln = m_ln.Run();
    int32_t* cored = m_cored.Run();
    int32_t* luma10 = m_luma10.Run();
    int32_t* lumaByte = m_lumaByte.Run();
    int32_t* sum = m_sum.Run();
    int32_t* factor = m_factor.Run();
    int32_t* cr = m_cr.Run();
    int32_t* cb = m_cb.Run();
    int32_t* crOut = m_crOut.Run();
    int32_t* cbOut = m_cbOut.Run();
    int32_t* c = m_c.Run();
    int32_t* hueTerm = m_hueTerm.Run();

    const int32_t* in1 = m_c1Path ? in.c1[0] : in.gip[0];
    const int32_t* in2 = m_c1Path ? in.c1[1] : in.gip[1];
    const int32_t* in3 = m_c1Path ? in.c1[2] : in.gip[2];
    const int32_t* in4 = m_c1Path ? in.c1[3] : nullptr;  // 0 on the camgiptop path
    const int32_t* aperture = m_apertureFromC1 ? in.c1[5] : in.gip[3];

    // 1-3. matrix, gains, gamma
    int32_t* const rgb[3] = {R, G, B};
    for (int row = 0; row < 3; ++row) {
        const int32_t* k = m_matrix[row];
        const int32_t gain = m_gain[row];
        int32_t* o = rgb[row];
        for (int t = 0; t < count; ++t) {
            // A coefficient of 1024 and a gain of 256 are unity: an input of 1000 gives 8000 here,
            // then 1000 after each of the two rounding shifts.
            const int32_t s = MatrixTerm(k[0], in1[t]) + MatrixTerm(k[1], in2[t]) + MatrixTerm(k[2], in3[t]) +
                              (in4 ? MatrixTerm(k[3], in4[t]) : MatrixTerm(k[3], 0));
            const int32_t m = Clip((s + 4) >> 3, -2048, 4092);
            int32_t v = Clip((Mul(m, gain) + 128) >> 8, -2048, 4092);
            if (v > m_white) v = m_white;
            o[t] = m_gamma(v);
        }
    }

    // 4. suppression level from the flags and the edge level
    for (int t = 0; t < count; ++t) {
        const int32_t a = aperture[t];
        int32_t f = 0;
        if (m_edgeFlagOn) {
            // Shifting before taking the magnitude treats the signs differently: 7 becomes 0 but
            // -1 becomes 1.
            const int32_t a3 = a >> 3;
            if (Min(a3 < 0 ? -a3 : a3, 255) > m_T2) f = 1;
        }
        if (m_levelFlagOn) {
            const int32_t v1 = in1[t] >> 2, v2 = in2[t] >> 2, v3 = in3[t] >> 2, v4 = in4 ? in4[t] >> 2 : 0;
            if ((v1 < 0 ? 0 : v1) > m_T1 || (v2 < 0 ? 0 : v2) > m_T1 || (v3 < 0 ? 0 : v3) > m_T1 ||
                (v4 < 0 ? 0 : v4) > m_T1)
                f = 1;
        }
        // The newest flag enters at bit 0, so bit 7 is seven clocks old and the windows also see
        // flags raised after the sample.
        m_flagHistory = (m_flagHistory << 1) | uint32_t(f);
        const int q = ((m_flagHistory & m_mask0) ? 1 : 0) | ((m_flagHistory & m_mask1) ? 2 : 0) |
                      ((m_flagHistory & m_mask2) ? 4 : 0);
        edge[t] = m_edgeSuppress ? in.c1[6][t] : 0;
        m_level[t] = Max(edge[t - 7], kSuppressionLevel[q]);
    }

    // 5-6. luma sources and luma
    for (int t = 0; t < count; ++t) {
        int32_t L1 = 0, L2 = 0;
        if (m_usesSources) {
            int32_t src1 = 0;
            const int32_t x = in.gip[0][t], y = in.gip[1][t], z = in.gip[2][t];
            switch (m_gipSource) {
            case 1: src1 = in.c1[4][t]; break;
            case 2: src1 = (5 * x + 6 * y + 5 * z + 8) >> 4; break;
            case 3: src1 = (2 * x + y + z + 2) >> 2; break;
            case 4: src1 = (x + 2 * y + z + 2) >> 2; break;
            case 5: src1 = x; break;
            case 6: src1 = y; break;
            case 7: src1 = z; break;
            default: break;
            }
            int32_t src2 = 0;
            const int32_t d1 = in.c1[0][t], d2 = in.c1[1][t], d3 = in.c1[2][t], d4 = in.c1[3][t];
            switch (m_c1Source) {
            // The 14-bit mask drops the sign: a half-sum of -2 becomes 16382 and src2 8191. Case 3
            // does the same, case 2 keeps the sign.
            case 1: src2 = ((((d1 + d2 + d3 + d4) >> 1) & 0x3FFF) + 1) >> 1; break;
            case 2: src2 = (((5 * d3 + 3 * d4 + 5 * d1 + 3 * d2) >> 3) + 1) >> 1; break;
            case 3: src2 = ((((4 * d1 + 2 * d3 + d2 + d4) >> 2) & 0x3FFF) + 1) >> 1; break;
            case 4: case 6: src2 = (d2 + d4 + 1) >> 1; break;
            case 5: src2 = d1; break;
            case 7: src2 = d3; break;
            default: break;
            }
            L1 = m_lumaSource(src1);
            L2 = m_lumaSource(src2);
        }
        // Weights that add up to 64 give unity gain; each product is rounded down by itself before
        // the sum.
        const int32_t Y =
            Clip(((((Mul(R[t], m_wR) >> 3) + (Mul(G[t], m_wG) >> 3) + (Mul(B[t], m_wB) >> 3)) >> 2) + 1) >> 1,
                 -2048, 2047);
        int32_t Ln = 0;
        switch (m_lumaMode) {
        case 0: Ln = Y; break;
        case 1: Ln = Clip(Y - L2 + L1, -2048, 2047); break;
        case 2: Ln = L1; break;
        case 3: Ln = L2; break;
        default: break;
        }
        ln[t] = Ln;
    }

    // 7-10. aperture, luma curve, tone, luma byte
    for (int t = 0; t < count; ++t) {
        const int32_t a = aperture[t];
        // What passes the dead zone is reduced by its width, so there is no jump at the edge: with
        // 40, an aperture of 40 gives 0 and 50 gives 10.
        if ((a < 0 ? -a : a) < m_coring) cored[t] = 0;
        else cored[t] = a >= 0 ? a - m_coring : a + m_coring;
        // Weights 1, 2, 1 around t - 1, the clock whose aperture and luma are combined below.
        int32_t m = m_noLevelSmoothing ? ln[t - 1] : (((ln[t - 2] + ln[t]) >> 1) + ln[t - 1] + 1) >> 1;
        m >>= 2;
        int32_t gain;
        const int32_t dark = m_apDarkStart - m;
        if (dark >= 0) {
            // The 64-bit arithmetic keeps the shifted difference from overflowing before the clip.
            // m_apMin is not applied here, so dark areas can reach a gain of 0.
            gain = chip::Clip64(int64_t(m_apBase) - 2 * (int64_t(dark) << m_apDarkShift), 0, 1023);
        } else {
            const int32_t bright = Min(Max(m, 0), 511) - m_apBrightStart;
            gain = Clip(m_apBase - (bright >= 0 ? Mul(bright, m_apSlope) >> 4 : 0), 0, 1023);
            gain = Max(gain, m_apMin);
        }
        // A gain of 512 is unity: 100 gives 200 after the first shift and 100 after the second.
        int32_t e = Clip(((Mul(gain, cored[t - 1]) >> 8) + 1) >> 1, -512, 511);
        // Only the part beyond the knee is compressed: knee 80 and shift 2 turn 120 into 90, and
        // -120 into -90.
        if (e > m_apKnee) e = m_apKnee + ((e - m_apKnee) >> m_apKneeShift);
        else if (e < -m_apKnee) e = ((e + m_apKnee) >> m_apKneeShift) - m_apKnee;
        e = Scale(e, e >= 0 ? m_apPosMode : m_apNegMode);
        const int32_t sharp = Clip(m_noAperture ? ln[t - 1] : ln[t - 1] + e, -2048, 2047);

        const int32_t yc = m_lumaCurve(sharp);
        int32_t v = yc - 4 * m_pivot;
        // Wraps to 12 bits without restoring the sign, so -2049 becomes 2047.
        if (v < -2048) v &= 0xFFF;
        // With a tone gain of 128 and no offset the curve value returns: 1000 and pivot 128 give
        // 488, then 976 + 1024 + 1, halved to 1000.
        v = Clip(((Mul(v, m_toneGain) >> 6) + (m_pivot + m_toneOffset) * 8 + 1) >> 1, 0, 2047);
        const int32_t d = v - m_kneePoint;
        const int32_t dd = d < 0 ? d * 16 : Mul(d, m_kneeSlope);
        v = Clip((((dd >> 3) + 1) >> 1) + m_kneePoint, 0, 1020);
        if (m_posterise) v &= ~127;
        // Inverting comes before the limits, so they bound the inverted luma.
        if (m_invert) v ^= 0x3FF;
        luma10[t] = Clip(v, m_lumaLower, m_lumaUpper);
        const int32_t b = ((luma10[t - m_lumaDelay] >> 1) + 1) >> 1;
        // Needed because rounding can overflow the byte: 1023 gives 511, then 256.
        lumaByte[t] = b > 255 ? 255 : b;
    }

    // 11. chroma suppression factor, through its ring of 8
    for (int t = 0; t < count; ++t) {
        sum[t] = m_filterMode == 3 ? 2 * ln[t - 1] : ln[t - 1] + ln[t];
        int32_t f = 255;
        if (m_suppressOn) {
            // For steady luma this is four times the luma: 500 gives sums of 1000 and a result of
            // 2000. With a bright start of 1600 and shift 3, b is 50 and fb 205.
            const int32_t smoothed = (sum[t - 1] + 2 * sum[t - 2] + sum[t - 3] + 1) >> 1;
            const int32_t b = m_brightShift < 0 ? 0 : Max(smoothed - m_brightStart, 0) >> m_brightShift;
            const int32_t fb = Clip(255 - b, 0, 255);
            const int32_t dk = Max(m_darkEnd - smoothed, 0);
            const int32_t fd = chip::Clip64(255 - (int64_t(dk) * m_darkSlope >> 3), 0, 255);
            f = Min(fb, fd);
        }
        factor[t] = f;
        // Delayed by seven clocks like the samples that DiffPath reads.
        m_factorNow[t] = factor[t - 7];
    }

    // 12. colour differences
    for (int t = 0; t < count; ++t) {
        const int32_t g2 = (Knee(G[t]) + 1) >> 1;
        // Both sides are halved before subtracting, so equal R, G and B give exactly zero.
        cr[t] = ((Knee(R[t]) + 1) >> 1) - g2;
        cb[t] = ((Knee(B[t]) + 1) >> 1) - g2;
    }

    // 13. suppression and filters
    DiffPath(m_cr, m_crX, m_crS1, m_crS2, m_level, m_factorNow, count, crOut);
    DiffPath(m_cb, m_cbX, m_cbS1, m_cbS2, m_level, m_factorNow, count, cbOut);

    // 14-16. hue, saturation, offset and the output word
    const int32_t* phase = in.phase;
    for (int t = 0; t < count; ++t) {
        const int32_t p = phase[t];
        const int32_t ct = p == 0 ? cbOut[t - 2] : crOut[t - 1];
        c[t] = ct;
        const int32_t coef = m_hue[(p != 0 ? 2 : 0) + (ct < 0 ? 1 : 0)];
        hueTerm[t] = Clip(Mul(ct, coef) >> 6, -4096, 4095);
        // With a phase that alternates every clock, the other phase outputs Cb and phase 0 Cr.
        // Both base and hueTerm[t - 2] then stem from clock t - 3 at the other phase and from t -
        // 4 + 1 for the following phase 0, so a Cb and Cr pair belongs to one photosite.
        const int32_t base = p != 0 ? c[t - 1] : c[t - 3];
        const int32_t mix = (2 * base + hueTerm[t - 2] + 1) >> 1;
        const int32_t g = m_chromaGain[(p != 0 ? 2 : 0) + (mix < 0 ? 1 : 0)];
        // The limit of 508 becomes 127 after the two halvings below, so the value fits a signed
        // byte; an offset of 1 moves the output byte by one.
        const int32_t v = chip::Clip64((((int64_t(mix) * g >> 6) + 1) >> 1) + 4 * (p != 0 ? m_offsetCb : m_offsetCr),
                                       -508, 508);
        const int32_t chroma = ((((v >> 1) + 1) >> 1) & 255) ^ m_chromaXor;
        // Nine clocks is the deepest look-back in this stage, so kHistory must be at least 9.
        out[t] = (lumaByte[t - 9] << 8) | chroma;
    }

    // A track left out would show the next run wrong earlier values. m_level and m_factorNow are
    // read only at the current clock and need no history.
    Track* const tracks[] = {&m_R, &m_G, &m_B, &m_edge, &m_ln, &m_cored, &m_luma10, &m_lumaByte,
                             &m_sum, &m_factor, &m_cr, &m_cb, &m_crX, &m_cbX, &m_crS1, &m_cbS1,
                             &m_crS2, &m_cbS2, &m_crOut, &m_cbOut, &m_c, &m_hueTerm};
    for (Track* track : tracks) track->Keep(count);
}

} // namespace voxa_tavik
