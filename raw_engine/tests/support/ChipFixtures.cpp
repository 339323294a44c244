// Identity curves and a neutral camera state for the chip model tests.
#include "ChipFixtures.h"

namespace voxa_tavik {
namespace testfix {

int32_t Curve97Point(int k) {
    if (k < 32) return 8 * k;
    if (k < 48) return 256 + 16 * (k - 32);
    if (k < 64) return 512 + 32 * (k - 48);
    if (k < 80) return 1024 + 64 * (k - 64);
    if (k < 96) return 2048 + 128 * (k - 80);
    return 4096;
}

std::vector<uint16_t> IdentityCurves() {
    std::vector<uint16_t> t(kCurveTableSize, 0);
    const int blocks[3] = {1, 3, 5};
    for (int b : blocks)
        for (int k = 0; k < 97; ++k) t[b * kCurveBlockSize + k] = uint16_t(Curve97Point(k));
    for (int i = 0; i < 80; ++i) t[6 * kCurveBlockSize + i] = uint16_t(16 * (i + 1));
    return t;
}

AsicReg NeutralRegisters(const NeutralOptions& o) {
    AsicReg r;
    // subtop: unit exposure and gains, zero black, white clip at 4092
    r[46] = 128;
    for (int k = 0; k < 4; ++k) r[48 + 2 * k] = 1024;
    r[78] = 63;
    r[152] = o.c1Path ? 1 : 0;
    (void)o;
    return r;
}

} // namespace testfix
} // namespace voxa_tavik
