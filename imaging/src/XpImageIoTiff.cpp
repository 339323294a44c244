// TIFF reading and writing. Reading checks IFD0 and the strip table against
// the file (every size in 64 bits, before anything is allocated), then reads
// the strips row by row through one reused buffer and converts each taken
// row; reduced reads seek over the rows they do not take. Writing puts the
// tag structure first and the rows right after it, where its StripOffsets
// point.
#include "XpImageIoTiff.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "XpExifTagSet.h"
#include "XpFile.h"
#include "XpMemoryFile.h"
#include "XpPixmapResample.h"

namespace {

enum {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
};

// Most bytes a file may lack for the lengthening offer.
const long long kMaxMissing = 19;

// The weights of Y sum to 1024 and those of each difference to 0, so a grey pixel keeps its value
// as Y and gets 32768 twice. Inputs must lie in 0 to 65535: at the extremes a difference runs from
// -32768 to 32767 before the offset, which just fills 16 bits.
inline void StoreCrCbY(uint16_t* out, int r, int g, int b) {
    out[2] = static_cast<uint16_t>((306 * r + 601 * g + 117 * b) >> 10);
    out[1] = static_cast<uint16_t>(((512 * b - 173 * r - 339 * g) >> 10) + 32768);
    out[0] = static_cast<uint16_t>(((512 * r - 429 * g - 83 * b) >> 10) + 32768);
}

// Sample c of a pixel: 8-bit values as they are, 16-bit values assembled in
// the file's byte order.
template <int Bytes, bool Big>
inline int Sample(const unsigned char* p, int c) {
    if (Bytes == 1) return p[c];
    return Big ? (p[2 * c] << 8 | p[2 * c + 1]) : (p[2 * c + 1] << 8 | p[2 * c]);
}

// One row into Cr, Cb, Y (16-bit working values; 8-bit samples x 257).
template <int Bytes, int Samples, bool Big>
void RowToCrCbY16(const unsigned char* p, uint16_t* q, int width, bool inverted) {
    // 257 spreads 8 bits over the full 16-bit range exactly: 0 stays 0 and 255 becomes 65535.
    const int scale = Bytes == 1 ? 257 : 1;
    for (int x = 0; x < width; ++x, p += Bytes * Samples, q += 3) {
        if (Samples == 1) {
            const int y = Sample<Bytes, Big>(p, 0) * scale;
            q[2] = static_cast<uint16_t>(inverted ? 65535 - y : y);
            // The result StoreCrCbY would give for r = g = b, without the arithmetic.
            q[1] = q[0] = 32768;
        } else if (Samples == 3) {
            StoreCrCbY(q, Sample<Bytes, Big>(p, 0) * scale, Sample<Bytes, Big>(p, 1) * scale,
                       Sample<Bytes, Big>(p, 2) * scale);
        } else {
            // Black is added to each ink before the subtraction. Two inks together can pass full
            // scale, and a negative value would leave the range StoreCrCbY works in, hence the
            // clamp at 0.
            const int k = Sample<Bytes, Big>(p, 3) * scale;
            StoreCrCbY(q, std::max(0, 65535 - Sample<Bytes, Big>(p, 0) * scale - k),
                       std::max(0, 65535 - Sample<Bytes, Big>(p, 1) * scale - k),
                       std::max(0, 65535 - Sample<Bytes, Big>(p, 2) * scale - k));
        }
    }
}

// One row into R, G, B, 255 from 8-bit samples or the high bytes of 16-bit
// ones (`hi` is the high byte's place in a sample).
template <int Bytes, int Samples>
void RowToRgba8(const unsigned char* p, unsigned char* o, int width, int hi, bool blackIsZero) {
    for (int x = 0; x < width; ++x, p += Bytes * Samples, o += 4) {
        // The first sample of the pixel, whatever its meaning; the next ones lie Bytes further on
        // each. In 8 bits, an ink of 200 with a black of 100 gives 255 - 200 - 100 = -45, stored
        // as 0.
        const int a = p[hi];
        if (Samples == 1) {
            o[0] = o[1] = o[2] = static_cast<unsigned char>(blackIsZero ? a : 255 - a);
        } else if (Samples == 3) {
            o[0] = static_cast<unsigned char>(a);
            o[1] = p[Bytes + hi];
            o[2] = p[2 * Bytes + hi];
        } else {
            const int k = p[3 * Bytes + hi];
            o[0] = static_cast<unsigned char>(std::max(0, 255 - a - k));
            o[1] = static_cast<unsigned char>(std::max(0, 255 - p[Bytes + hi] - k));
            o[2] = static_cast<unsigned char>(std::max(0, 255 - p[2 * Bytes + hi] - k));
        }
        o[3] = 255;
    }
}

// The sample layout is settled once per image by choosing an instance, so the pixel loops carry no
// format choice. The last flags have opposite senses: Row16Func is told that the grey is inverted,
// Row8Func that black is zero.
typedef void (*Row16Func)(const unsigned char*, uint16_t*, int, bool);
typedef void (*Row8Func)(const unsigned char*, unsigned char*, int, int, bool);

template <int Bytes, bool Big>
Row16Func PickRow16(int samples) {
    // Any count but 1 and 3 falls through to the four-sample instance, so this relies on
    // CheckStrips having let only 1, 3 and 4 pass.
    return samples == 1 ? RowToCrCbY16<Bytes, 1, Big> : samples == 3 ? RowToCrCbY16<Bytes, 3, Big> : RowToCrCbY16<Bytes, 4, Big>;
}

Row16Func PickRow16(int bytes, int samples, bool big) {
    // Byte order has no meaning for single bytes, so `big` is dropped here.
    if (bytes == 1) return PickRow16<1, false>(samples);
    return big ? PickRow16<2, true>(samples) : PickRow16<2, false>(samples);
}

template <int Bytes>
Row8Func PickRow8(int samples) {
    return samples == 1 ? RowToRgba8<Bytes, 1> : samples == 3 ? RowToRgba8<Bytes, 3> : RowToRgba8<Bytes, 4>;
}

} // namespace

