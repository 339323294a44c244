// Adjuster construction, copying, Reset, the order of Apply, and the text
// and display conversions of the slider values. The nine Apply steps live in
// AdjusterApply.cpp.
#include "Adjuster.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "AdjusterCurves.h"

namespace voxa_tavik {

namespace {

std::unique_ptr<uint16_t[]> NewTable(const uint16_t* source)
{
    std::unique_ptr<uint16_t[]> t(new uint16_t[kCurveTableSize]);
    if (source)
        std::memcpy(t.get(), source, kCurveTableSize * sizeof(uint16_t));
    else
        std::memset(t.get(), 0, kCurveTableSize * sizeof(uint16_t));
    return t;
}

// Copies a table only when it differs. An assignment over a recent copy of
// the same Adjuster (each slider movement copies whole parameter sets) finds
// the tables unchanged: comparing only reads, so the target's memory is not
// written, and another core that read it keeps its cached copy instead of
// fetching it again.
void CopyIfChanged(void* dst, const void* src, size_t bytes)
{
    if (std::memcmp(dst, src, bytes) != 0) std::memcpy(dst, src, bytes);
}

// Clamp to [-1, 1]; NaN counts as 0.
double Clamp1(double v)
{
    if (std::isnan(v)) return 0.0;
    if (v < -1.0) return -1.0;
    if (v > 1.0) return 1.0;
    return v;
}

// Rounding of the texts: half up, with negative values taken one lower
// before truncation.
int RoundText(double v)
{
    const double a = v + 0.5;
    return static_cast<int>(a >= 0.0 ? std::trunc(a) : std::trunc(a - 1.0));
}

// Copies at most n - 2 characters of text into dst (n limited to 32) and
// zero-fills the rest through index n - 1.
void CopyText(const char* text, char* dst, int n)
{
    if (dst == nullptr || n <= 0) return;
    if (n > 32) n = 32;
    int i = 0;
    for (; i < n - 2 && text[i] != '\0'; ++i) dst[i] = text[i];
    for (; i < n; ++i) dst[i] = '\0';
}

} // namespace

Adjuster::Adjuster()
    : Adjuster(nullptr, AsicReg(), -1, 0, -1)
{
}

Adjuster::Adjuster(const uint16_t* curves, const AsicReg& registers, int32_t modelNumber,
                   int32_t colorMode, int32_t colorSpace)
    : m_pCameraCurves(nullptr), m_pCameraRegisters(nullptr), m_pCurves(nullptr),
      m_pRegisters(nullptr), m_modelNumber(modelNumber), m_colorMode(colorMode),
      m_colorSpace(colorSpace), m_keepWhiteBalance(0), m_fixedAperture(0), m_effectMode(0),
      m_whiteBalanceMode(0), m_colorTemperature(0), m_temperatureAdjust(0),
      m_colorRendering(0), m_saturation(0), m_contrast(0), m_exposure(0), m_hue(0),
      m_apConGain(0), m_overShoot(0), m_underShoot(0), m_threshold(0), m_nrGain(0),
      m_nrRange(0), m_spoitY(0), m_spoitCb(0), m_spoitCr(0), m_keepCurves(0)
{
    for (auto& preset : m_presetGains)
        for (int32_t& gain : preset) gain = 256;
    m_ownCameraCurves = NewTable(curves);
    m_ownCurves = NewTable(curves);
    m_ownCameraRegisters.reset(new AsicReg(registers));
    m_ownRegisters.reset(new AsicReg(registers));
    m_pCameraCurves = m_ownCameraCurves.get();
    m_pCurves = m_ownCurves.get();
    m_pCameraRegisters = m_ownCameraRegisters.get();
    m_pRegisters = m_ownRegisters.get();
}

Adjuster::Adjuster(const Adjuster& other)
    : Adjuster(other.m_pCameraCurves, *other.m_pCameraRegisters, other.m_modelNumber,
               other.m_colorMode, other.m_colorSpace)
{
    std::memcpy(m_pCurves, other.m_pCurves, kCurveTableSize * sizeof(uint16_t));
    *m_pRegisters = *other.m_pRegisters;
    CopySettings(other);
}

Adjuster& Adjuster::operator=(const Adjuster& other)
{
    if (this == &other) return *this;
    // Into the tables this Adjuster owns since its construction: nothing is
    // allocated, nothing can fail, and the table pointers keep pointing at
    // the same storage (a copy per slider movement allocates nothing, and
    // writes only the tables that changed).
    CopyIfChanged(m_ownCameraCurves.get(), other.m_pCameraCurves, kCurveTableSize * sizeof(uint16_t));
    CopyIfChanged(m_ownCurves.get(), other.m_pCurves, kCurveTableSize * sizeof(uint16_t));
    CopyIfChanged(m_ownCameraRegisters->Data(), other.m_pCameraRegisters->Data(), sizeof(AsicReg::m_reg));
    CopyIfChanged(m_ownRegisters->Data(), other.m_pRegisters->Data(), sizeof(AsicReg::m_reg));
    m_pCameraCurves = m_ownCameraCurves.get();
    m_pCurves = m_ownCurves.get();
    m_pCameraRegisters = m_ownCameraRegisters.get();
    m_pRegisters = m_ownRegisters.get();
    m_modelNumber = other.m_modelNumber;
    m_colorMode = other.m_colorMode;
    m_colorSpace = other.m_colorSpace;
    CopySettings(other);
    return *this;
}

Adjuster::~Adjuster() = default;

void Adjuster::CopySettings(const Adjuster& o)
{
    m_keepWhiteBalance = o.m_keepWhiteBalance;
    m_fixedAperture = o.m_fixedAperture;
    m_effectMode = o.m_effectMode;
    m_whiteBalanceMode = o.m_whiteBalanceMode;
    m_colorTemperature = o.m_colorTemperature;
    m_temperatureAdjust = o.m_temperatureAdjust;
    m_colorRendering = o.m_colorRendering;
    m_saturation = o.m_saturation;
    m_contrast = o.m_contrast;
    m_exposure = o.m_exposure;
    m_hue = o.m_hue;
    m_apConGain = o.m_apConGain;
    m_overShoot = o.m_overShoot;
    m_underShoot = o.m_underShoot;
    m_threshold = o.m_threshold;
    m_nrGain = o.m_nrGain;
    m_nrRange = o.m_nrRange;
    m_spoitY = o.m_spoitY;
    m_spoitCb = o.m_spoitCb;
    m_spoitCr = o.m_spoitCr;
    m_keepCurves = o.m_keepCurves;
    std::memcpy(m_presetGains, o.m_presetGains, sizeof(m_presetGains));
}

void Adjuster::Reset()
{
    m_nrRange = 0;
    m_spoitCr = 0;
    m_keepWhiteBalance = 0;
    m_fixedAperture = 0;
    m_colorTemperature = 0;
    m_temperatureAdjust = 0;
    m_colorRendering = 0;
    m_saturation = 0;
    m_contrast = 0;
    m_exposure = 0;
    m_hue = 0;
    m_apConGain = 0;
    m_overShoot = 0;
    m_underShoot = 0;
    m_threshold = 0;
    m_nrGain = 0;
    m_spoitY = 0;
    m_spoitCb = 0;
    m_whiteBalanceMode = 1;
    m_effectMode = 1;
    Apply();
}

void Adjuster::Apply()
{
    // Saturation scales the chroma gains the effect step has just written;
    // RebuildCurves reads the exposure gain written before it.
    ApplyContrast();
    ApplyExposure();
    ApplyHue();
    ApplyEffect();
    ApplySaturation();
    ApplyWhiteBalance();
    ApplyAperture();
    ApplyNoiseReduction();
    RebuildCurves();
}

void Adjuster::FormatPercent(double value, char* dst, int n) const
{
    char text[64];
    std::snprintf(text, sizeof(text), "%+d %%", RoundText(Clamp1(value) * 100));
    CopyText(text, dst, n);
}

void Adjuster::FormatExposure(double value, char* dst, int n) const
{
    char text[64];
    std::snprintf(text, sizeof(text), "%+.2f EV", Clamp1(value) * 2);
    CopyText(text, dst, n);
}

void Adjuster::FormatColorTemperature(double value, char* dst, int n) const
{
    char text[64];
    std::snprintf(text, sizeof(text), "%d K", RoundText(6000 + 3000 * Clamp1(value)));
    CopyText(text, dst, n);
}

void Adjuster::FormatColorRendering(double value, char* dst, int n) const
{
    const double x = Clamp1(value);
    char text[64];
    if (x > 0)
        std::snprintf(text, sizeof(text), "M %+d %%", RoundText(x * 100));
    else if (x < 0)
        std::snprintf(text, sizeof(text), "G %+d %%", RoundText(-x * 100));
    else
        std::snprintf(text, sizeof(text), "  +0 %%");
    CopyText(text, dst, n);
}

void Adjuster::FormatTemperatureAdjust(float value, char* dst, int n) const
{
    const float x = static_cast<float>(Clamp1(value));
    char text[64];
    std::snprintf(text, sizeof(text), "%+d K", RoundText(x * 500.0f));
    CopyText(text, dst, n);
}

float Adjuster::ToPercent(double value) const { return static_cast<float>(Clamp1(value) * 100); }
float Adjuster::ToExposure(double value) const { return static_cast<float>(Clamp1(value) * 2); }
float Adjuster::ToColorTemperature(double value) const
{
    return static_cast<float>(6000 + 3000 * Clamp1(value));
}
float Adjuster::ToColorRendering(double value) const
{
    return static_cast<float>(std::fabs(Clamp1(value)) * 100);
}
float Adjuster::ToTemperatureAdjust(double value) const
{
    return static_cast<float>(Clamp1(value) * 500);
}

} // namespace voxa_tavik
