// Fixture builders for the chip model, post-processor and Renderer tests:
// identity curve tables and a neutral camera state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AsicReg.h"

namespace voxa_tavik {
namespace testfix {

// Input value of point k of a 97-point curve (0, 8, .. 248, 256, .. 4096).
int32_t Curve97Point(int k);

// Curve table (896 values) whose blocks 1, 3 and 5 are identity 97-point
// curves and whose block 6 is the identity luma curve (entry i = 16 (i + 1)).
std::vector<uint16_t> IdentityCurves();

struct NeutralOptions {
    int32_t effectMode = 0;     // 0: normal chroma gains; 3 toned, 4 monochrome
    bool chromaBypass = false;  // register 384 (post-processor chroma untouched)
    bool c1Path = false;        // register 152: true selects c1top
};

// A neutral camera state: unit gains, zero black, identity curves, matrix
// rows summing to 128 over each path's inputs, luma weights summing to 64,
// tone gain 64 with the knee out of the way, chroma gains 64, hue 0.
AsicReg NeutralRegisters(const NeutralOptions& options = NeutralOptions());

// The neutral state with the optional work switched on, as a camera's
// register image has it: camgiptop detail and aperture, c1top aperture, luma
// aperture, luma from RGB and both luma sources, chroma suppression, noise
// reduction and the post-processor's aperture.
AsicReg BusyRegisters(const NeutralOptions& options = NeutralOptions());

// Where two runs of a stage's outputs (`outputs` words per clock, named
// `name`1, `name`2, ...) first differ, as "clock 12 c1Out3: 5 vs 7"; empty
// when they are equal.
std::string FirstDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int outputs = 1,
                            const char* name = "word");

} // namespace testfix
} // namespace voxa_tavik
