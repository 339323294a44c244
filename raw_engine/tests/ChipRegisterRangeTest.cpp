// Development over every register value a file can carry: the values the
// camera writes develop exactly as recorded before the stages were made
// safe for the rest, and any stored value (16-bit words, 32-bit signed and
// cross-mode words, any preset triplet through Apply) develops on both
// interpolation paths with a defined result. The second test is meant for
// the sanitizer build, where any overflow or bad shift aborts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RandomRender.h"
#include "Renderer.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

namespace {

struct RecordedHashes {
    uint64_t camgiptop, c1top;
};

const RecordedHashes kCameraRange[] = {
#include "data/CameraRangeRenderHashes.inc"
};
constexpr uint32_t kCameraRangeCases = sizeof(kCameraRange) / sizeof(kCameraRange[0]);
constexpr uint32_t kStoredRangeCases = 500;

}  // namespace

TEST(ChipRegisterRange, CameraRangeImagesDevelopAsRecorded) {
    ASSERT_EQ(kCameraRangeCases, 200u);
    std::string changed;
    for (uint32_t i = 0; i < kCameraRangeCases; ++i) {
        const RenderCase c = MakeRenderCase(RegisterRange::Camera, i);
        if (RenderHash(c, 0) != kCameraRange[i].camgiptop) changed += " " + std::to_string(i) + "/camgiptop";
        if (RenderHash(c, 1) != kCameraRange[i].c1top) changed += " " + std::to_string(i) + "/c1top";
    }
    EXPECT_EQ(changed, "") << "cases whose output bytes changed";
}

TEST(ChipRegisterRange, StoredRangeImagesDevelopOnBothPaths) {
    for (uint32_t i = 0; i < kStoredRangeCases; ++i) {
        const RenderCase c = MakeRenderCase(RegisterRange::Stored, i);
        // A path selector of any value; 0 is the other path.
        const uint32_t c1 = c.registers[152] != 0 ? c.registers[152] : 1;
        int32_t status[2] = {-1, -1};
        const uint64_t gradient = RenderHash(c, 0, &status[0]);
        const uint64_t interpolating = RenderHash(c, c1, &status[1]);
        ASSERT_EQ(status[0], Renderer::kStatusRan) << "case " << i;
        ASSERT_EQ(status[1], Renderer::kStatusRan) << "case " << i;
        // Each rendering is a pure function of its case.
        if (i % 50 == 0) {
            EXPECT_EQ(RenderHash(c, 0), gradient) << "case " << i;
            EXPECT_EQ(RenderHash(c, c1), interpolating) << "case " << i;
        }
    }
}
