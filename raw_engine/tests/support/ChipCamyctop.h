// camyctop: the colour and luma stage, last stage of the chip model. Colour
// matrix, R/G/B gains and gamma; luma from RGB or the luma sources, aperture
// (sharpening), luma curve and tone controls; colour differences with knee,
// dark/bright/edge suppression, filters, hue and saturation. One output word
// per clock: luma byte << 8 | chroma byte (Cb and Cr alternate by column).
//
// This clocked form is the reference model of the tests: the Renderer runs
// the stage as camyctopLine, which must give these words clock for clock.
#pragma once

#include "ChipCircuit.h"
#include "ChipCurves.h"

namespace voxa_tavik {

class camyctop final : public TCircuit {
public:
    // Copies its registers and curve blocks 3, 5 and 6. Reads the signal
    // words in sig; writes *output, *flag (1 on phase-0 clocks) and
    // *validFlag (bit 24 of gipValid one clock earlier). flag and validFlag
    // may be null.
    camyctop(const AsicReg& reg, const uint16_t* curves, ChipSignals* sig, int32_t* output,
             int32_t* flag, int32_t* validFlag);

    void Clock() override;

    // One matrix product c x in / 128, with the multiplier's wrap: a product
    // of exactly 2^26 contributes -2^19.
    static int32_t MatrixTerm(int32_t c, int32_t in) {
        const int32_t p = chip::Mul(c, in);
        return p == (1 << 26) ? -(1 << 19) : p >> 7;
    }

private:
    static int32_t Slope(int32_t d, int32_t mode) {
        switch (mode) {
        case 0: return 2 * d;
        case 1: return d + (d >> 1);
        case 3: return d >> 1;
        default: return d;
        }
    }
    static int32_t Scale(int32_t e, int32_t mode) {
        switch (mode) {
        case 1: return ((e >> 1) + e + 1) >> 1;
        case 2: return e >> 1;
        case 3: return e >> 2;
        default: return e;
        }
    }
    int32_t Knee(int32_t v) const {
        if (v < m_kneeLow) return 2 * m_kneeLow + Slope(v - m_kneeLow, m_kneeLowMode);
        const int32_t d = v - m_kneeHigh;
        return 2 * m_kneeHigh + (d <= 0 ? 2 * d : Slope(d, m_kneeHighMode));
    }

    // Colour-difference path of one of CR and CB: ring of 8, suppression,
    // the three filters and the factor.
    struct Diff {
        chip::Ring<8> ring;
        int32_t x1 = 0;           // x(t - 1)
        int32_t s1a = 0, s1b = 0; // s1(t - 1), s1(t - 2)
        int32_t s2a = 0, s2b = 0; // s2(t - 1), s2(t - 2)
    };
    int32_t StepDiff(Diff& d, int32_t in, int level, int32_t factor) const {
        int32_t x = d.ring.Step(in);
        if (level == 1) x >>= 1;
        else if (level == 2) x >>= 2;
        else if (level >= 3) x = 0;
        x = chip::Clip(x, -2048, 2047);
        const int32_t s1 = m_f1 ? x + d.x1 : 2 * d.x1;
        const int32_t s2 = m_f2 ? d.s1b + 2 * d.s1a + s1 : 4 * d.s1a;
        const int32_t s3 = m_f3 ? (3 * s2 + 2 * d.s2a + 3 * d.s2b) >> 3 : d.s2a;
        d.x1 = x;
        d.s1b = d.s1a;
        d.s1a = s1;
        d.s2b = d.s2a;
        d.s2a = s2;
        return ((chip::Mul(s3, factor) >> 10) + 1) >> 1;
    }

    ChipSignals* m_sig;
    int32_t* m_pOutput;
    int32_t* m_pFlag;
    int32_t* m_pValidFlag;

