// The user's Trash, as the freedesktop.org Trash: the home trash is
// $XDG_DATA_HOME/Trash ($HOME/.local/share/Trash when XDG_DATA_HOME is not an
// absolute path) with the sub-folders "files" (the items) and "info" (one
// "<name>.trashinfo" per item naming its original path and deletion date).
// The Trash never overwrites or deletes anything.
#pragma once

#include <string>

namespace platform_layer {

// The Trash folder itself (".../Trash"), whether or not it exists.
std::string TrashFolder();

// ".../Trash/files" when it is a folder, else "". Creates nothing.
std::string TrashFilesFolder();

// Moves the item at path (file, link or folder) into the Trash. Trash, files
// and info are created (mode 0700) when missing. The item keeps its name, or,
// when files/<name> or info/<name>.trashinfo exists, gets the first free
// "<stem>.2<ext>", "<stem>.3<ext>", ... The info file is reserved with
// O_CREAT | O_EXCL before the move, so two processes never pick the same
// name. On failure the info file is removed and the item stays in place.
// Returns 0 or an errno value; *storedName (when not null) receives the name
// the item got in files/.
int MoveToTrash(const std::string& path, std::string* storedName = nullptr);

// Percent-encoding of the info file's Path= value: every byte except the
// unreserved characters (A-Z a-z 0-9 - . _ ~) and '/' becomes %XX.
std::string TrashEncodePath(const std::string& path);

} // namespace platform_layer