// What CheckStrips learns about the image and ReadPixels works from. The plain numbers are stored
// only after every check has passed; the two vectors are filled earlier, so after a failure their
// contents must not be used.
struct XpImageIoTiff::Layout {
    long long width = 0, height = 0;
    int bits = 0, samples = 0, photometric = 0;
    long long rowBytes = 0;
    long long available = 0;  // bytes from the structure's position to the end of the file
    std::vector<uint32_t> offsets, counts;
};

XpImageIoTiff::XpImageIoTiff() : XpImageIoTiff(0, 8, XpString()) {}

XpImageIoTiff::XpImageIoTiff(int adobeRgb, int bitCount, const XpString& softwareName)
    : m_adobeRgb(adobeRgb), m_bitCount(bitCount), m_softwareName(softwareName), m_orientation(0), m_missingBytes(0),
      m_uncalibrated(0) {}

XpImageIoTiff::~XpImageIoTiff() {}

// Returns 0 with L filled, or an error code. m_missingBytes is cleared first and set only when a
// strip runs past the end of the file, which lets ReadStrips tell a short file from any other
// refusal. It may be called again with the same L once the file has grown.
int XpImageIoTiff::CheckStrips(const XpTiffTagIFD* ifd0, long long pos, long long fileSize, Layout* L) {
    m_missingBytes = 0;
    uint32_t width = 0, height = 0;
    int code = GetTagUInt(ifd0, kImageWidth, &width, false);
    if (code == 0) code = GetTagUInt(ifd0, kImageLength, &height, false);
    if (code != 0) return code;
    uint16_t bits = 0, planar = 1, compression = 0, samples = 0, photometric = 0;
    if (GetTagShort(ifd0, kBitsPerSample, &bits, false) != 0) return XP_E_IMAGEIO_NOT_FOUND;
    if (bits != 8 && bits != 16) return XP_E_IMAGEIO_UNSUPPORTED;
    // The tag may be absent, which counts as 1, samples stored pixel by pixel. Present but
    // unreadable, or with another value, it is refused, since the row functions step through
    // interleaved samples.
    if (ifd0->HasTag(kPlanarConfiguration, false) &&
        (GetTagShort(ifd0, kPlanarConfiguration, &planar, false) != 0 || planar != 1))
        return XP_E_IMAGEIO_UNSUPPORTED;
    if (GetTagShort(ifd0, kCompression, &compression, false) != 0) return XP_E_IMAGEIO_NOT_FOUND;
    if (compression != 1) return XP_E_IMAGEIO_UNSUPPORTED;
    if (GetTagShort(ifd0, kSamplesPerPixel, &samples, false) != 0) return XP_E_IMAGEIO_NOT_FOUND;
    if (samples != 1 && samples != 3 && samples != 4) return XP_E_IMAGEIO_UNSUPPORTED;
    if (GetTagShort(ifd0, kPhotometric, &photometric, false) != 0) return XP_E_IMAGEIO_NOT_FOUND;
    // Each sample count has its own photometric values: 0 or 1 for grey, 2 for RGB, 5 for four
    // inks. Other pairs have no row function.
    const bool matches = (samples == 1 && photometric <= 1) || (samples == 3 && photometric == 2) ||
                         (samples == 4 && photometric == 5);
    if (!matches) return XP_E_IMAGEIO_UNSUPPORTED;
    // A row or an image no pixmap could hold is refused before anything is
    // allocated.
    const long long rowBytes = static_cast<long long>(samples) * width * bits / 8;
    // The row test must stay ahead of the area test: it keeps width below 2^31, and only then is
    // width times a 32-bit height sure to fit a signed 64-bit product.
    if (width == 0 || height == 0 || rowBytes > INT_MAX || static_cast<long long>(width) * height > INT_MAX)
        return XP_E_IMAGEIO_BAD_FILE;

    long long strips = 1;
    if (ifd0->HasTag(kRowsPerStrip, false)) {
        uint32_t rowsPerStrip = 0;
        if (GetTagUInt(ifd0, kRowsPerStrip, &rowsPerStrip, false) != 0) return XP_E_IMAGEIO_NOT_FOUND;
        if (rowsPerStrip == 0) return XP_E_IMAGEIO_BAD_FILE;
        // Rounded up, so a short last strip counts: 1000 rows at 300 per strip give 1299 / 300 =
        // 4. The sum is taken in 64 bits because rowsPerStrip may be as large as 4294967295, which
        // gives one strip.
        strips = (static_cast<long long>(height) + rowsPerStrip - 1) / rowsPerStrip;
    }
    // ReadStrips can pass the same layout twice, so leftovers of the first check are dropped.
    L->offsets.clear();
    L->counts.clear();
    if (GetTagUIntArray(ifd0, kStripOffsets, &L->offsets, false) != 0 ||
        GetTagUIntArray(ifd0, kStripByteCounts, &L->counts, false) != 0)
        return XP_E_IMAGEIO_NOT_FOUND;
    // Both arrays must have one entry per strip; ReadPixels walks offsets and uses the same index
    // in counts.
    if (static_cast<long long>(L->offsets.size()) != strips || static_cast<long long>(L->counts.size()) != strips)
        return XP_E_IMAGEIO_BAD_FILE;
    // Offsets count from the structure's position.
    for (size_t i = 0; i < L->offsets.size(); ++i) {
        // The loop stops at the first strip past the end. With pos 0, offset 8, count 3000 and a
        // file of 3000 bytes, end is 3008 and 8 bytes are missing.
        const long long end = pos + static_cast<long long>(L->offsets[i]) + L->counts[i];
        if (end > fileSize) {
            m_missingBytes = end - fileSize;
            return XP_E_IMAGEIO_BAD_FILE;
        }
    }
    L->width = width;
    L->height = height;
    L->bits = bits;
    L->samples = samples;
    L->photometric = photometric;
    L->rowBytes = rowBytes;
    L->available = fileSize - pos;
    return 0;
}

