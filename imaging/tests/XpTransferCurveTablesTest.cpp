// Transfer-curve tables: spot values at the ends and at the joins of the
// linear and power parts, shape, and readiness during static initialisation.
#include "XpTransferCurveTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Read while this file's static objects are built: the tables must already
// be complete then.
struct EarlyReader {
    unsigned short adobeEncode1 = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kAdobeRgbEncode][1];
    unsigned short srgbEncodeTop = g_xpTransferCurveTables.m_tables[XpTransferCurveTables::kSrgbEncode][65535];
};
const EarlyReader g_early;

const auto& T = g_xpTransferCurveTables.m_tables;

} // namespace

TEST(XpTransferCurveTables, SpotValues) {
    struct Case {
        int table, index;
        unsigned short value;
    } cases[] = {
        {XpTransferCurveTables::kAdobeRgbDecode, 0, 0},
        {XpTransferCurveTables::kAdobeRgbDecode, 65535, 65535},
        {XpTransferCurveTables::kAdobeRgbEncode, 0, 0},
        {XpTransferCurveTables::kAdobeRgbEncode, 1, 423},
        {XpTransferCurveTables::kAdobeRgbEncode, 65535, 65535},
        {XpTransferCurveTables::kSrgbDecode, 0, 0},
        {XpTransferCurveTables::kSrgbDecode, 2650, 205},  // last linear entry
        {XpTransferCurveTables::kSrgbDecode, 2651, 205},  // first power entry
        {XpTransferCurveTables::kSrgbDecode, 65535, 65535},
        {XpTransferCurveTables::kSrgbEncode, 1, 12},      // truncated, not rounded
        {XpTransferCurveTables::kSrgbEncode, 205, 2648},  // last linear entry
        {XpTransferCurveTables::kSrgbEncode, 206, 2661},  // first power entry
        {XpTransferCurveTables::kSrgbEncode, 65535, 65534},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, T[c.table][c.index]) << "table " << c.table << " entry " << c.index;
    }
}

TEST(XpTransferCurveTables, CurvesRiseAndInvertEachOther) {
    for (int t = 0; t < XpTransferCurveTables::kTableCount; ++t) {
        for (int i = 1; i < XpTransferCurveTables::kEntryCount; ++i) {
            ASSERT_LE(T[t][i - 1], T[t][i]) << "table " << t << " falls at " << i;
        }
    }
    // Encoding after decoding gives the code value back, up to the steps of
    // the encoding curves, which are steep at the dark end.
    for (int i = 4096; i < 65536; i += 97) {
        int adobe = T[XpTransferCurveTables::kAdobeRgbEncode][T[XpTransferCurveTables::kAdobeRgbDecode][i]];
        int srgb = T[XpTransferCurveTables::kSrgbEncode][T[XpTransferCurveTables::kSrgbDecode][i]];
        double tolerance = 2.0 + 40000.0 / i;
        EXPECT_NEAR(i, adobe, tolerance) << i;
        EXPECT_NEAR(i, srgb, tolerance) << i;
    }
    // Mid grey against the published curves.
    EXPECT_NEAR(65535 * std::pow(0.5, 2.19921875), T[XpTransferCurveTables::kAdobeRgbDecode][32768], 1.5);
    EXPECT_NEAR(65535 * 0.21404, T[XpTransferCurveTables::kSrgbDecode][32768], 2);
}

TEST(XpTransferCurveTables, ReadyBeforeOtherStaticObjects) {
    EXPECT_EQ(423, g_early.adobeEncode1);
    EXPECT_EQ(65534, g_early.srgbEncodeTop);
}

TEST(XpTransferCurveTables, AnotherObjectHoldsTheSameTables) {
    XpTransferCurveTables* copy = new XpTransferCurveTables;
    for (int t = 0; t < XpTransferCurveTables::kTableCount; ++t) {
        for (int i = 0; i < XpTransferCurveTables::kEntryCount; ++i) {
            ASSERT_EQ(T[t][i], copy->m_tables[t][i]);
        }
    }
    delete copy;
}
