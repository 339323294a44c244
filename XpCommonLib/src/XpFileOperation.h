// Elementary file tests and folder creation, on which the file objects and
// the file operations stand. Results are the file codes of XpResult.h.
#pragma once

#include "XpString.h"

// True when a file or folder exists at the path (stat; links followed).
bool XpFileExists(const XpString& path);
// True when the path exists and is a folder (links followed).
bool XpIsDirectory(const XpString& path);
// True when the file name (XpPathGetFileName) begins with '.'; a path ending
// in '/' has an empty file name and is not hidden.
bool XpIsHiddenFile(const XpString& path);
// Always false on this platform: the read-only test of the file objects.
bool XpIsFileReadOnly(const XpString& path);

// mkdir with mode 0755: 0; EEXIST 0x810A; ENOENT (a parent is missing)
// 0x8106; EROFS or EACCES 0x8108; any other errno 0x8100.
int XpCreateFolder(const XpString& path);
// Creates every missing level of an absolute path from the top down, then
// the path itself: 0 when the folder exists afterwards. 0x8112 for a path not
// beginning with '/'; the first level that fails stops the work with its code
// (0x8108 below a folder without write access); 0x810A when something other
// than a folder is in the way at the path itself.
int XpCreateFolders(const XpString& path);
