// TIFF reading and writing: pixels of ImageMagick fixtures in every
// supported layout against its own decoding and the conversion formulas,
// unsupported layouts, damaged strip tables (one small fixture per fault),
// lengthening a short file through the callbacks, reduced and fitted reads,
// thumbnails at IFD1's 513, and written files checked by libtiff's tools,
// ImageMagick, exiftool and our own reader.
#include "XpImageIoTiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "TiffFixtures.h"
#include "Wj2Builder.h"
#include "WriterFixtures.h"
#include "XpExifTagSet.h"
#include "XpFile.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoWJX.h"
#include "XpTestSupport.h"

using tifffix::TiffBuilder;
using writefix::Bytes;

namespace {

// A 16-bit RGB raw picture (big-endian samples) with varied values.
Bytes Raw16(int w, int h) {
    // The generator starts from a fixed seed, so a given size yields the same picture on each run
    // and a failing pixel can be reproduced.
    Bytes b;
    uint32_t seed = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // Red ramps across and green ramps down, while blue is noise alone. seed >> 20
                // leaves 12 bits, so the XOR adds at most 4095 and v stays within 16 bits. With w
                // = 13, x = 12 gives 60493 before the noise.
                const unsigned v = (c == 0 ? x * 65535u / unsigned(w) : c == 1 ? y * 65535u / unsigned(h) : 0u) ^ (seed >> 20);
                b.push_back(static_cast<unsigned char>(v >> 8));
                b.push_back(static_cast<unsigned char>(v));
            }
    return b;
}

// Keeps a path with spaces as one shell argument. The string must not contain a single quote
// itself.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// ImageMagick's raw samples of a file as 16-bit big-endian values.
std::vector<int> Oracle(const std::string& path, const char* map) {
    // The map name doubles as the output format: "rgb:-" writes headerless R, G, B samples to
    // standard output, two bytes each with the high byte first.
    std::string raw = writefix::Run("convert-im6.q16 " + Quote(path) + " -endian MSB -depth 16 " + map + ":-");
    std::vector<int> v;
    // The casts stop bytes from 0x80 up being sign-extended. If the command fails, the vector
    // comes out short or empty, which is why callers compare its size with w * h * samples before
    // indexing it.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) v.push_back((static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]));
    return v;
}

// Gives Cr, Cb and Y in the order the 16-bit pixmap stores them. The Cr and Cb weights sum to 0
// and the Y weights to 1024, so a grey v gives exactly 32768, 32768, v. Pure red 65535 gives Cr
// 32767 + 32768 = 65535, and full cyan gives -32768 + 32768 = 0. The shift has to round negative
// sums down for that.
void Expected16(int r, int g, int b, int out[3]) {
    out[0] = ((512 * r - 429 * g - 83 * b) >> 10) + 32768;
    out[1] = ((512 * b - 173 * r - 339 * g) >> 10) + 32768;
    out[2] = (306 * r + 601 * g + 117 * b) >> 10;
}

// Holds a file open for one scope, so that it is closed even when an ASSERT leaves the test early.
// Opening uses EXPECT because gtest's ASSERT macros return from the function and cannot be used in
// a constructor; a failed open is reported and the test carries on.
struct Opened {
    XpFile file;
    explicit Opened(const std::string& path, int flags = XP_FILE_READ) : file(XpString(path.c_str())) {
        EXPECT_EQ(0, file.Open(flags));
    }
    ~Opened() { file.Close(); }
};

// Takes ownership of a pixmap that a read returned as a raw pointer. A null result becomes an
// empty pointer that tests as false. The cast is unchecked, so P must be the type the call really
// creates, or XpPixmapBase where only success matters.
template <class P>
std::unique_ptr<P> Take(XpPixmapBase* p) {
    return std::unique_ptr<P>(static_cast<P*>(p));
}

// ---- pixels of supported layouts ----