// Starts at the file's current position, so callers seek first. It leaves m_orientation and
// m_uncalibrated set from IFD0 even when the strips are then refused, and applies neither of them.
XpPixmapBase* XpImageIoTiff::ReadStrips(int kind, XpAbstractFile* file, XpImageIoProgressCallback* progress, int step,
                                        XpTiffAskCallback ask, XpTiffToldCallback told) {
    if (!file || step < 1) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    const long long pos = file->Tell();
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(file, pos);
    if (!tags.ptr) return nullptr;
    const XpTiffTagIFD* ifd0 = tags->GetIFD(0);
    if (!ifd0) {
        m_lastError = XP_E_IMAGEIO_NOT_FOUND;
        return nullptr;
    }
    uint16_t value = 0;
    // 0 stands for a tag that is absent or cannot be read.
    m_orientation = GetTagShort(ifd0, XP_TIFF_TAG_ORIENTATION, &value, true) == 0 ? value : 0;
    value = 0;
    m_uncalibrated = GetTagShort(ifd0, XP_TIFF_TAG_COLOR_SPACE, &value, true) == 0 && value == 0xFFFF ? 1 : 0;

    Layout layout;
    m_lastError = CheckStrips(ifd0, pos, file->GetSize(), &layout);
    // The offer needs both callbacks and a gap of 1 to 19 bytes. Callers passing null callbacks
    // simply get the error, and the file is not touched.
    if (m_lastError != 0 && ask && told && m_missingBytes > 0 && m_missingBytes <= kMaxMissing) {
        const XpString path = file->GetPath();
        if (!path.IsEmpty() && ask(path)) {
            // The bytes are added through a second handle, opened for writing, while the caller's
            // file stays open. Its size is then asked for anew, and told runs only if the whole
            // check now passes.
            XpFile other(path);
            if (other.Open(XP_FILE_READ | XP_FILE_WRITE) == 0) {
                bool appended = other.Seek(0, 2) == 0;
                const unsigned char pad = 0x1A;
                for (long long i = 0; appended && i < m_missingBytes; ++i)
                    appended = other.Write(&pad, 1) == 0 && other.Flush() == 0;
                other.Close();
                if (appended) {
                    m_lastError = CheckStrips(ifd0, pos, file->GetSize(), &layout);
                    if (m_lastError == 0) told(path);
                }
            }
        }
    }
    if (m_lastError != 0) return nullptr;
    // The tag set stays alive until this returns, but ReadPixels needs only the copied layout and
    // the byte order.
    return ReadPixels(kind, file, progress, step, pos, layout, tags->IsBigEndian());
}

