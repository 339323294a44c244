// Path utilities: split and name tables, joins, display and HFS forms, name
// order, special folders under a private home, and the bundle's resources.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "PlatformPaths.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"

namespace {

// Sets an environment variable for the scope of a test and restores it.
using xptest::ScopedEnv;

std::string S(const XpString& s) { return s.c_str(); }

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

} // namespace

TEST(XpPathUtil, SplitTable) {
    struct Case { const char* path; const char* folder; const char* stem; const char* ext; };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b/", "c", ".txt"},
        {"/a/b/", "/a/", "b", ""},
        {"/", "/", "", ""},
        {"a.b/c", "a.b/", "c", ""},
        {"/x.d/file", "/x.d/", "file", ""},
        {".profile", "", "", ".profile"},
        {"/home/.profile", "/home/", "", ".profile"},
        {"x.tar.gz", "", "x.tar", ".gz"},
        {"name", "", "name", ""},
        {"", "", "", ""},
        {"/a/b//", "/a/b/", "", ""},     // only one trailing '/' is dropped
        {"/a/b.d/", "/a/", "b", ".d"},  // the dropped '/' makes b.d the name
        {"trail.", "", "trail", "."},
    };
    for (const Case& c : cases) {
        XpString folder("junk"), stem("junk"), ext("junk");
        XpPathSplit(c.path, &folder, &stem, &ext);
        EXPECT_EQ(S(folder), c.folder) << c.path;
        EXPECT_EQ(S(stem), c.stem) << c.path;
        EXPECT_EQ(S(ext), c.ext) << c.path;
        EXPECT_EQ(S(XpPathGetFolder(c.path)), c.folder) << c.path;
        EXPECT_EQ(S(XpPathGetStem(c.path)), c.stem) << c.path;
        EXPECT_EQ(S(XpPathGetExtension(c.path)), c.ext) << c.path;
    }
    XpPathSplit("/a/b.c", nullptr, nullptr, nullptr); // null outputs are allowed
}