TEST(TiffRead, ImageMagickLayoutsMatchTheFormulas) {
    xptest::TempDir dir;
    const int w = 13, h = 9;
    ASSERT_TRUE(xptest::WriteFile(dir.file("src.rgb"), Raw16(w, h)));
    // The raw file has no header, so these options, placed before the input name, are all that
    // describes it. They must agree with w, h and what Raw16 writes. The options of a case follow
    // the input and shape the output.
    const std::string src = "-size 13x9 -depth 16 -endian MSB rgb:" + Quote(dir.file("src.rgb"));
    struct Case {
        const char* name;
        const char* args;
        const char* oracle;  // rgb, gray or cmyk
    } cases[] = {
        {"rgb8", "-depth 8", "rgb"},
        {"rgb16 MSB", "-depth 16 -endian MSB", "rgb"},
        {"rgb16 LSB", "-depth 16 -endian LSB", "rgb"},
        {"rgb8 strips of 2 rows", "-depth 8 -define tiff:rows-per-strip=2", "rgb"},
        {"grey8 min-is-black", "-colorspace Gray -depth 8", "gray"},
        {"grey16 min-is-black", "-colorspace Gray -depth 16 -endian MSB", "gray"},
        {"grey8 min-is-white", "-colorspace Gray -depth 8 -define tiff:photometric=min-is-white", "gray"},
        {"grey16 min-is-white LSB", "-colorspace Gray -depth 16 -endian LSB -define tiff:photometric=min-is-white", "gray"},
        {"cmyk8", "-colorspace CMYK -depth 8", "cmyk"},
        {"cmyk16", "-colorspace CMYK -depth 16 -endian MSB", "cmyk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string("f.tif"));
        // Starts as a failure, so a command that never reports a status cannot pass for a success.
        int status = -1;
        writefix::Run("convert-im6.q16 " + src + " " + c.args + " -compress none " + Quote(path), &status);
        ASSERT_EQ(0, status);
        // The reference is taken from the finished TIFF and not from the source picture.
        // ImageMagick's own conversion to grey or CMYK therefore drops out of the comparison, and
        // only the decoding is tested.
        std::vector<int> oracle = Oracle(path, c.oracle);
        const int samples = std::string(c.oracle) == "gray" ? 1 : std::string(c.oracle) == "rgb" ? 3 : 4;
        ASSERT_EQ(size_t(w * h * samples), oracle.size());

        XpImageIoTiff io;
        Opened f(path);
        // Both reads use the same open file and name the structure's position, so the second must
        // not depend on where the first left the file pointer.
        auto pm16 = Take<XpPixmapCrCbY16>(io.ReadImage16(&f.file, 0, nullptr));
        ASSERT_TRUE(pm16) << std::hex << io.GetLastError();
        auto pm8 = Take<XpPixmapRGBA8>(io.ReadImage(&f.file, 0, 1));
        ASSERT_TRUE(pm8) << std::hex << io.GetLastError();
        ASSERT_EQ(w, pm16->GetWidth());
        ASSERT_EQ(h, pm16->GetHeight());
        // Pixels are indexed as 3 * i and 4 * i straight across rows, which relies on both buffers
        // having no padding at the row ends.
        const uint16_t* q = reinterpret_cast<const uint16_t*>(pm16->GetBuffer());
        const unsigned char* o = pm8->GetBuffer();
        // Mismatches accumulate over the picture, and the loop gives up once there are five, so a
        // wholly wrong layout doesn't print a message for each of the 117 pixels.
        int bad = 0;
        for (int i = 0; i < w * h && bad < 5; ++i) {
            int r, g, b;
            if (samples == 1) {
                r = g = b = oracle[i];
            } else if (samples == 3) {
                r = oracle[3 * i], g = oracle[3 * i + 1], b = oracle[3 * i + 2];
            } else {
                const int C = oracle[4 * i], M = oracle[4 * i + 1], Y = oracle[4 * i + 2], K = oracle[4 * i + 3];
                // Ink and black are subtracted together and clamped: C = 40000 with K = 30000
                // would give -4465 and becomes 0.
                r = std::max(0, 65535 - C - K), g = std::max(0, 65535 - M - K), b = std::max(0, 65535 - Y - K);
                // The 8-bit read works on the high bytes.
                const int r8 = std::max(0, 255 - (C >> 8) - (K >> 8)), b8 = std::max(0, 255 - (Y >> 8) - (K >> 8));
                // Shifting the 16-bit result would give other values. C = K = 0x01FF makes r =
                // 64513, whose high byte is 252, while the high bytes alone give 255 - 1 - 1 =
                // 253. That is also why the shifted comparison further down leaves CMYK out.
                if (o[4 * i] != r8 || o[4 * i + 2] != b8) ++bad;
            }
            int e[3];
            Expected16(r, g, b, e);
            if (q[3 * i] != e[0] || q[3 * i + 1] != e[1] || q[3 * i + 2] != e[2]) ++bad;
            // An 8-bit sample s appears in the reference as s * 257, whose high byte is s again,
            // so the same shift serves files of both depths.
            if (samples != 4 && (o[4 * i] != r >> 8 || o[4 * i + 1] != g >> 8 || o[4 * i + 2] != b >> 8)) ++bad;
            // None of these layouts carries alpha, so the fourth byte must be filled in as opaque.
            if (o[4 * i + 3] != 255) ++bad;
            EXPECT_EQ(0, bad) << "pixel " << i;
        }
    }
}

TEST(TiffRead, GreyAndWhiteEdgeValues) {
    // Photometric 1 takes the sample as brightness and 0 inverts it. Eight-bit samples must reach
    // the full 16-bit range, so 255 becomes 65535 and not 65280. Sixteen-bit samples pass
    // unscaled: 0x1234 stays as it is, and its unequal bytes would reveal a swapped read.
    struct Case {
        int photometric, bits;
        unsigned sample;
        int y, rgb8;
    } cases[] = {
        {1, 8, 255, 65535, 255}, {0, 8, 255, 0, 0},     {0, 8, 0, 65535, 255},
        {1, 16, 0x1234, 0x1234, 0x12}, {0, 16, 0xFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        TiffBuilder b(false);
        Bytes px = c.bits == 8 ? Bytes{static_cast<unsigned char>(c.sample)} : b.U16(c.sample);
        // An 8-bit sample gets one zero byte behind it, so the directory that follows starts at an
        // even offset, as TIFF requires. Tag 279 still states the true length of one byte.
        px.resize(px.size() == 1 ? 2 : 2, 0);
        const uint32_t at = b.AddBytes(px);
        // Tag 278 is left out, so the single row must be read as one strip.
        uint32_t ifd = b.AddIFD({b.Long(256, {1}), b.Long(257, {1}), b.Short(258, {uint16_t(c.bits)}), b.Short(259, {1}),
                                 b.Short(262, {uint16_t(c.photometric)}), b.Long(273, {at}), b.Short(277, {1}),
                                 b.Long(279, {uint32_t(c.bits / 8)})});
        b.SetIFD0(ifd);
        Bytes bytes = b.bytes();
        XpMemoryFile file(bytes.data(), long(bytes.size()));
        XpImageIoTiff io;
        auto pm = Take<XpPixmapCrCbY16>(io.ReadImage16(&file, 0, nullptr));
        ASSERT_TRUE(pm);
        const uint16_t* q = reinterpret_cast<const uint16_t*>(pm->GetBuffer());
        // The third value is Y and the other two are the colour differences, which must sit
        // exactly at the neutral 32768 for grey.
        EXPECT_EQ(c.y, q[2]);
        EXPECT_EQ(32768, q[1]);
        EXPECT_EQ(32768, q[0]);
        auto pm8 = Take<XpPixmapRGBA8>(io.ReadImage(&file, 0, 1));
        ASSERT_TRUE(pm8);
        EXPECT_EQ(c.rgb8, pm8->GetBuffer()[0]);
    }
}

// ---- unsupported and damaged files ----

// A 4 x 3 8-bit RGB TIFF at `pos` within the bytes, with entries changed
// by `edit` (tag -> entry; a tag type of 0 drops the entry).
Bytes Rgb4x3(const std::function<void(TiffBuilder&, std::vector<tifffix::Entry>&)>& edit, uint32_t* pixelsAt = nullptr) {
    TiffBuilder b(true);
    // 4 x 3 pixels of 3 samples make 36 bytes. The largest value is 35 * 7 = 245, so the bytes
    // rise without wrapping and are all different.
    Bytes px(36);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7);
    const uint32_t at = b.AddBytes(px);
    // Tells a test where the pixels landed, so that it can build strip offsets of its own.
    if (pixelsAt) *pixelsAt = at;
    // The baseline has one row per strip: three strips of 4 * 3 = 12 bytes, lying one after the
    // other.
    std::vector<tifffix::Entry> e = {b.Short(256, {4}),  b.Short(257, {3}), b.Short(258, {8, 8, 8}), b.Short(259, {1}),
                                     b.Short(262, {2}),  b.Long(273, {at, at + 12, at + 24}), b.Short(277, {3}),
                                     b.Short(278, {1}),  b.Long(279, {12, 12, 12}), b.Short(284, {1})};
    // The edit runs before the directory is laid out and gets the builder as well, so the entries
    // it makes suit the same file.
    edit(b, e);
    // TIFF wants a directory in ascending tag order. Sorting after the edit keeps that true
    // wherever the edit put its entries.
    std::sort(e.begin(), e.end(), [](const tifffix::Entry& x, const tifffix::Entry& y) { return x.tag < y.tag; });
    b.SetIFD0(b.AddIFD(e));
    return b.bytes();
}

// Changes only entries that exist. For an absent tag the list stays as it was, and the case would
// then quietly test the baseline again.
void Replace(std::vector<tifffix::Entry>& e, const tifffix::Entry& with) {
    for (auto& x : e)
        if (x.tag == with.tag) x = with;
}
// Erases each entry with this tag, and does nothing if there is none.
void Drop(std::vector<tifffix::Entry>& e, uint16_t tag) {
    e.erase(std::remove_if(e.begin(), e.end(), [&](const tifffix::Entry& x) { return x.tag == tag; }), e.end());
}

TEST(TiffRead, CorruptAndUnsupportedFixtures) {
    typedef std::function<void(TiffBuilder&, std::vector<tifffix::Entry>&)> Edit;
    // Each row changes the valid baseline just enough to cause one fault and names the error
    // expected, with 0 for a successful read. A new row should keep the other tags consistent, or
    // an earlier check may refuse the file and hide the one intended.
    struct Case {
        const char* bug;
        Edit edit;
        int code;
    } cases[] = {
        {"baseline reads", [](TiffBuilder&, std::vector<tifffix::Entry>&) {}, 0},
        {"278 absent means one strip: the table of three is wrong",
         [](TiffBuilder&, std::vector<tifffix::Entry>& e) { Drop(e, 278); }, XP_E_IMAGEIO_BAD_FILE},
        {"278 absent with one strip reads",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) {
             // Without 278 the whole image is one strip, so the tables are cut to one entry each:
             // all 36 bytes, starting right behind the 8-byte header.
             Drop(e, 278);
             Replace(e, b.Long(273, {8}));
             Replace(e, b.Long(279, {36}));
         },
         0},
        {"278 = 0 would divide by zero", [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(278, {0})); },
         XP_E_IMAGEIO_BAD_FILE},
        {"offsets shorter than the strip count",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Long(273, {8, 20})); }, XP_E_IMAGEIO_BAD_FILE},
        {"byte counts longer than the strip count",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Long(279, {12, 12, 12, 12})); },
         XP_E_IMAGEIO_BAD_FILE},
        {"missing strip offsets", [](TiffBuilder&, std::vector<tifffix::Entry>& e) { Drop(e, 273); }, XP_E_IMAGEIO_NOT_FOUND},
        {"missing width", [](TiffBuilder&, std::vector<tifffix::Entry>& e) { Drop(e, 256); }, XP_E_IMAGEIO_NOT_FOUND},
        {"missing compression", [](TiffBuilder&, std::vector<tifffix::Entry>& e) { Drop(e, 259); }, XP_E_IMAGEIO_NOT_FOUND},
        {"width 0", [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(256, {0})); }, XP_E_IMAGEIO_BAD_FILE},
        {"a row beyond the int range is refused before allocating",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Long(256, {0x40000000})); }, XP_E_IMAGEIO_BAD_FILE},
        {"an image beyond the pixmap limit",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) {
             // Rows per strip follows the height to keep the strip count at one, so the one-entry
             // tables still fit and the size is what is wrong. 100000 x 100000 x 3 is
             // 30,000,000,000 bytes, although a single row of 300000 bytes is harmless.
             Replace(e, b.Long(256, {100000}));
             Replace(e, b.Long(257, {100000}));
             Replace(e, b.Long(278, {100000}));
             Replace(e, b.Long(273, {8}));
             Replace(e, b.Long(279, {36}));
         },
         XP_E_IMAGEIO_BAD_FILE},
        {"a 16-bit working pixmap beyond the pixmap limit: 0x8401 before allocating",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) {
             // At 8 bits this would be 1,200,000,000 bytes, which a 32-bit int can hold. The
             // working pixmap needs 6 bytes a pixel, or 2,400,000,000, which it cannot. The file
             // is far too short as well, so the expected code also shows that the pixmap limit is
             // checked first.
             Replace(e, b.Long(256, {20000}));
             Replace(e, b.Long(257, {20000}));
             Replace(e, b.Long(278, {20000}));
             Replace(e, b.Long(273, {8}));
             Replace(e, b.Long(279, {36}));
         },
         XP_E_NO_MEMORY},
        {"a width the file cannot hold is refused as damaged before a pixmap is made",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Long(256, {50000000})); },
         XP_E_IMAGEIO_BAD_FILE},
        {"rows the file cannot hold, the strips inside it",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) {
             // 30000 rows in strips of 10000 are again three strips, so the tables keep the right
             // length. Each strip should hold 4 * 3 * 10000 = 120000 bytes but states 12.
             Replace(e, b.Long(257, {30000}));
             Replace(e, b.Long(278, {10000}));
         },
         XP_E_IMAGEIO_BAD_FILE},
        {"two samples per pixel",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(277, {2})); }, XP_E_IMAGEIO_UNSUPPORTED},
        {"4 bits per sample", [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(258, {4, 4, 4})); },
         XP_E_IMAGEIO_UNSUPPORTED},
        {"LZW", [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(259, {5})); }, XP_E_IMAGEIO_UNSUPPORTED},
        {"planar", [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(284, {2})); },
         XP_E_IMAGEIO_UNSUPPORTED},
        {"RGB samples with grey photometric",
         [](TiffBuilder& b, std::vector<tifffix::Entry>& e) { Replace(e, b.Short(262, {1})); }, XP_E_IMAGEIO_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bug);
        Bytes bytes = Rgb4x3(c.edit);
        // No callbacks are passed below, so neither a successful nor a refused read may change the
        // bytes.
        const Bytes before = bytes;
        XpMemoryFile file(bytes.data(), long(bytes.size()));
        XpImageIoTiff io;
        auto pm = Take<XpPixmapBase>(io.ReadImage16(&file, 0, nullptr));
        // The code and the pointer must agree: 0 comes with a pixmap, and an error comes with
        // null.
        EXPECT_EQ(c.code, io.GetLastError());
        EXPECT_EQ(c.code == 0, pm != nullptr);
        EXPECT_TRUE(bytes == before);
    }
}

