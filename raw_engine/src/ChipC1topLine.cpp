// The c1top interpolation stage as a pass over a run of clocks (see the
// header). Each path follows the clocked stage's path of the same name.
#include "ChipC1topLine.h"

#include <climits>
#include <initializer_list>

namespace voxa_tavik {

namespace {

using chip::Clip;
using chip::Max;
using chip::R;

// Aperture shift: 6 - reg, or 0 when the register is above 6.
int ApertureShift(const AsicReg& reg, int i) { return reg[i] > 6u ? 0 : 6 - int(reg[i]); }

// A colour value after its ring: above 4092 becomes 4092, a value with bit 13
// set becomes 0, then the offset is taken off.
XP_INLINE int32_t Finish(int32_t x, int32_t offset) {
    // The upper limit comes first, so bit 13 can then be set only in a negative value: -1 down to
    // -8192 all become 0. With an offset of 128, an x of 5000 gives 3964 and an x of -5 gives
    // -128.
    const int32_t limited = x > 4092 ? 4092 : x;
    return ((limited & 0x2000) ? 0 : limited) - offset;
}

}  // namespace

// Registers are decoded once here and the runs read only the members, so a later change to `reg`
// has no effect on this object. The wide loops need both the caller's request and a machine that
// reports support for them.
c1topLine::c1topLine(const AsicReg& reg, Vectors vectors)
    : m_wide(vectors == Vectors::Widest && RunWideVectorsAvailable()) {
    using chip::Reg;
    m_kernel = Reg(reg, 126);
    m_pathRow = Reg(reg, 18);
    m_smooth565 = (reg[128] & 1u) != 0;
    // A value of 1 turns on only the first smoothing step, 2 only the second and 3 both. Any bit
    // above bit 0 counts, so 4 turns on the second step too.
    m_smooth727 = (reg[128] >> 1) != 0;
    m_horizontalKind = Reg(reg, 124);
    // The column phase (0 or 1) is compared with the masked value, so a set
    // bit 2 or 3 never compares equal.
    if (m_horizontalKind == 0) {
        m_selA = Reg(reg, 8) & 4;
        m_selB = Reg(reg, 8) & 8;
    } else {
        m_selA = Reg(reg, 8) & 1;
        // For this kind m_selA is 0 or 1 and can match the column phase, but a set bit 1 makes
        // m_selB 2, which no phase equals. Path B then keeps the same order of results on every
        // clock.
        m_selB = Reg(reg, 8) & 2;
    }
    // Taken off the four colour outputs and the luma source; the aperture and edge outputs do not
    // use it.
    m_offset = reg[122] != 0 ? 256 : 128;

    // The mask leaves 0..7, so the default branch of the vertical switch handles exactly modes 6
    // and 7.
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
            // The two filters read their coefficients in opposite ways: the first takes the
            // vertical ones with Reg and the horizontal ones with RegS4, the second the reverse.
            // Swapping the two conditions would change how the coefficients are read.
            a.kv[n] = f == 0 ? Reg(reg, vBase + 2 * n) : chip::RegS4(reg, vBase + 2 * n);
            a.kh[n] = f == 0 ? chip::RegS4(reg, hBase + 2 * n) : Reg(reg, hBase + 2 * n);
        }
        a.both = Reg(reg, f == 0 ? 420 : 426);
        a.rowSel = Reg(reg, f == 0 ? 20 : 22);
        a.colSel = Reg(reg, f == 0 ? 10 : 12);
        a.vShift = ApertureShift(reg, f == 0 ? 422 : 428);
        a.hShift = ApertureShift(reg, f == 0 ? 424 : 430);
        // INT32_MIN means the first filter's vertical sum has no lower limit of its own. In the
        // 64-bit path this bound still matters, because it keeps the value within what the cast to
        // int32_t can hold.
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
    // The smoothing weights 1, 3, 3, 1 add up to 8, so a shift of 3 keeps the level and a shift of
    // 2 doubles it before the clip.
    m_edgeSmooth12 = reg[290] != 0 ? 2 : 3;
    m_edgeSmooth3 = reg[292] != 0 ? 2 : 3;
    m_edgeLevels = Reg(reg, 284);
    m_T1 = Reg(reg, 302);
    m_T0 = Reg(reg, 304);
    m_U1 = Reg(reg, 306);
    m_U0 = Reg(reg, 308);
    // The middle thresholds are derived, rounded down: 10 and 21 give 15. They split the span
    // between the outer thresholds for the three-way test on the edge level.
    m_TM = (m_T1 + m_T0) >> 1;
    m_UM = (m_U1 + m_U0) >> 1;
}

