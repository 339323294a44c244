// Rewriting a tag set for a written JPEG or TIFF file, and the Exif
// thumbnail encoder. The tables of tags set here are the files' contract
// with Exif readers; the removals drop what described the source's own
// pixel layout.
#include "XpExifTagSet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "XpImageIo.h"
#include "XpJpegCommon.h"
#include "XpJpegMarkerWriter.h"
#include "XpPixmapResample.h"

namespace {

// Tag numbers for every directory the builders touch, in one enum although TIFF numbers tags
// separately per directory. The last two, 1 and 2, have their meaning only inside the
// interoperability IFD, so each constant must be used with the IFD it belongs to.
enum {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kImageDescription = 270,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kResolutionUnit = 296,
    kSoftware = 305,
    kDateTime = 306,
    kWhitePoint = 318,
    kPrimaryChromaticities = 319,
    kJpegInterchangeFormat = 513,
    kJpegInterchangeFormatLength = 514,
    kYCbCrCoefficients = 529,
    kYCbCrPositioning = 531,
    kIccProfile = 34675,
    kDngPrivate = 50740,
    kExifVersion = 36864,
    kDateTimeOriginal = 36867,
    kDateTimeDigitized = 36868,
    kComponentsConfiguration = 37121,
    kCompressedBitsPerPixel = 37122,
    kFlashpixVersion = 40960,
    kColorSpace = 40961,
    kPixelXDimension = 40962,
    kPixelYDimension = 40963,
    kFileSource = 41728,
    kSceneType = 41729,
    kGamma = 42240,
    kInteropIndex = 1,
    kInteropVersion = 2,
};

// Both builders overwrite the source's description with these blanks and pass the literal count
// 32, which takes in the NUL. The assertion ties the text to that count; a shorter string would
// let the copy run past its end.
const char kDescription[] = "                               ";  // 31 spaces
static_assert(sizeof(kDescription) == 32, "31 spaces and the NUL");

// Adder results are the tag count less one, or -1 on failure.
bool Ok(int added) { return added >= 0; }

// Runs from the last entry down because RemoveAt moves later entries forward; counting up would
// skip the one after each removal. Repeated entries of a listed tag all go, and an empty IFD ends
// the loop before the unsigned index can wrap.
void RemoveTags(XpTiffTagIFD* ifd, const int* tags, size_t count) {
    for (unsigned i = ifd->GetCount(); i-- > 0;) {
        const int tag = ifd->GetAt(i)->GetTag();
        if (std::find(tags, tags + count, tag) != tags + count) ifd->RemoveAt(i);
    }
}

// Each row of `values` is one numerator and denominator pair, so `count` counts rationals and not
// integers. The new tag passes to Add whether or not that succeeds, so neither this helper nor the
// two below may delete it afterwards.
bool AddRationals(XpTiffTagIFD* ifd, int tag, const uint32_t (*values)[2], uint32_t count) {
    XpTiffTagDataRational* data = XpTiffTagDataRational::New(static_cast<uint16_t>(tag), count);
    if (!data) return false;
    for (uint32_t i = 0; i < count; ++i) {
        data->GetElements()[i].numerator = values[i][0];
        data->GetElements()[i].denominator = values[i][1];
    }
    return Ok(ifd->Add(data));
}

bool AddLongs(XpTiffTagIFD* ifd, int tag, const std::vector<uint32_t>& values) {
    XpTiffTagDataLong* data = XpTiffTagDataLong::New(static_cast<uint16_t>(tag), static_cast<uint32_t>(values.size()));
    if (!data) return false;
    std::copy(values.begin(), values.end(), data->GetElements());
    return Ok(ifd->Add(data));
}

// Repeats one value `count` times, as BitsPerSample needs an entry per channel: 8-bit RGB gives 8,
// 8, 8.
bool AddShorts(XpTiffTagIFD* ifd, int tag, uint16_t value, uint32_t count) {
    XpTiffTagDataShort* data = XpTiffTagDataShort::New(static_cast<uint16_t>(tag), count);
    if (!data) return false;
    std::fill(data->GetElements(), data->GetElements() + count, value);
    return Ok(ifd->Add(data));
}

// For facts about the original picture, such as the camera and the capture time: a value from the
// source wins over `text`. An existing tag counts as success, so calls can be chained with &&.
bool AddAsciiIfMissing(XpTiffTagIFD* ifd, int tag, const char* text) {
    return ifd->HasTag(tag, false) || Ok(ifd->AddAscii(tag, text));
}

// Chromaticities as x, y pairs: a D65 white of 0.313, 0.329, then the Adobe RGB red, green and
// blue primaries. The third table holds the luma weights 0.299, 0.587 and 0.114, which add up to
// 1.
const uint32_t kWhitePointValues[2][2] = {{313, 1000}, {329, 1000}};
const uint32_t kPrimaryValues[6][2] = {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}};
const uint32_t kCoefficientValues[3][2] = {{299, 1000}, {587, 1000}, {114, 1000}};

