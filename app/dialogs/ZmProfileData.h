// The ICC profiles the colour-management settings offer: one readable
// profile of the system with the texts its chooser shows, reading a profile
// file, and the description of the profile at a path.
//
// Profile files are opened through one replaceable opener, so that a test
// can make a file unreadable even for a user whom file modes do not stop.
// Plain C++; main thread only (the opener is not guarded).
#pragma once

#include <vector>

#include "XpFile.h"
#include "XpIccProfile.h"
#include "XpString.h"

// One readable profile: a copy of the profile as read (header and the tags
// kept), its file's path, the text of its "desc" tag ("" when it has none)
// and its device class and creator signatures as four-character texts.
struct ZmProfileData {
    icc_profile profile;
    XpString path;
    XpString description;
    XpString deviceClass;
    XpString creator;
};

// Opens `file` for reading the profile at `path`; 0 or the error of the
// open. The standard one calls file->Open(path, XP_FILE_READ).
typedef int (*ZmProfileOpener)(XpFile* file, const XpString& path);

// Replaces the opener (null puts the standard one back); answers the one in
// place before.
ZmProfileOpener ZmSetProfileOpener(ZmProfileOpener opener);

// Reads the profile at `path` into `data` (all five fields). False, with
// `data` in an unspecified state, when the file cannot be opened or does
// not read as a profile.
[[nodiscard]] bool ZmReadProfileData(const XpString& path, ZmProfileData* data);

// The description of the profile at `path`; "" for an empty path, a file
// that cannot be opened or read, or a profile without a "desc" tag.
XpString ZmProfileDescriptionAt(const XpString& path);

// Every readable profile of the system's profile folders, in the order the
// folders list them; unreadable files are left out. Never fails (an empty
// list when there is nothing).
std::vector<ZmProfileData> ZmReadSystemProfiles();
