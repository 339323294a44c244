// Apply with the settings a file or the pasteboard may hold: in-range
// settings give exactly the working state recorded before saturation was
// added, and any float at all (NaN, infinities, huge values) leaves every
// register the Apply steps write inside its range.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "AdjusterSamples.h"
#include "AsicReg.h"

using namespace voxa_tavik;
using voxa_tavik_test::HashWorkingState;
using voxa_tavik_test::MakeInRangeSample;

namespace {

const uint64_t kRecordedHashes[] = {
#include "AdjusterApplyHashes.inc"
};
static_assert(sizeof(kRecordedHashes) / sizeof(kRecordedHashes[0]) == voxa_tavik_test::kApplySampleCount,
              "one recorded hash per sample");

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Slider {
    const char* name;
    float Adjuster::*member;
};

const Slider kSliders[] = {
    {"ColorTemperature", &Adjuster::m_colorTemperature},
    {"TemperatureAdjust", &Adjuster::m_temperatureAdjust},
    {"ColorRendering", &Adjuster::m_colorRendering},
    {"Saturation", &Adjuster::m_saturation},
    {"Contrast", &Adjuster::m_contrast},
    {"Exposure", &Adjuster::m_exposure},
    {"Hue", &Adjuster::m_hue},
    {"ApConGain", &Adjuster::m_apConGain},
    {"OverShoot", &Adjuster::m_overShoot},
    {"UnderShoot", &Adjuster::m_underShoot},
    {"Threshold", &Adjuster::m_threshold},
    {"nrGain", &Adjuster::m_nrGain},
    {"nrRange", &Adjuster::m_nrRange},
};

// Values no slider should hold but a stored set may.
const float kHostile[] = {
    kNaN, kInf, -kInf, 1e30f, -1e30f, FLT_MAX, -FLT_MAX, 1e18f, -1e18f,
    -2147483648.0f, 2147483648.0f, 3.0f, -3.0f, 1.0000001f, -1.0000001f,
};

// The sample with its modes spread evenly over the samples: every
// white-balance mode meets every effect mode among 12 x 6 samples.
Adjuster Spread(uint32_t index)
{
    Adjuster a = MakeInRangeSample(index);
    a.m_whiteBalanceMode = static_cast<int32_t>(1 + index % 12);
    a.m_effectMode = static_cast<int32_t>(1 + (index / 12) % 6);
    return a;
}

// Range of each register the Apply steps write, by the register's width
// (the camera registers of the samples lie inside these too).
struct Range {
    int first, last; // even registers first..last
    uint32_t lo, hi;
};
const Range kRanges[] = {
    {46, 46, 0, 511},      {50, 52, 0, 4095},    {56, 56, 0, 4095},   {60, 60, 0, 4095},
    {62, 68, 0, 255},      {70, 76, 0, 255},     {248, 250, 0, 255},  {322, 322, 1, 23},
    {324, 330, 0, 31},     {530, 530, 0, 255},   {540, 542, 0, 3},    {544, 544, 0, 15},
    {260, 268, 0, 16383},  // camera-curve values of the chip's tone domain
};

void ExpectRegistersInRange(const Adjuster& a, const std::string& what)
{
    const AsicReg& work = *a.m_pRegisters;
    for (const Range& r : kRanges)
        for (int i = r.first; i <= r.last; i += 2)
            ASSERT_TRUE(work[i] >= r.lo && work[i] <= r.hi) << what << ": register " << i << " = " << work[i];
}

std::string Describe(uint32_t sample, const char* slider, float value)
{
    return "sample " + std::to_string(sample) + ", " + slider + " = " + std::to_string(value);
}

} // namespace

TEST(AdjusterStoredValues, InRangeSettingsKeepTheRecordedResults)
{
    for (uint32_t i = 0; i < voxa_tavik_test::kApplySampleCount; ++i) {
        Adjuster a = MakeInRangeSample(i);
        a.Apply();
        ASSERT_EQ(HashWorkingState(a), kRecordedHashes[i]) << "sample " << i;
    }
}

TEST(AdjusterStoredValues, AnyFloatKeepsEveryRegisterInItsRange)
{
    for (uint32_t sample = 0; sample < 72; ++sample) {
        const Adjuster base = Spread(sample);
        for (float value : kHostile) {
            for (const Slider& s : kSliders) {
                Adjuster a(base);
                a.*s.member = value;
                a.Apply();
                ExpectRegistersInRange(a, Describe(sample, s.name, value));
                if (HasFatalFailure()) return;
            }
            Adjuster all(base);
            for (const Slider& s : kSliders) all.*s.member = value;
            all.Apply();
            ExpectRegistersInRange(all, Describe(sample, "every slider", value));
            if (HasFatalFailure()) return;
        }
    }
}