// Expects a layout that passed CheckStrips. Returns a pixmap the caller owns, or null with
// m_lastError set. Rows go out in file order; only every step-th one is converted, and the width
// is not reduced here.
XpPixmapBase* XpImageIoTiff::ReadPixels(int kind, XpAbstractFile* file, XpImageIoProgressCallback* progress, int step,
                                        long long pos, const Layout& L, bool big) {
    // Rounded down: 1001 rows at step 4 give 250, taken from rows 0 to 996. Row 1000 would match
    // too, but the loops stop once 250 are filled. A step larger than the height leaves no row and
    // is refused.
    const long long outHeight = L.height / step;
    if (outHeight == 0) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    // Uncompressed rows: a file that cannot hold the image's pixel data is
    // not that image, and a few hundred bytes must not make a pixmap of up to
    // 2 GiB. Refused as damaged before the pixmap is made, unless the pixmap
    // limit refuses it first (Create's 0x8401, nothing allocated).
    const long long pixelBytes = kind == XP_TIFF_READ_CRCBY16 ? 6 : 4;
    if (L.height * L.rowBytes > L.available && L.width * outHeight * pixelBytes <= INT_MAX) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    std::unique_ptr<XpPixmapBase> pixmap;
    std::vector<unsigned char> rowBuffer;
    // Both allocations sit in one block; if the row buffer fails, the unique_ptr frees the pixmap.
    try {
        if (kind == XP_TIFF_READ_CRCBY16)
            pixmap.reset(new XpPixmapCrCbY16);
        else
            pixmap.reset(new XpPixmapRGBA8);
        m_lastError = pixmap->Create(static_cast<int>(L.width), static_cast<int>(outHeight));
        if (m_lastError == 0) rowBuffer.resize(static_cast<size_t>(L.rowBytes));
    } catch (const std::bad_alloc&) {
        m_lastError = XP_E_NO_MEMORY;
    }
    if (m_lastError != 0)
        return nullptr;
    unsigned char* row = rowBuffer.data();

    // Output rows are placed by the pixmap's own row size, not by width times pixel size.
    const int outRowBytes = pixmap->GetPlane(0)->GetRowBytes();
    unsigned char* out = pixmap->GetBuffer();
    const int width = static_cast<int>(L.width);
    const int bytesPerSample = L.bits / 8;
    const bool inverted = L.samples == 1 && L.photometric == 0;
    // A null row16 is what sends the loop below to the 8-bit function.
    const Row16Func row16 = kind == XP_TIFF_READ_CRCBY16 ? PickRow16(bytesPerSample, L.samples, big) : nullptr;
    const Row8Func row8 = bytesPerSample == 1 ? PickRow8<1>(L.samples) : PickRow8<2>(L.samples);
    // 16-bit samples give their high byte to 8-bit output.
    const int hi = bytesPerSample == 1 || big ? 0 : 1;
    XpImageIoProgress report(progress);
    // r counts the rows of the image, filled those of the output. r runs on across strips so that
    // the spacing holds: with 10 rows per strip and step 4, the first strip gives rows 0, 4 and 8,
    // the second 12 and 16.
    long long r = 0, filled = 0;

    for (size_t i = 0; i < L.offsets.size() && filled < outHeight; ++i) {
        // Only whole rows count: 25000 bytes at 12000 per row are 2 rows. So the strips may hold
        // fewer rows than the height promises; the rest of the output is zeroed after the loop,
        // which in RGBA means alpha 0 as well.
        const long long rows = L.counts[i] / L.rowBytes;
        if (rows == 0) continue;
        // Strips need not follow each other in the file, so each one starts with an absolute seek;
        // within a strip, reads and skips move on by exactly one row.
        file->Seek(pos + static_cast<long long>(L.offsets[i]), 0);
        for (long long k = 0; k < rows && filled < outHeight; ++k, ++r) {
            if (r % step != 0) {
                // Not taken: skipped without reading.
                file->Seek(L.rowBytes, 1);
                continue;
            }
            file->Read(row, L.rowBytes, nullptr);
            unsigned char* o = out + filled * outRowBytes;
            if (row16)
                row16(row, reinterpret_cast<uint16_t*>(o), width, inverted);
            else
                row8(row, o, width, hi, L.photometric == 1);
            report.Row(filled, outHeight);
            ++filled;
        }
    }
    // Rows no strip reached.
    if (filled < outHeight)
        std::memset(out + filled * outRowBytes, 0, static_cast<size_t>((outHeight - filled) * outRowBytes));
    return pixmap.release();  // the caller's
}

