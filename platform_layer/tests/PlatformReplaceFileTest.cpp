// The durable replacement on its own: link resolution, temporary names at the
// file-name limit, unnamed and exclusive named temporary files, permission
// bits, flush order, the state a failure leaves and what a process killed
// while replacing leaves. The save paths that use it are tested by the
// imaging tests (SaveReplacementTest.cpp).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "PlatformReplaceFile.h"
#include "XpTestSupport.h"

using platform_layer::FileReplacement;
using platform_layer::ReplaceFileContents;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Calls that record what the replacement does, in order, and fail on demand.
std::vector<std::string> g_log;
int g_failFsyncAt = -1;  // the n-th fsync (0-based) fails with EIO
bool g_failRename = false;
int g_fsyncs = 0;
std::string g_renamedFrom;  // the source of the last rename

int LoggedFsync(int fd) {
    struct stat st;
    ::fstat(fd, &st);
    // A file without a link in any folder is still unnamed.
    g_log.push_back(S_ISDIR(st.st_mode) ? "fsync folder"
                                        : "fsync file mode " + std::to_string(st.st_mode & 0777) +
                                              (st.st_nlink == 0 ? " unnamed" : ""));
    if (g_fsyncs++ == g_failFsyncAt) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

int LoggedRename(const char* from, const char* to) {
    g_log.push_back("rename");
    g_renamedFrom = from;
    if (g_failRename) {
        errno = ENOSPC;
        return -1;
    }
    return ::rename(from, to);
}

// Plays a file system without unnamed files.
int NoUnnamedFiles(const char*, int, unsigned) {
    errno = EOPNOTSUPP;
    return -1;
}

struct LoggedCalls {
    // `unnamed` false: the file system has no unnamed files.
    explicit LoggedCalls(int failFsyncAt = -1, bool failRename = false, bool unnamed = true) {
        g_log.clear();
        g_fsyncs = 0;
        g_failFsyncAt = failFsyncAt;
        g_failRename = failRename;
        g_renamedFrom.clear();
        static const platform_layer::ReplaceSystemCalls calls = {LoggedFsync, LoggedRename, nullptr};
        static const platform_layer::ReplaceSystemCalls named = {LoggedFsync, LoggedRename, NoUnnamedFiles};
        platform_layer::SetReplaceSystemCalls(unnamed ? &calls : &named);
    }
    ~LoggedCalls() { platform_layer::SetReplaceSystemCalls(nullptr); }
};

// Whether files in `folder` can be made unnamed (O_TMPFILE).
bool HasUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

TEST(PlatformReplaceFile, FlushesFileThenRenamesThenFlushesFolder) {
    xptest::TempDir dir;
    const std::string path = dir.file("a.xml");
    ASSERT_TRUE(xptest::WriteFile(path, Text("old")));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    LoggedCalls calls;
    const unsigned long long before = platform_layer::ReplaceSyncCount();
    ASSERT_EQ(ReplaceFileContents(path, "new!", 4), 0);
    // The file is flushed with its final mode, before it has any name (where
    // the file system has unnamed files) and before it takes the target's.
    const std::string flushed = HasUnnamedFiles(dir.path()) ? "fsync file mode 416 unnamed" : "fsync file mode 416";
    EXPECT_EQ(g_log, (std::vector<std::string>{flushed, "rename", "fsync folder"}));
    EXPECT_EQ(platform_layer::ReplaceSyncCount() - before, 2u);
    EXPECT_EQ(xptest::ReadFile(path), Text("new!"));
    EXPECT_EQ(xptest::FileMode(path), 0640u);
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"a.xml"});

    // Without syncs: neither flush, same result.
    g_log.clear();
    ASSERT_EQ(ReplaceFileContents(path, "newer", 5, false), 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"rename"});
    EXPECT_EQ(xptest::ReadFile(path), Text("newer"));
}