TEST(TiffRead, ImageMagickLayoutsThatAreRefused) {
    xptest::TempDir dir;
    // The first two cases differ from a supported file in compression and in plane layout. The
    // third adds a half-transparent alpha channel, a fourth sample that must not be taken for the
    // K of CMYK.
    struct Case {
        const char* args;
        int code;
    } cases[] = {
        {"-compress LZW", XP_E_IMAGEIO_UNSUPPORTED},
        {"-compress none -interlace Plane", XP_E_IMAGEIO_UNSUPPORTED},
        {"-compress none -alpha set -channel A -evaluate set 50% +channel", XP_E_IMAGEIO_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string path = dir.file("r.tif");
        int status = -1;
        writefix::Run("convert-im6.q16 -size 8x6 gradient:red-blue -depth 8 " + std::string(c.args) + " " + Quote(path), &status);
        // The command has to succeed first, otherwise a missing file could look like the refusal
        // being tested.
        ASSERT_EQ(0, status);
        XpImageIoTiff io;
        Opened f(path);
        EXPECT_FALSE(Take<XpPixmapBase>(io.ReadImage(&f.file, 0, 1)));
        EXPECT_EQ(c.code, io.GetLastError());
    }
}

TEST(TiffRead, StripCheckCountsFromTheStructurePosition) {
    // The structure lies 100 bytes into the file; the strips end 5 bytes
    // past the end once the position is counted (and inside without it).
    Bytes tiff = Rgb4x3([](TiffBuilder&, std::vector<tifffix::Entry>&) {});
    // The offsets inside the structure stay as they were, counted from its own first byte, so the
    // reader has to add 100 to each.
    Bytes bytes = tiff;
    bytes.insert(bytes.begin(), size_t(100), static_cast<unsigned char>(0xEE));
    XpImageIoTiff io;
    {
        XpMemoryFile file(bytes.data(), long(bytes.size()));
        auto pm = Take<XpPixmapCrCbY16>(io.ReadImage16(&file, 100, nullptr));
        ASSERT_TRUE(pm);
        EXPECT_EQ(4, pm->GetWidth());
    }
    // The last strip ends 5 bytes past the end once the structure's
    // position is counted, well inside the file without it.
    const long long T = static_cast<long long>(tiff.size());
    uint32_t pixelsAt = 0;
    // Called only for pixelsAt; the bytes it returns are not needed.
    Rgb4x3([](TiffBuilder&, std::vector<tifffix::Entry>&) {}, &pixelsAt);
    Bytes moved = Rgb4x3([&](TiffBuilder& b, std::vector<tifffix::Entry>& e) {
        // The last strip starts at T - 7 and is 12 bytes long, so it ends at T + 5 within the
        // structure. The file ends 100 + T bytes in and the strip 100 + T + 5, which is 5 too
        // many. Forgetting the 100 would compare T + 5 with T + 100 and accept it.
        Replace(e, b.Long(273, {pixelsAt, pixelsAt + 12, uint32_t(T - 7)}));
    });
    // T came from the unedited structure, so the arithmetic holds only if the edit left the size
    // unchanged. It does, because the new table has three values as well.
    ASSERT_EQ(tiff.size(), moved.size());
    moved.insert(moved.begin(), size_t(100), static_cast<unsigned char>(0xEE));
    XpMemoryFile file(moved.data(), long(moved.size()));
    EXPECT_FALSE(Take<XpPixmapBase>(io.ReadImage16(&file, 100, nullptr)));
    EXPECT_EQ(XP_E_IMAGEIO_BAD_FILE, io.GetLastError());
    // The refusal also reports how far the strips run past the end.
    EXPECT_EQ(5, io.GetMissingBytes());
}

// ---- lengthening a short file ----

int g_asked = 0, g_told = 0;
// The reply Ask gives. Like the two counters it is shared between the test and the callbacks, so
// it must be set before each read.
bool g_answer = true;
// Counts the question and gives the prepared answer.
bool Ask(const XpString&) {
    ++g_asked;
    return g_answer;
}
// Counts the notices that a file was lengthened, which are expected only after a yes.
void Told(const XpString&) { ++g_told; }

TEST(TiffRead, ShortFileIsLengthenedOnlyWhenAskedAndAtMost19Bytes) {
    xptest::TempDir dir;
    Bytes full = Rgb4x3([](TiffBuilder& b, std::vector<tifffix::Entry>& e) {
        Replace(e, b.Long(273, {8}));
        Drop(e, 278);
        Replace(e, b.Long(279, {36}));
    });
    // The pixels lie first (offset 8): move them to the end instead.
    struct Case {
        // Up to 19 missing bytes may be filled in. At 20 the user isn't even asked and the file
        // counts as damaged.
        long long missing;
        // Both a yes and a second callback are needed. Without Told the question is never put, so
        // the file cannot grow without notice.
        bool answer, withTold;
        int asked, told, code;
        // Bytes expected to be added: all the missing ones or none.
        long long growth;
    } cases[] = {
        {10, true, true, 1, 1, 0, 10},
        {19, true, true, 1, 1, 0, 19},
        {20, true, true, 0, 0, XP_E_IMAGEIO_BAD_FILE, 0},
        {10, false, true, 1, 0, XP_E_IMAGEIO_BAD_FILE, 0},
        {10, true, false, 0, 0, XP_E_IMAGEIO_BAD_FILE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // IFD first, pixels at the end of the file.
        TiffBuilder b(false);
        // The directory will follow the 8-byte header directly, so its offset is known before it
        // is added.
        b.SetIFD0(8);
        // An entry count of 2 bytes, eight entries of 12, a 4-byte next-directory offset and the 6
        // bytes out of line make 108. The pixels therefore start at 116.
        const uint32_t ifdSize = 2 + 12 * 8 + 4 + 6;  // BitsPerSample's three values out of line
        const uint32_t pixels = 8 + ifdSize;
        b.AddIFD({b.Short(256, {4}), b.Short(257, {3}), b.Short(258, {8, 8, 8}), b.Short(259, {1}), b.Short(262, {2}),
                  b.Long(273, {pixels}), b.Short(277, {3}), b.Long(279, {36})});
        // The strip offset was computed by hand and written into the directory, so the layout has
        // to be confirmed before the pixels are appended.
        ASSERT_EQ(pixels, b.Size());
        Bytes bytes = b.bytes();
        for (int i = 0; i < 36; ++i) bytes.push_back(static_cast<unsigned char>(i));
        // Cutting from the end shortens only the strip and leaves the directory whole. With 10
        // missing, 152 bytes become 142.
        bytes.resize(bytes.size() - size_t(c.missing));
        const std::string path = dir.file("short.tif");
        ASSERT_TRUE(xptest::WriteFile(path, bytes));
        // The counters outlive a case, so without the reset the second case would start from the
        // counts of the first.
        g_asked = g_told = 0;
        g_answer = c.answer;
        XpImageIoTiff io;
        Opened f(path);
        auto pm = Take<XpPixmapCrCbY16>(io.ReadImage16(&f.file, 0, nullptr, Ask, c.withTold ? Told : nullptr));
        EXPECT_EQ(c.code, io.GetLastError());
        EXPECT_EQ(c.code == 0, pm != nullptr);
        EXPECT_EQ(c.asked, g_asked);
        EXPECT_EQ(c.told, g_told);
        // The file is read from disk while f is still open, so the added bytes must have been
        // written out by the time the read returns.
        Bytes after = xptest::ReadFile(path);
        ASSERT_EQ(bytes.size() + size_t(c.growth), after.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), after.begin()));
        // The added bytes hold the fixed filler 0x1A, and the bytes that were there before keep
        // their values.
        for (size_t i = bytes.size(); i < after.size(); ++i) EXPECT_EQ(0x1A, after[i]);
    }
}

