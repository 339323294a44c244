// Colour engine: profile handles, header intent, colour worlds, in-place
// matching, telling Adobe RGB (1998) profiles from others, the
// installed-profile folders and the display profile read from a private X
// server (Xvfb).
#include "ColorEngine.h"
#include "XpTestXServer.h"

#include <gtest/gtest.h>
#include <lcms2.h>


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform_layer;

namespace {

// Gives an empty string on failure, which SetUp turns into a failed test. The XXXXXX at the end is
// what mkdtemp replaces with a unique suffix.
std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; taken literally it would put the folder directly under the
    // root.
    std::string base = (t && *t) ? t : "/tmp";
    std::string tmpl = base + "/colorengine.XXXXXX";
    // mkdtemp writes the chosen name into its argument, so it gets a writable copy with its own
    // terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return std::string();
    return std::string(buf.data());
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty vector, so comparing it
// with real profile bytes fails the test instead of throwing.
std::vector<unsigned char> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file or cuts an existing one to nothing first, so no bytes of a longer predecessor
// remain.
void Spit(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Serialises an open profile in two passes: with a null buffer lcms2 reports just the size needed,
// then the second call fills a vector of that size. The handle stays open and still belongs to the
// caller.
std::vector<unsigned char> ProfileBytes(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    return bytes;
}

// The profile is built in memory by lcms2, so the tests need no profile installed on the machine.
std::vector<unsigned char> SrgbBytes() {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    std::vector<unsigned char> bytes = ProfileBytes(h);
    cmsCloseProfile(h);
    return bytes;
}

// Gives each test a new folder of its own with a valid srgb.icc in it. Tests may add files there
// freely, as the whole folder goes when the test ends.
class ColorEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = TempFolder();
        ASSERT_FALSE(m_dir.empty());
        m_srgb = m_dir + "/srgb.icc";
        Spit(m_srgb, SrgbBytes());
    }
    void TearDown() override {
        // The quotes keep a temporary path with spaces in one piece. rm removes symbolic links
        // themselves and does not descend into their targets.
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    std::string m_dir;
    std::string m_srgb;
};

} // namespace

TEST_F(ColorEngineTest, OpenRefusesWhatIsNoProfile) {
    // 300 bytes are more than the 128 of an ICC header, so this file has to be refused for its
    // contents and not merely for being short.
    Spit(m_dir + "/junk.icc", std::vector<unsigned char>(300, 0x41));
    EXPECT_EQ(nullptr, ColorOpenProfile(nullptr));
    EXPECT_EQ(nullptr, ColorOpenProfile(""));
    EXPECT_EQ(nullptr, ColorOpenProfile((m_dir + "/absent.icc").c_str()));
    EXPECT_EQ(nullptr, ColorOpenProfile((m_dir + "/junk.icc").c_str()));
    EXPECT_EQ(nullptr, ColorOpenProfile(m_dir.c_str()));
    // -1 cannot be mistaken for an intent, as the ICC rendering intents run from 0 to 3.
    EXPECT_EQ(-1, ColorGetHeaderIntent(nullptr));
    ColorSetHeaderIntent(nullptr, 1);  // ignored
    ColorCloseProfile(nullptr);
}

TEST_F(ColorEngineTest, HeaderIntentChangesOnlyTheOpenProfile) {
    std::vector<unsigned char> before = Slurp(m_srgb);
    ColorProfileRef p = ColorOpenProfile(m_srgb.c_str());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, ColorGetHeaderIntent(p));
    // Starts from intent 0 (perceptual) and goes to 3 (absolute colorimetric), so a setter without
    // effect would show in the next check.
    ColorSetHeaderIntent(p, 3);
    EXPECT_EQ(3, ColorGetHeaderIntent(p));
    ColorCloseProfile(p);
    // Compared after the close, so that a change written back while closing would be noticed as
    // well.
    EXPECT_EQ(before, Slurp(m_srgb));

    // A second open must read the intent from the file again: 0, not the 3 set on the earlier
    // handle.
    ColorProfileRef again = ColorOpenProfile(m_srgb.c_str());
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0, ColorGetHeaderIntent(again));
    ColorCloseProfile(again);
}

