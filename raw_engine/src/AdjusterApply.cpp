// The nine Apply steps of the Adjuster. Each reads the camera register image
// and camera curve table and writes the working ones, so Apply gives the
// same result however often it runs. Single precision where the chip's
// firmware used it, double elsewhere; no step clamps the slider values.
//
// Settings come from files and the pasteboard unchecked, so a slider may
// hold any float, NaN and infinities included. Every float that becomes a
// register value, and every integer sum after it, saturates to the
// register's range (NaN counts as 0); for sliders in [-1, 1] the results are
// those of the plain formulas.
#include <cmath>
#include <cstdint>

#include "Adjuster.h"
#include "AdjusterCurves.h"

namespace voxa_tavik {

namespace {

int32_t AsSigned8(uint32_t v) { return static_cast<int8_t>(v & 0xFFu); }

uint32_t Clamp4095(int64_t v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 4095 ? 4095 : v)); }

// base + slope x distance as one fused multiply-add; a zero slope gives base
// for every distance (0 x infinity would be NaN).
float Along(float base, float slope, float distance)
{
    return slope == 0.0f ? base : std::fmaf(distance, slope, base);
}

} // namespace

void Adjuster::ApplyContrast()
{
    const uint16_t* camera = m_pCameraCurves + 6 * kCurveBlockSize;
    uint16_t* work = m_pCurves + 6 * kCurveBlockSize;
    const bool positive = m_contrast > 0.0f;
    const float c = positive ? m_contrast : -m_contrast;
    const uint16_t* table = positive ? kContrastPositive : kContrastNegative;
    for (int i = 0; i < 80; ++i) {
        const int k = 16 * (i + 1);
        // Entries whose full-contrast value is the identity keep factor k
        // for every contrast (0 x infinity would be NaN).
        const float factor = table[i] == k ? static_cast<float>(k)
                                           : static_cast<float>(k) + static_cast<float>(table[i] - k) * c;
        const float v = static_cast<float>(camera[i]) * factor / static_cast<float>(k);
        work[i] = static_cast<uint16_t>(TruncToRange(v, 0, 0xFFFF));
    }
}

void Adjuster::ApplyExposure()
{
    const double x = m_exposure;
    double remapped;
    if (x < -0.5)
        remapped = (x + 1) * 2 * 0.25 - 0.75;
    else if (x < 0)
        remapped = x;
    else if (x < 0.5)
        remapped = x * 2 * 0.328125;
    else
        remapped = (x - 0.5) * 2 * 0.671875 + 0.328125;
    (*m_pRegisters)[46] = ScaleUnsigned((*m_pCameraRegisters)[46], static_cast<float>(remapped), 9);
}

void Adjuster::ApplyHue()
{
    const AsicReg& cam = *m_pCameraRegisters;
    AsicReg& work = *m_pRegisters;
    work[62] = ScaleSigned8(cam[62], m_hue);
    work[64] = ScaleSigned8(cam[64], -m_hue);
    work[66] = ScaleSigned8(cam[66], m_hue);
    work[68] = ScaleSigned8(cam[68], -m_hue);
}

void Adjuster::ApplyEffect()
{
    const AsicReg& cam = *m_pCameraRegisters;
    AsicReg& work = *m_pRegisters;
    uint32_t gains[4] = {cam[70], cam[72], cam[74], cam[76]};
    if (gains[0] == 0 && gains[1] == 0 && gains[2] == 0 && gains[3] == 0) {
        gains[0] = 111;
        gains[1] = 48;
        gains[2] = 67;
        gains[3] = 65;
    }
    // 70..76, 248, 250, 194, 196, 252
    auto write = [&work](const uint32_t g[4], uint32_t r248, uint32_t r250, uint32_t r194,
                         uint32_t r196, uint32_t r252) {
        work[70] = g[0];
        work[72] = g[1];
        work[74] = g[2];
        work[76] = g[3];
        work[248] = r248;
        work[250] = r250;
        work[194] = r194;
        work[196] = r196;
        work[252] = r252;
    };
    static const uint32_t kNoChroma[4] = {0, 0, 0, 0};
    const uint32_t camGains[4] = {cam[70], cam[72], cam[74], cam[76]};
    switch (m_effectMode) {
    case 2: write(gains, 0, 0, 0, 0, 0); break;              // plain colour
    case 3: write(kNoChroma, 244, 16, 0, 0, 0); break;       // toned monochrome: Cb -12, Cr +16
    case 4: write(kNoChroma, 0, 0, 0, 0, 0); break;          // monochrome
    case 5: write(gains, 0, 0, 1, 0, 0); break;              // posterised luma
    case 6: write(gains, 0, 0, 0, 1, 1); break;              // negative image
    default:
        // Mode 1, and any unknown mode: the camera's own setting. Leaving the
        // registers as they were would let saturation compound on every Apply.
        write(camGains, cam[248], cam[250], cam[194], cam[196], cam[252]);
        break;
    }
}

