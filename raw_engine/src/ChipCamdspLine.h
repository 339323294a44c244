// The chip model as the Renderer runs it: every stage as a pass over a run of
// clocks. subtopLine gives each clock's pixel, the pixels go into one stream
// in clock order, and the line delays' taps are the stream read a feed line
// (register 28 + 1 clocks) apart; then the interpolation stage of the path
// register 152 selects (c1topLine or camgiptopLine) and the colour and luma
// stage (camyctopLine). The output words are those of the clocked chip model
// (camdsptop), clock for clock.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "ChipC1topLine.h"
#include "ChipCamgiptopLine.h"
#include "ChipCamyctopLine.h"
#include "ChipSubtopLine.h"

namespace voxa_tavik {

class camdspLine {
public:
    // Longest run of one Run call.
    static constexpr int kMaxRun = camyctopLine::kMaxRun;
    // Longest line delay (clocks), as the clocked line delays take it.
    static constexpr int32_t kMaxDelay = 65536;

    // reg and curves are read during construction only; the four input words
    // belong to the caller and are read at every clock.
    camdspLine(const AsicReg& reg, const uint16_t* curves, const int32_t* valid, const int32_t* rowPhase,
               const int32_t* columnPhase, const int32_t* sample);

    // Clocks `count` photosites (1..kMaxRun). Each clock takes the input
    // words as they are when it comes: the first as they are now, each later
    // one as feed() left them, exactly as a caller of camdsptop sets them
    // between clocks; feed() is called once after every clock. out[k] is the
    // output word of clock k.
    template <class Feed>
    void Run(Feed&& feed, int count, int32_t* out) {
        for (int k = 0; k < count; ++k) {
            m_sample[k] = *m_pSample;
            m_row[kChipRunHistory + k] = *m_pRowPhase;
            m_column[kChipRunHistory + k] = *m_pColumnPhase;
            feed();
        }
        RunStages(count, out);
    }

    // The same for a caller that fills a run's inputs itself: entry k of
    // Samples(), RowPhases() and ColumnPhases() is what clock k takes (room
    // for kMaxRun + 1 clocks); RunFilled clocks the first `count` of them.
    int32_t* Samples() { return m_sample.data(); }
    int32_t* RowPhases() { return m_row.data() + kChipRunHistory; }
    int32_t* ColumnPhases() { return m_column.data() + kChipRunHistory; }
    void RunFilled(int count, int32_t* out) { RunStages(count, out); }

private:
    void RunStages(int count, int32_t* out);

    const int32_t* m_pRowPhase;
    const int32_t* m_pColumnPhase;
    const int32_t* m_pSample;
    int32_t m_pathSelect;
    int32_t m_delay;  // clocks between taps (register 28 + 1)
    std::unique_ptr<subtopLine> m_subtop;
    // the interpolation stage of the selected path (the other is not built)
    std::unique_ptr<camgiptopLine> m_camgiptop;
    std::unique_ptr<c1topLine> m_c1top;
    std::unique_ptr<camyctopLine> m_camyctop;
    std::unique_ptr<camyctopLine::Inputs> m_inputs;
    // The pixels in clock order: nine delays' worth and a run's history
    // before the current run (zeros before the first clock, as the line
    // delays start), so that every tap reads the stream where it lies.
    std::unique_ptr<int32_t[]> m_stream;
    size_t m_size;  // entries of m_stream
    size_t m_back;  // entries a run looks back
    size_t m_at;    // the current run's first clock in m_stream
    int m_zeroed;   // entries of the other path's inputs made 0 so far
    // Each clock's sample and phases; the phases after kChipRunHistory
    // entries of the previous runs'.
    std::vector<int32_t> m_sample, m_row, m_column;
};

} // namespace voxa_tavik
