// JPEG reading: the decoding core over the JPEG library with the file data
// source, Exif facts from the first APP1 "Exif" segment, reduced, fitted and
// thumbnail reads, the tag set, the ICC profile from APP2 chunks and the
// in-place Exif edits. Every library call runs under XpJpegGuard; a library
// error turns into 0x8602 and the library object is destroyed on every path.
#include "XpImageIoJpeg.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "XpBufferPrefaulter.h"
#include "XpJpegCommon.h"
#include "XpMemoryFile.h"
#include "XpPixmapResample.h"

#include <jerror.h>  // after jpeglib.h (XpJpegCommon.h)

namespace {

// One decompressor with its error manager, destroyed with this object.
struct Decompressor {
    jpeg_decompress_struct cinfo;
    XpJpegErrorManager err;

    Decompressor() {
        std::memset(&cinfo, 0, sizeof(cinfo));
        cinfo.err = XpJpegInitErrorManager(&err);
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Creates the object over the file, keeps every marker of the given kind
    // (0 for none) whole and reads the header; false on a library error.
    bool ReadHeader(XpAbstractFile* file, int savedMarker) {
        j_decompress_ptr c = &cinfo;
        return XpJpegGuard(&err, [c, file, savedMarker] {
            jpeg_create_decompress(c);
            XpJpegSetFileSource(c, file);
            if (savedMarker) jpeg_save_markers(c, savedMarker, 0xFFFF);
            jpeg_read_header(c, TRUE);
        });
    }
};

const JOCTET kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
const JOCTET kIccId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

// The first saved APP1 whose data begins with "Exif" and NUL.
jpeg_saved_marker_ptr FindExif(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, kExifId, 5) == 0) return m;
    }
    return nullptr;
}

// The TIFF structure 6 bytes into an Exif segment; empty when unreadable.
XpSharedPtr<XpTiffTagManager> ReadExifTags(jpeg_saved_marker_ptr exif, int mode, bool* noMemory) {
    *noMemory = false;
    std::unique_ptr<XpTiffTagManager> manager;
    try {
        manager.reset(new XpTiffTagManager);
    } catch (const std::bad_alloc&) {
        *noMemory = true;
        return XpSharedPtr<XpTiffTagManager>();
    }
    XpMemoryFile bytes(exif->data + 6, static_cast<long long>(exif->data_length) - 6);
    if (!manager->Read(&bytes, mode)) return XpSharedPtr<XpTiffTagManager>();
    return XpSharedPtr<XpTiffTagManager>(manager.release());
}

// Checks a reduced read's arguments and moves to the image: 0, the bad
// argument code for a factor other than 1, 2, 4 or 8, or the bad file code.
int PrepareReducedRead(XpAbstractFile* file, long long offset, int reduction) {
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8) return XP_E_IMAGEIO_BAD_ARGUMENT;
    if (!file || file->Seek(offset, 0) != 0) return XP_E_IMAGEIO_BAD_FILE;
    return 0;
}

// Rows asked of the library per call.
constexpr JDIMENSION kRowsPerCall = 16;

// The 16-bit working value of an 8-bit luma sample: v x 257, so 0 and 255
// stay the ends of the scale.
inline uint16_t WideLuma(unsigned v) { return static_cast<uint16_t>(v * 257); }

// The 16-bit working value of an 8-bit chroma sample: centred on 32768 as the
// working pixels are (128 becomes 32768), one step 257 wide like the luma's;
// 0, one step below the lowest centred value, stays 0.
inline uint16_t WideChroma(unsigned v) { return static_cast<uint16_t>(v == 0 ? 0 : v * 257 - 128); }

