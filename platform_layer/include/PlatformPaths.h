// Folder locations and path forms that GNUstep does not provide the way the
// common runtime needs them: the home folder, the Preferences and data
// folders (XDG), the temporary folder, name comparison for file lists, and
// the colon-separated HFS path form.
#pragma once

#include <string>

namespace platform_layer {

// The user's home folder: $HOME when it is set and absolute, else
// NSHomeDirectory() (which reads the password database). No trailing '/'
// except for "/" itself.
std::string HomeFolder();

// The user's Preferences folder: $XDG_CONFIG_HOME when it is set and
// absolute, else HomeFolder() + "/.config". Nothing is created here.
std::string PreferencesFolder();

// The user's data folder (freedesktop): $XDG_DATA_HOME when it is set and
// absolute, else HomeFolder() + "/.local/share"; "" without a home. No
// trailing '/'. Nothing is created here.
std::string DataHomeFolder();

// The user's own temporary folder. Its base is the first of $TMPDIR, $TEMP
// and $TMP that is set to an absolute path naming a folder the user may
// write in and enter, else /tmp when it is such a folder. A base that only
// the user may enter (the user's, with no rights for group or others) is
// the folder itself; any other base holds it as its subfolder
// "GNUstepSecure<uid>" (uid: the effective user's number), made with mode
// 0700 when missing. An existing subfolder must be a folder of the user's
// (not a link) and is given mode 0700. "" when no base is usable, or the
// subfolder cannot be made or is not the user's. No trailing '/'.
std::string TemporaryFolder();

// Order of two file names the way a file list shows them: case ignored and
// digit runs compared by value ("file 2" < "FILE 10", "ABC" == "abc"),
// whatever script their decimal digits are written in (Arabic-Indic 3 is 3;
// mixed runs are one number). A strict weak order over all names. Returns
// -1, 0 or 1. Names that are not UTF-8 are read as ISO Latin-1.
int CompareFileNames(const char* a, const char* b);

// The HFS form. There are no HFS volumes here: "/" is the volume "Root", the
// components of the absolute path follow joined by ':', and a ':' inside a
// component is written as '/'. A trailing '/' becomes a trailing ':'
// (a folder). Examples: "/" <-> "Root:", "/a/b c.jpg" <-> "Root:a:b c.jpg",
// "/x/12:30.jpg" <-> "Root:x:12/30.jpg", "/a/b/" <-> "Root:a:b:".
//
// PosixToHfs takes an absolute path; empty and "." components are dropped.
// It returns "" for a path that is not absolute.
std::string PosixToHfs(const std::string& posixPath);

// The inverse of PosixToHfs. Returns "" when the volume is not "Root" or the
// form holds an empty component ("::", the HFS parent step, is not produced
// by PosixToHfs and not accepted). "Root" alone and "Root:" give "/".
std::string HfsToPosix(const std::string& hfsPath);

} // namespace platform_layer
