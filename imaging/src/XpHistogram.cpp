// Histogram counting and drawing.
#include "XpHistogram.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "XpAbstractFile.h"
#include "XpResult.h"

// Counts the pixels of an RGBA picture by weighted brightness, draws the counts as a bar picture
// and stores or reloads them as raw bytes. XpCalculateHistogram empties the bins and fills them;
// XpCreateHistogramPixmap takes its vertical scale from GetSum and each bar from GetMaximum. Both
// of those work on half-open ranges, so end itself is left out.
void XpHistogram::Clear() {
    std::memset(m_bins, 0, sizeof m_bins);
}

uint32_t XpHistogram::GetSum(unsigned first, unsigned end) const {
    if (end > kBinCount) end = kBinCount;
    uint32_t sum = 0;
    for (unsigned i = first; i < end; ++i) sum += m_bins[i];
    return sum;
}

uint32_t XpHistogram::GetMaximum(unsigned first, unsigned end) const {
    if (end > kBinCount) end = kBinCount;
    uint32_t max = 0;
    for (unsigned i = first; i < end; ++i)
        if (m_bins[i] > max) max = m_bins[i];
    return max;
}

// The bins are cleared before the pixmap is checked, so a refused pixmap leaves zero counts
// instead of those of an earlier picture.
int XpCalculateHistogram(XpPixmapBase* pixmap, XpHistogram* histogram) {
    if (!histogram) return XP_E_NULL_ARGUMENT;
    histogram->Clear();
    if (!pixmap || !pixmap->IsValid()) return XP_E_GENERIC;
    // Four bytes R, G, B, A per pixel are read: anything else is not counted.
    const XpPlaneBase* plane = pixmap->GetPlane(0);
    if (!plane || plane->GetBitsPerPixel() != 32 || plane->GetChannelMask() != 0x0F) return XP_E_GENERIC;

    const unsigned char* row = pixmap->GetBuffer();
    const int width = pixmap->GetWidth();
    const int rowBytes = plane->GetRowBytes();
    uint32_t* bins = histogram->m_bins;
    for (int y = 0; y < pixmap->GetHeight(); ++y, row += rowBytes) {
        const unsigned char* px = row;
        // The weights add up to 1023, so white gives 255 * 1023 >> 10 = 254 and bin 255 stays
        // empty.
        for (int x = 0; x < width; ++x, px += 4) ++bins[(306u * px[0] + 600u * px[1] + 117u * px[2]) >> 10];
    }
    return XP_OK;
}

XpPixmapRGBA8* XpCreateHistogramPixmap(const XpHistogram& histogram, const XpSize& size) {
    const int W = size.w, H = size.h;
    if (W <= 0 || H <= 0) return nullptr;
    std::unique_ptr<XpPixmapRGBA8> pixmap;
    try {
        pixmap.reset(new XpPixmapRGBA8);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (pixmap->Create(W, H) != XP_OK)
        return nullptr;

    // For 1,000,000 counted pixels the scale is 1000 * 3 = 3000: a bin of 3000 fills the height.
    uint64_t scale = uint64_t(std::sqrt(double(histogram.GetSum(0, 255)))) * 3;
    if (scale == 0) scale = 1;
    // 65280 = 255 x 256: columns 0 .. W-2 spread bins 0 .. 254 in 8.8 steps.
    const uint64_t step = W >= 2 ? 65280u / unsigned(W - 1) : 0;

    static const uint32_t kWhite = 0xFFFFFFFFu;
    uint32_t grey;
    const unsigned char greyBytes[4] = {0x9A, 0x9A, 0x9A, 0xFF};
    std::memcpy(&grey, greyBytes, 4);

    const XpPlane<XpPlaneDesc<XpPixelRGBA<unsigned char>, 1, 1, 1>>* plane = pixmap->GetPlane0();
    for (int c = 0; c < W; ++c) {
        uint32_t m = 0;
        if (c != W - 1) {
            const unsigned first = unsigned((uint64_t(c) * step) >> 8);
            // The end is the next column's first bin, so no bin is skipped or shared. With W = 128
            // the step is 514 and column 1 covers bins 2 and 3.
            const unsigned end = unsigned((uint64_t(c + 1) * step) >> 8);
            m = histogram.GetMaximum(first, end);
        }
        const uint64_t bar = uint64_t(H - 1) * m / scale;
        // Signed, because a bar taller than the picture makes this negative and the column all
        // grey. An empty bar still leaves the bottom row grey.
        const int64_t white = int64_t(H) - int64_t(bar) - 1;
        unsigned char* px = plane->m_pData + size_t(c) * 4;
        for (int y = 0; y < H; ++y, px += plane->m_rowBytes) std::memcpy(px, y < white ? &kWhite : &grey, 4);
    }
    return pixmap.release();  // the caller's
}

int XpHistogram::WriteToFile(XpAbstractFile* file) const {
    if (!file) return XP_E_NULL_ARGUMENT;
    return file->Write(m_bins, kStoredSize);
}

int XpHistogram::ReadFromFile(XpAbstractFile* file) {
    if (!file) return XP_E_NULL_ARGUMENT;
    long long got = 0;
    const int rc = file->Read(m_bins, kStoredSize, &got);
    if (rc != XP_OK) return rc;
    // A stored histogram cut short is not a histogram: report the end of the
    // data rather than success over partly old counts.
    return got == kStoredSize ? XP_OK : XP_E_FILE_EOF;
}
