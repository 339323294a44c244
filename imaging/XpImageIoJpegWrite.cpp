// The two JPEG writers of XpImageIoJpeg: an 8-bit YCbCr pixmap with the
// rewritten Exif tag set, and a 4-byte RGB pixmap without Exif. Both go
// through the file destination and the own marker writer.
#include <new>

#include "XpExifTagSet.h"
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
    // cinfo.err points into this member, so it has to live as long as cinfo.
    XpJpegErrorManager err;
    // Tells the destructor whether cinfo was ever handed to the library; until then its content is
    // indeterminate.
    bool created = false;

    ~Compressor() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    // Creates the compressor with the destination; false on a library error.
    bool Create(XpAbstractFile* file, int* result) {
        // The error manager goes in first, because jpeg_create_compress can already report an
        // error through it.
        cinfo.err = XpJpegInitErrorManager(&err);
        // Set before the guarded call, so that a creation failing half way is destroyed too.
        created = true;
        return XpJpegGuard(&err, [&] {
            jpeg_create_compress(&cinfo);
            // The destination keeps the caller's result variable, so callers test both the guard's
            // bool (library errors) and that code.
            XpJpegSetFileDestination(&cinfo, file, result);
        });
    }
};

} // namespace

// Compresses the pixels inside rect, row by row. Two states run side by side: ok turns false on a
// library error, result holds an error code or a cancel. Either one stops the rows, and ok is
// reported first.
int XpImageIoJpeg::WriteImage(const XpPixmapYCbCr8* pixmap, XpSharedPtr<XpTiffTagManager> tags, XpAbstractFile* file,
                              XpImageIoProgressCallback* progress, const XpRect& rect) {
    if (!pixmap || !pixmap->IsValid() || !file) return XP_E_IMAGEIO_BAD_ARGUMENT;
    XpRect r = rect;
    // An all-zero rect stands for the whole pixmap; other empty rects are refused below.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = XpRect(0, 0, pixmap->GetWidth(), pixmap->GetHeight());
    if (r.IsEmpty() || r.left < 0 || r.top < 0 || r.right > pixmap->GetWidth() || r.bottom > pixmap->GetHeight())
        return XP_E_IMAGEIO_BAD_ARGUMENT;
    if (m_softwareName.IsEmpty()) return XP_E_IMAGEIO_NO_SOFTWARE;

    const int width = r.Width();
    unsigned char* row = new (std::nothrow) unsigned char[static_cast<size_t>(width) * 3];
    if (!row) return XP_E_NO_MEMORY;

    int result = 0;
    Compressor c;
    bool ok = c.Create(file, &result) && XpJpegGuard(&c.err, [&] {
        c.cinfo.image_width = static_cast<JDIMENSION>(width);
        c.cinfo.image_height = static_cast<JDIMENSION>(r.Height());
        c.cinfo.input_components = 3;
        c.cinfo.in_color_space = JCS_YCbCr;
        jpeg_set_defaults(&c.cinfo);
        // Must follow jpeg_set_defaults, which would overwrite these settings.
        XpJpegSetWriterDefaults(&c.cinfo, m_quality);
        // With chroma factors of 1 x 1, the libjpeg default, 2 x 1 luma means chroma of half width
        // and full height: a 3000-pixel row carries 1500 Cb and 1500 Cr samples.
        c.cinfo.comp_info[0].h_samp_factor = 2;
        c.cinfo.comp_info[0].v_samp_factor = 1;
        jpeg_start_compress(&c.cinfo, TRUE);
        // jpeg_start_compress sets up libjpeg's marker module and emits SOI, so the own writer can
        // only be installed after it.
        XpJpegInstallMarkerWriter(&c.cinfo);
    });

    // The Exif payload, written right after SOI.
    if (ok) {
        XpTiffTagManager* set = nullptr;
        if (tags.ptr) {
            // The payload builder takes a modifiable set; a clone keeps its changes out of the
            // caller's tags.
            set = tags.ptr->Clone();
        } else {
            set = new (std::nothrow) XpTiffTagManager;
            if (set) set->SetByteOrder(XP_TIFF_II);
        }
        XpMemoryFile payload;
        result = set ? XpBuildJpegExifPayload(set, m_adobeRgb, m_softwareName, pixmap, r, &payload) : XP_E_NO_MEMORY;
        delete set;
        // The 16-bit segment length counts its own two bytes: 65535 - 2 = 65533. A larger payload
        // is left out and the image is written without Exif.
        if (result == 0 && payload.GetSize() <= kMaxApp1Payload) {
            const unsigned char* data = payload.GetData();
            const unsigned int size = static_cast<unsigned int>(payload.GetSize());
            ok = XpJpegGuard(&c.err, [&] { jpeg_write_marker(&c.cinfo, JPEG_APP0 + 1, data, size); });
        }
    }

    XpImageIoProgress report(progress);
    const int rowBytes = pixmap->GetPlane0()->m_rowBytes;
    for (int y = r.top; ok && result == 0 && y < r.bottom; ++y) {
        // The row offset is computed in 64 bits, since y times rowBytes can exceed an int in a
        // large pixmap.
        const unsigned char* src = pixmap->GetBuffer() + static_cast<long long>(y) * rowBytes + 3ll * r.left;
        unsigned char* dst = row;
        // The pixmap stores Cr before Cb while libjpeg wants Cb first: bytes 120, 140, 110 become
        // 120, 110, 140.
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[0];  // Y
            dst[1] = src[2];  // Cb
            dst[2] = src[1];  // Cr
        }
        JSAMPROW rows[1] = {row};
        JDIMENSION done = 0;
        ok = XpJpegGuard(&c.err, [&] { done = jpeg_write_scanlines(&c.cinfo, rows, 1); });
        // If a row is not taken and no code is set, jpeg_finish_compress below raises an error for
        // the missing rows.
        if (!ok || done == 0) break;
        if (report.Row(y - r.top, r.Height()) != 0) result = XP_E_IMAGEIO_CANCELLED;
    }
    delete[] row;
    if (!ok) return XP_E_IMAGEIO_FAILED;
    if (result != 0) return result;
    if (!XpJpegGuard(&c.err, [&] { jpeg_finish_compress(&c.cinfo); })) return XP_E_IMAGEIO_FAILED;
    // Finishing still sends buffered data to the destination, so result is tested once more.
    if (result != 0) return result;
    return file->Flush();
}

// Always writes the whole pixmap and takes the quality from the caller, not from m_quality. Rows
// go to the library straight from the pixmap, as JCS_EXT_RGBX skips the fourth byte.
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
    // The library advances next_scanline itself, so it serves as the row counter.
    while (ok && result == 0 && c.cinfo.next_scanline < c.cinfo.image_height) {
        JSAMPROW rows[1] = {pixmap->GetBuffer() + static_cast<long long>(c.cinfo.next_scanline) * rowBytes};
        JDIMENSION done = 0;
        ok = XpJpegGuard(&c.err, [&] { done = jpeg_write_scanlines(&c.cinfo, rows, 1); });
        // Also reached after a library error, when done has kept its 0.
        if (done == 0) break;
    }
    if (ok && result == 0) ok = XpJpegGuard(&c.err, [&] { jpeg_finish_compress(&c.cinfo); });
    if (!ok) return XP_E_IMAGEIO_FAILED;
    if (result != 0) return result;
    return file->Flush();
}