// Widens n 8-bit samples in the order Cr, Cb, Y, Cr, ... (n a multiple of 3)
// to 16-bit working values. `out` may be the same memory as `in` or start
// before it: every step reads its samples before it writes, and writes no
// further than two bytes per sample read so far, which stays behind the
// samples still to be read when `out` starts at least n bytes before the end
// of `in`.
void WidenCrCbY(const unsigned char* in, unsigned char* out, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    // 48 samples (16 pixels) a step, in six registers of eight 16-bit lanes;
    // the chroma lanes of each register, in the cycle of three that the
    // samples run through, lose 128 (saturating, so 0 stays 0).
    const __m128i chroma[3] = {_mm_setr_epi16(128, 128, 0, 128, 128, 0, 128, 128),
                               _mm_setr_epi16(0, 128, 128, 0, 128, 128, 0, 128),
                               _mm_setr_epi16(128, 0, 128, 128, 0, 128, 128, 0)};
    for (; i + 48 <= n; i += 48) {
        const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 32))};
        for (int k = 0; k < 3; ++k) {
            // A byte next to itself is the byte times 257 (little-endian).
            const __m128i low = _mm_subs_epu16(_mm_unpacklo_epi8(v[k], v[k]), chroma[(2 * k) % 3]);
            const __m128i high = _mm_subs_epu16(_mm_unpackhi_epi8(v[k], v[k]), chroma[(2 * k + 1) % 3]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 32 * k), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 32 * k + 16), high);
        }
    }
#endif
    for (; i + 3 <= n; i += 3) {
        const uint16_t wide[3] = {WideChroma(in[i]), WideChroma(in[i + 1]), WideLuma(in[i + 2])};
        std::memcpy(out + 2 * i, wide, 6);
    }
}

// Widens the n luma samples of a greyscale row to working pixels: the luma
// as above, both chroma samples at the centre (what a colour file's neutral
// grey gives). `out` may start n x 5 bytes before `in`: pixel x is written
// to bytes 6x..6x+5, all before sample x + 1.
void WidenGrey(const unsigned char* in, unsigned char* out, size_t n) {
    const uint16_t centre = WideChroma(128);
    for (size_t x = 0; x < n; ++x) {
        const uint16_t wide[3] = {centre, centre, WideLuma(in[x])};
        std::memcpy(out + 6 * x, wide, 6);
    }
}

// The code for a header the library refused: a coding it was not built for
// (12-bit samples, lossless or hierarchical frames) is a file this reader
// cannot read, not a damaged one.
int HeaderFailure(const XpJpegErrorManager& err) {
    const int code = err.pub.msg_code;
    return code == JERR_BAD_PRECISION || code == JERR_SOF_UNSUPPORTED ? XP_E_IMAGEIO_UNSUPPORTED
                                                                       : XP_E_IMAGEIO_BAD_FILE;
}

} // namespace

XpImageIoJpeg::XpImageIoJpeg() : XpImageIoJpeg(0, 70, XpString()) {}

XpImageIoJpeg::XpImageIoJpeg(int adobeRgb, int quality, const XpString& softwareName)
    : m_adobeRgb(adobeRgb), m_quality(quality), m_softwareName(softwareName), m_orientation(0),
      m_pixelXDimension(0), m_pixelYDimension(0), m_uncalibrated(0) {}

XpImageIoJpeg::~XpImageIoJpeg() {}

// --- decoding core -------------------------------------------------------------------

