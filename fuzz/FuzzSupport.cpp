// The private folder of a fuzz target process.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace xpfuzz {

namespace {

// Creates a scratch folder on first request, writes inputs into it by name and deletes it at
// normal exit.
std::string g_dir;

int RemoveOne(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

void RemoveDir()
{
    // FTW_DEPTH hands over a folder's contents before the folder itself, which remove needs empty;
    // FTW_PHYS keeps symbolic links from being followed.
    if (!g_dir.empty()) ::nftw(g_dir.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

const std::string& PrivateDir()
{
    if (g_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xp-fuzz.XXXXXX";
        if (!::mkdtemp(&pattern[0])) {
            std::perror("xp-fuzz: mkdtemp");
            std::abort();
        }
        g_dir = pattern;
        // Registered after g_dir was constructed, so it runs before g_dir is destroyed.
        std::atexit(RemoveDir);
    }
    return g_dir;
}

std::string WriteTemp(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = PrivateDir() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("xp-fuzz: open");
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked; done moves on to the rest.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::perror("xp-fuzz: write");
            std::abort();
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return path;
}

} // namespace xpfuzz
