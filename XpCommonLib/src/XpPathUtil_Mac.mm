// Path utilities bound to the platform: the HFS form, the order of names,
// the main bundle's resources and the user's special folders. Home,
// Preferences, the temporary folder, name order and the HFS form come from
// the platform layer (PlatformPaths.h); the bundle from Foundation.
#import <Foundation/Foundation.h>

#include "XpPathUtil.h"

#include <climits>
#include <pwd.h>
#include <string>
#include <vector>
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

// The home folder of the account `user`; "" when there is none.
std::string HomeFolderOf(const std::string& user) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::string();
    return found->pw_dir;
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
    if (!XpFileExists(posixPath)) return XpString();
    // The name as the file system holds it: a ':' in it is shown as it is.
    std::string absolute = Absolute(posixPath);
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    const size_t slash = absolute.rfind('/');
    if (slash == std::string::npos || slash + 1 == absolute.size()) return XpString(); // "/" itself
    return XpString(absolute.substr(slash + 1).c_str());
}

XpString XpPathFromUserPath(const XpString& text) {
    const std::string typed = text.c_str();
    if (typed.empty()) return XpString();
    std::string absolute;
    if (typed[0] == '/') {
        absolute = typed;
    } else if (typed[0] == '~') {
        const size_t slash = typed.find('/');
        const std::string user = typed.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::string home = user.empty() ? platform_layer::HomeFolder() : HomeFolderOf(user);
        if (home.empty() || home[0] != '/') return XpString();
        absolute = home + (slash == std::string::npos ? std::string() : typed.substr(slash));
    } else if (typed.find(':') != std::string::npos) {
        // The colon form that older settings hold.
        absolute = platform_layer::HfsToPosix(typed);
        if (absolute.empty()) return XpString();
    } else {
        return XpString();
    }
    // One form for one folder: no empty or "." components, each ".." takes
    // the component before it away, no final '/'.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string& part : parts) normal += "/" + part;
    return XpString(normal.empty() ? "/" : normal.c_str());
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
            folder = platform_layer::TemporaryFolder().c_str();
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
