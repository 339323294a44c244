// File trees with POSIX calls: copy, remove, move without overwriting, and
// the selection copy/move into a folder that replaces same-named items only
// after the new item is complete.
#include "PlatformFileOps.h"

#include "PlatformOpenFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform_layer {

namespace {

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string StripTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string LastComponent(const std::string& path) {
    std::string p = StripTrailingSlashes(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The names in a folder, without "." and "..".
int ListFolder(const std::string& folder, std::vector<std::string>* names) {
    DIR* d = opendir(folder.c_str());
    if (!d) return errno;
    errno = 0;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        names->push_back(e->d_name);
    }
    int err = errno;
    closedir(d);
    return err;
}

int CopyRegularFile(const std::string& from, const std::string& to, const struct stat& st) {
    // The entry was a file when it was looked at; should a pipe have taken
    // its place since, the copy fails instead of waiting for a writer.
    int in = OpenRegularFile(from.c_str(), O_RDONLY);
    if (in < 0) return errno;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    int err = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            done += w;
        }
        if (err) break;
    }
    if (!err && fchmod(out, st.st_mode & 07777) != 0) err = errno;
    if (!err) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    if (close(out) != 0 && !err) err = errno;
    close(in);
    return err;
}

int CopyTreeInner(const std::string& from, const std::string& to) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(from.c_str(), target.data(), target.size() - 1);
        if (n < 0) return errno;
        target[static_cast<size_t>(n)] = 0;
        return symlink(target.data(), to.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISREG(st.st_mode)) return CopyRegularFile(from, to, st);
    if (!S_ISDIR(st.st_mode)) return EINVAL;

    // Made private first; the source's mode is set once the contents are in.
    if (mkdir(to.c_str(), 0700) != 0) return errno;
    std::vector<std::string> names;
    int err = ListFolder(from, &names);
    for (size_t i = 0; !err && i < names.size(); ++i) err = CopyTreeInner(Join(from, names[i]), Join(to, names[i]));
    if (!err && chmod(to.c_str(), st.st_mode & 07777) != 0) err = errno;
    if (!err) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, to.c_str(), times, 0);
    }
    return err;
}

// Tries made before a temporary name is given up as taken: names carry the
// process id and a counter, so only leftovers of earlier processes collide.
const unsigned kTemporaryNameTries = 10000;

// The longest file name the folder's file system takes.
size_t NameLimit(const std::string& folder) {
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : static_cast<size_t>(NAME_MAX);
}

// A name in folder that nothing uses yet, for staging an item: "." + as much
// of the item's name as fits + a unique part. The stem is shortened (never
// inside a UTF-8 sequence) so that the whole name stays within the file
// system's name limit; the unique part is kept whole. Only "name taken" makes
// another try: any other failure to examine a candidate (a folder that
// cannot be searched, ...) is returned. 0 or an errno value.
int TemporaryName(const std::string& folder, const std::string& name, std::string* out) {
    static unsigned s_counter = 0;
    const size_t limit = NameLimit(folder);
    for (unsigned tries = 0; tries < kTemporaryNameTries; ++tries) {
        char suffix[64];
        snprintf(suffix, sizeof suffix, ".xp-%ld-%u", static_cast<long>(getpid()),
                 __atomic_add_fetch(&s_counter, 1, __ATOMIC_RELAXED));
        const size_t fixed = 1 + strlen(suffix);
        if (fixed > limit) return ENAMETOOLONG;
        size_t stem = std::min(name.size(), limit - fixed);
        while (stem > 0 && stem < name.size() && (static_cast<unsigned char>(name[stem]) & 0xC0) == 0x80) --stem;
        std::string candidate = Join(folder, "." + name.substr(0, stem) + suffix);
        struct stat st;
        if (lstat(candidate.c_str(), &st) == 0) continue;  // taken
        if (errno != ENOENT) return errno;
        *out = candidate;
        return 0;
    }
    return EEXIST;
}

// Canonical form of an existing path (links resolved); "" when it has none.
std::string Canonical(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string result = r;
    free(r);
    return result;
}

