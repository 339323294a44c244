// The process's allocator policy: glibc's thresholds for giving memory back
// to the system, set once by the program at start-up.
#include "ZfApplication.h"

#include <atomic>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Every tile a convert worker develops allocates its renderer's working
// memory (a few MiB, no block over a few hundred KiB) and frees it at the
// end. With glibc's starting thresholds each free gives that memory back to
// the system and the next tile takes it again: a page fault per page, and
// with several workers the kernel's flushes of the other processors'
// address caches on every give-back. The thresholds are therefore fixed
// from the start at the ceilings glibc's own adaptive thresholds can reach:
// blocks under 32 MiB come from the arenas, and an arena keeps up to 64 MiB
// free at its top. Larger blocks (full-size pixmaps) still get their own
// mappings.
constexpr int kArenaBlockLimit = 32 << 20;
constexpr int kArenaKeptTop = 64 << 20;

std::atomic<ZfAllocatorSetting> g_settingForTesting{nullptr};

int SetAllocatorParameter(int parameter, int value) {
    if (ZfAllocatorSetting setting = g_settingForTesting.load()) return setting(parameter, value);
#if defined(__GLIBC__)
    return mallopt(parameter, value);
#else
    (void)parameter;
    (void)value;
    return 0;
#endif
}

} // namespace

void ZfApplyAllocatorPolicy() {
#if defined(__GLIBC__)
    (void)SetAllocatorParameter(M_MMAP_THRESHOLD, kArenaBlockLimit);
    (void)SetAllocatorParameter(M_TRIM_THRESHOLD, kArenaKeptTop);
#endif
}

ZfAllocatorSetting ZfSetAllocatorSettingForTesting(ZfAllocatorSetting setting) {
    return g_settingForTesting.exchange(setting);
}
