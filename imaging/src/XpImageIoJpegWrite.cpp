// The two JPEG writers of XpImageIoJpeg: an 8-bit YCbCr pixmap with the
// rewritten Exif tag set, and a 4-byte RGB pixmap without Exif. Both go
// through the file destination and the own marker writer. The first encodes
// into memory while another thread builds the Exif payload (its thumbnail
// reduces the whole image), then writes the stream with the payload's APP1
// segment after SOI: the same bytes as writing the segment first.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "XpExifTagSet.h"
#include "XpGrowingMemoryFile.h"
#include "XpImageIoJpeg.h"
#include "XpJpegCommon.h"
#include "XpJpegMarkerWriter.h"
#include "XpMemoryFile.h"

namespace {

// The largest Exif payload an APP1 segment holds.
enum { kMaxApp1Payload = 65533 };

// Runs a compressor over `file` and destroys it whatever happens.
struct Compressor {
    jpeg_compress_struct cinfo;
    XpJpegErrorManager err;
    bool created = false;

    ~Compressor() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    // Creates the compressor with the destination; false on a library error.
    bool Create(XpAbstractFile* file, int* result) {
        cinfo.err = XpJpegInitErrorManager(&err);
        created = true;
        return XpJpegGuard(&err, [&] {
            jpeg_create_compress(&cinfo);
            XpJpegSetFileDestination(&cinfo, file, result);
        });
    }
};

// Rows handed to the library per call.
constexpr int kRowsPerCall = 16;

// The Exif payload (XpBuildJpegExifPayload) of the image, built on a thread
// of its own from construction (or, without a thread, in Finish) and read
// once Finish has returned. The pixmap is only read, by both sides.
class ExifPayloadJob {
public:
    ExifPayloadJob(const XpSharedPtr<XpTiffTagManager>& tags, int adobeRgb, const XpString& software,
                   const XpPixmapYCbCr8* pixmap, const XpRect& rect)
        : m_tags(tags), m_adobeRgb(adobeRgb), m_software(software), m_pixmap(pixmap), m_rect(rect) {
        try {
            m_thread = std::thread(&ExifPayloadJob::Build, this);
        } catch (const std::system_error&) {
        }
    }
    ~ExifPayloadJob() { (void)Finish(); }
    ExifPayloadJob(const ExifPayloadJob&) = delete;
    ExifPayloadJob& operator=(const ExifPayloadJob&) = delete;

    // Waits for the payload (or builds it here); its code.
    int Finish() {
        if (m_thread.joinable())
            m_thread.join();
        else if (!m_built)
            Build();
        return m_result;
    }
    const XpMemoryFile& Payload() const { return m_payload; }

private:
    void Build() {
        m_built = true;
        // The caller's tag set is left alone: a copy is changed.
        std::unique_ptr<XpTiffTagManager> set;
        if (m_tags.ptr) {
            set.reset(m_tags.ptr->Clone());  // null when memory runs out
        } else {
            try {
                set.reset(new XpTiffTagManager);
                set->SetByteOrder(XP_TIFF_II);
            } catch (const std::bad_alloc&) {
                // set stays null: no memory, below
            }
        }
        m_result = set ? XpBuildJpegExifPayload(set.get(), m_adobeRgb, m_software, m_pixmap, m_rect, &m_payload)
                       : XP_E_NO_MEMORY;
    }

    const XpSharedPtr<XpTiffTagManager> m_tags;
    const int m_adobeRgb;
    const XpString m_software;
    const XpPixmapYCbCr8* const m_pixmap;
    const XpRect m_rect;
    std::thread m_thread;
    bool m_built = false;
    int m_result = 0;
    XpMemoryFile m_payload;
};

// Hands bytes to a file in whole buffers of the streaming destination's
// size (the remainder last) and stops at the first failing write, keeping
// its code: the file sees the writes the destination would have made.
class BufferedOutput {
public:
    explicit BufferedOutput(XpAbstractFile* file) : m_file(file), m_buffer(kSize) {}

