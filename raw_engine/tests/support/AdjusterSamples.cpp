// Sample Adjusters for the Apply output comparison. The generator is
// splitmix64, and every float is built from integers by exact operations,
// so no library distribution or rounding mode can change a sample.
#include "AdjusterSamples.h"

#include <vector>

#include "AdjusterCurves.h"
#include "AsicReg.h"

using voxa_tavik::Adjuster;
using voxa_tavik::AsicReg;
using voxa_tavik::CameraCurve;
using voxa_tavik::kCurveBlockSize;
using voxa_tavik::kCurveTableSize;

namespace voxa_tavik_test {

namespace {

class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : m_state(seed) {}

    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi] (the tiny modulo bias does not matter here).
    int64_t Range(int64_t lo, int64_t hi)
    {
        return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }

    bool OneIn(int n) { return Range(1, n) == 1; }

    // A slider value in [-1, 1]: one in eight draws is one of the values
    // where the Apply steps change branch, the rest are multiples of 2^-20.
    float Slider()
    {
        static const float kEdges[] = {-1.0f, -0.875f, -0.5f, -0.125f, 0.0f, 0.125f, 0.5f, 0.875f, 1.0f};
        if (OneIn(8))
            return kEdges[Range(0, sizeof(kEdges) / sizeof(kEdges[0]) - 1)];
        return static_cast<float>(Range(-(1 << 20), 1 << 20)) / static_cast<float>(1 << 20);
    }

private:
    uint64_t m_state;
};

// A camera curve table: increasing value blocks 1 and 3 (the camera curve
// of every model), block 6 (the luma curve) within the luma range, the rest
// anything 12-bit.
std::vector<uint16_t> CameraCurves(SplitMix64& rng)
{
    std::vector<uint16_t> curves(kCurveTableSize);
    for (auto& v : curves) v = static_cast<uint16_t>(rng.Range(0, 4095));
    const CameraCurve shape;
    for (int block : {1, 3}) {
        // Y = X scaled by 0.75..1.5 plus a rising offset: increasing, and
        // below 65536 at X = 16384 / 4.
        const int64_t scale = rng.Range(3, 6);
        for (int i = 0; i < kCurveBlockSize; ++i) {
            const int64_t y = static_cast<int64_t>(shape.m_x[i]) * scale + i * rng.Range(0, 3);
            curves[block * kCurveBlockSize + i] = static_cast<uint16_t>(y > 65535 ? 65535 : y);
        }
    }
    for (int i = 0; i < kCurveBlockSize; ++i)
        curves[6 * kCurveBlockSize + i] = static_cast<uint16_t>(rng.Range(0, 2047));
    return curves;
}

AsicReg CameraRegisters(SplitMix64& rng)
{
    AsicReg r;
    for (int i = 0; i < AsicReg::kWords; ++i) r[i] = static_cast<uint32_t>(rng.Range(0, 255));
    r[46] = static_cast<uint32_t>(rng.OneIn(16) ? 0 : rng.Range(1, 511));
    for (int i : {50, 52, 56, 60}) r[i] = static_cast<uint32_t>(rng.Range(0, 4095));
    if (rng.OneIn(8))
        r[70] = r[72] = r[74] = r[76] = 0; // the effect step's built-in gains
    r[152] = static_cast<uint32_t>(rng.OneIn(2) ? 0 : 1);
    for (int i : {194, 196, 252}) r[i] = static_cast<uint32_t>(rng.Range(0, 1));
    r[260] = static_cast<uint32_t>(rng.Range(0, 300)); // limited to 255 by the curve step
    for (int i : {264, 266, 268}) r[i] = static_cast<uint32_t>(rng.Range(0, 4095));
    r[310] = static_cast<uint32_t>(rng.Range(0, 1));
    r[322] = static_cast<uint32_t>(rng.Range(1, 23));
    for (int i : {324, 326, 328, 330}) r[i] = static_cast<uint32_t>(rng.Range(0, 31));
    r[540] = static_cast<uint32_t>(rng.Range(0, 3));
    r[542] = static_cast<uint32_t>(rng.Range(0, 3));
    r[544] = static_cast<uint32_t>(rng.Range(0, 15));
    return r;
}

} // namespace

Adjuster MakeInRangeSample(uint32_t index)
{
    SplitMix64 rng(0x5EED0000ull + index);
    const std::vector<uint16_t> curves = CameraCurves(rng);
    const AsicReg registers = CameraRegisters(rng);
    // Models 0..2 have a camera curve; -1 and 3 exercise the paths without.
    static const int32_t kModels[] = {0, 1, 2, 0, 1, 2, -1, 3};
    const int32_t model = kModels[rng.Range(0, 7)];
    Adjuster a(curves.data(), registers, model, static_cast<int32_t>(rng.Range(2, 5)),
               static_cast<int32_t>(rng.Range(0, 1)));
    for (auto& preset : a.m_presetGains)
        for (int32_t& g : preset) g = static_cast<int32_t>(rng.Range(0, 4095));

    a.m_keepWhiteBalance = rng.OneIn(8) ? 1 : 0;
    a.m_fixedAperture = rng.OneIn(8) ? 1 : 0;
    a.m_keepCurves = rng.OneIn(8) ? 1 : 0;
    a.m_effectMode = static_cast<int32_t>(rng.Range(1, 6));
    a.m_whiteBalanceMode = static_cast<int32_t>(rng.Range(1, 12));
    float* sliders[] = {&a.m_colorTemperature, &a.m_temperatureAdjust, &a.m_colorRendering, &a.m_saturation,
                        &a.m_contrast,         &a.m_exposure,          &a.m_hue,            &a.m_apConGain,
                        &a.m_overShoot,        &a.m_underShoot,        &a.m_threshold,      &a.m_nrGain,
                        &a.m_nrRange};
    for (float* s : sliders) *s = rng.Slider();
    // The grey point near neutral grey (128 << 8 is zero chroma) or anywhere.
    const bool nearGrey = !rng.OneIn(4);
    a.m_spoitY = static_cast<uint16_t>(rng.Range(0, 65535));
    a.m_spoitCb = static_cast<uint16_t>(nearGrey ? rng.Range(128 * 256 - 2048, 128 * 256 + 2048) : rng.Range(0, 65535));
    a.m_spoitCr = static_cast<uint16_t>(nearGrey ? rng.Range(128 * 256 - 2048, 128 * 256 + 2048) : rng.Range(0, 65535));
    return a;
}

uint64_t HashWorkingState(const Adjuster& adjuster)
{
    uint64_t h = 0xCBF29CE484222325ull;
    auto add = [&h](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            h ^= (value >> (8 * i)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    };
    for (int i = 0; i < AsicReg::kWords; ++i) add((*adjuster.m_pRegisters)[i], 4);
    for (int i = 0; i < kCurveTableSize; ++i) add(adjuster.m_pCurves[i], 2);
    return h;
}

} // namespace voxa_tavik_test
