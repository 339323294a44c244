// JPEG writing: the stream layout of the own marker writer (checked with an
// independent segment walker and against the library's own writer, whose
// entropy-coded bytes must be identical), independent readers (jpeginfo,
// ImageMagick, djpeg, exiftool), the Exif tag set and thumbnail, bad input,
// cancellation, failing files, and WritePixmap.
#include "XpImageIoJpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#include <unistd.h>

#include "WriterFixtures.h"
#include "XpExifTagSet.h"
#include "XpJpegCommon.h"
#include "XpJpegMarkerWriter.h"
#include "XpTestSupport.h"

using writefix::Bytes;
using writefix::Codes;
using writefix::Segment;
using writefix::WalkJpeg;

namespace {

// The writer under test with the fields it needs set.
class Writer : public XpImageIoJpeg {
public:
    // The defaults give a save without Adobe RGB at quality 70. The name must not be empty: it is
    // what the tests find again in the Model and Software tags, and an empty one makes WriteImage
    // fail with XP_E_IMAGEIO_NO_SOFTWARE.
    Writer(int adobe = 0, int quality = 70, const char* name = "Tervalon 1.0")
        : XpImageIoJpeg(adobe, quality, XpString(name)) {}
};

// A smooth test picture, so that compression losses stay small. The check in the constructor is an
// EXPECT because the fatal gtest assertions return from the function and cannot be used in a
// constructor.
struct Fixture {
    XpPixmapYCbCr8 pixmap;
    explicit Fixture(int w = 640, int h = 480) {
        EXPECT_EQ(0, pixmap.Create(w, h));
        writefix::FillSmoothYCbCr(&pixmap);
    }
};

// Returns whatever reached the memory file, also when the write failed, so callers look at the
// code first. The default rectangle stands for the whole pixmap; other empty rectangles are
// rejected.
Bytes WriteToMemory(Writer& w, const XpPixmapYCbCr8& pm, XpSharedPtr<XpTiffTagManager> tags, int* code,
                    const XpRect& rect = XpRect(), XpImageIoProgressCallback* progress = nullptr) {
    XpMemoryFile file;
    *code = w.WriteImage(&pm, tags, &file, progress, rect);
    return writefix::Contents(file);
}

// The same compression through the library's own marker writer, for the
// comparison of entropy-coded bytes.
Bytes LibraryEncode(const unsigned char* rows, int width, int height, int rowBytes, bool ycc, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the output itself and enlarges it as needed. The
    // buffer then belongs to the caller and jpeg_destroy_compress does not release it, hence the
    // copy and the free() at the end.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = ycc ? 3 : 4;
    // The four-byte input format has the library skip the fourth byte of each pixel, which is the
    // layout of the RGBA pixmap that WritePixmap gets.
    c.in_color_space = ycc ? JCS_YCbCr : JCS_EXT_RGBX;
    jpeg_set_defaults(&c);
    // Both flags have to be cleared after jpeg_set_defaults, which chooses them from the colour
    // space. A JFIF header would add an APP0 segment to the marker list the layout test compares.
    c.write_JFIF_header = FALSE;
    c.write_Adobe_marker = FALSE;
    jpeg_set_quality(&c, quality, TRUE);
    // Quality, DCT method and sampling have to equal those of the writer under test. The DCT
    // variants round differently, so another one could change coefficients and with them the
    // entropy-coded bytes.
    c.dct_method = JDCT_FLOAT;
    if (ycc) {
        // For YCbCr input the library's default luma sampling is 2x2; here it becomes 2x1, the
        // 0x21 expected in the frame header. RGBX input keeps 2x2, as WritePixmap uses it.
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&c, TRUE);
    // Four bytes per pixel are enough for both input kinds, though just the YCbCr path uses the
    // buffer, with three bytes per pixel.
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = rows + long(y) * rowBytes;
        JSAMPROW r[1] = {const_cast<unsigned char*>(src)};
        if (ycc) {
            for (int x = 0; x < width; ++x) {
                // The pixmap stores Y, Cr, Cb while the library expects Y, Cb, Cr, so the two
                // chroma bytes change places: source bytes (100, 140, 120) go in as (100, 120,
                // 140).
                row[3 * x] = src[3 * x];
                row[3 * x + 1] = src[3 * x + 2];
                row[3 * x + 2] = src[3 * x + 1];
            }
            r[0] = row.data();
        }
        jpeg_write_scanlines(&c, r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copy first, then free: the vector must own the bytes before the library's buffer goes away.
    Bytes bytes(out, out + size);
    free(out);
    return bytes;
}

// Decodes to interleaved samples (YCbCr or RGB); empty on failure.
Bytes Decode(const Bytes& jpeg, bool ycc, int* w, int* h) {
    // The decompressor has to have its error manager before any library call. Each call that may
    // meet damaged data runs inside XpJpegGuard, whose false result ends the decoding; the destroy
    // call below is reached on both paths.
    jpeg_decompress_struct d;
    XpJpegErrorManager err;
    d.err = XpJpegInitErrorManager(&err);
    Bytes out;
    bool ok = XpJpegGuard(&err, [&] {
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&d, TRUE);
        d.out_color_space = ycc ? JCS_YCbCr : JCS_RGB;
        jpeg_start_decompress(&d);
    });
    if (ok) {
        *w = int(d.output_width);
        *h = int(d.output_height);
        // The output size is known only after jpeg_start_decompress, so the buffer is made between
        // two guarded steps. A stream that breaks later leaves the width and height set but still
        // gives an empty result, so tests that need the pixels look at both.
        out.resize(size_t(*w) * *h * 3);
        while (ok && d.output_scanline < d.output_height) {
            JSAMPROW r[1] = {out.data() + size_t(d.output_scanline) * *w * 3};
            ok = XpJpegGuard(&err, [&] { jpeg_read_scanlines(&d, r, 1); });
        }
        if (ok) ok = XpJpegGuard(&err, [&] { jpeg_finish_decompress(&d); });
    }
    jpeg_destroy_decompress(&d);
    return ok ? out : Bytes();
}

// Gives the first segment with the marker code, or null. The pointer refers into the vector, so
// the vector has to outlive it and must not grow meanwhile.
const Segment* Find(const std::vector<Segment>& segs, int code) {
    for (const Segment& s : segs)
        if (s.code == code) return &s;
    return nullptr;
}

// The Exif tag set of a written stream, read back by the tag manager.
XpTiffTagManager* ReadExif(const Bytes& jpeg) {
    std::vector<Segment> segs = WalkJpeg(jpeg);
    const Segment* app1 = Find(segs, 0xE1);
    // An APP1 segment counts as Exif only with the six-byte prefix. The size check comes first so
    // that memcmp does not read past a short payload.
    if (!app1 || app1->payload.size() < 6 || std::memcmp(app1->payload.data(), "Exif\0\0", 6) != 0) return nullptr;
    // The prefix is cut off because offsets inside the TIFF structure count from its own first
    // byte. An offset of 8 in a tag is therefore byte 14 of the APP1 payload.
    Bytes tiff(app1->payload.begin() + 6, app1->payload.end());
    XpMemoryFile file(tiff.data(), long(tiff.size()));
    // The caller owns the returned manager; the tests hold it in a unique_ptr and assert that it
    // is not null.
    XpTiffTagManager* m = new XpTiffTagManager;
    if (!m->Read(&file, XP_MAKERNOTE_DROP)) {
        delete m;
        return nullptr;
    }
    return m;
}

// Follows a pointer tag to its first directory. A null directory, a missing tag, another tag type
// and an empty list all give null, so lookups can be chained from IFD0 over 34665 to 40965. The
// type test must precede the cast. The result still belongs to the tag set, so it is not deleted
// and does not outlive the manager.
XpTiffTagIFD* SubIFD(const XpTiffTagIFD* ifd, int tag) {
    XpTiffTagDataBase* t = ifd ? ifd->FindTag(tag, false) : nullptr;
    if (!t || t->GetType() != XP_TIFF_IFD_POINTER) return nullptr;
    auto* p = static_cast<XpTiffTagDataIFD*>(t);
    return p->GetIFDCount() ? p->GetIFD(0) : nullptr;
}

// The string is built with the tag's count, not up to a zero byte, so that a value like 1 2 3 0
// keeps its last byte. A missing tag or another type gives "?", which differs from the values the
// tests expect.
std::string Undefined(const XpTiffTagIFD* ifd, int tag) {
    XpTiffTagDataBase* t = ifd->FindTag(tag, false);
    if (!t || t->GetType() != XP_TIFF_UNDEFINED) return "?";
    return std::string(static_cast<const char*>(t->GetValues()), t->GetCount());
}

// A source tag set as a camera JPEG would have it.
XpSharedPtr<XpTiffTagManager> SourceTags(int userCommentBytes = 0, bool unknownIfd1Tag = true) {
    XpTiffTagManager* m = new XpTiffTagManager;
    m->Create();
    // Big-endian on purpose: a tag set made from scratch comes out little-endian, so this shows
    // that the source's byte order is carried over.
    m->SetByteOrder(XP_TIFF_MM);
    XpTiffTagIFD* ifd0 = new XpTiffTagIFD;
    // The tags cover the different treatments: 271 is kept, 274 is replaced (6 becomes 1), and
    // 256, 259, 513 and 34675 must vanish, since they describe the source's image data and colour
    // profile and not the new stream.
    ifd0->AddAscii(271, "SRCMAKE");
    ifd0->AddShort(274, 6);
    ifd0->AddLong(256, 4000);
    ifd0->AddShort(259, 6);
    ifd0->AddLong(513, 1234);
    ifd0->AddRational(318, 1, 3);  // dropped unless Adobe RGB
    ifd0->AddAscii(33432, "(c) someone");  // Copyright stays
    ifd0->AddUndefined(34675, "iccdata", 7);
    XpTiffTagIFD* exif = new XpTiffTagIFD;
    exif->AddAscii(36867, "2001:02:03 04:05:06");
    // FileSource (41728) must be dropped, while the exposure time (33434) and the original date
    // (36867) of the same directory must survive.
    exif->AddUndefined(41728, "\3", 1);
    exif->AddRational(33434, 1, 250);
    // The comment is filler whose length sets the size of the Exif payload;
    // PayloadAbove65533BytesIsLeftOut uses it to hit an exact byte count. The temporary string
    // lives until the call has returned.
    if (userCommentBytes > 0) exif->AddUndefined(37510, std::string(size_t(userCommentBytes), 'u').data(), userCommentBytes);
    auto* pointer = new XpTiffTagDataIFD(34665);
    pointer->AddIFD(exif);
    ifd0->Add(pointer);
    XpTiffTagIFD* ifd1 = new XpTiffTagIFD;
    // Values that must not reach the output: the make is dropped, the stale thumbnail offset 99
    // gets replaced, and resolution unit 3 becomes 2.
    ifd1->AddAscii(271, "THUMBMAKE");
    ifd1->AddLong(513, 99);
    ifd1->AddShort(296, 3);
    if (unknownIfd1Tag) ifd1->AddShort(41000, 7);  // an unknown IFD1 tag stays
    // The order matters: the first directory added is IFD0, the second is IFD1, and readers find
    // them by that position.
    m->GetIFDList()->AddIFD(ifd0);
    m->GetIFDList()->AddIFD(ifd1);
    return XpSharedPtr<XpTiffTagManager>(m);
}

// ---- stream layout ----

TEST(JpegWrite, BaselineStreamLayoutAndEntropyDataMatchTheLibrary) {
    Fixture f;
    Writer w;
    int code = -1;
    Bytes jpeg = WriteToMemory(w, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code);
    ASSERT_EQ(0, code);
    Bytes scan;
    std::vector<Segment> segs = WalkJpeg(jpeg, &scan);
    // In order: SOI, APP1 with the Exif data, DQT, SOF0, DHT, SOS, EOI. There is no APP0, and the
    // tables are merged into one segment per kind. The ASSERT protects the fixed indices used
    // below.
    ASSERT_EQ((std::vector<int>{0xD8, 0xE1, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}), Codes(segs));
    // 132 = 2 length bytes + 2 * (1 id byte + 64 values). The id bytes therefore lie at payload
    // offsets 0 and 65; their high half is 0 for 8-bit values, their low half is the table number.
    EXPECT_EQ(132u, segs[2].length);  // two 8-bit tables in one DQT
    EXPECT_EQ(0x00, segs[2].payload[0]);
    EXPECT_EQ(0x01, segs[2].payload[65]);
    // 418 = 2 + 2 * (1 + 16 + 12) + 2 * (1 + 16 + 162): for each table an id byte, 16 code-length
    // counts and the symbols, 12 for a DC table and 162 for an AC table.
    EXPECT_EQ(418u, segs[4].length);  // the four standard tables in one DHT
    const Bytes& sof = segs[3].payload;
    ASSERT_EQ(15u, sof.size());
    // Sample precision, height, width and component count, then id, sampling and quantisation
    // table for each component. The sizes are big-endian: 480 is 1, 224 and 640 is 2, 128. Luma
    // has 2x1 sampling and table 0, both chroma components have 1x1 and table 1.
    EXPECT_EQ((Bytes{8, 480 >> 8, 480 & 0xFF, 640 >> 8, 640 & 0xFF, 3, 1, 0x21, 0, 2, 0x11, 1, 3, 0x11, 1}), sof);
    EXPECT_EQ(0, std::memcmp(segs[1].payload.data(), "Exif\0\0", 6));

    // The default rectangle covers the whole pixmap, so the reference is fed the same rows. Equal
    // scans mean that replacing the marker writer changed nothing in the compression itself.
    Bytes reference = LibraryEncode(f.pixmap.GetBuffer(), 640, 480, 640 * 3, true, 70);
    Bytes referenceScan;
    std::vector<Segment> refSegs = WalkJpeg(reference, &referenceScan);
    ASSERT_FALSE(refSegs.empty());
    // The library writes one DQT/DHT per table; only the headers differ.
    EXPECT_EQ((std::vector<int>{0xD8, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}), Codes(refSegs));
    ASSERT_FALSE(scan.empty());
    EXPECT_TRUE(scan == referenceScan) << "entropy-coded data differs";
    // Same quantisation values as the library's two DQT segments.
    EXPECT_TRUE(std::equal(segs[2].payload.begin(), segs[2].payload.begin() + 65, refSegs[1].payload.begin()));
    EXPECT_TRUE(std::equal(segs[2].payload.begin() + 65, segs[2].payload.end(), refSegs[2].payload.begin()));
}

TEST(JpegWrite, IndependentReadersAcceptTheFile) {
    xptest::TempDir dir;
    Fixture f;
    Writer w;
    int code = -1;
    // The unknown IFD1 tag is left out here because exiftool's validation further down has to
    // report plain OK, without warnings.
    Bytes jpeg = WriteToMemory(w, f.pixmap, SourceTags(0, false), &code);
    ASSERT_EQ(0, code);
    const std::string path = dir.file("out.jpg");
    ASSERT_TRUE(xptest::WriteFile(path, jpeg));

    int status = -1;
    std::string text = writefix::Run("jpeginfo -c '" + path + "'", &status);
    EXPECT_EQ(0, status) << text;
    EXPECT_NE(std::string::npos, text.find(" OK")) << text;

    text = writefix::Run("identify-im6.q16 -verbose '" + path + "'", &status);
    EXPECT_EQ(0, status);
    // The JPEG stream has no quality field; ImageMagick estimates the value from the quantisation
    // tables, so this also checks their scaling.
    EXPECT_NE(std::string::npos, text.find("Quality: 70")) << text;
    EXPECT_NE(std::string::npos, text.find("2x1,1x1,1x1")) << text;
    EXPECT_NE(std::string::npos, text.find("Geometry: 640x480")) << text;

    writefix::Run("djpeg -outfile '" + dir.file("out.ppm") + "' '" + path + "'", &status);
    EXPECT_EQ(0, status);
    // A binary PPM has three bytes per pixel after its text header, which is 15 bytes here: "P6",
    // "640 480" and "255", each with a newline, are 3 + 8 + 4.
    EXPECT_EQ(640u * 480u * 3u + 15u, xptest::ReadFile(dir.file("out.ppm")).size());

    text = writefix::Run("exiftool -validate -warning -a '" + path + "'", &status);
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, text.find("Validate                        : OK")) << text;

