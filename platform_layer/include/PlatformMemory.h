// Large pixel buffers. On this platform first touches of fresh 4 KiB pages
// cost far more than the decoding that fills them (a 144 MB image: about half
// a second of page faults); backing large buffers with transparent huge pages
// cuts that to a few milliseconds.
#pragma once

#include <cstddef>

namespace platform_layer {

// Heap memory for a buffer of `bytes` (malloc; give it back with free).
// Buffers of 2 MiB and more are marked for huge pages. Null when none is left.
void* AllocateLargeBuffer(size_t bytes);

} // namespace platform_layer
