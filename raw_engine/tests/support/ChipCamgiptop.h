// camgiptop: the gradient-directed interpolation stage used when register 152
// is 0. Horizontal and vertical gradients give a blend weight through a
// reciprocal table; horizontal and vertical colour estimates, limited to the
// local range of the neighbouring photosites, are blended and a detail
// (sharpening) signal is added. Outputs gipOut1..4 and gipValid.
//
// This clocked form is the reference model of the tests: the Renderer runs
// the stage as camgiptopLine, which must give these outputs clock for clock.
#pragma once

#include "ChipCircuit.h"

namespace voxa_tavik {

class camgiptop final : public TCircuit {
public:
    camgiptop(const AsicReg& reg, ChipSignals* sig);

    // Reciprocal D(n): 0 for n = 0, 8191 for 1, the nearest integer to
    // 8192 / n (halves up) for 2..4095, 0 from 4096 on.
    static int32_t Reciprocal(int32_t n);
    // Edge weighting W(x, f) of the high-pass signals.
    static int32_t EdgeWeight(int32_t x, int32_t f) {
        return chip::R(((f & 1) ? x >> 1 : 0) + ((f & 2) ? x : 0)) + ((f & 4) ? x : 0) +
               ((f & 8) ? 2 * x : 0);
    }
    // Magnitude of a gradient: values below -4095 count as 4095.
    static int32_t GradientMagnitude(int32_t x) {
        return x < -4095 ? 4095 : (x < 0 ? -x : x);
    }

    void Clock() override;

private:
    static int32_t SlopeLevel(int32_t a, int32_t mode) {
        switch (mode) {
        case 0: return a >> 1;
        case 2: return a + (a >> 1);
        case 3: return 2 * a;
        default: return a;
        }
    }
    static int32_t SlopeDetail(int32_t a, int32_t mode) {
        switch (mode) {
        case 1: return chip::R((a >> 1) + a);
        case 2: return a >> 1;
        case 3: return a >> 2;
        default: return a;
        }
    }
    // Second smallest and second largest of four values.
    static void Middle(int32_t a, int32_t b, int32_t c, int32_t d, int32_t& lo, int32_t& hi) {
        using chip::Max;
        using chip::Min;
        const int32_t l1 = Min(a, b), h1 = Max(a, b), l2 = Min(c, d), h2 = Max(c, d);
        lo = Min(Max(l1, l2), Min(h1, h2));
        hi = Max(Max(l1, l2), Min(h1, h2));
    }
    int32_t Limit(int32_t m, int32_t K, int32_t G) const {
        if (m_noLimiter) return m;
        const int32_t f = chip::R(K), g = chip::R(G);
        const int32_t am = Abs(m), af = Abs(f), ag = Abs(g);
        const int k = (am < ag ? 4 : 0) + (af < am ? 2 : 0) + (ag < af ? 1 : 0);
        int32_t sel = m;
        if (k == 1 || k == 3) sel = g;
        else if (k == 2 || k == 6) sel = f;
        if (!m_keepSign && ((m < 0) != (sel < 0))) return m >> m_signShift;
        return sel;
    }
    static int32_t Abs(int32_t x) { return x < 0 ? -x : x; }

    ChipSignals* m_sig;

    // registers
    int32_t m_stageMask, m_apertureMask, m_detailMask;
    int32_t m_r418, m_r88, m_r116, m_r118, m_r84;
    int32_t m_brightStart, m_brightMode, m_darkStart, m_darkMode, m_levelBase;
    int32_t m_w388, m_w390, m_w392, m_w394;
    int32_t m_r416;
    int32_t m_coring, m_knee, m_kneeShift, m_posMode, m_negMode;
    int32_t m_thrH, m_thrV, m_gradOffset;
    int32_t m_centre, m_slope, m_weightOffset;
    int32_t m_noLimits, m_r112, m_r114, m_r86;
    bool m_noLimiter, m_keepSign;
    int m_signShift;
    int32_t m_offset;
    int32_t m_recip[4096];

