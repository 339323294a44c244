// Large pixel buffers. On this platform first touches of fresh 4 KiB pages
// cost far more than the decoding that fills them (a 144 MB image: about half
// a second of page faults); backing large buffers with transparent huge pages
// cuts that to a few milliseconds. Even so, every fresh page is zeroed by the
// kernel on its first touch, and the C library gives the largest blocks back
// to the system as soon as they are freed: the last few of those are kept
// here instead and handed out again, already in memory, to the next request
// of about their size (a document opened after another one of its kind).
#pragma once

#include <cstddef>

namespace platform_layer {

// Heap memory for a buffer of `bytes` (malloc), uninitialised: a kept
// buffer holds what its last user wrote. Buffers of 2 MiB and more are marked
// for huge pages. Null when none is left. Give it back with FreeLargeBuffer
// (free is also right, but the buffer is then never kept).
void* AllocateLargeBuffer(size_t bytes);

// Gives back a buffer of AllocateLargeBuffer (or any block of malloc); null
// does nothing. A buffer of at least kKeptBufferMinimum bytes is kept for a
// later AllocateLargeBuffer of up to its size and at least four fifths of
// it, unless it alone exceeds kKeptBytesLimit; the oldest kept buffers are
// freed so that at most kKeptBufferLimit buffers and kKeptBytesLimit bytes
// stay kept. Any other block is freed at once. Any thread.
void FreeLargeBuffer(void* data);

// Frees every kept buffer.
void ReleaseKeptBuffers();

// Bytes held in kept buffers now.
size_t GetKeptBytes();

// The blocks the C library maps and unmaps on its own (its largest mmap
// threshold); smaller ones stay in its heap when freed.
constexpr size_t kKeptBufferMinimum = size_t(32) << 20;
constexpr size_t kKeptBufferLimit = 2;
constexpr size_t kKeptBytesLimit = size_t(256) << 20;

} // namespace platform_layer