TEST(PlatformReplaceFile, FailuresBeforeTheRenameLeaveTargetAndFolderAsTheyWere) {
    struct Case {
        const char* name;
        int failFsyncAt;
        bool failRename;
        int error;
    } cases[] = {
        {"file flush", 0, false, EIO},
        {"rename", -1, true, ENOSPC},
    };
    for (const Case& c : cases) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? ", unnamed file" : ", named file"));
            xptest::TempDir dir;
            const std::string path = dir.file("b.bin");
            ASSERT_TRUE(xptest::WriteFile(path, Text("keep me")));
            struct stat old;
            ASSERT_EQ(::stat(path.c_str(), &old), 0);
            {
                LoggedCalls calls(c.failFsyncAt, c.failRename, unnamed);
                EXPECT_EQ(ReplaceFileContents(path, "other", 5), c.error);
            }
            EXPECT_EQ(xptest::ReadFile(path), Text("keep me"));
            struct stat now;
            ASSERT_EQ(::stat(path.c_str(), &now), 0);
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"b.bin"});
        }
    }

    // A failed folder flush comes after the rename: reported, the new
    // contents already in place.
    xptest::TempDir dir;
    const std::string path = dir.file("c.bin");
    ASSERT_TRUE(xptest::WriteFile(path, Text("old")));
    LoggedCalls calls(1, false);
    EXPECT_EQ(ReplaceFileContents(path, "new", 3), EIO);
    EXPECT_EQ(xptest::ReadFile(path), Text("new"));
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"c.bin"});
}

TEST(PlatformReplaceFile, LinksAreFollowedAndKept) {
    xptest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("links").c_str(), 0755), 0);
    const std::string file = dir.file("real/photo.wjx");
    ASSERT_TRUE(xptest::WriteFile(file, Text("old")));
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    // links/one -> ../real/photo.wjx (relative), links/two -> absolute links/one
    ASSERT_EQ(::symlink("../real/photo.wjx", dir.file("links/one").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("links/one").c_str(), dir.file("links/two").c_str()), 0);

    std::string resolved;
    ASSERT_EQ(platform_layer::ResolveReplaceTarget(dir.file("links/two"), &resolved), 0);
    EXPECT_EQ(resolved, dir.file("links/../real/photo.wjx"));

    ASSERT_EQ(ReplaceFileContents(dir.file("links/two"), "new", 3), 0);
    EXPECT_EQ(xptest::ReadFile(file), Text("new"));
    EXPECT_EQ(xptest::FileMode(file), 0604u);
    char text[256] = {};
    ASSERT_GT(::readlink(dir.file("links/two").c_str(), text, sizeof text - 1), 0);
    EXPECT_EQ(std::string(text), dir.file("links/one"));
    EXPECT_EQ(xptest::ListFolder(dir.file("links")), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(xptest::ListFolder(dir.file("real")), std::vector<std::string>{"photo.wjx"});

    // A dangling link names the file to create; a loop is refused.
    ASSERT_EQ(::symlink("made.xml", dir.file("real/dangling").c_str()), 0);
    ASSERT_EQ(ReplaceFileContents(dir.file("real/dangling"), "x", 1), 0);
    EXPECT_EQ(xptest::ReadFile(dir.file("real/made.xml")), Text("x"));
    ASSERT_EQ(::symlink("loop", dir.file("real/loop").c_str()), 0);
    EXPECT_EQ(ReplaceFileContents(dir.file("real/loop"), "x", 1), ELOOP);
}