TEST_F(ColorEngineTest, WorldNeedsBothProfiles) {
    ColorProfileRef p = ColorOpenProfile(m_srgb.c_str());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(nullptr, ColorNewWorld(p, nullptr));
    EXPECT_EQ(nullptr, ColorNewWorld(nullptr, p));
    // One handle may serve as both source and destination. The matching tests rely on this to get
    // a conversion that leaves colours nearly as they are.
    ColorWorldRef w = ColorNewWorld(p, p);
    EXPECT_NE(nullptr, w);
    ColorDisposeWorld(w);
    ColorDisposeWorld(nullptr);
    ColorCloseProfile(p);
}

TEST_F(ColorEngineTest, MatchConvertsRgbInPlaceAndKeepsAlphaAndRowGaps) {
    ColorProfileRef p = ColorOpenProfile(m_srgb.c_str());
    ASSERT_NE(nullptr, p);
    ColorWorldRef w = ColorNewWorld(p, p);
    ASSERT_NE(nullptr, w);

    // 3 x 2 pixels, rows 16 bytes apart: 4 gap bytes after each row.
    const int width = 3, height = 2, rowBytes = 16;
    std::vector<unsigned char> buf(rowBytes * height);
    // 37 is odd, so the 32 bytes all differ modulo 256 and a swapped or shifted byte shows up. The
    // first pixel is 11, 48, 85 with alpha 122; byte 7 is 270 - 256 = 14.
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 37 + 11);
    std::vector<unsigned char> orig = buf;
    ASSERT_EQ(0, ColorMatchRGBA32(w, buf.data(), width, height, rowBytes));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < rowBytes; ++x) {
            size_t i = static_cast<size_t>(y * rowBytes + x);
            // In each row the offsets 3, 7 and 11 are alpha and 12 to 15 are the gap; these must
            // be identical to before.
            if (x >= width * 4 || x % 4 == 3) {
                EXPECT_EQ(orig[i], buf[i]) << "byte " << i << " must stay";
            } else {
                // From sRGB to sRGB the colours should come back, but the rounding inside the
                // transform may move a channel by one level.
                EXPECT_NEAR(orig[i], buf[i], 1) << "byte " << i;
            }
        }
    }
    ColorDisposeWorld(w);
    ColorCloseProfile(p);
}

TEST_F(ColorEngineTest, MatchRefusesBadArguments) {
    ColorProfileRef p = ColorOpenProfile(m_srgb.c_str());
    ColorWorldRef w = ColorNewWorld(p, p);
    ASSERT_NE(nullptr, w);
    std::vector<unsigned char> buf(64, 0x55);
    // Each refused case has one thing wrong, so its -1 can be put down to that. Three pixels need
    // 12 bytes, more than the row distance of 8, hence the overlap. A width of 0 is no error and
    // gives 0.
    struct Case {
        ColorWorldRef world;
        void* pixels;
        int width, height;
        long long rowBytes;
        int expected;
    } cases[] = {
        {nullptr, buf.data(), 2, 2, 8, -1},  // no world
        {w, nullptr, 2, 2, 8, -1},           // no buffer
        {w, buf.data(), -1, 2, 8, -1},       // negative width
        {w, buf.data(), 2, -1, 8, -1},       // negative height
        {w, buf.data(), 3, 2, 8, -1},        // rows overlap
        {w, buf.data(), 0, 2, 8, 0},         // nothing to do
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, ColorMatchRGBA32(c.world, c.pixels, c.width, c.height, c.rowBytes));
    }
    // Neither the refused calls nor the empty one may have written a byte.
    EXPECT_EQ(std::vector<unsigned char>(64, 0x55), buf);
    ColorDisposeWorld(w);
    ColorCloseProfile(p);
}

