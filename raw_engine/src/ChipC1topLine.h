// The interpolation stage of the chip model's register-152 path (c1top) as a
// pass over a run of clocks, in the manner of ChipRun.h: each path of the
// clocked stage (colour, luma source, aperture, edge level) is a few loops
// over the run's arrays, its shift registers and rings read as earlier
// entries. The outputs are those of the clocked stage, clock for clock.
#pragma once

#include <cstdint>

#include "ChipCircuit.h"
#include "ChipRun.h"

namespace voxa_tavik {

class c1topLine {
public:
    static constexpr int kMaxRun = kChipMaxRun;
    enum class Vectors { Baseline, Widest };

    // Copies its registers as the clocked stage does.
    explicit c1topLine(const AsicReg& reg, Vectors vectors = Vectors::Widest);

    // The inputs of the next run, one entry per clock, filled by the caller:
    // taps 0..9 of camdltop and its row and column phases.
    int32_t* Tap(int k) { return m_tap[k].Run(); }
    int32_t* RowPhase() { return m_row.Run(); }
    int32_t* ColumnPhase() { return m_column.Run(); }

    // Advances the stage by `count` clocks (1..kMaxRun); c1Out1..c1Out7 of
    // clock k go to out[0..6][k].
    void Run(int count, int32_t* const out[7]);

    // The same over inputs the caller keeps: tap[k] (k = 0..9), row and
    // column hold entries t = -kChipRunHistory .. count - 1, those before 0
    // the tail of the previous run's (0 before the first run). A stage is
    // run through one of the two forms only.
    void Run(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
             int32_t* const out[7]);

private:
    struct Aperture {
        int64_t kv[8];  // vertical coefficients k0..k7
        int64_t kh[8];  // horizontal coefficients c0..c7
        int32_t both;
        int32_t rowSel, colSel;
        int vShift, hShift;
        int64_t vLo;
        int64_t hLimit;
    };
    struct Path {
        RunTrack a, a1, a2;  // R(kernel value), after (5, 6, 5), after (7, 2, 7)
        RunTrack o1, o2;     // the horizontal interpolation's two results
    };

    void RunLoops(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
                  int32_t* const out[7]);
    void RunBaseline(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
                     int32_t* const out[7]);
    void RunWide(const int32_t* const tap[10], const int32_t* row, const int32_t* column, int count,
                 int32_t* const out[7]);
    void StepPath(Path& p, const int32_t* in, int count);
    void StepAperture(const Aperture& ap, const int32_t* const tap[10], const int32_t* row, const int32_t* column,
                      RunTrack& vTrack, int count, int32_t* result);

    bool m_wide;

    // colour path
    int32_t m_kernel, m_pathRow;
    bool m_smooth565, m_smooth727;
    int32_t m_horizontalKind;
    int32_t m_selA, m_selB;
    int32_t m_offset;
    // luma source
    int32_t m_lumaVertical, m_lumaOption, m_diagRow, m_diagColumn, m_lumaHorizontal;
    // aperture
    Aperture m_ap1, m_ap2;
    int32_t m_mix1, m_mix2;
    // edge level
    int32_t m_edgeBoth, m_edgeRow, m_edgeColumn;
    int32_t m_edgeK[4];
    int m_edgeShift1, m_edgeShift2, m_edgeSmooth12, m_edgeSmooth3;
    int32_t m_edgeLevels;
    int32_t m_T0, m_T1, m_TM, m_U0, m_U1, m_UM;

    // inputs
    RunTrack m_tap[10];
    RunTrack m_row, m_column;
    // per-clock values of the run, with their history
    Path m_pathA, m_pathB;
    RunTrack m_first[4];      // first A, first B, second B, second A before their rings of 4
    RunTrack m_lumaV, m_lumaH, m_lumaO;
    RunTrack m_apV1, m_apV2, m_apMix;
    RunTrack m_e1, m_e2, m_e3, m_level;
    // scratch of one run
    int32_t m_in[2][kMaxRun];
    int32_t m_h1[kMaxRun], m_h2[kMaxRun];
};

} // namespace voxa_tavik
