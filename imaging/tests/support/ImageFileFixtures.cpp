// Whole JPEG and TIFF fixture files: the pattern picture, the Exif structure
// with its thumbnail, libjpeg encoding, and the uncompressed TIFF layout.
#include "ImageFileFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "TiffFixtures.h"

namespace filefix {

namespace {

// TIFF and Exif tags written here.
enum : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfig = 284,
    kResolutionUnit = 296,
    kDateTime = 306,
    kThumbnailOffset = 513,
    kThumbnailLength = 514,
    kExposureTime = 0x829A,
    kFNumber = 0x829D,
    kExifIfd = 0x8769,
    kIso = 0x8827,
    kIccProfile = 34675,
    kExifVersion = 0x9000,
    kDateTimeOriginal = 0x9003,
    kColorSpace = 0xA001,
    kPixelXDimension = 0xA002,
    kPixelYDimension = 0xA003,
    kInteropIfd = 0xA005,
    kInteropIndex = 0x0001,
};

// TIFF type of the JPEG-compressed thumbnail (Compression = 6).
constexpr uint16_t kOldJpegCompression = 6;
// Room for an APP1 payload: the 16-bit length counts itself.
constexpr size_t kMaxApp1Payload = 65533;
// These six bytes count toward kMaxApp1Payload, so a TIFF structure of at most 65527 bytes fits
// behind them.
const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

// Sets the value field of the entry `tag` of the IFD at `ifd` (entries hold
// a pointer whose target is known only after the IFD was laid out).
void PatchField(tifffix::TiffBuilder& t, uint32_t ifd, uint16_t tag, uint32_t value) {
    // An IFD is a 16-bit count followed by 12-byte entries, with the value field 8 bytes into
    // each. For an IFD at 8, the entry with index 7 starts at 8 + 2 + 84 = 94 and its value is at
    // 102.
    const uint16_t n = tifffix::Get16(t.bytes(), ifd, t.big());
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t entry = ifd + 2 + 12 * i;
        if (tifffix::Get16(t.bytes(), entry, t.big()) == tag) {
            // All four bytes are overwritten, which suits a LONG entry of count 1, as the callers
            // create with Raw. Only the first entry with this tag is patched.
            t.Put32(entry + 8, value);
            return;
        }
    }
    std::abort();  // a fixture bug: the tag is not in that IFD
}

// The tags come out ascending (282, 283, 296). The builder does not sort, so callers must insert
// them where the neighbours fit: after 274 and before 306 in IFD0, after 259 and before 513 in
// IFD1.
std::vector<tifffix::Entry> Resolution(const tifffix::TiffBuilder& t) {
    return {t.Rational(kXResolution, {{72, 1}}), t.Rational(kYResolution, {{72, 1}}), t.Short(kResolutionUnit, {2})};
}

// libjpeg reports errors through error_exit, which must not return: it
// jumps back to the encoder.
struct ErrorJump {
    // Must stay the first member: libjpeg keeps a pointer to it, and JumpBack casts that pointer
    // back to the whole ErrorJump.
    jpeg_error_mgr pub;
    jmp_buf back;
};

// The value 1 makes setjmp return nonzero, so EncodeJpeg lands in its cleanup branch. The jump is
// valid only while that call of EncodeJpeg is still running.
void JumpBack(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->back, 1); }

} // namespace

void PatternPixel(int x, int y, int width, int height, int rgb[3]) {
    // Dividing by width - 1 makes the last column exactly 255, and a width of 1 would divide by
    // zero. For width 160, x = 80 gives 20400 / 159 = 128.
    rgb[0] = width > 1 ? x * 255 / (width - 1) : 0;
    rgb[1] = height > 1 ? y * 255 / (height - 1) : 0;
    // A disc of radius h/6 around (w/4, h/4).
    const long dx = 4L * x - width, dy = 4L * y - height, r = 4L * height / 6;
    // Coordinates are scaled by 4 to stay in integers. For 160 x 120 the centre is (40, 30) and r
    // is 80, meaning 20 pixels: on row 30, x = 60 gives dx = 80 and is inside, x = 61 gives 84 and
    // is outside.
    rgb[2] = dx * dx + dy * dy <= r * r ? 230 : 40;
}

Bytes PatternRgb(int width, int height) {
    Bytes out;
    // Tested before the cast to size_t below, where a negative size would become a huge
    // reservation.
    if (width <= 0 || height <= 0) return out;
    out.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int rgb[3];
            PatternPixel(x, y, width, height, rgb);
            for (int c = 0; c < 3; ++c) out.push_back(static_cast<unsigned char>(rgb[c]));
        }
    return out;
}

