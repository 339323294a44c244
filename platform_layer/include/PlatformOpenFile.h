// Opening a file by name without ever waiting on something that is not a
// file. A path in a user's folder can name a named pipe, a socket or a
// device as well as a file; open(2) of a pipe for reading waits until a
// writer comes, and reads from a device may never end. Every open of a
// file by name that a folder's contents can reach goes through here and
// gets a descriptor only for a regular file (symbolic links followed).
//
// Plain POSIX: the raw engine and the common runtime library both use it.
#pragma once

namespace platform_layer {

// open(2) of `path` with `flags` (and `mode` when they hold O_CREAT), made
// without waiting (O_NONBLOCK, cleared again before the descriptor is handed
// back), close-on-exec and without taking a controlling terminal. Returns the
// descriptor of a regular file. Otherwise -1 with errno set: open's own
// error, or ENXIO when the path names something other than a regular file
// (then *notRegular is set when given; it is cleared on every other outcome).
// A pipe opened for writing without a reader fails with ENXIO at once.
int OpenRegularFile(const char* path, int flags, unsigned mode = 0, bool* notRegular = nullptr);

// True when the path names a regular file (links followed).
bool IsRegularFile(const char* path);

}  // namespace platform_layer
