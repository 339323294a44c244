// The file types of the file-system data source (ZbFileTypes.h).
#include "ZbFileTypes.h"

#include <cctype>
#include <cstring>

#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZbContents.h"

namespace {

// ZbGetFileType looks for a folder first and then tries the extension against fixed texts through
// ExtensionIs; both support checks build on its result. The wanted text must be lower case and
// include the dot, as only the path's side is lowered.
bool ExtensionIs(const XpString& extension, const char* wanted) {
    const size_t length = std::strlen(wanted);
    if (static_cast<size_t>(extension.GetLength()) != length) return false;
    const char* text = extension.c_str();
    for (size_t i = 0; i < length; ++i) {
        // Without the cast, a negative char from a non-ASCII name would be undefined input for
        // tolower.
        if (std::tolower(static_cast<unsigned char>(text[i])) != wanted[i]) return false;
    }
    return true;
}

}  // namespace

int ZbGetFileType(const XpString& path) {
    // Being first, this makes a folder named "a.jpg" a folder, not a JPEG.
    if (XpIsDirectory(path)) return zbFileFolder;
    const XpString extension = XpPathGetExtension(path);
    if (ExtensionIs(extension, ".jpg") || ExtensionIs(extension, ".jpeg") || ExtensionIs(extension, ".jpe"))
        return zbFileJpeg;
    if (ExtensionIs(extension, ".wj2")) return zbFileWj2;
    if (ExtensionIs(extension, ".wjx")) return zbFileWjx;
    if (ExtensionIs(extension, ".tiff") || ExtensionIs(extension, ".tif")) return zbFileTiff;
    return zbFileOther;
}

bool ZbIsSupportedFileType(int type) { return type > zbFileFolder && type <= zbFileTiff; }

bool ZbIsSupportedFile(const XpString& path) { return ZbIsSupportedFileType(ZbGetFileType(path)); }
