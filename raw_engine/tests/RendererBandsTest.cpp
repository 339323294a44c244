// Development in row bands on several threads writes the same bytes as one
// Render of the whole crop: random register images of both interpolation
// paths (camera-range and any stored value, with Apply), random 12-bit
// mosaics of odd and even sizes, whole mosaics and random crops.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "RandomRender.h"
#include "RenderBands.h"
#include "Renderer.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

namespace {


RenderOutputs OneCall(const RenderCase& c, uint32_t path) {
    const std::unique_ptr<Adjuster> a = MakeCaseAdjuster(c, path);
    RenderOutputs o = PrefilledOutputs(c);
    Parameter p = CaseRequest(c, a.get(), o);
    Renderer r;
    r.Render(&p);
    o.status = r.GetStatus();
    return o;
}

RenderOutputs InBands(const RenderCase& c, uint32_t path, int threads) {
    const std::unique_ptr<Adjuster> a = MakeCaseAdjuster(c, path);
    const Adjuster before(*a);
    RenderOutputs o = PrefilledOutputs(c);
    const Parameter p = CaseRequest(c, a.get(), o);
    o.status = RenderInBands(p, threads);
    // The caller's Adjuster is only read.
    EXPECT_EQ(std::vector<uint32_t>(a->m_pRegisters->Data(), a->m_pRegisters->Data() + AsicReg::kWords),
              std::vector<uint32_t>(before.m_pRegisters->Data(), before.m_pRegisters->Data() + AsicReg::kWords));
    return o;
}

// The registers, curves and settings of a random case over a taller 12-bit
// mosaic, so that eight threads get bands of their own.
RenderCase TallCase(RegisterRange range, uint32_t index, int32_t width, int32_t height, bool crop) {
    RenderCase c = MakeRenderCase(range, index);
    Rng rng(0xBA4D5ull + index);
    c.width = width;
    c.height = height;
    c.mosaic.resize(size_t(width) * size_t(height) * 2);
    for (size_t k = 0; k < c.mosaic.size(); k += 2) {
        const uint32_t s = rng.Bits(12);
        c.mosaic[k] = uint8_t(s >> 8);
        c.mosaic[k + 1] = uint8_t(s & 255);
    }
    if (crop) {
        c.left = int32_t(rng.Range(0, width / 3));
        c.right = int32_t(rng.Range(2 * width / 3, width - 1));
        c.top = int32_t(rng.Range(0, 21));
        c.bottom = int32_t(rng.Range(height - 21, height - 1));
    } else {
        c.left = c.top = 0;
        c.right = width - 1;
        c.bottom = height - 1;
    }
    return c;
}

struct BandCase {
    RegisterRange range;
    uint32_t index;
    int32_t width, height;
    bool crop;
};

const BandCase kCases[] = {
    {RegisterRange::Camera, 0, 40, 290, false},  // fully random camera image
    {RegisterRange::Camera, 2, 37, 331, true},   // busy gradient state, odd sizes
    {RegisterRange::Camera, 3, 41, 300, false},  // interpolating path state
    {RegisterRange::Camera, 6, 44, 327, true},   // toned busy state
    {RegisterRange::Stored, 1, 39, 295, false},  // any stored value, with Apply
    {RegisterRange::Stored, 2, 38, 326, true},   // any word any 32-bit value
};

}  // namespace

TEST(RendererBands, BandsOnOneTwoThreeAndEightThreadsWriteTheBytesOfOneCall) {
    for (const BandCase& bc : kCases) {
        const RenderCase c = TallCase(bc.range, bc.index, bc.width, bc.height, bc.crop);
        {
            // Every case is tall enough for eight bands of their own.
            RenderOutputs unused;
            const Parameter p = CaseRequest(c, nullptr, unused);
            int32_t left, top, right, bottom;
            ASSERT_TRUE(Renderer::DevelopedCrop(p, &left, &top, &right, &bottom));
            ASSERT_GE(bottom - top + 1, 8 * kMinBandRows) << "case " << bc.index;
        }
        for (uint32_t path : {0u, 1u}) {
            const RenderOutputs whole = OneCall(c, path);
            ASSERT_EQ(whole.status, Renderer::kStatusRan);
            for (int threads : {1, 2, 3, 8}) {
                const RenderOutputs bands = InBands(c, path, threads);
                const std::string what = "case " + std::to_string(bc.index) + " path " + std::to_string(path) +
                                         ", " + std::to_string(threads) + " threads";
                EXPECT_EQ(bands.status, Renderer::kStatusRan) << what;
                EXPECT_TRUE(bands.crcby == whole.crcby) << what;
                EXPECT_TRUE(bands.rgb == whole.rgb) << what;
            }
        }
    }
}

TEST(RendererBands, FailuresGiveTheRendererStatus) {
    RenderCase c = TallCase(RegisterRange::Camera, 3, 40, 100, false);
    RenderOutputs o = PrefilledOutputs(c);
    Parameter p = CaseRequest(c, nullptr, o);
    EXPECT_EQ(RenderInBands(p, 4), Renderer::kStatusNoAdjuster);
    const std::unique_ptr<Adjuster> a = MakeCaseAdjuster(c, 0);
    p.m_pAdjuster = a.get();
    p.m_pRawData = nullptr;
    EXPECT_EQ(RenderInBands(p, 4), Renderer::kStatusNoRawData);
    p.m_pRawData = c.mosaic.data();
    p.m_width = 12;  // too narrow to develop
    EXPECT_EQ(RenderInBands(p, 4), Renderer::kStatusNoRawData);
}
