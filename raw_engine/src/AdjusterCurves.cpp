// Curve lookups, register scaling rules and the camera curve shared by the
// Adjuster and the chip model. All integer work is 32-bit with arithmetic
// shifts; the scaling rules compute in single precision on purpose, the
// camera curve in double.
#include "AdjusterCurves.h"

#include <cmath>
#include <cstdint>

#include "AsicReg.h"

namespace voxa_tavik {

const uint16_t kContrastPositive[80] = {
    0, 1, 3, 7, 11, 15, 21, 28, 35, 45, 54, 64, 75, 87, 100, 113,
    128, 143, 160, 177, 195, 214, 234, 255, 276, 299, 322, 346, 372, 398, 425, 452,
    480, 511, 551, 593, 635, 675, 713, 736, 760, 779, 796, 812, 827, 841, 854, 867,
    879, 890, 901, 912, 923, 933, 943, 952, 961, 971, 980, 988, 998, 1006, 1016, 1027,
    1041, 1056, 1072, 1088, 1104, 1120, 1136, 1152, 1168, 1184, 1200, 1216, 1232, 1248, 1264, 1280,
};

const uint16_t kContrastNegative[80] = {
    96, 135, 166, 192, 214, 235, 253, 271, 288, 303, 317, 331, 345, 358, 371, 383,
    395, 406, 418, 429, 439, 450, 460, 470, 479, 489, 498, 507, 516, 525, 534, 542,
    551, 559, 566, 571, 576, 579, 582, 586, 591, 597, 605, 614, 623, 634, 646, 660,
    674, 690, 706, 724, 743, 763, 785, 807, 831, 856, 882, 909, 937, 966, 993, 1017,
    1038, 1056, 1072, 1088, 1104, 1120, 1136, 1152, 1168, 1184, 1200, 1216, 1232, 1248, 1264, 1280,
};

int64_t TruncToInt64(double v)
{
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

int64_t TruncToRange(double v, int64_t lo, int64_t hi)
{
    const int64_t t = TruncToInt64(v);
    return t < lo ? lo : (t > hi ? hi : t);
}

int64_t AddSaturating(int64_t a, int64_t b)
{
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

int32_t LookupCurve97(const uint16_t* block, int32_t v)
{
    const bool negative = v < 0;
    // Magnitude in 64 bits so that -INT32_MIN is defined.
    const int32_t g = negative ? static_cast<int32_t>((-static_cast<int64_t>(v)) & 4095) : v;
    int32_t h, f;
    if (g < 256) {
        h = g >> 3;
        f = (g & 7) << 4;
    } else if (g < 512) {
        h = 32 + ((g >> 4) & 15);
        f = (g & 15) << 3;
    } else if (g < 1024) {
        h = 48 + ((g >> 5) & 15);
        f = (g & 31) << 2;
    } else if (g < 2048) {
        h = 64 + ((g >> 6) & 15);
        f = (g & 63) << 1;
    } else {
        // The 4-bit segment mask keeps h + 1 within the 97 points even for
        // magnitudes above 4095.
        h = 80 + ((g >> 7) & 15);
        f = g & 127;
    }
    const int32_t a = block[h];
    const int32_t b = block[h + 1];
    const int32_t m = ((b - a) * f) >> 6;
    int32_t value = (2 * a + m + (m & 1)) >> 1;
    if (value > 4095) value = 4095;
    return negative ? -value : value;
}

int32_t LookupLumaCurve80(const uint16_t* block, int32_t v)
{
    const bool negative = v < 0;
    int64_t mag = negative ? -static_cast<int64_t>(v) : v;
    if (mag > 1264) mag = 1264;
    const int32_t x = static_cast<int32_t>(mag);
    const int32_t i = x >> 4;
    const int32_t lo = i == 0 ? 0 : block[i - 1];
    const int32_t hi = block[i];
    int32_t y = (2 * lo + (((hi - lo) * (x & 15)) >> 3) + 1) >> 1;
    if (y > 2047) y = 2047;
    return negative ? -y : y;
}

uint32_t ScaleUnsigned(uint32_t base, float amount, int bits)
{
    const uint32_t topValue = (1u << bits) - 1u;
    const float top = static_cast<float>(topValue);
    const float c = static_cast<float>(base);
    // A value already at the top stays there: 0 x infinity would be NaN.
    float r;
    if (amount > 0.0f)
        r = c == top ? c : c + (top - c) * amount;
    else
        r = c * (1.0f + amount);
    // Amounts in [-1, 1] keep r within these limits already.
    return static_cast<uint32_t>(TruncToRange(r, 0, base > topValue ? base : topValue));
}

uint32_t ScaleSigned8(uint32_t base, float amount)
{
    const float c = static_cast<float>(static_cast<int8_t>(base & 0xFFu));
    // A value already at the end it moves toward stays there, whatever the
    // amount (0 x infinity would be NaN).
    float r;
    if (amount > 0.0f)
        r = c == 127.0f ? c : c + (127.0f - c) * amount;
    else
        r = c == -128.0f ? c : c + (128.0f + c) * amount;
    return static_cast<uint32_t>(TruncToRange(r, -128, 127)) & 0xFFu;
}

CameraCurve::CameraCurve() : m_loaded(false)
{
    // (count, step) runs, each starting where the previous one ended:
    // 0..62, 64..124, .., 1024..1920, 2048..3840, 4096..7680, 8192..16384.
    static const int kRuns[][2] = {
        {32, 2}, {16, 4}, {16, 8}, {16, 16}, {16, 32},
        {8, 128}, {8, 256}, {8, 512}, {9, 1024},
    };
    int i = 0;
    double x = 0.0;
    for (const auto& run : kRuns) {
        for (int k = 0; k < run[0]; ++k) {
            m_x[i++] = x;
            x += run[1];
        }
    }
    for (int k = 0; k < kPoints; ++k) m_y[k] = 0.0;
}

bool CameraCurve::Load(const uint16_t* table, int32_t model)
{
    const uint16_t* values;
    const uint16_t* increments;
    if (model == 1) {
        increments = table;
        values = table + kCurveBlockSize;
    } else if (model == 0 || model == 2) {
        increments = table + 2 * kCurveBlockSize;
        values = table + 3 * kCurveBlockSize;
    } else {
        return false;
    }
    for (int i = 0; i < 128; ++i) m_y[i] = values[i] / 4.0;
    m_y[128] = static_cast<double>((static_cast<int32_t>(values[127]) + increments[127]) / 4);
    m_loaded = true;
    return true;
}

int32_t CameraCurve::F(int64_t x) const
{
    const double xd = static_cast<double>(x);
    for (int i = 0; i < kPoints - 1; ++i) {
        if (m_x[i + 1] >= xd) {
            const double v = m_y[i] + (m_y[i + 1] - m_y[i]) / (m_x[i + 1] - m_x[i]) * (xd - m_x[i]);
            return static_cast<int32_t>(TruncToInt64(v));
        }
    }
    return static_cast<int32_t>(TruncToInt64(m_y[kPoints - 1]));
}

double CameraCurve::G(double y) const
{
    if (y == 0.0) return 0.0;
    const double m = std::fabs(y);
    double r = m_x[kPoints - 1];
    for (int i = 1; i < kPoints; ++i) {
        if (m_y[i] >= m) {
            if (m_y[i] == m_y[i - 1])
                r = m_x[i - 1]; // flat segment: its start, never a division by 0
            else
                r = m_x[i - 1] + (m_x[i] - m_x[i - 1]) * (m - m_y[i - 1]) / (m_y[i] - m_y[i - 1]);
            break;
        }
    }
    return y < 0.0 ? -r : r;
}

} // namespace voxa_tavik
