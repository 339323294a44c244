// The home trash of the freedesktop.org Trash: folder lookup, creation on
// first use, name choice with a reserved info file, and the move itself.
#include "PlatformTrash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlatformFileOps.h"
#include "PlatformPaths.h"

namespace platform_layer {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and its missing parents with mode 0700.
int MakeFolders(const std::string& path) {
    if (IsFolder(path)) return 0;
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        int err = MakeFolders(path.substr(0, slash));
        if (err) return err;
    }
    if (mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(path))) return 0;
    return errno;
}

// An absolute form of the path without trailing '/' (relative paths are
// taken from the current folder).
std::string AbsolutePath(const std::string& path) {
    std::string p = path;
    if (p.empty()) return p;
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return std::string();
        p = std::string(cwd) + "/" + p;
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// "<stem>.<n><ext>": the extension starts at the last '.' that is not the
// name's first byte.
std::string NumberedName(const std::string& name, int n) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

std::string DeletionDate() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

} // namespace

std::string TrashFolder() {
    const std::string base = DataHomeFolder();
    if (base.empty()) return std::string();
    return (base == "/" ? std::string() : base) + "/Trash";
}

std::string TrashFilesFolder() {
    std::string trash = TrashFolder();
    if (trash.empty()) return trash;
    std::string files = trash + "/files";
    return IsFolder(files) ? files : std::string();
}

std::string TrashEncodePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int MoveToTrash(const std::string& path, std::string* storedName) {
    std::string original = AbsolutePath(path);
    if (original.empty() || original == "/") return EINVAL;
    struct stat st;
    if (lstat(original.c_str(), &st) != 0) return errno;

    std::string trash = TrashFolder();
    if (trash.empty()) return ENOENT;
    std::string files = trash + "/files";
    std::string info = trash + "/info";
    int err = MakeFolders(files);
    if (!err) err = MakeFolders(info);
    if (err) return err;

    // The item must not be the Trash or a folder holding it.
    if (S_ISDIR(st.st_mode)) {
        char* a = realpath(original.c_str(), nullptr);
        char* t = realpath(trash.c_str(), nullptr);
        bool holds = false;
        if (a && t) {
            size_t n = strlen(a);
            holds = strncmp(t, a, n) == 0 && (t[n] == '/' || t[n] == 0 || n == 1);
        }
        free(a);
        free(t);
        if (holds) return EINVAL;
    }
    std::string name = original.substr(original.rfind('/') + 1);
    std::string chosen, infoPath;
    int fd = -1;
    for (int n = 1; fd < 0; ++n) {
        if (n > 100000) return EEXIST;
        chosen = n == 1 ? name : NumberedName(name, n);
        infoPath = info + "/" + chosen + ".trashinfo";
        fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        struct stat taken;
        if (lstat((files + "/" + chosen).c_str(), &taken) == 0) {
            // An item without an info file holds the name: leave both alone.
            close(fd);
            unlink(infoPath.c_str());
            fd = -1;
        }
    }

    std::string text = "[Trash Info]\nPath=" + TrashEncodePath(original) + "\nDeletionDate=" + DeletionDate() + "\n";
    bool written = WriteAll(fd, text);
    if (close(fd) != 0) written = false;
    if (!written) {
        err = errno ? errno : EIO;
        unlink(infoPath.c_str());
        return err;
    }

    err = MoveTree(original, files + "/" + chosen);
    if (err) {
        struct stat left;
        // Keep the info file only when the item did reach the Trash (the
        // source could not be removed after a complete copy).
        if (lstat((files + "/" + chosen).c_str(), &left) != 0) unlink(infoPath.c_str());
        return err;
    }
    if (storedName) *storedName = chosen;
    return 0;
}

} // namespace platform_layer
