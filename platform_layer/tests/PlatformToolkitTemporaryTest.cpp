// The base of GNUstep's temporary folder, chosen from $TEMP, $TMP and /tmp:
// a value that names no folder the user may write in, or one whose path
// leaves no room in a socket address for GNUstep's message ports under it,
// is passed over for the next.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "PlatformPaths.h"
#include "XpTestSupport.h"

namespace {

// The longest base whose message ports fit a socket address (107 bytes):
// the base, "/GNUstepSecure<uid>", "/NSMessagePort/ports/", 7 digits of a
// process number, "." and 10 digits of a counter.
size_t LongestBase() { return 107 - (14 + std::to_string(geteuid()).size() + 21 + 7 + 1 + 10); }

class ToolkitTemporaryBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_LT(m_dir.path().size() + 2, LongestBase()) << "the test's folder leaves no room: " << m_dir.path();
        m_fits = Folder(LongestBase());
        m_tooLong = Folder(LongestBase() + 1);
        m_short = m_dir.file("short");
        ASSERT_EQ(0, mkdir(m_short.c_str(), 0700));
        m_file = m_dir.file("file");
        ASSERT_TRUE(xptest::WriteFile(m_file, {'x'}));
    }

    // A folder whose path is `length` bytes long.
    std::string Folder(size_t length) {
        std::string path = m_dir.path() + "/";
        path += std::string(length - path.size(), 'a' + static_cast<char>(length % 26));
        EXPECT_EQ(0, mkdir(path.c_str(), 0700)) << path;
        return path;
    }

    xptest::TempDir m_dir;
    std::string m_fits, m_tooLong, m_short, m_file;
};

TEST_F(ToolkitTemporaryBase, AFolderIsUsableWhenItsPortsFitASocketAddress) {
    const struct Case {
        const char* what;
        std::string value;
        bool usable;
    } cases[] = {
        {"a short folder", m_short, true},
        {"the longest folder that fits", m_fits, true},
        {"the longest folder that fits, with a trailing '/'", m_fits + "/", true},
        {"a folder one byte longer", m_tooLong, false},
        {"a missing folder", m_dir.file("missing"), false},
        {"a file", m_file, false},
        {"a relative path", "tmp", false},
        {"an empty value", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.usable, platform_layer::IsUsableToolkitTemporaryBase(c.value.c_str())) << c.what << ": " << c.value;
    }
    EXPECT_FALSE(platform_layer::IsUsableToolkitTemporaryBase(nullptr));
}

TEST_F(ToolkitTemporaryBase, TempThenTmpThenTheLastEachPassedOverWhenUnusable) {
    using Passed = std::vector<std::pair<std::string, std::string>>;
    const std::string missing = m_dir.file("missing");
    const struct Case {
        const char* what;
        const char* temp;
        const char* tmp;
        std::string last;
        Passed passedOver;
        std::string base;
    } cases[] = {
        {"a usable TEMP, a long TMP", m_short.c_str(), m_tooLong.c_str(), missing, {}, m_short},
        {"a long TEMP, a usable TMP", m_tooLong.c_str(), m_fits.c_str(), missing, {{"TEMP", m_tooLong}}, m_fits},
        {"a long TEMP and TMP", m_tooLong.c_str(), m_tooLong.c_str(), m_short,
         {{"TEMP", m_tooLong}, {"TMP", m_tooLong}}, m_short},
        {"no TEMP, a long TMP", nullptr, m_tooLong.c_str(), m_short, {{"TMP", m_tooLong}}, m_short},
        {"a TEMP naming a file, no TMP", m_file.c_str(), nullptr, m_short, {{"TEMP", m_file}}, m_short},
        {"neither set", nullptr, nullptr, m_short, {}, m_short},
        {"nothing usable", m_tooLong.c_str(), "", missing, {{"TEMP", m_tooLong}, {"TMP", ""}}, ""},
    };
    for (const Case& c : cases) {
        const platform_layer::ToolkitTemporaryChoice choice =
            platform_layer::ChooseToolkitTemporaryBase(c.temp, c.tmp, c.last.c_str());
        EXPECT_EQ(c.passedOver, choice.passedOver) << c.what;
        EXPECT_EQ(c.base, choice.base) << c.what;
    }
}

} // namespace