// Reads at full size. The pixels stay turned and coloured as stored; m_orientation and
// m_uncalibrated tell the caller what remains to be applied.
XpPixmapBase* XpImageIoTiff::ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress,
                                         XpTiffAskCallback ask, XpTiffToldCallback told) {
    if (!file || file->Seek(offset, 0) != 0) {
        m_lastError = file ? XP_E_IMAGEIO_BAD_FILE : XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    return ReadStrips(XP_TIFF_READ_CRCBY16, file, progress, 1, ask, told);
}

XpPixmapBase* XpImageIoTiff::ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress) {
    return ReadImage16(file, offset, progress, nullptr, nullptr);
}

// ReadStrips thins the rows, the resize narrows the width, then colour and orientation follow. The
// two members are cleared first, so an early refusal does not leave the values of an earlier file.
XpPixmapBase* XpImageIoTiff::ReadImage(XpAbstractFile* file, long long offset, int reduction) {
    m_orientation = 0;
    m_uncalibrated = 0;
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8 && reduction != 16 && reduction != 32) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    if (!file || file->Seek(offset, 0) != 0) {
        m_lastError = file ? XP_E_IMAGEIO_BAD_FILE : XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    std::unique_ptr<XpPixmapRGBA8> pixmap(
        static_cast<XpPixmapRGBA8*>(ReadStrips(XP_TIFF_READ_RGBA8, file, nullptr, reduction, nullptr, nullptr)));
    if (!pixmap) return nullptr;
    if (reduction > 1) {
        // The height is already reduced, so only the width changes here: 1000 x 800 at reduction 4
        // arrives as 1000 x 200 and becomes 250 x 200. Very narrow images keep one column.
        const int code = XpResizePixmapRGBA8(pixmap.get(), std::max(1, pixmap->GetWidth() / reduction), pixmap->GetHeight());
        if (code != 0) {
            m_lastError = code;
            return nullptr;
        }
    }
    if (m_uncalibrated) XpConvertAdobeRgbToSrgb(pixmap.get());
    // Turning comes last, because the resize above relies on the width still being the unreduced
    // side.
    return ApplyOrientation(pixmap.release(), m_orientation);  // takes the pixmap over
}

