// File tests, folder creation and file operations. The tests use stat
// directly (as the file manager's fileExistsAtPath: does, links followed) so
// that any byte path works, also one that is not UTF-8. Copy and move of
// single items go through GNUstep's file manager; the Trash (freedesktop.org)
// and the selection copy/move are in the platform layer.
#import <Foundation/Foundation.h>

#include "XpFileOperation.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "XpAutoreleasePool.h"
#include "PlatformFileOps.h"
#include "PlatformTrash.h"
#include "XpFile.h"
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

bool XpIsRegularFile(const XpString& path) {
    struct stat st;
    return !path.IsEmpty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

// --- file operations ----------------------------------------------------------

namespace {

// The file manager's string for a byte path; nil when it has none.
NSString* ManagerPath(NSFileManager* fm, const XpString& path) {
    if (path.IsEmpty()) return nil;
    return [fm stringWithFileSystemRepresentation:path.c_str() length:static_cast<NSUInteger>(path.GetLength())];
}

int CopyOrMove(const XpString& from, const XpString& to, bool move) {
    XpAutoreleasePool pool;
    NSFileManager* fm = [NSFileManager defaultManager];
    NSString* src = ManagerPath(fm, from);
    NSString* dst = ManagerPath(fm, to);
    BOOL ok = NO;
    if (src != nil && dst != nil) {
        ok = move ? [fm movePath:src toPath:dst handler:nil] : [fm copyPath:src toPath:dst handler:nil];
    }
    return ok ? XP_OK : XP_E_FILE_COPY;
}

std::vector<std::string> ToStdPaths(const std::vector<XpString>& paths) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const XpString& p : paths) out.push_back(p.c_str());
    return out;
}

int FinderCopyOrMove(const std::vector<XpString>& paths, const XpString& folder, bool move) {
    if (paths.empty()) return XP_OK;
    int err = platform_layer::CopyItemsReplacing(ToStdPaths(paths), folder.c_str(), move, nullptr);
    return err == 0 ? XP_OK : XP_E_FILE_COPY;
}

} // namespace

bool XpIsFileWritable(const XpString& path) {
    if (!XpFileExists(path) || XpIsFileReadOnly(path) || XpIsDirectory(path)) return false;
    XpFile file(path);
    if (file.Open(XP_FILE_READ | XP_FILE_WRITE) != XP_OK) return false;
    return file.Close() == XP_OK;
}

int XpFileOpNotSupported(const XpString&) { return XP_E_FILE_NOT_SUPPORTED; }

int XpCopyFile(const XpString& from, const XpString& to) { return CopyOrMove(from, to, false); }
int XpMoveFile(const XpString& from, const XpString& to) { return CopyOrMove(from, to, true); }

int XpUnlinkFile(const XpString& path) {
    if (unlink(path.c_str()) == 0) return XP_OK;
    return errno == ENOENT ? XP_E_FILE_NOT_FOUND : XP_E_FILE_DELETE;
}

XpString XpGetTrashFolder() { return XpString(platform_layer::TrashFilesFolder().c_str()); }

int XpMoveToTrash(const XpString& path) {
    return platform_layer::MoveToTrash(path.c_str()) == 0 ? XP_OK : XP_E_FILE_DELETE;
}

int XpDeleteFile(const XpString& path, bool toTrash) { return toTrash ? XpMoveToTrash(path) : XpUnlinkFile(path); }

int XpMoveFilesToTrash(const std::vector<XpString>& paths, bool asOneOperation) {
    if (!asOneOperation) {
        for (const XpString& p : paths) {
            int r = XpDeleteFile(p, true);
            if (r != XP_OK) return r;
        }
        return XP_OK;
    }
    if (paths.empty()) return XP_OK;
    XpString folder = XpPathGetFolder(paths[0]);
    for (const XpString& p : paths) {
        // The item's name, a folder's too ("/a/b/" names "b"): an empty name
        // would send the whole folder to the Trash.
        XpString stem, extension;
        XpPathSplit(p, nullptr, &stem, &extension);
        XpString name = stem;
        name += extension.c_str();
        if (name.IsEmpty() || XpMoveToTrash(folder + name) != XP_OK) return XP_E_FILE_DELETE;
    }
    return XP_OK;
}

int XpFinderCopyFiles(const std::vector<XpString>& paths, const XpString& folder) {
    return FinderCopyOrMove(paths, folder, false);
}

int XpFinderMoveFiles(const std::vector<XpString>& paths, const XpString& folder) {
    return FinderCopyOrMove(paths, folder, true);
}