    // The embedded thumbnail is extracted and piped into a second reader, which shows that offset
    // and length in IFD1 enclose a JPEG that stands on its own.
    text = writefix::Run("exiftool -n -s -s -s -b -ThumbnailImage '" + path + "' | identify-im6.q16 -format '%wx%h' -",
                         &status);
    EXPECT_EQ("160x120", text);

    // With -n the values are numeric and -G1 puts the directory name in front, so the strings
    // below check a tag's location as well as its value.
    text = writefix::Run("exiftool -n -s -s -G1 -a '" + path + "'", &status);
    for (const char* expected : {"[IFD0] ImageDescription: ",
                                 "[IFD0] Make: SRCMAKE",
                                 "[IFD0] Model: Tervalon 1.0",
                                 "[IFD0] Orientation: 1",
                                 "[IFD0] XResolution: 72",
                                 "[IFD0] ResolutionUnit: 2",
                                 "[IFD0] Software: Tervalon 1.0",
                                 "[IFD0] YCbCrPositioning: 2",
                                 "[IFD0] Copyright: (c) someone",
                                 "[ExifIFD] DateTimeOriginal: 2001:02:03 04:05:06",
                                 "[ExifIFD] ExifVersion: 0221",
                                 "[ExifIFD] ComponentsConfiguration: 1 2 3 0",
                                 "[ExifIFD] FlashpixVersion: 0100",
                                 "[ExifIFD] ColorSpace: 1",
                                 "[ExifIFD] ExifImageWidth: 640",
                                 "[ExifIFD] ExifImageHeight: 480",
                                 "[InteropIFD] InteropIndex: R98",
                                 "[InteropIFD] InteropVersion: 0100",
                                 "[IFD1] Compression: 6",
                                 "[IFD1] ThumbnailLength: "}) {
        EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
    }
    // These come from SourceTags and must be gone; the white point is absent because this writer
    // does not save Adobe RGB.
    for (const char* absent : {"WhitePoint", "FileSource", "THUMBMAKE", "ICC"})
        EXPECT_EQ(std::string::npos, text.find(absent)) << absent;
}

