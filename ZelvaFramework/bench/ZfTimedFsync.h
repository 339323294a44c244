// The time a benchmark's durable saves spend in fsync: hand TimedFsync to
// the replacement routine as its fsync, reset g_fsyncNanoseconds before the
// timed part and read it after.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>

namespace zfbench {

inline std::atomic<long long> g_fsyncNanoseconds{0};

inline int TimedFsync(int fd) {
    const auto start = std::chrono::steady_clock::now();
    const int result = ::fsync(fd);
    g_fsyncNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                              .count();
    return result;
}

} // namespace zfbench