TEST(XpPathUtil, FileNameKeepsTheTrailingSeparator) {
    struct Case { const char* path; const char* name; };
    const Case cases[] = {
        {"/a/b/", ""}, {"/a/b/c.txt", "c.txt"}, {"plain", "plain"}, {"/", ""}, {"", ""}, {"a/.b", ".b"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(XpPathGetFileName(c.path)), c.name) << c.path;
    EXPECT_EQ(S(XpPathGetStem("/a/b/")), "b");
}

TEST(XpPathUtil, AppendNamesAndSeparators) {
    struct Case { const char* base; const char* name; const char* joined; };
    const Case cases[] = {
        {"", "n", "n"}, {"/a/", "b", "/a/b"}, {"/a", "b", "/a/b"}, {"/", "etc", "/etc"}, {"/a", "", "/a/"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(XpPathAppend(c.base, c.name)), c.joined) << c.base << " + " << c.name;

    EXPECT_FALSE(XpPathIsValidName("a/b"));
    EXPECT_FALSE(XpPathIsValidName("/"));
    EXPECT_TRUE(XpPathIsValidName("12:30.jpg"));
    EXPECT_TRUE(XpPathIsValidName(""));
    EXPECT_EQ(S(XpPathGetSeparator()), "/");
    EXPECT_EQ(S(XpPathGetHFSSeparator()), ":");
}

TEST(XpPathUtil, DisplayFormSwapsBothSeparators) {
    XpString name("a/b:c//d::");
    XpString shared(name);
    XpString display = XpPathToDisplayName(name);
    EXPECT_EQ(S(display), "a:b/c::d//");
    EXPECT_EQ(S(XpPathFromDisplayName(display)), "a/b:c//d::");
    EXPECT_EQ(S(XpPathToDisplayName(XpPathToDisplayName(name))), S(name));
    // The argument and its copies are left alone.
    EXPECT_EQ(S(name), "a/b:c//d::");
    EXPECT_EQ(S(shared), "a/b:c//d::");
}

TEST(XpPathUtil, CompareNamesIgnoresCaseAndReadsNumbers) {
    struct Case { const char* a; const char* b; int order; };
    const Case cases[] = {
        {"file 2", "FILE 10", -1}, {"file 10", "file 9", 1}, {"ABC", "abc", 0}, {"abc", "ABD", -1},
        {"ABD", "abc", 1},         {"a", "B", -1},           {"IMG_0099.jpg", "img_100.JPG", -1},
        {"", "a", -1},             {"same", "same", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XpPathCompareNames(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(XpPathCompareNames(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
    // Names that are not UTF-8 still compare.
    EXPECT_EQ(XpPathCompareNames("caf\xE9", "CAF\xC9"), 0);
    EXPECT_EQ(XpPathCompareNames("caf\xE9 2", "caf\xE9 10"), -1);
}

// A sort over file names needs a strict weak order: with names that mix the
// decimal digits of several scripts (and digit-like characters that are not
// decimal digits) the order must still be irreflexive, asymmetric and
// transitive, and being unordered must be transitive too.
TEST(XpPathUtil, CompareNamesIsAStrictWeakOrderOverManyScriptsDigits) {
    // Pieces names are made of, UTF-8: ASCII, Arabic-Indic, Extended
    // Arabic-Indic, Devanagari, full-width and mathematical bold digits;
    // superscript and circled digits (not decimal digits); letters of both
    // cases and with accents; the separators of file names.
    const char* const pieces[] = {
        "0", "1", "3", "9", "\xD9\xA0", "\xD9\xA1", "\xD9\xA3", "\xDB\xB3", "\xE0\xA5\xA9", "\xE0\xA5\xA6",
        "\xEF\xBC\x91", "\xEF\xBC\x93", "\xF0\x9D\x9F\x91", "\xC2\xB3", "\xE2\x91\xA2", "a", "B", "\xC3\xA9", "E",
        ".", " ", "_", "-", ".jpg",
    };
    const size_t kPieces = sizeof(pieces) / sizeof(pieces[0]);
    std::vector<std::string> names = {"01\xD9\xA3" "102.jpg", "01.jpg", "\xD9\xA3.jpg", "", "3.jpg", "03.jpg"};
    uint32_t seed = 20261216;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    while (names.size() < 160) {
        std::string name;
        for (uint32_t k = 1 + next(6); k > 0; --k) name += pieces[next(kPieces)];
        names.push_back(name);
    }
    const size_t n = names.size();
    std::vector<int> order(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) order[i * n + j] = XpPathCompareNames(names[i].c_str(), names[j].c_str());
    auto less = [&](size_t i, size_t j) { return order[i * n + j] < 0; };
    auto unordered = [&](size_t i, size_t j) { return !less(i, j) && !less(j, i); };
    int faults = 0;
    auto report = [&faults](const std::string& what) {
        if (++faults <= 10) ADD_FAILURE() << what;
    };
    auto shown = [&names](size_t i) { return "\"" + names[i] + "\""; };
    for (size_t i = 0; i < n; ++i) {
        if (less(i, i)) report(shown(i) + " < itself");
        for (size_t j = 0; j < n; ++j) {
            if (order[i * n + j] != -order[j * n + i]) report(shown(i) + " and " + shown(j) + " compare unevenly");
            if (less(i, j) && less(j, i)) report(shown(i) + " < " + shown(j) + " < " + shown(i));
            for (size_t k = 0; k < n; ++k) {
                if (less(i, j) && less(j, k) && !less(i, k))
                    report(shown(i) + " < " + shown(j) + " < " + shown(k) + " but not " + shown(i) + " < " + shown(k));
                if (unordered(i, j) && unordered(j, k) && !unordered(i, k))
                    report(shown(i) + " ~ " + shown(j) + " ~ " + shown(k) + " but not " + shown(i) + " ~ " + shown(k));
            }
        }
    }
    EXPECT_EQ(faults, 0);
    // Digit runs are numbers whatever their script: Arabic-Indic 3 sorts as 3.
    EXPECT_EQ(XpPathCompareNames("file \xD9\xA3", "file 10"), -1);
    EXPECT_EQ(XpPathCompareNames("file 1\xD9\xA3", "file 9"), 1);
}

TEST(XpPathUtil, FindFrom) {
    struct Case { const char* text; int start; char c; int found; };
    const Case cases[] = {
        {"abc/def", 4, '/', -1}, {"abc/def", 1, '/', 3}, {"abc/def", 3, '/', 3}, {"abc/def", 7, 'f', -1},
        {"abc/def", 99, 'a', -1}, {"abc/def", -5, 'a', 0}, {"abc", 0, '\0', -1}, {"", 0, 'a', -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XpStringFindFrom(c.text, c.start, c.c), c.found) << c.text << " from " << c.start;
}

// --- HFS form -----------------------------------------------------------------

TEST(XpPathUtil, HfsStringForms) {
    struct Case { const char* posix; const char* hfs; };
    const Case cases[] = {
        {"/", "Root:"}, {"/a/b c.jpg", "Root:a:b c.jpg"}, {"/x/12:30.jpg", "Root:x:12/30.jpg"}, {"/a/b/", "Root:a:b:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform_layer::PosixToHfs(c.posix), c.hfs) << c.posix;
        EXPECT_EQ(platform_layer::HfsToPosix(c.hfs), c.posix) << c.hfs;
    }
    EXPECT_EQ(platform_layer::PosixToHfs("relative/x"), "");
    EXPECT_EQ(platform_layer::PosixToHfs("/a//b/./c"), "Root:a:b:c");
    EXPECT_EQ(platform_layer::HfsToPosix("Root"), "/");
    EXPECT_EQ(platform_layer::HfsToPosix("Macintosh HD:Users"), "");
    EXPECT_EQ(platform_layer::HfsToPosix("Root:a::b"), "");
    EXPECT_EQ(platform_layer::HfsToPosix(""), "");
}

TEST(XpPathUtil, HfsRoundTripOverATree) {
    xptest::TempDir dir;
    const std::string root = dir.path();
    const char* names[] = {"12:30.jpg", "with space", "quote'\"s", "Gr\xC3\xBC\xC3\x9F" "e", ":lead", "trail:"};
    std::vector<std::string> paths = {"/", root, root + "/"};
    for (const char* n : names) {
        std::string folder = root + "/" + n;
        ASSERT_TRUE(MakeDir(folder)) << folder;
        ASSERT_TRUE(xptest::WriteFile(folder + "/" + n, {'x'}));
        paths.push_back(folder);
        paths.push_back(folder + "/");
        paths.push_back(folder + "/" + n);
    }
    for (const std::string& p : paths) {
        XpString hfs = XpPathToHFS(p.c_str());
        ASSERT_FALSE(hfs.IsEmpty()) << p;
        EXPECT_EQ(hfs.Find("Root:"), 0) << S(hfs);
        // The text does not begin with '/', so it is really converted back.
        EXPECT_EQ(S(XpPathFromHFS(hfs)), p) << S(hfs);
    }
    EXPECT_EQ(S(XpPathToHFS("/")), "Root:");
    EXPECT_EQ(S(XpPathFromHFS("Root:")), "/");

    // The name as the file system holds it: a colon stays a colon.
    std::string clock = root + "/12:30.jpg/12:30.jpg";
    EXPECT_EQ(S(XpPathGetHFSName(clock.c_str())), "12:30.jpg");
    EXPECT_EQ(S(XpPathGetHFSName((root + "/trail:/").c_str())), "trail:");
    EXPECT_EQ(S(XpPathGetHFSName((root + "/with space/").c_str())), "with space");
    EXPECT_EQ(S(XpPathGetHFSName("/")), "");
}

// Paths typed by the user or held by the settings: one form for one folder,
// whatever way it was written, older settings' colon form included.
TEST(XpPathUtil, UserPathsHaveOneForm) {
    xptest::TempDir dir;
    const ScopedEnv home("HOME", dir.path().c_str());
    const std::string root = dir.path();
    const std::string clock = root + "/time 12:30";
    ASSERT_TRUE(MakeDir(clock));
    struct Case {
        std::string text, path;
    };
    const Case cases[] = {
        {clock, clock},
        {clock + "/", clock},
        {clock + "//", clock},
        {root + "//./time 12:30/.", clock},
        {root + "/x/../time 12:30", clock},
        {"~/time 12:30", clock},
        {"~/time 12:30/", clock},
        {"~", root},
        {"~/", root},
        {XpPathToHFS(clock.c_str()).c_str(), clock},
        {std::string(XpPathToHFS(clock.c_str()).c_str()) + ":", clock},
        {"Root:", "/"},
        {"/", "/"},
        {"//", "/"},
        {"/..", "/"},
        {"/no/such/folder/", "/no/such/folder"},
        {"~root", "/root"},
        {"", ""},
        {"Pictures", ""},
        {"./Pictures", ""},
        {"Macintosh HD:Users", ""},
        {"~no-such-account-here/x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path, S(XpPathFromUserPath(c.text.c_str()))) << c.text;
    // The colon form of the folder, as older settings hold it, shows the
    // colon as a slash; read back it is the folder again.
    EXPECT_NE(std::string::npos, std::string(XpPathToHFS(clock.c_str()).c_str()).find("time 12/30"));
}

TEST(XpPathUtil, HfsMissingPathsAndUnknownVolumes) {
    xptest::TempDir dir;
    std::string missing = dir.file("nothing here");
    EXPECT_EQ(S(XpPathToHFS(missing.c_str())), "");
    EXPECT_EQ(S(XpPathGetHFSName(missing.c_str())), "");
    EXPECT_EQ(S(XpPathToHFS("")), "");
    EXPECT_EQ(S(XpPathFromHFS("Macintosh HD:Users:x")), "");
    EXPECT_EQ(S(XpPathFromHFS("")), "");
    // An existing POSIX path comes back unchanged; a missing one is not a
    // volume name either.
    EXPECT_EQ(S(XpPathFromHFS(dir.path().c_str())), dir.path());
    EXPECT_EQ(S(XpPathFromHFS(missing.c_str())), "");
    // The form of a path that does not exist (yet) still converts.
    EXPECT_EQ(S(XpPathFromHFS("Root:new:folder:")), "/new/folder/");
}

TEST(XpPathUtil, HfsOfARelativePathIsAbsolute) {
    xptest::TempDir dir;
    ASSERT_TRUE(MakeDir(dir.file("sub")));
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    XpString hfs = XpPathToHFS("sub");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(S(XpPathFromHFS(hfs)), dir.file("sub"));
}

// --- special folders ----------------------------------------------------------

TEST(XpSpecialFolder, HomeFoldersUnderAPrivateHome) {
    xptest::TempDir dir;
    std::string home = dir.file("home");
    ASSERT_TRUE(MakeDir(home));
    ScopedEnv env("HOME", home.c_str());

    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPictures, false)), home + "/Pictures");
    EXPECT_FALSE(xptest::FileExists(home + "/Pictures")); // no create, nothing made
    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPictures, true)), home + "/Pictures");
    EXPECT_TRUE(XpIsDirectory((home + "/Pictures").c_str()));

    struct Case { int kind; const char* tail; };
    const Case cases[] = {{kXpFolderMusic, "/Music"}, {kXpFolderHome, ""}, {kXpFolderDesktop, "/Desktop"}, {42, ""}, {-1, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(S(XpGetSpecialFolder(c.kind, true)), home + c.tail) << c.kind;
        EXPECT_TRUE(XpIsDirectory((home + c.tail).c_str())) << c.kind;
    }

    // A home below a regular file cannot hold folders (ENOTDIR), even for root.
    ASSERT_TRUE(xptest::WriteFile(dir.file("plain"), {'x'}));
    ScopedEnv blocked("HOME", dir.file("plain/home").c_str());
    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPictures, true)), "");
    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderHome, true)), "");
    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderHome, false)), dir.file("plain/home"));
}

