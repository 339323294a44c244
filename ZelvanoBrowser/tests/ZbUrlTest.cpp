// The browser's URL rules: a table of URLs with their parent, name and
// folder and root tests, the path conversions both ways (folders on disk get
// their "/"), and names of any length.
#include <gtest/gtest.h>

#include <string>

#include "XpTestSupport.h"
#include "ZbUrl.h"

namespace {

std::string S(const XpString& text) { return text.c_str(); }

TEST(ZbUrlTest, ParentNameAndKindOfEachUrl) {
    struct Case {
        const char* url;
        const char* parent;
        const char* name;
        int folder, root;
    };
    const Case cases[] = {
        {"file:///Users/me/a.jpg", "file:///Users/me/", "a.jpg", 0, 0},
        {"file:///Users/me/", "file:///Users/", "me/", 1, 0},
        {"file:///Users/", "file:///", "Users/", 1, 0},
        {"file:///", "file://", "/", 1, 0},
        {"file://", "", "file://", 1, 1},
        {"File://", "", "File://", 1, 1},
        {"FILE://", "", "FILE://", 1, 1},
        {"", "", "", 0, 0},
        // Empty pieces are skipped for the name, not for the parent.
        {"file:///Users//me", "file:///Users//", "me", 0, 0},
        {"file:///a//", "file:///a/", "a/", 1, 0},
        // Nothing is escaped: spaces, "%" and UTF-8 stand as they are.
        {"file:///x/a b%20\xc3\xa9.jpg", "file:///x/", "a b%20\xc3\xa9.jpg", 0, 0},
        // No scheme: the whole text is split.
        {"a.jpg", "", "a.jpg", 0, 0},
        {"x/y.jpg", "x/", "y.jpg", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.parent, S(ZbUrlGetParent(c.url))) << c.url;
        EXPECT_EQ(c.name, S(ZbUrlGetName(c.url))) << c.url;
        EXPECT_EQ(c.folder, ZbUrlIsFolder(c.url)) << c.url;
        EXPECT_EQ(c.root, ZbUrlIsRoot(c.url)) << c.url;
    }
}

TEST(ZbUrlTest, SchemeAndPathOfAUrl) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* path;
    };
    const Case cases[] = {
        {"file:///Users/me/", "file", "/Users/me/"},
        {"file:///a", "file", "/a"},
        {"file://~/x", "file", "~/x"},
        {"file://", "file", ""},
        {"file:/x", "", ""},
        {"file://x", "file", ""},
        {"/Users", "", ""},
        {"/a", "", ""},
        {"", "", ""},
        // "file://" must open the URL, not merely occur in it.
        {"http://h/file:///a", "http", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scheme, S(ZbUrlGetScheme(c.url))) << c.url;
        EXPECT_EQ(c.path, S(ZbUrlToPath(c.url))) << c.url;
    }
}

TEST(ZbUrlTest, PathsOfFoldersOnDiskGetTheirSlash) {
    xptest::TempDir dir;
    const std::string folder = dir.path();
    EXPECT_EQ("file://" + folder + "/", S(ZbPathToUrl(folder.c_str())));
    EXPECT_EQ("file://" + folder + "/", S(ZbPathToUrl((folder + "/").c_str())));
    // A path that does not exist, and a file, stay as they are.
    EXPECT_EQ("file://" + folder + "/nope", S(ZbPathToUrl((folder + "/nope").c_str())));
    ASSERT_TRUE(xptest::WriteFile(dir.file("a.jpg"), {1}));
    EXPECT_EQ("file://" + dir.file("a.jpg"), S(ZbPathToUrl(dir.file("a.jpg").c_str())));
    // And back.
    EXPECT_EQ(folder + "/", S(ZbUrlToPath(ZbPathToUrl(folder.c_str()))));
}

TEST(ZbUrlTest, NamesOfAnyLength) {
    const std::string longName(5000, 'n');
    EXPECT_EQ(longName + ".jpg", S(ZbUrlGetName(("file:///a/" + longName + ".jpg").c_str())));
    EXPECT_EQ(longName + "/", S(ZbUrlGetName(("file:///" + longName + "/").c_str())));
    EXPECT_EQ("file:///" + longName + "/", S(ZbUrlGetParent(("file:///" + longName + "/b").c_str())));
}

TEST(ZbUrlTest, AppendSlashAppendsWhateverTheEnd) {
    XpString url("file:///a/");
    ZbUrlAppendSlash(url);
    EXPECT_EQ("file:///a//", S(url));
    XpString empty;
    ZbUrlAppendSlash(empty);
    EXPECT_EQ("/", S(empty));
}

} // namespace