// ---- reduced, fitted, turned ----

// An 8-bit grey TIFF whose row y holds the value y (mod 256), in strips of 7.
Bytes RowNumbered(int w, int h) {
    TiffBuilder b(false);
    Bytes px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(static_cast<unsigned char>(y));
    const uint32_t at = b.AddBytes(px);
    std::vector<uint32_t> offsets, counts;
    // The last strip may be shorter. 101 rows give 14 strips of 7 and one of 3, so a reader that
    // skips rows must cope with strip borders that don't match its step and with a short end.
    for (int y = 0; y < h; y += 7) {
        offsets.push_back(at + uint32_t(y * w));
        counts.push_back(uint32_t(std::min(7, h - y) * w));
    }
    b.SetIFD0(b.AddIFD({b.Long(256, {uint32_t(w)}), b.Long(257, {uint32_t(h)}), b.Short(258, {8}), b.Short(259, {1}),
                        b.Short(262, {1}), b.Long(273, offsets), b.Short(277, {1}), b.Long(278, {7}), b.Long(279, counts)}));
    return b.bytes();
}

TEST(TiffRead, ReducedReadsTakeEveryNthRow) {
    Bytes bytes = RowNumbered(100, 101);
    XpMemoryFile file(bytes.data(), long(bytes.size()));
    XpImageIoTiff io;
    auto pm = Take<XpPixmapRGBA8>(io.ReadImage(&file, 0, 4));
    ASSERT_TRUE(pm);
    // Both sizes are divided by 4 and rounded down: 100 gives 25, and 101 also gives 25, with the
    // odd last row left out.
    EXPECT_EQ(25, pm->GetWidth());
    EXPECT_EQ(25, pm->GetHeight());
    // Offset 40 is the red byte of pixel 10. Output row y must hold exactly source row 4 * y, so
    // 24 holds 96; averaging neighbouring rows would give other values.
    for (int y = 0; y < 25; ++y) EXPECT_EQ(4 * y, pm->GetBuffer()[size_t(y) * 25 * 4 + 40]) << y;

    // Zero, a step that isn't a power of two and one that is too large are refused, even though
    // the same file has just been read without error.
    for (int bad : {0, 3, 64}) {
        EXPECT_FALSE(Take<XpPixmapBase>(io.ReadImage(&file, 0, bad)));
        EXPECT_EQ(XP_E_IMAGEIO_BAD_ARGUMENT, io.GetLastError());
    }
    // Fewer rows than the step: a clear failure.
    Bytes small = RowNumbered(100, 20);
    XpMemoryFile smallFile(small.data(), long(small.size()));
    // 20 / 32 rounds down to no rows at all. The step itself may be valid, so this check depends
    // on the image.
    EXPECT_FALSE(Take<XpPixmapBase>(io.ReadImage(&smallFile, 0, 32)));
    EXPECT_EQ(XP_E_IMAGEIO_BAD_ARGUMENT, io.GetLastError());

    // Fitted: 100 x 101 into 30 x 30: factor 2 (50 x 50), then 30 x 30.
    auto fitted = Take<XpPixmapRGBA8>(io.ReadImageFitted(&file, 0, XpSize(30, 30)));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(30, fitted->GetWidth());
    EXPECT_EQ(30, fitted->GetHeight());
    EXPECT_FALSE(Take<XpPixmapBase>(io.ReadImageFitted(&file, 0, XpSize(0, 30))));
    EXPECT_EQ(XP_E_IMAGEIO_BAD_ARGUMENT, io.GetLastError());
}

