// Large pixel buffers: malloc, then a huge-page hint over the whole pages of
// the block. The hint changes only how the kernel backs the pages; a kernel
// that refuses it leaves ordinary pages, so its result is not checked.
#include "PlatformMemory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace platform_layer {

void* AllocateLargeBuffer(size_t bytes) {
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

} // namespace platform_layer
