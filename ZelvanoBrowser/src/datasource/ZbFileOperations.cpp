// The file operations of the file-system data source (ZbFileOperations.h):
// the name-clash questions of copy and move, the one-folder rule of the
// Trash, the result codes of turning an image, and the raw-only copy and
// paste of development parameters.
#include "ZbFileOperations.h"

#include <memory>

#include "XpDevelopmentParameters.h"
#include "XpFileOperation.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpImageIoWJX.h"
#include "XpPathUtil.h"
#include "XpResult.h"
#include "ZbContents.h"
#include "ZbContentsTree.h"
#include "ZbFileTypes.h"
#include "ZbPasteboardType.h"
#include "ZbResult.h"
#include "ZbUrl.h"
#include "ZfApplication.h"
#include "ZfNotification.h"
#include "ZfNotificationCode.h"

namespace {

// The POSIX path of a file URL, without the "/" that ends a folder's URL (so
// that its last component is the folder's name); "" for a URL that names no
// path.
XpString ItemPath(const XpString& url) {
    const XpString path = ZbUrlToPath(url);
    const int length = path.GetLength();
    if (length > 1 && path[length - 1] == '/') return path.Left(length - 1);
    return path;
}

// Asks whether the item may replace what has its name in the folder. The
// answer's button; Cancel when nobody can answer (no application) or the
// wait failed, so nothing is replaced without the user's word.
int AskToReplace(const XpString& takenPath) {
    if (ZfGetApplication() == nullptr) return zfPromptCancel;
    auto* warning = new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfOperationBrowserCopyOverwrite,
                                              XpSharedPtr<ZfObject>());
    XpSharedPtr<ZfNotification> notification(warning);
    warning->SetMessage(ZfFormatString("Errors/File/10", XpPathGetHFSName(takenPath).c_str()));
    warning->SetPromptType(zfPromptCancel | zfPromptYes | zfPromptNo | zfPromptYesToAll);
    ZfPostNotification(notification);
    if (notification->WaitForAnswer(-1) != 0) return zfPromptCancel;
    return notification->GetAnswer();
}

// Drops from `sources`, in list order, the items the user does not want to
// replace what has their names in `folder`.
void ResolveNameClashes(std::vector<XpString>& sources, const XpString& folder) {
    for (size_t i = 0; i < sources.size();) {
        const XpString taken = XpPathAppend(folder, XpPathGetFileName(sources[i]));
        if (!XpFileExists(taken)) {
            ++i;
            continue;
        }
        switch (AskToReplace(taken)) {
            case zfPromptNo: sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i)); break;
            case zfPromptYesToAll: return;
            case zfPromptCancel: sources.clear(); return;
            default: ++i; break;  // Yes, and any other answer, keeps the item
        }
    }
}

int CopyOrMove(const std::vector<XpString>& urls, const XpString& destinationUrl, bool move) {
    const int failure = move ? ZB_E_MOVE : ZB_E_COPY;
    // The destination is a folder, with or without the "/" of a folder URL;
    // anything else would put the items beside it under other names.
    const XpString folder = ItemPath(destinationUrl);
    if (folder.IsEmpty() || !XpIsDirectory(folder)) return failure;
    std::vector<XpString> sources;
    sources.reserve(urls.size());
    for (const XpString& url : urls) {
        XpString path = ItemPath(url);
        if (path.IsEmpty()) return failure;
        sources.push_back(path);
    }
    ResolveNameClashes(sources, folder);
    if (sources.empty()) return ZB_OK;
    const int result = move ? XpFinderMoveFiles(sources, folder) : XpFinderCopyFiles(sources, folder);
    return result == XP_OK ? ZB_OK : failure;
}

std::unique_ptr<XpImageIo> MakeImageIo(int fileType) {
    switch (fileType) {
        case zbFileJpeg: return std::make_unique<XpImageIoJpeg>();
        case zbFileTiff: return std::make_unique<XpImageIoTiff>();
        case zbFileWjx:
        case zbFileWj2: return std::make_unique<XpImageIoWJX>();
        default: return nullptr;
    }
}

} // namespace

int ZbFileOperations::AddContents(ZbContentsTree& tree, const XpString& url) {
    if (tree.HasContents(url)) return 1;
    const XpString path = ZbUrlToPath(url);
    if (path.IsEmpty() || !(XpIsDirectory(path) || XpFileExists(path))) return 0;
    (void)tree.AddContents(url);
    return tree.HasContents(url);
}

int ZbFileOperations::CopyContents(const std::vector<XpString>& urls, const XpString& destinationUrl) {
    return CopyOrMove(urls, destinationUrl, false);
}

int ZbFileOperations::MoveContents(const std::vector<XpString>& urls, const XpString& destinationUrl) {
    return CopyOrMove(urls, destinationUrl, true);
}

int ZbFileOperations::DeleteContents(const std::vector<XpString>& urls) {
    std::vector<XpString> paths;
    paths.reserve(urls.size());
    for (const XpString& url : urls) {
        XpString path = ItemPath(url);
        if (path.IsEmpty()) return ZB_E_TRASH;
        paths.push_back(path);
    }
    // One operation takes every name from the first item's folder: an item of
    // another folder would send a file of the same name there to the Trash.
    if (!paths.empty()) {
        const XpString folder = XpPathGetFolder(paths[0]);
        for (const XpString& path : paths)
            if (XpPathGetFolder(path) != folder) return ZB_E_TRASH;
    }
    return XpMoveFilesToTrash(paths, true) == XP_OK ? ZB_OK : ZB_E_TRASH;
}

int ZbFileOperations::RotateContents(const XpString& url, int fileType, int rotation) {
    std::unique_ptr<XpImageIo> io = MakeImageIo(fileType);
    if (!io) return ZB_E_NO_IMAGE_READER;
    const XpString path = ZbUrlToPath(url);
    switch (io->SetOrientation(path, rotation)) {
        case XP_OK: return ZB_OK;
        case XP_E_FILE_ACCESS: return XpIsFileReadOnly(path) ? ZB_E_READ_ONLY : ZB_E_NOT_ACCESSIBLE;
        case XP_E_IMAGEIO_NOT_FOUND: return ZB_E_NOTHING_TO_CHANGE;
        default: return ZB_E_IMAGE_IO;
    }
}

int ZbFileOperations::CopyDevelopmentParameters(const XpString& url) {
    const XpString path = ZbUrlToPath(url);
    const int type = ZbGetFileType(path);
    if (type != zbFileWjx && type != zbFileWj2) return ZB_OK;
    XpImageIoWJX io;
    return io.CopyDevelopmentParametersToPasteboard(path, ZmGetDevelopmentParametersPasteboardType());
}

int ZbFileOperations::PasteDevelopmentParameters(const XpString& url) {
    XpDevelopmentParameters parameters;
    if (parameters.LoadFromPasteboard(ZmGetDevelopmentParametersPasteboardType()) != XP_OK) return ZB_OK;
    // Only a WJ2 is written again: a WJX written as WJ2 under its own name
    // would no longer be what its name says.
    const XpString path = ZbUrlToPath(url);
    if (ZbGetFileType(path) != zbFileWj2) return ZB_OK;
    XpImageIoWJX io;
    (void)io.WriteWj2(path, &parameters, 0, 0, 0, XpString(), nullptr, nullptr);
    return ZB_OK;
}