XpPixmapBase* XpImageIoJpeg::Decode(XpAbstractFile* file, bool sixteen, bool thumbnail,
                                    XpImageIoProgressCallback* progress, int reduction) {
    m_lastError = 0;
    if (!XpJpegHasStartOfImage(file)) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    const long long start = file->Tell();
    Decompressor d;
    j_decompress_ptr cinfo = &d.cinfo;
    if (!d.ReadHeader(file, JPEG_APP0 + 1)) {
        m_lastError = HeaderFailure(d.err);
        return nullptr;
    }
    cinfo->dct_method = JDCT_FLOAT;
    const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    if (sixteen) {
        if (cinfo->jpeg_color_space == JCS_YCbCr) {
            // The YCbCr samples are wanted as they are, in the order Cr, Cb,
            // Y. Taking the components for R, G, B and asking for B, G, R
            // output makes the library hand them over unconverted in that
            // order, so only the widening to 16 bits is left (the same
            // samples as YCbCr output, reordered).
            cinfo->jpeg_color_space = JCS_RGB;
            cinfo->out_color_space = JCS_EXT_BGR;
        } else if (grey) {
            // The luma alone; the widening adds neutral chroma.
            cinfo->out_color_space = JCS_GRAYSCALE;
        } else {
            // RGB, CMYK and YCCK files: the library makes no YCbCr of them.
            m_lastError = XP_E_IMAGEIO_UNSUPPORTED;
            return nullptr;
        }
    } else if (grey || cinfo->jpeg_color_space == JCS_YCbCr || cinfo->jpeg_color_space == JCS_RGB) {
        // The library makes RGB of a grey file as of a colour one.
        cinfo->out_color_space = JCS_EXT_RGBA;
    } else {
        // CMYK and YCCK: no RGB from the library.
        m_lastError = XP_E_IMAGEIO_UNSUPPORTED;
        return nullptr;
    }

    // Exif facts; a structure that cannot be read just leaves them alone.
    jpeg_saved_marker_ptr exif = FindExif(cinfo);
    XpSharedPtr<XpTiffTagManager> tags;
    if (exif) {
        bool noMemory = false;
        tags = ReadExifTags(exif, XP_MAKERNOTE_DROP, &noMemory);
    }
    if (tags != nullptr) {
        const XpTiffTagIFD* ifd0 = tags->GetIFD(0);
        uint32_t value = 0;
        if (GetTagUInt(ifd0, XP_TIFF_TAG_PIXEL_X_DIMENSION, &value, true) == 0) m_pixelXDimension = value;
        if (GetTagUInt(ifd0, XP_TIFF_TAG_PIXEL_Y_DIMENSION, &value, true) == 0) m_pixelYDimension = value;
        uint16_t s = 0;
        m_orientation = GetTagShort(ifd0, XP_TIFF_TAG_ORIENTATION, &s, true) == 0 ? s : 0;
        if (GetTagShort(ifd0, XP_TIFF_TAG_COLOR_SPACE, &s, true) == 0 && s == 0xFFFF) m_uncalibrated = 1;
    }

    if (thumbnail) {
        const XpTiffTagIFD* ifd1 = tags != nullptr ? tags->GetIFD(1) : nullptr;
        if (!ifd1) return nullptr;  // no thumbnail structure: null with 0
        uint32_t offset = 0;
        if (GetTagLong(ifd1, XP_TIFF_TAG_JPEG_IF_OFFSET, &offset, false) != 0) {
            m_lastError = XP_E_IMAGEIO_NOT_FOUND;
            return nullptr;
        }
        // The thumbnail must start inside the segment; nothing outside it is read.
        const long long thumbStart = 6 + static_cast<long long>(offset);
        if (thumbStart >= static_cast<long long>(exif->data_length)) {
            m_lastError = XP_E_IMAGEIO_NOT_FOUND;
            return nullptr;
        }
        XpMemoryFile bytes(exif->data + thumbStart, static_cast<long long>(exif->data_length) - thumbStart);
        return Decode(&bytes, sixteen, false, progress, 1);
    }

    if (reduction > 1) {
        cinfo->scale_num = 1;
        cinfo->scale_denom = static_cast<unsigned>(reduction);
        cinfo->do_fancy_upsampling = FALSE;
        cinfo->do_block_smoothing = FALSE;
        cinfo->quantize_colors = FALSE;
        cinfo->dither_mode = JDITHER_NONE;
    }
    if (!XpJpegGuard(&d.err, [cinfo] { jpeg_calc_output_dimensions(cinfo); })) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    if (cinfo->output_components != (sixteen ? (grey ? 1 : 3) : 4)) {
        m_lastError = XP_E_IMAGEIO_UNSUPPORTED;
        return nullptr;
    }

    const int width = static_cast<int>(cinfo->output_width);
    const int height = static_cast<int>(cinfo->output_height);
    // Refuse sizes the pixmap cannot hold before anything is allocated (the
    // library's own buffers come with the start of decompression).
    const long long pixelBytes = sixteen ? 6 : 4;
    if (cinfo->output_width == 0 || cinfo->output_height == 0 ||
        static_cast<long long>(cinfo->output_width) * cinfo->output_height * pixelBytes > INT_MAX) {
        m_lastError = XP_E_NO_MEMORY;
        return nullptr;
    }
    // Every 8 x 8 block of every component takes at least one bit of coded
    // data (its DC difference), so a file with fewer bytes than a component
    // has blocks / 8 cannot hold the image it declares, however it was cut
    // short: refused as damaged before the pixmap is sized from the declared
    // size (a few hundred bytes could otherwise ask for up to 2 GiB and
    // minutes of decoding). Arithmetic coding could go below that floor for a
    // flat image; such files are held to it too.
    long long blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        blocks = std::max(blocks, static_cast<long long>(c.width_in_blocks) * c.height_in_blocks);
    }
    if ((file->GetSize() - start) * 8 < blocks) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }

    std::unique_ptr<XpPixmapBase> pixmap;
    try {
        if (sixteen)
            pixmap.reset(new XpPixmapCrCbY16);
        else
            pixmap.reset(new XpPixmapRGBA8);
        m_lastError = pixmap->Create(width, height);
    } catch (const std::bad_alloc&) {
        m_lastError = XP_E_NO_MEMORY;
    }

    if (m_lastError == 0 && !XpJpegGuard(&d.err, [cinfo] { jpeg_start_decompress(cinfo); }))
        m_lastError = XP_E_IMAGEIO_BAD_FILE;

    if (m_lastError == 0) {
        // A large pixmap's pages are faulted in by helpers while the rows
        // are decoded into it (XpBufferPrefaulter.h).
        XpBufferPrefaulter prefaulter(pixmap->GetBuffer(), static_cast<size_t>(pixmap->GetBufferSize()));
        XpImageIoProgress report(progress);
        unsigned char* buffer = pixmap->GetBuffer();
        const size_t rowBytes = size_t(width) * size_t(pixelBytes);
        // 16-bit rows are decoded as 8-bit samples into the end of their
        // own pixmap row (three samples a pixel, or one for grey) and
        // widened in place from its start (the widening never overtakes the
        // samples it has yet to read).
        const size_t sampleOffset = !sixteen ? 0 : size_t(width) * (grey ? 5 : 3);
        JSAMPROW rows[kRowsPerCall];
        while (m_lastError == 0 && cinfo->output_scanline < cinfo->output_height) {
            const JDIMENSION first = cinfo->output_scanline;
            JDIMENSION want = cinfo->output_height - first;
            if (want > kRowsPerCall) want = kRowsPerCall;
            for (JDIMENSION i = 0; i < want; ++i) rows[i] = buffer + (first + i) * rowBytes + sampleOffset;
            JDIMENSION got = 0;
            JDIMENSION* gotPtr = &got;
            JSAMPARRAY rowPtr = rows;
            if (!XpJpegGuard(&d.err, [cinfo, rowPtr, want, gotPtr] { *gotPtr = jpeg_read_scanlines(cinfo, rowPtr, want); })) {
                m_lastError = XP_E_IMAGEIO_BAD_FILE;
                break;
            }
            if (got == 0) {
                // The file source never suspends: no rows means the data ended.
                m_lastError = XP_E_IMAGEIO_BAD_FILE;
                break;
            }
            for (JDIMENSION i = 0; i < got; ++i) {
                unsigned char* row = buffer + (first + i) * rowBytes;
                if (sixteen) {
                    if (grey) {
                        WidenGrey(row + sampleOffset, row, size_t(width));
                    } else {
                        WidenCrCbY(row + sampleOffset, row, size_t(width) * 3);
                    }
                }
                report.Row(first + i, height);
            }
        }
        if (m_lastError == 0 && !XpJpegGuard(&d.err, [cinfo] { jpeg_finish_decompress(cinfo); }))
            m_lastError = XP_E_IMAGEIO_BAD_FILE;
    }
    if (m_lastError != 0) return nullptr;
    return pixmap.release();  // the caller's
}