TEST(XpSpecialFolder, AFileInThePlaceOfTheFolderIsNotReturned) {
    xptest::TempDir dir;
    ScopedEnv env("HOME", dir.path().c_str());
    ASSERT_TRUE(xptest::WriteFile(dir.file("Music"), {'x'}));
    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderMusic, true)), "");
    EXPECT_EQ(xptest::ReadFile(dir.file("Music")).size(), 1u);
}

TEST(XpSpecialFolder, RelativeHomeFallsBackToTheAccount) {
    ScopedEnv env("HOME", "relative/home");
    std::string home = S(XpGetSpecialFolder(kXpFolderHome, false));
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(home[0], '/');
    EXPECT_EQ(home, platform_layer::HomeFolder());
}

TEST(XpSpecialFolder, PreferencesFollowXdgConfigHome) {
    xptest::TempDir dir;
    std::string home = dir.file("home");
    ASSERT_TRUE(MakeDir(home));
    ScopedEnv envHome("HOME", home.c_str());

    {
        std::string config = dir.file("cfg");
        ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
        EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPreferences, false)), ""); // not there, not created
        EXPECT_FALSE(xptest::FileExists(config));
        EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPreferences, true)), config);
        EXPECT_TRUE(XpIsDirectory(config.c_str()));
        EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPreferences, false)), config);
    }
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/cfg"}) {
        ScopedEnv env("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(platform_layer::PreferencesFolder(), home + "/.config") << (xdg ? xdg : "(unset)");
    }
    ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(S(XpGetSpecialFolder(kXpFolderPreferences, true)), home + "/.config");
    EXPECT_TRUE(XpIsDirectory((home + "/.config").c_str()));
}