TEST(JpegWrite, DecodedImageIsCloseToTheSource) {
    Fixture f;
    Writer w;
    int code = -1;
    Bytes jpeg = WriteToMemory(w, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code);
    ASSERT_EQ(0, code);
    // Starting from 0 makes the size assertions fail when Decode does not get past the header and
    // leaves both untouched.
    int dw = 0, dh = 0;
    Bytes decoded = Decode(jpeg, true, &dw, &dh);
    ASSERT_EQ(640, dw);
    ASSERT_EQ(480, dh);
    double sum = 0;
    const unsigned char* src = f.pixmap.GetBuffer();
    for (size_t i = 0; i < decoded.size(); i += 3) {
        // decoded Y, Cb, Cr; source Y, Cr, Cb
        const double d0 = double(decoded[i]) - src[i], d1 = double(decoded[i + 1]) - src[i + 2],
                     d2 = double(decoded[i + 2]) - src[i + 1];
        sum += d0 * d0 + d1 * d1 + d2 * d2;
    }
    // The mean runs over all samples, luma and chroma alike. The limit of 30 dB allows a mean
    // squared error of 255 * 255 / 1000, about 65. Should the pixels be empty, 0 / 0 gives NaN and
    // the comparison fails too.
    const double mse = sum / double(decoded.size());
    const double psnr = 10 * std::log10(255.0 * 255.0 / mse);
    EXPECT_GE(psnr, 30.0);
}

