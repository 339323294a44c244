// Test helpers: private scratch folders, running a check as an unprivileged
// user, and reading the calling thread's scheduling.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xptest {

// A fresh folder below $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// Whole-file helpers; ReadFile returns an empty vector when the file is absent.
std::vector<unsigned char> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
bool FileExists(const std::string& path);

// The names in a folder, "." and ".." left out, sorted; empty when the folder
// cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// What a shell command writes to its standard output (empty when it cannot
// be started).
std::string CommandOutput(const std::string& command);

// A file's permission bits (mode & 07777), or 0xFFFF when it cannot be stat'ed.
unsigned FileMode(const std::string& path);

// Runs `body` in a forked child that has dropped to the user "nobody" when the
// process runs as root (otherwise it stays the current user). The child's exit
// status is body()'s result (0 = pass). Returns -1 when the child could not be
// run. Paths the child must reach need to be reachable by that user.
int RunAsUnprivileged(const std::function<int()>& body);

// Lack-of-memory tests cap the address space of a forked child; the
// sanitizers' shadow memory defeats such caps, so those tests skip there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XP_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XP_TEST_UNDER_SANITIZER 1
#endif
#endif

// Lowers this process's soft address-space limit to what it uses now plus
// `headroom` bytes (the hard limit stays, so the limit can be raised again).
// The heaps' free blocks of 64 KiB and more are taken first, so that a
// larger request needs new address space however much the process freed
// before. For a forked child only. False when the limit cannot be set.
bool LimitAddressSpace(long long headroom);

// Runs `body` in a forked child whose address space may grow by `headroom`
// bytes; the child's exit status is body()'s result (0 = pass). Returns -1
// when the child could not be run or died of a signal, 90 when the limit
// could not be set.
int RunWithLittleMemory(long long headroom, const std::function<int()>& body);

// The uid/gid RunAsUnprivileged switches to (for chown of fixtures).
bool UnprivilegedIds(unsigned* uid, unsigned* gid);

// A thread's scheduling as the kernel reports it: the policy without the
// reset-on-fork flag, that flag, the nice value and the time slice in
// nanoseconds (0 where the kernel reports no slice for time-sharing threads,
// before Linux 6.12). `tid` 0 is the calling thread. False when it cannot be
// read (the thread has ended, say).
struct ThreadScheduling {
    int policy = -1;
    bool resetOnFork = false;
    int nice = 0;
    unsigned long long sliceNs = 0;
};
bool ReadThreadScheduling(ThreadScheduling* out, int tid = 0);

// Whether the kernel reports time slices: a thread started here to look
// reports one.
bool KernelReportsThreadSlices();

// The kernel ids of this process's threads (/proc/self/task).
std::vector<int> ProcessThreadIds();

// Sets (or, with a null value, removes) an environment variable for the
// object's lifetime and restores the old state afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Runs `body` on a thread of its own and waits until it returns. Meant for
// code that must not wait on the named pipe `fifo`: when the body still runs
// after `guardSeconds` (a limit no working body comes near), the pipe is
// opened at both ends and closed again until the body returns, which
// releases an open or a read waiting on it; the result is then false. True
// when the body returned by itself.
bool RunsWithoutWaitingOnPipe(const std::string& fifo, const std::function<void()>& body, int guardSeconds = 120);

} // namespace xptest
