#include "ZfPixelInformation.h"
#include "ZfPixmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

zfPixelColorSettings Plain(int working = ZF_COLORSPACE_SRGB, int image = ZF_COLORSPACE_SRGB) {
    return zfPixelColorSettings{nullptr, nullptr, nullptr, nullptr, working, image};
}

TEST(ZfPixelInformation, DefaultIsNotValid) {
    ZfPixelInformation info;
    EXPECT_EQ(info.m_valid, 0);
    EXPECT_EQ(info.m_imagePoint.x, 0);
    EXPECT_EQ(info.m_position.y, 0);
}

TEST(ZfComputePixelColor, GreyStaysGreyAndTheMatrixClamps) {
    for (int y : {0, 1, 32768, 40000, 65535}) {
        const zfPixelColor c = ZfComputePixelColor(y, 32768, 32768, Plain());
        EXPECT_EQ(c.r, y);
        EXPECT_EQ(c.g, y);
        EXPECT_EQ(c.b, y);
        EXPECT_EQ(c.y, y);
    }
    // Full luminance with full red chroma overflows R: clamped, not wrapped.
    zfPixelColor c = ZfComputePixelColor(65535, 32768, 65535, Plain());
    EXPECT_EQ(c.r, 65535);
    EXPECT_EQ(c.b, 65535);
    EXPECT_LT(c.g, 65535 - 20000);
    // Black with the least chroma goes below 0: clamped to 0.
    c = ZfComputePixelColor(0, 0, 0, Plain());
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.b, 0);
    EXPECT_GT(c.g, 0) << "G gains from negative chroma";
}

TEST(ZfComputePixelColor, EachCurveActsOnItsOwnChannel) {
    std::vector<uint16_t> invert(65536), half(65536);
    for (int v = 0; v < 65536; ++v) {
        invert[size_t(v)] = uint16_t(65535 - v);
        half[size_t(v)] = uint16_t(v / 2);
    }
    zfPixelColorSettings s = Plain();
    s.luminance = half.data();
    s.red = invert.data();
    const zfPixelColor c = ZfComputePixelColor(40000, 32768, 32768, s);
    EXPECT_EQ(c.y, 20000) << "the stored Y is the curved one";
    EXPECT_EQ(c.r, 65535 - 20000) << "R is built from the curved Y, then its own curve";
    EXPECT_EQ(c.g, 20000);
    EXPECT_EQ(c.b, 20000);
}

// The working pixel of a fully saturated sRGB red (about Y 0.299, Cb -0.169,
// Cr +0.5).
const int kRedY = 19595, kRedCb = 21709, kRedCr = 65535;

TEST(ZfComputePixelColor, ColourSpaceStepOnlyWhenTheSpacesDiffer) {
    const zfPixelColor same = ZfComputePixelColor(kRedY, kRedCb, kRedCr, Plain(ZF_COLORSPACE_ADOBE_RGB, ZF_COLORSPACE_ADOBE_RGB));
    const zfPixelColor plain = ZfComputePixelColor(kRedY, kRedCb, kRedCr, Plain());
    EXPECT_EQ(same.r, plain.r);
    EXPECT_EQ(same.g, plain.g);
    EXPECT_EQ(same.b, plain.b);
    EXPECT_EQ(plain.r, 65535);
    EXPECT_LT(plain.g, 16);
    EXPECT_EQ(plain.b, 0);

    // sRGB red seen in Adobe RGB (1998): about (219, 0, 0) of 255, inside
    // its gamut.
    const zfPixelColor toAdobe = ZfComputePixelColor(kRedY, kRedCb, kRedCr, Plain(ZF_COLORSPACE_ADOBE_RGB, ZF_COLORSPACE_SRGB));
    EXPECT_NEAR(toAdobe.r / 65535.0, 219 / 255.0, 0.01);
    EXPECT_LT(toAdobe.g, 3000);
    EXPECT_EQ(toAdobe.b, 0);
    EXPECT_EQ(toAdobe.y, kRedY) << "the luminance is not moved";

    // Adobe RGB red seen in sRGB lies outside sRGB: R clips at the top.
    const zfPixelColor toSrgb = ZfComputePixelColor(kRedY, kRedCb, kRedCr, Plain(ZF_COLORSPACE_SRGB, ZF_COLORSPACE_ADOBE_RGB));
    EXPECT_EQ(toSrgb.r, 65535);
    EXPECT_EQ(toSrgb.b, 0);

    // Middle grey stays grey and keeps about its lightness either way.
    for (int working : {ZF_COLORSPACE_SRGB, ZF_COLORSPACE_ADOBE_RGB}) {
        const int image = working == ZF_COLORSPACE_SRGB ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB;
        const zfPixelColor grey = ZfComputePixelColor(32768, 32768, 32768, Plain(working, image));
        EXPECT_LE(std::abs(int(grey.r) - int(grey.g)), 64);
        EXPECT_LE(std::abs(int(grey.b) - int(grey.g)), 64);
        EXPECT_NEAR(grey.g / 65535.0, 0.5, 0.02);
    }
}

} // namespace
