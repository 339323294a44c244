// c1top: the interpolation stage used when register 152 is non-zero. From the
// ten line taps and the phases it gives four colour values (c1Out1..4), a luma
// source (c1Out5), an aperture signal (c1Out6) and an edge-suppression level
// (c1Out7), each path with its own fixed latency.
//
// This clocked form is the reference model of the tests: the Renderer runs
// the stage as c1topLine, which must give these outputs clock for clock.
#pragma once

#include "ChipCircuit.h"

namespace voxa_tavik {

class c1top final : public TCircuit {
public:
    c1top(const AsicReg& reg, ChipSignals* sig);

    void Clock() override {
        const ChipSignals* s = m_sig;
        const int32_t* t = s->tap;
        const int32_t row = s->dlRowPhase, col = s->dlColumnPhase;
        ClockColour(t, row, col);
        ClockLuma(t, row, col);
        ClockAperture(t, row, col);
        ClockEdge(t, row, col);
    }

private:
    // One colour path (A or B) after the vertical kernel: the ring of 3 and
    // the two-deep register behind it form one history of a = R(kernel value)
    // (the ring's output is a(t - 2)); then the two smoothing steps and the
    // horizontal interpolation, whose two results go to o1 and o2.
    struct Path {
        chip::Shift<4> a;
        chip::Shift<5> a1;  // a' = result of the (5, 6, 5) step
        chip::Shift<6> a2;  // a'' = result of the (7, 2, 7) step
    };

    void StepPath(Path& p, int32_t v, int32_t& o1, int32_t& o2) const {
        using chip::R;
        p.a.Push(R(v));
        const int32_t a1 = m_smooth565
            ? R((5 * (p.a.At(4) + p.a.At(0)) + 6 * p.a.At(2)) >> 3)
            : p.a.At(2);
        p.a1.Push(a1);
        const int32_t a2 = m_smooth727
            ? R((7 * (p.a1.At(5) + p.a1.At(1)) + 2 * p.a1.At(3)) >> 3)
            : p.a1.At(3);
        p.a2.Push(a2);
        const chip::Shift<6>& h = p.a2;
        if (m_horizontalKind == 0) {
            o1 = R((h.At(1) + h.At(5) + 2 * h.At(3)) >> 1);
            o2 = R((7 * (h.At(2) + h.At(4)) + h.At(0) + h.At(6)) >> 3);
        } else {
            o1 = R((3 * h.At(2) + h.At(6) + 4 * h.At(4)) >> 2);
            o2 = R((3 * h.At(5) + h.At(1) + 4 * h.At(3)) >> 2);
        }
    }

    int32_t Finish(chip::Ring<4>& ring, int32_t v) const {
        int32_t x = ring.Step(v);
        if (x > 4092) x = 4092;
        if (x & 0x2000) x = 0;
        return x - m_offset;
    }

    void ClockColour(const int32_t* t, int32_t row, int32_t col) {
        int32_t P = 0, Q = 0;
        switch (m_kernel) {
        case 0: case 1: P = 2 * t[4]; Q = t[3] + t[5]; break;
        case 2: case 3: P = (3 * t[4] + t[6]) >> 1; Q = (t[3] + 3 * t[5]) >> 1; break;
        case 4:
            P = (t[0] + t[8] + 2 * t[4] + 2 * (t[2] + t[6])) >> 2;
            Q = (t[1] + t[3] + t[5] + t[7]) >> 1;
            break;
        case 5:
            P = (3 * (t[0] + t[8]) + 8 * (t[2] + t[6]) + 10 * t[4]) >> 4;
            Q = (5 * (t[3] + t[5]) + 3 * (t[1] + t[7])) >> 3;
            break;
        case 6: P = (t[2] + 4 * t[4] + 3 * t[6]) >> 2; Q = (t[7] + 4 * t[5] + 3 * t[3]) >> 2; break;
        case 7:
            P = (5 * t[0] + 26 * t[2] + 44 * t[4] + 38 * t[6] + 15 * t[8]) >> 6;
            Q = (15 * t[1] + 38 * t[3] + 44 * t[5] + 26 * t[7] + 5 * t[9]) >> 6;
            break;
        default: break;
        }
        const bool same = row == m_pathRow;
        // The X and Y results of the previous clock are assigned now.
        int32_t fa, sa, fb, sb;
        if (m_horizontalKind == 0) {
            if (col == m_selA) { fa = m_x1; sa = m_x2; } else { fa = m_x2; sa = m_x1; }
            if (col == m_selB) { fb = m_y1; sb = m_y2; } else { fb = m_y2; sb = m_y1; }
        } else {
            if (col == m_selA) { fa = m_x2; sa = m_x1; } else { fa = m_x1; sa = m_x2; }
            if (col == m_selB) { fb = m_y2; sb = m_y1; } else { fb = m_y1; sb = m_y2; }
        }
        StepPath(m_pathA, same ? P : Q, m_x1, m_x2);
        StepPath(m_pathB, same ? Q : P, m_y1, m_y2);
        m_sig->c1Out1 = Finish(m_ring1, fa);
        m_sig->c1Out2 = Finish(m_ring2, fb);
        m_sig->c1Out3 = Finish(m_ring3, sb);
        m_sig->c1Out4 = Finish(m_ring4, sa);
    }