// ---- the Exif tag set ----

TEST(JpegWrite, ExifTagTablesWithAndWithoutAdobeRgb) {
    for (int adobe = 0; adobe <= 1; ++adobe) {
        SCOPED_TRACE(adobe);
        Fixture f(200, 100);
        Writer w(adobe);
        XpSharedPtr<XpTiffTagManager> source = SourceTags();
        int code = -1;
        // Right and bottom are exclusive, so the saved part is 110 - 10 = 100 wide and 70 - 20 =
        // 50 high. The Exif image size checked below must be this one, not the pixmap's 200 x 100.
        Bytes jpeg = WriteToMemory(w, f.pixmap, source, &code, XpRect(10, 20, 110, 70));
        ASSERT_EQ(0, code);
        // The caller's tag set is not changed.
        EXPECT_EQ(4000u, source->GetIFD(0)->GetLong(256, false));

        std::unique_ptr<XpTiffTagManager> m(ReadExif(jpeg));
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->IsBigEndian());  // the source's byte order
        ASSERT_EQ(2u, m->GetIFDCount());
        XpTiffTagIFD* ifd0 = m->GetIFD(0);
        // Mostly tags on the layout of image data in a TIFF file, plus the profile. In IFD0 of a
        // JPEG they would describe data that is not there.
        for (int removed : {254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 330, 513, 514, 34675, 50740})
            EXPECT_FALSE(ifd0->HasTag(removed, false)) << removed;
        XpTiffTagDataBase* desc = ifd0->FindTag(270, false);
        ASSERT_TRUE(desc);
        // The count of an ASCII tag includes the closing zero: 31 blanks + 1 = 32. In the same way
        // the date below has 19 characters + 1 = 20.
        EXPECT_EQ(32u, desc->GetCount());
        EXPECT_EQ(std::string(31, ' '), std::string(ifd0->GetAscii(270, false).c_str()));
        EXPECT_STREQ("SRCMAKE", ifd0->GetAscii(271, false).c_str());
        EXPECT_STREQ("Tervalon 1.0", ifd0->GetAscii(272, false).c_str());
        EXPECT_EQ(1, ifd0->GetShort(274, false));
        EXPECT_EQ(72.0, ifd0->GetRational(282, false));
        EXPECT_EQ(2, ifd0->GetShort(296, false));
        EXPECT_EQ(20u, ifd0->FindTag(306, false)->GetCount());
        EXPECT_EQ(2, ifd0->GetShort(531, false));
        EXPECT_EQ(adobe != 0, ifd0->HasTag(318, false));
        if (adobe) {
            // The colour tags hold several values, and the last argument of GetRational picks one:
            // a white point pair, six primaries (index 5 is the last) and three luma coefficients
            // (index 2 is the blue one).
            EXPECT_EQ(2u, ifd0->FindTag(318, false)->GetCount());
            EXPECT_DOUBLE_EQ(0.313, ifd0->GetRational(318, false, 0));
            EXPECT_DOUBLE_EQ(0.06, ifd0->GetRational(319, false, 5));
            EXPECT_DOUBLE_EQ(0.114, ifd0->GetRational(529, false, 2));
        }

        XpTiffTagIFD* exif = SubIFD(ifd0, 34665);
        ASSERT_TRUE(exif);
        EXPECT_EQ("0221", Undefined(exif, 36864));
        EXPECT_EQ(std::string("\1\2\3\0", 4), Undefined(exif, 37121));
        EXPECT_EQ("0100", Undefined(exif, 40960));
        EXPECT_STREQ("2001:02:03 04:05:06", exif->GetAscii(36867, false).c_str());
        EXPECT_EQ(20u, exif->FindTag(36868, false)->GetCount());
        // Exif has no code of its own for Adobe RGB here: the colour space is given as
        // uncalibrated (0xFFFF), and the gamma tag and the interoperability index R03 below carry
        // the distinction. An sRGB file has 1 and R98.
        EXPECT_EQ(adobe ? 0xFFFF : 1, exif->GetShort(40961, false));
        EXPECT_EQ(100u, exif->GetLong(40962, false));
        EXPECT_EQ(50u, exif->GetLong(40963, false));
        EXPECT_FALSE(exif->HasTag(41728, false));
        EXPECT_TRUE(exif->HasTag(33434, false));
        // Without Adobe RGB the gamma tag is missing, and a missing tag reads as 0.
        EXPECT_EQ(adobe ? 2.2 : 0.0, exif->GetRational(42240, false));
        XpTiffTagIFD* interop = SubIFD(exif, 40965);
        ASSERT_TRUE(interop);
        EXPECT_STREQ(adobe ? "R03" : "R98", interop->GetAscii(1, false).c_str());
        EXPECT_EQ("0100", Undefined(interop, 2));

        XpTiffTagIFD* ifd1 = m->GetIFD(1);
        EXPECT_FALSE(ifd1->HasTag(271, false));
        EXPECT_EQ(6, ifd1->GetShort(259, false));
        EXPECT_EQ(2, ifd1->GetShort(296, false));
        EXPECT_EQ(7, ifd1->GetShort(41000, false));
        // 513 points just past the chain, at a JPEG of 514 bytes that ends
        // the payload.
        std::vector<Segment> segs = WalkJpeg(jpeg);
        const Bytes& app1 = Find(segs, 0xE1)->payload;
        const uint32_t offset = ifd1->GetLong(513, false), length = ifd1->GetLong(514, false);
        // Tag 513 counts from the TIFF header, so the 6 prefix bytes are added to reach the place
        // in the payload. Offset plus length must end exactly at the payload's end, with no
        // padding after the thumbnail, and the data there must begin with FF D8.
        ASSERT_EQ(app1.size(), 6u + offset + length);
        EXPECT_EQ(0xFF, app1[6 + offset]);
        EXPECT_EQ(0xD8, app1[6 + offset + 1]);
    }
}

