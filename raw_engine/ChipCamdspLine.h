// The chip model as the Renderer runs it: subtop, camdltop and the selected
// interpolation stage clocked once per photosite, and the colour and luma
// stage as a pass over each run of clocks (camyctopLine). The output words
// are those of camdsptop, clock for clock.
#pragma once

#include <memory>

#include "ChipC1top.h"
#include "ChipCamdltop.h"
#include "ChipCamgiptop.h"
#include "ChipCamyctopLine.h"
#include "ChipSubtop.h"

namespace voxa_tavik {

class camdspLine {
public:
    // Longest run of one Run call.
    static constexpr int kMaxRun = camyctopLine::kMaxRun;

    // reg and curves are read during construction only; the four input words
    // belong to the caller and are read at every clock.
    camdspLine(const AsicReg& reg, const uint16_t* curves, const int32_t* valid, const int32_t* rowPhase,
               const int32_t* columnPhase, const int32_t* sample);

    // Clocks `count` photosites (1..kMaxRun). Before each clock but the
    // first, feed() sets the four input words for it, exactly as a caller of
    // camdsptop sets them between clocks; feed() is also called after the
    // last clock, for the next run. out[k] is the output word of clock k.
    template <class Feed>
    void Run(Feed&& feed, int count, int32_t* out) {
        camyctopLine::Inputs& in = *m_inputs;
        for (int k = 0; k < count; ++k) {
            m_subtop.Clock();
            m_camdltop.Clock();
            if (m_pathSelect != 0) m_c1top.Clock();
            else m_camgiptop.Clock();
            const ChipSignals& s = m_sig;
            in.gip[0][k] = s.gipOut1;
            in.gip[1][k] = s.gipOut2;
            in.gip[2][k] = s.gipOut3;
            in.gip[3][k] = s.gipOut4;
            in.c1[0][k] = s.c1Out1;
            in.c1[1][k] = s.c1Out2;
            in.c1[2][k] = s.c1Out3;
            in.c1[3][k] = s.c1Out4;
            in.c1[4][k] = s.c1Out5;
            in.c1[5][k] = s.c1Out6;
            in.c1[6][k] = s.c1Out7;
            in.phase[k] = s.dlColumnPhase;
            feed();
        }
        m_camyctop->Run(in, count, out);
    }

private:
    ChipSignals m_sig;
    int32_t m_pathSelect;
    subtop m_subtop;
    camdltop m_camdltop;
    camgiptop m_camgiptop;
    c1top m_c1top;
    std::unique_ptr<camyctopLine> m_camyctop;
    std::unique_ptr<camyctopLine::Inputs> m_inputs;
};

} // namespace voxa_tavik
