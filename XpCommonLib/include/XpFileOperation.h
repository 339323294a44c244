// Elementary file tests and folder creation, on which the file objects
// stand, and the file operations: writability, copy, move, delete, the Trash
// and the copy or move of a selection into a folder. Results are the file
// codes of XpResult.h.
#pragma once

#include <vector>

#include "XpString.h"

// True when a file or folder exists at the path (stat; links followed).
bool XpFileExists(const XpString& path);
// True when the path exists and is a folder (links followed).
bool XpIsDirectory(const XpString& path);
// True when the path exists and is a regular file (links followed): not a
// folder, named pipe, socket or device.
bool XpIsRegularFile(const XpString& path);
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

// --- file operations ----------------------------------------------------------

// True when the file exists, is not read-only, and an XpFile on it opens for
// reading and writing (contents kept) and closes with 0. A folder is never
// writable in this sense.
bool XpIsFileWritable(const XpString& path);

// An operation this platform leaves out: 0x8116 for every path, nothing done.
int XpFileOpNotSupported(const XpString& path);

// Copy / move of a file or folder through the file manager. The destination
// must not exist. 0, or 0x8113 (no reason given).
int XpCopyFile(const XpString& from, const XpString& to);
int XpMoveFile(const XpString& from, const XpString& to);

// unlink: 0; 0x8105 when missing; 0x810F for any other failure (a folder
// included).
int XpUnlinkFile(const XpString& path);

// The folder holding the items of the user's Trash (freedesktop.org Trash:
// $XDG_DATA_HOME/Trash/files, by default ~/.local/share/Trash/files) when it
// is a folder, else "". Creates nothing.
XpString XpGetTrashFolder();

// Moves the item into the Trash (created on first use) with an info file
// naming its original path; an item of the same name already there makes it
// "<stem>.2<ext>", "<stem>.3<ext>", ... Nothing in the Trash is overwritten.
// 0, or 0x810F with the item left in place.
int XpMoveToTrash(const XpString& path);

// toTrash: XpMoveToTrash(path); else XpUnlinkFile(path).
int XpDeleteFile(const XpString& path, bool toTrash);

// Moves the items to the Trash. asOneOperation false: each path in order, the
// first failure is returned. asOneOperation true: the file names of all paths
// taken from the first path's folder, 0 or 0x810F (stops at the first
// failure). An empty list gives 0.
int XpMoveFilesToTrash(const std::vector<XpString>& paths, bool asOneOperation);

// Copy / move the items, in order, into the folder under their own names,
// replacing items of the same names there (an existing item is replaced
// only once the new one is complete). An item whose destination is the item
// itself is left alone. 0, or 0x8113 for the first item that failed (the
// work stops there). One trace line per call.
int XpFinderCopyFiles(const std::vector<XpString>& paths, const XpString& folder);
int XpFinderMoveFiles(const std::vector<XpString>& paths, const XpString& folder);