TEST(JpegWrite, NewTagSetHasExactlyTheSetTags) {
    Fixture f(64, 48);
    Writer w;
    int code = -1;
    Bytes jpeg = WriteToMemory(w, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code);
    ASSERT_EQ(0, code);
    std::unique_ptr<XpTiffTagManager> m(ReadExif(jpeg));
    ASSERT_TRUE(m);
    // With no source tag set there is no byte order to take over, and the new set is
    // little-endian.
    EXPECT_FALSE(m->IsBigEndian());
    // Lists the tags in stored order, so the comparisons below check the order as well as the set;
    // TIFF wants the entries ascending.
    auto tags = [](const XpTiffTagIFD* ifd) {
        std::vector<int> t;
        if (ifd == nullptr) return t;  // a missing directory shows as no tags
        for (unsigned i = 0; i < ifd->GetCount(); ++i) t.push_back(ifd->GetAt(i)->GetTag());
        return t;
    };
    EXPECT_EQ((std::vector<int>{270, 271, 272, 274, 282, 283, 296, 305, 306, 531, 34665}), tags(m->GetIFD(0)));
    XpTiffTagIFD* exif = SubIFD(m->GetIFD(0), 34665);
    EXPECT_EQ((std::vector<int>{36864, 36867, 36868, 37121, 40960, 40961, 40962, 40963, 40965}), tags(exif));
    EXPECT_EQ((std::vector<int>{1, 2}), tags(SubIFD(exif, 40965)));
    EXPECT_EQ((std::vector<int>{259, 274, 282, 283, 296, 513, 514}), tags(m->GetIFD(1)));
    EXPECT_STREQ("VOXA", m->GetIFD(0)->GetAscii(271, false).c_str());
    // Four letters and the closing zero.
    EXPECT_EQ(5u, m->GetIFD(0)->FindTag(271, false)->GetCount());
}

// ---- the thumbnail ----

TEST(JpegWrite, ThumbnailGeometry) {
    // The expected layout lists the scaled size, then the left, top, width and height of the part
    // used, then its place in the 160 x 120 frame. For a partial save 4 columns and 3 rows are cut
    // from each side: 640 x 480 scales to 168 x 126, which leaves 160 x 120. What is smaller than
    // the frame is centred: 3000 x 2000 gives 106 rows, and (120 - 106) / 2 = 7.
    struct Case {
        int w, h;
        bool whole;
        XpExifThumbnailLayout expected;
    } cases[] = {
        {3000, 2000, true, {160, 106, 0, 0, 160, 106, 0, 7}},
        {640, 480, true, {160, 120, 0, 0, 160, 120, 0, 0}},
        {2000, 3000, true, {80, 120, 0, 0, 80, 120, 40, 0}},
        {640, 480, false, {168, 126, 4, 3, 160, 120, 0, 0}},
        {3000, 2000, false, {168, 112, 4, 3, 160, 106, 0, 7}},
        // Tiny pixmaps: the integer scale overshoots; the content stays in the frame.
        {10, 10, true, {121, 121, 0, 0, 121, 120, 19, 0}},
        {1, 1, true, {128, 128, 0, 0, 128, 120, 16, 0}},
        {5, 5, false, {128, 128, 4, 3, 120, 120, 20, 0}},
        {1000, 1, false, {168, 1, 4, 1, 160, 0, 0, 60}},
        {3, 1, false, {192, 64, 4, 3, 160, 58, 0, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.whole ? " whole" : " part"));
        XpExifThumbnailLayout g = XpExifThumbnailGeometry(c.w, c.h, c.whole);
        EXPECT_EQ(c.expected.scaledWidth, g.scaledWidth);
        EXPECT_EQ(c.expected.scaledHeight, g.scaledHeight);
        EXPECT_EQ(c.expected.usedLeft, g.usedLeft);
        EXPECT_EQ(c.expected.usedTop, g.usedTop);
        EXPECT_EQ(c.expected.usedWidth, g.usedWidth);
        EXPECT_EQ(c.expected.usedHeight, g.usedHeight);
        EXPECT_EQ(c.expected.frameLeft, g.frameLeft);
        EXPECT_EQ(c.expected.frameTop, g.frameTop);
        // Whatever the sizes, the copied area must lie inside the frame and inside the scaled
        // image; otherwise copying it would go out of bounds. The tiny cases test this: 10 x 10
        // scales to 121 x 121, of which 120 rows are used.
        EXPECT_LE(g.frameLeft + g.usedWidth, 160);
        EXPECT_LE(g.frameTop + g.usedHeight, 120);
        EXPECT_LE(g.usedLeft + g.usedWidth, g.scaledWidth);
        EXPECT_LE(g.usedTop + g.usedHeight, g.scaledHeight);
    }
}

// Mean Y of a decoded thumbnail row.
double RowMean(const Bytes& ycc, int row) {
    // Takes the first of three samples per pixel and assumes 160 pixels per row, so callers check
    // the decoded width before they use it.
    double s = 0;
    for (int x = 0; x < 160; ++x) s += ycc[size_t(row * 160 + x) * 3];
    return s / 160;
}

TEST(JpegWrite, ThumbnailOfA3To2ImageHasBlackBars) {
    Fixture f(300, 200);  // scales like 3000 x 2000: 160 x 106 at row 7
    XpMemoryFile thumb;
    ASSERT_EQ(0, XpEncodeExifThumbnail(&f.pixmap, true, &thumb));
    Bytes jpeg = writefix::Contents(thumb);
    std::vector<Segment> segs = WalkJpeg(jpeg);
    // The thumbnail has no APP1 or APP0 of its own, just the tables, the frame and the scan.
    EXPECT_EQ((std::vector<int>{0xD8, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}), Codes(segs));
    int w = 0, h = 0;
    Bytes ycc = Decode(jpeg, true, &w, &h);
    ASSERT_EQ(160, w);
    ASSERT_EQ(120, h);
    // The picture fills rows 7 to 112 (7 + 106 = 113). Rows 5 and 115 share 8 x 8 blocks with
    // picture rows, and the lossy coding spreads a little into them, so the limit is 4 and not 0.
    for (int row : {0, 5, 115, 119}) EXPECT_LT(RowMean(ycc, row), 4.0) << row;
    for (int row : {9, 60, 110}) EXPECT_GT(RowMean(ycc, row), 40.0) << row;
}