// One colour path after the vertical kernel: R, the two smoothing steps and
// the horizontal interpolation's two results.
XP_INLINE void c1topLine::StepPath(Path& p, const int32_t* in, int count) {
    // Index 0 is the run's first clock and negative indexes reach the tail kept from the previous
    // run. Each loop completes its array before the next one reads it, so the stages can look back
    // without a per-clock shift register. The deepest look-back here is six clocks.
    int32_t* const a = p.a.Run();
    int32_t* const a1 = p.a1.Run();
    int32_t* const a2 = p.a2.Run();
    int32_t* const o1 = p.o1.Run();
    int32_t* const o2 = p.o2.Run();
    for (int t = 0; t < count; ++t) a[t] = R(in[t]);
    // The weights 5, 6, 5 add up to 16, so the shift by 3 leaves twice the level for R. Both
    // branches are centred two clocks back, so turning the smoothing off does not move the picture
    // sideways; the next step does the same around three clocks.
    if (m_smooth565)
        for (int t = 0; t < count; ++t) a1[t] = R((5 * (a[t - 4] + a[t]) + 6 * a[t - 2]) >> 3);
    else
        for (int t = 0; t < count; ++t) a1[t] = a[t - 2];
    if (m_smooth727)
        for (int t = 0; t < count; ++t) a2[t] = R((7 * (a1[t - 5] + a1[t - 1]) + 2 * a1[t - 3]) >> 3);
    else
        for (int t = 0; t < count; ++t) a2[t] = a1[t - 3];
    const int32_t* const h = a2;
    // In kind 0 the first result uses the odd delays and the second the even ones, both centred
    // three clocks back. In the other kinds the two are mirror images, 3, 4, 1 against 1, 4, 3,
    // and both have their weighted centre at 3.5 clocks.
    if (m_horizontalKind == 0) {
        for (int t = 0; t < count; ++t) {
            o1[t] = R((h[t - 1] + h[t - 5] + 2 * h[t - 3]) >> 1);
            o2[t] = R((7 * (h[t - 2] + h[t - 4]) + h[t] + h[t - 6]) >> 3);
        }
    } else {
        for (int t = 0; t < count; ++t) {
            o1[t] = R((3 * h[t - 2] + h[t - 6] + 4 * h[t - 4]) >> 2);
            o2[t] = R((3 * h[t - 5] + h[t - 1] + 4 * h[t - 3]) >> 2);
        }
    }
}