TEST(XpSpecialFolder, TemporaryFolderAndBundle) {
    // The test environment names a private temporary folder in TMPDIR and
    // TEMP; it is used, or a private GNUstepSecure<uid> folder inside it when
    // others may enter it.
    const char* temp = getenv("TEMP");
    ASSERT_NE(temp, nullptr);
    std::string tmp = S(XpGetSpecialFolder(kXpFolderTemporary, true));
    ASSERT_FALSE(tmp.empty());
    EXPECT_TRUE(XpIsDirectory(tmp.c_str()));
    char a[4096], b[4096];
    ASSERT_NE(realpath(tmp.c_str(), a), nullptr);
    ASSERT_NE(realpath(temp, b), nullptr);
    EXPECT_EQ(std::string(a).find(b), 0u) << a << " not below " << b;

    std::string bundle = S(XpGetSpecialFolder(kXpFolderBundle, false));
    std::string resources = S(XpGetSpecialFolder(kXpFolderResources, false));
    EXPECT_EQ(S(XpPathGetFileName(bundle.c_str())), "XpCommonLib_tests");
    EXPECT_EQ(resources, bundle + "/Resources");
}

TEST(XpPathUtil, BundleResources) {
    XpString path = XpGetBundleResourcePath("xp-bundle-probe.txt");
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(S(XpPathGetFileName(path)), "xp-bundle-probe.txt");
    EXPECT_EQ(S(XpPathGetFolder(path)), S(XpGetSpecialFolder(kXpFolderResources, false)) + "/");
    std::vector<unsigned char> bytes = xptest::ReadFile(path.c_str());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bundle probe\n");

    EXPECT_EQ(S(XpGetBundleResourcePath("no-such-resource.txt")), "");
    EXPECT_EQ(S(XpGetBundleResourcePath("xp-bundle-probe.jpg")), "");
}
