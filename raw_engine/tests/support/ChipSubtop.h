// subtop: the first chip stage. Black level by photosite phase, exposure gain,
// white-balance gain, white clip, the pre-curve (curve block 1) and the output
// offset; the input phases and valid flag are passed on after the pixel.
//
// This clocked form is part of the reference model of the tests; the
// Renderer runs it as subtopLine.
#pragma once

#include "ChipCircuit.h"
#include "ChipCurves.h"

namespace voxa_tavik {

class subtop final : public TCircuit {
public:
    // Copies registers 0..6, 38..54, 78, 148 and curve block 1. The input
    // words belong to the caller; the outputs go to sig.
    subtop(const AsicReg& reg, const uint16_t* curves, const int32_t* columnPhase,
           const int32_t* rowPhase, const int32_t* valid, const int32_t* sample,
           ChipSignals* sig);

    void Clock() override {
        const int32_t col = *m_pColumnPhase, row = *m_pRowPhase;
        const int kb = (((row ^ m_blackRowFlip) << 1) | (col ^ m_blackColumnFlip)) & 3;
        const int kg = (((row ^ m_gainRowFlip) << 1) | (col ^ m_gainColumnFlip)) & 3;
        // 64-bit: a 16-bit exposure or gain register takes the products past 32 bits.
        const int64_t d = int64_t(m_exposure) * (int64_t(*m_pSample) - m_black[kb]);
        const int32_t e = chip::Clip64(((d >> 6) + 1) >> 1, -16384, 16383);
        int32_t f = chip::Clip64(((int64_t(e) * m_gain[kg] >> 9) + 1) >> 1, -2048, 4095);
        if (f >= 0 && f > m_white) f = m_white;
        const int32_t t = m_curve(f) + m_offset;
        m_sig->subPixel = chip::Clip(t, 0, 4092);
        m_sig->subColumnPhase = col;
        m_sig->subRowPhase = row;
        m_sig->subValid = *m_pValid;
    }

    int32_t Offset() const { return m_offset; }

private:
    const int32_t* m_pColumnPhase;
    const int32_t* m_pRowPhase;
    const int32_t* m_pValid;
    const int32_t* m_pSample;
    ChipSignals* m_sig;
    int32_t m_blackColumnFlip, m_blackRowFlip, m_gainColumnFlip, m_gainRowFlip;
    int32_t m_black[4];
    int32_t m_exposure;
    int32_t m_gain[4];
    int32_t m_white;
    int32_t m_offset;
    Curve97Table m_curve;
};

} // namespace voxa_tavik
