// Colour matching: identity and Adobe RGB to sRGB against the analytic
// matrix-and-curve result, intents that change the colour world, rectangles,
// and every way matching must refuse without touching a pixel.
#include "XpCmmManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "IccFixtures.h"
#include "XpTestSupport.h"

namespace {

// 3x3 matrices for the analytic reference.
struct M3 {
    // Row first, then column. In the colour matrices a column is one primary and a row is X, Y or
    // Z.
    double m[3][3];
};

// Divides the transposed cofactors by the determinant. There is no test for zero, so the matrix
// must be invertible, which holds for primaries that do not lie on one line.
M3 Inverse(const M3& a) {
    const double(*m)[3] = a.m;
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    M3 r;
    // The order of the products already carries the cofactor's sign, so no separate sign change
    // follows.
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// in and out must be different arrays: out[0] is written before the later rows read in[0].
void Apply(const M3& a, const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = a.m[i][0] * in[0] + a.m[i][1] * in[1] + a.m[i][2] * in[2];
}

// RGB to XYZ from the primaries' and the white's chromaticities.
M3 RgbToXyz(const double xy[3][2], double wx, double wy) {
    M3 p;
    // Each column is a primary scaled to Y = 1. For red at (0.64, 0.33) that is X = 0.64 / 0.33 =
    // 1.939 and Z = 0.03 / 0.33 = 0.091.
    for (int c = 0; c < 3; ++c) {
        p.m[0][c] = xy[c][0] / xy[c][1];
        p.m[1][c] = 1.0;
        p.m[2][c] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    double white[3] = {wx / wy, 1.0, (1 - wx - wy) / wy}, s[3];
    // Solves for the amount of each primary that together gives the white point. Once the columns
    // are scaled by it, RGB (1, 1, 1) maps exactly to white.
    Apply(Inverse(p), white, s);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) p.m[r][c] *= s[c];
    return p;
}

// Adobe RGB (1998) code values to sRGB code values, both with a D65 white.
void AnalyticAdobeToSrgb(const unsigned char in[3], int out[3]) {
    const double adobe[3][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
    const double srgb[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    // Both spaces use the same white, so the two matrices can be chained without any chromatic
    // adaptation between them.
    M3 toXyz = RgbToXyz(adobe, 0.3127, 0.3290);
    M3 fromXyz = Inverse(RgbToXyz(srgb, 0.3127, 0.3290));
    double lin[3], xyz[3], s[3];
    // Adobe RGB's curve is a plain power of 563/256, about 2.199. Code value 128 becomes 0.502 and
    // then 0.2196 in linear light.
    for (int c = 0; c < 3; ++c) lin[c] = std::pow(in[c] / 255.0, 563.0 / 256.0);
    Apply(toXyz, lin, xyz);
    Apply(fromXyz, xyz, s);
    for (int c = 0; c < 3; ++c) {
        // Adobe green lies outside sRGB and gives a red of about -0.4. Clamping turns this into 0,
        // as an 8-bit result must be.
        double v = std::min(1.0, std::max(0.0, s[c]));
        // The sRGB curve, linear near black and a power above it. The grey from before, 0.2196,
        // becomes 0.506, so Adobe 128 is expected as sRGB 129.
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        out[c] = static_cast<int>(std::lround(v * 255.0));
    }
}

class XpCmmManagerTest : public ::testing::Test {
protected:
    // Writes the profiles anew for each test. A failed assertion here keeps the test body from
    // running, so no test works with a missing profile.
    void SetUp() override {
        m_srgb = m_dir.file("srgb.icc");
        m_adobe = m_dir.file("adobe.icc");
        m_adobeInput = m_dir.file("adobe-input.icc");
        ASSERT_TRUE(iccfix::Save(m_srgb, iccfix::SrgbV2()));
        ASSERT_TRUE(iccfix::Save(m_adobe, iccfix::AdobeCompatibleV2()));
        // The same profile marked as an input device ("scnr"). Only the intent test uses it.
        ASSERT_TRUE(iccfix::Save(m_adobeInput, iccfix::WithDeviceClass(iccfix::AdobeCompatibleV2(), "scnr")));
    }

    // A pixmap filled with a pattern that differs in every byte position.
    static void Fill(XpPixmapBase* p, int width, int height) {
        // An assertion in a helper leaves only the helper, not the test that called it.
        ASSERT_EQ(0, p->Create(width, height));
        unsigned char* b = p->GetBuffer();
        // Alpha bytes get varied values too, so a match that changes or resets alpha is noticed.
        for (int i = 0; i < p->GetBufferSize(); ++i) b[i] = static_cast<unsigned char>((i * 29 + i / 7) & 0xFF);
    }

    // Returns a copy, so a snapshot taken before a match is not altered by it.
    static std::vector<unsigned char> Pixels(const XpPixmapBase& p) {
        return std::vector<unsigned char>(p.GetBuffer(), p.GetBuffer() + p.GetBufferSize());
    }

    // Matches one RGBA pixel with the manager; returns R, G, B.
    static std::vector<int> MatchOne(XpCmmManager& cmm, unsigned char r, unsigned char g, unsigned char b) {
        XpPixmapRGBA8 p;
        // The function returns a value, so it can use only the checks that carry on after a
        // failure.
        EXPECT_EQ(0, p.Create(1, 1));
        unsigned char* px = p.GetBuffer();
        // The alpha value is a marker that must come back unchanged. The values are returned as
        // int, so a failed test prints numbers and not characters.
        px[0] = r, px[1] = g, px[2] = b, px[3] = 0x5A;
        EXPECT_EQ(0, cmm.MatchPixmap(&p));
        EXPECT_EQ(0x5A, px[3]);
        return {px[0], px[1], px[2]};
    }

    xptest::TempDir m_dir;
    std::string m_srgb, m_adobe, m_adobeInput;
};

} // namespace

TEST_F(XpCmmManagerTest, SrgbToSrgbKeepsPixelsAndAlpha) {
    XpCmmManager cmm;
    cmm.SetProfiles(m_srgb.c_str(), m_srgb.c_str());
    XpPixmapRGBA8 p;
    Fill(&p, 37, 11);
    std::vector<unsigned char> before = Pixels(p);
    ASSERT_EQ(0, cmm.MatchPixmap(&p));
    std::vector<unsigned char> after = Pixels(p);
    for (size_t i = 0; i < before.size(); ++i) {
        // Every fourth byte is alpha and must be exact. The colour bytes may differ by one, since
        // even an identity conversion rounds on its way through the curves.
        if (i % 4 == 3) {
            ASSERT_EQ(before[i], after[i]) << "alpha at " << i;
        } else {
            ASSERT_NEAR(before[i], after[i], 1) << "byte " << i;
        }
    }
}

TEST_F(XpCmmManagerTest, AdobeToSrgbFollowsTheMatrixAndCurves) {
    XpCmmManager cmm;
    cmm.SetProfiles(m_adobe.c_str(), m_srgb.c_str());
    // Covers the corners, white, black, a grey and mixed colours. The pure primaries test the
    // clamping, and the mixed ones test the matrix and the curves together. Two steps of
    // difference are allowed for the engine's rounding.
    const unsigned char colours[][3] = {{255, 0, 0},     {0, 255, 0},     {0, 0, 255},   {255, 255, 255},
                                        {128, 128, 128}, {0, 0, 0},       {200, 120, 60}, {90, 160, 200},
                                        {128, 100, 90},  {240, 230, 200}};
    for (const auto& c : colours) {
        int expected[3];
        AnalyticAdobeToSrgb(c, expected);
        std::vector<int> got = MatchOne(cmm, c[0], c[1], c[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(expected[k], got[k], 2)
                << "colour " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << " channel " << k;
        }
    }
}

TEST_F(XpCmmManagerTest, IntentChangesRebuildTheWorld) {
    // Source white D65 (as the engine sees it), destination white D50.
    std::vector<unsigned char> fileBefore = xptest::ReadFile(m_adobeInput);
    XpCmmManager cmm;
    // A new manager starts with intent 0, which is perceptual in the ICC numbering; 1 is relative
    // and 3 is absolute colorimetric.
    EXPECT_EQ(0, cmm.GetRenderingIntent());
    cmm.SetProfiles(m_adobeInput.c_str(), m_srgb.c_str());
    EXPECT_EQ((std::vector<int>{255, 255, 255}), MatchOne(cmm, 255, 255, 255));
    // Absolute colorimetric keeps the D65 white, which is bluish against D50.
    cmm.SetRenderingIntent(3);
    // No profile is set again after the intent changed, so a different result here proves that the
    // change alone rebuilt the colour world.
    std::vector<int> absolute = MatchOne(cmm, 255, 255, 255);
    EXPECT_LT(absolute[0], 245);
    EXPECT_EQ(255, absolute[2]);
    // Relative colorimetric maps white to white again.
    cmm.SetRenderingIntent(1);
    EXPECT_EQ((std::vector<int>{255, 255, 255}), MatchOne(cmm, 255, 255, 255));
    // Going back to 3 must give exactly the earlier pixel, so nothing of the intents used in
    // between may remain.
    cmm.SetRenderingIntent(3);
    EXPECT_EQ(absolute, MatchOne(cmm, 255, 255, 255));
    // Values outside 0..3 are ignored.
    for (int bad : {7, -1, 4}) {
        // The values -1 and 4 lie just outside the range. The intent in force is 3, so both a
        // reset to 0 and a clamp of -1 to 0 would show.
        cmm.SetRenderingIntent(bad);
        EXPECT_EQ(3, cmm.GetRenderingIntent());
        EXPECT_EQ(absolute, MatchOne(cmm, 255, 255, 255));
    }
    // The intent lives in the open profile's header only.
    EXPECT_EQ(fileBefore, xptest::ReadFile(m_adobeInput));

    // An intent set before the profiles reaches the source when it opens.
    XpCmmManager early;
    early.SetRenderingIntent(3);
    early.SetProfiles(m_adobeInput.c_str(), m_srgb.c_str());
    EXPECT_EQ(absolute, MatchOne(early, 255, 255, 255));
    // And a new source takes the current intent too.
    early.SetRenderingIntent(1);
    early.SetSourceProfile(m_adobeInput.c_str());
    EXPECT_EQ((std::vector<int>{255, 255, 255}), MatchOne(early, 255, 255, 255));
    // A new destination keeps the source's intent.
    early.SetRenderingIntent(3);
    early.SetDestinationProfile(m_srgb.c_str());
    EXPECT_EQ(absolute, MatchOne(early, 255, 255, 255));
}

TEST_F(XpCmmManagerTest, MatchRectChangesOnlyItsRectangle) {
    XpCmmManager cmm;
    cmm.SetProfiles(m_adobe.c_str(), m_srgb.c_str());
    XpPixmapRGBA8 whole, part;
    // Fill always writes the same pattern for the same size, so whole, once matched, supplies the
    // expected bytes for the inside of part.
    Fill(&whole, 100, 9);
    Fill(&part, 100, 9);
    std::vector<unsigned char> original = Pixels(part);
    ASSERT_EQ(0, cmm.MatchPixmap(&whole));
    const int left = 10, top = 2, width = 30, height = 5;
    ASSERT_EQ(0, cmm.MatchRect(&part, left, top, width, height));
    std::vector<unsigned char> converted = Pixels(whole), got = Pixels(part);
    int changed = 0;
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The right and bottom edges are exclusive: columns 10 to 39 and rows 2 to 6 are
            // inside.
            bool inside = x >= left && x < left + width && y >= top && y < top + height;
            for (int k = 0; k < 4; ++k) {
                // Rows are 400 bytes with no padding. The first pixel inside, x 10 and y 2, starts
                // at byte (200 + 10) * 4 = 840.
                size_t i = static_cast<size_t>((y * 100 + x) * 4 + k);
                const std::vector<unsigned char>& want = inside ? converted : original;
                ASSERT_EQ(want[i], got[i]) << "x " << x << " y " << y << " byte " << k;
                if (inside && original[i] != got[i]) ++changed;
            }
        }
    }
    // Guards against a match that does nothing. The rectangle has 150 pixels, so 450 colour bytes
    // could change.
    EXPECT_GT(changed, 100);
    // An empty rectangle on the edge is no error.
    EXPECT_EQ(0, cmm.MatchRect(&part, 100, 9, 0, 0));
}

TEST_F(XpCmmManagerTest, NoColourWorldMeansNotConverted) {
    std::string longPath = m_dir.path() + "/" + std::string(300, 'p') + ".icc";
    std::string exactly256 = m_dir.path() + "/";
    // Fills up the path, folder included, to 256 bytes. The folder's own path must be shorter than
    // that, or the subtraction would wrap round to a huge count.
    exactly256 += std::string(256 - exactly256.size(), 'q');
    ASSERT_EQ(256u, exactly256.size());
    std::string junk = m_dir.file("junk.icc");
    // 200 bytes is more than the 128-byte ICC header, so the file is refused for its contents and
    // not merely for being too short.
    ASSERT_TRUE(iccfix::Save(junk, iccfix::Bytes(200, 0x20)));

    struct Case {
        const char* guards;
        // An empty path means that the setter is not called at all, so that side of the manager
        // stays as constructed.
        std::string source, destination;
    } cases[] = {
        {"no profiles", "", ""},
        {"source only", m_srgb, ""},
        {"destination only", "", m_srgb},
        {"missing file", m_srgb, m_dir.file("absent.icc")},
        {"file that is no profile", junk, m_srgb},
        {"path longer than the location holds", longPath, m_srgb},
        {"path of exactly 256 bytes", m_srgb, exactly256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        // Each case gets its own manager, so no profile opened by an earlier case can help a later
        // one.
        XpCmmManager cmm;
        if (!c.source.empty()) cmm.SetSourceProfile(c.source.c_str());
        if (!c.destination.empty()) cmm.SetDestinationProfile(c.destination.c_str());
        XpPixmapRGBA8 p;
        Fill(&p, 4, 4);
        std::vector<unsigned char> before = Pixels(p);
        EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchPixmap(&p));
        EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchRect(&p, 0, 0, 2, 2));
        EXPECT_EQ(before, Pixels(p));
    }

    // A refused path closes the profile that was open before.
    XpCmmManager cmm;
    // First shows that matching works, so the refusal below can only come from the new
    // destination.
    cmm.SetProfiles(m_srgb.c_str(), m_srgb.c_str());
    XpPixmapRGBA8 p;
    Fill(&p, 4, 4);
    ASSERT_EQ(0, cmm.MatchPixmap(&p));
    // If the old destination stayed open, the next match would succeed with a profile the caller
    // no longer asked for.
    cmm.SetDestinationProfile(longPath.c_str());
    EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchPixmap(&p));
    // Only the destination is set again, so the success that follows also shows that the source
    // stayed open.
    cmm.SetDestinationProfile(m_srgb.c_str());
    EXPECT_EQ(0, cmm.MatchPixmap(&p));
}

