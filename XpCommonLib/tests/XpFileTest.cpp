// The disk file: open modes and their codes, short reads at the end, sizes of
// open and closed files, alternating reads and writes on one stream, and the
// errors of the system calls behind it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "XpFile.h"
#include "XpTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

long long DiskSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace

TEST(XpFile, OpenModesCreateKeepOrEmptyTheFile) {
    xptest::TempDir dir;

    // Read and write: a missing file is created empty.
    std::string fresh = dir.file("fresh.bin");
    XpFile a(fresh.c_str());
    ASSERT_EQ(a.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    EXPECT_TRUE(xptest::FileExists(fresh));
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.Close(), 0);

    // ... and an existing one keeps its contents, at position 0.
    std::string kept = dir.file("kept.bin");
    ASSERT_TRUE(xptest::WriteFile(kept, Text("hello")));
    XpFile b(kept.c_str());
    ASSERT_EQ(b.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    EXPECT_EQ(b.Tell(), 0);
    char buf[5];
    ASSERT_EQ(b.Read(buf, 5, nullptr), 0);
    EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
    EXPECT_EQ(b.Close(), 0);

    // Write only empties it.
    XpFile c;
    ASSERT_EQ(c.Open(kept.c_str(), XP_FILE_WRITE), 0);
    EXPECT_STREQ(c.GetFilePath().c_str(), kept.c_str());
    EXPECT_EQ(c.Close(), 0);
    EXPECT_EQ(DiskSize(kept), 0);

    // Text mode opens the same way.
    XpFile d(kept.c_str());
    EXPECT_EQ(d.Open(XP_FILE_READ | XP_FILE_TEXT), 0);
}

TEST(XpFile, OpenAndCloseRefuseWhatTheStateOrFlagsDoNotAllow) {
    xptest::TempDir dir;
    std::string path = dir.file("a.bin");
    XpFile f(path.c_str());
    EXPECT_EQ(f.Open(XP_FILE_READ), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(xptest::FileExists(path));
    EXPECT_EQ(f.Open(0), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Open(XP_FILE_TEXT), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Close(), XP_E_FILE_CLOSE_NOT_OPEN);

    ASSERT_TRUE(xptest::WriteFile(path, Text("x")));
    ASSERT_EQ(f.Open(XP_FILE_READ), 0);
    EXPECT_EQ(f.Open(XP_FILE_READ), XP_E_FILE_ALREADY_OPEN);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(f.Close(), XP_E_FILE_CLOSE_NOT_OPEN);
    // Closed and opened again.
    EXPECT_EQ(f.Open(XP_FILE_READ), 0);
    // A new path closes the stream.
    EXPECT_EQ(f.SetFilePath(dir.file("b.bin").c_str()), 0);
    EXPECT_EQ(f.Tell(), -1);

    // A folder in the way of the path: ENOTDIR maps to 0x8101.
    XpFile g((path + "/child").c_str());
    EXPECT_EQ(g.Open(XP_FILE_READ | XP_FILE_WRITE), XP_E_FILE_NOT_OPEN);
}

TEST(XpFile, TransfersRefuseBadArgumentsAndClosedStreams) {
    xptest::TempDir dir;
    std::string path = dir.file("a.bin");
    XpFile f(path.c_str());
    char buf[4] = {};
    long long n = 7;
    EXPECT_EQ(f.Read(buf, 4, &n), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(f.Write(buf, 4, &n), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(f.Flush(), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(f.Seek(0, 0), XP_E_FILE_NOT_OPEN);
    EXPECT_EQ(f.Tell(), -1);

    ASSERT_EQ(f.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    EXPECT_EQ(f.Read(buf, 0, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Write(buf, 0, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Read(nullptr, 4, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Write(nullptr, 4, &n), XP_E_FILE_INVALID_ARG);
    // A negative size is no size: it must never become a huge transfer.
    EXPECT_EQ(f.Read(buf, -1, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Write(buf, -4, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Seek(-1, 0), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Seek(0, 9), XP_E_FILE_INVALID_ARG);
}

TEST(XpFile, ShortReadAtTheEndDeliversWhatWasThere) {
    xptest::TempDir dir;
    std::string path = dir.file("ten.bin");
    ASSERT_TRUE(xptest::WriteFile(path, Text("0123456789")));
    XpFile f(path.c_str());
    ASSERT_EQ(f.Open(XP_FILE_READ), 0);
    ASSERT_EQ(f.Seek(6, 0), 0);
    char buf[10] = {};
    long long n = -1;
    EXPECT_EQ(f.Read(buf, 10, &n), XP_E_FILE_EOF);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::memcmp(buf, "6789", 4), 0);
    EXPECT_EQ(f.Read(buf, 10, &n), XP_E_FILE_EOF);
    EXPECT_EQ(n, 0);
    // The end-of-file indicator was cleared: data appended by someone else
    // is seen by the next read.
    {
        XpFile other(path.c_str());
        ASSERT_EQ(other.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
        ASSERT_EQ(other.Seek(0, 2), 0);
        ASSERT_EQ(other.Write("AB", 2), 0);
    }
    EXPECT_EQ(f.Read(buf, 2, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::memcmp(buf, "AB", 2), 0);
}

TEST(XpFile, ReadsAndWritesAlternateOnOneStream) {
    xptest::TempDir dir;
    std::string path = dir.file("rw.bin");
    ASSERT_TRUE(xptest::WriteFile(path, Text("abcdefghijkl")));
    XpFile f(path.c_str());
    ASSERT_EQ(f.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    char buf[4] = {};
    ASSERT_EQ(f.Read(buf, 2, nullptr), 0);   // "ab"
    ASSERT_EQ(f.Write("XY", 2, nullptr), 0);  // over "cd"
    ASSERT_EQ(f.Read(buf, 2, nullptr), 0);   // "ef"
    EXPECT_EQ(std::memcmp(buf, "ef", 2), 0);
    ASSERT_EQ(f.Write("Z", 1, nullptr), 0);   // over "g"
    ASSERT_EQ(f.Read(buf, 3, nullptr), 0);   // "hij"
    EXPECT_EQ(std::memcmp(buf, "hij", 3), 0);
    EXPECT_EQ(f.Tell(), 10);
    ASSERT_EQ(f.Flush(), 0);
    ASSERT_EQ(f.Read(buf, 2, nullptr), 0);   // "kl" after a flush
    EXPECT_EQ(std::memcmp(buf, "kl", 2), 0);
    ASSERT_EQ(f.Write("!", 1, nullptr), 0);   // appended at the end
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(xptest::ReadFile(path), Text("abXYefZhijkl!"));
}

TEST(XpFile, SizeOfOpenClosedAndMissingFiles) {
    xptest::TempDir dir;
    std::string path = dir.file("s.bin");
    XpFile f(path.c_str());
    EXPECT_EQ(f.GetSize(), -1);

    ASSERT_EQ(f.Open(XP_FILE_WRITE), 0);
    std::vector<unsigned char> data(1000, 0x5A);
    ASSERT_EQ(f.Write(data.data(), 1000, nullptr), 0);
    // Still in the stream buffer: the disk knows nothing of them yet.
    ASSERT_EQ(DiskSize(path), 0);
    EXPECT_EQ(f.GetSize(), 1000);
    EXPECT_EQ(f.Tell(), 1000);
    ASSERT_EQ(f.Seek(100, 0), 0);
    ASSERT_EQ(f.Write("q", 1, nullptr), 0);
    // The position is kept across the size query.
    EXPECT_EQ(f.GetSize(), 1000);
    EXPECT_EQ(f.Tell(), 101);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(f.GetSize(), 1000);
}

TEST(XpFile, SetSizeOnAnOpenStreamKeepsPendingBytesFromLengtheningIt) {
    xptest::TempDir dir;
    std::string path = dir.file("t.bin");
    XpFile f(path.c_str());
    ASSERT_EQ(f.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    std::vector<unsigned char> data(100, 0x11);
    ASSERT_EQ(f.Write(data.data(), 100, nullptr), 0);
    ASSERT_EQ(f.SetSize(10), 0);
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(DiskSize(path), 10);

    // Closed: the path is truncated or extended directly.
    EXPECT_EQ(f.SetSize(4000), 0);
    EXPECT_EQ(DiskSize(path), 4000);
    XpFile missing(dir.file("none/x").c_str());
    EXPECT_EQ(missing.SetSize(1), XP_E_FILE_NOT_FOUND);
}

TEST(XpFile, NameTimesAndHiddenFollowThePath) {
    xptest::TempDir dir;
    std::string path = dir.file("b.tar.gz");
    ASSERT_TRUE(xptest::WriteFile(path, Text("z")));
    XpFile f(path.c_str());
    EXPECT_STREQ(f.GetName().c_str(), "b.tar");
    EXPECT_FALSE(f.IsHidden());
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_TRUE(XpFile(dir.file(".DS_Store").c_str()).IsHidden());

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    XpDateTime created, modified, accessed;
    ASSERT_EQ(f.GetTimes(&created, &modified, &accessed), 0);
    EXPECT_TRUE(modified == XpDateTime(st.st_mtime));
    EXPECT_TRUE(created == XpDateTime(st.st_ctime));
    EXPECT_TRUE(accessed == XpDateTime(st.st_atime));
    EXPECT_TRUE(f.GetModificationTime() == XpDateTime(st.st_mtime));

    XpFile missing(dir.file("missing.jpg").c_str());
    EXPECT_EQ(missing.GetTimes(&created, nullptr, nullptr), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.GetModificationTime().IsValid());
    EXPECT_FALSE(missing.GetCreationTime().IsValid());
    EXPECT_EQ(missing.SetTimes(&created, nullptr, nullptr), XP_E_FILE_NOT_SUPPORTED);
}

TEST(XpFile, SystemCallFailuresBecomeFileCodes) {
    // Writing to a full device: the stream error surfaces as ENOSPC at the
    // latest when the buffer is written out.
    {
        XpFile full("/dev/full");
        ASSERT_EQ(full.Open(XP_FILE_WRITE), 0);
        std::vector<unsigned char> data(200000, 1);
        long long n = -1;
        EXPECT_EQ(full.Write(data.data(), 200000, &n), XP_E_FILE_NO_SPACE);
        EXPECT_LT(n, 200000);
        EXPECT_EQ(full.Write("x", 1, nullptr), 0);  // the error indicator was cleared
        EXPECT_EQ(full.Flush(), XP_E_FILE_NO_SPACE);
        EXPECT_EQ(full.WriteAndFlush("y", 1, nullptr), XP_E_FILE_NO_SPACE);
        full.Write("z", 1, nullptr);
        EXPECT_EQ(full.Close(), XP_E_FILE_NO_SPACE);
        EXPECT_EQ(full.Tell(), -1);
    }
    // A folder is not opened for reading, so reads find no stream.
    {
        xptest::TempDir dir;
        XpFile folder(dir.path().c_str());
        ASSERT_EQ(folder.Open(XP_FILE_READ), XP_E_FILE_NOT_SUPPORTED);
        char buf[4];
        EXPECT_EQ(folder.Read(buf, 4, nullptr), XP_E_FILE_NOT_OPEN);
        EXPECT_EQ(folder.Read(buf, 4, nullptr), XP_E_FILE_NOT_OPEN);
    }
}

// A named pipe, a device or a link to one, wherever it sits in a folder, is
// refused at once when it is to be read; nothing waits for a writer and no
// file is made in its place. Regular files, also behind a link, open.
TEST(XpFileOfAPipe, OnlyRegularFilesAreOpenedForReading) {
    xptest::TempDir dir;
    const std::string pipe = dir.file("p.jpg");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    ASSERT_EQ(0, ::symlink(pipe.c_str(), dir.file("link.jpg").c_str()));
    ASSERT_TRUE(xptest::WriteFile(dir.file("real.jpg"), Text("data")));
    ASSERT_EQ(0, ::symlink(dir.file("real.jpg").c_str(), dir.file("real-link.jpg").c_str()));
    struct Case {
        std::string path;
        int flags;
        int expected;
    };
    const Case cases[] = {
        {pipe, XP_FILE_READ, XP_E_FILE_NOT_SUPPORTED},
        {pipe, XP_FILE_READ | XP_FILE_TEXT, XP_E_FILE_NOT_SUPPORTED},
        {pipe, XP_FILE_READ | XP_FILE_WRITE, XP_E_FILE_NOT_SUPPORTED},
        {dir.file("link.jpg"), XP_FILE_READ, XP_E_FILE_NOT_SUPPORTED},
        {dir.file("link.jpg"), XP_FILE_READ | XP_FILE_WRITE, XP_E_FILE_NOT_SUPPORTED},
        {"/dev/zero", XP_FILE_READ, XP_E_FILE_NOT_SUPPORTED},
        {dir.file("real.jpg"), XP_FILE_READ, 0},
        {dir.file("real-link.jpg"), XP_FILE_READ | XP_FILE_WRITE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        XpFile file(c.path.c_str());
        int rc = -1;
        char buf[4] = {};
        long long got = -1;
        EXPECT_TRUE(xptest::RunsWithoutWaitingOnPipe(pipe, [&] {
            rc = file.Open(c.flags);
            if (rc == 0) (void)file.Read(buf, 4, &got);
        }));
        EXPECT_EQ(c.expected, rc);
        if (c.expected == 0) {
            EXPECT_EQ(4, got);
            EXPECT_EQ(0, std::memcmp(buf, "data", 4));
        }
        EXPECT_EQ(c.expected == 0 ? 0 : XP_E_FILE_CLOSE_NOT_OPEN, file.Close());
    }
    // The pipe is still a pipe, nothing was made beside it.
    struct stat st;
    ASSERT_EQ(0, ::stat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ((std::vector<std::string>{"link.jpg", "p.jpg", "real-link.jpg", "real.jpg"}),
              xptest::ListFolder(dir.path()));
}

TEST(XpFile, AccessDeniedForAnUnprivilegedUser) {
    xptest::TempDir dir;
    std::string locked = dir.file("locked.bin");
    ASSERT_TRUE(xptest::WriteFile(locked, Text("secret")));
    ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
    std::string ro = dir.file("ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);

    int rc = xptest::RunAsUnprivileged([&]() {
        XpFile a(locked.c_str());
        if (a.Open(XP_FILE_READ) != XP_E_FILE_ACCESS)
            return 1;
        XpFile b((ro + "/new.bin").c_str());
        if (b.Open(XP_FILE_READ | XP_FILE_WRITE) != XP_E_FILE_ACCESS)
            return 2;
        if (XpCreateFileIfMissing((ro + "/new.bin").c_str()) != XP_E_FILE_ACCESS)
            return 3;
        if (b.Open(XP_FILE_WRITE) != XP_E_FILE_ACCESS)
            return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(xptest::FileExists(ro + "/new.bin"));
}

TEST(XpFile, CreateFileIfMissingLeavesAnExistingFileAlone) {
    xptest::TempDir dir;
    std::string path = dir.file("c.bin");
    EXPECT_EQ(XpCreateFileIfMissing(path.c_str()), 0);
    EXPECT_EQ(DiskSize(path), 0);
    ASSERT_TRUE(xptest::WriteFile(path, Text("abc")));
    EXPECT_EQ(XpCreateFileIfMissing(path.c_str()), 0);
    EXPECT_EQ(xptest::ReadFile(path), Text("abc"));
    EXPECT_EQ(XpCreateFileIfMissing(dir.file("no/such").c_str()), XP_E_FILE_NOT_FOUND);
}

TEST(XpFile, ExclusiveOpenCreatesOnlyANewPrivateFile) {
    xptest::TempDir dir;
    const std::string fresh = dir.file("fresh.tmp");
    XpFile f(fresh.c_str());
    ASSERT_EQ(f.Open(XP_FILE_READ | XP_FILE_WRITE | XP_FILE_EXCLUSIVE), 0);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(f.Write("abc", 3), 0);
    ASSERT_EQ(f.Seek(0, 0), 0);
    char back[3] = {};
    ASSERT_EQ(f.Read(back, 3), 0);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(f.Close(), 0);

    // Whatever is at the path stays as it is: a file, or a link to a file
    // that does not exist yet.
    const std::string taken = dir.file("taken");
    ASSERT_TRUE(xptest::WriteFile(taken, Text("mine")));
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()), 0);
    for (const std::string& path : {taken, dir.file("link")}) {
        XpFile g(path.c_str());
        EXPECT_EQ(g.Open(XP_FILE_WRITE | XP_FILE_EXCLUSIVE), XP_E_FILE_EXISTS) << path;
        EXPECT_EQ(g.Tell(), -1) << path;
    }
    EXPECT_EQ(xptest::ReadFile(taken), Text("mine"));
    EXPECT_FALSE(xptest::FileExists(dir.file("elsewhere")));

    // Exclusive creation only makes sense for writing.
    XpFile h(dir.file("read-only").c_str());
    EXPECT_EQ(h.Open(XP_FILE_READ | XP_FILE_EXCLUSIVE), XP_E_FILE_INVALID_ARG);
    EXPECT_FALSE(xptest::FileExists(dir.file("read-only")));
}

TEST(XpFile, SyncPutsBufferedBytesInTheFile) {
    xptest::TempDir dir;
    const std::string path = dir.file("s.bin");
    XpFile f(path.c_str());
    EXPECT_EQ(f.Sync(), XP_E_FILE_NOT_OPEN);
    ASSERT_EQ(f.Open(XP_FILE_WRITE), 0);
    ASSERT_EQ(f.Write("12345", 5), 0);
    EXPECT_TRUE(xptest::ReadFile(path).empty());  // still in the 64 KiB buffer
    ASSERT_EQ(f.Sync(), 0);
    EXPECT_EQ(xptest::ReadFile(path), Text("12345"));
    // Writing goes on after a sync.
    ASSERT_EQ(f.Write("6", 1), 0);
    EXPECT_EQ(f.Close(), 0);
    EXPECT_EQ(xptest::ReadFile(path), Text("123456"));
}
