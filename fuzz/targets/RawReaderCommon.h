// The walk shared by the WJX and WJ2 targets: open a file through the
// facade, read the mosaic and the preview into buffers of the sizes the
// reader reports, and ask every getter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "ToneCurveData.h"
#include "WJX.h"

namespace xpfuzz {

// A broken promise of the reader's interface: reported, then abort.
[[noreturn]] inline void Broken(const char* what, long long value)
{
    std::fprintf(stderr, "xp-fuzz: %s (%lld)\n", what, value);
    std::abort();
}

// Whether a buffer of the reported size is worth handing to the reader: the
// sizes come from the file's geometry, and the data can only be read when
// the file holds that many bytes (a larger one is the caller's allocation,
// which the reader's read then refuses).
inline bool Readable(const char* what, int64_t reported, int64_t fileSize)
{
    if (reported < 0) Broken(what, reported);
    return reported > 0 && reported <= fileSize;
}

// Returns the mosaic (empty when ReadRawData failed).
inline std::vector<uint8_t> WalkRawReader(voxa_tavik::WJX& wjx, int64_t fileSize)
{
    int orientation = 0;
    wjx.GetOrientation(&orientation);
    (void)wjx.GetFormatGeneration();
    (void)wjx.GetModelNumber();
    const char* name = wjx.GetModelName();
    if (name) (void)std::string(name);
    (void)wjx.GetFileSize();
    (void)wjx.GetPreviewWidth();
    (void)wjx.GetPreviewHeight();
    (void)wjx.GetFileColorMode();
    (void)wjx.GetCurveOption();
    for (int mode = -1; mode < 8; ++mode) (void)wjx.HasAdjuster(mode);
    const int adjusters = wjx.GetAdjusterCount();
    voxa_tavik::Adjuster** list = wjx.GetAdjusters();
    if (adjusters < 0 || adjusters > 5) Broken("adjuster count", adjusters);
    for (int i = 0; list && i < adjusters; ++i)
        if (list[i]) (void)list[i]->GetColorMode();
    if (voxa_tavik::Adjuster* a = wjx.GetFileColorModeAdjuster()) (void)a->GetColorSpace();
    const int curves = wjx.GetToneCurveCount();
    voxa_tavik::ToneCurveData** records = wjx.GetToneCurves();
    if (curves < 0 || curves > 5) Broken("tone-curve count", curves);
    for (int i = 0; records && i < curves; ++i)
        if (records[i] && (records[i]->m_pointCount < 0 || records[i]->m_pointCount > 10))
            Broken("tone-curve point count", records[i]->m_pointCount);

    std::vector<uint8_t> preview;
    const int previewSize = wjx.GetPreviewDataSize();
    if (Readable("preview size", previewSize, fileSize)) {
        preview.resize(static_cast<size_t>(previewSize));
        (void)wjx.ReadPreview(preview.data());
    }
    std::vector<uint8_t> mosaic;
    const int rawSize = wjx.GetRawDataSize();
    if (Readable("raw data size", rawSize, fileSize)) {
        mosaic.resize(static_cast<size_t>(rawSize));
        if (wjx.ReadRawData(mosaic.data()) != 0) mosaic.clear();
    }
    return mosaic;
}

} // namespace xpfuzz