Bytes EncodeJpeg(const Bytes& rgb, int width, int height, int quality, const Bytes& app1, const Bytes& icc) {
    // The exact size match keeps the row pointers taken below inside the buffer; 160 x 120 needs
    // 57600 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3) return Bytes();
    if (app1.size() > kMaxApp1Payload) return Bytes();
    jpeg_compress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.pub);
    // Set after jpeg_std_error, which fills in the default handlers; the default error_exit would
    // end the whole process.
    err.pub.error_exit = JumpBack;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // Volatile: read after a longjmp back here.
    volatile bool created = false;
    // Armed before the first libjpeg call that can fail. jpeg_create_compress can fail itself, so
    // the flag tells whether there is a compressor to destroy.
    if (setjmp(err.back)) {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(mem);
        return Bytes();
    }
    jpeg_create_compress(&cinfo);
    created = true;
    // With a null pointer and size 0 libjpeg allocates the output buffer itself. It stays ours to
    // free, because jpeg_destroy_compress does not release it.
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so the input fields come first. It also resets quality and the JFIF
    // flag, so both are set afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // A camera file starts with its Exif segment, not with JFIF.
    cinfo.write_JFIF_header = app1.empty() ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline. Exif
    // goes before the profile.
    if (!app1.empty()) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    if (!icc.empty()) jpeg_write_icc_profile(&cinfo, icc.data(), static_cast<unsigned>(icc.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const although the encoder only reads the pixels.
        // jpeg_write_scanlines advances next_scanline, which moves the loop on.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and stores the final
    // pointer and size.
    Bytes out(mem, mem + memSize);
    std::free(mem);
    return out;
}

// Each entry list is kept in ascending tag order, as TIFF requires, because AddIFD writes entries
// as given.
Bytes ExifTiff(const CameraTags& tags, int width, int height, const Bytes& thumbnail) {
    tifffix::TiffBuilder t(tags.bigEndian);
    // Pointers (Exif IFD, interoperability IFD, IFD1, thumbnail) are written
    // as 0 first and patched once their targets are laid out.
    std::vector<tifffix::Entry> ifd0 = {t.Ascii(kMake, tags.make), t.Ascii(kModel, tags.model),
                                        t.Short(kOrientation, {tags.orientation})};
    for (const tifffix::Entry& e : Resolution(t)) ifd0.push_back(e);
    ifd0.push_back(t.Ascii(kDateTime, tags.dateTime));
    ifd0.push_back(t.Raw(kExifIfd, 4, 1, 0));
    // Has to be the first thing appended: it then lands at offset 8, where the header already
    // points.
    const uint32_t ifd0At = t.AddIFD(ifd0);

    std::vector<tifffix::Entry> exif = {
        t.Rational(kExposureTime, {{tags.exposureNumerator, tags.exposureDenominator}}),
        t.Rational(kFNumber, {{tags.fNumberTenths, 10}}),
        t.Short(kIso, {tags.iso}),
        t.Undefined(kExifVersion, {'0', '2', '3', '0'}),
        t.Ascii(kDateTimeOriginal, tags.dateTime),
        t.Short(kColorSpace, {tags.colorSpace}),
        t.Long(kPixelXDimension, {static_cast<uint32_t>(width)}),
        t.Long(kPixelYDimension, {static_cast<uint32_t>(height)}),
    };
    // 0xA005 is the highest tag here, so appending keeps the order. The same condition guards the
    // patch below, since PatchField aborts when the entry is absent.
    if (!tags.interopIndex.empty()) exif.push_back(t.Raw(kInteropIfd, 4, 1, 0));
    const uint32_t exifAt = t.AddIFD(exif);
    PatchField(t, ifd0At, kExifIfd, exifAt);
    if (!tags.interopIndex.empty()) {
        const uint32_t interopAt = t.AddIFD({t.Ascii(kInteropIndex, tags.interopIndex)});
        PatchField(t, exifAt, kInteropIfd, interopAt);
    }

    if (!thumbnail.empty()) {
        std::vector<tifffix::Entry> ifd1 = {t.Short(kCompression, {kOldJpegCompression})};
        for (const tifffix::Entry& e : Resolution(t)) ifd1.push_back(e);
        ifd1.push_back(t.Raw(kThumbnailOffset, 4, 1, 0));
        ifd1.push_back(t.Long(kThumbnailLength, {static_cast<uint32_t>(thumbnail.size())}));
        const uint32_t ifd1At = t.AddIFD(ifd1);
        // IFD1 is reached only through this link; without a thumbnail the next-IFD field of IFD0
        // stays 0.
        t.SetNext(ifd0At, ifd1At);
        // The argument is evaluated first, so the thumbnail is already appended when PatchField
        // searches the buffer.
        PatchField(t, ifd1At, kThumbnailOffset, t.AddBytes(thumbnail));
    }
    return t.bytes();
}

Bytes BuildJpeg(const JpegPlan& plan, JpegLayout* layout) {
    JpegLayout L;
    if (plan.width <= 0 || plan.height <= 0 || plan.thumbWidth < 0 || plan.thumbHeight < 0) return Bytes();
    Bytes app1;
    if (plan.exif) {
        Bytes thumb;
        // One zero dimension is enough for no thumbnail: 80 x 0 still builds a file.
        if (plan.thumbWidth > 0 && plan.thumbHeight > 0) {
            thumb = EncodeJpeg(PatternRgb(plan.thumbWidth, plan.thumbHeight), plan.thumbWidth, plan.thumbHeight, 75);
            if (thumb.empty()) return Bytes();
        }
        const Bytes tiff = ExifTiff(plan.tags, plan.width, plan.height, thumb);
        app1.assign(kExifHeader, kExifHeader + sizeof kExifHeader);
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        if (app1.size() > kMaxApp1Payload) return Bytes();
        // Counts the TIFF structure without the six header bytes. Both Exif sizes stay 0 when
        // plan.exif is false.
        L.exifSize = tiff.size();
        L.thumbnailSize = thumb.size();
    }
    Bytes out = EncodeJpeg(PatternRgb(plan.width, plan.height), plan.width, plan.height, plan.quality, app1, plan.icc);
    if (out.empty()) return out;
    L.iccSize = plan.icc.size();
    L.fileSize = out.size();
    // Written only on success, so a failed build leaves the caller's layout untouched.
    if (layout) *layout = L;
    return out;
}

Bytes BuildTiff(const TiffPlan& plan) {
    if (plan.width <= 0 || plan.height <= 0 || (plan.bitsPerSample != 8 && plan.bitsPerSample != 16)) return Bytes();
    const Bytes rgb = PatternRgb(plan.width, plan.height);
    tifffix::TiffBuilder t(plan.tags.bigEndian);
    Bytes strip;
    if (plan.bitsPerSample == 8) {
        strip = rgb;
    } else {
        // v * 257 has the same high and low byte: the order does not matter.
        strip.resize(rgb.size() * 2);
        for (size_t i = 0; i < rgb.size(); ++i) strip[2 * i] = strip[2 * i + 1] = rgb[i];
    }
    const uint16_t bits = static_cast<uint16_t>(plan.bitsPerSample);
    // The whole picture is one strip: RowsPerStrip equals the height, with a single offset and
    // byte count. The three BitsPerSample values take 6 bytes and therefore go after the IFD.
    std::vector<tifffix::Entry> ifd = {
        t.Long(kImageWidth, {static_cast<uint32_t>(plan.width)}),
        t.Long(kImageLength, {static_cast<uint32_t>(plan.height)}),
        t.Short(kBitsPerSample, {bits, bits, bits}),
        t.Short(kCompression, {1}),
        t.Short(kPhotometric, {2}),
        t.Ascii(kMake, plan.tags.make),
        t.Ascii(kModel, plan.tags.model),
        t.Raw(kStripOffsets, 4, 1, 0),
        t.Short(kOrientation, {plan.tags.orientation}),
        t.Short(kSamplesPerPixel, {3}),
        t.Long(kRowsPerStrip, {static_cast<uint32_t>(plan.height)}),
        t.Long(kStripByteCounts, {static_cast<uint32_t>(strip.size())}),
    };
    // Resolution() cannot be used here, because PlanarConfig (284) belongs between its tags 283
    // and 296.
    ifd.push_back(t.Rational(kXResolution, {{72, 1}}));
    ifd.push_back(t.Rational(kYResolution, {{72, 1}}));
    ifd.push_back(t.Short(kPlanarConfig, {1}));
    ifd.push_back(t.Short(kResolutionUnit, {2}));
    ifd.push_back(t.Ascii(kDateTime, plan.tags.dateTime));
    if (!plan.icc.empty()) ifd.push_back(t.Undefined(kIccProfile, plan.icc));
    const uint32_t ifdAt = t.AddIFD(ifd);
    // The pixels follow the IFD and its out-of-line values, so their offset is known only now.
    PatchField(t, ifdAt, kStripOffsets, t.AddBytes(strip));
    return t.bytes();
}

} // namespace filefix