TEST(JpegWrite, TinyPixmapsGiveAThumbnailInsideTheFrame) {
    for (int size : {1, 2, 7, 10, 50}) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (whole ? " whole" : " part"));
            Fixture f(size, size);
            XpMemoryFile thumb;
            ASSERT_EQ(0, XpEncodeExifThumbnail(&f.pixmap, whole, &thumb));
            int w = 0, h = 0;
            // A non-empty result means that the stream decoded to its end, not just that its
            // header was readable.
            EXPECT_FALSE(Decode(writefix::Contents(thumb), true, &w, &h).empty());
            EXPECT_EQ(160, w);
            EXPECT_EQ(120, h);
        }
    }
    // A rectangle save of a 1-pixel-high strip: nothing of it is left after
    // the cut, the thumbnail is black.
    Fixture strip(1000, 1);
    Writer w;
    int code = -1;
    Bytes jpeg = WriteToMemory(w, strip.pixmap, XpSharedPtr<XpTiffTagManager>(), &code, XpRect(0, 0, 10, 1));
    EXPECT_EQ(0, code);
}

// ---- bad input, cancel, failing files ----

TEST(JpegWrite, BadRectanglesAndMissingNameWriteNothing) {
    Fixture f;
    // One past the right and bottom edge, negative left and top, zero width, and right before
    // left. Each must be refused before the first byte is written, which the empty output
    // confirms.
    const XpRect bad[] = {XpRect(0, 0, 641, 480), XpRect(0, 0, 640, 481), XpRect(-1, 0, 10, 10),
                          XpRect(0, -1, 10, 10),  XpRect(5, 5, 5, 10),    XpRect(10, 10, 5, 20)};
    for (const XpRect& r : bad) {
        Writer w;
        int code = -1;
        Bytes out = WriteToMemory(w, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code, r);
        EXPECT_EQ(XP_E_IMAGEIO_BAD_ARGUMENT, code) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_TRUE(out.empty());
    }
    Writer unnamed(0, 70, "");
    int code = -1;
    Bytes out = WriteToMemory(unnamed, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code);
    EXPECT_EQ(XP_E_IMAGEIO_NO_SOFTWARE, code);
    EXPECT_TRUE(out.empty());
}

TEST(JpegWrite, ProgressFollowsTheRuleAndCancelStops) {
    // With 1000 rows there are enough steps for each multiple of 5 to be reported on its own.
    Fixture f(64, 1000);
    Writer w;
    writefix::RecordingProgress all;
    int code = -1;
    WriteToMemory(w, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code, XpRect(), &all);
    EXPECT_EQ(0, code);
    std::vector<int> expected;
    // 19 reports, from 5 to 95; the end of the write is not reported as 100.
    for (int p = 5; p <= 95; p += 5) expected.push_back(p);
    EXPECT_EQ(expected, all.seen);

    // This callback cancels at 50. The last value seen must be 50 too, so the writer may not go on
    // reporting after the cancellation.
    writefix::RecordingProgress stop(50);
    Bytes out = WriteToMemory(w, f.pixmap, XpSharedPtr<XpTiffTagManager>(), &code, XpRect(), &stop);
    EXPECT_EQ(XP_E_IMAGEIO_CANCELLED, code);
    EXPECT_EQ(50, stop.seen.back());
    // The bytes written before the cancellation may remain in the file; the walker returns no
    // segments for a stream that is not complete.
    EXPECT_TRUE(WalkJpeg(out).empty());  // no complete stream
}

