// Puts new contents in place of a file without ever rewriting it in place:
// a complete new file is written next to the target, flushed, closed and
// renamed over it in one step.
#pragma once

#include <cstdint>

namespace voxa_tavik {

// Writes `size` bytes as the new contents of `target`. The new file lives in
// the target's folder and takes the permission bits of an existing target
// (a new target gets the process's default). An existing target that could
// not be rewritten in place (not writable for us) is refused as well.
// Returns 1; on any failure (fflush and fclose included) 0 with errno in
// *lastError, the new file removed and the target untouched.
int ReplaceFile(const char* target, const uint8_t* data, uint32_t size, int32_t* lastError);

} // namespace voxa_tavik
