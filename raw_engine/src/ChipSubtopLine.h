// The first chip stage (black level, exposure and white-balance gains, white
// clip, pre-curve, offset) as a pass over a run of clocks. The stage has no
// memory, so each clock's pixel is a function of that clock's inputs alone;
// the pixels are those of the clocked stage, clock for clock.
#pragma once

#include <cstdint>

#include "ChipCircuit.h"
#include "ChipCurves.h"
#include "ChipRun.h"

namespace voxa_tavik {

class subtopLine {
public:
    enum class Vectors { Baseline, Widest };

    // Copies registers 0..6, 38..54, 78, 148 and curve block 1.
    subtopLine(const AsicReg& reg, const uint16_t* curves, Vectors vectors = Vectors::Widest);

    // pixel[k] = the stage's pixel for sample[k] at row and column phases
    // row[k], column[k] (each 0 or 1), for k = 0..count - 1.
    void Run(const int32_t* sample, const int32_t* row, const int32_t* column, int count, int32_t* pixel) const;

private:
    void RunLoop(const int32_t* sample, const int32_t* row, const int32_t* column, int count, int32_t* pixel) const;
    void RunBaseline(const int32_t* sample, const int32_t* row, const int32_t* column, int count,
                     int32_t* pixel) const;
    void RunWide(const int32_t* sample, const int32_t* row, const int32_t* column, int count, int32_t* pixel) const;

    bool m_wide;
    int32_t m_blackColumnFlip, m_blackRowFlip, m_gainColumnFlip, m_gainRowFlip;
    int32_t m_black[4];
    int32_t m_exposure;
    int32_t m_gain[4];
    int32_t m_white;
    int32_t m_offset;
    int32_t m_curve[4096];  // curve block 1 for 0..4095
};

} // namespace voxa_tavik
