// Path utilities bound to the platform: the HFS form, the order of names,
// the main bundle's resources and the user's special folders. Home,
// Preferences, name order and the HFS form come from the platform layer
// (PlatformPaths.h); temporary folder and bundle from Foundation.
#import <Foundation/Foundation.h>

#include "XpPathUtil.h"

#include <climits>
#include <string>
#include <unistd.h>

#include "XpAutoreleasePool.h"
#include "PlatformPaths.h"
#include "XpFileOperation.h"
#include "XpResult.h"

namespace {

// An absolute form of the path: relative paths are taken from the current
// folder.
std::string Absolute(const XpString& path) {
    if (path[0] == '/') return path.c_str();
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
    std::string base = cwd;
    if (base.empty() || base.back() != '/') base += '/';
    return base + path.c_str();
}

// The file-system form of a Foundation path; "" for nil.
XpString FromNSPath(NSString* path) {
    if (path == nil) return XpString();
    return XpString([path fileSystemRepresentation]);
}

} // namespace

XpString XpPathToHFS(const XpString& posixPath) {
    if (!XpFileExists(posixPath)) return XpString();
    return XpString(platform_layer::PosixToHfs(Absolute(posixPath)).c_str());
}

XpString XpPathFromHFS(const XpString& hfsPath) {
    if (!hfsPath.IsEmpty() && hfsPath[0] == '/' && XpFileExists(hfsPath)) return hfsPath;
    return XpString(platform_layer::HfsToPosix(hfsPath.c_str()).c_str());
}

XpString XpPathGetHFSName(const XpString& posixPath) {
    XpString hfs = XpPathToHFS(posixPath);
    if (hfs.IsEmpty()) return hfs;
    int length = hfs.GetLength();
    if (hfs[length - 1] == ':') hfs = hfs.Left(length - 1);
    int colon = hfs.ReverseFind(':');
    if (colon < 0) return XpString(); // "Root:", the volume itself
    return hfs.Right(hfs.GetLength() - colon - 1);
}

int XpPathCompareNames(const XpString& a, const XpString& b) {
    return platform_layer::CompareFileNames(a.c_str(), b.c_str());
}

XpString XpGetBundleResourcePath(const XpString& fileName) {
    XpString stem, extension;
    XpPathSplit(fileName, nullptr, &stem, &extension);
    XpAutoreleasePool pool;
    NSString* type = extension.IsEmpty() ? nil : XpString(extension.c_str() + 1).GetNSString();
    NSString* found = [[NSBundle mainBundle] pathForResource:stem.GetNSString() ofType:type];
    return FromNSPath(found);
}

XpString XpGetSpecialFolder(int kind, bool create) {
    XpString folder;
    bool createStep = true;
    {
        XpAutoreleasePool pool;
        switch (kind) {
        case kXpFolderTemporary: {
            folder = FromNSPath(NSTemporaryDirectory());
            if (folder.IsEmpty())
                return folder;
            break;
        }
        case kXpFolderPictures: folder = XpPathAppend(platform_layer::HomeFolder().c_str(), "Pictures"); break;
        case kXpFolderMusic: folder = XpPathAppend(platform_layer::HomeFolder().c_str(), "Music"); break;
        case kXpFolderDesktop: folder = XpPathAppend(platform_layer::HomeFolder().c_str(), "Desktop"); break;
        case kXpFolderPreferences: {
            createStep = false;
            folder = platform_layer::PreferencesFolder().c_str();
            if (folder.IsEmpty()) break;
            if (!XpIsDirectory(folder) && (!create || XpCreateFolders(folder) != XP_OK)) folder = XpString();
            break;
        }
        case kXpFolderResources:
            createStep = false;
            folder = FromNSPath([[NSBundle mainBundle] resourcePath]);
            break;
        case kXpFolderBundle:
            createStep = false;
            folder = FromNSPath([[NSBundle mainBundle] bundlePath]);
            break;
        default: folder = platform_layer::HomeFolder().c_str(); break;
        }
    }
    if (createStep && create && !folder.IsEmpty() && !XpIsDirectory(folder)) {
        if (XpCreateFolders(folder) != XP_OK) return XpString();
    }
    return folder;
}