    // registers
    bool m_c1Path;
    int32_t m_matrix[3][4];
    int32_t m_gain[3];
    int32_t m_white;
    bool m_apertureFromC1;
    int32_t m_gipSource, m_c1Source;
    int32_t m_wR, m_wG, m_wB;
    int32_t m_lumaMode;
    bool m_usesSources;  // luma mode 1, 2 or 3
    bool m_noAperture;
    bool m_levelFlagOn, m_edgeFlagOn;
    int32_t m_T1, m_T2;
    uint32_t m_mask0, m_mask1, m_mask2;
    bool m_edgeSuppress;
    int32_t m_coring;
    bool m_noLevelSmoothing;
    int32_t m_apBase, m_apSlope, m_apBrightStart, m_apMin;
    int m_apDarkShift;
    int32_t m_apDarkStart;
    int32_t m_apKnee;
    int m_apKneeShift;
    int32_t m_apPosMode, m_apNegMode;
    int32_t m_pivot, m_toneGain, m_toneOffset;
    int32_t m_kneePoint, m_kneeSlope;
    bool m_posterise, m_invert;
    int32_t m_lumaUpper, m_lumaLower;
    int m_lumaDelay;
    int32_t m_kneeHigh, m_kneeHighMode, m_kneeLow, m_kneeLowMode;
    int32_t m_filterMode;
    bool m_f1, m_f2, m_f3;
    bool m_suppressOn;
    int32_t m_brightStart;
    int m_brightShift;  // -1: no bright part
    int32_t m_darkEnd, m_darkSlope;
    int32_t m_hue[4];   // 62, 66, 64, 68
    int32_t m_chromaGain[4];  // 72, 76, 70, 74
    int32_t m_offsetCb, m_offsetCr;
    int32_t m_chromaXor;

    Curve97Table m_gamma;
    Curve97Table m_lumaSource;
    LumaCurveTable m_lumaCurve;