// --- reads -----------------------------------------------------------------------------

XpPixmapBase* XpImageIoJpeg::ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress) {
    return ReadImage16(file, offset, progress, 1);
}

XpPixmapBase* XpImageIoJpeg::ReadImage16(XpAbstractFile* file, long long offset, XpImageIoProgressCallback* progress,
                                         int reduction) {
    if (const int rc = PrepareReducedRead(file, offset, reduction)) {
        m_lastError = rc;
        return nullptr;
    }
    return Decode(file, true, false, progress, reduction);
}

XpPixmapBase* XpImageIoJpeg::ReadImage(XpAbstractFile* file, long long offset, int reduction) {
    m_orientation = 0;
    m_uncalibrated = 0;
    if (const int rc = PrepareReducedRead(file, offset, reduction)) {
        m_lastError = rc;
        return nullptr;
    }
    XpPixmapRGBA8* pixmap = static_cast<XpPixmapRGBA8*>(Decode(file, false, false, nullptr, reduction));
    if (!pixmap) return nullptr;
    if (m_uncalibrated) XpConvertAdobeRgbToSrgb(pixmap);
    return ApplyOrientation(pixmap, m_orientation);
}

XpPixmapBase* XpImageIoJpeg::ReadImageFitted(XpAbstractFile* file, long long offset, XpSize box) {
    if (box.w <= 0 || box.h <= 0) {
        m_lastError = XP_E_IMAGEIO_BAD_ARGUMENT;
        return nullptr;
    }
    XpSize size;
    m_lastError = ReadImageSize(file, offset, &size);
    if (m_lastError != 0) return nullptr;
    const long long width = size.w, height = size.h;
    const long long d = std::max(width / box.w, height / box.h);
    const int factor = d >= 8 ? 8 : d >= 4 ? 4 : d >= 2 ? 2 : 1;
    XpPixmapRGBA8* pixmap = static_cast<XpPixmapRGBA8*>(ReadImage(file, offset, factor));
    if (!pixmap) return nullptr;

    const int pw = pixmap->GetWidth();
    const int ph = pixmap->GetHeight();
    const double m = std::max(double(pw) / box.w, double(ph) / box.h);
    if (m == 1.0) return pixmap;
    // A very long, thin image keeps at least one pixel across.
    const int w = std::max(1, static_cast<int>(pw / m));
    const int h = std::max(1, static_cast<int>(ph / m));
    const int rc = XpResizePixmapRGBA8(pixmap, w, h);
    if (rc != 0) {
        delete pixmap;
        m_lastError = rc;
        return nullptr;
    }
    return pixmap;
}

