// The post-processor pop_top and its eleven line filters. It works line by
// line on the chip model's 8-bit luma and chroma lines: a colour-region
// chroma correction with a region flag map (pop01, pop02), a noise-reduced
// luma (pop03, pop10) and a level- and region-dependent aperture signal
// (pop04 .. pop09) added to it (pop11). Every line array starts filled with
// 255, so columns next to the processed range read 255.
#pragma once

#include <cstdint>

#include "ChipCircuit.h"
#include "ChipRun.h"

namespace voxa_tavik {

class pop00 : public TCircuit {
public:
    // The builds of the vectorised line loops: the x86-64 baseline, or the
    // widest this processor has (AVX2 where present). Both give the same lines.
    enum class Vectors { Baseline, Widest };
    static constexpr int kColumns = 4016;
    static constexpr int kPairs = kColumns / 2;
    static constexpr int kLines = 5;
};

// Colour-region chroma correction; keeps the 5-line chroma ring (16-bit
// widened bytes) and the 5-line region flag map.
class pop01 : public pop00 {
public:
    explicit pop01(const AsicReg& reg);
    // Processes column pairs L, L + 2, .. <= H of `chroma` (bytes in the low 8
    // bits) into the current ring line, then advances the ring index.
    void Step(const uint16_t* chroma, int L, int H);
    const uint16_t* RingLine(int index) const { return m_ring[index]; }
    const uint16_t* FlagLine(int index) const { return m_flags[index]; }
    int Index() const { return m_index; }

    uint16_t m_ring[kLines][kColumns];
    uint16_t m_flags[kLines][kPairs];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const uint16_t* chroma, int L, int H);

    int m_index;
    int32_t m_invert, m_replace, m_replaceCb, m_replaceCr;
    int32_t m_t1, m_t2;
    int32_t m_centreCb[4], m_centreCr[4], m_gain[4];
    int64_t m_A[4], m_B[4], m_S2[4], m_S3[4];  // 64-bit: see the constructor
    int32_t m_enable;
    bool m_bypass;
};

// Region count per column pair over the five flag-map lines.
class pop02 : public pop00 {
public:
    pop02();
    void Step(const pop01& flags, int L, int H);
    uint16_t m_out[kPairs];
    // m_out by column (both columns of a pair), for columns L..H of the
    // last Step; other entries are undefined.
    const uint16_t* PerColumn() const { return m_perColumn; }

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const pop01& flags, int L, int H);

    uint16_t m_perColumn[kColumns];

    int32_t m_column[kPairs];  // the five flag lines summed per pair
};

// The 5-line luma ring.
class pop03 : public pop00 {
public:
    explicit pop03(const AsicReg& reg);
    void Step(const uint16_t* luma, int L, int H);
    uint16_t m_ring[kLines][kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const uint16_t* luma, int L, int H);

    int m_index;
    bool m_quantise, m_invert;
};

// Base of the filters that read the luma ring through their own index.
class popRingReader : public pop00 {
protected:
    popRingReader() : m_index(0) {}
    void Taps(const pop03& ring, const uint16_t* tap[5]) const {
        for (int k = 0; k < kLines; ++k) tap[k] = ring.m_ring[(m_index + k) % kLines];
    }
    void Advance() { m_index = (m_index + 1) % kLines; }
    int m_index;
};

// Vertical low-pass of the luma, x4.
class pop04 : public popRingReader {
public:
    explicit pop04(const AsicReg& reg);
    void Step(const pop03& ring, int L, int H);
    int32_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const pop03& ring, int L, int H);

    bool m_centreOnly, m_short;
};

// Horizontal high-pass of pop04.
class pop05 : public pop00 {
public:
    explicit pop05(const AsicReg& reg);
    void Step(const int32_t* v, int L, int H);
    int32_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const int32_t* v, int L, int H);

    int m_n;
};

// Horizontal low-pass of pop04, 0..255.
class pop06 : public pop00 {
public:
    explicit pop06(const AsicReg& reg);
    void Step(const int32_t* v, int L, int H);
    int32_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const int32_t* v, int L, int H);

    bool m_short;
};

// Aperture gain by level, 0..255.
class pop07 : public pop00 {
public:
    explicit pop07(const AsicReg& reg);
    void Step(const int32_t* v, int L, int H);
    int32_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const int32_t* v, int L, int H);

    int32_t m_gain;
    int64_t m_brightSlope, m_brightStart, m_darkSlope, m_darkStart;  // each fits 32 bits; Line says how the products do
};

// Vertical high-pass of the luma.
class pop08 : public popRingReader {
public:
    explicit pop08(const AsicReg& reg);
    void Step(const pop03& ring, int L, int H);
    int32_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const pop03& ring, int L, int H);

    bool m_wide;
};

