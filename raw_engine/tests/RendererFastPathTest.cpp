// The Renderer's run forms of the chip stages against the reference model
// (the clocked stages, one clock per photosite): the same bytes in both
// outputs, everywhere in the buffers, for random register images of both
// interpolation paths within the camera's field widths and over every stored
// value, for every effect and white-balance mode through Apply, with noise
// reduction and sharpening switched on and off, on random 12-bit mosaics of
// odd and even sizes, whole and cropped, up to the widest line.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "RandomRender.h"
#include "ReferenceRender.h"
#include "Renderer.h"

using namespace voxa_tavik;
using namespace voxa_tavik::testfix;

namespace {


// "" when the Renderer and the reference model write the same bytes, else
// where they first differ.
std::string Compare(const RenderCase& c, uint32_t path) {
    RenderOutputs fast = PrefilledOutputs(c), reference = PrefilledOutputs(c);
    {
        const std::unique_ptr<Adjuster> a = MakeCaseAdjuster(c, path);
        Parameter p = CaseRequest(c, a.get(), fast);
        Renderer r;
        r.Render(&p);
        fast.status = r.GetStatus();
    }
    {
        const std::unique_ptr<Adjuster> a = MakeCaseAdjuster(c, path);
        reference.status = ReferenceRender(CaseRequest(c, a.get(), reference));
    }
    if (fast.status != reference.status)
        return "status " + std::to_string(fast.status) + " vs " + std::to_string(reference.status);
    for (size_t k = 0; k < fast.crcby.size(); ++k)
        if (fast.crcby[k] != reference.crcby[k])
            return "CrCbY value " + std::to_string(k) + ": " + std::to_string(fast.crcby[k]) + " vs " +
                   std::to_string(reference.crcby[k]);
    for (size_t k = 0; k < fast.rgb.size(); ++k)
        if (fast.rgb[k] != reference.rgb[k])
            return "RGB byte " + std::to_string(k) + ": " + std::to_string(fast.rgb[k]) + " vs " +
                   std::to_string(reference.rgb[k]);
    return "";
}

// Both paths; the c1top path with the case's own non-zero selector when it
// has one.
void ExpectBothPaths(const RenderCase& c, const std::string& what) {
    EXPECT_EQ(Compare(c, 0), "") << what << ", camgiptop path";
    EXPECT_EQ(Compare(c, c.registers[152] != 0 ? c.registers[152] : 1), "") << what << ", c1top path";
}

// A random 12-bit mosaic of the given size over the case's registers.
void Remosaic(RenderCase& c, int32_t width, int32_t height, uint64_t seed) {
    Rng rng(seed);
    c.width = width;
    c.height = height;
    c.mosaic.resize(size_t(width) * size_t(height) * 2);
    for (size_t k = 0; k < c.mosaic.size(); k += 2) {
        const uint32_t s = rng.Bits(12);
        c.mosaic[k] = uint8_t(s >> 8);
        c.mosaic[k + 1] = uint8_t(s & 255);
    }
    c.left = c.top = 0;
    c.right = width - 1;
    c.bottom = height - 1;
}

}  // namespace

TEST(RendererFastPath, RandomRegisterImagesDevelopAsTheReferenceModel) {
    // 100 within the camera's fields and 100 over every stored value (every
    // other one through Apply with random settings), on their own random
    // mosaics of 24..48 x 20..36 and crops.
    for (uint32_t i = 0; i < 100; ++i) {
        ExpectBothPaths(MakeRenderCase(RegisterRange::Camera, i), "camera case " + std::to_string(i));
        ExpectBothPaths(MakeRenderCase(RegisterRange::Stored, i), "stored case " + std::to_string(i));
    }
}

TEST(RendererFastPath, EveryEffectAndWhiteBalanceModeDevelopsAsTheReferenceModel) {
    for (int32_t effect = 0; effect <= 7; ++effect)
        for (int32_t balance = 0; balance <= 13; ++balance) {
            RenderCase c = MakeRenderCase(RegisterRange::Camera, uint32_t(4 * effect + balance) % 8 + 1);
            c.settings = ApplySettings();
            c.settings.apply = true;
            c.settings.effectMode = effect;
            c.settings.whiteBalanceMode = balance;
            Rng rng(uint64_t(effect) * 16 + uint64_t(balance));
            for (float& v : c.settings.sliders) v = float(rng.Range(-1000, 1000)) / 1000.0f;
            for (auto& t : c.settings.presets)
                for (int32_t& g : t) g = int32_t(rng.Range(128, 1024));
            ExpectBothPaths(c, "effect " + std::to_string(effect) + ", white balance " + std::to_string(balance));
        }
}

TEST(RendererFastPath, NoiseReductionAndSharpeningOnAndOff) {
    struct Switches {
        uint32_t noiseReduction;  // register 312
        uint32_t detail;          // register 386: camgiptop's detail
        uint32_t apertureOff;     // register 174: no aperture added to the luma
        uint32_t popAperture;     // register 530: the post-processor's aperture gain
    };
    const Switches kSwitches[] = {
        {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 40}, {1, 1, 0, 40}, {1, 1, 1, 0},
    };
    for (uint32_t i = 0; i < 8; ++i)
        for (const Switches& s : kSwitches) {
            RenderCase c = MakeRenderCase(RegisterRange::Camera, 4 * i + 2);  // busy states
            c.registers[312] = s.noiseReduction;
            c.registers[386] = s.detail;
            c.registers[174] = s.apertureOff;
            c.registers[530] = s.popAperture;
            ExpectBothPaths(c, "case " + std::to_string(4 * i + 2) + " switches " +
                                   std::to_string(s.noiseReduction) + std::to_string(s.detail) +
                                   std::to_string(s.apertureOff) + std::to_string(s.popAperture));
        }
}

TEST(RendererFastPath, OddEvenAndWideMosaicsDevelopAsTheReferenceModel) {
    // Feed lines longer than the warm-up's run length, the widest line the
    // Renderer takes, odd and even sizes.
    struct Size {
        int32_t width, height;
    };
    const Size kSizes[] = {{18, 10}, {19, 11}, {63, 40}, {64, 41}, {1501, 20}, {2048, 21}, {4016, 18}};
    uint32_t index = 0;
    for (const Size& size : kSizes) {
        RenderCase c = MakeRenderCase(index % 2 ? RegisterRange::Stored : RegisterRange::Camera, index);
        Remosaic(c, size.width, size.height, 0x51DEull + index);
        ExpectBothPaths(c, std::to_string(size.width) + " x " + std::to_string(size.height));
        ++index;
    }
}

TEST(RendererFastPath, CropsClampedOntoOddLeftAndEvenRightColumns) {
    // On an odd width the margins clamp the crop's left edge onto an odd
    // column (width - 10) and its right edge onto an even one (width - 9),
    // so a row starts on the second pixel of a column pair and ends on the
    // first of one.
    struct Crop {
        int32_t width, left, right;
    };
    const Crop kCrops[] = {{19, 10, 18}, {19, 0, 18}, {19, 10, 9}, {25, 16, 24}, {41, 2, 40}};
    uint32_t index = 0;
    for (const Crop& crop : kCrops) {
        RenderCase c = MakeRenderCase(index % 2 ? RegisterRange::Stored : RegisterRange::Camera, 40 + index);
        Remosaic(c, crop.width, 14, 0x0DDull + index);
        c.left = crop.left;
        c.right = crop.right;
        ExpectBothPaths(c, "width " + std::to_string(crop.width) + ", columns " + std::to_string(crop.left) +
                               ".." + std::to_string(crop.right));
        ++index;
    }
}