namespace {

// An RGB profile of primaries, white and one curve for all three channels,
// described `description`, as bytes (version 2.1 or 4.3).
std::vector<unsigned char> RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve,
                                      const char* description, double version = 2.1) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    // The function takes ownership of the curve, so callers can pass a newly built one inline.
    // lcms2 has stored its own copies in the profile by now, and freeing before the null check
    // covers the failure path too.
    cmsFreeToneCurve(curve);
    // An empty vector signals failure; the loop over the cases asserts that it got bytes.
    if (!h) return {};
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    // Replaces the description lcms2 gave the new profile, so that a case can carry a name that
    // contradicts its colours.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsSetProfileVersion(h, version);
    std::vector<unsigned char> bytes = ProfileBytes(h);
    cmsCloseProfile(h);
    return bytes;
}

// Chromaticity x and y, then luminance Y.
const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
// Red, green and blue as x, y, Y. The Y of 1.0 is not their real luminance: lcms2 works out the
// share of each primary from the white point.
const cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

// The profile with its colorant tags replaced by the numbers given (X, Y, Z
// of red, green and blue).
std::vector<unsigned char> WithColorants(const std::vector<unsigned char>& bytes, const double (&xyz)[3][3]) {
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!h) return {};
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int i = 0; i < 3; ++i) {
        const cmsCIEXYZ value = {xyz[i][0], xyz[i][1], xyz[i][2]};
        // lcms2 copies the value into the profile, so a local that ends with this pass of the loop
        // is enough.
        cmsWriteTag(h, tags[i], &value);
    }
    std::vector<unsigned char> out = ProfileBytes(h);
    cmsCloseProfile(h);
    return out;
}

} // namespace