TEST(TiffRead, OrientationAndProgress) {
    xptest::TempDir dir;
    const std::string path = dir.file("o.tif");
    int status = -1;
    writefix::Run("convert-im6.q16 -size 8x4 gradient:red-blue -depth 8 -compress none -orient RightTop " + Quote(path), &status);
    ASSERT_EQ(0, status);
    XpImageIoTiff io;
    {
        Opened f(path);
        auto pm = Take<XpPixmapRGBA8>(io.ReadImage(&f.file, 0, 1));
        ASSERT_TRUE(pm);
        // The file stores 8 x 4 and the read turns it upright, so width and height change places.
        // GetOrientation still reports the stored 6.
        EXPECT_EQ(4, pm->GetWidth());
        EXPECT_EQ(8, pm->GetHeight());
        EXPECT_EQ(6, io.GetOrientation());
    }
    // One more quarter turn in place: 6 (three turns) becomes 1.
    {
        // The orientation is changed inside the existing file, which needs write access along with
        // reading.
        Opened f(path, XP_FILE_READ | XP_FILE_WRITE);
        EXPECT_EQ(0, io.SetOrientation(&f.file, 0, 1));
    }
    // Only the first character is compared, because the tool's output ends with a line break.
    EXPECT_EQ("1", writefix::Run("exiftool -n -s -s -s -Orientation " + Quote(path)).substr(0, 1));

    // At 1000 rows a step of 5 percent spans 50 rows, so the reports are not merged as they could
    // be in a tiny image.
    Bytes bytes = RowNumbered(10, 1000);
    XpMemoryFile file(bytes.data(), long(bytes.size()));
    writefix::RecordingProgress progress(0);  // readers ignore the answer
    auto pm = Take<XpPixmapBase>(io.ReadImage16(&file, 0, &progress));
    ASSERT_TRUE(pm);
    std::vector<int> expected;
    // Progress comes in steps of 5 from 5 to 95, once each and in order. Neither 0 nor 100 is
    // reported.
    for (int p = 5; p <= 95; p += 5) expected.push_back(p);
    EXPECT_EQ(expected, progress.seen);
}

// ---- writing ----

struct Written {
    xptest::TempDir dir;
    std::string path;
    int code = -1;
};

