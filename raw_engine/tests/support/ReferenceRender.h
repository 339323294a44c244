// The reference development of the tests: the chip model clocked once per
// photosite through camdsptop and the post-processor once per line, with the
// Renderer's geometry, warm-up and output rows. It is the Renderer as it
// developed before its stages were given their run forms; the equivalence
// tests hold the Renderer's bytes to it.
#pragma once

#include <cstdint>

#include "Renderer.h"

namespace voxa_tavik {
namespace testfix {

// Develops p's crop into p's output buffers as Render does, without events,
// progress or cancel; writes register 28 of p's Adjuster as Render does.
// Returns the status Render gives (0, or 2..6 for a request Render refuses).
int32_t ReferenceRender(const Parameter& p);

} // namespace testfix
} // namespace voxa_tavik