TEST(PlatformReplaceFile, TemporaryNamesFitTheLimitAndSkipTakenNames) {
    // The name part gives way; the attempt number and the suffix stay; a
    // multi-byte character is never cut in half.
    const std::string longName = std::string(250, 'n') + ".wjx";  // 254 bytes
    const std::string p = platform_layer::ReplaceTemporaryPath("/f/" + longName, "", 12);
    const std::string name = p.substr(3);
    EXPECT_EQ(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 7), "~12.tmp");
    EXPECT_EQ(name[0], '.');
    // 248 bytes of room: the cut would fall between the two bytes of the é.
    const std::string accented = std::string(247, 'a') + "\xC3\xA9" + ".wj2";
    const std::string q = platform_layer::ReplaceTemporaryPath("/f/" + accented, ".WJ2", 0);
    EXPECT_EQ(q, "/f/." + std::string(247, 'a') + "~0.WJ2");
    EXPECT_EQ(platform_layer::ReplaceTemporaryPath("rel.xml", "", 3), ".rel.xml~3.tmp");

    xptest::TempDir dir;
    const std::string target = dir.file(longName);
    ASSERT_TRUE(xptest::WriteFile(target, Text("old")));
    // Stale temporaries of earlier saves, one a link to a file elsewhere:
    // neither is written through or removed.
    const std::string stale0 = platform_layer::ReplaceTemporaryPath(target, "", 0);
    const std::string stale1 = platform_layer::ReplaceTemporaryPath(target, "", 1);
    ASSERT_TRUE(xptest::WriteFile(stale0, Text("stale")));
    ASSERT_TRUE(xptest::WriteFile(dir.file("victim"), Text("victim")));
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), stale1.c_str()), 0);

    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named file");
        if (unnamed && !HasUnnamedFiles(dir.path())) continue;
        LoggedCalls calls(-1, false, unnamed);
        const std::vector<std::string> before = xptest::ListFolder(dir.path());
        FileReplacement r;
        ASSERT_EQ(r.Begin(target), 0);
        if (unnamed) {
            // Nothing in the folder until the contents are complete.
            EXPECT_EQ(r.TemporaryPath(), "");
            EXPECT_EQ(xptest::ListFolder(dir.path()), before);
        } else {
            EXPECT_EQ(r.TemporaryPath(), platform_layer::ReplaceTemporaryPath(target, "", 2));
            EXPECT_EQ(xptest::FileMode(r.TemporaryPath()), 0600u);  // until complete
        }
        ASSERT_EQ(r.Write(unnamed ? "new" : "NEW", 3), 0);
        ASSERT_EQ(r.Commit(), 0);
        EXPECT_EQ(g_renamedFrom, platform_layer::ReplaceTemporaryPath(target, "", 2));
        EXPECT_EQ(xptest::ReadFile(target), Text(unnamed ? "new" : "NEW"));
        EXPECT_EQ(xptest::ReadFile(stale0), Text("stale"));
        EXPECT_EQ(xptest::ReadFile(dir.file("victim")), Text("victim"));
        EXPECT_EQ(xptest::ListFolder(dir.path()).size(), 4u);  // target, two stale names, victim
    }
}

TEST(PlatformReplaceFile, PermissionBitsOfTheOldFileOrOfANewFile) {
    xptest::TempDir dir;
    const mode_t mask = ::umask(027);
    ASSERT_EQ(ReplaceFileContents(dir.file("new.xml"), "n", 1), 0);
    EXPECT_EQ(xptest::FileMode(dir.file("new.xml")), 0640u);
    ::umask(mask);

    const std::string old = dir.file("old.xml");
    ASSERT_TRUE(xptest::WriteFile(old, Text("o")));
    ASSERT_EQ(::chmod(old.c_str(), 0751), 0);
    ASSERT_EQ(ReplaceFileContents(old, "p", 1), 0);
    EXPECT_EQ(xptest::FileMode(old), 0751u);
}

TEST(PlatformReplaceFile, WrittenByPathThenCommittedOrAbandoned) {
    xptest::TempDir dir;
    const std::string target = dir.file("d.wj2");
    ASSERT_TRUE(xptest::WriteFile(target, Text("old")));
    {
        FileReplacement r;
        ASSERT_EQ(r.Begin(target, ".WJ2"), 0);
        EXPECT_EQ(r.Begin(target), EBUSY);
        ASSERT_EQ(r.CloseDescriptor(), 0);
        EXPECT_EQ(r.Write("x", 1), EBADF);
        ASSERT_TRUE(xptest::WriteFile(r.TemporaryPath(), Text("by path")));
        // Destroyed without Commit: the temporary goes, the target stays.
    }
    EXPECT_EQ(xptest::ReadFile(target), Text("old"));
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"d.wj2"});

    FileReplacement r;
    ASSERT_EQ(r.Begin(target, ".WJ2"), 0);
    ASSERT_EQ(r.CloseDescriptor(), 0);
    ASSERT_TRUE(xptest::WriteFile(r.TemporaryPath(), Text("by path")));
    ASSERT_EQ(r.Commit(), 0);
    EXPECT_EQ(xptest::ReadFile(target), Text("by path"));
    EXPECT_EQ(xptest::ListFolder(dir.path()), std::vector<std::string>{"d.wj2"});
    EXPECT_EQ(r.Commit(), EBADF);
}

