// Path utilities: splitting, joining and converting POSIX paths held in
// XpString, the user's special folders, the application's resources and the
// order of names in file lists. Paths inside the system are POSIX paths with
// '/' as separator; the HFS form (':') and the display form of a name exist
// only at the edges. No function reports a code: a missing path, folder or
// resource gives "".
//
// The string functions are in XpPathUtil.cpp; those bound to the platform
// (HFS form, name order, bundle, special folders) in XpPathUtil_Mac.mm.
#pragma once

#include "XpString.h"

// Splits a path into folder (up to and including the last '/'), stem and
// extension (from the last '.' of the name, dot included). One trailing '/'
// of a path of two or more bytes is dropped first; a dot before the last '/'
// does not count. Each output may be null.
//   /a/b/c.txt -> /a/b/, c, .txt      /a/b/ -> /a/, b, ""
//   /          -> /, "", ""           .profile -> "", "", .profile
void XpPathSplit(const XpString& path, XpString* folder, XpString* stem, XpString* extension);
XpString XpPathGetFolder(const XpString& path);
XpString XpPathGetStem(const XpString& path);
XpString XpPathGetExtension(const XpString& path);

// The part after the last '/' of the path as given (/a/b/ -> ""); the whole
// text when it holds no '/'.
XpString XpPathGetFileName(const XpString& path);

// base + "/" + name; no "/" when base is empty or already ends with '/'.
XpString XpPathAppend(const XpString& base, const XpString& name);

// True when the name holds no '/'.
bool XpPathIsValidName(const XpString& name);

XpString XpPathGetSeparator();    // "/"
XpString XpPathGetHFSSeparator(); // ":"

// HFS form of an existing path; "" when the path does not exist. Here "/" is
// the volume "Root" and the components follow joined by ':', a ':' inside a
// component written as '/', a trailing '/' kept as a trailing ':':
// "/" -> "Root:", "/a/b c.jpg" -> "Root:a:b c.jpg". A relative path is taken
// from the current folder. XpPathFromHFS(XpPathToHFS(p)) == p for absolute
// paths without empty or "." components.
XpString XpPathToHFS(const XpString& posixPath);
// The text itself when it begins with '/' and exists; otherwise the POSIX path
// of the HFS form (existing or not); "" when the volume is not "Root" or the
// form is malformed.
XpString XpPathFromHFS(const XpString& hfsPath);
// The name of an existing file or folder as this platform shows it: the last
// component of the path as the file system holds it, a ':' in it kept
// ("12:30.jpg"; the original platform showed it as "12/30.jpg"); a trailing
// '/' ignored. "" when the path does not exist, and for "/".
XpString XpPathGetHFSName(const XpString& posixPath);

// A folder or file path as the user types it or the settings hold it, in the
// one POSIX form this platform shows: "~" and "~/..." start at the home
// folder ("~name/..." at that account's); an absolute path loses its empty
// and "." components, each ".." takes the component before it away (by name:
// links are not followed) and no final '/' is kept ("/" stays "/"). A text
// in the colon form of the original platform ("Root:home:pat:Pictures", as
// older settings hold it) is read as that form. "" for an empty or relative
// text, an unknown account, or a colon form that does not parse. Whether the
// path exists is not looked at.
XpString XpPathFromUserPath(const XpString& text);

// Every '/' becomes ':' and every ':' becomes '/'; each is its own inverse.
XpString XpPathToDisplayName(const XpString& name);
XpString XpPathFromDisplayName(const XpString& name);

// -1, 0 or 1: file-list order, case ignored, digit runs by value
// ("file 2" < "file 10", "ABC" == "abc").
int XpPathCompareNames(const XpString& a, const XpString& b);

// Path of the main bundle's resource with that file name (stem and
// extension); "" when the bundle has none.
XpString XpGetBundleResourcePath(const XpString& fileName);

// Special folders:
//   0 temporary folder, the user's own: $TMPDIR, else $TEMP, else $TMP,
//     else /tmp (a variable naming no folder the user may write in is
//     passed over), or its subfolder GNUstepSecure<uid> where others may
//     enter it (platform_layer::TemporaryFolder; "" when there is none)
//   1 home/Pictures  2 home/Music  3 home  4 home/Desktop
//   5 Preferences: $XDG_CONFIG_HOME when absolute, else home/.config;
//     "" when it is not a folder, unless create makes it
//   6 the main bundle's resource folder  7 the main bundle's folder
//   other values: home
// home is $HOME when absolute, else the account's home. For 0 to 4 and other
// values, create makes a missing folder with all levels; "" when that fails.
enum {
    kXpFolderTemporary = 0,
    kXpFolderPictures = 1,
    kXpFolderMusic = 2,
    kXpFolderHome = 3,
    kXpFolderDesktop = 4,
    kXpFolderPreferences = 5,
    kXpFolderResources = 6,
    kXpFolderBundle = 7,
};
XpString XpGetSpecialFolder(int kind, bool create);

// Byte index of the first c at or after start; -1 when there is none or when
// start is not below the length. A negative start counts as 0.
int XpStringFindFrom(const XpString& text, int start, char c);
