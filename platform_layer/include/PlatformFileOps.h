// File-tree operations done directly with POSIX calls (any byte path works):
// copying and removing whole trees, moving without overwriting, and copying
// or moving a selection of items into a folder, replacing items of the same
// names. GNUstep has no Finder to do the latter, so it is done here.
#pragma once

#include <string>
#include <vector>

namespace platform_layer {

// Copies a file, symbolic link (as a link) or folder tree to `to`, which must
// not exist. Modes and modification times are kept. Other file types fail
// with EINVAL. On failure whatever was made at `to` is removed. Returns 0 or
// an errno value.
int CopyTree(const std::string& from, const std::string& to);

// Removes a file, link or folder tree (links are not followed). Returns 0 or
// the errno value of the first failure (the removal stops there).
int RemoveTree(const std::string& path);

// rename that never replaces an existing `to`. Returns 0 or an errno value
// (EEXIST when `to` exists, EXDEV across file systems).
int RenameNoReplace(const std::string& from, const std::string& to);

// Whether RemoveTree(path) would be permitted throughout, checked without
// changing anything: the item and every entry below it may be removed from
// its folder (write and search permission, the sticky-bit rule, a writable
// file system), every sub-folder can be listed, and no folder in the tree is
// the mount point of another file system. 0 or the errno value the removal
// would meet (EACCES, EPERM, EROFS, EBUSY, ...). What the check cannot see
// (a change made meanwhile, an immutable flag) can still fail the removal.
int CheckTreeRemovable(const std::string& path);

// Moves an item to `to` (which must not exist): rename, or across file
// systems a complete copy, after which the source is removed. Across file
// systems nothing is copied unless CheckTreeRemovable(from) passes, so that a
// source that cannot be removed whole fails with its errno and stays whole.
// When the copy fails, the partial copy is removed and the source is
// untouched. Returns 0 or an errno value; when only the removal of the source
// fails all the same, the copy at `to` stays and that errno is returned.
int MoveTree(const std::string& from, const std::string& to);

// Copies (move = false) or moves the items, in list order, into `folder`
// under their own names, replacing an existing item of the same name. Each
// item is first copied or moved to a temporary name in `folder` (shortened to
// the file system's name limit where needed); only then is an existing item
// replaced, so a failed copy never destroys it. When no temporary name can be
// examined in `folder` (it cannot be searched, ...), the item fails with that
// errno before anything is changed. An item
// whose destination is the item itself is left alone (success); a folder
// copied or moved into itself or its own sub-folder, or into a folder inside
// which it would replace an ancestor of itself, fails. Stops at the first
// item that fails and returns its index in *failedIndex (when not null) and
// an errno value; returns 0 when every item succeeded.
int CopyItemsReplacing(const std::vector<std::string>& items, const std::string& folder, bool move,
                       size_t* failedIndex);

} // namespace platform_layer
