// Folder locations and path forms that GNUstep does not provide the way the
// common runtime needs them: the home folder, the Preferences and data
// folders (XDG), the temporary folder, name comparison for file lists, and
// the colon-separated HFS path form.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// GNUstep's own temporary folder, where it keeps its message ports (Unix
// sockets, whose path must fit a socket address: 107 bytes), is based on
// $TEMP when it is set, else $TMP when it is set, else /tmp; it does not
// look at $TMPDIR, and a base it cannot use makes its first message port
// fail (the program would show no window at all).
//
// Whether GNUstep can base its temporary folder on the value: an absolute
// path naming a folder the user may write in and enter, short enough that
// the longest path of a message port under it fits a socket address: the
// base (trailing '/' dropped), "/GNUstepSecure<uid>" (the effective user's
// number), "/NSMessagePort/ports/", a process number of the kernel's
// largest (7 digits), "." and a counter of an int's largest (10 digits).
bool IsUsableToolkitTemporaryBase(const char* value);

// GNUstep's base as it would be chosen from these values of $TEMP and $TMP
// (nullptr: unset) with `last` in place of /tmp, a variable whose value is
// not usable being passed over for the next one.
struct ToolkitTemporaryChoice {
    // The variables passed over, in that order, each with its value.
    std::vector<std::pair<std::string, std::string>> passedOver;
    // The base GNUstep takes once those are hidden from it; "" when none
    // is usable, `last` included.
    std::string base;
};
ToolkitTemporaryChoice ChooseToolkitTemporaryBase(const char* temp, const char* tmp, const char* last);

// For main(), before anything of GNUstep is used: chooses as above from the
// process's $TEMP and $TMP and /tmp, and, when a variable is passed over,
// starts GNUstep's Foundation on the process's arguments and an
// environment without the passed-over variables, so that GNUstep's
// temporary folder (and nothing else) takes the usable base. The process's
// own environment (getenv, TemporaryFolder(), programs it starts through
// the C library) keeps them. When no base is usable (not even /tmp),
// GNUstep is left as it is: the caller should end.
ToolkitTemporaryChoice StartToolkitOnUsableTemporaryBase(int argc, char** argv);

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