void Adjuster::ApplySaturation()
{
    if (m_effectMode == 3 || m_effectMode == 4) return;
    AsicReg& work = *m_pRegisters;
    for (int r = 70; r <= 76; r += 2) work[r] = ScaleUnsigned(work[r], m_saturation, 8);
}

void Adjuster::ApplyWhiteBalance()
{
    const AsicReg& cam = *m_pCameraRegisters;
    AsicReg& work = *m_pRegisters;
    if (m_keepWhiteBalance) {
        work[50] = cam[50];
        work[52] = cam[52];
        work[56] = cam[56];
        work[60] = cam[60];
        return;
    }
    const int rReg = cam[152] == 0 ? 50 : 56;
    const int bReg = cam[152] == 0 ? 52 : 60;
    const uint32_t r0 = cam[rReg];
    const uint32_t b0 = cam[bReg];

    // Low 16 bits of the presets' R and B gains.
    auto R = [this](int k) { return static_cast<int32_t>(m_presetGains[k][0] & 0xFFFF); };
    auto B = [this](int k) { return static_cast<int32_t>(m_presetGains[k][2] & 0xFFFF); };
    const float rHigh = static_cast<float>((R(0) - R(1)) / 1000.0);
    const float bHigh = static_cast<float>((B(0) - B(1)) / 1000.0);
    const float rMid = static_cast<float>((R(1) - R(2)) / 1000.0);
    const float bMid = static_cast<float>((B(1) - B(2)) / 1000.0);
    const float rLow = static_cast<float>((R(2) - R(3)) / 1300.0);
    const float bLow = static_cast<float>((B(2) - B(3)) / 1300.0);

    int64_t r = r0;
    int64_t b = b0;
    const int mode = m_whiteBalanceMode;
    switch (mode) {
    case 2: {
        const float t = static_cast<float>(6000 + 3000 * static_cast<double>(m_colorTemperature));
        float rf, bf;
        if (t > 5500.0f) {
            rf = Along(static_cast<float>(R(1)), rHigh, t - 5500.0f);
            bf = Along(static_cast<float>(B(1)), bHigh, t - 5500.0f);
        } else if (t >= 4500.0f) {
            rf = Along(static_cast<float>(R(2)), rMid, t - 4500.0f);
            bf = Along(static_cast<float>(B(2)), bMid, t - 4500.0f);
        } else {
            rf = Along(static_cast<float>(R(2)), rLow, t - 4500.0f);
            bf = Along(static_cast<float>(B(2)), bLow, t - 4500.0f);
        }
        r = TruncToInt64(rf);
        b = TruncToInt64(bf);
        break;
    }
    case 3: {
        // Grey point: without a camera curve there is nothing to invert.
        CameraCurve curve;
        if (!curve.Load(m_pCameraCurves, m_modelNumber)) return;
        const double kA = work[72] / 128.0;
        const double kB = work[70] / 128.0;
        const double hA = AsSigned8(work[62]) / 128.0;
        const double hB = AsSigned8(work[64]) / 128.0;
        const double y = m_spoitY / 256.0;
        const double cb = m_spoitCb / 256.0 - 128;
        const double cr = m_spoitCr / 256.0 - 128;
        if (kA == 0 || kB == 0 || hA * hB == 1) return;
        const double p = hA * hB;
        const double u = (cr - (kA * hA / kB) * cb) / (kA * (1 - p));
        const double v = (cb - (kB * hB / kA) * cr) / (kB * (1 - p));
        double rP = curve.G(y + 0.703125 * u - 0.109375 * v);
        const double gP = curve.G(y - 0.296875 * u - 0.109375 * v);
        double bP = curve.G(y - 0.296875 * u + 0.890625 * v);
        if (rP < 1) rP = 1;
        if (bP < 1) bP = 1;
        // Through signed 64 bits: the quotient may be negative.
        r = Clamp4095(TruncToInt64(r0 * gP / rP));
        b = Clamp4095(TruncToInt64(b0 * gP / bP));
        break;
    }
    case 4: r = R(1); b = B(1); break;
    case 5: r = R(0); b = B(0); break;
    case 6:
        r = TruncToInt64(static_cast<float>(R(1)) + 1500.0f * rHigh);
        b = TruncToInt64(static_cast<float>(B(1)) + 1500.0f * bHigh);
        break;
    case 7: r = m_presetGains[6][0]; b = m_presetGains[6][2]; break;
    case 8: r = m_presetGains[8][0]; b = m_presetGains[8][2]; break;
    case 9: r = m_presetGains[7][0]; b = m_presetGains[7][2]; break;
    case 10: r = m_presetGains[9][0]; b = m_presetGains[9][2]; break;
    case 11: r = R(3); b = B(3); break;
    case 12: r = m_presetGains[5][0]; b = m_presetGains[5][2]; break;
    default: break; // 1 and unknown modes: the camera's gains
    }

    if (mode >= 4 && mode <= 12) {
        const float a = m_temperatureAdjust * 500.0f;
        float rSlope = rMid, bSlope = bMid;
        if (R(1) < r) {
            rSlope = rHigh;
            bSlope = bHigh;
        } else if (r < R(2)) {
            rSlope = rLow;
            bSlope = bLow;
        }
        // A huge adjustment saturates here and in Clamp4095 below.
        r = AddSaturating(r, TruncToInt64(a * rSlope));
        b = AddSaturating(b, TruncToInt64(a * bSlope));
    }

    const float q = m_colorRendering * std::fabs(m_colorRendering);
    work[rReg] = ScaleUnsigned(Clamp4095(r), q, 12);
    work[bReg] = ScaleUnsigned(Clamp4095(b), q, 12);
}

