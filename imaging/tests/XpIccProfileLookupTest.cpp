// Installed-profile listing and the display profile with its description,
// the latter from a private X server's root-window property.
#include "XpIccProfile.h"
#include "XpTestXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ColorEngine.h"
#include "IccFixtures.h"
#include "XpTestSupport.h"

TEST(XpIccProfileLookup, InstalledProfilesReplaceTheList) {
    xptest::TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("icc").c_str(), 0700));
    ASSERT_TRUE(iccfix::Save(dir.file("icc/b.icm"), iccfix::SrgbV2()));
    ASSERT_TRUE(iccfix::Save(dir.file("icc/a.icc"), iccfix::SrgbV2()));
    ASSERT_TRUE(iccfix::Save(dir.file("icc/readme"), {1}));
    platform_layer::ColorSetProfileFolders({dir.file("icc")});
    std::vector<XpString> paths = {"stale"};
    EXPECT_EQ(0, XpGetColorSyncProfilePaths(paths));
    // The folder list outlives the test, so it is reset before the first ASSERT that could leave
    // the function early.
    platform_layer::ColorSetProfileFolders({});
    ASSERT_EQ(2u, paths.size());
    EXPECT_STREQ(dir.file("icc/a.icc").c_str(), paths[0].c_str());
    EXPECT_STREQ(dir.file("icc/b.icm").c_str(), paths[1].c_str());

    // A folder that does not exist counts as success with an empty list, and the two paths found
    // before are dropped.
    platform_layer::ColorSetProfileFolders({dir.file("nothing-here")});
    EXPECT_EQ(0, XpGetColorSyncProfilePaths(paths));
    platform_layer::ColorSetProfileFolders({});
    EXPECT_TRUE(paths.empty());
}

TEST(XpIccProfileLookup, NoDisplayMeansNoProfile) {
    const char* old = std::getenv("DISPLAY");
    // Copied at once, because the pointer from getenv may no longer be valid after unsetenv.
    std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    XpProfileInfo info = XpGetDefaultDisplayProfile();
    EXPECT_STREQ("", info.description.c_str());
    EXPECT_STREQ("", info.path.c_str());
    if (old) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(XpIccProfileLookup, DisplayProfileAndItsDescription) {
    xptest::PrivateXServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb could not be started";
    // Asked before any property is set: a running display without a profile gives the same empty
    // result as no display.
    XpProfileInfo none = XpGetDefaultDisplayProfile();
    EXPECT_STREQ("", none.description.c_str());
    EXPECT_STREQ("", none.path.c_str());

    struct Case {
        const char* what;
        iccfix::Bytes bytes;
        const char* description;
    } cases[] = {
        {"version 2 profile", iccfix::SrgbV2(), "Fixture sRGB"},
        {"version 4 profile: its mluc description", iccfix::SrgbV4(), "Fixture sRGB v4"},
        {"not a profile", iccfix::Bytes(64, 0x33), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(x.SetRootProperty("_ICC_PROFILE", c.bytes));
        XpProfileInfo info = XpGetDefaultDisplayProfile();
        EXPECT_STREQ(c.description, info.description.c_str());
        ASSERT_STRNE("", info.path.c_str());
        // The path must name a file holding exactly the property's bytes. This applies to the 64
        // bytes that are no profile too; only their description stays empty.
        EXPECT_EQ(c.bytes, xptest::ReadFile(info.path.c_str()));
    }
}
