// Puts new contents in place of a file without ever rewriting it in place:
// the engine's form of the platform layer's durable replacement
// (PlatformReplaceFile.h), with the engine's result convention.
#pragma once

#include <cstdint>

namespace voxa_tavik {

// Writes `size` bytes as the new contents of `target` through a new file
// beside the real file (links followed and kept), flushed to the disk with
// its folder unless `sync` is false, and one rename. The file keeps its
// permission bits (a new one gets 0666 less the umask). An existing target
// we could not open for writing is refused. Returns 1; on any failure 0 with
// errno in *lastError (when not null), the new file removed and the target
// untouched.
[[nodiscard]] int ReplaceFile(const char* target, const uint8_t* data, uint32_t size, int32_t* lastError, bool sync = true);

} // namespace voxa_tavik