TEST(JpegWrite, FileWriteFailuresAreReported) {
    Fixture f(1200, 900);
    // Noise: several 64 KiB buffers of compressed data.
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so each run compresses the same data. The
    // unsigned arithmetic wraps by definition, and the top byte is taken because the low bits of
    // such a generator repeat after short periods.
    for (int i = 0; i < f.pixmap.GetBufferSize(); ++i) {
        seed = seed * 1103515245u + 12345u;
        f.pixmap.GetBuffer()[i] = static_cast<unsigned char>(seed >> 24);
    }
    // failAt is the number of the first failing write, counted from 1; failures is how many writes
    // fail from there on, with -1 for all of them.
    struct Case {
        int failAt, failures;
        const char* what;
    } cases[] = {
        {1, -1, "every write fails"},
        {2, -1, "a later buffer fails"},
        // A failure followed by successful writes is still reported and the
        // later buffers are not written after the gap.
        {1, 1, "one failure, then success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w;
        writefix::FailingFile file(c.failAt, XP_E_FILE_NO_SPACE, c.failures);
        EXPECT_EQ(XP_E_FILE_NO_SPACE, w.WriteImage(&f.pixmap, XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect()));
        // Complete buffers before the failure stay in the file: 65536 * (2 - 1) = 65536 bytes when
        // the second write fails, 0 when the first one does. The write count equals failAt, so
        // nothing was attempted after the error, even in the case where the next write would have
        // succeeded.
        EXPECT_EQ(65536ll * (c.failAt - 1), file.GetSize());
        EXPECT_EQ(c.failAt, file.writes);
    }
}

#ifndef XP_TEST_UNDER_SANITIZER
// A one-row image 20 million pixels wide (40 MB) whose encoder rows
// (16 rows of 3 samples, 960 MB) do not fit: the write reports the want of
// memory and the file gets nothing. The child's exit code is the finding.
int WriteWithoutMemory() {
    // Distinct exit codes tell the failures apart: 10 if the pixmap itself could not be made, 11
    // for a wrong result code, 12 if bytes reached the file, 0 if all is as expected.
    XpPixmapYCbCr8 pixmap;
    if (pixmap.Create(20000000, 1) != 0) return 10;
    Writer w;
    XpMemoryFile file;
    if (w.WriteImage(&pixmap, XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect()) != XP_E_NO_MEMORY) return 11;
    return file.GetSize() == 0 ? 0 : 12;
}
#endif

TEST(JpegWrite, LackOfMemoryIsReportedAndWritesNothing) {
#ifdef XP_TEST_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not work under the sanitizers' shadow memory";
#else
    // The limit is 256 MiB and applies to the child process, so the other tests keep their memory.
    EXPECT_EQ(0, xptest::RunWithLittleMemory(256ll << 20, WriteWithoutMemory));
#endif
}

// The Exif payload of a source whose UserComment has `extra` bytes.
long long PayloadSize(const XpPixmapYCbCr8& pm, int extra) {
    // Name, colour setting and rectangle are those a default Writer uses for a whole pixmap, so
    // the size computed here is that of the payload in the written stream. The tag set is built
    // anew for each call.
    XpSharedPtr<XpTiffTagManager> s = SourceTags(extra);
    XpMemoryFile payload;
    EXPECT_EQ(0, XpBuildJpegExifPayload(s.ptr, 0, XpString("Tervalon 1.0"), &pm, XpRect(0, 0, pm.GetWidth(), pm.GetHeight()),
                                        &payload));
    return payload.GetSize();
}

TEST(JpegWrite, PayloadAbove65533BytesIsLeftOut) {
    // The structure is always of even size, so the thumbnail's size decides
    // the payload's parity: pick a fixture of each parity.
    for (long long target : {65533ll, 65534ll}) {
        SCOPED_TRACE(target);
        std::unique_ptr<Fixture> f;
        long long base = 0;
        // A longer comment changes the payload in even steps, so the distance to the target has to
        // be even. The loop tries widths until the thumbnail brings the right parity.
        for (int width = 160; width < 200; ++width) {
            f.reset(new Fixture(width, 120));
            base = PayloadSize(f->pixmap, 100);
            if ((base - target) % 2 == 0) break;
        }
        // The comment of 100 bytes is already part of base and is lengthened by the distance. With
        // a base of 5001 and a target of 65533 that is 100 + 60532 = 60632 bytes. The assertion
        // below confirms the sum, and also catches a search that found no suitable width.
        const int extra = int(100 + target - base);
        ASSERT_EQ(target, PayloadSize(f->pixmap, extra));
        Writer w;
        int code = -1;
        Bytes jpeg = WriteToMemory(w, f->pixmap, SourceTags(extra), &code);
        ASSERT_EQ(0, code);
        std::vector<Segment> segs = WalkJpeg(jpeg);
        if (target == 65533) {
            ASSERT_EQ((std::vector<int>{0xD8, 0xE1, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}), Codes(segs));
            // 65533 payload bytes + 2 for the length field = 65535, the largest value a 16-bit
            // segment length can hold.
            EXPECT_EQ(65535u, segs[1].length);
        } else {
            // One byte more and the Exif segment is omitted while the image is still written and
            // success returned.
            EXPECT_EQ((std::vector<int>{0xD8, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}), Codes(segs));
        }
    }
}

// ---- the marker writer beyond baseline ----

// Compresses a gradient through the own marker writer after `setup`.
template <class Setup>
Bytes OwnEncode(Setup setup, bool* ok) {
    XpMemoryFile file;
    int result = 0;
    jpeg_compress_struct c;
    XpJpegErrorManager err;
    c.err = XpJpegInitErrorManager(&err);
    std::vector<unsigned char> row(48 * 3);
    *ok = XpJpegGuard(&err, [&] {
        jpeg_create_compress(&c);
        XpJpegSetFileDestination(&c, &file, &result);
        c.image_width = 48;
        c.image_height = 40;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        XpJpegSetWriterDefaults(&c, 70);
        // The setup runs after the defaults, so that its changes win, and before the start, which
        // fixes the parameters for the stream.
        setup(&c);
        jpeg_start_compress(&c, TRUE);
        // jpeg_start_compress creates the library's own marker writer, so an earlier installation
        // would be overwritten. It has also written SOI by now, while the frame and scan headers
        // follow with the first rows and so come from the new writer.
        XpJpegInstallMarkerWriter(&c);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 48; ++x) {
                // The largest values are 47 * 5 = 235 and 39 * 6 = 234, so the gradient does not
                // wrap around and has no hard edges.
                row[3 * x] = static_cast<unsigned char>(x * 5);
                row[3 * x + 1] = static_cast<unsigned char>(y * 6);
                row[3 * x + 2] = static_cast<unsigned char>(128);
            }
            JSAMPROW r[1] = {row.data()};
            jpeg_write_scanlines(&c, r, 1);
        }
        jpeg_finish_compress(&c);
    });
    // Stands outside the guard so that the library's memory is released after an error too.
    jpeg_destroy_compress(&c);
    return writefix::Contents(file);
}

TEST(JpegWrite, MarkerWriterFrameKinds) {
    bool ok = false;
    // 16-bit quantisation tables (quality 1 without the baseline limit): SOF1,
    // 129 bytes per table.
    Bytes wide = OwnEncode([](j_compress_ptr c) { jpeg_set_quality(c, 1, FALSE); }, &ok);
    ASSERT_TRUE(ok);
    std::vector<Segment> segs = WalkJpeg(wide);
    EXPECT_EQ((std::vector<int>{0xD8, 0xDB, 0xC1, 0xC4, 0xDA, 0xD9}), Codes(segs));
    // With two bytes per value a table takes 1 + 64 * 2 = 129 bytes. The 1 in the high half of the
    // id byte 0x10 marks 16-bit values. Baseline allows 8-bit tables only, hence SOF1 (0xC1) in
    // the list above.
    EXPECT_EQ(2u + 129 + 129, segs[1].length);
    EXPECT_EQ(0x10, segs[1].payload[0]);

    // Progressive: SOF2, one DHT per scan with only that scan's tables.
    Bytes progressive = OwnEncode([](j_compress_ptr c) { jpeg_simple_progression(c); }, &ok);
    ASSERT_TRUE(ok);
    segs = WalkJpeg(progressive);
    ASSERT_GE(segs.size(), 4u);
    EXPECT_EQ(0xC2, segs[2].code);
    int w = 0, h = 0;
    Bytes pixels = Decode(progressive, false, &w, &h);
    EXPECT_EQ(48, w);
    // The same gradient at the same quality without progression serves as the reference.
    // Progressive coding changes the order of the coefficients, not their values, so the decoded
    // samples have to agree closely; up to 8 steps are tolerated.
    Bytes baselinePixels = Decode(OwnEncode([](j_compress_ptr) {}, &ok), false, &w, &h);
    ASSERT_EQ(pixels.size(), baselinePixels.size());
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(baselinePixels[i])));
    EXPECT_LE(worst, 8);

    // A restart interval is announced once, before the first scan.
    Bytes restart = OwnEncode([](j_compress_ptr c) { c->restart_interval = 2; }, &ok);
    ASSERT_TRUE(ok);
    segs = WalkJpeg(restart);
    EXPECT_EQ((std::vector<int>{0xD8, 0xDB, 0xC0, 0xC4, 0xDD, 0xDA, 0xD9}), Codes(segs));
    // The interval is a big-endian 16-bit number of MCUs. Decoding afterwards checks that the
    // restart markers inside the scan match the announced interval.
    EXPECT_EQ((Bytes{0, 2}), segs[4].payload);
    EXPECT_FALSE(Decode(restart, false, &w, &h).empty());

    // Arithmetic coding: SOF9, no DHT.
    Bytes arithmetic = OwnEncode([](j_compress_ptr c) { c->arith_code = TRUE; }, &ok);
    ASSERT_TRUE(ok);
    segs = WalkJpeg(arithmetic);
    // Huffman tables have no use here. The list has no segment with conditioning values (0xCC)
    // either, so a decoder takes the standard's defaults.
    EXPECT_EQ((std::vector<int>{0xD8, 0xDB, 0xC9, 0xDA, 0xD9}), Codes(segs));
}