int XpImageIoJpeg::ReadImageSize(XpAbstractFile* file, long long offset, XpSize* size) {
    *size = XpSize(0, 0);
    if (!file || file->Seek(offset, 0) != 0 || !XpJpegHasStartOfImage(file)) return XP_E_IMAGEIO_BAD_FILE;
    Decompressor d;
    if (!d.ReadHeader(file, 0)) return HeaderFailure(d.err);
    // Frame sizes are 16-bit in the file; they always fit an int.
    *size = XpSize(static_cast<int>(d.cinfo.image_width), static_cast<int>(d.cinfo.image_height));
    return 0;
}

XpPixmapBase* XpImageIoJpeg::ReadThumbnail(XpAbstractFile* file, long long offset) {
    m_pixelXDimension = 0;
    m_pixelYDimension = 0;
    m_orientation = 0;
    m_uncalibrated = 0;
    if (!file || file->Seek(offset, 0) != 0) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    XpPixmapRGBA8* thumb = static_cast<XpPixmapRGBA8*>(Decode(file, false, true, nullptr, 1));
    if (!thumb) return nullptr;
    thumb = ApplyOrientation(thumb, m_orientation);
    if (!thumb) return nullptr;

    const int tw = thumb->GetWidth();
    const int th = thumb->GetHeight();
    if (m_pixelXDimension && m_pixelYDimension && ((tw == 160 && th == 120) || (tw == 120 && th == 160))) {
        double X = m_pixelXDimension, Y = m_pixelYDimension;
        if (m_orientation >= 5 && m_orientation <= 8) std::swap(X, Y);  // put upright across
        const double g = std::min(tw / X, th / Y);
        const int l = std::max(1, static_cast<int>(g * X + 0.5));
        const int m = std::max(1, static_cast<int>(g * Y + 0.5));
        if (l < tw || m < th) {
            XpRect rect;
            rect.left = (tw - l) / 2;
            rect.top = (th - m) / 2;
            rect.right = rect.left + l;
            rect.bottom = rect.top + m;
            const int rc = XpCropPixmapRGBA8(thumb, rect);
            if (rc != 0) {
                delete thumb;
                m_lastError = rc;
                return nullptr;
            }
        }
    }
    if (m_uncalibrated) XpConvertAdobeRgbToSrgb(thumb);
    return thumb;
}

// --- tags and profile -------------------------------------------------------------------

XpSharedPtr<XpTiffTagManager> XpImageIoJpeg::ReadTags(const XpString& path) { return XpImageIo::ReadTags(path); }

