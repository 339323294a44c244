// Helper threads that populate a large buffer's pages ahead of its writer.
#include "XpBufferPrefaulter.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14: fault pages in writable, contents unchanged
#endif

XpBufferPrefaulter::XpBufferPrefaulter(void* data, size_t bytes)
    : m_begin(nullptr), m_chunks(0), m_length(0), m_next(0), m_stop(false) {
    if (data == nullptr || bytes < kMinimumBytes) return;
    // Only whole pages can be populated; the partial pages at either end are
    // left to the writer.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin) return;
    m_begin = reinterpret_cast<unsigned char*>(begin);
    m_length = end - begin;
    m_chunks = (m_length + kChunkBytes - 1) / kChunkBytes;
    m_next.store(m_chunks);

    const unsigned cores = std::thread::hardware_concurrency();
    const int helpers = std::min<int>(kMaxHelpers, cores > 1 ? static_cast<int>(cores) - 1 : 0);
    for (int i = 0; i < helpers; ++i) {
        try {
            m_helpers.emplace_back(&XpBufferPrefaulter::Help, this);
        } catch (const std::system_error&) {
            break;  // fewer helpers; the writer does the rest
        }
    }
}

XpBufferPrefaulter::~XpBufferPrefaulter() {
    m_stop.store(true, std::memory_order_relaxed);
    for (std::thread& helper : m_helpers) helper.join();
}

void XpBufferPrefaulter::Help() {
    // Chunks are taken from the end: the writer starts at the beginning, so
    // the two meet as late as possible.
    while (!m_stop.load(std::memory_order_relaxed)) {
        size_t next = m_next.load(std::memory_order_relaxed);
        do {
            if (next == 0) return;
        } while (!m_next.compare_exchange_weak(next, next - 1, std::memory_order_relaxed));
        const size_t chunk = next - 1;
        const size_t offset = chunk * kChunkBytes;
        const size_t length = std::min(kChunkBytes, m_length - offset);
        if (madvise(m_begin + offset, length, MADV_POPULATE_WRITE) != 0) {
            // Not supported here (or no memory now): leave every page to the
            // writer, which then fails or succeeds as it would alone.
            m_next.store(0, std::memory_order_relaxed);
            return;
        }
    }
}
