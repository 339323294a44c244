// The gradient-directed interpolation stage as a pass over a run of clocks
// (see the header). Each numbered step follows the clocked stage's step of
// the same number; register modes are masks and selects outside the loops.
#include "ChipCamgiptopLine.h"

namespace voxa_tavik {

namespace {

using chip::Clip;
using chip::Max;
using chip::Min;
using chip::Mul;
using chip::R;

// Reciprocal D(n): 0 for n = 0, 8191 for 1, the nearest integer to 8192 / n
// (halves up) for 2..4095.
constexpr int32_t Reciprocal(int32_t n) {
    if (n <= 0 || n >= 4096) return 0;
    // For n = 1 the general formula would give 8192, so this case holds the entry to 8191. For n =
    // 3 the formula gives 16387 / 6 = 2731.
    if (n == 1) return 8191;
    return (16384 + n) / (2 * n);
}

// D(n) for n = 0..4095, built by the compiler: no work per stage, and a
// constant the loops may gather from while they store (nothing can write it).
struct ReciprocalTable {
    int32_t v[4096];
};
constexpr ReciprocalTable MakeReciprocalTable() {
    ReciprocalTable table{};
    for (int32_t n = 0; n < 4096; ++n) table.v[n] = Reciprocal(n);
    return table;
}
constexpr ReciprocalTable kReciprocal = MakeReciprocalTable();

// Edge weighting W(x, f) = R((f & 1 ? x >> 1 : 0) + (f & 2 ? x : 0)) +
// (f & 4 ? x : 0) + (f & 8 ? 2x : 0), the flags as masks.
struct EdgeMasks {
    int32_t m1, m2, m4, m8;
    explicit EdgeMasks(int32_t f)
        : m1(f & 1 ? -1 : 0), m2(f & 2 ? -1 : 0), m4(f & 4 ? -1 : 0), m8(f & 8 ? -1 : 0) {}
    int32_t operator()(int32_t x) const { return R(((x >> 1) & m1) + (x & m2)) + (x & m4) + ((2 * x) & m8); }
};

// Level slope: mode 0 gives a >> 1, 2 a + (a >> 1), 3 2a, any other a.
struct LevelMasks {
    int32_t first, second, half;
    explicit LevelMasks(int32_t mode)
        : first(mode == 0 ? 0 : -1), second(mode == 3 ? -1 : 0), half(mode == 0 || mode == 2 ? -1 : 0) {}
    int32_t operator()(int32_t a) const { return (a & first) + (a & second) + ((a >> 1) & half); }
};

// Second smallest and second largest of four values.
XP_INLINE void Middle(int32_t a, int32_t b, int32_t c, int32_t d, int32_t& lo, int32_t& hi) {
    // Each pair is put in order first; the larger of the two minima and the smaller of the two
    // maxima are then the middle values. For 7, 2, 9, 4 the pairs are 2, 7 and 4, 9, so lo = 4 and
    // hi = 7. Equal inputs need no case of their own.
    const int32_t l1 = Min(a, b), h1 = Max(a, b), l2 = Min(c, d), h2 = Max(c, d);
    lo = Min(Max(l1, l2), Min(h1, h2));
    hi = Max(Max(l1, l2), Min(h1, h2));
}

XP_INLINE int32_t Abs(int32_t x) { return x < 0 ? -x : x; }

}  // namespace

// Registers become masks, thresholds and modes here, once, so the loops do not go back to reg and
// a register changed later has no effect on this object. Asking for Widest gives the wide code
// only where the machine offers it.
camgiptopLine::camgiptopLine(const AsicReg& reg, Vectors vectors)
    : m_wide(vectors == Vectors::Widest && RunWideVectorsAvailable()) {
    using chip::Reg;
    m_stageMask = reg[82] != 0 ? -1 : 0;
    m_apertureMask = reg[500] != 0 ? -1 : 0;
    m_detailMask = reg[386] != 0 ? -1 : 0;
    m_r418 = Reg(reg, 418);
    m_r88 = Reg(reg, 88);
    m_r116 = Reg(reg, 116);
    m_r118 = Reg(reg, 118);
    m_r84 = Reg(reg, 84);
    // The added 3 puts the start at the top of a step of four: register 10 gives 43, so the excess
    // in step 4 begins at level 44. At 127 the start is 511, the cap of the level, and the bright
    // part stays 0.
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
    m_signShift = reg[104] == 1 ? 2 : 1;
    m_offset = reg[102] != 0 ? 256 : 128;
}

// One body serves both RunBaseline and RunWide, so the two keep the same arithmetic. The loops
// read taps and the row phase up to four clocks before entry 0, so the caller has to supply that
// history. count may not exceed kMaxRun, the length of the scratch arrays.
XP_INLINE void camgiptopLine::RunLoops(const int32_t* const tap[8], const int32_t* row, const int32_t* column,
                                       int count, int32_t* const out[4]) {
    // The stage switched off (register 82) reads every tap as 0.
    const bool on = m_stageMask != 0;
    const int32_t* const zero = on ? nullptr : RunZeros();
    const int32_t* const t1 = on ? tap[1] : zero;
    const int32_t* const t2 = on ? tap[2] : zero;
    const int32_t* const t3 = on ? tap[3] : zero;
    const int32_t* const t4 = on ? tap[4] : zero;
    const int32_t* const t5 = on ? tap[5] : zero;
    const int32_t* const t6 = on ? tap[6] : zero;
    const int32_t* const t7 = on ? tap[7] : zero;
    int32_t* const q = m_q;
    int32_t* const c = m_c;
    int32_t* const sm = m_sm;

    // 1-2. phases, the smoothed same-row value
    {
        for (int t = 0; t < count; ++t) {
            // The column phase is reduced to 0 or 1 because it is XORed and compared with the row
            // phase below. The row phase is used as it comes, so it has to be 0 or 1 already.
            c[t] = column[t] != 0 ? 1 : 0;
            q[t] = c[t] ^ row[t - 1];
            sm[t] = R(((t2[t] + t6[t]) >> 1) + 3 * t4[t]);
        }
    }

    // 3. vertical high-pass (v, and the second vertical term)
    int32_t* const v = m_v;
    int32_t* const vert2 = m_vert2;
    for (int t = 0; t < count; ++t) {
        const int32_t p = c[t] ^ row[t];
        const int32_t across = t3[t] + t5[t] - t1[t] - t7[t];
        // The weights of both high-passes add up to 0, so a flat area gives 0; t4 = 110 between t2
        // = t6 = 100 gives 20.
        const int32_t along = 2 * t4[t] - t2[t] - t6[t];
        v[t] = p == 1 ? across : along;
        vert2[t] = p == 1 ? 0 : R(along);
    }

    // 4. level and level gain
    int32_t* const l = m_l.Run();
    int32_t* const gain = m_gain.Run();
    {
        for (int t = 0; t < count; ++t) {
            const int32_t across = R((t3[t] + t5[t]) >> 1);
            const int32_t along = R((((t2[t] + t6[t]) >> 1) + 3 * t4[t]) >> 2);
            l[t] = q[t] ? across : along;
        }
        const LevelMasks brightSlope(m_brightMode), darkSlope(m_darkMode);
        const int32_t brightStart = m_brightStart, darkStart = m_darkStart, base = m_levelBase;
        for (int t = 0; t < count; ++t) {
            // A low-pass over five clocks centred on t - 2, with weights 1/4, 1, 3/2, 1 and 1/4. A
            // flat 100 gives 100 + 100 + 200 = 400, and 400 >> 2 = 100 before R. The cap at 511
            // acts on the upper end only.
            const int32_t L = Min(R((l[t - 3] + l[t - 1] + ((((l[t] + l[t - 4]) >> 1) + 3 * l[t - 2]) >> 1)) >> 2), 511);
            const int32_t bright = brightSlope(Max(L - brightStart, 0));
            const int32_t dark = darkSlope(Max(darkStart - L, 0));
            gain[t] = Clip(R(bright + base - dark), 0, 255);
        }
    }

    // 5-6. aperture: the horizontal high-passes of u, the vertical part w
    // and its smoothing; the aperture output through its ring of 12
    int32_t* const u = m_u.Run();
    int32_t* const w = m_w.Run();
    int32_t* const vertical = m_vertical.Run();
    int32_t* const aperture = m_aperture.Run();
    int32_t* const z = m_z;
    {
        const bool smoothU = m_r418 == 1;
        for (int t = 0; t < count; ++t) {
            const int32_t across = t3[t] + t5[t];
            const int32_t along = smoothU ? sm[t] : 2 * t4[t];
            u[t] = q[t] ? across : along;
        }
        const EdgeMasks w392(m_w392), w394(m_w394), w388(m_w388), w390(m_w390);
        // w has to be filled before step 12, which overwrites m_v and m_vert2 as scratch.
        for (int t = 0; t < count; ++t) w[t] = w392(vert2[t]) + w394(R(v[t]));
        const bool smoothW = m_r416 == 1;
        for (int t = 0; t < count; ++t) {
            const int32_t smoothed = R(((w[t] + w[t - 4]) >> 1) + 3 * w[t - 2]);
            const int32_t cw = smoothW ? smoothed : 2 * w[t - 2];
            vertical[t] = R(((w[t - 1] + w[t - 3]) >> 1) + (cw >> 1));
        }
        const int32_t apertureMask = m_apertureMask;
        for (int t = 0; t < count; ++t) {
            // H1 spans seven clocks and H2 five, both centred on u[t - 3] with weights adding up
            // to 0, so a constant u gives 0. vertical[t - 1] is centred on w[t - 3], so the three
            // parts of z belong to one clock.
            const int32_t H1 =
                Clip(R((u[t - 2] + 2 * u[t - 3] + u[t - 4] - u[t] - u[t - 1] - u[t - 5] - u[t - 6]) >> 2), -4096, 4095);
            const int32_t H2 = Clip(R((2 * u[t - 3] - u[t - 1] - u[t - 5]) >> 1), -4096, 4095);
            z[t] = Clip(w388(H2) + w390(H1) + vertical[t - 1], -8192, 8191);
            aperture[t] = Clip(z[t], -4096, 4095) & apertureMask;
        }
        int32_t* const out4 = out[3];
        // aperture[t] is centred on the taps of clock t - 3, so this output stands for clock t -
        // 14. The other three outputs match it: E, V and the detail are centred on t - 4 where o1
        // to o3 are formed, and those leave 10 clocks later.
        for (int t = 0; t < count; ++t) out4[t] = aperture[t - 11];
    }

    // 7. detail, used one clock later, with the previous clock's gain
    int32_t* const detail = m_detail.Run();
    {
        const int32_t coring = m_coring, knee = m_knee, detailMask = m_detailMask;
        const int kneeShift = m_kneeShift;
        const ScaleMasks posScale(m_posMode), negScale(m_negMode);
        for (int t = 0; t < count; ++t) {
            // gain[t - 1] is centred on l[t - 3], the same clock as z[t]. The clip of z bounds the
            // product at 2048 x 255 = 522240, and a gain of 64 leaves z unscaled before R.
            const int32_t y = Clip(R(Mul(Clip(z[t], -2048, 2047), gain[t - 1]) >> 6), -512, 511);
            // Values beyond the threshold move towards 0 by the threshold itself, so there is no
            // jump at it: with coring 8, both 7 and 8 give 0, 20 gives 12 and -20 gives -12.
            const int32_t cored = Abs(y) < coring ? 0 : (y >= 0 ? y - coring : y + coring);
            const int32_t above = knee + ((cored - knee) >> kneeShift);
            const int32_t below = ((cored + knee) >> kneeShift) - knee;
            const int32_t kneed = cored > knee ? above : (cored < -knee ? below : cored);
            const int32_t positive = posScale(kneed), negative = negScale(kneed);
            detail[t] = (kneed >= 0 ? positive : negative) & detailMask;
        }
    }

    // 8. direction weight
    int32_t* const x = m_x.Run();
    int32_t* const y = m_y.Run();
    int32_t* const vsrc = m_vsrc.Run();
    int32_t* const weight = m_weight.Run();
    {
        const bool firstIgnoresQ = m_r84 == 1, firstSmooth = m_r88 == 1, smoothV = m_r86 == 1;
        for (int t = 0; t < count; ++t) {
            const int32_t across = t3[t] + t5[t];
            const int32_t along = firstSmooth ? sm[t] : 2 * t4[t];
            x[t] = (q[t] && !firstIgnoresQ) ? across : along;
            y[t] = R(2 * t4[t] - t2[t] - t6[t]);
        }
        for (int t = 0; t < count; ++t) {
            const int32_t smoothed = R((((y[t - 1] + y[t - 5]) >> 1) + 3 * y[t - 3]) >> 1);
            const int32_t differing = smoothV ? smoothed : y[t - 3];
            const int32_t equal = (y[t - 4] + y[t - 2] + 1) >> 1;
            vsrc[t] = c[t] != row[t - 4] ? differing : equal;
        }
        const int32_t thrH = m_thrH, thrV = m_thrV, offset = m_gradOffset;
        const int32_t centre = m_centre, slopeHigh = m_slope >> 8, slopeLow = m_slope & 255;
        const int32_t weightOffset = m_weightOffset;
        const int32_t* const recip = kReciprocal.v;
        // The table look-ups go to an array of this call's own, which the
        // compiler can tell apart from the table, so that it gathers them.
        int32_t gh[kMaxRun], looked[kMaxRun];
        for (int t = 0; t < count; ++t) {
            const int32_t dh = (((2 * x[t - 4] - x[t - 2] - x[t - 6]) >> 1) + 1) >> 1;
            const int32_t dv = vsrc[t - 1];
            const int32_t mh = dh < -4095 ? 4095 : Abs(dh);
            const int32_t mv = dv < -4095 ? 4095 : Abs(dv);
            // The offset is added to both directions alike, which draws their ratio towards one
            // half when the gradients are weak. The cap at 2047 keeps h + gv at 4094 or less,
            // inside the table.
            const int32_t h = Min(R(Max(mh - thrH, 0) + offset), 2047);
            const int32_t gv = Min(R(Max(mv - thrV, 0) + offset), 2047);
            gh[t] = h;
            const int32_t r = recip[(h + gv) & 4095];  // h + gv <= 4094: always a read
            // Table entries are 0 or more, so -1 can mark the clocks where both gradients are 0
            // and there is no ratio to form. The next loop gives those clocks the middle weight
            // 128.
            looked[t] = h + gv == 0 ? -1 : r;
        }
        for (int t = 0; t < count; ++t) {
            // Before R this is about 512 times h's share of h + gv: h = gv = 100 looks up 41, and
            // 4100 >> 4 = 256; gv = 0 looks up 82, and 8200 >> 4 = 512.
            const int32_t blended = Min(R(Mul(gh[t], looked[t]) >> 4), 255);
            const int32_t wt = looked[t] < 0 ? 128 : blended;
            // ((wt - centre) x slope) >> 4 in 32 bits: the slope's high byte
            // contributes 16 x its product exactly, its low byte's product
            // is shifted on its own.
            const int32_t a = wt - centre;
            const int32_t scaled = a * slopeHigh * 16 + ((a * slopeLow) >> 4);
            weight[t] = Clip(R(scaled) + weightOffset, 0, 255);
        }
    }

    // 9. local limits, doubled
    int32_t* const lo1 = m_lo1.Run();
    int32_t* const hi1 = m_hi1.Run();
    int32_t* const lo2 = m_lo2.Run();
    int32_t* const hi2 = m_hi2.Run();
    for (int t = 0; t < count; ++t) {
        int32_t loA, hiA, loB, hiB, lo, hi;
        // For q = 0 the limits come from the four neighbours of t4[t - 1], otherwise from those of
        // t3[t - 1]; the third call takes those of t5[t - 1]. Dropping the highest and lowest
        // neighbour keeps one odd pixel from widening the limits: 10, 12, 30, 90 gives 24..60
        // after doubling.
        Middle(t3[t - 1], t4[t], t4[t - 2], t5[t - 1], loA, hiA);
        Middle(t2[t - 1], t3[t], t3[t - 2], t4[t - 1], loB, hiB);
        Middle(t4[t - 1], t5[t], t5[t - 2], t6[t - 1], lo, hi);
        lo1[t] = 2 * (q[t] == 0 ? loA : loB);
        hi1[t] = 2 * (q[t] == 0 ? hiA : hiB);
        lo2[t] = 2 * lo;
        hi2[t] = 2 * hi;
    }

    // 10. estimates and their differences, limited by the previous clock's
    // limits
    int32_t* const V = m_V.Run();
    int32_t* const K1 = m_K1.Run();
    int32_t* const K2 = m_K2.Run();
    {
        const bool aSmooth = m_r114 == 1, bSmooth = m_r112 == 1, limits = m_noLimits != 1;
        for (int t = 0; t < count; ++t) {
            int32_t A[3], B[3], S[3];
            const int32_t* const tk[3] = {t3, t4, t5};
            for (int k = 0; k < 3; ++k) {
                const int32_t* h = tk[k];
                const int32_t smooth = R(((h[t] + h[t - 4]) >> 1) + 3 * h[t - 2]);
                A[k] = aSmooth ? smooth : 2 * h[t - 2];
                B[k] = bSmooth ? smooth : 2 * h[t - 2];
                // S adds the clocks on either side of t - 2, while A and B take twice the clock t
                // - 2 or its smoothed value. All three are thus on a doubled scale and can be
                // subtracted from each other, which is also why the limits are doubled.
                S[k] = h[t - 1] + h[t - 3];
            }
            const int32_t r2 = row[t - 2], r3 = row[t - 3];
            const bool sel = (c[t] ^ r3) != 0;
            int32_t H = sel ? A[1] : S[1];
            int32_t Vt = sel ? S[1] : B[1];
            const int32_t P3 = sel ? S[0] : A[0];
            int32_t Q3 = sel ? B[0] : S[0];
            const int32_t P5 = sel ? S[2] : A[2];
            int32_t Q5 = sel ? B[2] : S[2];
            const bool both = c[t] == r2;
            const int32_t Q3c = Clip(Q3, lo1[t - 1], hi1[t - 1]);
            const int32_t Q5c = Clip(Q5, lo2[t - 1], hi2[t - 1]);
            const int32_t Vc = Clip(Vt, lo1[t - 1], hi1[t - 1]);
            // In one clock either Q3 and Q5 or Vt are limited, never all three. This has to come
            // before D1 and D2, which are formed from the limited values.
            Q3 = limits && both ? Q3c : Q3;
            Q5 = limits && both ? Q5c : Q5;
            Vt = limits && !both ? Vc : Vt;
            const int32_t D1 = H - Vt, D2 = R(P5 + P3 - Q5 - Q3);
            V[t] = Vt;
            K1[t] = r3 ? D1 : D2;
            K2[t] = r3 ? D2 : D1;
        }
    }

    // 11. the same-row value E and the colour differences G1, G2
    int32_t* const same = m_same.Run();
    int32_t* const other = m_other.Run();
    int32_t* const E = m_E.Run();
    int32_t* const d = m_d.Run();
    int32_t* const G1 = m_G1.Run();
    int32_t* const G2 = m_G2.Run();
    {
        const bool sameSmooth = m_r116 == 1, otherSmooth = m_r118 == 1, limits = m_noLimits != 1;
        for (int t = 0; t < count; ++t) {
            const int32_t across = t3[t] + t5[t];
            const int32_t sameAlong = sameSmooth ? sm[t] : 2 * t4[t];
            const int32_t otherAlong = otherSmooth ? sm[t] : 2 * t4[t];
            same[t] = q[t] ? across : sameAlong;
            other[t] = q[t] ? otherAlong : across;
        }
        for (int t = 0; t < count; ++t) {
            const int32_t held = same[t - 1];
            const int32_t clipped = Clip(held, lo1[t], hi1[t]);
            // lo1[t] and hi1[t] are built round clock t - 1, the clock same[t - 1] was formed at.
            // They apply only at q = 0, where they come from the neighbours of tap 4.
            E[t] = q[t] == 0 && limits ? clipped : held;
            d[t] = other[t - 1] - E[t];
        }
        for (int t = 0; t < count; ++t) {
            // The differences on either side of t - 1 stand in for the one at t - 1, so G1 and G2
            // both belong to that clock.
            const int32_t pair = R(d[t - 2] + d[t]);
            G1[t] = c[t] == 1 ? pair : d[t - 1];
            G2[t] = c[t] == 1 ? d[t - 1] : pair;
        }
    }

    // 12-14. blend two clocks late (E three), limiter, outputs through their
    // rings of 11
    int32_t* const o1 = m_out1.Run();
    int32_t* const o2 = m_out2.Run();
    int32_t* const o3 = m_out3.Run();
    {
        const int32_t offset = m_offset;
        const int32_t keepSignMask = m_keepSign ? 0 : -1;
        const int signShift = m_signShift;
        // The limiter picks, by the magnitudes of m, f = R(K) and g = R(G),
        // g when |g| < |f| and |m| <= |g|, f when |f| < |m| and |f| <= |g|,
        // else m; a pick whose sign differs from m's gives m >> signShift
        // unless the sign is kept. As selects, so the loop vectorises.
        auto limit = [=](int32_t m, int32_t K, int32_t G) {
            const int32_t f = R(K), g = R(G);
            const int32_t am = Abs(m), af = Abs(f), ag = Abs(g);
            const bool takeG = ag < af && !(am < ag);
            const bool takeF = af < am && !(ag < af);
            // With m = 10, f = -4 and g = 6, f has the smallest magnitude and is picked. Its sign
            // differs from m's, so the result is 10 >> 1 = 5 or 10 >> 2 = 2, or -4 if the sign is
            // kept.
            const int32_t sel = takeG ? g : (takeF ? f : m);
            const int32_t flipped = m >> signShift;
            return ((m ^ sel) & keepSignMask) < 0 ? flipped : sel;
        };
        // Scratch of the earlier steps is reused here: z was last read in step 7, v and vert2 in
        // step 5. Reading them further down would give blends instead.
        int32_t* const base = m_z;
        int32_t* const blend1 = m_v;
        int32_t* const blend2 = m_vert2;
        for (int t = 0; t < count; ++t) {
            const int32_t Vb = V[t - 2], wb = weight[t - 2];
            // A weighted mean: weight 0 gives V and larger weights move towards E. V = 200, E =
            // 300 and weight 128 give 250 before R, and weight 255 gives 299. E is read one clock
            // further back because E[t] stands for clock t - 1 and V[t] for t - 2.
            base[t] = R((Mul(E[t - 3] - Vb, wb) >> 8) + Vb) - offset;
            blend1[t] = R((Mul(G1[t - 2] - K1[t - 2], wb) >> 8) + K1[t - 2]);
            blend2[t] = R((Mul(G2[t - 2] - K2[t - 2], wb) >> 8) + K2[t - 2]);
        }
        if (!m_noLimiter) {
            for (int t = 0; t < count; ++t) {
                blend1[t] = limit(blend1[t], K1[t - 2], G1[t - 2]);
                blend2[t] = limit(blend2[t], K2[t - 2], G2[t - 2]);
            }
        }
        for (int t = 0; t < count; ++t) {
            const int32_t det = detail[t - 1];
            o1[t] = Clip(base[t] + det, -4096, 4095);
            o2[t] = Clip(blend1[t] + base[t] + det, -4096, 4095);
            o3[t] = Clip(blend2[t] + base[t] + det, -4096, 4095);
        }
        int32_t* const gip1 = out[0];
        int32_t* const gip2 = out[1];
        int32_t* const gip3 = out[2];
        for (int t = 0; t < count; ++t) {
            // The order changes here: the base alone leaves as out[1], with blend1 added as out[2]
            // and with blend2 added as out[0].
            gip2[t] = o1[t - 10];
            gip3[t] = o2[t - 10];
            gip1[t] = o3[t - 10];
        }
    }

    // A track read at an earlier clock has to be in this list, or the next run would start from a
    // stale history. m_q, m_c, m_sm, m_z, m_v and m_vert2 are read at their own clock only and
    // need no tail.
    RunTrack* const tracks[] = {&m_l, &m_gain, &m_u, &m_w, &m_vertical, &m_aperture,
                                &m_detail, &m_x, &m_y, &m_vsrc, &m_weight, &m_lo1, &m_hi1, &m_lo2, &m_hi2,
                                &m_V, &m_K1, &m_K2, &m_same, &m_other, &m_E, &m_d, &m_G1, &m_G2,
                                &m_out1, &m_out2, &m_out3};
    for (RunTrack* track : tracks) track->Keep(count);
}

void camgiptopLine::RunBaseline(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
                                int32_t* const out[4]) {
    RunLoops(tap, row, column, count, out);
}

#ifdef XP_WIDE_TARGET
// The attribute lets this copy use AVX2 instructions, which fault on a processor without them, so
// it must be reached only through the test of m_wide.
__attribute__((target("avx2"))) void camgiptopLine::RunWide(const int32_t* const tap[8], const int32_t* row,
                                                            const int32_t* column, int count, int32_t* const out[4]) {
    RunLoops(tap, row, column, count, out);
}
#else
void camgiptopLine::RunWide(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
                            int32_t* const out[4]) {
    RunLoops(tap, row, column, count, out);
}
#endif

void camgiptopLine::Run(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
                        int32_t* const out[4]) {
    if (m_wide) RunWide(tap, row, column, count, out);
    else RunBaseline(tap, row, column, count, out);
}

void camgiptopLine::Run(int count, int32_t* const out[4]) {
    const int32_t* const tap[8] = {nullptr,         m_tap[1].Run(), m_tap[2].Run(), m_tap[3].Run(),
                                   m_tap[4].Run(), m_tap[5].Run(), m_tap[6].Run(), m_tap[7].Run()};
    Run(tap, m_row.Run(), m_column.Run(), count, out);
    RunTrack* const inputs[] = {&m_tap[1], &m_tap[2], &m_tap[3], &m_tap[4], &m_tap[5], &m_tap[6], &m_tap[7],
                                &m_row, &m_column};
    // The tails are kept after the loops have read the inputs and before the caller fills the next
    // run. The other form of Run leaves these tracks alone, which is why the two cannot be mixed
    // on one object.
    for (RunTrack* track : inputs) track->Keep(count);
}

} // namespace voxa_tavik