    void ClockLuma(const int32_t* t, int32_t row, int32_t col) {
        using chip::Clip;
        using chip::R;
        // Diagonal modes read t3 and t6 three clocks late and t4, t5 one or
        // two clocks late; the elements run in every mode.
        const int32_t t3d = m_lumaT3.Step(t[3]);
        const int32_t t6d = m_lumaT6.Step(t[6]);
        m_lumaT4.Push(t[4]);
        m_lumaT5.Push(t[5]);
        int32_t v = 0;
        switch (m_lumaVertical) {
        case 0: v = Clip(R((9 * (t[4] + t[5]) - (t[3] + t[6])) >> 3), 0, 4092); break;
        case 1: v = Clip(R((5 * (t[4] + t[5]) - (t[3] + t[6])) >> 2), 0, 4092); break;
        case 2:
            v = Clip(R((t[1] + t[7] - 4 * (t[2] + t[6]) + 7 * (t[3] + t[5]) + 24 * t[4]) >> 4), 0, 4092);
            break;
        case 3: v = (t[4] + t[5] + 1) >> 1; break;
        case 4: v = (((t[3] + t[5]) >> 1) + t[4] + 1) >> 1; break;
        case 5: v = t[4]; break;
        default: {
            int32_t a, b, c, d;
            if ((row ^ m_diagRow) == (col ^ m_diagColumn)) {
                a = m_lumaT5.At(1); b = m_lumaT4.At(2); c = t[6]; d = t3d;
            } else {
                a = m_lumaT4.At(1); b = m_lumaT5.At(2); c = t[3]; d = t6d;
            }
            if (m_lumaVertical == 6) {
                v = Clip(R((9 * (a + b) - (c + d)) >> 3), 0, 4092);
            } else {
                const int32_t sum = m_lumaOption != 0 ? a + b : (5 * (a + b) - (c + d)) >> 2;
                v = Clip(R(sum), 0, 4092);
            }
            break;
        }
        }
        int32_t h0 = m_lumaRing.Step(v);
        if (m_lumaVertical >= 6) {
            const int32_t late = m_lumaExtra;
            m_lumaExtra = h0;
            h0 = late;
        }
        m_lumaH.Push(h0);
        const chip::Shift<6>& h = m_lumaH;
        int32_t o = 0;
        switch (m_lumaHorizontal) {
        case 0: o = Clip(R((9 * (h.At(3) + h.At(4)) - (h.At(2) + h.At(5))) >> 3), 0, 4092); break;
        case 1: o = Clip(R((5 * (h.At(3) + h.At(4)) - (h.At(2) + h.At(5))) >> 2), 0, 4092); break;
        case 2:
            o = Clip(R((h.At(0) + h.At(6) - 4 * (h.At(1) + h.At(5)) + 7 * (h.At(2) + h.At(4)) +
                        24 * h.At(3)) >> 4), 0, 4092);
            break;
        case 3: o = (h.At(3) + h.At(4) + 1) >> 1; break;
        case 4: o = (((h.At(2) + h.At(4)) >> 1) + h.At(3) + 1) >> 1; break;
        case 5: o = h.At(1); break;
        default: break;
        }
        m_sig->c1Out5 = m_lumaOutRing.Step(o - m_offset);
    }

    struct Aperture {
        int32_t kv[8];     // vertical coefficients k0..k7
        int32_t kh[8];     // horizontal coefficients c0..c7
        int32_t both;      // both halves on
        int32_t rowSel, colSel;
        int vShift, hShift;
        int32_t vLo;       // lower clip of the vertical value
        int32_t hLimit;    // symmetric clip of the horizontal value
        chip::Shift<7> v;  // v(t - n) for the eight-tap horizontal filter
    };

