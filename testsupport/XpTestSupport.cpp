// Test helpers: scratch folders, whole-file I/O and the unprivileged-child runner.
#include "XpTestSupport.h"
#include "XpLeakCheck.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>
#include <ftw.h>

namespace xptest {

TempDir::TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/xptest.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) {
        m_path = buf.data();
        // Reachable by the unprivileged child as well.
        chmod(m_path.c_str(), 0777);
    }
}

static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    chmod(path, 0700);
    return remove(path);
}

TempDir::~TempDir() {
    if (!m_path.empty()) {
        // Give back access to anything a test locked down, then remove.
        nftw(m_path.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
            if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
            (void)st;
            return 0;
        }, 16, FTW_PHYS);
        nftw(m_path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
}

std::string TempDir::file(const std::string& name) const { return m_path + "/" + name; }

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Block by block to the end: as fast as one read for a large file, and
    // right also for a file whose size is not known beforehand (a pipe).
    std::vector<unsigned char> bytes;
    std::vector<char> block(1 << 16);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        bytes.insert(bytes.end(), block.data(), block.data() + in.gcount());
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// A shell command's standard output and exit status.
ChildRun RunCommand(const std::string& command) {
    ChildRun run;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.output.append(buffer, n);
        const int status = ::pclose(p);
        if (status != -1 && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    }
    return run;
}

// `text` as one word for the shell.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

} // namespace

std::string CommandOutput(const std::string& command) { return RunCommand(command).output; }

ChildRun RunDisabledTestInChild(const std::string& test) {
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) return {};
    program[length] = '\0';
    return RunCommand(ShellQuoted(program) + " " + ShellQuoted("--gtest_filter=" + test) +
                      " --gtest_also_run_disabled_tests 2>&1");
}

bool LeaksCheckedAtExit() {
#if defined(__SANITIZE_ADDRESS__)
    const char* options = std::getenv("ASAN_OPTIONS");
    return options == nullptr || std::strstr(options, "detect_leaks=0") == nullptr;
#else
    return false;
#endif
}

std::vector<std::string> LeakReports(const std::string& output) {
    std::vector<std::string> leaks;
    size_t at = 0;
    for (;;) {
        const size_t direct = output.find("Direct leak of ", at);
        const size_t indirect = output.find("Indirect leak of ", at);
        const size_t start = std::min(direct, indirect);
        if (start == std::string::npos) break;
        // A report ends at the blank line after its stack.
        const size_t end = output.find("\n\n", start);
        leaks.push_back(output.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        at = end;
    }
    return leaks;
}

__attribute__((noinline)) void ClearStackBelow(size_t bytes) {
    volatile unsigned char* below = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    for (size_t i = 0; i < bytes; ++i) below[i] = 0;
}

unsigned FileMode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

bool UnprivilegedIds(unsigned* uid, unsigned* gid) {
    struct passwd* pw = getpwnam("nobody");
    if (!pw) return false;
    *uid = pw->pw_uid;
    *gid = pw->pw_gid;
    return true;
}

bool ReadThreadScheduling(ThreadScheduling* out, int tid) {
    // The kernel's sched_attr, first version (48 bytes).
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attr = {};
    if (syscall(SYS_sched_getattr, tid, &attr, sizeof(attr), 0) != 0) return false;
    out->policy = static_cast<int>(attr.policy);
    out->resetOnFork = (attr.flags & 0x01) != 0;
    out->nice = attr.nice;
    out->sliceNs = attr.runtime;
    return true;
}

bool KernelReportsThreadSlices() {
    ThreadScheduling fresh;
    bool read = false;
    std::thread look([&] { read = ReadThreadScheduling(&fresh); });
    look.join();
    return read && fresh.sliceNs != 0;
}

std::vector<int> ProcessThreadIds() {
    std::vector<int> ids;
    for (const std::string& name : ListFolder("/proc/self/task")) ids.push_back(std::atoi(name.c_str()));
    return ids;
}

int RunAsUnprivileged(const std::function<int()>& body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            unsigned uid = 0, gid = 0;
            if (!UnprivilegedIds(&uid, &gid)) _exit(97);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(98);
        }
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

namespace {

// The blocks LimitAddressSpace took (kept where the compiler must assume
// they are used).
void* volatile g_takenBlocks = nullptr;

// Pages of address space the process uses now (/proc/self/statm, read
// without the heap); 0 when it cannot be read.
long AddressSpacePages() {
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return 0;
    char text[64];
    const ssize_t got = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    return std::strtol(text, nullptr, 10);
}

bool SetSoftAddressSpaceLimit(long long headroom) {
    const long pages = AddressSpacePages();
    struct rlimit limit;
    if (pages <= 0 || getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace

bool LimitAddressSpace(long long headroom) {
    // Memory that earlier work of the process freed stays mapped in the C
    // library's heaps and would serve a large request without the address
    // space growing: with the limit at what is mapped now, the blocks of
    // 64 KiB and more that the heaps can still give are taken and kept (a
    // list through their first words; the child never gives them back).
    if (!SetSoftAddressSpaceLimit(0)) return false;
    void* taken = nullptr;
    for (size_t size = size_t(1) << 30; size >= (size_t(64) << 10); size /= 2) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = taken;
            taken = block;
        }
    }
    g_takenBlocks = taken;
    return SetSoftAddressSpaceLimit(headroom);
}

int RunWithLittleMemory(long long headroom, const std::function<int()>& body) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!LimitAddressSpace(headroom)) _exit(90);
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
    else unsetenv(m_name.c_str());
}

bool RunsWithoutWaitingOnPipe(const std::string& fifo, const std::function<void()>& body, int guardSeconds) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread worker([&] {
        body();
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        changed.notify_all();
    });
    bool returned;
    {
        std::unique_lock<std::mutex> hold(lock);
        returned = changed.wait_for(hold, std::chrono::seconds(guardSeconds), [&] { return done; });
    }
    // A body held by the pipe: a reader and a writer come and go, leaving a
    // few bytes for a read, until it has let go (it may open the pipe again,
    // or read again, after a release).
    static const char zeros[4096] = {};
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock);
            if (done || changed.wait_for(hold, std::chrono::milliseconds(20), [&] { return done; })) break;
        }
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, zeros, sizeof zeros);
            ::close(fd);
        }
    }
    worker.join();
    return returned;
}

} // namespace xptest