XpPixmapBase* XpImageIoTiff::ReadImageFitted(XpAbstractFile* file, long long offset, XpSize box) {
    if (box.w <= 0 || box.h <= 0) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(file, offset);
    if (!tags.ptr) return nullptr;
    const XpTiffTagIFD* ifd0 = tags->GetIFD(0);
    uint32_t w = 0, h = 0;
    int code = ifd0 ? GetTagUInt(ifd0, kImageWidth, &w, false) : XP_E_IMAGEIO_NOT_FOUND;
    if (code == 0) code = GetTagUInt(ifd0, kImageLength, &h, false);
    if (code != 0) {
        m_lastError = code;
        return nullptr;
    }
    // The side that overshoots its box side most decides. For 6000 x 4000 in 800 x 600 the ratios
    // are 7 and 6, so d is 7 and the factor 4, the largest offered that does not exceed d.
    const uint32_t d = std::max(w / static_cast<uint32_t>(box.w), h / static_cast<uint32_t>(box.h));
    int factor = 1;
    for (int f : {32, 16, 8, 4, 2}) {
        if (d >= static_cast<uint32_t>(f)) {
            factor = f;
            break;
        }
    }
    std::unique_ptr<XpPixmapRGBA8> pixmap(static_cast<XpPixmapRGBA8*>(ReadImage(file, offset, factor)));
    if (!pixmap) return nullptr;
    // Measured on the returned pixmap, as the orientation may have swapped its sides. The example
    // continues with 1500 x 1000: m is 1.875 and the result 800 x 533. An image smaller than the
    // box has m below 1 and is enlarged.
    const double m = std::max(double(pixmap->GetWidth()) / box.w, double(pixmap->GetHeight()) / box.h);
    if (m == 1.0) return pixmap.release();
    const int tw = std::max(1, static_cast<int>(pixmap->GetWidth() / m));
    const int th = std::max(1, static_cast<int>(pixmap->GetHeight() / m));
    code = XpResizePixmapRGBA8(pixmap.get(), tw, th);
    if (code != 0) {
        m_lastError = code;
        return nullptr;
    }
    return pixmap.release();  // the caller's
}

// IFD1's offset leads to a complete TIFF structure with its own strips. That offset counts from
// the outer structure's start, while the inner strip offsets count from the inner one.
XpPixmapBase* XpImageIoTiff::ReadIfd1Image(int kind, XpAbstractFile* file) {
    if (!file) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    const long long pos = file->Tell();
    XpSharedPtr<XpTiffTagManager> tags = ReadTags(file, pos);
    if (!tags.ptr) return nullptr;
    const XpTiffTagIFD* ifd1 = tags->GetIFD(1);
    uint32_t at = 0;
    if (!ifd1 || GetTagLong(ifd1, XP_TIFF_TAG_JPEG_IF_OFFSET, &at, false) != 0) {
        m_lastError = XP_E_IMAGEIO_NOT_FOUND;
        return nullptr;
    }
    if (file->Seek(pos + at, 0) != 0) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    // ReadStrips sets the orientation and colour flags from the inner structure. They are
    // overwritten below with those of the outer IFD0, so this order must stay.
    XpPixmapBase* pixmap = ReadStrips(kind, file, nullptr, 1, nullptr, nullptr);
    const XpTiffTagIFD* ifd0 = tags->GetIFD(0);
    uint16_t value = 0;
    m_orientation = ifd0 && GetTagShort(ifd0, XP_TIFF_TAG_ORIENTATION, &value, true) == 0 ? value : 0;
    value = 0;
    m_uncalibrated = ifd0 && GetTagShort(ifd0, XP_TIFF_TAG_COLOR_SPACE, &value, true) == 0 && value == 0xFFFF ? 1 : 0;
    return pixmap;
}

XpPixmapBase* XpImageIoTiff::ReadThumbnail(XpAbstractFile* file, long long offset) {
    m_orientation = 0;
    m_uncalibrated = 0;
    if (!file || file->Seek(offset, 0) != 0) {
        m_lastError = file ? XP_E_IMAGEIO_BAD_FILE : XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    XpPixmapRGBA8* pixmap = static_cast<XpPixmapRGBA8*>(ReadIfd1Image(XP_TIFF_READ_RGBA8, file));
    if (!pixmap) return nullptr;
    if (m_uncalibrated) XpConvertAdobeRgbToSrgb(pixmap);
    // Here as in ReadImage, ApplyOrientation takes the pixmap over, so it must not be used or
    // deleted afterwards.
    return ApplyOrientation(pixmap, m_orientation);
}

int XpImageIoTiff::SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) {
    if (!file) return XP_E_IMAGEIO_BAD_ARGUMENT;
    return XpTiffTagManager::UpdateOrientation(file, offset, quarterTurns, false);
}

