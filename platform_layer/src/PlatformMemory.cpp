// Large pixel buffers: malloc, then a huge-page hint over the whole pages of
// the block; the largest blocks given back are kept for the next request of
// about their size. The hint changes only how the kernel backs the pages; a
// kernel that refuses it leaves ordinary pages, so its result is not checked.
#include "PlatformMemory.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform_layer {

namespace {

// The usable size of a block of malloc; 0 where the C library cannot tell,
// which keeps nothing.
size_t UsableSize(void* data) {
#if defined(__GLIBC__)
    return malloc_usable_size(data);
#else
    (void)data;
    return 0;
#endif
}

// The kept buffers, oldest first. Made once and never destroyed, so that a
// buffer given back while the process ends finds it still there.
struct KeptBuffers {
    struct Entry {
        void* data;
        size_t bytes;  // usable size
    };
    std::mutex lock;
    Entry entries[kKeptBufferLimit] = {};
    size_t count = 0;
    size_t bytes = 0;

    // Removes entry i (under the lock) and returns its buffer.
    void* Take(size_t i) {
        void* data = entries[i].data;
        bytes -= entries[i].bytes;
        for (size_t k = i + 1; k < count; ++k) entries[k - 1] = entries[k];
        --count;
        return data;
    }
};

KeptBuffers& Kept() {
    static KeptBuffers* kept = new KeptBuffers;
    return *kept;
}

// A kept buffer for `bytes`: the smallest one that holds them without
// wasting more than a fifth of itself; null when none fits.
void* TakeKept(size_t bytes) {
    if (bytes < kKeptBufferMinimum) return nullptr;
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    size_t best = kept.count;
    for (size_t i = 0; i < kept.count; ++i) {
        const size_t size = kept.entries[i].bytes;
        if (size >= bytes && size / 5 * 4 <= bytes && (best == kept.count || size < kept.entries[best].bytes))
            best = i;
    }
    return best < kept.count ? kept.Take(best) : nullptr;
}

} // namespace

void* AllocateLargeBuffer(size_t bytes) {
    if (void* kept = TakeKept(bytes)) return kept;  // its pages are in memory and hinted already
    void* data = std::malloc(bytes);
    constexpr size_t kHugePage = size_t(2) << 20;
    if (data && bytes >= kHugePage) {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    return data;
}

void FreeLargeBuffer(void* data) {
    if (data == nullptr) return;
    const size_t bytes = UsableSize(data);
    if (bytes < kKeptBufferMinimum || bytes > kKeptBytesLimit) {
        std::free(data);
        return;
    }
    // The oldest buffers make room; they are freed outside the lock.
    void* freed[kKeptBufferLimit];
    size_t freedCount = 0;
    {
        KeptBuffers& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        while (kept.count > 0 && (kept.count == kKeptBufferLimit || kept.bytes + bytes > kKeptBytesLimit))
            freed[freedCount++] = kept.Take(0);
        kept.entries[kept.count++] = KeptBuffers::Entry{data, bytes};
        kept.bytes += bytes;
    }
    for (size_t i = 0; i < freedCount; ++i) std::free(freed[i]);
}

void ReleaseKeptBuffers() {
    void* freed[kKeptBufferLimit];
    size_t freedCount = 0;
    {
        KeptBuffers& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        while (kept.count > 0) freed[freedCount++] = kept.Take(0);
    }
    for (size_t i = 0; i < freedCount; ++i) std::free(freed[i]);
}

size_t GetKeptBytes() {
    KeptBuffers& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    return kept.bytes;
}

} // namespace platform_layer
