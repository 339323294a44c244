// Reproducible Adjusters for comparing Apply's output over time: a camera
// state with every register the Apply steps read inside its width, and
// settings inside their documented ranges (sliders in [-1, 1], modes 1..6
// and 1..12), both drawn from a fixed generator so that sample n is the same
// Adjuster on every machine and in every build.
#pragma once

#include <cstdint>

#include "Adjuster.h"

namespace voxa_tavik_test {

// Sample `index`: camera state and settings, not yet applied.
voxa_tavik::Adjuster MakeInRangeSample(uint32_t index);

// FNV-1a (64 bits) over the working register image (624 little-endian
// words) followed by the working curve table (896 little-endian values).
uint64_t HashWorkingState(const voxa_tavik::Adjuster& adjuster);

// The number of samples that the recorded hashes cover.
constexpr uint32_t kApplySampleCount = 1000;

} // namespace voxa_tavik_test
