// Faulting in a fresh large buffer on helper threads while its writer fills
// it from the start.
//
// The kernel zeroes a page of a new anonymous mapping (a whole 2 MiB page
// when huge pages back it) on the thread that first writes it. A decoder
// that writes a buffer of a hundred megabytes row after row spends a large
// part of its time there, one page after the other. A prefaulter lets a few
// helper threads take that work off it: they ask the kernel to populate the
// buffer's pages for writing, from the end towards the start, until the
// writer is done. Populating never changes what a page holds (a page that is
// already there is left alone), so the helpers may run while the buffer is
// being written; they only move the cost of the first touch to other cores.
//
// Where the kernel does not know the request (before Linux 5.14) the helpers
// stop at once and the writer faults its pages itself, as without them.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

class XpBufferPrefaulter {
public:
    // Buffers below this size are not worth a thread.
    static constexpr size_t kMinimumBytes = size_t(8) << 20;
    // The unit a helper populates at a time: a few huge pages.
    static constexpr size_t kChunkBytes = size_t(8) << 20;
    // At most this many helpers, fewer on a machine with fewer cores.
    static constexpr int kMaxHelpers = 3;

    // Starts the helpers over [data, data + bytes), which must stay mapped
    // until the prefaulter is destroyed. Nothing is started for a small
    // buffer or when no thread can be made (the writer then faults its own
    // pages).
    XpBufferPrefaulter(void* data, size_t bytes);
    // Stops the helpers and waits for them.
    ~XpBufferPrefaulter();
    XpBufferPrefaulter(const XpBufferPrefaulter&) = delete;
    XpBufferPrefaulter& operator=(const XpBufferPrefaulter&) = delete;

    // How many helpers run (0 when the buffer is handled by its writer).
    int GetHelperCount() const { return static_cast<int>(m_helpers.size()); }

private:
    void Help();

    unsigned char* m_begin;             // first whole page of the buffer
    size_t m_chunks;                    // kChunkBytes units from m_begin (the last one may be short)
    size_t m_length;                    // bytes of whole pages from m_begin
    std::atomic<size_t> m_next;         // chunks not yet taken: [0, m_next)
    std::atomic<bool> m_stop;
    std::vector<std::thread> m_helpers;
};