// Where a step's formula reaches the end of the register at the end of the
// slider, any value beyond [-1, 1], infinities included, must give what the
// nearer end of the slider gives: saturation, not a wrap-around. (Exposure -1 is a quarter
// gain, not 0, so exposure is checked by its register ends below.)
TEST(AdjusterStoredValues, BeyondTheSliderEndsActsAsTheEnd)
{
    const Slider monotone[] = {
        {"ColorRendering", &Adjuster::m_colorRendering}, {"Saturation", &Adjuster::m_saturation},
        {"Hue", &Adjuster::m_hue},
        {"ApConGain", &Adjuster::m_apConGain},           {"OverShoot", &Adjuster::m_overShoot},
        {"UnderShoot", &Adjuster::m_underShoot},         {"Threshold", &Adjuster::m_threshold},
        {"nrGain", &Adjuster::m_nrGain},                 {"nrRange", &Adjuster::m_nrRange},
    };
    for (uint32_t sample = 0; sample < 72; ++sample) {
        const Adjuster base = Spread(sample);
        for (float value : kHostile) {
            if (std::isnan(value)) continue;
            for (const Slider& s : monotone) {
                Adjuster beyond(base), end(base);
                beyond.*s.member = value;
                end.*s.member = value > 0 ? 1.0f : -1.0f;
                beyond.Apply();
                end.Apply();
                ASSERT_EQ(0, std::memcmp(beyond.m_pRegisters->Data(), end.m_pRegisters->Data(), AsicReg::kWords * 4))
                    << Describe(sample, s.name, value);
                ASSERT_EQ(0, std::memcmp(beyond.m_pCurves, end.m_pCurves, kCurveTableSize * 2))
                    << Describe(sample, s.name, value);
            }
        }
    }
}

TEST(AdjusterStoredValues, ExtremeValuesReachTheRegisterEnds)
{
    struct Case {
        float Adjuster::*member;
        float value;
        int reg;
        uint32_t expected;
    } cases[] = {
        // The noise-reduction size runs from 1 (gain 1) to 23 (gain -1).
        {&Adjuster::m_nrGain, -1e18f, 322, 23},
        {&Adjuster::m_nrGain, -kInf, 322, 23},
        {&Adjuster::m_nrGain, 1e18f, 322, 1},
        {&Adjuster::m_nrGain, 1e30f, 324, 31},
        {&Adjuster::m_exposure, kInf, 46, 511},
        {&Adjuster::m_exposure, -FLT_MAX, 46, 0},
        {&Adjuster::m_hue, 1e30f, 62, 127},
        {&Adjuster::m_hue, 1e30f, 64, 0x80},  // -128
        {&Adjuster::m_apConGain, 2147483648.0f, 530, 255},
        {&Adjuster::m_overShoot, 1e30f, 540, 0},
    };
    for (uint32_t sample = 0; sample < 24; ++sample) {
        for (const Case& c : cases) {
            Adjuster a = Spread(sample);
            a.m_fixedAperture = 0;  // the sharpening registers follow the sliders
            a.m_nrRange = 0.0f;     // no noise-reduction register forced to 0 or 31
            a.*c.member = c.value;
            a.Apply();
            EXPECT_EQ((*a.m_pRegisters)[c.reg], c.expected) << "sample " << sample << ", value " << c.value;
        }
    }
}

// The temperature adjustment of the preset modes (4..12) adds slope x
// adjustment x 500 to each gain. From about 1e6 on that already passes
// either end of the 12-bit range for any non-zero slope (at least 1 / 1300
// per kelvin), so every larger value must give the same gains instead of
// overflowing the sum.
TEST(AdjusterStoredValues, HugeTemperatureAdjustSaturatesTheGains)
{
    for (uint32_t sample = 0; sample < 90; ++sample) {
        for (float value : {1e30f, -1e30f, FLT_MAX, -FLT_MAX, 2147483648.0f, -2147483648.0f}) {
            Adjuster huge = MakeInRangeSample(sample);
            huge.m_keepWhiteBalance = 0;
            huge.m_whiteBalanceMode = static_cast<int32_t>(4 + sample % 9);
            Adjuster large(huge);
            huge.m_temperatureAdjust = value;
            large.m_temperatureAdjust = value > 0 ? 1e6f : -1e6f;
            huge.Apply();
            large.Apply();
            for (int reg : {50, 52, 56, 60})
                EXPECT_EQ((*huge.m_pRegisters)[reg], (*large.m_pRegisters)[reg])
                    << "sample " << sample << ", value " << value << ", register " << reg;
        }
    }
}
