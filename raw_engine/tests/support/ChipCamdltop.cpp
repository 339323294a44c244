// Construction of camdltop: sizes the nine line delays from register 28.
#include "ChipCamdltop.h"

namespace voxa_tavik {

camdltop::camdltop(const AsicReg& reg, ChipSignals* sig) : m_sig(sig) {
    int64_t n = int64_t(int32_t(reg[28])) + 1;
    if (n < 1) n = 1;
    if (n > kMaxLine) n = kMaxLine;
    m_n = int32_t(n);
    m_pos = m_n;
    m_buf.assign(size_t(m_n + 1) * 9, 0);
}

} // namespace voxa_tavik