// The caller owns the pixmap. The samples come from a wrapping unsigned multiplication of which
// the upper 16 bits are kept: index 0 gives 0 and index 1 gives 40503. Neighbours differ strongly,
// so swapped channels or shifted rows show up.
XpPixmapBGR16* Bgr16(int w, int h) {
    XpPixmapBGR16* pm = new XpPixmapBGR16;
    EXPECT_EQ(0, pm->Create(w, h));
    uint16_t* p = reinterpret_cast<uint16_t*>(pm->GetBuffer());
    for (int i = 0; i < w * h * 3; ++i) p[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    return pm;
}

// An empty tag pointer means no source tags, and the default rectangle means the whole pixmap. The
// result is the code of the open if that fails, otherwise that of the write. The file is closed
// after a failed write too, so the next case can reuse the path.
int WriteFileTo(XpImageIoTiff& io, const XpPixmapBase* pm, const std::string& path,
                XpSharedPtr<XpTiffTagManager> tags = XpSharedPtr<XpTiffTagManager>(), const XpRect& r = XpRect(),
                XpImageIoProgressCallback* progress = nullptr) {
    XpFile file{XpString(path.c_str())};
    int code = file.Open(XP_FILE_WRITE);
    if (code != 0) return code;
    code = io.WriteImage(pm, tags, &file, progress, r);
    file.Close();
    return code;
}

TEST(TiffWrite, SixteenAndEightBitFilesReadBackExactly) {
    xptest::TempDir dir;
    for (int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        const int w = 37, h = 23;
        std::unique_ptr<XpPixmapBase> pm;
        std::unique_ptr<XpPixmapBGR16> p16(Bgr16(w, h));
        if (bits == 16) {
            // Hands the pixmap over without a copy. p16 is empty afterwards and must not be used
            // in this branch.
            pm.reset(p16.release());
        } else {
            XpPixmapBGR8* p8 = new XpPixmapBGR8;
            ASSERT_EQ(0, p8->Create(w, h));
            const uint16_t* s = reinterpret_cast<const uint16_t*>(p16->GetBuffer());
            // The 8-bit picture is the high byte of the same samples, so both depths test
            // comparable contents.
            for (int i = 0; i < w * h * 3; ++i) p8->GetBuffer()[i] = static_cast<unsigned char>(s[i] >> 8);
            pm.reset(p8);
        }
        const std::string path = dir.file("w" + std::to_string(bits) + ".tif");
        XpImageIoTiff io(0, bits, XpString("Tervalon 1.0"));
        ASSERT_EQ(0, WriteFileTo(io, pm.get(), path));

        int status = -1;
        std::string text = writefix::Run("tiffinfo " + Quote(path), &status);
        EXPECT_EQ(0, status);
        EXPECT_EQ(std::string::npos, text.find("Warning")) << text;
        EXPECT_NE(std::string::npos, text.find("Bits/Sample: " + std::to_string(bits))) << text;
        // Copying makes libtiff read the strips themselves and not just the tags.
        text = writefix::Run("tiffcp -c none " + Quote(path) + " " + Quote(dir.file("copy.tif")), &status);
        EXPECT_EQ(0, status) << text;
        text = writefix::Run("exiftool -validate -warning -a " + Quote(path), &status);
        EXPECT_NE(std::string::npos, text.find("Validate                        : OK")) << text;

        // ImageMagick's samples equal the source's (R, G, B of B, G, R).
        std::vector<int> oracle = Oracle(path, "rgb");
        ASSERT_EQ(size_t(w * h * 3), oracle.size());
        int bad = 0;
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c) {
                // 2 - c turns B, G, R into R, G, B: c = 0 picks index 2, the red sample. An 8-bit
                // value is widened by 257, so 0xAB becomes 0xABAB, as in ImageMagick's 16-bit
                // output.
                const int src = bits == 16 ? reinterpret_cast<const uint16_t*>(pm->GetBuffer())[3 * i + 2 - c]
                                           : pm->GetBuffer()[3 * i + 2 - c] * 257;
                bad += oracle[3 * i + c] != src;
            }
        EXPECT_EQ(0, bad);

        // Our reader: the formulas on the source's values.
        XpImageIoTiff reader;
        Opened f(path);
        auto back = Take<XpPixmapCrCbY16>(reader.ReadImage16(&f.file, 0, nullptr));
        ASSERT_TRUE(back);
        const uint16_t* q = reinterpret_cast<const uint16_t*>(back->GetBuffer());
        for (int i = 0; i < w * h; ++i) {
            int e[3];
            // The reference samples were compared with the source just above, so they can stand in
            // for it here in R, G, B order.
            Expected16(oracle[3 * i], oracle[3 * i + 1], oracle[3 * i + 2], e);
            bad += q[3 * i] != e[0] || q[3 * i + 1] != e[1] || q[3 * i + 2] != e[2];
        }
        EXPECT_EQ(0, bad);
    }
}

TEST(TiffWrite, SixteenBitSamplesAreLittleEndianAfterTheStructure) {
    XpPixmapBGR16 pm;
    ASSERT_EQ(0, pm.Create(1, 1));
    uint16_t* p = reinterpret_cast<uint16_t*>(pm.GetBuffer());
    p[0] = 0xBBCC;  // B
    p[1] = 0x5678;  // G
    p[2] = 0x1234;  // R
    XpImageIoTiff io(0, 16, XpString("Tervalon 1.0"));
    XpMemoryFile file;
    ASSERT_EQ(0, io.WriteImage(&pm, XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect()));
    Bytes bytes = writefix::Contents(file);
    // Eight header bytes and six pixel bytes are the least a file can hold; the slices below would
    // run outside a shorter buffer.
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ((Bytes{'I', 'I', 42, 0}), Bytes(bytes.begin(), bytes.begin() + 4));
    // A single pixel makes the samples the last six bytes of the file. They must appear as R, G,
    // B, each with its low byte first, although the pixmap holds B, G, R.
    EXPECT_EQ((Bytes{0x34, 0x12, 0x78, 0x56, 0xCC, 0xBB}), Bytes(bytes.end() - 6, bytes.end()));
}