// Horizontal low-pass of pop08.
class pop09 : public pop00 {
public:
    explicit pop09(const AsicReg& reg);
    void Step(const int32_t* v, int L, int H);
    int32_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const int32_t* v, int L, int H);

    bool m_short;
};

// Noise reduction over taps 1..3 of the luma ring.
class pop10 : public popRingReader {
public:
    explicit pop10(const AsicReg& reg, Vectors vectors = Vectors::Widest);
    // t(n): 8191 for n = 1, the nearest integer to 8192 / n for 2..31, else 0.
    static int32_t Reciprocal(int32_t n);
    void Step(const pop03& ring, const pop02& count, int L, int H);
    uint16_t m_out[kColumns];

private:
    template <bool kPairs, bool kRegion>
    void Select(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, const uint16_t* count, int L, int H);
    template <bool kPairs, bool kRegion>
    void SelectBaseline(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, const uint16_t* count, int L,
                        int H);
    template <bool kPairs, bool kRegion>
    void SelectWide(const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, const uint16_t* count, int L, int H);
    void Average(int L, int H);
    void AverageBaseline(int L, int H);
    void AverageWide(int L, int H);

    bool m_wide;
    int32_t m_band[3];
    int32_t m_threshold[4];  // below band 1, 2, 3, above
    bool m_pairs, m_region;
    // The neighbour selection as masks (-1 kept, 0 dropped): `m_adaptive`
    // lets the threshold tests choose, `m_constant` is the fixed pattern (all
    // 0 when noise reduction is off or adaptive); with `m_directWhenNone` a
    // pixel that no neighbour matches takes the direct neighbours `m_direct`.
    int32_t m_adaptive, m_directWhenNone;
    int32_t m_constant[8], m_direct[8];
    int32_t m_reciprocal[33];  // Reciprocal(n) for n = 0..32 (0 from 32 on), without a division per pixel
    int32_t m_centreWeightAlone, m_centreWeight;
    int m_regionShift;
    // One line's averaged count (centre weight plus kept neighbours) and sum.
    int32_t m_n[kColumns], m_sum[kColumns];
};

// Final luma: noise-reduced luma plus the weighted, cored aperture signal.
class pop11 : public pop00 {
public:
    explicit pop11(const AsicReg& reg);
    // Edge weighting W(x, flags) = q + (p >> 1).
    static int32_t Weight(int32_t x, int32_t flags) {
        const int32_t p = ((flags & 1) ? x >> 1 : 0) + ((flags & 2) ? x : 0);
        const int32_t q = ((flags & 4) ? x : 0) + ((flags & 8) ? 2 * x : 0);
        return q + (p >> 1);
    }
    void Step(const int32_t* horizontal, const int32_t* vertical, const int32_t* gain,
              const uint16_t* count, const uint16_t* luma, int L, int H);
    uint16_t m_out[kColumns];

private:
    friend class pop_top;
    // Step's work, inlined into each build of the post-processor's line.
    void Line(const int32_t* horizontal, const int32_t* vertical, const int32_t* gain,
              const uint16_t* count, const uint16_t* luma, int L, int H);

    int32_t m_vWeight, m_hWeight, m_overMode, m_underMode;
    int32_t m_coring, m_kneeShift, m_knee;
    bool m_region;
    int32_t m_regionStrength;
};

class pop_top : public pop00 {
public:
    // Reads the filters' registers from `reg` once.
    explicit pop_top(const AsicReg& reg, Vectors vectors = Vectors::Widest);

    // One line: pop01 on the chroma line, pop03 on the luma line; from line
    // pt + 4 on also pop02, pop04 .. pop08, pop10, pop09 (unless register
    // 550 is 1) and pop11. L and H are limited to the columns the filters'
    // neighbourhoods can reach inside the line arrays.
    void Step(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int pb, int H, int i);

    const uint16_t* Luma() const { return m_pop11.m_out; }
    const uint16_t* ChromaLine(int index) const { return m_pop01.RingLine(index); }

    // The filters, in this order.
    pop01 m_pop01;
    pop11 m_pop11;
    pop02 m_pop02;
    pop03 m_pop03;
    pop04 m_pop04;
    pop05 m_pop05;
    pop06 m_pop06;
    pop07 m_pop07;
    pop08 m_pop08;
    pop09 m_pop09;
    pop10 m_pop10;

private:
    void Lines(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int H, int i);
    void LinesBaseline(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int H, int i);
    void LinesWide(const uint16_t* luma, const uint16_t* chroma, int pt, int L, int H, int i);

    bool m_wide;
    bool m_verticalUnsmoothed;  // register 550
    int m_L, m_H;
};

} // namespace voxa_tavik