    void Put(const unsigned char* data, size_t size) {
        while (size > 0 && m_result == 0) {
            if (m_used == 0 && size >= kSize) {
                Write(data, kSize);  // a whole buffer needs no copy
                data += kSize;
                size -= kSize;
                continue;
            }
            const size_t take = std::min(size, kSize - m_used);
            std::memcpy(m_buffer.data() + m_used, data, take);
            m_used += take;
            data += take;
            size -= take;
            if (m_used == kSize) Flush();
        }
    }
    // Writes what is left; the first failing write's code, else 0.
    int Finish() {
        if (m_used > 0 && m_result == 0) Flush();
        return m_result;
    }

private:
    static constexpr size_t kSize = XP_JPEG_DESTINATION_BUFFER;

    void Flush() {
        Write(m_buffer.data(), m_used);
        m_used = 0;
    }
    void Write(const unsigned char* data, size_t size) {
        long long written = 0;
        m_result = m_file->Write(data, static_cast<long long>(size), &written);
        if (m_result == 0 && written != static_cast<long long>(size)) m_result = XP_E_FILE_WRITE;
    }

    XpAbstractFile* m_file;
    std::vector<unsigned char> m_buffer;
    size_t m_used = 0;
    int m_result = 0;
};

bool HasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Five pixels per step: a 16-byte load, Cb and Cr swapped within each of the
// first five pixels, and the sixteenth byte (the next pixel's Y, which keeps
// its place) stored back unchanged.
__attribute__((target("ssse3"))) size_t SwapChromaSsse3(const unsigned char* src, unsigned char* dst, size_t bytes) {
    const __m128i order = _mm_setr_epi8(0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13, 15);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 15) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi8(v, order));
    }
    return i;
}
#endif

// One row of Y, Cr, Cb pixels (the pixmap's order) as Y, Cb, Cr (the
// library's); `bytes` is three times the pixel count.
void SwapChroma(const unsigned char* src, unsigned char* dst, size_t bytes, bool ssse3) {
    size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (ssse3) i = SwapChromaSsse3(src, dst, bytes);
#else
    (void)ssse3;
#endif
    for (; i < bytes; i += 3) {
        dst[i] = src[i];          // Y
        dst[i + 1] = src[i + 2];  // Cb
        dst[i + 2] = src[i + 1];  // Cr
    }
}

} // namespace