    // Sums and shifts in 64 bits: with 16-bit coefficient registers the
    // eight products and the shift by up to 6 pass 32 bits.
    static int32_t StepAperture(Aperture& ap, const int32_t* t, int32_t row, int32_t col) {
        auto term = [](int32_t k, int32_t x) { return int64_t(k) * x; };
        const int64_t V1 = term(ap.kv[0], t[1]) + term(ap.kv[2], t[3]) + term(ap.kv[4], t[5]) + term(ap.kv[6], t[7]);
        const int64_t V2 = term(ap.kv[1], t[2]) + term(ap.kv[3], t[4]) + term(ap.kv[5], t[6]) + term(ap.kv[7], t[8]);
        int64_t sum;
        if (ap.both) sum = V1 + V2;
        else sum = ((row ^ ap.rowSel ^ col ^ ap.colSel) == 0) ? V2 : V1;
        const int32_t v = chip::Clip64(chip::R((sum * (int64_t(1) << ap.vShift)) >> 5), ap.vLo, 4092);
        ap.v.Push(v);
        int64_t acc = 0;
        for (int n = 0; n < 8; ++n) acc += term(ap.kh[n], ap.v.At(n));
        return chip::Clip64(chip::R((acc * (int64_t(1) << ap.hShift)) >> 4), -ap.hLimit, ap.hLimit);
    }

    void ClockAperture(const int32_t* t, int32_t row, int32_t col) {
        const int32_t h1 = StepAperture(m_ap1, t, row, col);
        const int32_t h2 = StepAperture(m_ap2, t, row, col);
        const int32_t mix = chip::Clip(
            chip::R((chip::Mul(h1, m_mix1) + chip::Mul(h2, m_mix2)) >> 1), -4088, 4088);
        m_sig->c1Out6 = m_apRing.Step(mix);
    }

    static int32_t Smooth4(chip::Shift<3>& sr, int32_t x, int k) {
        sr.Push(x);
        int32_t r = chip::Clip((sr.At(0) + 3 * sr.At(1) + 3 * sr.At(2) + sr.At(3)) >> k, -256, 255);
        return r < 0 ? -r - 1 : r;
    }

    void ClockEdge(const int32_t* t, int32_t row, int32_t col) {
        using chip::Clip;
        using chip::R;
        int32_t E1 = (t[3] >> 2) * m_edgeK[0] + (t[5] >> 2) * m_edgeK[2];
        int32_t E2 = (t[4] >> 2) * m_edgeK[1] + (t[6] >> 2) * m_edgeK[3];
        if (!m_edgeBoth) {
            if ((row ^ m_edgeRow ^ col ^ m_edgeColumn) == 0) E1 = 0;
            else E2 = 0;
        }
        const int32_t e1 = Clip(R(chip::Shl(E1, 1) >> m_edgeShift1), -256, 255);
        const int32_t e2 = Clip(R(chip::Shl(E2, 1) >> m_edgeShift1), -256, 255);
        const int32_t e3 = Clip(R(((E1 + E2) * 2) >> m_edgeShift2), -256, 255);
        const int32_t f1 = Smooth4(m_e1, e1, m_edgeSmooth12);
        const int32_t f2 = Smooth4(m_e2, e2, m_edgeSmooth12);
        const int32_t f3 = Smooth4(m_e3, e3, m_edgeSmooth3);
        int level = 0;
        if (m_edgeLevels) {
            const int idx = ((f1 > m_T0 || f2 > m_T0 || f3 > m_U0) ? 4 : 0) |
                            ((f1 > m_TM || f2 > m_TM || f3 > m_UM) ? 2 : 0) |
                            ((f1 > m_T1 || f2 > m_T1 || f3 > m_U1) ? 1 : 0);
            static const int kLevel[8] = {0, 1, 2, 2, 3, 3, 3, 3};
            level = kLevel[idx];
        }
        m_sig->c1Out7 = m_edgeRing.Step(level);
    }

    ChipSignals* m_sig;

    // colour path
    int32_t m_kernel, m_pathRow;
    bool m_smooth565, m_smooth727;
    int32_t m_horizontalKind;
    int32_t m_selA, m_selB;  // column phase compared with the masked register 8
    int32_t m_offset;
    Path m_pathA, m_pathB;
    int32_t m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
    chip::Ring<4> m_ring1, m_ring2, m_ring3, m_ring4;

    // luma source
    int32_t m_lumaVertical, m_lumaOption, m_diagRow, m_diagColumn, m_lumaHorizontal;
    chip::Ring<4> m_lumaT3, m_lumaT6;
    chip::Shift<2> m_lumaT4, m_lumaT5;
    chip::Ring<4> m_lumaRing;
    int32_t m_lumaExtra = 0;
    chip::Shift<6> m_lumaH;
    chip::Ring<9> m_lumaOutRing;

    // aperture
    Aperture m_ap1, m_ap2;
    int32_t m_mix1, m_mix2;
    chip::Ring<12> m_apRing;

    // edge level
    int32_t m_edgeBoth, m_edgeRow, m_edgeColumn;
    int32_t m_edgeK[4];
    int m_edgeShift1, m_edgeShift2, m_edgeSmooth12, m_edgeSmooth3;
    int32_t m_edgeLevels;
    int32_t m_T0, m_T1, m_TM, m_U0, m_U1, m_UM;
    chip::Shift<3> m_e1, m_e2, m_e3;
    chip::Ring<14> m_edgeRing;
};

} // namespace voxa_tavik
