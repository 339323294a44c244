// Replace-by-rename with flushes: target resolution through symbolic links,
// unnamed temporary files (or exclusive named ones) whose names fit the
// folder's limit, the permission bits, and the order write -> fchmod ->
// fsync -> name -> close -> rename -> fsync of the folder.
#include "PlatformReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform_layer {

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinks = 40;
// Temporary names tried before EEXIST is the answer: only stale files of
// crashed saves or saves running right now can take names, so this many in
// one folder for one target means something else is wrong.
constexpr unsigned kMaxAttempts = 1000;
// The file-name limit when the folder does not tell.
constexpr size_t kDefaultNameLimit = 255;

int OpenUnnamed(const char* folder, int flags, unsigned mode) { return ::open(folder, flags, static_cast<mode_t>(mode)); }

ReplaceSystemCalls g_calls = {::fsync, ::rename, OpenUnnamed};
std::atomic<unsigned long long> g_syncCount{0};

int Flush(int fd) {
    g_syncCount.fetch_add(1, std::memory_order_relaxed);
    return g_calls.fsync(fd);
}

// The path through which an open descriptor's file can be linked to a
// name (linkat with AT_SYMLINK_FOLLOW).
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file, open for writing, in `folder`: the descriptor; -1 with
// errno EOPNOTSUPP when the folder's file system (or the kernel) has none,
// or when the file could never be given a name (no /proc to link it by);
// -1 with another errno for a real failure (a missing or closed folder).
int CreateUnnamed(const std::string& folder) {
#ifndef O_TMPFILE
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#else
    const int fd = g_calls.openUnnamed(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A kernel without O_TMPFILE takes it for a folder opened for writing.
        if (errno == EISDIR || errno == ENOTSUP) errno = EOPNOTSUPP;
        return -1;
    }
    struct stat st;
    if (::stat(DescriptorPath(fd).c_str(), &st) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
#endif
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t NameLimit(const std::string& folder) {
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0 || static_cast<unsigned long>(limit) > kDefaultNameLimit) return kDefaultNameLimit;
    return static_cast<size_t>(limit);
}

// The process's umask without changing it: Linux reports it in
// /proc/self/status; elsewhere it is read by setting and restoring it.
mode_t CurrentUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(f);
        if (found) return static_cast<mode_t>(value & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The link's text; readlink reports a size of 0 for some special files, so
// the buffer grows until the text fits.
int ReadLink(const std::string& path, std::string* text) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) < buffer.size()) {
            text->assign(buffer.data(), static_cast<size_t>(n));
            return 0;
        }
        if (buffer.size() >= (1u << 20)) return ENAMETOOLONG;
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

int ResolveReplaceTarget(const std::string& path, std::string* resolved) {
    if (path.empty()) return ENOENT;
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            // A missing file is a new target; anything else stops here.
            if (errno == ENOENT) break;
            return errno;
        }
        if (!S_ISLNK(st.st_mode)) break;
        if (links == kMaxLinks) return ELOOP;
        std::string text;
        if (const int error = ReadLink(current, &text)) return error;
        if (text.empty()) return ENOENT;
        if (text[0] == '/') {
            current = text;
        } else {
            const std::string folder = FolderOf(current);
            current = (folder == "/" ? std::string("/") : folder + "/") + text;
        }
    }
    *resolved = current;
    return 0;
}

std::string ReplaceTemporaryPath(const std::string& resolvedTarget, const std::string& suffix, unsigned attempt,
                                 size_t nameLimit) {
    const std::string tail = "~" + std::to_string(attempt) + (suffix.empty() ? std::string(".tmp") : suffix);
    std::string name = NameOf(resolvedTarget);
    // "." + name + tail must fit; the name gives way, cut before a UTF-8
    // continuation byte so that it stays valid text.
    const size_t room = nameLimit > tail.size() + 1 ? nameLimit - tail.size() - 1 : 0;
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    const std::string base = "." + name + tail;
    if (resolvedTarget.find('/') == std::string::npos) return base;
    const std::string folder = FolderOf(resolvedTarget);
    return (folder == "/" ? std::string("/") : folder + "/") + base;
}

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement() { Abort(); }

