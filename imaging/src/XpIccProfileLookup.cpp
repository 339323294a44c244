// Installed and display profiles: the colour engine finds the files, the
// profile reader supplies the display profile's description. And what an
// embedded profile stands for, as the colour engine reads it.
#include "XpIccProfile.h"

#include "ColorEngine.h"
#include "XpFile.h"

int XpGetColorSyncProfilePaths(std::vector<XpString>& paths) {
    paths.clear();
    std::vector<std::string> found;
    platform_layer::ColorInstalledProfilePaths(&found);
    for (const std::string& path : found) paths.push_back(XpString(path.c_str()));
    return 0;
}

XpProfileInfo XpGetDefaultDisplayProfile() {
    XpProfileInfo info;
    std::string path = platform_layer::ColorDisplayProfilePath();
    if (path.empty()) return info;
    info.path = path.c_str();

    // The description of a profile that reads only in part is kept if its
    // "desc" tag was reached; otherwise it stays empty.
    XpFile file(info.path);
    if (file.Open(XP_FILE_READ) != 0) return info;
    icc_profile profile;
    profile.Read(&file);
    file.Close();
    info.description = textDescriptionType(profile.GetTag("desc")).GetText();
    return info;
}

bool XpIsAdobeRGB1998Profile(const icc_profile& profile) {
    const std::vector<unsigned char>& data = profile.GetData();
    return !data.empty() && platform_layer::ColorProfileIsAdobeRGB1998(data.data(), data.size());
}
