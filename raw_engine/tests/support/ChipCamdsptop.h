// camdsptop: the top of the per-photosite chip model. Owns the signal words,
// builds the five stages over one working register image and curve table and
// clocks them in a fixed order once per photosite.
//
// The reference model of the tests (with camyctop): the Renderer runs the
// chip model as camdspLine, which must give these words clock for clock.
#pragma once

#include "ChipC1top.h"
#include "ChipCamdltop.h"
#include "ChipCamgiptop.h"
#include "ChipCamyctop.h"
#include "ChipSubtop.h"

namespace voxa_tavik {

class camdsptop final : public TCircuit {
public:
    // reg and curves are read during construction only. The four input words
    // and the three output words belong to the caller and must outlive this
    // object; flag and validFlag may be null.
    camdsptop(const AsicReg& reg, const uint16_t* curves, const int32_t* valid,
              const int32_t* rowPhase, const int32_t* columnPhase, const int32_t* sample,
              int32_t* flag, int32_t* validFlag, int32_t* output);

    void Clock() override {
        m_subtop.Clock();
        m_camdltop.Clock();
        if (m_pathSelect != 0) m_c1top.Clock();
        else m_camgiptop.Clock();
        m_sig.ycColumnPhase = m_sig.dlColumnPhase;
        m_camyctop.Clock();
    }

    const ChipSignals& Signals() const { return m_sig; }

private:
    // The signal words come first so that they exist before the stages that
    // point at them; the stages are then built (and destroyed in reverse) in
    // the order subtop, camdltop, camgiptop, c1top, camyctop.
    ChipSignals m_sig;
    int32_t m_pathSelect;
    subtop m_subtop;
    camdltop m_camdltop;
    camgiptop m_camgiptop;
    c1top m_c1top;
    camyctop m_camyctop;
};

} // namespace voxa_tavik
