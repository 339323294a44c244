// The colour and luma stage of the chip model as a pass over a run of clocks.
//
// The stage is a fixed function of its inputs over the last few clocks (every
// ring, shift register and held value is a delay of a value computed from the
// inputs, and all of them start at 0), so a run of clocks can be worked stage
// step by stage step over arrays: the value a delay of d clocks gives at clock
// t is the array's entry t - d, and the entries before the run hold the tail
// of the previous run (zeros before the first clock, as the delays start).
// Each step is a plain loop over contiguous arrays with the register modes
// chosen outside it, which the compiler can keep in registers and vectorise.
// The bytes are those of the clocked stage, clock for clock.
#pragma once

#include <cstdint>
#include <vector>

#include "ChipCircuit.h"
#include "ChipCurves.h"
#include "ChipRun.h"

namespace voxa_tavik {

class camyctopLine {
public:
    // Longest run Run accepts.
    static constexpr int kMaxRun = kChipMaxRun;

    // The stage's inputs for a run, one entry per clock. For the c1top path
    // (register 152 non-zero) in1..in4 are c1Out1..c1Out4, otherwise
    // gipOut1..gipOut3 and 0; the stage reads the other arrays only where its
    // registers select them.
    struct Inputs {
        int32_t gip[4][kMaxRun];  // gipOut1..gipOut4
        int32_t c1[7][kMaxRun];   // c1Out1..c1Out7
        int32_t phase[kMaxRun];   // ycColumnPhase
    };

    // Which build of the loops Run uses: the x86-64 baseline's, or the widest
    // vectors the processor has (AVX2 where present). Both give the same words.
    enum class Vectors { Baseline, Widest };
    // Whether this processor runs the wide build.
    static bool WideVectorsAvailable();

    // Copies its registers and curve blocks 3, 5 and 6, as the clocked stage.
    camyctopLine(const AsicReg& reg, const uint16_t* curves, Vectors vectors = Vectors::Widest);

    // Advances the stage by `count` clocks (1..kMaxRun) and writes each
    // clock's output word (luma byte << 8 | chroma byte) to out[0..count-1].
    // Built for the x86-64 baseline and for AVX2, picked at load time by the
    // processor the program runs on; both give the same words.
    void Run(const Inputs& in, int count, int32_t* out);

private:
    void RunLoops(const Inputs& in, int count, int32_t* out);
    void RunBaseline(const Inputs& in, int count, int32_t* out);
    void RunWide(const Inputs& in, int count, int32_t* out);

    using Track = RunTrack;

    void DiffPath(Track& in, Track& x, Track& s1, Track& s2, const int32_t* level, const int32_t* factor,
                  int count, int32_t* out);

    bool m_wide;

    // registers
    bool m_c1Path;
    int32_t m_matrix[3][4];
    int32_t m_gain[3];
    int32_t m_white;
    bool m_apertureFromC1;
    int32_t m_gipSource, m_c1Source;
    int32_t m_wR, m_wG, m_wB;
    int32_t m_lumaMode;
    bool m_usesSources;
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
    int m_brightShift;
    int32_t m_darkEnd, m_darkSlope;
    int32_t m_hue[4];
    int32_t m_chromaGain[4];
    int32_t m_offsetCb, m_offsetCr;
    int32_t m_chromaXor;

    Curve97Table m_gamma;
    Curve97Table m_lumaSource;
    LumaCurveTable m_lumaCurve;
    // The three tables widened to 32 bits, so that vector loops can gather
    // from them.
    int32_t m_gamma32[4096];
    int32_t m_lumaSource32[4096];
    int32_t m_lumaCurve32[1265];

    // per-clock values of the run, with their history
    Track m_R, m_G, m_B;       // gamma outputs
    Track m_edge;              // c1Out7 or 0, for the ring of 8
    Track m_ln;                // Ln
    Track m_cored;             // cored aperture signal
    Track m_luma10;            // 10-bit luma after tone and clips
    Track m_lumaByte;          // luma byte before the ring of 10
    Track m_sum;               // suppression sum s
    Track m_factor;            // suppression factor before its ring of 8
    Track m_cr, m_cb;          // colour differences before their rings of 8
    Track m_crX, m_cbX;        // after suppression and clip
    Track m_crS1, m_cbS1, m_crS2, m_cbS2;
    Track m_crOut, m_cbOut;    // filtered and scaled
    Track m_c;                 // chroma of the clock before hue
    Track m_hueTerm;           // hue term before its ring of 3
    Track m_flagCount;         // flags counted from the first clock on
    int m_window[3][2];        // each history mask's nearest and farthest clock back

    // scratch of one run
    int32_t m_level[kMaxRun];
    int32_t m_factorNow[kMaxRun];
    int32_t m_scratch[kMaxRun];
    int32_t m_src1[kMaxRun], m_src2[kMaxRun];
};

} // namespace voxa_tavik