TEST(PlatformReplaceFile, RefusalsCreateNothing) {
    xptest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    EXPECT_EQ(ReplaceFileContents(dir.file("folder"), "x", 1), EISDIR);
    EXPECT_EQ(ReplaceFileContents(dir.file("missing/x.xml"), "x", 1), ENOENT);

    // As the unprivileged user (CI runs as root): a read-only file in a
    // writable folder, and a writable file in a read-only folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.file("closed").c_str(), 0755), 0);
    const std::string readOnly = dir.file("ro.xml"), inClosed = dir.file("closed/rw.xml");
    ASSERT_TRUE(xptest::WriteFile(readOnly, Text("ro")));
    ASSERT_TRUE(xptest::WriteFile(inClosed, Text("rw")));
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(inClosed.c_str(), 0666), 0);
    const int rc = xptest::RunAsUnprivileged([&] {
        if (ReplaceFileContents(readOnly, "x", 1) != EACCES) return 1;
        if (ReplaceFileContents(inClosed, "x", 1) != EACCES) return 2;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(xptest::ReadFile(readOnly), Text("ro"));
    EXPECT_EQ(xptest::ReadFile(inClosed), Text("rw"));
    EXPECT_EQ(xptest::ListFolder(dir.path()), (std::vector<std::string>{"closed", "folder", "ro.xml"}));
    EXPECT_EQ(xptest::ListFolder(dir.file("closed")), std::vector<std::string>{"rw.xml"});
}

// A process killed while it replaces a large file, at many points of its
// writes, its flush and its rename: the target holds the old or the new
// contents whole, and nothing else is left in the folder but, when the kill
// fell between the naming of the complete file and its rename (two calls in
// a row, but the child runs on after its report and a loaded machine may
// stop it between them), that complete file under its temporary name.
TEST(PlatformReplaceFile, AKilledReplacementLeavesTheOldOrTheNewFileAndNothingElse) {
    xptest::TempDir dir;
    if (!HasUnnamedFiles(dir.path())) GTEST_SKIP() << "the file system of " << dir.path() << " has no unnamed files";
    constexpr size_t kChunk = size_t(1) << 18;
    constexpr int kChunks = 16;
    constexpr int kKills = 32;
    const std::string target = dir.file("large.tif");
    const Bytes contents[2] = {Bytes(kChunk * kChunks, 'a'), Bytes(kChunk * kChunks, 'b')};
    ASSERT_TRUE(xptest::WriteFile(target, contents[0]));
    // The child reports after each chunk it wrote and after each commit; it
    // is killed right after a report drawn at random from its first two
    // replacements.
    std::mt19937 random(20261215u);
    std::uniform_int_distribution<int> reports(1, 2 * (kChunks + 1));
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE(kill);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            for (int round = 1;; ++round) {
                const Bytes& next = contents[round % 2];
                FileReplacement r;
                if (r.Begin(target) != 0) _exit(2);
                for (int c = 0; c < kChunks; ++c) {
                    if (r.Write(next.data() + size_t(c) * kChunk, kChunk) != 0) _exit(3);
                    if (::write(channel[1], "w", 1) != 1) _exit(4);
                }
                if (r.Commit() != 0) _exit(5);
                if (::write(channel[1], "c", 1) != 1) _exit(4);
            }
        }
        ::close(channel[1]);
        const int wanted = reports(random);
        int seen = 0;
        char report = 0;
        while (seen < wanted && ::read(channel[0], &report, 1) == 1) ++seen;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(channel[0]);
        ASSERT_EQ(seen, wanted) << "the child ended by itself, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status));

        const Bytes now = xptest::ReadFile(target);
        EXPECT_TRUE(now == contents[0] || now == contents[1]) << "a torn file of " << now.size() << " bytes";
        std::vector<std::string> left = xptest::ListFolder(dir.path());
        const std::string named = platform_layer::ReplaceTemporaryPath(target, std::string(), 0);
        const std::string namedLeaf = named.substr(named.rfind('/') + 1);
        if (std::find(left.begin(), left.end(), namedLeaf) != left.end()) {
            // Named only once complete and flushed: the whole other contents.
            const Bytes stranded = xptest::ReadFile(named);
            EXPECT_TRUE(stranded == contents[0] || stranded == contents[1])
                << "a named temporary file of " << stranded.size() << " bytes";
            ASSERT_EQ(::unlink(named.c_str()), 0);
            left = xptest::ListFolder(dir.path());
        }
        EXPECT_EQ(left, std::vector<std::string>{"large.tif"});
    }
}