TEST_F(XpCmmManagerTest, RefusesPixmapsAndRectanglesItCannotMatch) {
    XpCmmManager cmm;
    cmm.SetProfiles(m_adobe.c_str(), m_srgb.c_str());
    XpPixmapRGBA8 p;
    Fill(&p, 20, 10);
    std::vector<unsigned char> before = Pixels(p);
    // Rectangles for a pixmap of 20 by 10. In {19, 0, 2, 1} the right edge is 21, one too far.
    // With INT_MAX as width, left + width would overflow an int, so the limits have to be checked
    // without that sum.
    struct Case {
        int left, top, width, height;
    } outside[] = {
        {-1, 0, 2, 2},  {0, -1, 2, 2}, {0, 0, -1, 2},     {0, 0, 2, -1},  {19, 0, 2, 1},
        {0, 9, 1, 2},   {0, 0, 21, 1}, {0, 0, 1, 11},     {20, 0, 1, 1},  {1, 1, INT_MAX, 1},
        {INT_MAX, 0, INT_MAX, 1}, {0, INT_MAX, 1, INT_MAX},
    };
    for (const Case& c : outside) {
        EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchRect(&p, c.left, c.top, c.width, c.height))
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
    // Compared once after all the refused rectangles, since a single changed byte from any of them
    // would remain.
    EXPECT_EQ(before, Pixels(p));

    EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchPixmap(nullptr));
    EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchRect(nullptr, 0, 0, 1, 1));
    // Never given a size, so it has no pixels to match. That counts as an error, unlike the empty
    // rectangle in the test above.
    XpPixmapRGBA8 empty;
    EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchPixmap(&empty));
    // 24-bit pixels would be read as 32-bit ones past the buffer's end.
    XpPixmapBGR8 bgr;
    // 8 by 8 pixels take 192 bytes at 24 bits, but 256 would be read at 32 bits.
    Fill(&bgr, 8, 8);
    std::vector<unsigned char> bgrBefore = Pixels(bgr);
    EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchPixmap(&bgr));
    // Even a small rectangle in the corner is refused, so it is the pixel format that decides and
    // not the size of the area.
    EXPECT_EQ(XP_E_COLOR_MATCH, cmm.MatchRect(&bgr, 0, 0, 2, 2));
    EXPECT_EQ(bgrBefore, Pixels(bgr));
}