    // state
    uint32_t m_rowHistory = 0, m_validHistory = 0;
    chip::Shift<4> m_l;
    int32_t m_gain = 0;       // level gain of the previous clock
    chip::Shift<6> m_u;
    chip::Shift<4> m_w;
    int32_t m_vertical = 0;   // vertical detail contribution of the previous clock
    chip::Ring<12> m_out4;
    int32_t m_detail = 0;     // detail of the previous clock
    chip::Shift<6> m_x;       // first estimate: ring of 3 and four-deep register
    chip::Shift<5> m_y;
    int32_t m_dv = 0;         // vertical source of the previous clock
    chip::Shift<1> m_t2, m_t6;
    chip::Shift<4> m_t3, m_t4, m_t5;
    int32_t m_lo1 = 0, m_hi1 = 0, m_lo2 = 0, m_hi2 = 0;  // previous clock's limits
    int32_t m_same = 0, m_other = 0;                    // held one clock
    chip::Shift<2> m_d;
    chip::Ring<3> m_ringV, m_ringW, m_ringG1, m_ringK1, m_ringG2, m_ringK2;
    chip::Ring<4> m_ringE;
    chip::Ring<11> m_out1, m_out2, m_out3;
};


inline void camgiptop::Clock() {
    using chip::Clip;
    using chip::Max;
    using chip::Min;
    using chip::Mul;
    using chip::R;
    ChipSignals* s = m_sig;
    // 1. masks and histories
    const int32_t t1 = s->tap[1] & m_stageMask, t2 = s->tap[2] & m_stageMask;
    const int32_t t3 = s->tap[3] & m_stageMask, t4 = s->tap[4] & m_stageMask;
    const int32_t t5 = s->tap[5] & m_stageMask, t6 = s->tap[6] & m_stageMask;
    const int32_t t7 = s->tap[7] & m_stageMask;
    m_rowHistory = (m_rowHistory << 1) | uint32_t(s->dlRowPhase);
    m_validHistory = (m_validHistory << 1) | uint32_t(s->dlValid);
    s->gipValid = int32_t((m_validHistory >> 14) & 1u);
    const int32_t c = s->dlColumnPhase != 0 ? 1 : 0;
    const int32_t r1 = int32_t((m_rowHistory >> 1) & 1u), r2 = int32_t((m_rowHistory >> 2) & 1u);
    const int32_t r3 = int32_t((m_rowHistory >> 3) & 1u), r4 = int32_t((m_rowHistory >> 4) & 1u);

    // 2.
    const int32_t q = c ^ r1;
    const int32_t p = c ^ s->dlRowPhase;
    const int32_t sm = R(((t2 + t6) >> 1) + 3 * t4);

    // 3. vertical high-pass
    int32_t v, vert2;
    if (p == 1) {
        v = t3 + t5 - t1 - t7;
        vert2 = 0;
    } else {
        v = 2 * t4 - t2 - t6;
        vert2 = R(v);
    }

    // 4. level and level gain
    m_l.Push(q ? R((t3 + t5) >> 1) : R((((t2 + t6) >> 1) + 3 * t4) >> 2));
    int32_t L = R((m_l.At(3) + m_l.At(1) + ((((m_l.At(0) + m_l.At(4)) >> 1) + 3 * m_l.At(2)) >> 1)) >> 2);
    if (L > 511) L = 511;
    const int32_t bright = SlopeLevel(Max(L - m_brightStart, 0), m_brightMode);
    const int32_t dark = SlopeLevel(Max(m_darkStart - L, 0), m_darkMode);
    const int32_t gain = Clip(R(bright + m_levelBase - dark), 0, 255);

    // 5. aperture and detail signal
    m_u.Push(q ? t3 + t5 : (m_r418 == 1 ? sm : 2 * t4));
    const chip::Shift<6>& u = m_u;
    const int32_t H1 = Clip(R((u.At(2) + 2 * u.At(3) + u.At(4) - u.At(0) - u.At(1) - u.At(5) - u.At(6)) >> 2),
                            -4096, 4095);
    const int32_t H2 = Clip(R((2 * u.At(3) - u.At(1) - u.At(5)) >> 1), -4096, 4095);
    const int32_t e = EdgeWeight(H2, m_w388) + EdgeWeight(H1, m_w390);
    m_w.Push(EdgeWeight(vert2, m_w392) + EdgeWeight(R(v), m_w394));
    const chip::Shift<4>& w = m_w;
    const int32_t cw = m_r416 == 1 ? R(((w.At(0) + w.At(4)) >> 1) + 3 * w.At(2)) : 2 * w.At(2);
    const int32_t vertical = m_vertical;
    m_vertical = R(((w.At(1) + w.At(3)) >> 1) + (cw >> 1));
    const int32_t z = Clip(e + vertical, -8192, 8191);

    // 6.
    s->gipOut4 = m_out4.Step(Clip(z, -4096, 4095) & m_apertureMask);

    // 7. detail, used in the next clock
    const int32_t detail = m_detail;
    if (m_detailMask == 0) {
        m_detail = 0;
    } else {
        int32_t y = Clip(R(Mul(Clip(z, -2048, 2047), m_gain) >> 6), -512, 511);
        if (Abs(y) < m_coring) y = 0;
        else y = y >= 0 ? y - m_coring : y + m_coring;
        if (y > m_knee) y = m_knee + ((y - m_knee) >> m_kneeShift);
        else if (y < -m_knee) y = ((y + m_knee) >> m_kneeShift) - m_knee;
        y = SlopeDetail(y, y >= 0 ? m_posMode : m_negMode);
        m_detail = y & m_detailMask;
    }
    m_gain = gain;

    // 8. direction weight
    m_x.Push((q && m_r84 != 1) ? t3 + t5 : (m_r88 == 1 ? sm : 2 * t4));
    const int32_t dh = (((2 * m_x.At(4) - m_x.At(2) - m_x.At(6)) >> 1) + 1) >> 1;
    m_y.Push(R(2 * t4 - t2 - t6));
    const chip::Shift<5>& y = m_y;
    int32_t vsrc;
    if (c != r4)
        vsrc = m_r86 == 1 ? R((((y.At(1) + y.At(5)) >> 1) + 3 * y.At(3)) >> 1) : y.At(3);
    else
        vsrc = (y.At(4) + y.At(2) + 1) >> 1;
    const int32_t dv = m_dv;
    m_dv = vsrc;
    const int32_t gh = Min(R(Max(GradientMagnitude(dh) - m_thrH, 0) + m_gradOffset), 2047);
    const int32_t gv = Min(R(Max(GradientMagnitude(dv) - m_thrV, 0) + m_gradOffset), 2047);
    int32_t wt;
    if (gh + gv == 0) {
        wt = 128;
    } else {
        wt = R(Mul(gh, m_recip[(gh + gv) & 4095]) >> 4);
        if (wt > 255) wt = 255;
    }
    // 64-bit: 16-bit centre and slope registers take the product past 32 bits.
    const int32_t wp =
        chip::Clip64(R((int64_t(wt) - m_centre) * m_slope >> 4) + m_weightOffset, 0, 255);

    // 9. local limits (doubled second smallest / second largest)
    m_t2.Push(t2);
    m_t3.Push(t3);
    m_t4.Push(t4);
    m_t5.Push(t5);
    m_t6.Push(t6);
    int32_t lo1, hi1, lo2, hi2;
    if (q == 0) Middle(m_t3.At(1), t4, m_t4.At(2), m_t5.At(1), lo1, hi1);
    else Middle(m_t2.At(1), t3, m_t3.At(2), m_t4.At(1), lo1, hi1);
    Middle(m_t4.At(1), t5, m_t5.At(2), m_t6.At(1), lo2, hi2);
    lo1 *= 2; hi1 *= 2; lo2 *= 2; hi2 *= 2;

    // 10. estimates
    const chip::Shift<4>* tk[3] = {&m_t3, &m_t4, &m_t5};
    int32_t A[3], B[3], S[3];
    for (int k = 0; k < 3; ++k) {
        const chip::Shift<4>& h = *tk[k];
        const int32_t smooth = R(((h.At(0) + h.At(4)) >> 1) + 3 * h.At(2));
        A[k] = m_r114 == 1 ? smooth : 2 * h.At(2);
        B[k] = m_r112 == 1 ? smooth : 2 * h.At(2);
        S[k] = h.At(1) + h.At(3);
    }
    const int32_t sel = c ^ r3;
    int32_t H, V, P3, Q3, P5, Q5;
    if (sel) {
        H = A[1]; V = S[1]; P3 = S[0]; Q3 = B[0]; P5 = S[2]; Q5 = B[2];
    } else {
        H = S[1]; V = B[1]; P3 = A[0]; Q3 = S[0]; P5 = A[2]; Q5 = S[2];
    }
    if (m_noLimits != 1) {
        if (c == r2) {
            Q3 = Clip(Q3, m_lo1, m_hi1);
            Q5 = Clip(Q5, m_lo2, m_hi2);
        } else {
            V = Clip(V, m_lo1, m_hi1);
        }
    }
    const int32_t D1 = H - V, D2 = R(P5 + P3 - Q5 - Q3);
    const int32_t K1 = r3 ? D1 : D2, K2 = r3 ? D2 : D1;
    m_lo1 = lo1; m_hi1 = hi1; m_lo2 = lo2; m_hi2 = hi2;

    // 11. same-row value and colour differences
    int32_t E = m_same;
    m_same = q ? t3 + t5 : (m_r116 == 1 ? sm : 2 * t4);
    if (q == 0 && m_noLimits != 1) E = Clip(E, lo1, hi1);
    const int32_t d = m_other - E;
    m_other = q ? (m_r118 == 1 ? sm : 2 * t4) : t3 + t5;
    m_d.Push(d);
    int32_t G1, G2;
    if (c == 1) {
        G1 = R(m_d.At(2) + d);
        G2 = m_d.At(1);
    } else {
        G1 = m_d.At(1);
        G2 = R(m_d.At(2) + d);
    }

    // 12. blend, inputs two clocks late (E three)
    const int32_t Vb = m_ringV.Step(V), wb = m_ringW.Step(wp);
    const int32_t G1b = m_ringG1.Step(G1), K1b = m_ringK1.Step(K1);
    const int32_t G2b = m_ringG2.Step(G2), K2b = m_ringK2.Step(K2);
    const int32_t Eb = m_ringE.Step(E);
    const int32_t base = R((Mul(Eb - Vb, wb) >> 8) + Vb) - m_offset;
    int32_t cd1 = R((Mul(G1b - K1b, wb) >> 8) + K1b);
    int32_t cd2 = R((Mul(G2b - K2b, wb) >> 8) + K2b);

    // 13. limiter
    cd1 = Limit(cd1, K1b, G1b);
    cd2 = Limit(cd2, K2b, G2b);

    // 14. outputs
    s->gipOut2 = m_out1.Step(Clip(base + detail, -4096, 4095));
    s->gipOut3 = m_out2.Step(Clip(cd1 + base + detail, -4096, 4095));
    s->gipOut1 = m_out3.Step(Clip(cd2 + base + detail, -4096, 4095));
}

} // namespace voxa_tavik
