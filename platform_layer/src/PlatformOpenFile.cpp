// Opening regular files only: open without waiting, look at what was opened,
// and give back a blocking descriptor of a regular file.
#include "PlatformOpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform_layer {

int OpenRegularFile(const char* path, int flags, unsigned mode, bool* notRegular) {
    if (notRegular) *notRegular = false;
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A pipe opened for writing without a reader: not a file either.
        if (errno == ENXIO && notRegular) *notRegular = true;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (notRegular) *notRegular = true;
        errno = ENXIO;
        return -1;
    }
    // Reads of a regular file never wait on O_NONBLOCK's account; it goes all
    // the same, so the stream over it behaves as one opened the usual way.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool IsRegularFile(const char* path) {
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform_layer
