// raw_dump: opens a raw file through the facade and prints its getters, the
// register words and curve tables of every Adjuster, the Adjuster settings
// and the tone curves.
//
//   raw_dump FILE [--registers] [--curves]
#include <cstdio>
#include <cstring>

#include "Adjuster.h"
#include "AsicReg.h"
#include "ToneCurveData.h"
#include "WJX.h"

using namespace voxa_tavik;

namespace {

// Prints eight values a row: the row labelled 16 holds r[16], r[18] and so on up to r[30]. The
// inner loop doesn't check kWords itself, so kWords has to be a multiple of 16 for the last row to
// stay in range.
void PrintWords(const char* title, const AsicReg& r)
{
    std::printf("    %s (even words, hex):\n", title);
    for (int w = 0; w < AsicReg::kWords; w += 16) {
        std::printf("      %3d:", w);
        for (int k = w; k < w + 16; k += 2) std::printf(" %08X", r[k]);
        std::printf("\n");
    }
}

// Takes the table as one flat array in which block b starts at b * kCurveBlockSize, so c must
// point to at least kCurveBlocks * kCurveBlockSize values. Rows are 16 entries wide, which needs a
// block size divisible by 16. The bracketed label is the index within the block, not within the
// whole table.
void PrintCurves(const char* title, const uint16_t* c)
{
    std::printf("    %s:\n", title);
    for (int b = 0; b < kCurveBlocks; ++b)
        for (int i = 0; i < kCurveBlockSize; i += 16) {
            std::printf("      block %d [%3d]:", b, i);
            for (int k = i; k < i + 16; ++k) std::printf(" %5u", c[b * kCurveBlockSize + k]);
            std::printf("\n");
        }
}

// The register and curve pointers of the Adjuster are dereferenced only when their flag is set;
// the settings are printed either way.
void PrintAdjuster(const char* title, const Adjuster& a, bool registers, bool curves)
{
    std::printf("  %s: model %d, colour mode %d, colour space %d\n", title, a.GetModelNumber(), a.GetColorMode(),
                a.GetColorSpace());
    std::printf("    white balance mode %d, effect mode %d, keep white balance %d, fixed aperture %d, keep curves %d\n",
                a.m_whiteBalanceMode, a.m_effectMode, a.m_keepWhiteBalance, a.m_fixedAperture, a.m_keepCurves);
    // Paired by index with the values array below: a new setting goes at the same position in
    // both, and the two sizes and the loop bound change together.
    static const char* const kNames[13] = {"ColorTemperature", "TemperatureAdjust", "ColorRendering",
                                           "Saturation", "Contrast", "Exposure", "Hue", "ApConGain",
                                           "OverShoot", "UnderShoot", "Threshold", "nrGain", "nrRange"};
    const float values[13] = {a.m_colorTemperature, a.m_temperatureAdjust, a.m_colorRendering, a.m_saturation,
                              a.m_contrast, a.m_exposure, a.m_hue, a.m_apConGain, a.m_overShoot,
                              a.m_underShoot, a.m_threshold, a.m_nrGain, a.m_nrRange};
    for (int i = 0; i < 13; ++i) std::printf("    %-18s %+.6f\n", kNames[i], values[i]);
    std::printf("    SpoitY %04X SpoitCb %04X SpoitCr %04X\n", a.m_spoitY, a.m_spoitCb, a.m_spoitCr);
    std::printf("    presets:");
    for (int t = 0; t < Adjuster::kPresetCount; ++t)
        std::printf(" (%d %d %d)", a.m_presetGains[t][0], a.m_presetGains[t][1], a.m_presetGains[t][2]);
    std::printf("\n");
    if (registers) {
        PrintWords("camera registers", *a.m_pCameraRegisters);
        PrintWords("working registers", *a.m_pRegisters);
    }
    if (curves) {
        PrintCurves("camera curve table", a.m_pCameraCurves);
        PrintCurves("working curve table", a.m_pCurves);
    }
}

} // namespace

// Exit status is 2 for a bad command line, 1 when the file doesn't open and 0 after a full dump.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: raw_dump FILE [--registers] [--curves]\n");
        return 2;
    }
    bool registers = false, curves = false;
    // Options start after the file name, so argv[1] is taken as the file whatever it looks like.
    // An unknown option ends the run before the file is opened.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--registers")) registers = true;
        else if (!std::strcmp(argv[i], "--curves")) curves = true;
        else {
            std::fprintf(stderr, "raw_dump: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    // Has to outlive the printing below, which reads Adjusters and tone curves through pointers
    // obtained from it.
    WJX wjx;
    const int status = wjx.Open(argv[1]);
    // Printed before the status is tested, so a failed open still shows both codes.
    std::printf("open %s: status %d, last error %d\n", argv[1], status, wjx.GetLastError());
    if (status != kRawOk) return 1;
    int turns = 0;
    wjx.GetOrientation(&turns);
    // The model name may be null, and passing null to %s is undefined, hence the empty string.
    std::printf("generation %d, model %d \"%s\", orientation %d\n", wjx.GetFormatGeneration(), wjx.GetModelNumber(),
                wjx.GetModelName() ? wjx.GetModelName() : "", turns);
    std::printf("size %d x %d, preview %d x %d, file %u bytes, raw data %d bytes, preview data %d bytes\n",
                wjx.GetWidth(), wjx.GetHeight(), wjx.GetPreviewWidth(), wjx.GetPreviewHeight(), wjx.GetFileSize(),
                wjx.GetRawDataSize(), wjx.GetPreviewDataSize());
    std::printf("file colour mode %d, %d colour-mode Adjuster(s), curve option %d\n", wjx.GetFileColorMode(),
                wjx.GetAdjusterCount(), wjx.GetCurveOption());
    for (int i = 0; i < wjx.GetAdjusterCount(); ++i) {
        char title[40];  // room for any int
        // The fixed text takes 21 characters and the longest int 11, so 33 bytes with the
        // terminator fit in the 40.
        std::snprintf(title, sizeof(title), "colour-mode Adjuster %d", i);
        PrintAdjuster(title, *wjx.GetAdjusters()[i], registers, curves);
    }
    PrintAdjuster("current Adjuster", *wjx.GetCurrentAdjuster(), registers, curves);
    static const char* const kCurve[4] = {"Y", "R", "G", "B"};
    // The limit of 4 keeps i inside kCurve, however many curves are reported.
    for (int i = 0; i < wjx.GetToneCurveCount() && i < 4; ++i) {
        const ToneCurveData& t = *wjx.GetToneCurves()[i];
        std::printf("tone curve %s: index %d, kind %d, range (%u, %u)-(%u, %u), points", kCurve[i], t.m_curveIndex,
                    t.m_kind, t.m_range[0], t.m_range[1], t.m_range[2], t.m_range[3]);
        // Bounded by kMaxPoints as well, so a larger stored point count can't read past the array.
        for (int j = 0; j < t.m_pointCount && j < ToneCurveData::kMaxPoints; ++j)
            std::printf(" (%u, %u)", t.m_points[j][0], t.m_points[j][1]);
        std::printf("\n");
    }
    return 0;
}
