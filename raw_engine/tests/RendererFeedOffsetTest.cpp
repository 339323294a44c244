// The Renderer's feed offsets over the whole int32 range: the first feed
// position is the window's corner less the offsets, every read outside the
// mosaic gives 0, and the wrap at the window's edge returns inside it. So an
// extreme offset develops exactly as a small one whose first position lies
// on the same side of the mosaic with the same photosite phase.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "Adjuster.h"
#include "ChipFixtures.h"
#include "Renderer.h"

using namespace voxa_tavik;

namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
// With the whole mosaic as crop the feed window starts at column 0, row 0.
constexpr int64_t kFeedX0 = 0;
constexpr int64_t kFeedY0 = 0;
// Further than the feed travels in one rendering of the mosaic above.
constexpr int64_t kBeyondTravel = int64_t(1) << 20;

std::vector<uint8_t> SceneMosaic() {
    std::vector<uint8_t> m(size_t(kWidth) * size_t(kHeight) * 2);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t v = (300 + 41 * x + 29 * y + (x > kWidth / 2 ? 900 : 0) + ((x ^ y) & 1) * 350) & 4095;
            m[(size_t(y) * size_t(kWidth) + size_t(x)) * 2] = uint8_t(v >> 8);
            m[(size_t(y) * size_t(kWidth) + size_t(x)) * 2 + 1] = uint8_t(v & 255);
        }
    return m;
}

struct Developed {
    int32_t status;
    std::vector<uint16_t> crcby;
    std::vector<uint8_t> rgb;
};

Developed Develop(const std::vector<uint8_t>& mosaic, int32_t offsetX, int32_t offsetY, bool c1) {
    testfix::NeutralOptions o;
    o.c1Path = c1;
    const std::vector<uint16_t> curves = testfix::IdentityCurves();
    Adjuster adjuster(curves.data(), testfix::NeutralRegisters(o), 0, 2, 0);
    Developed d;
    d.crcby.assign(size_t(kWidth) * size_t(kHeight) * 3, 0xABCD);
    d.rgb.assign(size_t(kWidth) * size_t(kHeight) * 3, 0xAB);
    Parameter p;
    p.m_pAdjuster = &adjuster;
    p.m_pRawData = mosaic.data();
    p.m_width = kWidth;
    p.m_height = kHeight;
    p.m_right = kWidth - 1;
    p.m_bottom = kHeight - 1;
    p.m_offsetX = offsetX;
    p.m_offsetY = offsetY;
    p.m_pCrCbY = d.crcby.data();
    p.m_pRGB = d.rgb.data();
    Renderer r;
    r.Render(&p);
    d.status = r.GetStatus();
    return d;
}

// A small offset whose first feed position lies where `offset`'s does, with
// the same parity: past the mosaic's far edge (one read outside, then the
// wrap) or so far before it that no read of the rendering reaches it. An
// offset that is small already stands for itself.
int32_t SmallEquivalent(int32_t offset, int64_t start, int64_t size) {
    const int64_t first = start - offset;
    if (first >= -kBeyondTravel && first < size) return offset;
    const int64_t parity = first & 1;
    const int64_t stand = first >= size ? size + ((size ^ parity) & 1) : -kBeyondTravel + parity;
    return int32_t(start - stand);
}

}  // namespace

TEST(RendererFeedOffsets, ExtremeOffsetsReadZeroOnlyOutsideTheMosaic) {
    const std::vector<uint8_t> mosaic = SceneMosaic();
    const std::vector<uint8_t> dark(mosaic.size(), 0);
    struct Case {
        int32_t x, y;
    };
    const Case cases[] = {
        {INT_MIN, 0}, {0, INT_MIN}, {INT_MIN, INT_MIN}, {INT_MIN + 1, 0}, {0, INT_MIN + 1},
        {INT_MAX, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {-kWidth, 3},
    };
    for (bool c1 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "offsets " << c.x << ", " << c.y << (c1 ? ", c1top" : ", camgiptop"));
            const int32_t ex = SmallEquivalent(c.x, kFeedX0, kWidth);
            const int32_t ey = SmallEquivalent(c.y, kFeedY0, kHeight);
            const Developed extreme = Develop(mosaic, c.x, c.y, c1);
            const Developed small = Develop(mosaic, ex, ey, c1);
            ASSERT_EQ(extreme.status, Renderer::kStatusRan);
            EXPECT_EQ(extreme.crcby, small.crcby);
            EXPECT_EQ(extreme.rgb, small.rgb);
            // A start past the far edge costs one row or one sample: the
            // picture still comes from the mosaic, not from zeros alone.
            const bool reachesMosaic = int64_t(kFeedX0) - c.x >= 0 && int64_t(kFeedY0) - c.y >= 0;
            if (reachesMosaic) {
                EXPECT_NE(extreme.crcby, Develop(dark, c.x, c.y, c1).crcby);
            }
        }
    }
}
