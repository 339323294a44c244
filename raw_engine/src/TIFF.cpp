// TIFF header parse; any failure leaves the object empty.
#include "TIFF.h"

#include "IFD.h"
#include "TIFFBase.h"

namespace voxa_tavik {

TIFF::TIFF() : m_base(nullptr) {}

TIFF::~TIFF() = default;

void TIFF::Drop() {
    m_ifd0.reset();
    m_ifd1.reset();
}

int TIFF::Parse(TIFFBase* base) {
    Drop();
    m_base = base;
    if (!base || base->ReadUInt(2, 2) != 42) return 0;
    m_ifd0.reset(new IFD);
    if (m_ifd0->Parse(base, base->ReadUInt32(4))) {
        m_ifd1.reset(new IFD);
        if (m_ifd1->Parse(base, m_ifd0->GetNext())) return 1;
    }
    Drop();
    return 0;
}

} // namespace voxa_tavik
