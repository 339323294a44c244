// Replace-by-rename. POSIX calls (stat, chmod) supply the permission bits;
// everything else is stdio.
#include "ReplaceFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace voxa_tavik {

int ReplaceFile(const char* target, const uint8_t* data, uint32_t size, int32_t* lastError) {
    int32_t scratch = 0;
    if (!lastError) lastError = &scratch;
    if (!target || (size && !data)) {
        *lastError = EINVAL;
        return 0;
    }
    struct stat targetStat;
    const bool exists = stat(target, &targetStat) == 0;
    if (exists) {
        // Refuse what an in-place rewrite would have been refused.
        errno = 0;
        // Mode r+b opens for reading and writing without truncating, so the probe leaves the
        // contents as they are. It is needed because rename asks for rights on the folder, not on
        // the file it replaces.
        FILE* probe = std::fopen(target, "r+b");
        if (!probe) {
            *lastError = errno ? errno : EACCES;
            return 0;
        }
        std::fclose(probe);
    }

    std::string temp;
    FILE* out = nullptr;
    int error = 0;
    for (int n = 0; n < 100 && !out; ++n) {
        temp = std::string(target) + ".new" + std::to_string(n) + ".tmp";
        errno = 0;
        // The x mode fails with EEXIST if the name is taken, and the loop then tries the next
        // suffix, from .new0.tmp to .new99.tmp; another error ends it.
        out = std::fopen(temp.c_str(), "wbx");
        error = errno;
        if (!out && error != EEXIST) break;
    }
    if (!out) {
        *lastError = error ? error : EEXIST;
        return 0;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, out) == size;
    error = ok ? 0 : errno;
    if (ok && std::fflush(out) != 0) {
        ok = false;
        error = errno;
    }
    errno = 0;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The bits are set before the rename, so the target name does not show the new contents under
    // default permissions. The mask 07777 drops the file-type bits of st_mode.
    if (ok && exists && chmod(temp.c_str(), targetStat.st_mode & 07777) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), target) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        *lastError = error ? error : EIO;
        return 0;
    }
    return 1;
}

} // namespace voxa_tavik
