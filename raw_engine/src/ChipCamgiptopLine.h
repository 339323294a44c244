// The gradient-directed interpolation stage of the chip model (the path of
// register 152 = 0) as a pass over a run of clocks, in the manner of
// ChipRun.h: each step of the clocked stage is a loop over the run's arrays,
// its shift registers, rings and held values read as earlier entries. The
// outputs are those of the clocked stage, clock for clock.
#pragma once

#include <cstdint>

#include "ChipCircuit.h"
#include "ChipRun.h"

namespace voxa_tavik {

class camgiptopLine {
public:
    static constexpr int kMaxRun = kChipMaxRun;
    enum class Vectors { Baseline, Widest };

    // Copies its registers as the clocked stage does.
    explicit camgiptopLine(const AsicReg& reg, Vectors vectors = Vectors::Widest);

    // The inputs of the next run, one entry per clock, filled by the caller:
    // taps 1..7 of camdltop and its row and column phases.
    int32_t* Tap(int k) { return m_tap[k].Run(); }
    int32_t* RowPhase() { return m_row.Run(); }
    int32_t* ColumnPhase() { return m_column.Run(); }

    // Advances the stage by `count` clocks (1..kMaxRun) over the inputs
    // filled for them; gipOut1..gipOut4 of clock k go to out[0..3][k].
    void Run(int count, int32_t* const out[4]);

    // The same over inputs the caller keeps: tap[k] (k = 1..7), row and
    // column hold entries t = -kChipRunHistory .. count - 1, those before 0
    // the tail of the previous run's (0 before the first run). A stage is
    // run through one of the two forms only.
    void Run(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
             int32_t* const out[4]);

private:
    void RunLoops(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
                  int32_t* const out[4]);
    void RunBaseline(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
                     int32_t* const out[4]);
    void RunWide(const int32_t* const tap[8], const int32_t* row, const int32_t* column, int count,
                 int32_t* const out[4]);

    bool m_wide;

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

    // inputs
    RunTrack m_tap[8];  // 1..7 used
    RunTrack m_row, m_column;
    // per-clock values of the run, with their history
    RunTrack m_l, m_gain, m_u, m_w, m_vertical, m_aperture, m_detail;
    RunTrack m_x, m_y, m_vsrc, m_weight;
    RunTrack m_lo1, m_hi1, m_lo2, m_hi2;
    RunTrack m_V, m_K1, m_K2;
    RunTrack m_same, m_other, m_E, m_d, m_G1, m_G2;
    RunTrack m_out1, m_out2, m_out3;
    // scratch of one run
    int32_t m_q[kMaxRun], m_c[kMaxRun], m_sm[kMaxRun], m_z[kMaxRun], m_v[kMaxRun], m_vert2[kMaxRun];
};

} // namespace voxa_tavik
