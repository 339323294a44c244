// File tests and folder creation: existence and folder tests through links
// and odd byte paths, hidden names, the mkdir code table and the top-down
// creation of folder levels, also without write access.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "XpFileOperation.h"
#include "XpResult.h"
#include "XpTestSupport.h"

namespace {

// The process umask still applies to mode, so a test that needs exact bits has to chmod
// afterwards.
bool MakeDir(const std::string& path, mode_t mode = 0755) { return mkdir(path.c_str(), mode) == 0; }

// stat follows links, so a link to a folder counts as one; any failure, such as a missing path,
// gives false.
bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(XpFileTests, ExistenceAndFolderTests) {
    xptest::TempDir dir;
    const std::string file = dir.file("file.txt");
    const std::string folder = dir.file("folder");
    const std::string odd = dir.file("bytes \xFF\xFE");
    ASSERT_TRUE(xptest::WriteFile(file, {'x'}));
    ASSERT_TRUE(MakeDir(folder));
    ASSERT_TRUE(MakeDir(odd));
    ASSERT_EQ(symlink(folder.c_str(), dir.file("to-folder").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("absent").c_str(), dir.file("dangling").c_str()), 0);

    struct Case { std::string path; bool exists; bool isDir; };
    const Case cases[] = {
        {file, true, false},
        {folder, true, true},
        {folder + "/", true, true},
        {odd, true, true},                       // not UTF-8
        {dir.file("to-folder"), true, true},     // links are followed
        {dir.file("dangling"), false, false},
        {dir.file("absent"), false, false},
        {file + "/below", false, false},         // ENOTDIR
        {"", false, false},
    };
    // Each path goes through all three functions. The read-only test must say false throughout,
    // for absent paths and the empty one as well.
    for (const Case& c : cases) {
        EXPECT_EQ(XpFileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(XpIsDirectory(c.path.c_str()), c.isDir) << c.path;
        EXPECT_FALSE(XpIsFileReadOnly(c.path.c_str())) << c.path;
    }
}

TEST(XpFileTests, HiddenNames) {
    struct Case { const char* path; bool hidden; };
    const Case cases[] = {
        {"/x/.DS_Store", true}, {".DS_Store", true}, {"/a/.b/c", false}, {"/a/.b/", false},
        {"/a/b", false},        {"", false},         {"/", false},       {"/a/..", true},
    };
    // Only the text after the last slash counts, and nothing has to exist on disk. "/a/.b/" ends
    // in an empty name and is not hidden, while "/a/.." ends in a name with a leading dot and is.
    for (const Case& c : cases) EXPECT_EQ(XpIsHiddenFile(c.path), c.hidden) << c.path;
}

TEST(XpFolderCreation, CreateFolderCodes) {
    xptest::TempDir dir;
    ASSERT_TRUE(xptest::WriteFile(dir.file("file"), {'x'}));
    EXPECT_EQ(XpCreateFolder(dir.file("new").c_str()), XP_OK);
    EXPECT_TRUE(IsDir(dir.file("new")));
    struct stat st;
    ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back at once; a folder
    // made in between would get wider rights.
    mode_t mask = umask(0);
    umask(mask);
    // With a mask of 022 this expects 0755, with 077 it expects 0700.
    EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask);

    EXPECT_EQ(XpCreateFolder(dir.file("new").c_str()), XP_E_FILE_EXISTS);
    // A file of that name gives the same code as a folder, so XP_E_FILE_EXISTS does not prove that
    // a usable folder is there.
    EXPECT_EQ(XpCreateFolder(dir.file("file").c_str()), XP_E_FILE_EXISTS);
    EXPECT_EQ(XpCreateFolder(dir.file("missing/child").c_str()), XP_E_FILE_NO_PARENT);
    EXPECT_EQ(XpCreateFolder(dir.file("file/child").c_str()), XP_E_FILE); // ENOTDIR
    // mkdir answers an empty path with ENOENT, the same errno as for a missing parent, hence the
    // same code.
    EXPECT_EQ(XpCreateFolder(""), XP_E_FILE_NO_PARENT);
}

TEST(XpFolderCreation, CreateFoldersTopDown) {
    xptest::TempDir dir;
    const std::string x = dir.file("x");
    ASSERT_TRUE(MakeDir(x));
    const std::string deep = x + "/a/b/c";
    // Only x exists here, so one call has to make a, then b, then c.
    EXPECT_EQ(XpCreateFolders(deep.c_str()), XP_OK);
    EXPECT_TRUE(IsDir(x + "/a"));
    EXPECT_TRUE(IsDir(x + "/a/b"));
    EXPECT_TRUE(IsDir(deep));
    EXPECT_EQ(XpCreateFolders(deep.c_str()), XP_OK); // again: everything exists
    // The slash at the end adds no empty level and is no error.
    EXPECT_EQ(XpCreateFolders((x + "/t/u/").c_str()), XP_OK);
    EXPECT_TRUE(IsDir(x + "/t/u"));
    // The root has no level to create, which counts as success.
    EXPECT_EQ(XpCreateFolders("/"), XP_OK);

    EXPECT_EQ(XpCreateFolders("a/b"), XP_E_FILE_NOT_ABSOLUTE);
    EXPECT_EQ(XpCreateFolders(""), XP_E_FILE_NOT_ABSOLUTE);

    // A file in the way: below it the work stops; at the end it is no folder.
    ASSERT_TRUE(xptest::WriteFile(x + "/f", {'x'}));
    // The two codes differ by where the file stands: as a middle level it gives XP_E_FILE, as the
    // last one XP_E_FILE_EXISTS. An existing folder in the last place gives XP_OK instead.
    EXPECT_EQ(XpCreateFolders((x + "/f/g").c_str()), XP_E_FILE);
    EXPECT_EQ(XpCreateFolders((x + "/f").c_str()), XP_E_FILE_EXISTS);
    // Still one byte long: the failed calls left the file in place.
    EXPECT_EQ(xptest::ReadFile(x + "/f").size(), 1u);
}

TEST(XpFolderCreation, CreateFoldersWithoutWriteAccess) {
    xptest::TempDir dir;
    const std::string locked = dir.file("locked");
    ASSERT_TRUE(MakeDir(locked, 0755));
    ASSERT_TRUE(MakeDir(locked + "/open", 0777));
    // The order matters: open has to be made before locked loses its write bit, or a run without
    // root rights could not create it.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    // A usual umask of 022 would have cut the 0777 given to mkdir to 0755, and the unprivileged
    // user could not write there.
    ASSERT_EQ(chmod((locked + "/open").c_str(), 0777), 0);

    // Root ignores mode bits: the check runs as an unprivileged user.
    int rc = xptest::RunAsUnprivileged([&] {
        // The first missing level, a, is refused, and that code must reach the caller though b and
        // c were never tried.
        if (XpCreateFolders((locked + "/a/b/c").c_str()) != XP_E_FILE_ACCESS) return 1;
        if (XpCreateFolder((locked + "/a").c_str()) != XP_E_FILE_ACCESS) return 2;
        // Existing levels above are fine; the writable sub-folder still works.
        if (XpCreateFolders((locked + "/open/n/m").c_str()) != XP_OK) return 3;
        return 0;
    });
    // These values come from the runner, not from the checks above, which return 0 to 3. Being
    // unable to switch users skips the test instead of failing it.
    if (rc == -1 || rc == 97 || rc == 98)
        GTEST_SKIP() << "cannot run a child as an unprivileged user (runner code " << rc << ")";
    EXPECT_EQ(rc, 0);
    // Checked on disk as well, since the codes alone do not show what was created.
    EXPECT_FALSE(xptest::FileExists(locked + "/a"));
    EXPECT_TRUE(IsDir(locked + "/open/n/m"));
}
