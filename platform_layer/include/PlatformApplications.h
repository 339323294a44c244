// Other applications: where they are, finding one by its file name, opening
// a file with one of them, and opening a file with the user's default
// application for it.
//
// Applications here are GNUstep applications (".app" bundles in GNUstep's
// Applications folders) and the freedesktop.org desktop entries (".desktop"
// files in $XDG_DATA_HOME/applications and /usr/share/applications). A
// desktop entry's program is started directly from its Exec line as an
// argument vector, never through a shell: a file's path reaches the program
// as one argument, whatever characters it holds.
#pragma once

#include <string>
#include <vector>

namespace platform_layer {

// Results of the opening calls.
enum ApplicationResult {
    kApplicationOk = 0,
    kApplicationNotFound = 1,      // no such application, or not an application
    kApplicationBadEntry = 2,      // a desktop entry without a usable Exec line
    kApplicationLaunchFailed = 3,  // the program could not be started
};

// The folders applications are found in, in search order: GNUstep's
// Applications folders (user, local, system, as GNUstep is configured), then
// $XDG_DATA_HOME/applications ($HOME/.local/share/applications) and
// /usr/share/applications. Folders that do not exist are listed too.
std::vector<std::string> ApplicationFolders();

// A function that finds an application by its file name and answers its full
// path, "" when there is none.
typedef std::string (*ApplicationLocator)(const std::string& fileName);

// The locator in place: "Name.app" is a folder directly inside one of
// GNUstep's Applications folders, "name.desktop" a regular file in the
// user's or the system's applications folder (the user's first); a name
// with neither extension is tried with ".app", then with ".desktop"
// (extensions compared without regard to case). Empty names and names
// holding '/' find nothing.
std::string FindApplication(const std::string& fileName);

// The standard locator (the one FindApplication uses unless replaced).
std::string StandardApplicationLocator(const std::string& fileName);

// Replaces the locator FindApplication uses (for tests, or to search other
// places); null puts the standard one back. Returns the locator in place
// before. Set it while no other thread looks for applications.
ApplicationLocator SetApplicationLocator(ApplicationLocator locator);

// Opens the file at path with the application at `application` (a full path
// as FindApplication answers it): a GNUstep application through
// NSWorkspace, a desktop entry by starting the program of its Exec line
// (DesktopExecArguments). Returns at once; the started program runs on by
// itself. kApplicationNotFound for an application that is neither.
[[nodiscard]] ApplicationResult OpenFileWithApplication(const std::string& path, const std::string& application);

// Opens the file at path with the user's default application for it:
// "xdg-open" with the path as its own argument. Returns at once.
[[nodiscard]] ApplicationResult OpenFileWithDefaultApplication(const std::string& path);

// The value of a key (exactly as named: "Name" is not "Name[de]") in the
// group "[Desktop Entry]" of a desktop entry file, with the escapes of a
// string value undone (\s \n \t \r \\). False when the file cannot be
// read, is larger than 1 MB or has no such key.
[[nodiscard]] bool ReadDesktopEntryValue(const std::string& desktopFile, const std::string& key, std::string* value);

// The value of the key "Exec" (ReadDesktopEntryValue).
[[nodiscard]] bool ReadDesktopEntryExec(const std::string& desktopFile, std::string* exec);

// The argument vector an Exec value gives for opening the file at path:
// arguments are split at blanks; an argument may be quoted in double quotes,
// inside which \" \` \$ and \\ stand for the character; outside quotes a
// backslash takes the next character as it is. Field codes: %f, %F, %u and
// %U become the path (a code standing alone becomes one argument that is
// exactly the path), %% becomes %, every other field code is dropped, and an
// argument left empty by dropped codes is dropped with them. Without any of
// the four codes the path is appended as the last argument. False (argv
// untouched) for an unterminated quote, no program, or a program that would
// come from the path itself.
[[nodiscard]] bool DesktopExecArguments(const std::string& exec, const std::string& path,
                                        std::vector<std::string>* argv);

} // namespace platform_layer
