// The post-processor's line filters. Each works on columns L..H of its line
// arrays; every array starts at 255 so that neighbours outside the range read
// 255, as the chip's line memories do.
#include "PostProcessor.h"

#include <algorithm>

namespace voxa_tavik {

using chip::Clip;
using chip::Max;
using chip::Min;
using chip::Mul;
using chip::R;
using chip::Reg;

namespace {
template <class T, size_t N>
void Fill255(T (&a)[N]) {
    std::fill(a, a + N, T(255));
}
// |x|' = x for x >= 0, -x - 1 below.
inline int32_t OnesAbs(int32_t x) { return x >= 0 ? x : -x - 1; }
// A chroma byte widened to 16 bits.
inline uint16_t Widen(int32_t x) { return uint16_t(x * 256 - (x >> 1)); }
}  // namespace

// ---- pop01 ----

pop01::pop01(const AsicReg& reg) : m_index(0) {
    for (auto& line : m_ring) Fill255(line);
    for (auto& line : m_flags) Fill255(line);
    m_invert = Reg(reg, 204);
    m_replace = Reg(reg, 210);
    m_replaceCb = Reg(reg, 212) & 255;
    m_replaceCr = Reg(reg, 214) & 255;
    // Thresholds and region centres are signed 8-bit fields: their low 8
    // bits as a two's-complement number, which is what the raw readers store
    // (sign-extended) and what keeps the distances below within 32 bits.
    m_t1 = chip::RegS8(reg, 346);
    m_t2 = chip::RegS8(reg, 348);
    for (int k = 0; k < 4; ++k) {
        m_centreCb[k] = chip::RegS8(reg, 366 + 2 * k);
        m_centreCr[k] = chip::RegS8(reg, 374 + 2 * k);
        m_gain[k] = Reg(reg, 358 + 2 * k);
        // 64-bit: 16-bit strength registers take the products past 32 bits.
        const int64_t D = Reg(reg, 350 + 2 * k);
        m_A[k] = Reg(reg, 340) * D >> 6;
        m_B[k] = Reg(reg, 342) * D >> 6;
        m_S3[k] = (m_B[k] - m_A[k]) * 2;
        m_S2[k] = ((Reg(reg, 344) * D >> 6) - m_B[k]) * 2;
    }
    m_enable = Reg(reg, 382);
    m_bypass = reg[384] != 0;
}

void pop01::Step(const uint16_t* chroma, int L, int H) { Line(chroma, L, H); }

namespace {
// One of four values by the region's two bits (high: v below t2, low: u
// below t1), as selects.
XP_INLINE int32_t Region(const int32_t* v, bool high, bool low) {
    return high ? (low ? v[3] : v[2]) : (low ? v[1] : v[0]);
}
}  // namespace

// In 32 bits, as selects over locals so that the loop vectorises. The
// strengths come from 16-bit registers: A, B <= 65535^2 >> 6 and the slopes
// |S2|, |S3| <= 2 of that, so each weight product the region's level picks
// (A x 1..32, S x 1..16) stays below 2^31; the products a pixel does not
// pick are formed wrapping and thrown away.
XP_INLINE void pop01::Line(const uint16_t* chroma, int L, int H) {
    uint16_t* const ring = m_ring[m_index];
    uint16_t* const flags = m_flags[m_index];
    const int32_t replace = m_replace == 1 ? -1 : 0;  // as a mask
    const int32_t replaceCb = m_replaceCb, replaceCr = m_replaceCr;
    const int32_t flip = m_invert == 1 ? 255 : 0;  // 255 - x of a byte is x ^ 255
    const int32_t t1 = m_t1, t2 = m_t2;
    const int32_t bypass = m_bypass ? -1 : 0;
    int32_t centreCb[4], centreCr[4], gain[4], A[4], B[4], S2[4], S3[4], keep[4];
    for (int k = 0; k < 4; ++k) {
        centreCb[k] = m_centreCb[k];
        centreCr[k] = m_centreCr[k];
        gain[k] = m_gain[k];
        A[k] = int32_t(m_A[k]);
        B[k] = int32_t(m_B[k]);
        S2[k] = int32_t(m_S2[k]);
        S3[k] = int32_t(m_S3[k]);
        keep[k] = (m_enable >> k) & 1 ? -1 : 0;
    }
    const int pairs = H >= L ? (H - L) / 2 + 1 : 0;
    const uint16_t* const in = chroma + L;
    uint16_t* const out = ring + L;
    uint16_t* const flag = flags + L / 2;
    for (int n = 0; n < pairs; ++n) {
        const int32_t cb = (((in[2 * n] & 255) & ~replace) | (replaceCb & replace)) ^ flip;
        const int32_t cr = (((in[2 * n + 1] & 255) & ~replace) | (replaceCr & replace)) ^ flip;
        const int32_t u = cb - 128, v = cr - 128;
        const bool high = v < t2, low = u < t1;
        const int32_t cCb = Region(centreCb, high, low), cCr = Region(centreCr, high, low);
        const int32_t du = u - cCb, dv = v - cCr;
        const int32_t g = OnesAbs(du), h = OnesAbs(dv);
        const int32_t d = R((OnesAbs(2 * g - h) + OnesAbs(g - 2 * h) + ((OnesAbs(g - h) * 3) >> 1)) >> 2);
        const int32_t e = Min(Mul(Region(gain, high, low), g + h + d) >> 5, 1023);
        const int32_t a = Region(A, high, low), b = Region(B, high, low);
        const int32_t w32 = R(Mul(a, 64 - e) >> 4);
        const int32_t w16 = R(Mul(Region(S3, high, low), 32 - e) >> 4) + a;
        const int32_t w0 = R(Mul(Region(S2, high, low), 16 - e) >> 4) + b;
        const int32_t w = e >= 64 ? 1 : (e >= 32 ? w32 : (e >= 16 ? w16 : w0));
        const int32_t type = e >= 64 ? 0 : (e >= 32 ? 1 : (e >= 16 ? 2 : 3));
        flag[n] = uint16_t(type & Region(keep, high, low));
        const int32_t scale = Clip(256 - w, 0, 255);
        const int32_t corrCb = Clip((Mul(du, scale) >> 8) + cCb + 128, 0, 255);
        const int32_t corrCr = Clip((Mul(dv, scale) >> 8) + cCr + 128, 0, 255);
        out[2 * n] = Widen((cb & bypass) | (corrCb & ~bypass));
        out[2 * n + 1] = Widen((cr & bypass) | (corrCr & ~bypass));
    }
    m_index = (m_index + 1) % kLines;
}

// ---- pop02 ----

pop02::pop02() { Fill255(m_out); }

void pop02::Step(const pop01& map, int L, int H) { Line(map, L, H); }

XP_INLINE void pop02::Line(const pop01& map, int L, int H) {
    // Columns i and i + 1 of a pair give the same count: count each pair of
    // L..H once, from the five lines' sums per pair (one pair either side too).
    const int first = L / 2, last = H / 2;
    const uint16_t* f[kLines];
    for (int l = 0; l < kLines; ++l) f[l] = map.FlagLine(l);
    for (int p = first - 1; p <= last + 1; ++p) m_column[p] = f[0][p] + f[1][p] + f[2][p] + f[3][p] + f[4][p];
    for (int p = first; p <= last; ++p) m_out[p] = uint16_t(m_column[p - 1] + m_column[p] + m_column[p + 1]);
    for (int p = first; p <= last; ++p) m_perColumn[2 * p] = m_perColumn[2 * p + 1] = m_out[p];
}

// ---- pop03 ----

pop03::pop03(const AsicReg& reg) : m_index(0) {
    for (auto& line : m_ring) Fill255(line);
    m_quantise = reg[206] == 1;
    m_invert = reg[208] == 1;
}

void pop03::Step(const uint16_t* luma, int L, int H) { Line(luma, L, H); }

XP_INLINE void pop03::Line(const uint16_t* luma, int L, int H) {
    uint16_t* const line = m_ring[m_index];
    // quantised: the top three bits; inverted: 255 - y, which for a byte is y ^ 255
    const int32_t keep = m_quantise ? 0xE0 : 0xFF, flip = m_invert ? 0xFF : 0;
    for (int i = L; i <= H; ++i) line[i] = uint16_t((luma[i] & keep) ^ flip);
    m_index = (m_index + 1) % kLines;
}

// ---- pop04 ----

pop04::pop04(const AsicReg& reg) {
    Fill255(m_out);
    m_centreOnly = reg[552] == 1;
    m_short = reg[560] == 1;
}

void pop04::Step(const pop03& ring, int L, int H) { Line(ring, L, H); }

XP_INLINE void pop04::Line(const pop03& ring, int L, int H) {
    const uint16_t* t[5];
    Taps(ring, t);
    const uint16_t *const t0 = t[0], *const t1 = t[1], *const t2 = t[2], *const t3 = t[3], *const t4 = t[4];
    int32_t* const out = m_out;
    if (m_centreOnly) {
        for (int i = L; i <= H; ++i) out[i] = 4 * t2[i];
    } else if (m_short) {
        for (int i = L; i <= H; ++i) out[i] = t1[i] + 2 * t2[i] + t3[i];
    } else {
        for (int i = L; i <= H; ++i) out[i] = R(((t0[i] + t4[i]) >> 1) + 2 * (t1[i] + t3[i]) + 3 * t2[i]);
    }
    Advance();
}

// ---- pop05 ----

pop05::pop05(const AsicReg& reg) {
    Fill255(m_out);
    m_n = reg[554] == 1 ? 2 : 1;
}

void pop05::Step(const int32_t* v, int L, int H) { Line(v, L, H); }

XP_INLINE void pop05::Line(const int32_t* v, int L, int H) {
    const int n = m_n;
    int32_t* const out = m_out;
    for (int i = L; i <= H; ++i) out[i] = R((2 * v[i] - v[i - n] - v[i + n]) >> 1);
}

// ---- pop06 ----

pop06::pop06(const AsicReg& reg) {
    Fill255(m_out);
    m_short = reg[564] == 1;
}

void pop06::Step(const int32_t* v, int L, int H) { Line(v, L, H); }

XP_INLINE void pop06::Line(const int32_t* v, int L, int H) {
    int32_t* const out = m_out;
    if (m_short) {
        for (int i = L; i <= H; ++i) out[i] = Clip(R((v[i - 1] + 2 * v[i] + v[i + 1]) >> 3), 0, 255);
    } else {
        for (int i = L; i <= H; ++i)
            out[i] = Clip(R((v[i - 2] + 4 * v[i - 1] + 6 * v[i] + 4 * v[i + 1] + v[i + 2]) >> 5), 0, 255);
    }
}

// ---- pop07 ----

pop07::pop07(const AsicReg& reg) {
    Fill255(m_out);
    // 64-bit: a 16-bit start register times its slope passes 32 bits.
    m_gain = Reg(reg, 530);
    m_brightSlope = int64_t(Reg(reg, 532)) + 1;
    m_brightStart = int64_t(Reg(reg, 534)) * 4 + 3;
    m_darkSlope = int64_t(Reg(reg, 536)) + 1;
    m_darkStart = int64_t(Reg(reg, 538)) * 4;
}

void pop07::Step(const int32_t* v, int L, int H) { Line(v, L, H); }

// In 32 bits: v is pop06's 0..255, so the bright term is at most 252 x 65536
// and bright + 2 gain < 2^25. A dark term of 2^25 or more gives 0 whatever
// its size, so the dark distance is capped where its product first reaches
// 2^25, which keeps the product inside 32 bits without changing any result.
XP_INLINE void pop07::Line(const int32_t* v, int L, int H) {
    const int32_t brightStart = int32_t(m_brightStart), brightSlope = int32_t(m_brightSlope);
    const int32_t darkStart = int32_t(m_darkStart), darkSlope = int32_t(m_darkSlope);
    const int32_t twiceGain = 2 * m_gain;
    const int32_t darkCap = ((1 << 25) + darkSlope - 1) / darkSlope;
    int32_t* const out = m_out;
    for (int i = L; i <= H; ++i) {
        const int32_t bright = Max(v[i] - brightStart, 0) * brightSlope;
        const int32_t dark = Min(Max(darkStart - v[i], 0), darkCap);
        out[i] = Clip(R(bright + twiceGain - dark * darkSlope), 0, 255);
    }
}

// ---- pop08 ----

pop08::pop08(const AsicReg& reg) {
    Fill255(m_out);
    m_wide = reg[558] == 1;
}

void pop08::Step(const pop03& ring, int L, int H) { Line(ring, L, H); }

XP_INLINE void pop08::Line(const pop03& ring, int L, int H) {
    const uint16_t* t[5];
    Taps(ring, t);
    const uint16_t* const centre = t[2];
    const uint16_t* const above = m_wide ? t[0] : t[1];
    const uint16_t* const below = m_wide ? t[4] : t[3];
    int32_t* const out = m_out;
    for (int i = L; i <= H; ++i) out[i] = 2 * centre[i] - above[i] - below[i];
    Advance();
}

// ---- pop09 ----

pop09::pop09(const AsicReg& reg) {
    Fill255(m_out);
    m_short = reg[556] == 1;
}

void pop09::Step(const int32_t* v, int L, int H) { Line(v, L, H); }

XP_INLINE void pop09::Line(const int32_t* v, int L, int H) {
    int32_t* const out = m_out;
    if (m_short) {
        for (int i = L; i <= H; ++i) out[i] = R((v[i - 1] + 2 * v[i] + v[i + 1]) >> 1);
    } else {
        for (int i = L; i <= H; ++i) out[i] = R((v[i - 2] + 4 * v[i - 1] + 6 * v[i] + 4 * v[i + 1] + v[i + 2]) >> 3);
    }
}

// ---- pop10 ----

int32_t pop10::Reciprocal(int32_t n) {
    if (n == 1) return 8191;
    if (n >= 2 && n <= 31) return (16384 + n) / (2 * n);
    return 0;
}

pop10::pop10(const AsicReg& reg, Vectors vectors)
    : m_wide(vectors == Vectors::Widest && RunWideVectorsAvailable()) {
    Fill255(m_out);
    for (int32_t n = 0; n <= 32; ++n) m_reciprocal[n] = Reciprocal(n);
    if (reg[310] != 0) {
        m_band[0] = 64; m_band[1] = 128; m_band[2] = 192;
    } else {
        m_band[0] = 32; m_band[1] = 64; m_band[2] = 128;
    }
    m_threshold[0] = Reg(reg, 330);
    m_threshold[1] = Reg(reg, 328);
    m_threshold[2] = Reg(reg, 326);
    m_threshold[3] = Reg(reg, 324);
    const bool on = reg[312] != 0, fixed = reg[332] == 1;
    const int32_t fixedPattern = Reg(reg, 338);
    const int32_t mode = Reg(reg, 314), neighbourMode = Reg(reg, 316);
    // Adaptive selection keeps opposite pairs that both match when register
    // 314 is set or 316 is even and non-zero, else every matching neighbour;
    // an odd 316 makes a pixel without a match take the direct neighbours.
    m_pairs = mode != 0 || (neighbourMode != 0 && (neighbourMode & 1) == 0);
    m_adaptive = on && !fixed ? -1 : 0;
    m_directWhenNone = (neighbourMode & 1) ? -1 : 0;
    static const int32_t kDirect[8] = {0, -1, 0, -1, -1, 0, -1, 0};
    for (int j = 0; j < 8; ++j) {
        m_constant[j] = on && fixed && ((fixedPattern >> j) & 1) ? -1 : 0;
        m_direct[j] = kDirect[j];
    }
    m_centreWeightAlone = reg[312] == 1 && reg[316] == 1 ? Reg(reg, 320) : -1;
    m_centreWeight = Reg(reg, 322);
    m_region = reg[334] != 0;
    // 4 - reg 336, kept to a defined shift
    const int32_t sh = 4 - Reg(reg, 336);
    m_regionShift = sh < 0 ? 0 : (sh > 31 ? 31 : sh);
}

// The selection over a line, without branches on the pixels so that the
// loop vectorises: for each column the number of values averaged (centre
// weight plus kept neighbours) and their weighted sum. Luma samples are
// 0..255, so the sums stay far inside 32 bits (65535 x 255 + 8 x 255).
template <bool kPairs, bool kRegion>
XP_INLINE void pop10::Select(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, const uint16_t* count,
                             int L, int H) {
    const int32_t band0 = m_band[0], band1 = m_band[1], band2 = m_band[2];
    const int32_t thr0 = m_threshold[0], thr1 = m_threshold[1], thr2 = m_threshold[2], thr3 = m_threshold[3];
    const int32_t adaptive = m_adaptive, directWhenNone = m_directWhenNone & m_adaptive;
    int32_t constant[8], direct[8];
    for (int j = 0; j < 8; ++j) {
        constant[j] = m_constant[j];
        direct[j] = m_direct[j];
    }
    const int32_t alone = m_centreWeightAlone, aloneMask = m_centreWeightAlone >= 0 ? -1 : 0;
    const int32_t centreWeight = m_centreWeight;
    const int shift = m_regionShift;
    int32_t* const nOut = m_n;
    int32_t* const sumOut = m_sum;
    for (int i = L; i <= H; ++i) {
        const int32_t c = t2[i];
        const int32_t e[8] = {t1[i - 1], t1[i], t1[i + 1], t2[i - 1], t2[i + 1], t3[i - 1], t3[i], t3[i + 1]};
        const int32_t thr = c < band0 ? thr0 : c < band1 ? thr1 : c < band2 ? thr2 : thr3;
        int32_t f[8];
        int32_t h = 0;
        for (int j = 0; j < 8; ++j) {
            const int32_t diff = c - e[j];
            f[j] = thr >= (diff < 0 ? -diff : diff) ? -1 : 0;
            h -= f[j];
        }
        const int32_t none = h == 0 ? -1 : 0;
        const int32_t takeDirect = none & directWhenNone;
        const int32_t wcBase = kRegion ? Max(centreWeight - ((count[i] & 255) >> shift), 1) : centreWeight;
        const int32_t wc = (none & aloneMask) ? alone : wcBase;
        int32_t n = wc, sum = wc * c;
        for (int j = 0; j < 8; ++j) {
            int32_t s = kPairs ? f[j] & f[7 - j] : f[j];
            s = (s & ~takeDirect) | (direct[j] & takeDirect);
            s = (s & adaptive) | constant[j];
            n -= s;
            sum += e[j] & s;
        }
        nOut[i] = n;
        sumOut[i] = sum;
    }
}

// out = t(n) x sum >> 5, limited to 16 bits; t(n) is 0 from n = 32 on, and
// below it sum < 40 x 255, so the product needs no wrap.
XP_INLINE void pop10::Average(int L, int H) {
    const int32_t* const recip = m_reciprocal;
    const int32_t* const nIn = m_n;
    const int32_t* const sumIn = m_sum;
    uint16_t* const out = m_out;
    for (int i = L; i <= H; ++i) {
        const int32_t n = nIn[i];
        out[i] = uint16_t(Min((recip[n < 32 ? n : 32] * sumIn[i]) >> 5, 65535));
    }
}

template <bool kPairs, bool kRegion>
void pop10::SelectBaseline(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, const uint16_t* count, int L,
                           int H) {
    Select<kPairs, kRegion>(t1, t2, t3, count, L, H);
}
void pop10::AverageBaseline(int L, int H) { Average(L, H); }

#ifdef XP_WIDE_TARGET
template <bool kPairs, bool kRegion>
__attribute__((target("avx2"))) void pop10::SelectWide(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3,
                                                       const uint16_t* count, int L, int H) {
    Select<kPairs, kRegion>(t1, t2, t3, count, L, H);
}
__attribute__((target("avx2"))) void pop10::AverageWide(int L, int H) { Average(L, H); }
#else
template <bool kPairs, bool kRegion>
void pop10::SelectWide(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, const uint16_t* count, int L,
                       int H) {
    Select<kPairs, kRegion>(t1, t2, t3, count, L, H);
}
void pop10::AverageWide(int L, int H) { Average(L, H); }
#endif

void pop10::Step(const pop03& ring, const pop02& count, int L, int H) {
    const uint16_t* t[5];
    Taps(ring, t);
    const uint16_t* c = count.PerColumn();
    if (m_wide) {
        if (m_pairs) {
            if (m_region) SelectWide<true, true>(t[1], t[2], t[3], c, L, H);
            else SelectWide<true, false>(t[1], t[2], t[3], c, L, H);
        } else {
            if (m_region) SelectWide<false, true>(t[1], t[2], t[3], c, L, H);
            else SelectWide<false, false>(t[1], t[2], t[3], c, L, H);
        }
        AverageWide(L, H);
    } else {
        if (m_pairs) {
            if (m_region) SelectBaseline<true, true>(t[1], t[2], t[3], c, L, H);
            else SelectBaseline<true, false>(t[1], t[2], t[3], c, L, H);
        } else {
            if (m_region) SelectBaseline<false, true>(t[1], t[2], t[3], c, L, H);
            else SelectBaseline<false, false>(t[1], t[2], t[3], c, L, H);
        }
        AverageBaseline(L, H);
    }
    Advance();
}

// ---- pop11 ----

pop11::pop11(const AsicReg& reg) {
    Fill255(m_out);
    m_vWeight = Reg(reg, 526);
    m_hWeight = Reg(reg, 528);
    m_overMode = Reg(reg, 540);
    m_underMode = Reg(reg, 542);
    m_coring = chip::Shl(Reg(reg, 544), 8);
    m_kneeShift = chip::ShiftCount(reg, 546);
    m_knee = chip::Shl(Reg(reg, 548), 9);
    m_region = reg[562] == 1;
    m_regionStrength = Reg(reg, 566);
}

void pop11::Step(const int32_t* horizontal, const int32_t* vertical, const int32_t* gain,
                 const uint16_t* count, const uint16_t* luma, int L, int H) {
    uint16_t perColumn[kColumns];
    for (int i = L; i <= H; ++i) perColumn[i] = count[i / 2];
    Line(horizontal, vertical, gain, perColumn, luma, L, H);
}

namespace {
// Edge weighting W(x, flags) = q + (p >> 1), the flags as masks.
struct WeightMasks {
    int32_t m1, m2, m4, m8;
    explicit WeightMasks(int32_t f)
        : m1(f & 1 ? -1 : 0), m2(f & 2 ? -1 : 0), m4(f & 4 ? -1 : 0), m8(f & 8 ? -1 : 0) {}
    int32_t operator()(int32_t x) const {
        const int32_t p = ((x >> 1) & m1) + (x & m2);
        const int32_t q = (x & m4) + ((2 * x) & m8);
        return q + (p >> 1);
    }
};
// The over/undershoot mode: 0 keeps x, 1 gives (x >> 2) + (x >> 1) + 64,
// 2 x >> 1, any other x >> 2; as masks.
struct ShootMasks {
    int32_t whole, half, quarter, lift;
    explicit ShootMasks(int32_t mode)
        : whole(mode == 0 ? -1 : 0), half(mode == 1 || mode == 2 ? -1 : 0),
          quarter(mode != 0 && mode != 2 ? -1 : 0), lift(mode == 1 ? 64 : 0) {}
    int32_t operator()(int32_t x) const { return (x & whole) + ((x >> 1) & half) + ((x >> 2) & quarter) + lift; }
};
}  // namespace

// The steps as selects over locals, so that the loop vectorises.
XP_INLINE void pop11::Line(const int32_t* horizontal, const int32_t* vertical, const int32_t* gain,
                           const uint16_t* count, const uint16_t* luma, int L, int H) {
    const WeightMasks hWeight(m_hWeight), vWeight(m_vWeight);
    const ShootMasks over(m_overMode), under(m_underMode);
    const int32_t coring = m_coring, knee = m_knee, strength = m_regionStrength;
    const int kneeShift = m_kneeShift;
    const bool region = m_region;
    uint16_t* const out = m_out;
    int32_t edge[kColumns];
    for (int i = L; i <= H; ++i) {
        const int32_t e0 = hWeight(horizontal[i]) + vWeight(vertical[i]);
        const int32_t prod = Mul(e0, gain[i]);
        edge[i] = prod > 32703 ? 511 : Max(prod >> 6, -511);
    }
    // the edge's weight: by the region count, or 64 (e << 6; |e| <= 511)
    int32_t weight[kColumns];
    if (region) {
        for (int i = L; i <= H; ++i) {
            const int32_t f = Mul(strength, count[i]);
            weight[i] = f >= 1024 ? 0 : 63 - (f >> 4);
        }
    } else {
        for (int i = L; i <= H; ++i) weight[i] = 64;
    }
    for (int i = L; i <= H; ++i) {
        int32_t d = weight[i] * edge[i];
        d = d < 0 ? Min(d + coring, 0) : Max(d - coring, 0);
        const int32_t above = d - knee, below = d + knee;
        const int32_t x = d >= 0 ? (above >= 0 ? (above >> kneeShift) + knee : d)
                                 : (below < 0 ? (below >> kneeShift) - knee : d);
        const int32_t shot = x >= 0 ? over(x) : under(x);
        const int32_t s = luma[i] + shot;
        out[i] = uint16_t(Clip(s - (s >> 9), 0, 65535));
    }
}

// ---- pop_top ----

pop_top::pop_top(const AsicReg& reg, Vectors vectors)
    : m_pop01(reg), m_pop11(reg), m_pop02(), m_pop03(reg), m_pop04(reg), m_pop05(reg),
      m_pop06(reg), m_pop07(reg), m_pop08(reg), m_pop09(reg), m_pop10(reg, vectors),
      m_wide(vectors == Vectors::Widest && RunWideVectorsAvailable()),
      m_verticalUnsmoothed(reg[550] == 1), m_L(0), m_H(-1) {}

XP_INLINE void pop_top::Lines(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int H, int i) {
    m_pop01.Line(chroma, L, H);
    m_pop03.Line(luma, L, H);
    if (i < pt + 4) return;
    m_pop02.Line(m_pop01, L, H);
    m_pop04.Line(m_pop03, L, H);
    m_pop05.Line(m_pop04.m_out, L, H);
    m_pop06.Line(m_pop04.m_out, L, H);
    m_pop07.Line(m_pop06.m_out, L, H);
    m_pop08.Line(m_pop03, L, H);
    m_pop10.Step(m_pop03, m_pop02, L, H);
    if (!m_verticalUnsmoothed) m_pop09.Line(m_pop08.m_out, L, H);
    m_pop11.Line(m_pop05.m_out, m_verticalUnsmoothed ? m_pop08.m_out : m_pop09.m_out, m_pop07.m_out,
                 m_pop02.PerColumn(), m_pop10.m_out, L, H);
}

void pop_top::LinesBaseline(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int H, int i) {
    Lines(luma, chroma, pt, L, H, i);
}

#ifdef XP_WIDE_TARGET
__attribute__((target("avx2"))) void pop_top::LinesWide(const uint16_t* luma, const uint16_t* chroma, int pt, int L,
                                                        int H, int i) {
    Lines(luma, chroma, pt, L, H, i);
}
#else
void pop_top::LinesWide(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int H, int i) {
    Lines(luma, chroma, pt, L, H, i);
}
#endif

void pop_top::Step(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int pb, int H, int i) {
    (void)pb;
    // The widest neighbourhood is two columns (and pair +-1); pop01 works on
    // pairs, so L stays even.
    if (L < 4) L = 4;
    if (H > kColumns - 7) H = kColumns - 7;
    m_L = L;
    m_H = H;
    if (m_wide) LinesWide(luma, chroma, pt, L, H, i);
    else LinesBaseline(luma, chroma, pt, L, H, i);
}

} // namespace voxa_tavik