// One aperture filter: the vertical sum of its phase, the eight-tap
// horizontal filter over it (64-bit, as the clocked stage).
XP_INLINE void c1topLine::StepAperture(const Aperture& ap, const int32_t* const tap[10], const int32_t* row,
                                        const int32_t* column, RunTrack& vTrack, int count, int32_t* result) {
    const int32_t* const t1 = tap[1];
    const int32_t* const t2 = tap[2];
    const int32_t* const t3 = tap[3];
    const int32_t* const t4 = tap[4];
    const int32_t* const t5 = tap[5];
    const int32_t* const t6 = tap[6];
    const int32_t* const t7 = tap[7];
    const int32_t* const t8 = tap[8];
    int32_t* const v = vTrack.Run();
    // In 32 bits when this run's values allow it: the largest tap times the
    // coefficients' magnitudes, scaled, and then the largest vertical sum
    // times the horizontal ones, scaled, below 2^31 (the camera's registers
    // and pixels); otherwise in 64 bits, as the clocked stage.
    int64_t kvSum = 0, khSum = 0;
    // Magnitudes are summed, not the signed coefficients, so the bound holds for any mix of tap
    // signs and for every partial sum.
    for (int n = 0; n < 8; ++n) {
        kvSum += ap.kv[n] < 0 ? -ap.kv[n] : ap.kv[n];
        khSum += ap.kh[n] < 0 ? -ap.kh[n] : ap.kh[n];
    }
    int32_t tapMax = 0;
    for (const int32_t* tk : {t1, t2, t3, t4, t5, t6, t7, t8})
        for (int t = 0; t < count; ++t) tapMax = Max(tapMax, tk[t] < 0 ? -(tk[t] + 1) : tk[t]);  // no overflow at INT32_MIN
    const int64_t kLimit = int64_t(1) << 31;
    // The + 1 makes up for the one dropped from negative magnitudes. The shift is applied to the
    // limit, so the test also covers the later left shift. With a largest tap of 4092, a
    // coefficient sum of 64 and a shift of 6, 261952 is below 33554432 and the 32-bit loop runs.
    const bool narrowV = (int64_t(tapMax) + 1) * kvSum < (kLimit >> ap.vShift);
    if (narrowV) {
        int32_t kv[8];
        for (int n = 0; n < 8; ++n) kv[n] = int32_t(ap.kv[n]);
        // `both` becomes a mask of all ones or all zeros, so the loop can choose between the full
        // sum and one half without a branch.
        const int32_t rowSel = ap.rowSel, colSel = ap.colSel, both = ap.both != 0 ? -1 : 0;
        const int vShift = ap.vShift;
        const int32_t vLo = int32_t(ap.vLo);
        for (int t = 0; t < count; ++t) {
            const int32_t V1 = kv[0] * t1[t] + kv[2] * t3[t] + kv[4] * t5[t] + kv[6] * t7[t];
            const int32_t V2 = kv[1] * t2[t] + kv[3] * t4[t] + kv[5] * t6[t] + kv[7] * t8[t];
            // With phases and selects of 0 or 1 this is a checkerboard test: an even number of
            // ones picks the even taps, an odd number the odd taps. If both selects are 0, V2 is
            // used where row and column phase are equal.
            const int32_t one = ((row[t] ^ rowSel ^ column[t] ^ colSel) == 0) ? V2 : V1;
            const int32_t sum = ((V1 + V2) & both) | (one & ~both);
            const int32_t r = R(chip::Shl(sum, vShift) >> 5);
            v[t] = r < vLo ? vLo : (r > 4092 ? 4092 : r);
        }
    } else {
        const int64_t vScale = int64_t(1) << ap.vShift;
        for (int t = 0; t < count; ++t) {
            const int64_t V1 = ap.kv[0] * t1[t] + ap.kv[2] * t3[t] + ap.kv[4] * t5[t] + ap.kv[6] * t7[t];
            const int64_t V2 = ap.kv[1] * t2[t] + ap.kv[3] * t4[t] + ap.kv[5] * t6[t] + ap.kv[7] * t8[t];
            const int64_t one = ((row[t] ^ ap.rowSel ^ column[t] ^ ap.colSel) == 0) ? V2 : V1;
            const int64_t sum = ap.both ? V1 + V2 : one;
            const int64_t r = R((sum * vScale) >> 5);
            v[t] = int32_t(r < ap.vLo ? ap.vLo : (r > 4092 ? 4092 : r));
        }
    }
    int32_t vMax = 0;
    // The scan starts at -7 because the horizontal filter at clock 0 reads back that far. A large
    // value left by the previous run must count, or the 32-bit loop could be chosen and overflow
    // on the first clocks.
    for (int t = -7; t < count; ++t) vMax = Max(vMax, v[t] < 0 ? -(v[t] + 1) : v[t]);
    // The choice is made again for the horizontal step, so one step may run in 32 bits and the
    // other in 64. With a largest value of 4092 and a shift of 6, a coefficient sum of 8198 still
    // fits and 8199 does not.
    const bool narrowH = (int64_t(vMax) + 1) * khSum < (kLimit >> ap.hShift);
    if (narrowH) {
        int32_t kh[8];
        for (int n = 0; n < 8; ++n) kh[n] = int32_t(ap.kh[n]);
        const int hShift = ap.hShift;
        const int32_t hLimit = int32_t(ap.hLimit);
        for (int t = 0; t < count; ++t) {
            const int32_t acc = kh[0] * v[t] + kh[1] * v[t - 1] + kh[2] * v[t - 2] + kh[3] * v[t - 3] +
                                kh[4] * v[t - 4] + kh[5] * v[t - 5] + kh[6] * v[t - 6] + kh[7] * v[t - 7];
            const int32_t r = R(chip::Shl(acc, hShift) >> 4);
            result[t] = r < -hLimit ? -hLimit : (r > hLimit ? hLimit : r);
        }
    } else {
        const int64_t hScale = int64_t(1) << ap.hShift;
        for (int t = 0; t < count; ++t) {
            int64_t acc = 0;
            for (int n = 0; n < 8; ++n) acc += ap.kh[n] * v[t - n];
            const int64_t r = R((acc * hScale) >> 4);
            result[t] = int32_t(r < -ap.hLimit ? -ap.hLimit : (r > ap.hLimit ? ap.hLimit : r));
        }
    }
}

