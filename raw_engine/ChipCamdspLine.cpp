// Construction of camdspLine: signal words cleared, stages built in the order
// of camdsptop.
#include "ChipCamdspLine.h"

#include <cstring>

namespace voxa_tavik {

namespace {
ChipSignals Cleared() {
    ChipSignals s;
    std::memset(&s, 0, sizeof(s));
    return s;
}
}  // namespace

camdspLine::camdspLine(const AsicReg& reg, const uint16_t* curves, const int32_t* valid,
                       const int32_t* rowPhase, const int32_t* columnPhase, const int32_t* sample)
    : m_sig(Cleared()),
      m_pathSelect(int32_t(reg[152])),
      m_subtop(reg, curves, columnPhase, rowPhase, valid, sample, &m_sig),
      m_camdltop(reg, &m_sig),
      m_camgiptop(new camgiptopLine(reg)),
      m_c1top(new c1topLine(reg)),
      m_camyctop(new camyctopLine(reg, curves)),
      m_inputs(new camyctopLine::Inputs()) {}

} // namespace voxa_tavik
