// The patterned raw fixture (WjxPlan::Pattern) at the camera's full size, as
// the reader gives it and the Renderer develops it with the file's own
// settings: a bright left half and a dark right half, both far from either
// end of the output range, and an exposure change moves both the way it
// says. The end-to-end tests rely on this picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "RawStatus.h"
#include "Renderer.h"
#include "WJX.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;

namespace {

constexpr int kFullWidth = 3360;
constexpr int kFullHeight = 2460;

// Mean developed Y (0..1) of a 64 x 32 window in the middle of each half,
// developed into `crcby` (a full-size output buffer).
struct Halves {
    double left = 0, right = 0;
};

Halves Develop(const std::vector<uint8_t>& mosaic, const Adjuster& settings, std::vector<uint16_t>& crcby) {
    Halves out;
    for (int half = 0; half < 2; ++half) {
        Adjuster adjuster(settings);  // Render writes the register image
        Parameter p;
        p.m_pAdjuster = &adjuster;
        p.m_pRawData = mosaic.data();
        p.m_width = kFullWidth;
        p.m_height = kFullHeight;
        p.m_left = (half == 0 ? kFullWidth / 4 : 3 * kFullWidth / 4) - 32;
        p.m_right = p.m_left + 63;
        p.m_top = kFullHeight / 2 - 16;
        p.m_bottom = p.m_top + 31;
        p.m_pCrCbY = crcby.data();
        Renderer r;
        r.Render(&p);
        EXPECT_EQ(r.GetStatus(), Renderer::kStatusRan);
        double sum = 0;
        for (int y = p.m_top; y <= p.m_bottom; ++y)
            for (int x = p.m_left; x <= p.m_right; ++x) sum += crcby[(size_t(y) * kFullWidth + size_t(x)) * 3 + 2];
        (half == 0 ? out.left : out.right) = sum / (64.0 * 32.0) / 65535.0;
    }
    return out;
}

} // namespace

TEST(PatternFixture, FullSizeDevelopsABrightLeftAndADarkRightHalfWithRoomForExposure) {
    xptest::TempDir dir;
    rawtest::WjxPlan plan = rawtest::WjxPlan::Pattern();
    plan.width = kFullWidth;
    plan.height = kFullHeight;
    const std::string path = dir.file("pattern.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    WJX wjx;
    ASSERT_EQ(wjx.Open(path.c_str()), kRawOk);
    ASSERT_EQ(wjx.GetWidth(), kFullWidth);
    std::vector<uint8_t> mosaic(static_cast<size_t>(wjx.GetRawDataSize()));
    ASSERT_EQ(wjx.ReadRawData(mosaic.data()), kRawOk);
    ASSERT_NE(wjx.GetCurrentAdjuster(), nullptr);
    Adjuster settings(*wjx.GetCurrentAdjuster());
    ASSERT_EQ(settings.m_exposure, 0.0f);

    std::vector<uint16_t> crcby(size_t(kFullWidth) * size_t(kFullHeight) * 3, 0);
    settings.Apply();
    const Halves asShot = Develop(mosaic, settings, crcby);
    EXPECT_GT(asShot.left, 2.5 * asShot.right);
    EXPECT_LT(asShot.left, 0.5);
    EXPECT_GT(asShot.right, 0.05);

    // The exposure slider stores half its stops (two stops at its ends).
    // Each half moves by its factor of two per stop, or ends near white
    // where that factor would take it beyond.
    struct Case {
        float stops;
        double low, high;  // range of a half's value over its value as shot
    } const cases[] = {{2, 3.3, 4.4}, {1, 1.7, 2.2}, {-1, 0.45, 0.6}, {-2, 0.2, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stops);
        settings.m_exposure = c.stops / 2;
        settings.Apply();
        const Halves h = Develop(mosaic, settings, crcby);
        const double values[2][2] = {{h.left, asShot.left}, {h.right, asShot.right}};
        for (const auto& v : values) {
            if (v[1] * c.high < 1.0) {
                EXPECT_GT(v[0] / v[1], c.low) << v[0];
                EXPECT_LT(v[0] / v[1], c.high) << v[0];
            } else {
                EXPECT_GT(v[0], 0.9);
            }
        }
        EXPECT_GT(h.left, h.right);
    }
}
