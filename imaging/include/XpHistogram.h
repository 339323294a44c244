// Brightness histogram of 256 bins (8-bit levels), its stored form (the 256
// counts as unsigned 32-bit numbers in host byte order, bin 0 first: 1024
// bytes, no header), the luminance count over an RGBA pixmap and the drawing
// of a histogram as an RGBA pixmap.
#pragma once

#include <cstdint>

#include "XpGeometry.h"
#include "XpPixmap.h"

class XpAbstractFile;

class XpHistogram {
public:
    static const unsigned kBinCount = 256;
    static const int kStoredSize = 1024;

    XpHistogram() { Clear(); }
    XpHistogram(const XpHistogram& other) = default;
    virtual ~XpHistogram() {}
    XpHistogram& operator=(const XpHistogram& other) = default;

    void Clear();
    unsigned GetBinCount() const { return kBinCount; }
    // Sum (wrapping at 32 bits) and largest count of bins first .. end - 1;
    // 0 when first >= end. end is at most 256.
    uint32_t GetSum(unsigned first, unsigned end) const;
    uint32_t GetMaximum(unsigned first, unsigned end) const;

    // The stored form through the file's Write / Read; the file's result
    // code. After a failed read the bins hold what the file delivered.
    int WriteToFile(XpAbstractFile* file) const;
    int ReadFromFile(XpAbstractFile* file);

    uint32_t m_bins[kBinCount];
};

// Clears the histogram and counts the luminance (306 R + 600 G + 117 B) >> 10
// of every pixel of an RGBA pixmap (white falls into bin 254; alpha is
// ignored). 0; 0x8402 for a null histogram (nothing touched); 0x8000 for a
// null or invalid pixmap (histogram cleared).
int XpCalculateHistogram(XpPixmapBase* pixmap, XpHistogram* histogram);

// A new RGBA pixmap (display-image kind) of size showing the histogram as
// bars: white (FF FF FF FF) above grey (9A 9A 9A FF), the bottom row always
// grey, bins 0 to 254 spread over all columns but the last, heights scaled by
// 3 x floor(sqrt(sum of bins 0 to 254)). Owned by the caller; null when the
// size is not positive or the pixmap cannot be created.
XpPixmapRGBA8* XpCreateHistogramPixmap(const XpHistogram& histogram, const XpSize& size);
