// The colour and luma stage as a pass over a run of clocks (see the header).
// Each numbered step follows the clocked stage's step of the same number;
// delays are read as earlier entries of the run's arrays.
#include "ChipCamyctopLine.h"

#include <cstring>

namespace voxa_tavik {

namespace {
// Every entry must be one unbroken run of set bits and not 0, because the constructor reduces it
// to its lowest and highest bit.
const uint32_t kHistoryMask[8] = {0x80, 0x1C0, 0x3E0, 0x7F0, 0xFF8, 0x1FFC, 0x3FFE, 0x7FFF};

// Register as a signed 15-bit coefficient: values above 16383 lose 32768.
int32_t RegS15(const AsicReg& reg, int i) {
    // So 16383 stays, 16384 becomes -16384 and 32767 becomes -1.
    int32_t v = int32_t(reg[i] & 0xFFFFu);
    return v > 16383 ? v - 32768 : v;
}

// One matrix product c x in / 128, with the multiplier's wrap: a product of
// exactly 2^26 contributes -2^19.
inline int32_t MatrixTerm(int32_t c, int32_t in) {
    const int32_t p = chip::Mul(c, in);
    // The exact value is reached by -16384 x -4096, for instance; without this case the term would
    // be +2^19.
    return p == (1 << 26) ? -(1 << 19) : p >> 7;
}
}  // namespace

bool camyctopLine::WideVectorsAvailable() { return RunWideVectorsAvailable(); }


camyctopLine::camyctopLine(const AsicReg& reg, const uint16_t* curves, Vectors vectors)
    : m_wide(vectors == Vectors::Widest && WideVectorsAvailable()) {
    using chip::Reg;
    m_c1Path = reg[152] != 0;
    // The coefficients lie two registers apart and the rows eight: row 1, k = 2 is register 216 +
    // 8 + 4 = 228.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 4; ++k) m_matrix[row][k] = RegS15(reg, 216 + 8 * row + 2 * k);
    m_gain[0] = Reg(reg, 56);
    m_gain[1] = Reg(reg, 58);
    m_gain[2] = Reg(reg, 60);
    // This is the ceiling of the value sent to the gamma table; with register 80 at 0 it is 3132.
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
    m_T1 = chip::Shl(Reg(reg, 268), 2) | 3;
    m_edgeFlagOn = reg[276] != 0;
    m_T2 = Reg(reg, 266);
    m_mask0 = kHistoryMask[reg[274] & 7u];
    m_mask1 = kHistoryMask[reg[272] & 7u];
    m_mask2 = kHistoryMask[reg[270] & 7u];
    // Each mask is one run of bits: a window of the flags lo..hi clocks back.
    const uint32_t masks[3] = {m_mask0, m_mask1, m_mask2};
    for (int k = 0; k < 3; ++k) {
        m_window[k][0] = __builtin_ctz(masks[k]);
        // 0x1C0 has bits 6 to 8 set, so its window is 6..8. The highest bit in the table is 14, so
        // step 4 reads the flag count at most 15 clocks back.
        m_window[k][1] = 31 - __builtin_clz(masks[k]);
    }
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
    // A six-bit register value is read as signed and doubled: 31 gives 62, 32 gives -64 and 63
    // gives -2.
    if (m_toneOffset & 64) m_toneOffset -= 128;
    m_kneePoint = chip::Shl(Reg(reg, 186), 2);
    // 16 is the slope used below the knee point in step 9, so register 188 at 0 leaves the curve
    // straight there.
    m_kneeSlope = 16 - Reg(reg, 188);
    m_posterise = reg[194] == 1;
    m_invert = reg[196] == 1;
    // The upper limit runs from 783 to 1023 and the lower one from 0 to 240, so the two cannot
    // cross in the final clip of step 9.
    m_lumaUpper = int32_t((reg[180] & 15u) << 4) + 0x30F;
    m_lumaLower = int32_t((reg[182] & 15u) << 4);
    m_lumaDelay = reg[178] <= 3u ? 1 + int(reg[178]) : 3;
    m_kneeHigh = chip::Shl(Reg(reg, 242), 4);
    m_kneeHighMode = Reg(reg, 240);
    m_kneeLow = chip::Shl(Reg(reg, 246), 4);
    m_kneeLowMode = Reg(reg, 244);
    m_filterMode = Reg(reg, 254);
    switch (m_filterMode) {
    case 2: m_f1 = true; m_f2 = false; m_f3 = false; break;
    case 3: m_f1 = false; m_f2 = true; m_f3 = true; break;
    case 4: m_f1 = false; m_f2 = false; m_f3 = true; break;
    case 5: m_f1 = false; m_f2 = true; m_f3 = false; break;
    case 6: m_f1 = false; m_f2 = false; m_f3 = false; break;
    // Modes not listed above, 0 and 1 among them, run all three filters.
    default: m_f1 = true; m_f2 = true; m_f3 = true; break;
    }
    m_suppressOn = reg[256] != 0;
    m_brightStart = chip::Shl(Reg(reg, 260), 4);
    const uint32_t code = reg[258] & 7u;
    // A negative shift stands for off. Codes 1 to 7 give shifts 6 down to 0, so a higher code
    // suppresses bright colours harder.
    m_brightShift = code == 0 ? -1 : 7 - int(code);
    m_darkEnd = chip::Shl(Reg(reg, 264), 4);
    m_darkSlope = Reg(reg, 262);
    // Entries 0 and 1 serve phase 0, the first for a chroma of 0 or more and the second for a
    // negative one; entries 2 and 3 do the same at phase 1. The register numbers therefore do not
    // ascend, here or in the gains below.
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
    m_chromaXor = reg[252] == 1 ? 0x7F : 0x80;
    m_gamma.Load(curves + 3 * kCurveBlockSize);
    m_lumaSource.Load(curves + 5 * kCurveBlockSize);
    m_lumaCurve.Load(curves + 6 * kCurveBlockSize);
    for (int k = 0; k < 4096; ++k) {
        m_gamma32[k] = m_gamma.Table()[k];
        m_lumaSource32[k] = m_lumaSource.Table()[k];
    }
    for (int k = 0; k <= 1264; ++k) m_lumaCurve32[k] = m_lumaCurve.Table()[k];
}

// RunLoops calls this twice a run, for the red and the blue difference, with the same level and
// factor. Each call needs four tracks of its own, because the filters read earlier entries of
// them, and RunLoops keeps their tails afterwards.
XP_INLINE void camyctopLine::DiffPath(Track& inTrack, Track& xTrack, Track& s1Track, Track& s2Track, const int32_t* level,
                            const int32_t* factor, int count, int32_t* out) {
    const int32_t* in = inTrack.Run();
    int32_t* x = xTrack.Run();
    int32_t* s1 = s1Track.Run();
    int32_t* s2 = s2Track.Run();
    // 13. ring of 8, suppression level, clip
    for (int t = 0; t < count; ++t) {
        int32_t v = in[t - 7];
        const int32_t l = level[t];
        // level[t] comes from flag windows centred seven clocks back and from the edge level of
        // that clock, so it meets in[t - 7]. The edge level can exceed 3, and such a level also
        // gives 0.
        v = l == 1 ? v >> 1 : (l == 2 ? v >> 2 : (l >= 3 ? 0 : v));
        x[t] = chip::Clip(v, -2048, 2047);
    }
    // the three filters, each by its flag
    if (m_f1)
        for (int t = 0; t < count; ++t) s1[t] = x[t] + x[t - 1];
    else
        for (int t = 0; t < count; ++t) s1[t] = 2 * x[t - 1];
    // A filter switched off is replaced by a single entry times the filter's total weight, here 4,
    // so the scale seen by the later steps does not depend on register 254.
    if (m_f2)
        for (int t = 0; t < count; ++t) s2[t] = s1[t - 2] + 2 * s1[t - 1] + s1[t];
    else
        for (int t = 0; t < count; ++t) s2[t] = 4 * s1[t - 1];
    // The first two filters multiply a steady value by 8 and this step takes that out again: 100
    // arrives as 800, 800 x 255 >> 10 = 199, and (199 + 1) >> 1 = 100. A factor of 0 removes the
    // colour.
    if (m_f3)
        for (int t = 0; t < count; ++t)
            out[t] = ((chip::Mul((3 * s2[t] + 2 * s2[t - 1] + 3 * s2[t - 2]) >> 3, factor[t]) >> 10) + 1) >> 1;
    else
        for (int t = 0; t < count; ++t) out[t] = ((chip::Mul(s2[t - 1], factor[t]) >> 10) + 1) >> 1;
}

namespace {

// dst[t] = the table's entry for the magnitude of src[t], limited to `last`,
// with the sign of src[t] put back.
XP_INLINE void LookupSigned(const int32_t* __restrict table, int32_t last, const int32_t* __restrict src,
                  int32_t* __restrict dst, int count) {
    for (int t = 0; t < count; ++t) {
        const int32_t v = src[t];
        // Looking up the magnitude makes a one-sided table serve both signs: -5000 with last =
        // 4095 gives minus entry 4095. src and dst must not overlap, since both are declared
        // __restrict.
        const int32_t r = table[chip::Min(v < 0 ? -v : v, last)];
        dst[t] = v < 0 ? -r : r;
    }
}

}  // namespace

XP_INLINE void camyctopLine::RunLoops(const Inputs& in, int count, int32_t* out) {
    using chip::Clip;
    using chip::Max;
    using chip::Min;
    using chip::Mul;
    int32_t* const R = m_R.Run();
    int32_t* const G = m_G.Run();
    int32_t* const B = m_B.Run();
    int32_t* const edge = m_edge.Run();
    int32_t* const ln = m_ln.Run();
    int32_t* const cored = m_cored.Run();
    int32_t* const luma10 = m_luma10.Run();
    int32_t* const lumaByte = m_lumaByte.Run();
    int32_t* const sum = m_sum.Run();
    int32_t* const factor = m_factor.Run();
    int32_t* const cr = m_cr.Run();
    int32_t* const cb = m_cb.Run();
    int32_t* const crOut = m_crOut.Run();
    int32_t* const cbOut = m_cbOut.Run();
    int32_t* const c = m_c.Run();
    int32_t* const hueTerm = m_hueTerm.Run();
    // m_scratch serves in turn as the gamma input, these flags, a copy of a luma source and the
    // sharpened luma, so one use must be finished before the next begins.
    int32_t* const flag = m_scratch;

    const int32_t* const in1 = m_c1Path ? in.c1[0] : in.gip[0];
    const int32_t* const in2 = m_c1Path ? in.c1[1] : in.gip[1];
    const int32_t* const in3 = m_c1Path ? in.c1[2] : in.gip[2];
    const int32_t* const in4 = m_c1Path ? in.c1[3] : RunZeros();  // 0 on the camgiptop path
    // Register 150 chooses the aperture on its own, whatever path register 152 selects, so one run
    // may read from both input sets.
    const int32_t* const aperture = m_apertureFromC1 ? in.c1[5] : in.gip[3];

    // 1-3. matrix, gains, gamma. The value looked up lies in -2048..4092.
    {
        const int32_t* const gamma = m_gamma32;
        const int32_t white = m_white;
        int32_t* const rgb[3] = {R, G, B};
        for (int row = 0; row < 3; ++row) {
            const int32_t k0 = m_matrix[row][0], k1 = m_matrix[row][1], k2 = m_matrix[row][2], k3 = m_matrix[row][3];
            const int32_t gain = m_gain[row];
            int32_t* const level = m_scratch;
            for (int t = 0; t < count; ++t) {
                // A coefficient of 1024 stands for 1: an input of 100 gives 102400 >> 7 = 800, and
                // (800 + 4) >> 3 = 100. The gain applied below has its 1 at 256.
                const int32_t s = MatrixTerm(k0, in1[t]) + MatrixTerm(k1, in2[t]) + MatrixTerm(k2, in3[t]) +
                                  MatrixTerm(k3, in4[t]);
                const int32_t m = Clip((s + 4) >> 3, -2048, 4092);
                level[t] = Min(Clip((Mul(m, gain) + 128) >> 8, -2048, 4092), white);
            }
            LookupSigned(gamma, 4095, level, rgb[row], count);
        }
    }

    // 4. suppression level from the flags and the edge level; the flag
    // history runs on from the previous run.
    {
        const bool edgeOn = m_edgeFlagOn, levelOn = m_levelFlagOn;
        const int32_t T1 = m_T1, T2 = m_T2;
        for (int t = 0; t < count; ++t) {
            // An aperture of 80 counts as 10 here. The magnitude is capped at 255, so a threshold
            // of 255 or more raises no flag.
            const int32_t a3 = aperture[t] >> 3;
            const int32_t f1 = edgeOn && Min(a3 < 0 ? -a3 : a3, 255) > T2;
            const int32_t f2 = levelOn && (Max(in1[t] >> 2, 0) > T1 || Max(in2[t] >> 2, 0) > T1 ||
                                           Max(in3[t] >> 2, 0) > T1 || Max(in4[t] >> 2, 0) > T1);
            flag[t] = f1 | f2;
        }
        const int32_t* const c1Out7 = in.c1[6];
        for (int t = 0; t < count; ++t) edge[t] = m_edgeSuppress ? c1Out7[t] : 0;
        // A mask picks out the flags of a window of clocks (bits lo..hi of
        // the flag history are the flags lo..hi clocks back, the clock's own
        // at bit 0); whether any is set is whether the running count of
        // flags changed across the window. The count needs one add a clock;
        // the windows then vectorise.
        int32_t* const counted = m_flagCount.Run();
        // Starting from the previous run's last count lets a window reach across the border
        // between runs. Starting from 0 would show a change there that no flag caused.
        int32_t running = counted[-1];
        for (int t = 0; t < count; ++t) {
            running += flag[t];
            counted[t] = running;
        }
        // The far end lies one clock beyond the window because a count includes its own clock's
        // flag: for the window 6..8, the counts at t - 6 and t - 9 differ by the flags of t - 8 to
        // t - 6.
        const int lo0 = m_window[0][0], far0 = m_window[0][1] + 1;
        const int lo1 = m_window[1][0], far1 = m_window[1][1] + 1;
        const int lo2 = m_window[2][0], far2 = m_window[2][1] + 1;
        for (int t = 0; t < count; ++t) {
            const bool any0 = counted[t - lo0] != counted[t - far0];
            const bool any1 = counted[t - lo1] != counted[t - far1];
            const bool any2 = counted[t - lo2] != counted[t - far2];
            // the suppression level: 3 with a flag in the third window, else 2
            // with one in the second, 1 in the first, else 0
            const int32_t level = any2 ? 3 : (any1 ? 2 : (any0 ? 1 : 0));
            m_level[t] = Max(edge[t - 7], level);
        }
    }

    // 5-6. luma sources and luma
    if (!m_usesSources) {
        const int32_t wR = m_wR, wG = m_wG, wB = m_wB;
        const bool fromRgb = m_lumaMode == 0;  // any other mode but 1..3 gives 0
        for (int t = 0; t < count; ++t) {
            // Weights adding up to 64 keep the scale: R = G = B = 100 with weights 16, 32 and 16
            // gives 800 >> 2 = 200, and (200 + 1) >> 1 = 100.
            const int32_t Y =
                Clip(((((Mul(R[t], wR) >> 3) + (Mul(G[t], wG) >> 3) + (Mul(B[t], wB) >> 3)) >> 2) + 1) >> 1, -2048,
                     2047);
            ln[t] = fromRgb ? Y : 0;
        }
    } else {
        // The two sources by their modes, then the curve of block 5 (by the
        // table where every value lies within -4095..4095, else value by
        // value), then the luma by its mode.
        const int32_t* const x = in.gip[0];
        const int32_t* const y = in.gip[1];
        const int32_t* const z = in.gip[2];
        int32_t* const src1 = m_src1;
        switch (m_gipSource) {
        case 1: for (int t = 0; t < count; ++t) src1[t] = in.c1[4][t]; break;
        case 2: for (int t = 0; t < count; ++t) src1[t] = (5 * x[t] + 6 * y[t] + 5 * z[t] + 8) >> 4; break;
        case 3: for (int t = 0; t < count; ++t) src1[t] = (2 * x[t] + y[t] + z[t] + 2) >> 2; break;
        case 4: for (int t = 0; t < count; ++t) src1[t] = (x[t] + 2 * y[t] + z[t] + 2) >> 2; break;
        case 5: for (int t = 0; t < count; ++t) src1[t] = x[t]; break;
        case 6: for (int t = 0; t < count; ++t) src1[t] = y[t]; break;
        case 7: for (int t = 0; t < count; ++t) src1[t] = z[t]; break;
        default: for (int t = 0; t < count; ++t) src1[t] = 0; break;
        }
        const int32_t* const d1 = in.c1[0];
        const int32_t* const d2 = in.c1[1];
        const int32_t* const d3 = in.c1[2];
        const int32_t* const d4 = in.c1[3];
        int32_t* const src2 = m_src2;
        switch (m_c1Source) {
        case 1:
            // The mask turns a negative half sum into a large positive one: four inputs of -1 give
            // 16382 and then 8191. That is beyond the table, so this source can send a run into
            // the value-by-value branch below.
            for (int t = 0; t < count; ++t) src2[t] = ((((d1[t] + d2[t] + d3[t] + d4[t]) >> 1) & 0x3FFF) + 1) >> 1;
            break;
        case 2:
            for (int t = 0; t < count; ++t)
                src2[t] = (((5 * d3[t] + 3 * d4[t] + 5 * d1[t] + 3 * d2[t]) >> 3) + 1) >> 1;
            break;
        case 3:
            for (int t = 0; t < count; ++t)
                src2[t] = ((((4 * d1[t] + 2 * d3[t] + d2[t] + d4[t]) >> 2) & 0x3FFF) + 1) >> 1;
            break;
        case 4: case 6: for (int t = 0; t < count; ++t) src2[t] = (d2[t] + d4[t] + 1) >> 1; break;
        case 5: for (int t = 0; t < count; ++t) src2[t] = d1[t]; break;
        case 7: for (int t = 0; t < count; ++t) src2[t] = d3[t]; break;
        default: for (int t = 0; t < count; ++t) src2[t] = 0; break;
        }
        int32_t* const sources[2] = {src1, src2};
        for (int32_t* const v : sources) {
            int32_t outside = 0;
            for (int t = 0; t < count; ++t) outside |= v[t] < -4095 || v[t] > 4095;
            // One value outside sends the whole run this way, because LookupSigned would hold such
            // a value to entry 4095.
            if (outside) {
                for (int t = 0; t < count; ++t) v[t] = m_lumaSource(v[t]);
            } else {
                // v is both source and destination here, which the __restrict pointers of
                // LookupSigned rule out, so the look-up reads from a copy.
                std::memcpy(m_scratch, v, sizeof(int32_t) * size_t(count));
                LookupSigned(m_lumaSource32, 4095, m_scratch, v, count);
            }
        }
        const int32_t wR = m_wR, wG = m_wG, wB = m_wB, mode = m_lumaMode;
        for (int t = 0; t < count; ++t) {
            const int32_t Y =
                Clip(((((Mul(R[t], wR) >> 3) + (Mul(G[t], wG) >> 3) + (Mul(B[t], wB) >> 3)) >> 2) + 1) >> 1, -2048,
                     2047);
            const int32_t L1 = src1[t], L2 = src2[t];
            ln[t] = mode == 1 ? Clip(Y - L2 + L1, -2048, 2047) : (mode == 2 ? L1 : L2);
        }
    }

    // 7-9. aperture, luma curve, tone
    {
        const int32_t coring = m_coring;
        for (int t = 0; t < count; ++t) {
            const int32_t a = aperture[t];
            cored[t] = (a < 0 ? -a : a) < coring ? 0 : (a >= 0 ? a - coring : a + coring);
        }
        // The dark side's gain is 0 once 2 (dark << shift) reaches 65536 (the
        // base is at most 65535): dark is limited to where that happens and
        // the shift to 16, so the product stays in 32 bits.
        const int darkShift = chip::Min(m_apDarkShift, 16);
        // A shift of 3 gives a limit of 4096, and 2 x (4096 << 3) = 65536, which takes the gain to
        // 0 for any base.
        const int32_t darkLimit = darkShift == 16 ? 1 : (32768 >> darkShift);
        const int32_t apBase = m_apBase, apSlope = m_apSlope, apBrightStart = m_apBrightStart, apMin = m_apMin;
        const int32_t apDarkStart = m_apDarkStart, apKnee = m_apKnee;
        const ScaleMasks posScale(m_apPosMode), negScale(m_apNegMode);
        const int kneeShift = m_apKneeShift;
        const int32_t unsmoothed = m_noLevelSmoothing ? -1 : 0;  // as a mask
        const int32_t apertureMask = m_noAperture ? 0 : -1;
        const int32_t* const lumaCurve = m_lumaCurve32;
        const int32_t pivot = m_pivot, toneGain = m_toneGain, toneBase = (m_pivot + m_toneOffset) * 8;
        const int32_t kneePoint = m_kneePoint, kneeSlope = m_kneeSlope;
        const bool posterise = m_posterise, invert = m_invert;
        const int32_t lower = m_lumaLower, upper = m_lumaUpper;
        int32_t* const sharp = m_scratch;
        int32_t* const curved = m_src1;
        for (int t = 0; t < count; ++t) {
            const int32_t l1 = ln[t - 1];
            const int32_t smoothed = (((ln[t - 2] + ln[t]) >> 1) + l1 + 1) >> 1;
            const int32_t m = ((l1 & unsmoothed) | (smoothed & ~unsmoothed)) >> 2;
            const int32_t dark = apDarkStart - m;
            const int32_t darkGain = Clip(apBase - 2 * (Min(Max(dark, 0), darkLimit) << darkShift), 0, 1023);
            const int32_t bright = Min(Max(m, 0), 511) - apBrightStart;
            // The floor of register 508 applies to the bright side alone; the dark side, chosen
            // while m is at or below its start, may fall to 0.
            const int32_t brightGain = Max(Clip(apBase - (Mul(Max(bright, 0), apSlope) >> 4), 0, 1023), apMin);
            const int32_t gain = dark >= 0 ? darkGain : brightGain;
            // A gain of 512 stands for 1: 512 x 100 >> 8 = 200, and (200 + 1) >> 1 = 100. cored is
            // read one clock back to meet l1.
            int32_t e = Clip(((Mul(gain, cored[t - 1]) >> 8) + 1) >> 1, -512, 511);
            const int32_t above = apKnee + ((e - apKnee) >> kneeShift);
            const int32_t below = ((e + apKnee) >> kneeShift) - apKnee;
            e = e > apKnee ? above : (e < -apKnee ? below : e);
            const int32_t positive = posScale(e), negative = negScale(e);
            e = e >= 0 ? positive : negative;
            sharp[t] = Clip(l1 + (e & apertureMask), -2048, 2047);
        }
        LookupSigned(lumaCurve, 1264, sharp, curved, count);
        for (int t = 0; t < count; ++t) {
            int32_t v = curved[t] - 4 * pivot;
            // -2049 becomes 2047 while -2048 stays as it is, so the wrap has to come before the
            // tone gain is applied.
            v = v < -2048 ? v & 0xFFF : v;
            // A tone gain of 128 with no offset is neutral: curved = 100 and pivot = 16 give 100 -
            // 64 = 36, then 72, and (72 + 128 + 1) >> 1 = 100.
            v = Clip(((Mul(v, toneGain) >> 6) + toneBase + 1) >> 1, 0, 2047);
            const int32_t d = v - kneePoint;
            const int32_t dd = d < 0 ? d * 16 : Mul(d, kneeSlope);
            v = Clip((((dd >> 3) + 1) >> 1) + kneePoint, 0, 1020);
            v = posterise ? v & ~127 : v;
            v = invert ? v ^ 0x3FF : v;
            // The limits come last, so they hold for a posterised or inverted luma as well.
            luma10[t] = Clip(v, lower, upper);
        }
    }

    // 10. luma byte, read through its ring of 10 at the output
    {
        const int delay = m_lumaDelay;
        // The Min is needed at the top end: 1023 gives 511, and (511 + 1) >> 1 = 256, one more
        // than a byte holds.
        for (int t = 0; t < count; ++t) lumaByte[t] = Min(((luma10[t - delay] >> 1) + 1) >> 1, 255);
    }

    // 11. chroma suppression factor, through its ring of 8
    {
        const bool doubled = m_filterMode == 3;
        for (int t = 0; t < count; ++t) sum[t] = doubled ? 2 * ln[t - 1] : ln[t - 1] + ln[t];
        if (m_suppressOn) {
            const int32_t brightStart = m_brightStart, darkEnd = m_darkEnd, darkSlope = m_darkSlope;
            // brightOn decides whether the bright side counts; the shift is still made 0 when it
            // is off, so that no negative shift count can be evaluated in the loop.
            const int brightShift = m_brightShift < 0 ? 0 : m_brightShift;
            const bool brightOn = m_brightShift >= 0;
            for (int t = 0; t < count; ++t) {
                // sum is twice the luma and the weights add up to 4, so after the halving smoothed
                // is four times the luma: a steady 100 gives 400. The starts set by registers 260
                // and 264 are on that scale.
                const int32_t smoothed = (sum[t - 1] + 2 * sum[t - 2] + sum[t - 3] + 1) >> 1;
                const int32_t b = brightOn ? Max(smoothed - brightStart, 0) >> brightShift : 0;
                const int32_t fb = Clip(255 - b, 0, 255);
                const int32_t dk = Max(darkEnd - smoothed, 0);
                const int32_t fd = chip::Clip64(255 - (int64_t(dk) * darkSlope >> 3), 0, 255);
                factor[t] = Min(fb, fd);
            }
        } else {
            for (int t = 0; t < count; ++t) factor[t] = 255;
        }
        for (int t = 0; t < count; ++t) m_factorNow[t] = factor[t - 7];
    }

    // 12. colour differences through the knee
    {
        const int32_t low = m_kneeLow, high = m_kneeHigh;
        const SlopeMasks lowSlope(m_kneeLowMode), highSlope(m_kneeHighMode);
        auto knee = [=](int32_t v) {
            // knee returns twice the value, and its users halve it with rounding. Between low and
            // high it gives 2v, and (2v + 1) >> 1 is v again.
            const int32_t below = 2 * low + lowSlope(v - low);
            const int32_t d = v - high;
            const int32_t sloped = highSlope(d);
            const int32_t above = 2 * high + (d <= 0 ? 2 * d : sloped);
            return v < low ? below : above;
        };
        for (int t = 0; t < count; ++t) {
            const int32_t g2 = (knee(G[t]) + 1) >> 1;
            cr[t] = ((knee(R[t]) + 1) >> 1) - g2;
            cb[t] = ((knee(B[t]) + 1) >> 1) - g2;
        }
    }

    // 13. suppression and filters
    DiffPath(m_cr, m_crX, m_crS1, m_crS2, m_level, m_factorNow, count, crOut);
    DiffPath(m_cb, m_cbX, m_cbS1, m_cbS2, m_level, m_factorNow, count, cbOut);

    // 14. hue: the chroma of the clock (Cb two clocks back at phase 0, Cr
    // one clock back at phase 1) and its hue term
    const int32_t* const phase = in.phase;
    {
        const int32_t h0 = m_hue[0], h1 = m_hue[1], h2 = m_hue[2], h3 = m_hue[3];
        for (int t = 0; t < count; ++t) {
            const int32_t p = phase[t];
            const int32_t b = cbOut[t - 2], r = crOut[t - 1];
            const int32_t ct = p == 0 ? b : r;
            c[t] = ct;
            const int32_t coef = p != 0 ? (ct < 0 ? h3 : h2) : (ct < 0 ? h1 : h0);
            hueTerm[t] = Clip(Mul(ct, coef) >> 6, -4096, 4095);
        }
    }

    // 15-16. saturation, offset and the output word
    {
        const int32_t g0 = m_chromaGain[0], g1 = m_chromaGain[1], g2 = m_chromaGain[2], g3 = m_chromaGain[3];
        const int32_t offsetCb = 4 * m_offsetCb, offsetCr = 4 * m_offsetCr, chromaXor = m_chromaXor;
        // The filtered chroma is within +-2048 and the hue term +-4096, so
        // |mix| <= 4096: with every gain inside +-2^19 the product fits 32
        // bits (the camera's gains do); a computed gain beyond takes 64.
        const int32_t kNarrow = 1 << 19;
        bool narrow = true;
        for (const int32_t g : {g0, g1, g2, g3}) narrow = narrow && g > -kNarrow && g < kNarrow;
        if (narrow) {
            for (int t = 0; t < count; ++t) {
                const int32_t p = phase[t];
                // With the phase alternating, c holds Cb and Cr in turn. At phase 1, c[t - 1] is
                // the Cb and hueTerm[t - 2] comes from the Cr of clock t - 3; at phase 0, c[t - 3]
                // is the Cr and hueTerm[t - 2] comes from the Cb of clock t - 4. Each output is
                // thus one difference plus a share of the other from the same clock.
                const int32_t base = p != 0 ? c[t - 1] : c[t - 3];
                const int32_t mix = (2 * base + hueTerm[t - 2] + 1) >> 1;
                const int32_t g = p != 0 ? (mix < 0 ? g3 : g2) : (mix < 0 ? g1 : g0);
                const int32_t v = Clip(((((mix * g) >> 6) + 1) >> 1) + (p != 0 ? offsetCb : offsetCr), -508, 508);
                // The clip to +-508 leaves -127..127 here. With 0x80 a chroma of 0 becomes 128 and
                // the ends 1 and 255; with 0x7F the scale runs the other way and 0 becomes 127.
                const int32_t chroma = ((((v >> 1) + 1) >> 1) & 255) ^ chromaXor;
                out[t] = (lumaByte[t - 9] << 8) | chroma;
            }
        } else {
            for (int t = 0; t < count; ++t) {
                const int32_t p = phase[t];
                const int32_t c1 = c[t - 1], c3 = c[t - 3];
                const int32_t base = p != 0 ? c1 : c3;
                const int32_t mix = (2 * base + hueTerm[t - 2] + 1) >> 1;
                const int32_t g = p != 0 ? (mix < 0 ? g3 : g2) : (mix < 0 ? g1 : g0);
                // The arithmetic of the narrow loop with the product in 64 bits; a change to one
                // loop has to be made in the other too.
                const int32_t v = chip::Clip64((((int64_t(mix) * g >> 6) + 1) >> 1) + (p != 0 ? offsetCb : offsetCr),
                                               -508, 508);
                const int32_t chroma = ((((v >> 1) + 1) >> 1) & 255) ^ chromaXor;
                out[t] = (lumaByte[t - 9] << 8) | chroma;
            }
        }
    }

    // DiffPath does not keep its tracks itself, so those of both differences are listed here.
    // m_level, m_factorNow, m_src1, m_src2 and m_scratch are read at their own clock only and need
    // no tail.
    Track* const tracks[] = {&m_R, &m_G, &m_B, &m_edge, &m_ln, &m_cored, &m_luma10, &m_lumaByte,
                             &m_sum, &m_factor, &m_cr, &m_cb, &m_crX, &m_cbX, &m_crS1, &m_cbS1,
                             &m_crS2, &m_cbS2, &m_crOut, &m_cbOut, &m_c, &m_hueTerm, &m_flagCount};
    for (Track* track : tracks) track->Keep(count);
}

void camyctopLine::RunBaseline(const Inputs& in, int count, int32_t* out) { RunLoops(in, count, out); }

#ifdef XP_WIDE_TARGET
// The loops are built a second time here with AVX2 allowed, so a processor without it must not get
// this far.
__attribute__((target("avx2"))) void camyctopLine::RunWide(const Inputs& in, int count, int32_t* out) {
    RunLoops(in, count, out);
}
#else
void camyctopLine::RunWide(const Inputs& in, int count, int32_t* out) { RunLoops(in, count, out); }
#endif

void camyctopLine::Run(const Inputs& in, int count, int32_t* out) {
    // m_wide is set at construction and not changed here, so a stage takes the same branch for
    // every run.
    if (m_wide) RunWide(in, count, out);
    else RunBaseline(in, count, out);
}

} // namespace voxa_tavik
