// Host queries: processor count, memory size and the system-version answer.
#include "PlatformHost.h"

#include <sched.h>
#include <unistd.h>

namespace platform_layer {

// Counts the processors the calling thread's affinity mask allows: pinned to 2 of 8, it gets 2. If
// the mask cannot be read, the online count serves, or 1, so the result is never below 1.
int HostProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

uint64_t HostMemorySize() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Both factors are widened first, so the product cannot overflow where long has 32 bits.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

uint32_t HostSystemVersionBcd() { return 0x1049; }

} // namespace platform_layer