// The embedded-profile question of the image readers defaults to the answer
// that keeps the picture's colours: only a profile that describes Adobe RGB
// (1998) counts as one, whatever it is called.
TEST_F(ColorEngineTest, AdobeRgbIsToldByColorantsAndCurvesNotByName) {
    cmsCIExyY d65FromTemperature;
    // Computes the white from 6504 K instead of taking the rounded kD65 numbers, which can shift
    // the colorants slightly. The case using it expects such a profile to be accepted still.
    cmsWhitePointFromTemp(&d65FromTemperature, 6504);
    // As the published profile states them (s15Fixed16 numbers).
    const double published[3][3] = {
        {0.60974, 0.31111, 0.01947}, {0.20528, 0.62567, 0.06087}, {0.14919, 0.06322, 0.74457}};
    // 563/256 is 2.19921875, the gamma of Adobe RGB (1998). It fits the 8.8 fixed-point number of
    // an ICC curve exactly: 2 + 51/256.
    const std::vector<unsigned char> adobe =
        RgbProfile(kD65, kAdobePrimaries, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)");
    std::vector<unsigned char> srgbNamedAdobe;
    {
        // sRGB colours under Adobe's name: a test of the description alone would wrongly accept
        // this one.
        cmsHPROFILE h = cmsCreate_sRGBProfile();
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", "Adobe RGB (1998)");
        cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
        srgbNamedAdobe = ProfileBytes(h);
        cmsCloseProfile(h);
    }
    std::vector<unsigned char> grey;
    {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        // A grey profile has a single curve and no red, green or blue colorants to compare.
        cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
        grey = ProfileBytes(h);
        cmsCloseProfile(h);
    }
    std::vector<unsigned char> lab;
    {
        cmsHPROFILE h = cmsCreateLab4Profile(nullptr);
        lab = ProfileBytes(h);
        cmsCloseProfile(h);
    }
    std::vector<unsigned char> cut = adobe;
    // The header still states the full length, so the size it claims no longer agrees with the
    // bytes passed in.
    cut.resize(cut.size() / 2);
    const cmsCIExyYTRIPLE proPhoto = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    const cmsCIExyYTRIPLE appleRgb = {{0.625, 0.34, 1.0}, {0.28, 0.595, 1.0}, {0.155, 0.07, 1.0}};
    // sRGB's curve as a table of 256 steps.
    std::vector<cmsFloat32Number> srgbCurve;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // The sRGB decoding: linear up to 0.04045, a power above. Step 10 is 0.0392 and gives
        // 0.0392 / 12.92 = 0.0030; step 11 is 0.0431 and takes the power. The result stays close
        // to Adobe's gamma, at 0.5 about 0.214 against 0.218, so this is the hardest curve to tell
        // apart.
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        srgbCurve.push_back(static_cast<cmsFloat32Number>(y));
    }

    // The accepted cases vary version, colorant rounding, white, gamma and name. The refused ones
    // have wrong primaries, a wrong curve or both, or are no usable RGB profile.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool adobe;
    } const cases[] = {
        {"Adobe RGB (1998), version 2", adobe, true},
        {"Adobe RGB (1998), version 4",
         RgbProfile(kD65, kAdobePrimaries, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)", 4.3), true},
        {"the published colorants", WithColorants(adobe, published), true},
        {"a D65 from the colour temperature",
         RgbProfile(d65FromTemperature, kAdobePrimaries, cmsBuildGamma(nullptr, 563.0 / 256.0), "compatible"), true},
        {"Adobe RGB with a gamma of 2.2 called sRGB",
         RgbProfile(kD65, kAdobePrimaries, cmsBuildGamma(nullptr, 2.2), "sRGB IEC61966-2.1"), true},
        {"sRGB", SrgbBytes(), false},
        {"sRGB called Adobe RGB (1998)", srgbNamedAdobe, false},
        {"Adobe RGB's primaries with sRGB's curve",
         RgbProfile(kD65, kAdobePrimaries,
                    cmsBuildTabulatedToneCurveFloat(nullptr, static_cast<cmsUInt32Number>(srgbCurve.size()),
                                                    srgbCurve.data()),
                    "Adobe RGB (1998)"),
         false},
        {"Adobe RGB's primaries, linear",
         RgbProfile(kD65, kAdobePrimaries, cmsBuildGamma(nullptr, 1.0), "Adobe RGB (1998)"), false},
        {"Adobe RGB's primaries, gamma 1.8",
         RgbProfile(kD65, kAdobePrimaries, cmsBuildGamma(nullptr, 1.8), "Adobe RGB (1998)"), false},
        {"Apple RGB", RgbProfile(kD65, appleRgb, cmsBuildGamma(nullptr, 1.8), "Apple RGB"), false},
        {"ProPhoto's primaries with Adobe's curve",
         RgbProfile(*cmsD50_xyY(), proPhoto, cmsBuildGamma(nullptr, 563.0 / 256.0), "Adobe RGB (1998)"), false},
        {"grey", grey, false},
        {"Lab", lab, false},
        {"cut in half", cut, false},
        {"no profile at all", std::vector<unsigned char>(200, 0x41), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A profile that could not be built would also be answered with false, and the refusing
        // cases would then pass without testing anything.
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_EQ(c.adobe, ColorProfileIsAdobeRGB1998(c.bytes.data(), c.bytes.size()));
    }
    // A null pointer with a length, then a valid pointer without one: each must be refused by
    // itself.
    EXPECT_FALSE(ColorProfileIsAdobeRGB1998(nullptr, 100));
    EXPECT_FALSE(ColorProfileIsAdobeRGB1998(adobe.data(), 0));
}

TEST_F(ColorEngineTest, InstalledProfilesOverFolders) {
    std::string a = m_dir + "/a", b = m_dir + "/b";
    ASSERT_EQ(0, mkdir(a.c_str(), 0700));
    ASSERT_EQ(0, mkdir((a + "/sub").c_str(), 0700));
    ASSERT_EQ(0, mkdir(b.c_str(), 0700));
    // Covers mixed-case extensions, another extension, a name "icc" without a dot, and a
    // subfolder. One byte is no profile, so the listing has to go by name and not by contents.
    for (const char* name : {"/z.icc", "/m.ICM", "/notes.txt", "/icc", "/sub/deep.Icc"}) Spit(a + name, {1});
    Spit(b + "/only.icm", {1});
    ASSERT_EQ(0, symlink(b.c_str(), (a + "/linkdir").c_str()));  // not followed
    // A link to a file is listed, under the link's own path; the dangling one below is left out.
    ASSERT_EQ(0, symlink((b + "/only.icm").c_str(), (a + "/link.icc").c_str()));
    ASSERT_EQ(0, symlink((m_dir + "/gone.icc").c_str(), (a + "/dangling.icc").c_str()));

    ColorSetProfileFolders({a, m_dir + "/missing", b});
    // The entry already there shows that paths are appended and the caller's vector is not
    // cleared.
    std::vector<std::string> paths = {"kept"};
    ColorInstalledProfilePaths(&paths);
    // The folder list outlives this call and would carry over into later tests, so the defaults
    // are put back.
    ColorSetProfileFolders({});
    // Sorted by path within a folder, with the subfolder's file in its place among them, while the
    // folders keep the order they were set in. The missing folder adds nothing.
    std::vector<std::string> expected = {"kept", a + "/link.icc", a + "/m.ICM", a + "/sub/deep.Icc", a + "/z.icc",
                                         b + "/only.icm"};
    EXPECT_EQ(expected, paths);
    ColorInstalledProfilePaths(nullptr);
}

TEST_F(ColorEngineTest, DefaultFoldersFollowTheUsersHome) {
    std::string home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rule: an unset or empty XDG_DATA_HOME means .local/share under the home folder.
    std::string data = (xdg && *xdg) ? xdg : home + "/.local/share";
    std::vector<std::string> expected = {"/usr/share/color/icc", "/usr/local/share/color/icc", data + "/icc",
                                         home + "/.color/icc"};
    EXPECT_EQ(expected, ColorProfileFolders());
    ColorSetProfileFolders({"/x"});
    EXPECT_EQ(std::vector<std::string>{"/x"}, ColorProfileFolders());
    // An empty list means the default folders again, not a search of no folders.
    ColorSetProfileFolders({});
    EXPECT_EQ(expected, ColorProfileFolders());
}

using xptest::PrivateXServer;

TEST(ColorEngineDisplay, NoDisplayGivesNoProfile) {
    const char* old = std::getenv("DISPLAY");
    // Copied, because the pointer from getenv may no longer be valid once the environment is
    // changed.
    std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    EXPECT_EQ("", ColorDisplayProfilePath());
    setenv("DISPLAY", ":9999", 1);  // no server there
    EXPECT_EQ("", ColorDisplayProfilePath());
    // An unset DISPLAY is restored as unset, which is not the same as an empty one.
    if (old) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

TEST(ColorEngineDisplay, RootWindowPropertyBecomesAFile) {
    PrivateXServer x;
    ASSERT_TRUE(x.Running()) << "Xvfb could not be started";
    EXPECT_EQ("", ColorDisplayProfilePath()) << "a fresh server has no profile";

    // A property of another format is no profile.
    ASSERT_TRUE(x.SetRootProperty("_ICC_PROFILE", {1, 0, 0, 0, 2, 0, 0, 0}, 32));
    EXPECT_EQ("", ColorDisplayProfilePath());

    std::vector<unsigned char> profile = SrgbBytes();
    ASSERT_TRUE(x.SetRootProperty("_ICC_PROFILE", profile));
    std::string path = ColorDisplayProfilePath();
    // The user id in the name keeps users who share a temporary folder from colliding on one file.
    std::string expected = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/xp-display-profile-" + std::to_string(getuid()) + ".icc";
    EXPECT_EQ(expected, path);
    EXPECT_EQ(profile, Slurp(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    // A changed property replaces the file, also when a link was planted there.
    std::string target = path + ".target";
    Spit(target, {7, 7, 7});
    // symlink fails when the name exists, so the file from the first call has to go first.
    ASSERT_EQ(0, unlink(path.c_str()));
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    // The first 200 bytes of the old profile: different contents that are shorter too, so
    // leftovers of the old file would show in the comparison.
    std::vector<unsigned char> other(profile.begin(), profile.begin() + 200);
    ASSERT_TRUE(x.SetRootProperty("_ICC_PROFILE", other));
    EXPECT_EQ(path, ColorDisplayProfilePath());
    EXPECT_EQ(other, Slurp(path));
    // Slurp follows links, so the check before this one would also pass had the profile been
    // written through the link. The untouched 7, 7, 7 shows that the link itself was replaced.
    EXPECT_EQ((std::vector<unsigned char>{7, 7, 7}), Slurp(target));
    // These files lie outside any fixture folder, so the test removes them itself.
    unlink(path.c_str());
    unlink(target.c_str());
}
