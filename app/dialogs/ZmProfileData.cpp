// Reading the system's ICC profiles for the colour-management settings: the
// replaceable opener, one profile with its texts, and the list of all
// readable profiles of the profile folders.
#include "ZmProfileData.h"

namespace {

int StandardOpener(XpFile* file, const XpString& path) { return file->Open(path, XP_FILE_READ); }

// Not null at any time: ZmSetProfileOpener swaps null for StandardOpener, so ZmReadProfileData
// calls it unchecked.
ZmProfileOpener g_opener = StandardOpener;

} // namespace

ZmProfileOpener ZmSetProfileOpener(ZmProfileOpener opener) {
    ZmProfileOpener previous = g_opener;
    g_opener = opener != nullptr ? opener : StandardOpener;
    return previous;
}

bool ZmReadProfileData(const XpString& path, ZmProfileData* data) {
    if (data == nullptr || path.IsEmpty()) return false;
    XpFile file;
    if (g_opener(&file, path) != 0) return false;
    // Replaces whatever profile a reused `data` still held before Read fills it.
    data->profile = icc_profile();
    const int read = data->profile.Read(&file);
    // Closed before the result is tested, so a failed read closes the file too.
    file.Close();
    if (read != 0) return false;
    const icc_profile_header header = data->profile.GetHeader();
    // Set only after a good read; on failure a reused `data` can pair a new profile with its old
    // path and texts.
    data->path = path;
    data->description = textDescriptionType(data->profile.GetTag("desc")).GetText();
    data->deviceClass = icc_tools::SignatureToString(header.GetDeviceClass());
    data->creator = icc_tools::SignatureToString(header.GetCreator());
    return true;
}

XpString ZmProfileDescriptionAt(const XpString& path) {
    ZmProfileData data;
    // A failed read and a profile without a description both give "", so callers cannot tell them
    // apart.
    return ZmReadProfileData(path, &data) ? data.description : XpString();
}

std::vector<ZmProfileData> ZmReadSystemProfiles() {
    std::vector<ZmProfileData> profiles;
    std::vector<XpString> paths;
    if (XpGetColorSyncProfilePaths(paths) != 0) return profiles;
    for (const XpString& path : paths) {
        // Fresh for each path, so a failed read leaves nothing behind for the next one.
        ZmProfileData data;
        if (ZmReadProfileData(path, &data)) profiles.push_back(data);
    }
    return profiles;
}