// True when `inner` is `outer` or lies below it (canonical paths).
bool IsSameOrBelow(const std::string& inner, const std::string& outer) {
    if (inner == outer) return true;
    if (outer == "/") return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

// Puts the staged item in place of `dest`. An existing dest is set aside
// first and removed only after the staged item is in its place; when that
// fails, dest is put back.
int InstallStaged(const std::string& staged, const std::string& dest, const std::string& folder,
                  const std::string& name) {
    int err = RenameNoReplace(staged, dest);
    if (err != EEXIST) return err;
    std::string aside;
    err = TemporaryName(folder, name, &aside);
    if (err) return err;
    err = RenameNoReplace(dest, aside);
    if (err) return err;
    err = RenameNoReplace(staged, dest);
    if (err) {
        RenameNoReplace(aside, dest);
        return err;
    }
    RemoveTree(aside);
    return 0;
}

int CopyOrMoveOne(const std::string& item, const std::string& folder, bool move) {
    struct stat srcSt, dstSt;
    std::string src = StripTrailingSlashes(item);
    if (lstat(src.c_str(), &srcSt) != 0) return errno;
    std::string name = LastComponent(src);
    if (name.empty() || name == "." || name == ".." || name == "/") return EINVAL;
    std::string dest = Join(folder, name);

    struct stat folderSt;
    if (stat(folder.c_str(), &folderSt) != 0) return errno;
    if (!S_ISDIR(folderSt.st_mode)) return ENOTDIR;

    // The item itself: nothing to do.
    if (lstat(dest.c_str(), &dstSt) == 0 && dstSt.st_dev == srcSt.st_dev && dstSt.st_ino == srcSt.st_ino)
        return 0;

    // A folder into itself or below itself, or replacing one of its own
    // ancestors: refused.
    std::string canonFolder = Canonical(folder);
    std::string canonSrcParent = Canonical(src.substr(0, src.size() - name.size()).empty()
                                               ? std::string(".")
                                               : src.substr(0, src.size() - name.size()));
    std::string canonSrc = Join(canonSrcParent, name);
    if (canonFolder.empty() || canonSrcParent.empty()) return ENOENT;
    if (S_ISDIR(srcSt.st_mode) && IsSameOrBelow(canonFolder, canonSrc)) return EINVAL;
    std::string canonDest = Join(canonFolder, name);
    if (IsSameOrBelow(canonSrc, canonDest)) return EINVAL;

    std::string staged;
    int err = TemporaryName(folder, name, &staged);
    if (err) return err;
    bool copied = true;
    if (move) {
        err = RenameNoReplace(src, staged);
        copied = false;
        if (err == EXDEV) {
            // As in MoveTree: copy only a source that can then be removed
            // whole, or it would end half removed.
            err = CheckTreeRemovable(src);
            if (!err) err = CopyTree(src, staged);
            copied = true;
        }
    } else {
        err = CopyTree(src, staged);
    }
    if (err) return err;

    err = InstallStaged(staged, dest, folder, name);
    if (err) {
        if (copied) RemoveTree(staged);
        else RenameNoReplace(staged, src);
        return err;
    }
    if (move && copied) return RemoveTree(src);
    return 0;
}

// Whether the user may remove the entry `name` (whose status is `st`) from
// the folder `folder` (status `folderSt`): write and search permission on
// the folder, and in a sticky folder the entry or the folder must be the
// user's. 0 or the errno value the removal would meet.
int MayRemoveEntry(const std::string& folder, const struct stat& folderSt, const struct stat& st) {
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    const uid_t user = geteuid();
    if ((folderSt.st_mode & S_ISVTX) && user != 0 && user != st.st_uid && user != folderSt.st_uid) return EPERM;
    return 0;
}

// Checks, without changing anything, every removal that RemoveTree(path)
// would make below `path` (a folder with status `st`): each entry may be
// removed from its folder, each sub-folder can be listed, and none is the
// mount point of another file system (which rmdir refuses). 0 or an errno.
int CheckContentsRemovable(const std::string& path, const struct stat& st) {
    std::vector<std::string> names;
    int err = ListFolder(path, &names);
    for (size_t i = 0; !err && i < names.size(); ++i) {
        const std::string entry = Join(path, names[i]);
        struct stat entrySt;
        if (lstat(entry.c_str(), &entrySt) != 0) return errno;
        err = MayRemoveEntry(path, st, entrySt);
        if (!err && S_ISDIR(entrySt.st_mode)) {
            if (entrySt.st_dev != st.st_dev) return EBUSY;
            err = CheckContentsRemovable(entry, entrySt);
        }
    }
    return err;
}

} // namespace

int CheckTreeRemovable(const std::string& path) {
    const std::string item = StripTrailingSlashes(path);
    struct stat st, folderSt;
    if (lstat(item.c_str(), &st) != 0) return errno;
    const size_t slash = item.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : item.substr(0, slash);
    if (lstat(folder.c_str(), &folderSt) != 0) return errno;
    int err = MayRemoveEntry(folder, folderSt, st);
    if (err || !S_ISDIR(st.st_mode)) return err;
    if (st.st_dev != folderSt.st_dev) return EBUSY;
    return CheckContentsRemovable(item, st);
}

int CopyTree(const std::string& from, const std::string& to) {
    int err = CopyTreeInner(from, to);
    if (err) {
        struct stat st;
        if (lstat(to.c_str(), &st) == 0) RemoveTree(to);
    }
    return err;
}

int RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? 0 : errno;
    std::vector<std::string> names;
    int err = ListFolder(path, &names);
    for (size_t i = 0; !err && i < names.size(); ++i) err = RemoveTree(Join(path, names[i]));
    if (err) return err;
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: check, then rename.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int MoveTree(const std::string& from, const std::string& to) {
    int err = RenameNoReplace(from, to);
    if (err != EXDEV) return err;
    // The source goes only after a complete copy, and only when every one of
    // its removals is known to be permitted: a removal that failed part-way
    // would leave it half gone while the move reports failure.
    err = CheckTreeRemovable(from);
    if (err) return err;
    err = CopyTree(from, to);
    if (err) return err;
    return RemoveTree(from);
}

int CopyItemsReplacing(const std::vector<std::string>& items, const std::string& folder, bool move,
                       size_t* failedIndex) {
    for (size_t i = 0; i < items.size(); ++i) {
        int err = CopyOrMoveOne(items[i], folder, move);
        if (err) {
            if (failedIndex) *failedIndex = i;
            return err;
        }
    }
    return 0;
}

} // namespace platform_layer