TEST(TiffWrite, TagsStripsAndSourceTags) {
    xptest::TempDir dir;
    // 1000 pixels wide, 8-bit: R = 3000, 21 rows per strip; 100 rows give 5
    // strips, the last 16 rows (48000 bytes).
    XpPixmapBGR8 pm;
    // 21 rows take 63000 bytes, the most whole rows that fit in 64 KiB, since 22 would take 66000.
    // Four such strips cover 84 rows and leave 16.
    ASSERT_EQ(0, pm.Create(1000, 100));
    std::memset(pm.GetBuffer(), 0x40, size_t(pm.GetBufferSize()));
    XpTiffTagManager* source = new XpTiffTagManager;
    source->Create();
    source->SetByteOrder(XP_TIFF_MM);
    XpTiffTagIFD* ifd0 = new XpTiffTagIFD;
    ifd0->AddAscii(271, "SRCMAKE");
    // Chroma positioning has no meaning for an RGB image, so this tag must not reach the written
    // file. The make and the colour profile must.
    ifd0->AddShort(531, 2);
    ifd0->AddUndefined(34675, "icc!", 4);
    XpTiffTagIFD* exif = new XpTiffTagIFD;
    // A width from the source picture, deliberately wrong for this 1000-pixel image, which must be
    // gone from the output.
    exif->AddLong(40962, 5);
    exif->AddAscii(36867, "2001:02:03 04:05:06");
    auto* pointer = new XpTiffTagDataIFD(34665);
    pointer->AddIFD(exif);
    ifd0->Add(pointer);
    source->GetIFDList()->AddIFD(ifd0);
    // A second directory to show that just the first is written. The caller's set must still count
    // two afterwards.
    source->GetIFDList()->AddIFD(new XpTiffTagIFD);
    // The shared pointer takes over the set here, so source must not be deleted by hand.
    XpSharedPtr<XpTiffTagManager> tags(source);

    // The same source set is used for both colour spaces, so the second write would also suffer if
    // the first had altered it.
    for (int adobe = 0; adobe <= 1; ++adobe) {
        SCOPED_TRACE(adobe);
        const std::string path = dir.file("t.tif");
        XpImageIoTiff io(adobe, 8, XpString("Tervalon 1.0"));
        ASSERT_EQ(0, WriteFileTo(io, &pm, path, tags));
        EXPECT_EQ(2u, tags->GetIFDCount());  // the caller's set is untouched

        std::string dump = writefix::Run("tiffdump " + Quote(path));
        for (const char* expected :
             {"RowsPerStrip (278) LONG (4) 1<21>", "StripByteCounts (279) LONG (4) 5<63000 63000 63000 63000 48000>",
              "BitsPerSample (258) SHORT (3) 3<8 8 8>", "ImageWidth (256) LONG (4) 1<1000>", "Model (272) ASCII (2) 10<PELMORAXI",
              "Make (271) ASCII (2) 8<SRCMAKE", "PlanarConfig (284) SHORT (3) 1<1>", "(34675) UNDEFINED (7) 4<",
              "Photometric (262) SHORT (3) 1<2>"})
            EXPECT_NE(std::string::npos, dump.find(expected)) << expected << "\n" << dump;
        EXPECT_EQ(std::string::npos, dump.find("(531)")) << dump;
        EXPECT_EQ(std::string::npos, dump.find("Directory 1")) << dump;
        // Sorted by tag number.
        int last = -1;
        bool sorted = true;
        size_t at = dump.find("Directory 0");
        // Walks the dump line by line up to the next directory. The first parenthesis on a line
        // holds the tag number; jumping to the end of the line then skips those holding the type,
        // such as the 4 in "LONG (4)".
        for (size_t p = dump.find('(', at); p != std::string::npos && p < dump.find("Directory", at + 1); p = dump.find('\n', p)) {
            const size_t open = dump.find('(', p);
            if (open == std::string::npos) break;
            const int tag = std::atoi(dump.c_str() + open + 1);
            if (dump.compare(open - 1, 1, " ") == 0 && tag > 0) {
                // Strictly greater, so a tag written twice fails as well as one out of order.
                sorted = sorted && tag > last;
                last = tag;
            }
            p = dump.find('\n', open);
            if (p == std::string::npos) break;
        }
        EXPECT_TRUE(sorted) << dump;

        std::string text = writefix::Run("exiftool -n -s -s -G1 -a " + Quote(path));
        EXPECT_NE(std::string::npos, text.find("[ExifIFD] DateTimeOriginal: 2001:02:03 04:05:06")) << text;
        EXPECT_EQ(std::string::npos, text.find("ExifImageWidth")) << text;
        // ColorSpace is 1 for sRGB and 65535, uncalibrated, for Adobe RGB. The latter is then
        // described by the interoperability index, gamma and white point, which must be absent
        // from an sRGB file.
        EXPECT_NE(std::string::npos, text.find(adobe ? "[ExifIFD] ColorSpace: 65535" : "[ExifIFD] ColorSpace: 1")) << text;
        EXPECT_EQ(adobe != 0, text.find("[InteropIFD] InteropIndex: R03") != std::string::npos) << text;
        EXPECT_EQ(adobe != 0, text.find("[ExifIFD] Gamma: 2.2") != std::string::npos) << text;
        EXPECT_EQ(adobe != 0, text.find("[IFD0] WhitePoint: 0.313 0.329") != std::string::npos) << text;
    }
}

// A raw file's first directory describes its preview (NewSubfileType 1, a
// reduced-resolution image); the one image of a TIFF saved from its tags is
// the full-size picture, which readers that skip reduced images must show.
TEST(TiffWrite, ImageSavedFromARawFileIsNotMarkedReduced) {
    xptest::TempDir dir;
    const std::string raw = dir.file("shot.wj2");
    ASSERT_TRUE(rawtest::SaveWj2(rawtest::Wj2Plan::Full({"Standard"}), raw));
    XpImageIoWJX rawIo;
    XpSharedPtr<XpTiffTagManager> tags = rawIo.ReadTags(XpString(raw.c_str()));
    ASSERT_NE(tags.get(), nullptr);
    // If the source did not carry the value 1, the checks below would pass without proving
    // anything.
    ASSERT_EQ(1u, tags->GetIFD(0)->GetLong(254, false)) << "the fixture no longer shows the fault";

    std::unique_ptr<XpPixmapBGR16> pm(Bgr16(8, 6));
    const std::string path = dir.file("saved.tif");
    XpImageIoTiff io(0, 16, XpString("Tervalon 1.0"));
    ASSERT_EQ(0, WriteFileTo(io, pm.get(), path, tags));
    const std::string dump = writefix::Run("tiffdump " + Quote(path));
    const size_t at = dump.find("(254)");
    // The tag may be missing, since its default is 0, or be present with 0. Both mean a full-size
    // image.
    if (at != std::string::npos) {
        // The search is confined to this tag's own line, so a 0 belonging to another tag cannot
        // satisfy it.
        EXPECT_NE(std::string::npos, dump.substr(at, dump.find('\n', at) - at).find(" 1<0>")) << dump;
    }
    EXPECT_EQ(std::string::npos, writefix::Run("tiffinfo " + Quote(path)).find("reduced-resolution"));
}

TEST(TiffWrite, RowsLongerThan64KiBGetOneRowPerStrip) {
    XpTiffTagManager tags;
    XpMemoryFile out;
    // Only the tag structure is built, with no pixels. A row takes 12000 * 3 * 2 = 72000 bytes, so
    // not even one fits in 64 KiB.
    ASSERT_EQ(0, XpBuildTiffTagStructure(&tags, 0, XpString("x"), 12000, 3, 16, &out));  // R = 72000
    XpTiffTagIFD* ifd0 = tags.GetIFD(0);
    EXPECT_EQ(1u, ifd0->GetLong(278, false));
    EXPECT_EQ(3u, ifd0->FindTag(279, false)->GetCount());
    EXPECT_EQ(72000u, ifd0->GetLong(279, false, 2));
    // The pixels are to follow the structure directly, so strip 1 starts one row of 72000 bytes
    // after its end.
    EXPECT_EQ(out.GetSize() + 72000u, ifd0->GetLong(273, false, 1));
}

