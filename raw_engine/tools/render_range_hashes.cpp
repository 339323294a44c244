// render_range_hashes: prints the hashes of the camera-range development
// cases (tests/support/RandomRender.h) as the fixture the register-range
// test compares against: one line per case, the camgiptop and the c1top
// hash.
//
//   render_range_hashes [COUNT] > raw_engine/tests/data/CameraRangeRenderHashes.inc
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "RandomRender.h"

int main(int argc, char** argv) {
    using namespace voxa_tavik::testfix;
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200;
    if (count <= 0) {
        std::fprintf(stderr, "usage: render_range_hashes [COUNT]\n");
        return 2;
    }
    std::printf("// Made by raw_engine/tools/render_range_hashes %ld: per case, the\n"
                "// camgiptop and the c1top hash.\n",
                count);
    for (long i = 0; i < count; ++i) {
        const RenderCase c = MakeRenderCase(RegisterRange::Camera, uint32_t(i));
        std::printf("{0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n", RenderHash(c, 0), RenderHash(c, 1));
    }
    return 0;
}