TEST(JpegWrite, MarkerWriterTablesOnlyAndLengthLimit) {
    XpMemoryFile file;
    int result = 0;
    jpeg_compress_struct c;
    XpJpegErrorManager err;
    c.err = XpJpegInitErrorManager(&err);
    bool ok = XpJpegGuard(&err, [&] {
        jpeg_create_compress(&c);
        XpJpegSetFileDestination(&c, &file, &result);
        c.image_width = 8;
        c.image_height = 8;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        // Without the JFIF header, starting the compressor writes nothing but the two bytes of
        // SOI, which are skipped below to reach the tables-only stream.
        c.write_JFIF_header = FALSE;
        jpeg_start_compress(&c, TRUE);
        // The marker and destination methods are called directly, without any scanlines. The
        // tables would otherwise remain in the output buffer, since it is term_destination that
        // passes the remainder to the file.
        XpJpegInstallMarkerWriter(&c);
        (*c.marker->write_tables_only)(&c);
        (*c.dest->term_destination)(&c);
    });
    ASSERT_TRUE(ok);
    Bytes bytes = writefix::Contents(file);
    // SOI (from the start), then the tables-only stream.
    ASSERT_GE(bytes.size(), 4u);
    Bytes tables(bytes.begin() + 2, bytes.end());
    std::vector<Segment> segs = WalkJpeg(tables);
    // In a tables-only stream each Huffman table has its own DHT, unlike the merged segment of an
    // image, while the two quantisation tables still share one DQT.
    ASSERT_EQ((std::vector<int>{0xD8, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xD9}), Codes(segs));
    EXPECT_EQ(132u, segs[1].length);
    // 19 = 2 length bytes + 1 id byte + 16 counts, followed by 12 symbols for a DC table or 162
    // for an AC table.
    EXPECT_EQ(19u + 12, segs[2].length);
    EXPECT_EQ(19u + 162, segs[3].length);

    // A marker payload of 65534 bytes is the library's bad-length error.
    ok = XpJpegGuard(&err, [&] { (*c.marker->write_marker_header)(&c, JPEG_APP0 + 1, 65534); });
    // With its 2 length bytes the segment would need 65536, one more than the 16-bit field holds.
    EXPECT_FALSE(ok);
    EXPECT_EQ(JERR_BAD_LENGTH, err.pub.msg_code);
    jpeg_destroy_compress(&c);
}

// ---- WritePixmap ----

TEST(JpegWrite, WritePixmapIsPlainBaselineWithTheFourthByteIgnored) {
    XpPixmapRGBA8 pm;
    ASSERT_EQ(0, pm.Create(160, 120));
    writefix::FillSmoothRgbx(&pm);
    Writer w;
    XpMemoryFile a;
    ASSERT_EQ(0, w.WritePixmap(&pm, &a, 64));
    Bytes jpeg = writefix::Contents(a);
    Bytes scan;
    std::vector<Segment> segs = WalkJpeg(jpeg, &scan);
    ASSERT_EQ((std::vector<int>{0xD8, 0xDB, 0xC0, 0xC4, 0xDA, 0xD9}), Codes(segs));
    // Byte 7 follows the precision (1), height (2), width (2), component count (1) and the first
    // component's id (1).
    EXPECT_EQ(0x22, segs[2].payload[7]);  // 2 x 2 luma sampling
    Bytes refScan;
    WalkJpeg(LibraryEncode(pm.GetBuffer(), 160, 120, 160 * 4, false, 64), &refScan);
    EXPECT_TRUE(scan == refScan);

    // Overwrites bytes 3, 7, 11 and so on with changing values and leaves the colours alone; the
    // second stream must equal the first byte for byte.
    for (size_t i = 3; i < size_t(pm.GetBufferSize()); i += 4) pm.GetBuffer()[i] = static_cast<unsigned char>(i);
    XpMemoryFile b;
    ASSERT_EQ(0, w.WritePixmap(&pm, &b, 64));
    EXPECT_TRUE(jpeg == writefix::Contents(b));

    xptest::TempDir dir;
    ASSERT_TRUE(xptest::WriteFile(dir.file("p.jpg"), jpeg));
    std::string text = writefix::Run("identify-im6.q16 -verbose '" + dir.file("p.jpg") + "'");
    EXPECT_NE(std::string::npos, text.find("Quality: 64")) << text;
    EXPECT_NE(std::string::npos, text.find("2x2,1x1,1x1")) << text;
}

TEST(JpegWrite, WritePixmapErrors) {
    Writer w;
    XpPixmapRGBA8 wide;
    // A frame header has 16 bits for the width, so 65535 is the most it can express. The library
    // refuses the image, and its error comes back as the general XP_E_IMAGEIO_FAILED.
    ASSERT_EQ(0, wide.Create(65536, 1));  // beyond what a frame header holds
    std::memset(wide.GetBuffer(), 0, size_t(wide.GetBufferSize()));
    XpMemoryFile file;
    EXPECT_EQ(XP_E_IMAGEIO_FAILED, w.WritePixmap(&wide, &file, 64));

    XpPixmapRGBA8 pm;
    ASSERT_EQ(0, pm.Create(16, 16));
    writefix::FillSmoothRgbx(&pm);
    // A file error, in contrast, must come back with the file's own code, so that the caller
    // learns the real reason.
    writefix::FailingFile failing(1, XP_E_FILE_ACCESS);
    EXPECT_EQ(XP_E_FILE_ACCESS, w.WritePixmap(&pm, &failing, 64));
}

} // namespace
