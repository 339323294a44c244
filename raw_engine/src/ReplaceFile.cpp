// The engine's entry to the platform layer's replacement.
#include "ReplaceFile.h"

#include <cerrno>

#include "PlatformReplaceFile.h"

namespace voxa_tavik {

int ReplaceFile(const char* target, const uint8_t* data, uint32_t size, int32_t* lastError, bool sync) {
    int error = EINVAL;
    if (target && (size == 0 || data)) error = platform_layer::ReplaceFileContents(target, data, size, sync);
    if (lastError && error != 0) *lastError = error;
    return error == 0 ? 1 : 0;
}

} // namespace voxa_tavik
