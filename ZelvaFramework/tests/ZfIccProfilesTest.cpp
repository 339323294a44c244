// The application's working-space profiles, as the build makes them and the
// display-matching converter finds them among the bundle's resources.
#include "XpPathUtil.h"
#include "XpString.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>

namespace {

// A missing resource comes back as an empty string, so each test can stop at its ASSERT before
// lcms2 is asked to open a file.
std::string ResourcePath(const char* name) {
    XpString path = XpGetBundleResourcePath(name);
    return path.IsEmpty() ? std::string() : std::string(path.c_str());
}

// Encoded 8-bit RGB of a few colours through source -> sRGB.
std::string ToSRGB(cmsHPROFILE source) {
    // The caller keeps ownership of the source profile; only the sRGB profile and the transform
    // made here are released.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Six packed pixels: black, white, a red, a green, a blue and mid grey. lcms2 counts pixels
    // and not bytes, hence 18 / 3 = 6 below.
    const unsigned char in[] = {0, 0, 0, 255, 255, 255, 200, 30, 40, 20, 180, 60, 10, 20, 220, 128, 128, 128};
    unsigned char out[sizeof in] = {};
    if (t) cmsDoTransform(t, in, out, sizeof in / 3);
    if (t) cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

TEST(ZfIccProfiles, SRGBResourceIsTheEnginesSRGB) {
    const std::string path = ResourcePath("Voxa_sRGB.icc");
    ASSERT_FALSE(path.empty());
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    cmsHPROFILE builtIn = cmsCreate_sRGBProfile();
    EXPECT_EQ(ToSRGB(profile), ToSRGB(builtIn));
    cmsCloseProfile(builtIn);
    cmsCloseProfile(profile);
}

TEST(ZfIccProfiles, AdobeRGBResourceHasThePublishedPrimariesAndGamma) {
    const std::string path = ResourcePath("Voxa_AdobeRGB_1998.icc");
    ASSERT_FALSE(path.empty());
    cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(profile, nullptr);
    for (cmsTagSignature sig : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const cmsToneCurve* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, sig));
        ASSERT_NE(curve, nullptr);
        // 563 / 256 is 2.19921875, so an estimated gamma between about 2.197 and 2.201 passes.
        EXPECT_NEAR(cmsEstimateGamma(curve, 0.001), 563.0 / 256.0, 0.002);
    }
    // The profile connection space is D50: the pure channels and white go to
    // XYZ and are adapted back to D65 before their chromaticities are read.
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // TYPE_XYZ_DBL writes three doubles per pixel, which is the layout of cmsCIEXYZ, so the
    // transform can fill the array of structs directly.
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_8, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    cmsCIEXYZ out[4];
    cmsDoTransform(t, rgb, out, 4);
    // Chromaticities in the order of the pixels above: red, green, blue, then the D65 white.
    const double expected[4][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, {0.3127, 0.3290}};
    const cmsCIExyY d65xyY = {0.3127, 0.3290, 1.0};
    cmsCIEXYZ d65;
    // With Y = 1 the white becomes X = 0.3127 / 0.3290, about 0.950, and Z = 0.3583 / 0.3290,
    // about 1.089.
    cmsxyY2XYZ(&d65, &d65xyY);
    for (int i = 0; i < 4; ++i) {
        cmsCIEXYZ adapted;
        // Without this step white would be read at the D50 chromaticity, and the last row would
        // not match.
        ASSERT_TRUE(cmsAdaptToIlluminant(&adapted, cmsD50_XYZ(), &d65, &out[i]));
        cmsCIExyY xyY;
        cmsXYZ2xyY(&xyY, &adapted);
        EXPECT_NEAR(xyY.x, expected[i][0], 0.002) << i;
        EXPECT_NEAR(xyY.y, expected[i][1], 0.002) << i;
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    // Distinct from sRGB.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Guards against one profile being bundled under both names: the saturated samples must come
    // out different.
    EXPECT_NE(ToSRGB(profile), ToSRGB(srgb));
    cmsCloseProfile(srgb);
    cmsCloseProfile(profile);
}

}  // namespace
