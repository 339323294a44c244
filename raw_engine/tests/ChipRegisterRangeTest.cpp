// Development over the register values the camera writes: the output bytes
// stay as recorded in the fixture.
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
