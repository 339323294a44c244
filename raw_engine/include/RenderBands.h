// Development of one crop on several threads, in row bands.
//
// A band is a Render of the same columns over a run of the crop's rows. The
// Renderer feeds eight rows above and below its crop into the chip model,
// which is all that its line delays and the post-processor's five-line rings
// reach, and the feed window's columns (which the chip model's stream wraps
// through) are the same for every band; so each band writes its rows with
// exactly the bytes that one Render of the whole crop writes there. The
// sixteen rows each band feeds beyond its own are the whole overlap.
#pragma once

#include <cstdint>

#include "Renderer.h"

namespace voxa_tavik {

// Fewest rows a band is given: below this the rows a band feeds around its
// own outweigh the rows it develops.
constexpr int32_t kMinBandRows = 32;

// Develops p's crop into p's output buffers on up to `threads` threads (one
// of them the caller's) and returns the Renderer status: 0 when every band
// ran, else the first failing band's status (validation as in Render). Each
// band renders with its own copy of p's Adjuster, so p's Adjuster is only
// read. No events are sent: p's callbacks and Delegate are not called.
// Fewer bands than threads are used when the crop has fewer than
// kMinBandRows rows per thread; threads <= 1 is one Render.
[[nodiscard]] int32_t RenderInBands(const Parameter& p, int threads);

// How many threads a development on every core uses.
int DevelopmentThreads();

} // namespace voxa_tavik