// The one body behind both RunBaseline and RunWide, so a change here reaches both. The colour part
// fills out[0..3], then luma source, aperture and edge level fill out[4], out[5] and out[6]. They
// share only the inputs, and the histories are moved once all are done.
XP_INLINE void c1topLine::RunLoops(const int32_t* const t[10], const int32_t* row, const int32_t* column, int count,
                                   int32_t* const out[7]) {

    // Colour path. 1. vertical kernels P (same row) and Q (other rows).
    int32_t* const P = m_in[0];
    int32_t* const Q = m_in[1];
    // P uses the even taps and Q the odd ones. In kernels 0 to 7 the weights add up to twice the
    // divisor, so a flat area of value v gives 2v: kernel 7 has 128v >> 6. A new kernel must keep
    // that gain to match the steps after it.
    switch (m_kernel) {
    case 0: case 1:
        for (int i = 0; i < count; ++i) {
            P[i] = 2 * t[4][i];
            Q[i] = t[3][i] + t[5][i];
        }
        break;
    case 2: case 3:
        for (int i = 0; i < count; ++i) {
            P[i] = (3 * t[4][i] + t[6][i]) >> 1;
            Q[i] = (t[3][i] + 3 * t[5][i]) >> 1;
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            P[i] = (t[0][i] + t[8][i] + 2 * t[4][i] + 2 * (t[2][i] + t[6][i])) >> 2;
            Q[i] = (t[1][i] + t[3][i] + t[5][i] + t[7][i]) >> 1;
        }
        break;
    case 5:
        for (int i = 0; i < count; ++i) {
            P[i] = (3 * (t[0][i] + t[8][i]) + 8 * (t[2][i] + t[6][i]) + 10 * t[4][i]) >> 4;
            Q[i] = (5 * (t[3][i] + t[5][i]) + 3 * (t[1][i] + t[7][i])) >> 3;
        }
        break;
    case 6:
        for (int i = 0; i < count; ++i) {
            P[i] = (t[2][i] + 4 * t[4][i] + 3 * t[6][i]) >> 2;
            Q[i] = (t[7][i] + 4 * t[5][i] + 3 * t[3][i]) >> 2;
        }
        break;
    case 7:
        for (int i = 0; i < count; ++i) {
            P[i] = (5 * t[0][i] + 26 * t[2][i] + 44 * t[4][i] + 38 * t[6][i] + 15 * t[8][i]) >> 6;
            Q[i] = (15 * t[1][i] + 38 * t[3][i] + 44 * t[5][i] + 26 * t[7][i] + 5 * t[9][i]) >> 6;
        }
        break;
    default:
        for (int i = 0; i < count; ++i) P[i] = Q[i] = 0;
        break;
    }
    // 2. path A takes P on the rows of register 18, path B the other value.
    {
        const int32_t pathRow = m_pathRow;
        for (int i = 0; i < count; ++i) {
            // Both values are read before either is written, because the exchange happens in place
            // in P and Q.
            const int32_t p = P[i], q = Q[i];
            const bool same = row[i] == pathRow;
            P[i] = same ? p : q;  // path A
            Q[i] = same ? q : p;  // path B
        }
    }
    // 3-5. both paths
    StepPath(m_pathA, P, count);
    StepPath(m_pathB, Q, count);
    // 6-7. assignment of the previous clock's results by the column phase,
    // then the rings of 4 and the limits
    {
        const int32_t* const x1 = m_pathA.o1.Run();
        const int32_t* const x2 = m_pathA.o2.Run();
        const int32_t* const y1 = m_pathB.o1.Run();
        const int32_t* const y2 = m_pathB.o2.Run();
        // The order is first A, first B, second B, second A, so out[2] belongs to path B and
        // out[3] to path A.
        int32_t* const firstA = m_first[0].Run();
        int32_t* const firstB = m_first[1].Run();
        int32_t* const secondB = m_first[2].Run();
        int32_t* const secondA = m_first[3].Run();
        const int32_t selA = m_selA, selB = m_selB;
        const bool kind0 = m_horizontalKind == 0;
        for (int i = 0; i < count; ++i) {
            const int32_t X1 = x1[i - 1], X2 = x2[i - 1], Y1 = y1[i - 1], Y2 = y2[i - 1];
            // kind 0: the first result first when the phase matches; any
            // other kind: the second first when it matches.
            const bool a = (column[i] == selA) == kind0;
            // In kind 0 a select that can never match gives the second result first on every
            // clock; in the other kinds it gives the first result first. For example, kind 0 with
            // a select of 0 and column phase 0 puts Y1 first, while kind 1 with the same values
            // puts Y2 first.
            const bool b = (column[i] == selB) == kind0;
            firstA[i] = a ? X1 : X2;
            secondA[i] = a ? X2 : X1;
            firstB[i] = b ? Y1 : Y2;
            secondB[i] = b ? Y2 : Y1;
        }
        const int32_t offset = m_offset;
        for (int k = 0; k < 4; ++k) {
            const int32_t* const v = m_first[k].Run();
            int32_t* const o = out[k];
            // A ring of 4 is read as the entry three clocks earlier. The ring of 9 for the luma
            // source and the ring of 12 for the aperture follow the same rule with 8 and 11.
            for (int i = 0; i < count; ++i) o[i] = Finish(v[i - 3], offset);
        }
    }

    // Luma source. 1. vertical by its mode.
    {
        int32_t* const v = m_lumaV.Run();
        const int32_t* const t1 = t[1];
        const int32_t* const t2 = t[2];
        const int32_t* const t3 = t[3];
        const int32_t* const t4 = t[4];
        const int32_t* const t5 = t[5];
        const int32_t* const t6 = t[6];
        const int32_t* const t7 = t[7];
        switch (m_lumaVertical) {
        case 0:
            // The negative outer weights can overshoot at an edge, hence the clip: inner taps of
            // 4000 and outer taps of 0 give 9000 before R. Modes 3 to 5 are averages or copies of
            // the taps and cannot leave the range of their inputs, so they have no clip.
            for (int i = 0; i < count; ++i) v[i] = Clip(R((9 * (t4[i] + t5[i]) - (t3[i] + t6[i])) >> 3), 0, 4092);
            break;
        case 1:
            for (int i = 0; i < count; ++i) v[i] = Clip(R((5 * (t4[i] + t5[i]) - (t3[i] + t6[i])) >> 2), 0, 4092);
            break;
        case 2:
            for (int i = 0; i < count; ++i)
                v[i] = Clip(R((t1[i] + t7[i] - 4 * (t2[i] + t6[i]) + 7 * (t3[i] + t5[i]) + 24 * t4[i]) >> 4), 0, 4092);
            break;
        case 3: for (int i = 0; i < count; ++i) v[i] = (t4[i] + t5[i] + 1) >> 1; break;
        case 4: for (int i = 0; i < count; ++i) v[i] = (((t3[i] + t5[i]) >> 1) + t4[i] + 1) >> 1; break;
        case 5: for (int i = 0; i < count; ++i) v[i] = t4[i]; break;
        default: {
            // Diagonal modes: t3 and t6 three clocks late, t4 and t5 one or
            // two.
            const int32_t diagRow = m_diagRow, diagColumn = m_diagColumn;
            // The option register matters only in mode 7, where it picks the plain sum of the two
            // inner pixels over the four-pixel filter.
            const bool six = m_lumaVertical == 6, pair = m_lumaOption != 0;
            for (int i = 0; i < count; ++i) {
                // The phases choose which of two diagonals is filtered. On a match the four pixels
                // are t6[i], t5[i - 1], t4[i - 2] and t3[i - 3]; otherwise the line runs the other
                // way, from t3[i] to t6[i - 3]. The inner two carry the large weight.
                const bool match = (row[i] ^ diagRow) == (column[i] ^ diagColumn);
                const int32_t a = match ? t5[i - 1] : t4[i - 1];
                const int32_t b = match ? t4[i - 2] : t5[i - 2];
                const int32_t c = match ? t6[i] : t3[i];
                const int32_t d = match ? t3[i - 3] : t6[i - 3];
                const int32_t wide = (5 * (a + b) - (c + d)) >> 2;
                v[i] = six ? Clip(R((9 * (a + b) - (c + d)) >> 3), 0, 4092) : Clip(R(pair ? a + b : wide), 0, 4092);
            }
            break;
        }
        }
        // 2. a ring of 4, one clock more for the diagonal modes
        int32_t* const h = m_lumaH.Run();
        const int late = m_lumaVertical >= 6 ? 4 : 3;
        for (int i = 0; i < count; ++i) h[i] = v[i - late];
        // 3. horizontal by its mode; 4. the offset, a ring of 9
        int32_t* const o = m_lumaO.Run();
        switch (m_lumaHorizontal) {
        case 0:
            for (int i = 0; i < count; ++i)
                o[i] = Clip(R((9 * (h[i - 3] + h[i - 4]) - (h[i - 2] + h[i - 5])) >> 3), 0, 4092);
            break;
        case 1:
            for (int i = 0; i < count; ++i)
                o[i] = Clip(R((5 * (h[i - 3] + h[i - 4]) - (h[i - 2] + h[i - 5])) >> 2), 0, 4092);
            break;
        case 2:
            for (int i = 0; i < count; ++i)
                o[i] = Clip(R((h[i] + h[i - 6] - 4 * (h[i - 1] + h[i - 5]) + 7 * (h[i - 2] + h[i - 4]) + 24 * h[i - 3]) >> 4),
                            0, 4092);
            break;
        case 3: for (int i = 0; i < count; ++i) o[i] = (h[i - 3] + h[i - 4] + 1) >> 1; break;
        case 4: for (int i = 0; i < count; ++i) o[i] = (((h[i - 2] + h[i - 4]) >> 1) + h[i - 3] + 1) >> 1; break;
        case 5: for (int i = 0; i < count; ++i) o[i] = h[i - 1]; break;
        // The horizontal mode is not masked like the vertical one, so any value outside 0..5 lands
        // here, and the output becomes the negated offset once the ring has passed it on.
        default: for (int i = 0; i < count; ++i) o[i] = 0; break;
        }
        // The ring of 9 holds o - offset (its entries before the first clock
        // are 0, not -offset).
        const int32_t offset = m_offset;
        // Only this run's entries are changed. The history already had the offset taken off in its
        // own run, and going below index 0 would subtract it twice.
        for (int i = 0; i < count; ++i) o[i] -= offset;
        int32_t* const c1Out5 = out[4];
        for (int i = 0; i < count; ++i) c1Out5[i] = o[i - 8];
    }

    // Aperture: the two filters, their mix, a ring of 12.
    {
        // Each filter has its own vertical track, since the horizontal filter looks back into it.
        // The results in m_h1 and m_h2 need no history, because only the mix is delayed.
        StepAperture(m_ap1, t, row, column, m_apV1, count, m_h1);
        StepAperture(m_ap2, t, row, column, m_apV2, count, m_h2);
        int32_t* const mix = m_apMix.Run();
        const int32_t mix1 = m_mix1, mix2 = m_mix2;
        for (int i = 0; i < count; ++i)
            mix[i] = Clip(R((chip::Mul(m_h1[i], mix1) + chip::Mul(m_h2[i], mix2)) >> 1), -4088, 4088);
        int32_t* const c1Out6 = out[5];
        for (int i = 0; i < count; ++i) c1Out6[i] = mix[i - 11];
    }

    // Edge level.
    {
        const int32_t* const t3 = t[3];
        const int32_t* const t4 = t[4];
        const int32_t* const t5 = t[5];
        const int32_t* const t6 = t[6];
        int32_t* const e1 = m_e1.Run();
        int32_t* const e2 = m_e2.Run();
        int32_t* const e3 = m_e3.Run();
        const int32_t k0 = m_edgeK[0], k1 = m_edgeK[1], k2 = m_edgeK[2], k3 = m_edgeK[3];
        const bool both = m_edgeBoth != 0;
        const int32_t edgeRow = m_edgeRow, edgeColumn = m_edgeColumn;
        const int shift1 = m_edgeShift1, shift2 = m_edgeShift2;
        for (int i = 0; i < count; ++i) {
            // Taps lose their two low bits before the multiplication, so 4092 enters as 1023.
            int32_t E1 = (t3[i] >> 2) * k0 + (t5[i] >> 2) * k2;
            int32_t E2 = (t4[i] >> 2) * k1 + (t6[i] >> 2) * k3;
            const bool p0 = (row[i] ^ edgeRow ^ column[i] ^ edgeColumn) == 0;
            // Unless both sums are wanted, exactly one of E1 and E2 is cleared on each clock, so
            // e3 then carries the remaining one alone, scaled by its own shift.
            E1 = !both && p0 ? 0 : E1;
            E2 = !both && !p0 ? 0 : E2;
            e1[i] = Clip(R(chip::Shl(E1, 1) >> shift1), -256, 255);
            e2[i] = Clip(R(chip::Shl(E2, 1) >> shift1), -256, 255);
            e3[i] = Clip(R(((E1 + E2) * 2) >> shift2), -256, 255);
        }
        int32_t* const level = m_level.Run();
        const int s12 = m_edgeSmooth12, s3 = m_edgeSmooth3;
        auto smooth = [](const int32_t* x, int i, int k) {
            // After the clip a negative r is folded to -r - 1, so -1 becomes 0 and -256 becomes
            // 255. The result stays in 0..255, which a plain negation of -256 would exceed.
            const int32_t r = Clip((x[i] + 3 * x[i - 1] + 3 * x[i - 2] + x[i - 3]) >> k, -256, 255);
            return r < 0 ? -r - 1 : r;
        };
        const int32_t T0 = m_T0, T1 = m_T1, TM = m_TM, U0 = m_U0, U1 = m_U1, UM = m_UM;
        const bool levels = m_edgeLevels != 0;
        for (int i = 0; i < count; ++i) {
            const int32_t f1 = smooth(e1, i, s12), f2 = smooth(e2, i, s12), f3 = smooth(e3, i, s3);
            // The highest threshold passed decides the level. With T1 10 and T0 30, TM is 20; an
            // f1 of 25 with f2 and f3 below their thresholds sets bits 2 and 1, idx is 3 and the
            // level 2.
            const int idx = ((f1 > T0 || f2 > T0 || f3 > U0) ? 4 : 0) | ((f1 > TM || f2 > TM || f3 > UM) ? 2 : 0) |
                            ((f1 > T1 || f2 > T1 || f3 > U1) ? 1 : 0);
            const int32_t byIndex = idx >= 4 ? 3 : (idx >= 2 ? 2 : idx);  // 0, 1, 2, 2, 3, 3, 3, 3
            level[i] = levels ? byIndex : 0;
        }
        int32_t* const c1Out7 = out[6];
        for (int i = 0; i < count; ++i) c1Out7[i] = level[i - 13];
    }

    // Every track that is read at a negative index must be listed here, otherwise the next run
    // would look back at the wrong clocks. The caller's taps and phases are left out because
    // whoever owns them keeps their history.
    RunTrack* const tracks[] = {&m_pathA.a, &m_pathA.a1, &m_pathA.a2, &m_pathA.o1, &m_pathA.o2,
                                &m_pathB.a, &m_pathB.a1, &m_pathB.a2, &m_pathB.o1, &m_pathB.o2, &m_first[0],
                                &m_first[1], &m_first[2], &m_first[3], &m_lumaV, &m_lumaH, &m_lumaO, &m_apV1,
                                &m_apV2, &m_apMix, &m_e1, &m_e2, &m_e3, &m_level};
    for (RunTrack* track : tracks) track->Keep(count);
}