int FileReplacement::Begin(const std::string& target, const std::string& suffix) {
    if (m_active) return EBUSY;
    std::string real;
    if (const int error = ResolveReplaceTarget(target, &real)) return error;

    mode_t mode;
    struct stat st;
    if (::stat(real.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        // A file we may not write is not replaced behind its back. The open
        // neither truncates nor blocks (a FIFO without a reader answers ENXIO).
        const int probe = ::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) return errno;
        ::close(probe);
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        mode = 0666 & ~CurrentUmask();
    } else {
        return errno;
    }

    const std::string folder = FolderOf(real);
    const size_t limit = NameLimit(folder);
    const int unnamed = CreateUnnamed(folder);
    if (unnamed >= 0) {
        m_target = real;
        m_temporary.clear();
        m_suffix = suffix;
        m_nameLimit = limit;
        m_fd = unnamed;
        m_mode = mode;
        m_unnamed = true;
        m_active = true;
        return 0;
    }
    if (errno != EOPNOTSUPP) return errno;

    for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::string temporary = ReplaceTemporaryPath(real, suffix, attempt, limit);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_target = real;
            m_temporary = temporary;
            m_suffix = suffix;
            m_nameLimit = limit;
            m_fd = fd;
            m_mode = mode;
            m_unnamed = false;
            m_active = true;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int FileReplacement::Write(const void* data, size_t size) {
    if (m_fd < 0) return EBADF;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int FileReplacement::Name() {
    const std::string source = DescriptorPath(m_fd);
    for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const std::string temporary = ReplaceTemporaryPath(m_target, m_suffix, attempt, m_nameLimit);
        // A link never replaces what exists, nor follows a link put there.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = temporary;
            m_unnamed = false;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int FileReplacement::CloseDescriptor() {
    if (m_fd < 0) return 0;
    if (m_unnamed) {
        if (const int error = Name()) {
            Abort();
            return error;
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 ? 0 : errno;
}

int FileReplacement::Commit(bool sync) {
    if (!m_active) return EBADF;
    auto fail = [this](int error) {
        Abort();
        return error ? error : EIO;
    };
    if (m_fd < 0) {
        // Written by its path: the file we created, never a link put there.
        m_fd = ::open(m_temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) return fail(errno);
    }
    if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0) return fail(errno);
    if (sync && Flush(m_fd) != 0) return fail(errno);
    // Complete and on the disk: only now does the file appear in the folder,
    // and it takes the target's name right after.
    if (m_unnamed) {
        if (const int error = Name()) return fail(error);
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return fail(errno);
    if (g_calls.rename(m_temporary.c_str(), m_target.c_str()) != 0) return fail(errno);
    m_active = false;
    if (!sync) return 0;

    // The rename itself is on the disk once the folder is.
    const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return errno;
    const int rc = Flush(folder);
    const int error = errno;
    ::close(folder);
    // EINVAL: a file system that cannot flush folders; nothing more to do.
    if (rc != 0 && error != EINVAL) return error ? error : EIO;
    return 0;
}

void FileReplacement::Abort() {
    // An unnamed file goes with its last descriptor.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_active) {
        if (!m_unnamed) ::unlink(m_temporary.c_str());
        m_active = false;
        m_unnamed = false;
    }
}

int ReplaceFileContents(const std::string& target, const void* data, size_t size, bool sync) {
    if (size > 0 && !data) return EINVAL;
    FileReplacement replacement;
    if (const int error = replacement.Begin(target)) return error;
    if (const int error = replacement.Write(data, size)) return error;
    return replacement.Commit(sync);
}

void SetReplaceSystemCalls(const ReplaceSystemCalls* calls) {
    g_calls = calls ? *calls : ReplaceSystemCalls{::fsync, ::rename, OpenUnnamed};
    if (g_calls.openUnnamed == nullptr) g_calls.openUnnamed = OpenUnnamed;
}

unsigned long long ReplaceSyncCount() { return g_syncCount.load(std::memory_order_relaxed); }

} // namespace platform_layer