void Adjuster::ApplyAperture()
{
    const AsicReg& cam = *m_pCameraRegisters;
    AsicReg& work = *m_pRegisters;
    if (m_fixedAperture) {
        // Registers 270..280 and 526..560, even words only.
        static const uint32_t kColourStage[6] = {0, 0, 0, 1, 0, 1};
        static const uint32_t kPostProcessor[18] = {4, 4, 48, 0, 63, 0, 0, 0, 0,
                                                    2, 0, 0, 0, 0, 1, 0, 1, 0};
        for (int i = 0; i < 6; ++i) work[270 + 2 * i] = kColourStage[i];
        for (int i = 0; i < 18; ++i) work[526 + 2 * i] = kPostProcessor[i];
        return;
    }
    for (int r = 270; r <= 280; r += 2) work[r] = cam[r];
    work[526] = cam[526];
    work[528] = cam[528];
    for (int r = 532; r <= 538; r += 2) work[r] = cam[r];
    for (int r = 546; r <= 560; r += 2) work[r] = cam[r];
    work[530] = ScaleUnsigned(cam[530], m_apConGain, 8);
    work[540] = ScaleUnsigned(cam[540], -m_overShoot, 2);
    work[542] = ScaleUnsigned(cam[542], -m_underShoot, 2);
    work[544] = ScaleUnsigned(cam[544], m_threshold, 4);
}

void Adjuster::ApplyNoiseReduction()
{
    const AsicReg& cam = *m_pCameraRegisters;
    AsicReg& work = *m_pRegisters;
    const float e = m_nrGain;
    const float n = m_nrRange;
    uint32_t a = ScaleUnsigned(cam[324], e, 5);
    uint32_t b = ScaleUnsigned(cam[326], e, 5);
    uint32_t c = ScaleUnsigned(cam[328], e, 5);
    uint32_t d = ScaleUnsigned(cam[330], e, 5);
    if (n < -0.875f) {
        a = b = c = d = 0;
    } else if (n < -0.625f) {
        a = b = c = 0;
    } else if (n < -0.375f) {
        a = b = 0;
    } else if (n < -0.125f) {
        a = 0;
    } else if (n < 0.125f) {
        // unchanged
    } else if (n < 0.375f) {
        d = 31;
    } else if (n < 0.625f) {
        c = d = 31;
    } else if (n < 0.875f) {
        b = c = d = 31;
    } else {
        a = b = c = d = 31;
    }
    int64_t s = cam[322];
    if (e > 0)
        s = AddSaturating(s, TruncToInt64(static_cast<float>(1 - s) * e));
    else if (e < 0)
        s = AddSaturating(s, TruncToInt64(static_cast<float>(23 - s) * -e));
    if (s < 1) s = 1;
    if (s > 23) s = 23;
    work[312] = 1;
    work[322] = static_cast<uint32_t>(s);
    work[310] = cam[310];
    work[324] = a;
    work[326] = b;
    work[328] = c;
    work[330] = d;
}

void Adjuster::RebuildCurves()
{
    const AsicReg& cam = *m_pCameraRegisters;
    AsicReg& work = *m_pRegisters;
    static const int kLevels[4] = {260, 264, 266, 268};
    CameraCurve curve;
    // Without a camera curve (models other than 0..2) the levels cannot
    // follow exposure: keep the camera's.
    if (m_keepCurves || !curve.Load(m_pCameraCurves, m_modelNumber)) {
        for (int level : kLevels) work[level] = cam[level];
        return;
    }
    double g = 128;
    if (cam[46] != 0) g = 128.0 * work[46] / cam[46];
    for (int level : kLevels) {
        uint32_t v = cam[level];
        if (level == 260 && v > 255) v = 255;
        double x = curve.G(v) * g / 128;
        if (level == 266 && g < 128) x *= (128 - 5 * (128 - g) / 6) / 128;
        if (x > 1024) x = 1024;
        work[level] = static_cast<uint32_t>(curve.F(TruncToInt64(x)));
    }
}

} // namespace voxa_tavik
