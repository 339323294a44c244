// Durable replacement of a file's contents: the one way every save of the
// system puts a new version of a file in place. A complete new file is
// written beside the file it replaces, flushed to the disk, given the old
// file's permission bits and renamed over it in one step; the folder is then
// flushed too, so after a power cut the path holds either the old or the new
// contents, never a mix or an empty file.
//
// Plain POSIX (and Linux's unnamed files), no other library: the raw engine
// (which stands on nothing but the C++ run time) and the common runtime
// library both call this code.
//
// What is replaced: a path that is a symbolic link (or a chain of them) is
// followed to the file it finally names; that file gets the new contents and
// the links stay as they are. The temporary file lives in the real file's
// folder, so the rename never crosses a file system.
//
// The temporary file is first an unnamed file in that folder (O_TMPFILE):
// should the process die while it is written, the system frees it and nothing
// is left behind. Only once its contents are complete and flushed does it get
// a temporary name, and at once after that the target's. A file system
// without unnamed files gets a named temporary file from the start, as does a
// caller that writes the file by its path (CloseDescriptor).
//
// Temporary names: "." + the real file's name + "~" + attempt number + ".tmp"
// (or the caller's suffix in place of ".tmp"); the name part is shortened
// (at a character boundary) so that the whole name fits the folder's
// file-name limit. A name is taken with O_CREAT | O_EXCL | O_NOFOLLOW (or an
// unnamed file is linked to it, which never replaces anything), so nothing
// that already exists (a file, a link planted by someone else) is ever
// written through; a name that exists is skipped (EEXIST) and the next
// attempt number tried, any other error ends the save. A named file has mode
// 0600 until the contents are complete.
//
// Permission bits: those of the replaced file (all of 07777); a new file gets
// 0666 less the process's umask. Owner, group, extended attributes and other
// hard links of the old file are not carried over (a rename makes a new file).
//
// Errors are errno values (0 = success). Until the rename, every failure
// removes the temporary file and leaves the target byte-identical. The one
// failure reported after the rename is the flush of the folder: the target
// then already holds the new contents, but they may not survive a power cut.
#pragma once

#include <cstddef>
#include <string>

namespace platform_layer {

// One replacement in progress. Begin opens the temporary file; the caller
// writes the new contents (through Write, through Descriptor, or by the
// temporary path after CloseDescriptor); Commit puts it in place. An object
// destroyed without a successful Commit removes its temporary file.
// Not copyable; one thread at a time.
class FileReplacement {
public:
    FileReplacement();
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Resolves `target` (links followed; a missing file is a new target) and
    // creates the temporary file beside the real file, open for writing:
    // unnamed where the file system allows, else under a temporary name.
    // Refused: a target that is a folder (EISDIR), an existing target that we
    // could not open for writing (that open's errno: a read-only file is not
    // replaced either), a link chain that does not end (ELOOP). `suffix`
    // replaces ".tmp" at the end of the temporary name (for readers that
    // choose by extension). Returns 0 or an errno value; on failure nothing
    // was created. Calling Begin twice gives EBUSY.
    [[nodiscard]] int Begin(const std::string& target, const std::string& suffix = std::string());

    // Appends `size` bytes to the temporary file (short writes and EINTR are
    // resumed). 0 or errno; EBADF when the descriptor is closed.
    [[nodiscard]] int Write(const void* data, size_t size);

    // The temporary file's descriptor (owned by this object; -1 after
    // CloseDescriptor), its path (empty while the file is unnamed), and the
    // real file it will replace.
    int Descriptor() const { return m_fd; }
    const std::string& TemporaryPath() const { return m_temporary; }
    const std::string& ResolvedTarget() const { return m_target; }

    // Closes the descriptor so that the temporary file can be written by its
    // path (by code that opens files itself); an unnamed file gets its
    // temporary name first. Commit opens it again. 0 or the errno of the
    // naming (nothing is then left) or of close.
    [[nodiscard]] int CloseDescriptor();

    // Sets the permission bits, flushes the file to the disk (fsync), gives an
    // unnamed file its temporary name, closes it, renames it over the real
    // target and flushes the folder. `sync` false leaves out both flushes (for
    // a scratch file that is itself replaced by another commit). 0 or errno;
    // see the file comment for what a failure leaves behind. Without a
    // successful Begin: EBADF.
    [[nodiscard]] int Commit(bool sync = true);

    // Closes and removes the temporary file; nothing happens to the target.
    void Abort();

private:
    // Links the unnamed file under the first free temporary name. 0 or errno.
    int Name();

    std::string m_target;
    std::string m_temporary;
    std::string m_suffix;
    size_t m_nameLimit = 0;
    int m_fd = -1;
    bool m_active = false;
    bool m_unnamed = false;
    unsigned m_mode = 0;
};

// Begin, Write(data, size), Commit(sync): the new contents of `target` in one
// call. 0 or errno; on failure the target is untouched and no file is left.
[[nodiscard]] int ReplaceFileContents(const std::string& target, const void* data, size_t size, bool sync = true);

// Follows `path` through symbolic links (relative ones against the link's
// own folder) to the path of the file it finally names, which need not
// exist. 0, ELOOP after 40 links, or the errno of a failed lstat/readlink.
[[nodiscard]] int ResolveReplaceTarget(const std::string& path, std::string* resolved);

// The temporary path that attempt `attempt` uses for the real target
// `resolvedTarget`, shortened to `nameLimit` bytes of file name.
std::string ReplaceTemporaryPath(const std::string& resolvedTarget, const std::string& suffix, unsigned attempt,
                                 size_t nameLimit = 255);

// --- for tests and benchmarks ----------------------------------------------

// The system calls a replacement makes for its flushes, its rename and its
// unnamed file; each behaves like its POSIX namesake (the descriptor or 0,
// else -1 with errno set). openUnnamed is open(2) of a folder with the flags
// (O_TMPFILE among them) and the mode given; null stands for open(2), and
// one that fails with EOPNOTSUPP plays a file system without unnamed files.
struct ReplaceSystemCalls {
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*openUnnamed)(const char* folder, int flags, unsigned mode) = nullptr;
};

// Installs other calls for the whole process; null restores fsync(2),
// rename(2) and open(2). Only while no replacement runs on another thread.
void SetReplaceSystemCalls(const ReplaceSystemCalls* calls);

// The number of flushes (fsync calls, file and folder) replacements have made
// in this process so far.
unsigned long long ReplaceSyncCount();

} // namespace platform_layer
