// Construction of camdsptop: signal words cleared, stages built in order.
#include "ChipCamdsptop.h"

namespace voxa_tavik {

namespace {
// Zeroes every signal word, so the outputs of the stage that register 152 leaves unclocked still
// read as defined values.
ChipSignals Cleared() {
    ChipSignals s;
    std::memset(&s, 0, sizeof(s));
    return s;
}
}  // namespace

// The input words share one pointer type, as do the output words, so a swapped argument still
// compiles: subtop takes columnPhase before rowPhase.
camdsptop::camdsptop(const AsicReg& reg, const uint16_t* curves, const int32_t* valid,
                     const int32_t* rowPhase, const int32_t* columnPhase, const int32_t* sample,
                     int32_t* flag, int32_t* validFlag, int32_t* output)
    : m_sig(Cleared()),
      m_pathSelect(int32_t(reg[152])),
      m_subtop(reg, curves, columnPhase, rowPhase, valid, sample, &m_sig),
      m_camdltop(reg, &m_sig),
      m_camgiptop(reg, &m_sig),
      m_c1top(reg, &m_sig),
      m_camyctop(reg, curves, &m_sig, output, flag, validFlag) {}

} // namespace voxa_tavik