int XpImageIoJpeg::WriteImage(const XpPixmapYCbCr8* pixmap, XpSharedPtr<XpTiffTagManager> tags, XpAbstractFile* file,
                              XpImageIoProgressCallback* progress, const XpRect& rect) {
    if (!pixmap || !pixmap->IsValid() || !file) return XP_E_IMAGEIO_BAD_ARGUMENT;
    XpRect r = rect;
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = XpRect(0, 0, pixmap->GetWidth(), pixmap->GetHeight());
    if (r.IsEmpty() || r.left < 0 || r.top < 0 || r.right > pixmap->GetWidth() || r.bottom > pixmap->GetHeight())
        return XP_E_IMAGEIO_BAD_ARGUMENT;
    if (m_softwareName.IsEmpty()) return XP_E_IMAGEIO_NO_SOFTWARE;

    const int width = r.Width();
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    std::unique_ptr<unsigned char[]> block;
    try {
        block.reset(new unsigned char[rowBytes * kRowsPerCall]);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }

    // The image is encoded into memory first; the file then gets SOI, the
    // Exif segment and the rest of the stream.
    XpGrowingMemoryFile body;
    int bodyResult = 0;
    Compressor c;
    bool ok = c.Create(&body, &bodyResult) && XpJpegGuard(&c.err, [&] {
        c.cinfo.image_width = static_cast<JDIMENSION>(width);
        c.cinfo.image_height = static_cast<JDIMENSION>(r.Height());
        c.cinfo.input_components = 3;
        c.cinfo.in_color_space = JCS_YCbCr;
        jpeg_set_defaults(&c.cinfo);
        XpJpegSetWriterDefaults(&c.cinfo, m_quality);
        c.cinfo.comp_info[0].h_samp_factor = 2;
        c.cinfo.comp_info[0].v_samp_factor = 1;
        jpeg_start_compress(&c.cinfo, TRUE);
        XpJpegInstallMarkerWriter(&c.cinfo);
    });
    if (!ok) return XP_E_IMAGEIO_FAILED;

    // The Exif payload, whose thumbnail reduces the whole image, is built
    // beside the encode.
    ExifPayloadJob exif(tags, m_adobeRgb, m_softwareName, pixmap, r);

    int result = 0;
    XpImageIoProgress report(progress);
    const int pixmapRowBytes = pixmap->GetPlane0()->m_rowBytes;
    const bool ssse3 = HasSsse3();
    for (int y = r.top; result == 0 && y < r.bottom;) {
        const int count = std::min(static_cast<int>(kRowsPerCall), r.bottom - y);
        JSAMPROW rows[kRowsPerCall];
        for (int i = 0; i < count; ++i) {
            const unsigned char* src = pixmap->GetBuffer() + static_cast<long long>(y + i) * pixmapRowBytes + 3ll * r.left;
            rows[i] = block.get() + static_cast<size_t>(i) * rowBytes;
            SwapChroma(src, rows[i], rowBytes, ssse3);
        }
        JDIMENSION done = 0;
        ok = XpJpegGuard(&c.err, [&] { done = jpeg_write_scanlines(&c.cinfo, rows, static_cast<JDIMENSION>(count)); });
        if (!ok || done == 0) break;
        for (JDIMENSION i = 0; i < done; ++i, ++y) {
            if (report.Row(y - r.top, r.Height()) != 0) {
                result = XP_E_IMAGEIO_CANCELLED;
                break;
            }
        }
    }
    const int exifResult = exif.Finish();
    if (!ok) return XP_E_IMAGEIO_FAILED;
    if (exifResult != 0) return exifResult;
    if (result != 0) return result;
    if (!XpJpegGuard(&c.err, [&] { jpeg_finish_compress(&c.cinfo); })) return XP_E_IMAGEIO_FAILED;
    if (bodyResult != 0) return bodyResult;

    // SOI, then APP1 as jpeg_write_marker would have put it there (0xFF,
    // 0xE1, the big-endian length counting itself, the payload), then the
    // rest. An Exif payload too long for a segment is left out.
    const unsigned char* stream = body.GetData();
    const long long size = body.GetSize();
    if (size < 2) return XP_E_IMAGEIO_FAILED;
    BufferedOutput out(file);
    out.Put(stream, 2);
    const XpMemoryFile& payload = exif.Payload();
    if (payload.GetSize() <= kMaxApp1Payload) {
        const unsigned length = static_cast<unsigned>(payload.GetSize()) + 2;
        const unsigned char header[4] = {0xFF, JPEG_APP0 + 1, static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length & 0xFF)};
        out.Put(header, 4);
        out.Put(payload.GetData(), static_cast<size_t>(payload.GetSize()));
    }
    out.Put(stream + 2, static_cast<size_t>(size - 2));
    result = out.Finish();
    if (result != 0) return result;
    return file->Flush();
}

int XpImageIoJpeg::WritePixmap(const XpPixmapRGBA8* pixmap, XpAbstractFile* file, int quality) {
    if (!pixmap || !pixmap->IsValid() || !file) return XP_E_IMAGEIO_BAD_ARGUMENT;
    int result = 0;
    Compressor c;
    bool ok = c.Create(file, &result) && XpJpegGuard(&c.err, [&] {
        c.cinfo.image_width = static_cast<JDIMENSION>(pixmap->GetWidth());
        c.cinfo.image_height = static_cast<JDIMENSION>(pixmap->GetHeight());
        c.cinfo.input_components = 4;
        c.cinfo.in_color_space = JCS_EXT_RGBX;
        jpeg_set_defaults(&c.cinfo);
        XpJpegSetWriterDefaults(&c.cinfo, quality);
        jpeg_start_compress(&c.cinfo, TRUE);
        XpJpegInstallMarkerWriter(&c.cinfo);
    });
    const int rowBytes = pixmap->GetPlane0()->m_rowBytes;
    while (ok && result == 0 && c.cinfo.next_scanline < c.cinfo.image_height) {
        JSAMPROW rows[1] = {pixmap->GetBuffer() + static_cast<long long>(c.cinfo.next_scanline) * rowBytes};
        JDIMENSION done = 0;
        ok = XpJpegGuard(&c.err, [&] { done = jpeg_write_scanlines(&c.cinfo, rows, 1); });
        if (done == 0) break;
    }
    if (ok && result == 0) ok = XpJpegGuard(&c.err, [&] { jpeg_finish_compress(&c.cinfo); });
    if (!ok) return XP_E_IMAGEIO_FAILED;
    if (result != 0) return result;
    return file->Flush();
}