XpSharedPtr<XpTiffTagManager> XpImageIoJpeg::ReadTags(XpAbstractFile* file, long long offset) {
    m_lastError = 0;
    if (!file || file->Seek(offset, 0) != 0 || !XpJpegHasStartOfImage(file)) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return XpSharedPtr<XpTiffTagManager>();
    }
    Decompressor d;
    if (!d.ReadHeader(file, JPEG_APP0 + 1)) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return XpSharedPtr<XpTiffTagManager>();
    }
    m_lastError = XP_E_IMAGEIO_NOT_FOUND;
    jpeg_saved_marker_ptr exif = FindExif(&d.cinfo);
    if (!exif) return XpSharedPtr<XpTiffTagManager>();
    bool noMemory = false;
    XpSharedPtr<XpTiffTagManager> tags = ReadExifTags(exif, XP_MAKERNOTE_WITH_HEADER, &noMemory);
    if (tags != nullptr)
        m_lastError = 0;
    else if (noMemory)
        m_lastError = XP_E_NO_MEMORY;
    return tags;
}

icc_profile* XpImageIoJpeg::ReadIccProfile(XpAbstractFile* file, long long offset) {
    m_lastError = 0;
    if (!file || file->Seek(offset, 0) != 0 || !XpJpegHasStartOfImage(file)) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    Decompressor d;
    if (!d.ReadHeader(file, JPEG_APP0 + 2)) {
        m_lastError = XP_E_IMAGEIO_BAD_FILE;
        return nullptr;
    }
    m_lastError = XP_E_IMAGEIO_NOT_FOUND;
    XpMemoryFile joined;
    for (jpeg_saved_marker_ptr m = d.cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 || std::memcmp(m->data, kIccId, 12) != 0) continue;
        m_lastError = joined.Write(m->data + 14, static_cast<long long>(m->data_length) - 14);
        if (m_lastError != 0) return nullptr;
    }
    if (m_lastError != 0) return nullptr;
    return ReadIccFromStart(&joined);
}

// --- in-place edits ------------------------------------------------------------------------

template <class Edit>
int XpImageIoJpeg::EditExif(XpAbstractFile* file, long long offset, Edit edit) {
    if (!file) return XP_E_IMAGEIO_BAD_FILE;
    int rc = file->Seek(offset, 0);
    if (rc != 0) return rc;
    if (!XpJpegHasStartOfImage(file)) return XP_E_IMAGEIO_BAD_FILE;
    rc = file->Seek(offset + 2, 0);
    if (rc != 0) return rc;
    for (;;) {
        unsigned char head[4];
        long long got = 0;
        rc = file->Read(head, 4, &got);
        if (rc == 0 && got != 4) rc = XP_E_FILE_EOF;
        if (rc != 0 && !(got >= 2 && (head[1] < 0xE0 || head[1] > 0xEF))) return rc;
        if (head[1] < 0xE0 || head[1] > 0xEF) return XP_E_IMAGEIO_NOT_FOUND;
        const long long length = (static_cast<long long>(head[2]) << 8) | head[3];
        // The length counts itself; a shorter one would walk backwards.
        if (length < 2) return XP_E_IMAGEIO_BAD_FILE;
        if (head[1] == 0xE1 && length >= 8) {
            unsigned char id[6];
            rc = file->Read(id, 6, &got);
            if (rc == 0 && got != 6) rc = XP_E_FILE_EOF;
            if (rc != 0) return rc;
            if (std::memcmp(id, "Exif", 4) == 0) return edit(file->Tell());
            rc = file->Seek(length - 8, 1);
        } else {
            rc = file->Seek(length - 2, 1);
        }
        if (rc != 0) return rc;
    }
}

int XpImageIoJpeg::SetDateTime(XpAbstractFile* file, long long offset, const XpDateTime& time) {
    return EditExif(file, offset, [&](long long header) { return XpTiffTagManager::UpdateDateTime(file, header, time); });
}

int XpImageIoJpeg::SetSoftware(XpAbstractFile* file, long long offset, const XpString& software) {
    return EditExif(file, offset,
                    [&](long long header) { return XpTiffTagManager::UpdateSoftware(file, header, software); });
}

int XpImageIoJpeg::SetOrientation(XpAbstractFile* file, long long offset, int quarterTurns) {
    return EditExif(file, offset, [&](long long header) {
        return XpTiffTagManager::UpdateOrientation(file, header, quarterTurns, false);
    });
}