    // state
    uint32_t m_flagHistory = 0;
    chip::Ring<8> m_levelRing;
    int32_t m_ln1 = 0, m_ln2 = 0;  // Ln(t - 1), Ln(t - 2)
    int32_t m_apPrev = 0;          // cored aperture of the previous clock
    chip::Shift<4> m_luma;         // 10-bit luma
    chip::Ring<10> m_lumaRing;
    int32_t m_s1 = 0, m_s2 = 0, m_s3 = 0;  // suppression sum s(t - 1..3)
    chip::Ring<8> m_factorRing;
    Diff m_cr, m_cb;
    int32_t m_crHeld = 0;
    chip::Ring<3> m_cbRing;
    int32_t m_cPrev = 0;
    chip::Ring<3> m_cRing;
    chip::Ring<3> m_hueRing;
    int32_t m_validPrev = 0;
};

inline void camyctop::Clock() {
    using chip::Clip;
    using chip::Max;
    using chip::Min;
    using chip::Mul;
    const ChipSignals* s = m_sig;
    int32_t in[4];
    if (m_c1Path) {
        in[0] = s->c1Out1; in[1] = s->c1Out2; in[2] = s->c1Out3; in[3] = s->c1Out4;
    } else {
        in[0] = s->gipOut1; in[1] = s->gipOut2; in[2] = s->gipOut3; in[3] = 0;
    }

    // 1-3. matrix, gains, gamma
    int32_t rgb[3];
    for (int row = 0; row < 3; ++row) {
        const int32_t* c = m_matrix[row];
        const int32_t sum = MatrixTerm(c[0], in[0]) + MatrixTerm(c[1], in[1]) +
                            MatrixTerm(c[2], in[2]) + MatrixTerm(c[3], in[3]);
        const int32_t m = Clip((sum + 4) >> 3, -2048, 4092);
        int32_t v = Clip((Mul(m, m_gain[row]) + 128) >> 8, -2048, 4092);
        if (v > m_white) v = m_white;
        rgb[row] = m_gamma(v);
    }
    const int32_t R = rgb[0], G = rgb[1], B = rgb[2];

    // 4. suppression level from the flags and the edge level
    const int32_t a = m_apertureFromC1 ? s->c1Out6 : s->gipOut4;
    int32_t f = 0;
    if (m_edgeFlagOn) {
        const int32_t a3 = a >> 3;
        if (Min(a3 < 0 ? -a3 : a3, 255) > m_T2) f = 1;
    }
    if (m_levelFlagOn) {
        for (int k = 0; k < 4; ++k) {
            const int32_t v = in[k] >> 2;
            if ((v < 0 ? 0 : v) > m_T1) f = 1;
        }
    }
    m_flagHistory = (m_flagHistory << 1) | uint32_t(f);
    const int q = ((m_flagHistory & m_mask0) ? 1 : 0) | ((m_flagHistory & m_mask1) ? 2 : 0) |
                  ((m_flagHistory & m_mask2) ? 4 : 0);
    static const int32_t kLevel[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    const int32_t level = Max(m_levelRing.Step(m_edgeSuppress ? s->c1Out7 : 0), kLevel[q]);

    // 5. luma sources (only luma modes 1..3 read them)
    int32_t L1 = 0, L2 = 0;
    if (m_usesSources) {
        int32_t src1 = 0;
        {
            const int32_t x = s->gipOut1, y = s->gipOut2, z = s->gipOut3;
            switch (m_gipSource) {
            case 1: src1 = s->c1Out5; break;
            case 2: src1 = (5 * x + 6 * y + 5 * z + 8) >> 4; break;
            case 3: src1 = (2 * x + y + z + 2) >> 2; break;
            case 4: src1 = (x + 2 * y + z + 2) >> 2; break;
            case 5: src1 = x; break;
            case 6: src1 = y; break;
            case 7: src1 = z; break;
            default: break;
            }
        }
        int32_t src2 = 0;
        {
            const int32_t d1 = s->c1Out1, d2 = s->c1Out2, d3 = s->c1Out3, d4 = s->c1Out4;
            switch (m_c1Source) {
            case 1: src2 = ((((d1 + d2 + d3 + d4) >> 1) & 0x3FFF) + 1) >> 1; break;
            case 2: src2 = (((5 * d3 + 3 * d4 + 5 * d1 + 3 * d2) >> 3) + 1) >> 1; break;
            case 3: src2 = ((((4 * d1 + 2 * d3 + d2 + d4) >> 2) & 0x3FFF) + 1) >> 1; break;
            case 4: case 6: src2 = (d2 + d4 + 1) >> 1; break;
            case 5: src2 = d1; break;
            case 7: src2 = d3; break;
            default: break;
            }
        }
        L1 = m_lumaSource(src1);
        L2 = m_lumaSource(src2);
    }

    // 6. luma
    const int32_t Y = Clip(((((Mul(R, m_wR) >> 3) + (Mul(G, m_wG) >> 3) + (Mul(B, m_wB) >> 3)) >> 2) + 1) >> 1,
                           -2048, 2047);
    int32_t Ln = 0;
    switch (m_lumaMode) {
    case 0: Ln = Y; break;
    case 1: Ln = Clip(Y - L2 + L1, -2048, 2047); break;
    case 2: Ln = L1; break;
    case 3: Ln = L2; break;
    default: break;
    }

    // 7. aperture
    int32_t cored;
    if ((a < 0 ? -a : a) < m_coring) cored = 0;
    else cored = a >= 0 ? a - m_coring : a + m_coring;
    int32_t m = m_noLevelSmoothing ? m_ln1 : (((m_ln2 + Ln) >> 1) + m_ln1 + 1) >> 1;
    m >>= 2;
    int32_t gain;
    const int32_t dark = m_apDarkStart - m;
    if (dark >= 0) {
        // In 64 bits: a dark shift register beyond its 2 bits (up to 31 here)
        // drives the gain to 0 instead of wrapping back to the base gain.
        gain = chip::Clip64(int64_t(m_apBase) - 2 * (int64_t(dark) << m_apDarkShift), 0, 1023);
    } else {
        const int32_t bright = Min(Max(m, 0), 511) - m_apBrightStart;
        gain = Clip(m_apBase - (bright >= 0 ? Mul(bright, m_apSlope) >> 4 : 0), 0, 1023);
        gain = Max(gain, m_apMin);
    }
    int32_t e = Clip(((Mul(gain, m_apPrev) >> 8) + 1) >> 1, -512, 511);
    m_apPrev = cored;
    if (e > m_apKnee) e = m_apKnee + ((e - m_apKnee) >> m_apKneeShift);
    else if (e < -m_apKnee) e = ((e + m_apKnee) >> m_apKneeShift) - m_apKnee;
    e = Scale(e, e >= 0 ? m_apPosMode : m_apNegMode);
    const int32_t sharp = Clip(m_noAperture ? m_ln1 : m_ln1 + e, -2048, 2047);

    // 8. luma curve
    const int32_t yc = m_lumaCurve(sharp);

    // 9. tone
    int32_t t = yc - 4 * m_pivot;
    if (t < -2048) t &= 0xFFF;
    t = Clip(((Mul(t, m_toneGain) >> 6) + (m_pivot + m_toneOffset) * 8 + 1) >> 1, 0, 2047);
    {
        const int32_t d = t - m_kneePoint;
        const int32_t dd = d < 0 ? d * 16 : Mul(d, m_kneeSlope);
        t = Clip((((dd >> 3) + 1) >> 1) + m_kneePoint, 0, 1020);
    }
    if (m_posterise) t &= ~127;
    if (m_invert) t ^= 0x3FF;
    t = Clip(t, m_lumaLower, m_lumaUpper);

    // 10. output luma
    m_luma.Push(t);
    int32_t lumaByte = ((m_luma.At(m_lumaDelay) >> 1) + 1) >> 1;
    if (lumaByte > 255) lumaByte = 255;
    lumaByte = m_lumaRing.Step(lumaByte);

    // 11. chroma suppression factor
    {
        const int32_t sNow = m_filterMode == 3 ? 2 * m_ln1 : m_ln1 + Ln;
        const int32_t smoothed = m_suppressOn ? (m_s1 + 2 * m_s2 + m_s3 + 1) >> 1 : 0;
        m_s3 = m_s2;
        m_s2 = m_s1;
        m_s1 = sNow;
        int32_t factor = 255;
        if (m_suppressOn) {
            const int32_t b = m_brightShift < 0 ? 0 : Max(smoothed - m_brightStart, 0) >> m_brightShift;
            const int32_t fb = Clip(255 - b, 0, 255);
            const int32_t dk = Max(m_darkEnd - smoothed, 0);
            const int32_t fd = chip::Clip64(255 - (int64_t(dk) * m_darkSlope >> 3), 0, 255);
            factor = Min(fb, fd);
        }
        factor = m_factorRing.Step(factor);
        m_ln2 = m_ln1;
        m_ln1 = Ln;

        // 12. colour differences
        const int32_t g2 = (Knee(G) + 1) >> 1;
        const int32_t CR = ((Knee(R) + 1) >> 1) - g2;
        const int32_t CB = ((Knee(B) + 1) >> 1) - g2;

        // 13. suppression and filters
        const int32_t crOut = StepDiff(m_cr, CR, level, factor);
        const int32_t cbOut = StepDiff(m_cb, CB, level, factor);
        const int32_t crHeld = m_crHeld;
        m_crHeld = crOut;
        const int32_t cbLate = m_cbRing.Step(cbOut);

        // 14. hue
        const int32_t phase = s->ycColumnPhase;
        const int32_t c = phase == 0 ? cbLate : crHeld;
        const int32_t coef = m_hue[(phase != 0 ? 2 : 0) + (c < 0 ? 1 : 0)];
        const int32_t r = m_hueRing.Step(Clip(Mul(c, coef) >> 6, -4096, 4095));
        const int32_t c3 = m_cRing.Step(m_cPrev);
        const int32_t base = phase != 0 ? m_cPrev : c3;
        m_cPrev = c;
        const int32_t mix = (2 * base + r + 1) >> 1;

        // 15. saturation and offset
        const int32_t g = m_chromaGain[(phase != 0 ? 2 : 0) + (mix < 0 ? 1 : 0)];
        // The chroma gains of a developed file's other colour modes are
        // computed 32-bit numbers: the product is formed in 64 bits.
        const int32_t v = chip::Clip64((((int64_t(mix) * g >> 6) + 1) >> 1) + 4 * (phase != 0 ? m_offsetCb : m_offsetCr),
                                       -508, 508);
        const int32_t chroma = ((((v >> 1) + 1) >> 1) & 255) ^ m_chromaXor;

        // 16. outputs
        *m_pOutput = (lumaByte << 8) | chroma;
        if (m_pFlag) *m_pFlag = phase == 0 ? 1 : 0;
        if (m_pValidFlag) *m_pValidFlag = (m_validPrev >> 24) & 1;
        m_validPrev = s->gipValid;
    }
}

} // namespace voxa_tavik
