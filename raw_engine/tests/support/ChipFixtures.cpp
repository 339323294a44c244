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
    // camgiptop: stage on, no aperture output, no detail, weight w' = w
    r[82] = 1;
    r[90] = 32;
    // camyctop: matrix rows summing to 128 over each path's inputs (the
    // gradient path has three inputs, c1top four); the matrix's own >> 3
    // then leaves a 12-bit input at 9 bits.
    for (int row = 0; row < 3; ++row) {
        if (o.c1Path) {
            for (int k = 0; k < 4; ++k) r[216 + 8 * row + 2 * k] = 32;
        } else {
            r[216 + 8 * row] = 43;
            r[216 + 8 * row + 2] = 43;
            r[216 + 8 * row + 4] = 42;
        }
    }
    r[56] = r[58] = r[60] = 256;
    r[80] = 63;
    r[150] = o.c1Path ? 1 : 0;
    r[174] = 1;  // no aperture in the luma
    r[168] = 21;
    r[170] = 22;
    r[172] = 21;
    r[192] = 64;   // tone gain 1.0
    r[186] = 255;  // knee at 1020: out of the way
    r[180] = 15;   // luma clip 0..1023
    r[178] = 3;    // luma taken 4 clocks late, in line with the colour path
    r[242] = 255;  // colour-difference knees out of the way
    r[70] = r[72] = r[74] = r[76] = 64;
    if (o.effectMode == 3) {
        r[70] = r[72] = r[74] = r[76] = 0;
        r[248] = 244;  // Cb -12
        r[250] = 16;   // Cr +16
    } else if (o.effectMode == 4) {
        r[70] = r[72] = r[74] = r[76] = 0;
    }
    // post-processor: no noise reduction but a centre weight of 1, no aperture
    r[322] = 1;
    r[384] = o.chromaBypass ? 1 : 0;
    return r;
}

AsicReg BusyRegisters(const NeutralOptions& o) {
    AsicReg reg = NeutralRegisters(o);
    reg[386] = 1;    // camgiptop detail
    reg[500] = 1;    // camgiptop aperture output
    reg[390] = 4;
    reg[396] = 32;
    reg[174] = 0;    // aperture added to the luma
    reg[502] = 64;
    reg[448] = 1;    // c1top aperture: one horizontal tap
    reg[420] = 1;
    reg[438] = 1;
    reg[176] = 1;    // luma from RGB and both luma sources
    reg[156] = 4;
    reg[154] = 4;
    reg[256] = 1;    // chroma suppression
    reg[258] = 3;
    reg[260] = 200;
    reg[312] = 1;    // noise reduction
    reg[324] = reg[326] = reg[328] = reg[330] = 6;
    reg[526] = reg[528] = 4;  // post-processor aperture
    reg[530] = 48;
    return reg;
}

std::string FirstDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int outputs,
                            const char* name) {
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        if (a[k] != b[k])
            return "clock " + std::to_string(k / size_t(outputs)) + " " + name + std::to_string(k % size_t(outputs) + 1) +
                   ": " + std::to_string(a[k]) + " vs " + std::to_string(b[k]);
    return a.size() == b.size() ? "" : "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

} // namespace testfix
} // namespace voxa_tavik