bool AddAdobeWhiteAndPrimaries(XpTiffTagIFD* ifd) {
    return AddRationals(ifd, kWhitePoint, kWhitePointValues, 2) &&
           AddRationals(ifd, kPrimaryChromaticities, kPrimaryValues, 6);
}

// IFD0 of the set, creating the chain and an empty IFD0 when there is none.
XpTiffTagIFD* EnsureIFD0(XpTiffTagManager* tags) {
    if (tags->HasIFD()) return tags->GetIFD(0);
    if (!tags->GetIFDList() && !tags->Create()) return nullptr;
    std::unique_ptr<XpTiffTagIFD> ifd;
    try {
        ifd.reset(new XpTiffTagIFD);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // AddIFD owns the IFD from here, and deletes it when it fails.
    if (!tags->GetIFDList()->AddIFD(ifd.release())) return nullptr;
    return tags->GetIFD(0);
}

// The first IFD under pointer tag `tag` of `parent`, adding the pointer tag
// (in place of a same-numbered tag that is no pointer) and an IFD as needed.
XpTiffTagIFD* EnsureSubIFD(XpTiffTagIFD* parent, int tag) {
    // A tag of this number may come from the source with another type. Only the type check makes
    // the downcast valid, so anything else is replaced by a fresh pointer tag.
    XpTiffTagDataBase* found = parent->FindTag(tag, false);
    XpTiffTagDataIFD* pointer = nullptr;
    if (found && found->GetType() == XP_TIFF_IFD_POINTER) {
        pointer = static_cast<XpTiffTagDataIFD*>(found);
    } else {
        std::unique_ptr<XpTiffTagDataIFD> created;
        try {
            created.reset(new XpTiffTagDataIFD(static_cast<uint16_t>(tag)));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (!created->GetValues()) return nullptr;
        // Taken before release() empties the unique_ptr; the tag stays reachable through this
        // pointer once the parent owns it.
        pointer = created.get();
        // Add owns the tag from here, and deletes it when it fails.
        if (!Ok(parent->Add(created.release()))) return nullptr;
    }
    // Serves both a pointer tag just made and one from the source that leads nowhere. An IFD
    // already present is returned with its entries, so callers must remove the tags they do not
    // want.
    if (pointer->GetIFDCount() == 0) {
        std::unique_ptr<XpTiffTagIFD> ifd;
        try {
            ifd.reset(new XpTiffTagIFD);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        if (!pointer->AddIFD(ifd.release())) return nullptr;  // deleted there on failure
        pointer->UpdateCount();
    }
    return pointer->GetIFD(0);
}

// Sorts an IFD and everything under it, so that written sizes are final.
void SortTree(XpTiffTagIFD* ifd) {
    // TIFF wants the entries of a directory in ascending tag order, while the builders add them in
    // whatever order suits the code. Sorting moves entries, so an index taken before this call is
    // no longer good.
    ifd->Sort();
    for (unsigned i = 0; i < ifd->GetCount(); ++i) {
        XpTiffTagDataBase* tag = ifd->GetAt(i);
        if (tag->GetType() != XP_TIFF_IFD_POINTER) continue;
        XpTiffTagDataIFD* pointer = static_cast<XpTiffTagDataIFD*>(tag);
        for (unsigned k = 0; k < pointer->GetIFDCount(); ++k) SortTree(pointer->GetIFD(k));
    }
}

// Starts at 8 for the TIFF header and adds each top-level IFD with what hangs under it. The sum is
// also the offset, from the start of the header, of the first byte after the structure. Call it
// once every tag is in place: changing a value in an existing element keeps the size, adding a tag
// does not.
long long ChainSize(XpTiffTagManager* tags) {
    long long size = 8;
    for (unsigned i = 0; i < tags->GetIFDCount(); ++i) {
        SortTree(tags->GetIFD(i));
        size += tags->GetIFD(i)->GetWrittenSize(true);
    }
    return size;
}

// Opens the destination (emptied) and writes the structure, checking that
// all of it arrived.
int WriteStructure(XpTiffTagManager* tags, XpMemoryFile* destination, const void* prefix, int prefixSize,
                   long long expected) {
    int code = destination->Open(XP_FILE_WRITE);
    if (code != 0) return code;
    if (prefixSize > 0) {
        code = destination->Write(prefix, prefixSize);
        if (code != 0) return code;
    }
    // Taken after the prefix, because `expected` and all offsets in the structure count from the
    // TIFF header. Both the reported size and the distance moved must equal `expected`; otherwise
    // the data appended next would not lie where the offsets point.
    const long long start = destination->Tell();
    const int written = tags->Write(destination);
    if (written != expected || destination->Tell() - start != expected) return XP_E_FILE_NO_SPACE;
    return 0;
}

} // namespace

// Scales in 1/256 steps, the tighter side of the box deciding. A whole 3000 x 4000 pixmap gives
// 4800 and 8533, so s is 8533, the scaled size 90 x 120 and frameLeft 35. A cropped 4000 x 3000
// one gives s = 6095 and 168 x 126, of which 160 x 120 is used from column 4, row 3.
XpExifThumbnailLayout XpExifThumbnailGeometry(int width, int height, bool whole) {
    XpExifThumbnailLayout g;
    const long long w = std::max(width, 1), h = std::max(height, 1);
    const long long boxW = whole ? 160 : 168, boxH = whole ? 120 : 126;
    const long long s = std::max(std::max(w * 256 / boxW, h * 256 / boxH), 1ll);
    // Tiny pixmaps: the integer scale can overshoot the box or round a side
    // to nothing; keep at least one pixel, and cut the used part to the frame.
    g.scaledWidth = static_cast<int>(std::max(w * 256 / s, 1ll));
    // A whole 1 x 1 pixmap shows the overshoot: s is 2, both sides become 128, and the used height
    // is cut to 120. A cropped 10000 x 1 one is scaled to a single row, the cut leaves a used
    // height of 0, and the thumbnail is all black.
    g.scaledHeight = static_cast<int>(std::max(h * 256 / s, 1ll));
    const int cutX = whole ? 0 : 4, cutY = whole ? 0 : 3;
    g.usedLeft = std::min(cutX, g.scaledWidth);
    g.usedTop = std::min(cutY, g.scaledHeight);
    g.usedWidth = std::min(std::max(g.scaledWidth - 2 * cutX, 0), 160);
    g.usedHeight = std::min(std::max(g.scaledHeight - 2 * cutY, 0), 120);
    g.frameLeft = (160 - g.usedWidth) / 2;
    g.frameTop = (120 - g.usedHeight) / 2;
    return g;
}

int XpEncodeExifThumbnail(const XpPixmapYCbCr8* pixmap, bool whole, XpMemoryFile* out) {
    if (!pixmap || !pixmap->IsValid() || !out) return XP_E_GENERIC;
    const XpExifThumbnailLayout g = XpExifThumbnailGeometry(pixmap->GetWidth(), pixmap->GetHeight(), whole);

    XpPixmapYCbCr8 scaled;
    int code = scaled.Create(g.scaledWidth, g.scaledHeight);
    if (code != 0) return code;
    code = XpStretchPixmapYCbCr8(&scaled, pixmap);
    if (code != 0) return code;

    code = out->Open(XP_FILE_WRITE);
    if (code != 0) return code;
    unsigned char row[160 * 3];

    // Two kinds of failure are kept apart: `result` receives the destination's write code, while
    // `ok` turns false when a guarded libjpeg call raises an error. Either one stops the row loop,
    // and jpeg_destroy_compress is reached in both cases.
    int result = 0;
    jpeg_compress_struct cinfo;
    XpJpegErrorManager err;
    cinfo.err = XpJpegInitErrorManager(&err);
    bool ok = XpJpegGuard(&err, [&] {
        jpeg_create_compress(&cinfo);
        XpJpegSetFileDestination(&cinfo, out, &result);
        cinfo.image_width = 160;
        cinfo.image_height = 120;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_YCbCr;
        // Needs in_color_space set first, since the defaults depend on it. The sampling factors
        // must come later, as this call would put luma back to 2 x 2; 2 x 1 halves the chroma
        // horizontally only.
        jpeg_set_defaults(&cinfo);
        XpJpegSetWriterDefaults(&cinfo, 80);
        cinfo.comp_info[0].h_samp_factor = 2;
        cinfo.comp_info[0].v_samp_factor = 1;
        jpeg_start_compress(&cinfo, TRUE);
        // Placed after jpeg_start_compress, which creates the library's own marker writer, and
        // before the first scanline, when the frame and scan headers go out.
        XpJpegInstallMarkerWriter(&cinfo);
    });

    const int rowBytes = scaled.GetPlane0()->m_rowBytes;
    const unsigned char* base = scaled.GetBuffer();
    for (int y = 0; ok && y < 120 && result == 0; ++y) {
        // The row buffer is reused, so it is blacked only twice: at the start, for the top margin
        // and the side margins, and on the first row below the picture. Rows between overwrite
        // just the used columns and leave the sides black. Black in YCbCr is 0, 128, 128, not
        // three zeros.
        if (y == 0 || y == g.frameTop + g.usedHeight) {
            for (int x = 0; x < 160; ++x) {
                row[3 * x] = 0;
                row[3 * x + 1] = 128;
                row[3 * x + 2] = 128;
            }
        }
        if (y >= g.frameTop && y < g.frameTop + g.usedHeight) {
            // Maps frame row y back to the scaled pixmap. With usedTop 3, usedLeft 4 and frameTop
            // 0, frame row 0 reads scaled row 3 from byte 12 on.
            const unsigned char* src = base + static_cast<long long>(g.usedTop + y - g.frameTop) * rowBytes + 3 * g.usedLeft;
            unsigned char* dst = row + 3 * g.frameLeft;
            for (int x = 0; x < g.usedWidth; ++x, src += 3, dst += 3) {
                dst[0] = src[0];  // Y
                // The pixmap stores Cr before Cb and libjpeg expects Cb first; a plain memcpy of
                // the row would swap the two colour differences.
                dst[1] = src[2];  // Cb
                dst[2] = src[1];  // Cr
            }
        }
        JSAMPROW rows[1] = {row};
        JDIMENSION done = 0;
        ok = XpJpegGuard(&err, [&] { done = jpeg_write_scanlines(&cinfo, rows, 1); });
        // With rows still missing, jpeg_finish_compress raises an error, so stopping here ends in
        // XP_E_IMAGEIO_FAILED, or in the write code if `result` has one. It never passes for a
        // complete thumbnail.
        if (ok && done == 0) break;
    }
    if (ok && result == 0) ok = XpJpegGuard(&err, [&] { jpeg_finish_compress(&cinfo); });
    jpeg_destroy_compress(&cinfo);
    if (!ok) return XP_E_IMAGEIO_FAILED;
    if (result != 0) return result;
    return out->Close();
}

int XpBuildJpegExifPayload(XpTiffTagManager* tags, int adobeRgb, const XpString& softwareName,
                           const XpPixmapYCbCr8* pixmap, const XpRect& rect, XpMemoryFile* destination) {
    if (!tags || !pixmap || !pixmap->IsValid() || !destination) return XP_E_GENERIC;
    XpTiffTagIFD* ifd0 = EnsureIFD0(tags);
    if (!ifd0) return XP_E_NO_MEMORY;

    static const int kRemoved[] = {kNewSubfileType, kImageWidth, kImageLength, kBitsPerSample, kCompression,
                                   kPhotometric, kStripOffsets, kSamplesPerPixel, kRowsPerStrip, kStripByteCounts,
                                   kPlanarConfiguration, XP_TIFF_TAG_SUBIFDS, kJpegInterchangeFormat,
                                   kJpegInterchangeFormatLength, kIccProfile, kDngPrivate};
    RemoveTags(ifd0, kRemoved, sizeof(kRemoved) / sizeof(kRemoved[0]));
    // Colour tags left from the source would contradict the sRGB ColorSpace set below. For Adobe
    // RGB the same three tags are written anew instead.
    if (!adobeRgb) {
        static const int kSrgbRemoved[] = {kWhitePoint, kPrimaryChromaticities, kYCbCrCoefficients};
        RemoveTags(ifd0, kSrgbRemoved, 3);
    }

    // Read once, so that DateTime and any capture times filled in below agree to the second. The
    // text is 19 characters long, hence the count of 20 with its NUL.
    const XpString now = XpTiffTagManager::FormatExifDateNow();
    const char* software = softwareName.c_str();
    bool ok = Ok(ifd0->AddAscii(kImageDescription, kDescription, 32)) && AddAsciiIfMissing(ifd0, kMake, "VOXA") &&
              AddAsciiIfMissing(ifd0, kModel, software) && Ok(ifd0->AddShort(kOrientation, 1)) &&
              Ok(ifd0->AddRational(kXResolution, 72, 1)) && Ok(ifd0->AddRational(kYResolution, 72, 1)) &&
              Ok(ifd0->AddShort(kResolutionUnit, 2)) && Ok(ifd0->AddAscii(kSoftware, software)) &&
              Ok(ifd0->AddAscii(kDateTime, now.c_str(), 20)) && Ok(ifd0->AddShort(kYCbCrPositioning, 2));
    if (ok && adobeRgb)
        ok = AddAdobeWhiteAndPrimaries(ifd0) && AddRationals(ifd0, kYCbCrCoefficients, kCoefficientValues, 3);
    if (!ok) return XP_E_NO_MEMORY;

    XpTiffTagIFD* exif = EnsureSubIFD(ifd0, XP_TIFF_TAG_EXIF_IFD);
    if (!exif) return XP_E_NO_MEMORY;
    static const int kExifRemoved[] = {kFileSource, kSceneType};
    RemoveTags(exif, kExifRemoved, 2);
    // Component codes for Y, Cb and Cr, with 0 for the unused fourth place.
    static const unsigned char kComponents[4] = {1, 2, 3, 0};
    // The version texts are UNDEFINED data of exactly 4 bytes, without a NUL. ColorSpace is 1 for
    // sRGB and 0xFFFF, uncalibrated, for Adobe RGB, which is then told apart by the gamma of 2.2
    // and the interoperability index. The pixel dimensions are those of `rect`, the picture
    // written, not of the pixmap.
    ok = Ok(exif->AddUndefined(kExifVersion, "0221", 4)) && AddAsciiIfMissing(exif, kDateTimeOriginal, now.c_str()) &&
         AddAsciiIfMissing(exif, kDateTimeDigitized, now.c_str()) &&
         Ok(exif->AddUndefined(kComponentsConfiguration, kComponents, 4)) &&
         Ok(exif->AddUndefined(kFlashpixVersion, "0100", 4)) &&
         Ok(exif->AddShort(kColorSpace, adobeRgb ? 0xFFFF : 1)) &&
         Ok(exif->AddLong(kPixelXDimension, static_cast<uint32_t>(rect.Width()))) &&
         Ok(exif->AddLong(kPixelYDimension, static_cast<uint32_t>(rect.Height())));
    if (ok && adobeRgb) ok = Ok(exif->AddRational(kGamma, 22, 10));
    if (!ok) return XP_E_NO_MEMORY;

    XpTiffTagIFD* interop = EnsureSubIFD(exif, XP_TIFF_TAG_INTEROP_IFD);
    if (!interop || !Ok(interop->AddAscii(kInteropIndex, adobeRgb ? "R03" : "R98", 4)) ||
        !Ok(interop->AddUndefined(kInteropVersion, "0100", 4)))
        return XP_E_NO_MEMORY;

    // IFD1 describes the thumbnail. One that came with the source is kept and rewritten, and a new
    // one is made only when the chain ends at IFD0.
    if (tags->GetIFDCount() < 2) {
        std::unique_ptr<XpTiffTagIFD> ifd;
        try {
            ifd.reset(new XpTiffTagIFD);
        } catch (const std::bad_alloc&) {
            return XP_E_NO_MEMORY;
        }
        if (!tags->GetIFDList()->AddIFD(ifd.release())) return XP_E_NO_MEMORY;  // deleted there on failure
    }
    XpTiffTagIFD* ifd1 = tags->GetIFD(1);
    static const int kIfd1Removed[] = {kNewSubfileType, kMake, kModel, kDateTime};
    RemoveTags(ifd1, kIfd1Removed, 4);
    if (!Ok(ifd1->AddShort(kCompression, 6)) || !Ok(ifd1->AddShort(kOrientation, 1)) ||
        !Ok(ifd1->AddRational(kXResolution, 72, 1)) || !Ok(ifd1->AddRational(kYResolution, 72, 1)) ||
        !Ok(ifd1->AddShort(kResolutionUnit, 2)))
        return XP_E_NO_MEMORY;

    const bool whole = rect.left == 0 && rect.top == 0 && rect.right == pixmap->GetWidth() &&
                       rect.bottom == pixmap->GetHeight();
    // Encoded into its own file before the destination is opened, because IFD1 needs its length
    // and a failure here must leave the destination untouched.
    XpMemoryFile thumbnail;
    int code = XpEncodeExifThumbnail(pixmap, whole, &thumbnail);
    if (code != 0) return code;
    if (!Ok(ifd1->AddLong(kJpegInterchangeFormatLength, static_cast<uint32_t>(thumbnail.GetSize()))) ||
        !Ok(ifd1->AddLong(kJpegInterchangeFormat, 0)))
        return XP_E_NO_MEMORY;
    // The thumbnail follows the whole chain; 513 itself is counted.
    const long long chain = ChainSize(tags);
    if (chain > 0xFFFFFFFFll) return XP_E_IMAGEIO_BAD_ARGUMENT;
    // Looked up by number, since sorting may have moved it. The cast relies on AddLong having just
    // stored this tag as a LONG.
    XpTiffTagDataBase* offset = ifd1->FindTag(kJpegInterchangeFormat, false);
    static_cast<XpTiffTagDataLong*>(offset)->GetElements()[0] = static_cast<uint32_t>(chain);

    // The 6 prefix bytes are not part of `chain`. With a chain of 1000 bytes the thumbnail's
    // offset is 1000, although it starts at byte 1006 of the payload.
    code = WriteStructure(tags, destination, "Exif\0\0", 6, chain);
    if (code != 0) return code;
    if (thumbnail.GetSize() > 0) {
        code = destination->Write(thumbnail.GetData(), thumbnail.GetSize());
        if (code != 0) return code;
    }
    return destination->Close();
}

int XpBuildTiffTagStructure(XpTiffTagManager* tags, int adobeRgb, const XpString& softwareName, int width,
                            int height, int bits, XpMemoryFile* destination) {
    if (!tags || !destination) return XP_E_GENERIC;
    if (width <= 0 || height <= 0 || (bits != 8 && bits != 16)) return XP_E_IMAGEIO_BAD_ARGUMENT;
    // Width 4000 at 8 bits gives 12000 bytes a row and 65536 / 12000 = 5 rows a strip. A height of
    // 3001 then needs 601 strips: 600 of 60000 bytes and a last one with a single row of 12000.
    const long long rowBytes = static_cast<long long>(width) * bits * 3 / 8;
    // Rows longer than 64 KiB: one row per strip (such strips exceed 64 KiB).
    const long long rowsPerStrip = std::max(65536 / rowBytes, 1ll);
    const long long strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    // Strip sizes are stored in 32 bits, and each strip takes 4 bytes in the count and offset
    // arrays, so 0x3FFFFFFF is the most whose array stays below 4 GiB. Tested before the vectors
    // are allocated.
    if (rowBytes * rowsPerStrip > 0xFFFFFFFFll || strips > 0x3FFFFFFFll) return XP_E_IMAGEIO_BAD_ARGUMENT;

    while (tags->GetIFDCount() > 1) tags->GetIFDList()->RemoveIFD(tags->GetIFDCount() - 1);
    XpTiffTagIFD* ifd0 = EnsureIFD0(tags);
    if (!ifd0) return XP_E_NO_MEMORY;
    // The source's NewSubfileType described its own first image (a raw
    // file's preview is a reduced-resolution image); the one written here
    // is the full picture.
    static const int kRemoved[] = {kNewSubfileType, XP_TIFF_TAG_SUBIFDS, kJpegInterchangeFormat,
                                   kJpegInterchangeFormatLength, kYCbCrCoefficients, kYCbCrPositioning, kDngPrivate};
    RemoveTags(ifd0, kRemoved, sizeof(kRemoved) / sizeof(kRemoved[0]));

    std::vector<uint32_t> counts, zeros;
    try {
        counts.assign(static_cast<size_t>(strips), static_cast<uint32_t>(rowBytes * rowsPerStrip));
        zeros.assign(static_cast<size_t>(strips), 0);
    } catch (const std::bad_alloc&) {
        return XP_E_NO_MEMORY;
    }
    const long long lastRows = height - rowsPerStrip * (strips - 1);
    counts.back() = static_cast<uint32_t>(rowBytes * lastRows);

    const XpString now = XpTiffTagManager::FormatExifDateNow();
    const char* software = softwareName.c_str();
    // Compression 1 means none and photometric 2 means RGB, which is why the YCbCr tags were
    // removed above. These values must agree with the strips the caller appends.
    bool ok = Ok(ifd0->AddLong(kImageWidth, static_cast<uint32_t>(width))) &&
              Ok(ifd0->AddLong(kImageLength, static_cast<uint32_t>(height))) &&
              AddShorts(ifd0, kBitsPerSample, static_cast<uint16_t>(bits), 3) && Ok(ifd0->AddShort(kCompression, 1)) &&
              Ok(ifd0->AddShort(kPhotometric, 2)) && Ok(ifd0->AddAscii(kImageDescription, kDescription, 32)) &&
              AddAsciiIfMissing(ifd0, kMake, "VOXA") && AddAsciiIfMissing(ifd0, kModel, "PELMORAXI") &&
              Ok(ifd0->AddShort(kOrientation, 1)) && Ok(ifd0->AddShort(kSamplesPerPixel, 3)) &&
              Ok(ifd0->AddLong(kRowsPerStrip, static_cast<uint32_t>(rowsPerStrip))) &&
              AddLongs(ifd0, kStripByteCounts, counts) && Ok(ifd0->AddRational(kXResolution, 72, 1)) &&
              Ok(ifd0->AddRational(kYResolution, 72, 1)) && Ok(ifd0->AddShort(kPlanarConfiguration, 1)) &&
              Ok(ifd0->AddShort(kResolutionUnit, 2)) && Ok(ifd0->AddAscii(kSoftware, software)) &&
              Ok(ifd0->AddAscii(kDateTime, now.c_str(), 20));
    if (ok && adobeRgb) ok = AddAdobeWhiteAndPrimaries(ifd0);
    if (!ok) return XP_E_NO_MEMORY;

    XpTiffTagIFD* exif = EnsureSubIFD(ifd0, XP_TIFF_TAG_EXIF_IFD);
    if (!exif) return XP_E_NO_MEMORY;
    // Removing the interoperability pointer here drops the source's whole sub-IFD. Adobe RGB then
    // gets a fresh one holding only the two tags set below, and sRGB files have none.
    static const int kExifRemoved[] = {kComponentsConfiguration, kCompressedBitsPerPixel, kPixelXDimension,
                                       kPixelYDimension, XP_TIFF_TAG_INTEROP_IFD, kFileSource, kSceneType};
    RemoveTags(exif, kExifRemoved, sizeof(kExifRemoved) / sizeof(kExifRemoved[0]));
    ok = Ok(exif->AddUndefined(kExifVersion, "0221", 4)) && AddAsciiIfMissing(exif, kDateTimeOriginal, now.c_str()) &&
         AddAsciiIfMissing(exif, kDateTimeDigitized, now.c_str()) &&
         Ok(exif->AddUndefined(kFlashpixVersion, "0100", 4)) &&
         Ok(exif->AddShort(kColorSpace, adobeRgb ? 0xFFFF : 1));
    if (!ok) return XP_E_NO_MEMORY;
    if (adobeRgb) {
        XpTiffTagIFD* interop = exif->AddRational(kGamma, 22, 10) >= 0 ? EnsureSubIFD(exif, XP_TIFF_TAG_INTEROP_IFD)
                                                                         : nullptr;
        if (!interop || !Ok(interop->AddAscii(kInteropIndex, "R03", 4)) ||
            !Ok(interop->AddUndefined(kInteropVersion, "0100", 4)))
            return XP_E_NO_MEMORY;
    }

    // The offsets depend on the size of the structure, which includes this array. Zeros of the
    // final count fix the size first; the real values then replace them in place without moving
    // anything.
    if (!AddLongs(ifd0, kStripOffsets, zeros)) return XP_E_NO_MEMORY;
    const long long structure = ChainSize(tags);
    const long long stripBytes = rowBytes * rowsPerStrip;
    // Bounds the end of the last strip, so every offset below fits its 32-bit element. The product
    // cannot overflow 64 bits, as the earlier check holds rowBytes below 2^32.
    if (structure + rowBytes * height > 0xFFFFFFFFll) return XP_E_IMAGEIO_BAD_ARGUMENT;
    XpTiffTagDataLong* offsets = static_cast<XpTiffTagDataLong*>(ifd0->FindTag(kStripOffsets, false));
    // With a structure of 6000 bytes and strips of 60000, the offsets are 6000, 66000, 126000 and
    // so on. A short last strip changes only its byte count, not where it starts.
    for (long long i = 0; i < strips; ++i)
        offsets->GetElements()[i] = static_cast<uint32_t>(structure + i * stripBytes);

    // The byte order of a TIFF file covers its pixels too, so 16-bit samples appended after this
    // structure must be little-endian.
    tags->SetByteOrder(XP_TIFF_II);
    int code = WriteStructure(tags, destination, nullptr, 0, structure);
    if (code != 0) return code;
    return destination->Close();
}