// Writes at the file's current position, without a seek. All arguments are checked before the
// first byte goes out, but a later failure or a cancel leaves what was written so far in the file.
int XpImageIoTiff::WriteImage(const XpPixmapBase* pixmap, XpSharedPtr<XpTiffTagManager> tags, XpAbstractFile* file,
                              XpImageIoProgressCallback* progress, const XpRect& rect) {
    if (!pixmap || !pixmap->IsValid() || !file || (m_bitCount != 8 && m_bitCount != 16) ||
        pixmap->GetBitsPerSample(0) != m_bitCount || pixmap->GetSamplesPerPixel(0) != 3 ||
        pixmap->GetChannelMask(0) != 0x07)
        return XP_E_IMAGEIO_BAD_ARGUMENT;
    XpRect r = rect;
    // Four zeros mean the whole pixmap. This must come before the next test, which refuses an
    // empty rectangle.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = XpRect(0, 0, pixmap->GetWidth(), pixmap->GetHeight());
    if (r.IsEmpty() || r.left < 0 || r.top < 0 || r.right > pixmap->GetWidth() || r.bottom > pixmap->GetHeight())
        return XP_E_IMAGEIO_BAD_ARGUMENT;
    if (m_softwareName.IsEmpty()) return XP_E_IMAGEIO_NO_SOFTWARE;

    std::unique_ptr<XpTiffTagManager> set;
    try {
        // The set is changed below, so a clone is used and the caller's tags stay as they were.
        set.reset(tags.ptr ? tags.ptr->Clone() : new XpTiffTagManager);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    if (!set) return XP_E_NO_MEMORY;
    // The rows below are written low byte first, so the structure has to declare little-endian
    // order.
    set->SetByteOrder(XP_TIFF_II);
    XpMemoryFile structure;
    int result = XpBuildTiffTagStructure(set.get(), m_adobeRgb, m_softwareName, r.Width(), r.Height(), m_bitCount, &structure);
    set.reset();
    if (result != 0) return result;
    result = file->Write(structure.GetData(), structure.GetSize());
    if (result != 0) return result;

    const int width = r.Width();
    const size_t rowBytes = static_cast<size_t>(width) * 3 * (m_bitCount / 8);
    std::vector<unsigned char> rowBuffer;
    try {
        rowBuffer.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    unsigned char* row = rowBuffer.data();
    XpImageIoProgress report(progress);
    const int srcRowBytes = pixmap->GetPlane(0)->GetRowBytes();
    for (int y = r.top; y < r.bottom && result == 0; ++y) {
        // The row start is computed in 64 bits, as y times the row size can pass the range of int
        // in a large pixmap.
        const unsigned char* line = pixmap->GetBuffer() + static_cast<long long>(y) * srcRowBytes;
        unsigned char* o = row;
        if (m_bitCount == 16) {
            const uint16_t* p = reinterpret_cast<const uint16_t*>(line) + 3ll * r.left;
            for (int x = 0; x < width; ++x, p += 3, o += 6) {
                // B, G, R in memory; R, G, B little-endian in the file.
                o[0] = static_cast<unsigned char>(p[2] & 0xFF);
                o[1] = static_cast<unsigned char>(p[2] >> 8);
                o[2] = static_cast<unsigned char>(p[1] & 0xFF);
                o[3] = static_cast<unsigned char>(p[1] >> 8);
                o[4] = static_cast<unsigned char>(p[0] & 0xFF);
                o[5] = static_cast<unsigned char>(p[0] >> 8);
            }
        } else {
            const unsigned char* p = line + 3ll * r.left;
            for (int x = 0; x < width; ++x, p += 3, o += 3) {
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
            }
        }
        long long written = 0;
        // A write that reports success but fewer bytes counts as a failure, since each later row
        // would land in the wrong place.
        result = file->Write(row, static_cast<long long>(rowBytes), &written);
        if (result == 0 && written != static_cast<long long>(rowBytes)) result = XP_E_FILE_WRITE;
        // A nonzero answer from the progress report ends the loop after the current row.
        if (result == 0 && report.Row(y - r.top, r.Height()) != 0) result = XP_E_IMAGEIO_CANCELLED;
    }
    if (result != 0) return result;
    return file->Flush();
}
