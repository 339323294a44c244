// The temporary folder (thumbnail cache, files handed to other applications):
// which variable names its base, and the user's own folder made inside a
// base that others may enter.
#include <gtest/gtest.h>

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
// a variable that is empty or not an absolute path is passed over. A base
// only the user may enter is the folder; a shared one holds the user's own
// folder, made private.
TEST_F(XpTemporaryFolder, TmpdirFirstThenTempThenTmp) {
    const char* const unset = nullptr;
    const std::string missing = m_dir.file("missing");
    const std::string slashed = m_private + "/";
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
        {"a TMPDIR that names no folder", missing.c_str(), m_other.c_str(), unset, ""},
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