void c1topLine::RunBaseline(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
                            int32_t* const out[7]) {
    RunLoops(tap, row, column, count, out);
}

#ifdef XP_WIDE_TARGET
// Compiled for AVX2, so it may run only on a processor that has it; Run reaches it only through
// m_wide. The arithmetic is all integer, so the results equal those of the baseline.
__attribute__((target("avx2"))) void c1topLine::RunWide(const int32_t* const tap[10], const int32_t* row,
                                                        const int32_t* column, int count, int32_t* const out[7]) {
    RunLoops(tap, row, column, count, out);
}
#else
void c1topLine::RunWide(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
                        int32_t* const out[7]) {
    // Without a wide target this is the baseline under another name, which lets Run call it
    // without a condition of its own.
    RunLoops(tap, row, column, count, out);
}
#endif

void c1topLine::Run(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
                    int32_t* const out[7]) {
    if (m_wide) RunWide(tap, row, column, count, out);
    else RunBaseline(tap, row, column, count, out);
}

void c1topLine::Run(int count, int32_t* const out[7]) {
    const int32_t* tap[10];
    for (int k = 0; k < 10; ++k) tap[k] = m_tap[k].Run();
    Run(tap, m_row.Run(), m_column.Run(), count, out);
    // The inputs move on only after the run has read them. The other form of Run does not touch
    // these tracks, so mixing the two would leave their history behind the rest of the stage.
    for (RunTrack& track : m_tap) track.Keep(count);
    m_row.Keep(count);
    m_column.Keep(count);
}

} // namespace voxa_tavik
