// The chip model as the Renderer runs it: subtop and camdltop clocked once per
// photosite, the interpolation stage of the path register 152 selects and the
// colour and luma stage as passes over each run of clocks (c1topLine or
// camgiptopLine, then camyctopLine). The output words are those of the
// clocked chip model, clock for clock.
#pragma once

#include <memory>

#include "ChipC1topLine.h"
#include "ChipCamdltop.h"
#include "ChipCamgiptopLine.h"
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
        const ChipSignals& s = m_sig;
        if (m_pathSelect != 0) {
            int32_t* taps[10];
            for (int j = 0; j < 10; ++j) taps[j] = m_c1top->Tap(j);
            int32_t* const row = m_c1top->RowPhase();
            int32_t* const column = m_c1top->ColumnPhase();
            for (int k = 0; k < count; ++k) {
                m_subtop.Clock();
                m_camdltop.Clock();
                for (int j = 0; j < 10; ++j) taps[j][k] = s.tap[j];
                row[k] = s.dlRowPhase;
                column[k] = s.dlColumnPhase;
                in.phase[k] = s.dlColumnPhase;
                feed();
            }
            int32_t* const c1[7] = {in.c1[0], in.c1[1], in.c1[2], in.c1[3], in.c1[4], in.c1[5], in.c1[6]};
            m_c1top->Run(count, c1);
        } else {
            int32_t* const taps[7] = {m_camgiptop->Tap(1), m_camgiptop->Tap(2), m_camgiptop->Tap(3),
                                      m_camgiptop->Tap(4), m_camgiptop->Tap(5), m_camgiptop->Tap(6),
                                      m_camgiptop->Tap(7)};
            int32_t* const row = m_camgiptop->RowPhase();
            int32_t* const column = m_camgiptop->ColumnPhase();
            for (int k = 0; k < count; ++k) {
                m_subtop.Clock();
                m_camdltop.Clock();
                for (int j = 0; j < 7; ++j) taps[j][k] = s.tap[j + 1];
                row[k] = s.dlRowPhase;
                column[k] = s.dlColumnPhase;
                in.phase[k] = s.dlColumnPhase;
                feed();
            }
            int32_t* const gip[4] = {in.gip[0], in.gip[1], in.gip[2], in.gip[3]};
            m_camgiptop->Run(count, gip);
        }
        m_camyctop->Run(in, count, out);
    }

private:
    ChipSignals m_sig;
    int32_t m_pathSelect;
    subtop m_subtop;
    camdltop m_camdltop;
    std::unique_ptr<camgiptopLine> m_camgiptop;
    std::unique_ptr<c1topLine> m_c1top;
    std::unique_ptr<camyctopLine> m_camyctop;
    std::unique_ptr<camyctopLine::Inputs> m_inputs;
};

} // namespace voxa_tavik
