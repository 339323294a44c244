// Shrinks a sensor mosaic (16-bit big-endian samples in a 2 x 2 colour
// pattern) by an integer factor while keeping every sample's colour phase.
#pragma once

#include <cstdint>

namespace voxa_tavik {

// Writes (2·((width/2)/factor) + 2·margin) x (2·((height/2)/factor) + 2·margin)
// 16-bit big-endian samples to `destination` (caller-owned, cleared first).
// Output sample (x, y), x and y counted from -margin, is the weighted mean of
// factor x factor source samples of its colour starting at (factor·x,
// factor·y) (+1 on odd x / y for an even factor), stepping by 2, shifted by
// -xOffset / -yOffset. `kernel` holds factor x factor weights row by row
// (null: all 1); the divisor is their sum. With `mirror` non-zero, source
// positions below 4 or above size - 5 are reflected (8 - p, 2·size - 10 - p);
// positions outside the source add nothing.
// Nothing is written for a null buffer, factor < 1, a negative size or
// margin; a kernel whose weights add up to 0 leaves the cleared destination.
void ReduceMosaic(int factor, const int* kernel, const uint8_t* source, uint8_t* destination, int width,
                  int height, int xOffset, int yOffset, int margin, int mirror);

// The destination rows first .. end - 1 (0 is the top row of the margin) of
// the same reduction: each with the bytes ReduceMosaic writes there, the
// other rows untouched. The range is clipped to the destination's rows.
// Rows are independent of each other, so separate ranges may be reduced on
// separate threads into one destination. Nothing is written where
// ReduceMosaic writes nothing.
void ReduceMosaicRows(int factor, const int* kernel, const uint8_t* source, uint8_t* destination, int width,
                      int height, int xOffset, int yOffset, int margin, int mirror, int first, int end);

// Rows of ReduceMosaic's destination (margins included); 0 for arguments
// it refuses.
int ReducedMosaicRows(int factor, int height, int margin);

} // namespace voxa_tavik
