// camdltop: nine line delays that give the interpolation stages their
// vertical neighbourhood. tap0 is this clock's pixel; tap k is tap k - 1
// delayed by one feed line (register 28 + 1 clocks).
//
// This clocked form is part of the reference model of the tests; the
// Renderer reads its taps from a stream of the pixels, a feed line apart
// (camdspLine).
#pragma once

#include <vector>

#include "ChipCircuit.h"

namespace voxa_tavik {

class camdltop final : public TCircuit {
public:
    // Longest line a delay is built for; the Renderer's lines are at most 4016.
    static constexpr int32_t kMaxLine = 65536;

    // Copies register 28 (feed line length minus 1). A value that would give
    // fewer than one slot, or more than kMaxLine, is clamped into 1..kMaxLine.
    camdltop(const AsicReg& reg, ChipSignals* sig);

    void Clock() override {
        ChipSignals* s = m_sig;
        int32_t* slot = &m_buf[size_t(m_pos) * 9];
        m_pos = (m_pos == m_n) ? 0 : m_pos + 1;
        const int32_t* next = &m_buf[size_t(m_pos) * 9];
        s->tap[0] = s->subPixel;
        for (int k = 0; k < 9; ++k) {
            slot[k] = s->tap[k];
            s->tap[k + 1] = next[k];
        }
        s->dlColumnPhase = s->subColumnPhase;
        s->dlRowPhase = s->subRowPhase;
        s->dlValid = s->subValid;
    }

    // Clocks between a value entering a delay and leaving it.
    int32_t Delay() const { return m_n; }

private:
    ChipSignals* m_sig;
    int32_t m_n;    // delay in clocks; each delay has m_n + 1 slots
    int32_t m_pos;  // shared position of the nine delays
    // Slot p of delay k + 1 lives at m_buf[p * 9 + k]: the nine delays advance
    // together, so one position serves all and a clock touches two cache lines.
    std::vector<int32_t> m_buf;
};

} // namespace voxa_tavik
