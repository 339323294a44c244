// The temporary folder (thumbnail cache, files handed to other applications):
// which variable names its base, and the user's own folder made inside a
// base that others may enter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "XpPathUtil.h"
#include "XpTestSupport.h"

namespace {

using xptest::ScopedEnv;

std::string TemporaryFolder() { return XpGetSpecialFolder(kXpFolderTemporary, true).c_str(); }

bool MakeFolder(const std::string& path, mode_t mode) {
    return ::mkdir(path.c_str(), mode) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// The folder made for the user inside a shared base.
std::string SecureIn(const std::string& base) { return base + "/GNUstepSecure" + std::to_string(::geteuid()); }

class XpTemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeFolder(m_private, 0700));
        ASSERT_TRUE(MakeFolder(m_other, 0700));
        ASSERT_TRUE(MakeFolder(m_shared, 01777));
    }

    xptest::TempDir m_dir;
    const std::string m_private = m_dir.file("private");
    const std::string m_other = m_dir.file("other");
    const std::string m_shared = m_dir.file("shared");
};

// TMPDIR first, as the desktop's other programs take it, then TEMP and TMP;
// a variable that is empty, not an absolute path or names no folder is
// passed over. A base only the user may enter is the folder; a shared one
// holds the user's own folder, made private.
TEST_F(XpTemporaryFolder, TmpdirFirstThenTempThenTmp) {
    const char* const unset = nullptr;
    const std::string missing = m_dir.file("missing");
    const std::string slashed = m_private + "/";
    const std::string file = m_dir.file("file");
    ASSERT_TRUE(xptest::WriteFile(file, {'x'}));
    struct Case {
        const char* what;
        const char* tmpdir;
        const char* temp;
        const char* tmp;
        std::string expected;
    } const cases[] = {
        {"TMPDIR before TEMP and TMP", m_private.c_str(), m_other.c_str(), m_other.c_str(), m_private},
        {"TMPDIR with a final slash", slashed.c_str(), unset, unset, m_private},
        {"TEMP before TMP", unset, m_private.c_str(), m_other.c_str(), m_private},
        {"TMP last", unset, unset, m_private.c_str(), m_private},
        {"an empty TMPDIR", "", unset, m_private.c_str(), m_private},
        {"a relative TMPDIR", "relative/tmp", m_private.c_str(), unset, m_private},
        {"a shared TMPDIR", m_shared.c_str(), m_other.c_str(), unset, SecureIn(m_shared)},
        {"a TMPDIR that names no folder", missing.c_str(), m_other.c_str(), unset, m_other},
        {"a TMPDIR that names a file", file.c_str(), m_other.c_str(), unset, m_other},
        {"TMPDIR and TEMP name no folder", missing.c_str(), file.c_str(), m_private.c_str(), m_private},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        ScopedEnv temp("TEMP", c.temp);
        ScopedEnv tmp("TMP", c.tmp);
        EXPECT_EQ(c.expected, TemporaryFolder());
    }
    // The user's folder in the shared base: made for the user alone.
    struct stat status;
    ASSERT_EQ(0, ::lstat(SecureIn(m_shared).c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(::geteuid(), status.st_uid);
    EXPECT_EQ(0700u, status.st_mode & 07777);
    EXPECT_FALSE(xptest::FileExists(missing));
}

// A base the user may not write in or not enter is passed over for the
// next variable's, as one that names no folder: nothing could be made in
// it. Run as a user other than root, whom no folder's mode stops.
TEST_F(XpTemporaryFolder, AFolderTheUserCannotWriteIsPassedOver) {
    // Another user's private folder (when the test runs as root).
    const std::string othersOwn = m_dir.file("others");
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_TRUE(MakeFolder(othersOwn, 0700));
    }
    const int failed = xptest::RunAsUnprivileged([&] {
        const std::string readOnly = m_dir.file("read-only"), closed = m_dir.file("closed"), good = m_dir.file("good");
        if (!MakeFolder(readOnly, 0555) || !MakeFolder(closed, 0600) || !MakeFolder(good, 0700)) return 100;
        const char* const unset = nullptr;
        struct Case {
            const char* what;
            const char* tmpdir;
            const char* temp;
            const char* tmp;
            bool needsRoot;
        } const cases[] = {
            {"a read-only TMPDIR", readOnly.c_str(), good.c_str(), unset, false},
            {"a TMPDIR the user may not enter", closed.c_str(), good.c_str(), unset, false},
            {"TMPDIR and TEMP read-only", readOnly.c_str(), readOnly.c_str(), good.c_str(), false},
            {"a TMPDIR of another user's", othersOwn.c_str(), unset, good.c_str(), true},
        };
        int result = 0;
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
            const Case& c = cases[i];
            if (c.needsRoot && !asRoot) continue;
            ScopedEnv tmpdir("TMPDIR", c.tmpdir);
            ScopedEnv temp("TEMP", c.temp);
            ScopedEnv tmp("TMP", c.tmp);
            const std::string found = TemporaryFolder();
            if (found != good) {
                std::fprintf(stderr, "%s: the temporary folder is \"%s\", not \"%s\"\n", c.what, found.c_str(),
                             good.c_str());
                result = 1;
            }
        }
        // Nothing was made in the folders passed over.
        if (!xptest::ListFolder(readOnly).empty()) result = 2;
        return result;
    });
    EXPECT_EQ(0, failed);
}

// What stands in a shared base under the user's folder's name: the user's
// folder with rights for others is kept and made private; a link (even to
// a private folder of the user's), a file or another user's folder is not
// taken, and there is no temporary folder.
TEST_F(XpTemporaryFolder, InASharedBaseOnlyTheUsersOwnFolderIsTaken) {
    ScopedEnv tmpdir("TMPDIR", m_shared.c_str());
    const std::string secure = SecureIn(m_shared);

    ASSERT_TRUE(MakeFolder(secure, 0755));
    EXPECT_EQ(secure, TemporaryFolder());
    EXPECT_EQ(0700u, xptest::FileMode(secure));
    ASSERT_EQ(0, ::rmdir(secure.c_str()));

    ASSERT_EQ(0, ::symlink(m_private.c_str(), secure.c_str()));
    EXPECT_EQ("", TemporaryFolder());
    ASSERT_EQ(0, ::unlink(secure.c_str()));

    ASSERT_TRUE(xptest::WriteFile(secure, {'x'}));
    EXPECT_EQ("", TemporaryFolder());
    EXPECT_EQ(1u, xptest::ReadFile(secure).size());
    ASSERT_EQ(0, ::unlink(secure.c_str()));

    if (::geteuid() == 0) {
        unsigned uid = 0, gid = 0;
        ASSERT_TRUE(xptest::UnprivilegedIds(&uid, &gid));
        ASSERT_TRUE(MakeFolder(secure, 0700));
        ASSERT_EQ(0, ::chown(secure.c_str(), uid, gid));
        EXPECT_EQ("", TemporaryFolder());
        ASSERT_EQ(0, ::rmdir(secure.c_str()));
    }
}

} // namespace
