// File tests and folder creation. The tests use stat directly (as the file
// manager's fileExistsAtPath: does, links followed) so that any byte path
// works, also one that is not UTF-8.
#include "XpFileOperation.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

#include "XpPathUtil.h"
#include "XpResult.h"

bool XpFileExists(const XpString& path) {
    struct stat st;
    return !path.IsEmpty() && stat(path.c_str(), &st) == 0;
}

bool XpIsDirectory(const XpString& path) {
    struct stat st;
    return !path.IsEmpty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool XpIsHiddenFile(const XpString& path) {
    XpString name = XpPathGetFileName(path);
    return !name.IsEmpty() && name[0] == '.';
}

bool XpIsFileReadOnly(const XpString&) { return false; }

int XpCreateFolder(const XpString& path) {
    if (mkdir(path.c_str(), 0755) == 0) return XP_OK;
    switch (errno) {
    case EEXIST: return XP_E_FILE_EXISTS;
    case ENOENT: return XP_E_FILE_NO_PARENT;
    case EROFS:
    case EACCES: return XP_E_FILE_ACCESS;
    default: return XP_E_FILE;
    }
}

int XpCreateFolders(const XpString& path) {
    if (path.IsEmpty() || path[0] != '/') return XP_E_FILE_NOT_ABSOLUTE;
    for (int slash = XpStringFindFrom(path, 1, '/'); slash >= 0; slash = XpStringFindFrom(path, slash + 1, '/')) {
        int r = XpCreateFolder(path.Left(slash));
        if (r != XP_OK && r != XP_E_FILE_EXISTS) return r;
    }
    int r = XpCreateFolder(path);
    if (r == XP_E_FILE_EXISTS) {
        // Only an existing folder counts as done; a file in the way does not.
        return XpIsDirectory(path) ? XP_OK : XP_E_FILE_EXISTS;
    }
    return r;
}