TEST(TiffWrite, BadInputCancelAndFailingFiles) {
    std::unique_ptr<XpPixmapBGR16> pm(Bgr16(64, 200));
    XpImageIoTiff io(0, 16, XpString("Tervalon 1.0"));
    // Right and bottom are exclusive, so for 64 x 200 pixels the values 65 and 201 are each one
    // too far. The third rectangle has no width, and the second starts left of the image.
    for (const XpRect& r : {XpRect(0, 0, 65, 200), XpRect(-1, 0, 5, 5), XpRect(3, 3, 3, 9), XpRect(0, 0, 64, 201)}) {
        XpMemoryFile file;
        EXPECT_EQ(XP_E_IMAGEIO_BAD_ARGUMENT, io.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &file, nullptr, r));
        // The arguments are checked before the first write, so a refused call leaves the file
        // empty.
        EXPECT_EQ(0, file.GetSize());
    }
    XpImageIoTiff eight(0, 8, XpString("Tervalon 1.0"));  // a 16-bit pixmap for an 8-bit writer
    XpMemoryFile file;
    EXPECT_EQ(XP_E_IMAGEIO_BAD_ARGUMENT, eight.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect()));
    XpImageIoTiff unnamed(0, 16, XpString(""));
    EXPECT_EQ(XP_E_IMAGEIO_NO_SOFTWARE, unnamed.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &file, nullptr, XpRect()));
    EXPECT_EQ(0, file.GetSize());

    writefix::RecordingProgress stop(50);
    EXPECT_EQ(XP_E_IMAGEIO_CANCELLED, io.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &file, &stop, XpRect()));
    // After the cancelling answer at 50 no further progress is reported.
    EXPECT_EQ(50, stop.seen.back());

    // The failure is placed at the first write, right after it, and well into the output, so more
    // than one stage of writing is covered.
    for (int failAt : {1, 2, 50}) {
        writefix::FailingFile failing(failAt, XP_E_FILE_NO_SPACE);
        EXPECT_EQ(XP_E_FILE_NO_SPACE, io.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &failing, nullptr, XpRect()));
        // The file's own error comes back unchanged, and no write is attempted after the one that
        // failed.
        EXPECT_EQ(failAt, failing.writes);
    }

    // A rectangle: the file holds exactly its pixels.
    XpMemoryFile part;
    // The exclusive edges give 15 - 10 = 5 columns and 23 - 20 = 3 rows.
    ASSERT_EQ(0, io.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &part, nullptr, XpRect(10, 20, 15, 23)));
    XpImageIoTiff reader;
    part.Seek(0, 0);
    auto back = Take<XpPixmapCrCbY16>(reader.ReadImage16(&part, 0, nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(5, back->GetWidth());
    EXPECT_EQ(3, back->GetHeight());
    // Row 20, column 10 of a 64-pixel row is pixel 1290, so the pointer advances 3870 samples.
    // Comparing the first pixel read back with it fixes the origin of the rectangle.
    const uint16_t* s = reinterpret_cast<const uint16_t*>(pm->GetBuffer()) + (20 * 64 + 10) * 3;
    int e[3];
    // The source is stored B, G, R, so red is at index 2.
    Expected16(s[2], s[1], s[0], e);
    EXPECT_EQ(e[2], reinterpret_cast<const uint16_t*>(back->GetBuffer())[2]);
}

// ---- thumbnails at IFD1's 513 ----

TEST(TiffRead, ThumbnailIsTheTiffStructureAtIfd1Offset) {
    // Inner structure: our own 16-bit write of a 6 x 4 image.
    std::unique_ptr<XpPixmapBGR16> pm(Bgr16(6, 4));
    // The offsets in this inner file count from its own start. Once it is embedded, the reader
    // must add the place where it lies.
    XpImageIoTiff writer(0, 16, XpString("Tervalon 1.0"));
    XpMemoryFile inner;
    ASSERT_EQ(0, writer.WriteImage(pm.get(), XpSharedPtr<XpTiffTagManager>(), &inner, nullptr, XpRect()));
    Bytes innerBytes = writefix::Contents(inner);

    // A JPEG for the ordinary Exif case.
    XpPixmapRGBA8 rgba;
    ASSERT_EQ(0, rgba.Create(16, 16));
    writefix::FillSmoothRgbx(&rgba);
    XpImageIoJpeg jpegWriter;
    XpMemoryFile jpeg;
    ASSERT_EQ(0, jpegWriter.WritePixmap(&rgba, &jpeg, 64));

    for (bool tiffInside : {true, false}) {
        SCOPED_TRACE(tiffInside);
        TiffBuilder b(true);
        const uint32_t at = b.AddBytes(tiffInside ? innerBytes : writefix::Contents(jpeg));
        // Both runs state compression 6, the JPEG value, so the bytes found at the 513 offset must
        // decide the outcome and not the tag. IFD1 is added first because IFD0 needs its offset
        // for the link.
        const uint32_t ifd1 = b.AddIFD({b.Short(259, {6}), b.Long(513, {at}), b.Long(514, {uint32_t(innerBytes.size())})});
        // The first directory has no strips or other image tags beyond a width, so a thumbnail
        // must be readable without a usable main image.
        b.SetIFD0(b.AddIFD({b.Short(256, {1}), b.Short(274, {6})}, ifd1));
        Bytes bytes = b.bytes();
        XpMemoryFile file(bytes.data(), long(bytes.size()));
        XpImageIoTiff io;
        auto thumb = Take<XpPixmapRGBA8>(io.ReadThumbnail(&file, 0));
        if (tiffInside) {
            ASSERT_TRUE(thumb) << std::hex << io.GetLastError();
            // Turned by the outer orientation 6: 4 x 6.
            EXPECT_EQ(4, thumb->GetWidth());
            EXPECT_EQ(6, thumb->GetHeight());
            EXPECT_EQ(6, io.GetOrientation());
        } else {
            EXPECT_FALSE(thumb);
            // An ordinary JPEG thumbnail is not handled by this reader. It gets a general failure,
            // distinct from the code for having no second directory at all.
            EXPECT_EQ(XP_E_IMAGEIO_FAILED, io.GetLastError());
        }
    }
    // No IFD1: 0x8601.
    Bytes plain = Rgb4x3([](TiffBuilder&, std::vector<tifffix::Entry>&) {});
    XpMemoryFile file(plain.data(), long(plain.size()));
    XpImageIoTiff io;
    EXPECT_FALSE(Take<XpPixmapBase>(io.ReadThumbnail(&file, 0)));
    EXPECT_EQ(XP_E_IMAGEIO_NOT_FOUND, io.GetLastError());
}

} // namespace
