// camdspLine: the run of the stages over each run of clocks (see the header).
#include "ChipCamdspLine.h"

#include <algorithm>

namespace voxa_tavik {

namespace {
constexpr int kTaps = 10;  // tap 0 and the nine delays
// Runs of room in the stream after what a run looks back at: the look-back
// moves to the front once per this many runs.
constexpr size_t kStreamRuns = 16;

// Register 28 + 1, limited to 1..kMaxDelay as the clocked line delays take it.
int32_t Delay(const AsicReg& reg) {
    int64_t n = int64_t(int32_t(reg[28])) + 1;
    if (n < 1) n = 1;
    if (n > camdspLine::kMaxDelay) n = camdspLine::kMaxDelay;
    return int32_t(n);
}
}  // namespace

camdspLine::camdspLine(const AsicReg& reg, const uint16_t* curves, const int32_t* valid,
                       const int32_t* rowPhase, const int32_t* columnPhase, const int32_t* sample)
    : m_pRowPhase(rowPhase),
      m_pColumnPhase(columnPhase),
      m_pSample(sample),
      m_pathSelect(int32_t(reg[152])),
      m_delay(Delay(reg)),
      m_subtop(new subtopLine(reg, curves)),
      m_camgiptop(m_pathSelect == 0 ? new camgiptopLine(reg) : nullptr),
      m_c1top(m_pathSelect != 0 ? new c1topLine(reg) : nullptr),
      m_camyctop(new camyctopLine(reg, curves)),
      m_inputs(new camyctopLine::Inputs),
      m_size(size_t(kTaps - 1) * size_t(m_delay) + kChipRunHistory + kStreamRuns * size_t(kMaxRun)),
      m_back(size_t(kTaps - 1) * size_t(m_delay) + kChipRunHistory),
      m_at(m_back),
      m_zeroed(0),
      m_sample(kMaxRun + 1),
      m_row(kChipRunHistory + kMaxRun + 1, 0),
      m_column(kChipRunHistory + kMaxRun + 1, 0) {
    // Only what the first run looks back at is read before it is written;
    // every later entry is a run's pixel before anything reads it.
    m_stream.reset(new int32_t[m_size]);
    std::fill(m_stream.get(), m_stream.get() + m_back, 0);
    // The path's interpolation stage writes its outputs before the colour
    // stage reads them; the other path's stay 0 (the colour stage may read
    // them where its registers select them), zeroed as far as the runs reach
    // (RunStages), not all kMaxRun entries of every development.
    (void)valid;  // the valid flag reaches only outputs the Renderer does not read
}

void camdspLine::RunStages(int count, int32_t* out) {
    // Room for the run after what it looks back at, which moves to the
    // front when the stream is used up.
    if (m_at + size_t(count) > m_size) {
        std::memmove(m_stream.get(), m_stream.get() + (m_at - m_back), sizeof(int32_t) * m_back);
        m_at = m_back;
    }
    int32_t* const pixel = m_stream.get() + m_at;
    const int32_t* const row = m_row.data() + kChipRunHistory;
    const int32_t* const column = m_column.data() + kChipRunHistory;
    m_subtop->Run(m_sample.data(), row, column, count, pixel);

    // Tap j of clock k is the pixel j delays earlier, read where the stream
    // keeps it; the phases pass through subtop and the line delays in the
    // same clock.
    camyctopLine::Inputs& in = *m_inputs;
    const size_t bytes = sizeof(int32_t) * size_t(count);
    if (count > m_zeroed) {
        if (m_pathSelect != 0)
            for (int32_t* input : in.gip) std::fill(input + m_zeroed, input + count, 0);
        else
            for (int32_t* input : in.c1) std::fill(input + m_zeroed, input + count, 0);
        m_zeroed = count;
    }
    if (m_pathSelect != 0) {
        const int32_t* tap[kTaps];
        for (int j = 0; j < kTaps; ++j) tap[j] = pixel - size_t(j) * size_t(m_delay);
        int32_t* const c1[7] = {in.c1[0], in.c1[1], in.c1[2], in.c1[3], in.c1[4], in.c1[5], in.c1[6]};
        m_c1top->Run(tap, row, column, count, c1);
    } else {
        const int32_t* tap[8];
        for (int j = 0; j < 8; ++j) tap[j] = pixel - size_t(j) * size_t(m_delay);
        int32_t* const gip[4] = {in.gip[0], in.gip[1], in.gip[2], in.gip[3]};
        m_camgiptop->Run(tap, row, column, count, gip);
    }
    std::memcpy(in.phase, column, bytes);
    m_camyctop->Run(in, count, out);
    m_at += size_t(count);
    // the phases' history for the next run
    std::memmove(m_row.data(), m_row.data() + count, sizeof(int32_t) * kChipRunHistory);
    std::memmove(m_column.data(), m_column.data() + count, sizeof(int32_t) * kChipRunHistory);
}

} // namespace voxa_tavik
