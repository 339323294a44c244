// JPEG reading against reference decodes: files made in the test run by
// ImageMagick and cjpeg (sampling variants, progressive, restart markers,
// arithmetic coding, grey, CMYK), Exif added by exiftool (orientation,
// Adobe RGB marking, pixel dimensions, thumbnail) and segments spliced by
// hand (ICC chunks, broken Exif and APPn lengths). Pixels are compared with
// djpeg's output of the same file.
#include "XpImageIoJpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "IccFixtures.h"
#include "TiffFixtures.h"
#include "XpFile.h"
#include "XpJpegCommon.h"
#include "XpMemoryFile.h"
#include "XpPixmapResample.h"
#include "XpTestSupport.h"

using tifffix::Bytes;
using tifffix::TiffBuilder;

namespace {

std::string RunCmd(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

void Sh(const std::string& command) { ASSERT_EQ(0, std::system(command.c_str())) << command; }

struct Image {
    int w = 0, h = 0, channels = 0;
    Bytes data;
};

// A PPM (P6) or PGM (P5) as djpeg writes it.
Image ParsePnm(const std::string& s) {
    Image im;
    std::istringstream in(s);
    std::string magic;
    int maxval = 0;
    in >> magic >> im.w >> im.h >> maxval;
    in.get();
    im.channels = magic == "P6" ? 3 : 1;
    size_t start = static_cast<size_t>(in.tellg());
    im.data.assign(s.begin() + static_cast<long>(start), s.end());
    EXPECT_EQ(im.data.size(), size_t(im.w) * im.h * im.channels);
    return im;
}

Image Djpeg(const std::string& path, const std::string& options = "") {
    return ParsePnm(RunCmd("djpeg -dct float " + options + " '" + path + "'"));
}

// Segment FF <marker> with its length, inserted right after SOI.
// `head` followed by `tail`. Built by copying into a vector of the final
// size: gcc 12 at -O3 warns falsely (-Warray-bounds) on inserting into a
// vector made from a short brace list.
Bytes Concat(std::initializer_list<unsigned char> head, const Bytes& tail) {
    Bytes out(head.size() + tail.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(tail.begin(), tail.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

Bytes Segment(int marker, const Bytes& data) {
    return Concat({0xFF, static_cast<unsigned char>(marker), static_cast<unsigned char>((data.size() + 2) >> 8),
                   static_cast<unsigned char>((data.size() + 2) & 0xFF)},
                  data);
}

Bytes InsertAfterSoi(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes ExifPayload(const Bytes& tiff) { return Concat({'E', 'x', 'i', 'f', 0, 0}, tiff); }

Bytes IccChunk(int seq, int count, const Bytes& part) {
    return Concat({'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, static_cast<unsigned char>(seq),
                   static_cast<unsigned char>(count)},
                  part);
}

class JpegRead : public ::testing::Test {
protected:
    static xptest::TempDir* s_dir;
    static void SetUpTestSuite() {
        s_dir = new xptest::TempDir;
        const std::string d = s_dir->path();
        // Odd sizes make the reduced sizes round up.
        Sh("convert-im6.q16 -size 61x47 -seed 3 plasma:fractal ppm:'" + d + "/src.ppm'");
        struct {
            const char* name;
            const char* options;
        } kinds[] = {
            {"s420", "-sample 2x2"}, {"s422", "-sample 2x1"}, {"s444", "-sample 1x1"},
            {"progressive", "-progressive"}, {"restart", "-restart 1"}, {"arithmetic", "-arithmetic"},
            {"grey", "-grayscale"},
        };
        for (const auto& k : kinds)
            Sh(std::string("cjpeg -quality 80 ") + k.options + " '" + d + "/src.ppm' > '" + d + "/" + k.name + ".jpg'");
        Sh("convert-im6.q16 '" + d + "/src.ppm' -colorspace CMYK '" + d + "/cmyk.jpg'");
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string F(const std::string& name) { return s_dir->file(name); }

    // A copy of a fixture with exiftool options applied.
    static std::string WithExif(const std::string& from, const std::string& to, const std::string& options) {
        std::string out = F(to);
        std::remove(out.c_str());
        EXPECT_EQ(0, std::system(("exiftool -q -n " + options + " '" + F(from) + "' -o '" + out + "'").c_str()));
        return out;
    }

    static XpPixmapRGBA8* Read8(XpImageIoJpeg& io, const std::string& path, int reduction = 1) {
        return static_cast<XpPixmapRGBA8*>(io.ReadImage(XpString(path.c_str()), reduction));
    }

    // djpeg's decode of a file put upright for Exif orientation o by
    // ImageMagick (the reference for every orientation, mirrored ones too).
    static Image Upright(const std::string& path, int o) {
        static const char* const kNames[9] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                              "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
        return ParsePnm(RunCmd("djpeg -dct float '" + path + "' | convert-im6.q16 ppm:- -orient " + kNames[o] +
                               " -auto-orient ppm:-"));
    }

    // The djpeg RGB reference as an opaque RGBA pixmap.
    static void RgbaFromRef(const Image& ref, XpPixmapRGBA8* out) {
        ASSERT_EQ(out->Create(ref.w, ref.h), 0);
        for (size_t i = 0; i < size_t(ref.w) * ref.h; ++i) {
            std::memcpy(out->GetBuffer() + 4 * i, &ref.data[3 * i], 3);
            out->GetBuffer()[4 * i + 3] = 255;
        }
    }

    static void ExpectEqualsDjpeg(const XpPixmapRGBA8* p, const Image& ref, const std::string& what) {
        ASSERT_NE(p, nullptr) << what;
        ASSERT_EQ(p->GetWidth(), ref.w) << what;
        ASSERT_EQ(p->GetHeight(), ref.h) << what;
        size_t bad = 0;
        const unsigned char* px = p->GetBuffer();
        for (size_t i = 0; i < size_t(ref.w) * ref.h; ++i) {
            for (int c = 0; c < 3; ++c) {
                unsigned char want = ref.data[i * ref.channels + (ref.channels == 3 ? c : 0)];
                if (px[4 * i + c] != want) ++bad;
            }
            if (px[4 * i + 3] != 255) ++bad;
        }
        EXPECT_EQ(bad, 0u) << what;
    }
};

xptest::TempDir* JpegRead::s_dir = nullptr;

} // namespace

TEST_F(JpegRead, FullSize8BitEqualsDjpeg) {
    for (const char* kind : {"s420", "s422", "s444", "progressive", "restart", "arithmetic", "grey"}) {
        XpImageIoJpeg io;
        XpPixmapRGBA8* p = Read8(io, F(std::string(kind) + ".jpg"));
        EXPECT_EQ(io.GetLastError(), 0) << kind;
        ExpectEqualsDjpeg(p, Djpeg(F(std::string(kind) + ".jpg")), kind);
        delete p;
    }
}

TEST_F(JpegRead, ReducedEqualsDjpegScaledWithoutSmoothing) {
    for (const char* kind : {"s420", "s422", "s444", "grey"}) {
        for (int n : {2, 4, 8}) {
            XpImageIoJpeg io;
            XpPixmapRGBA8* p = Read8(io, F(std::string(kind) + ".jpg"), n);
            std::string what = std::string(kind) + " 1/" + std::to_string(n);
            ASSERT_NE(p, nullptr) << what;
            EXPECT_EQ(p->GetWidth(), (61 + n - 1) / n) << what;
            EXPECT_EQ(p->GetHeight(), (47 + n - 1) / n) << what;
            ExpectEqualsDjpeg(p, Djpeg(F(std::string(kind) + ".jpg"), "-nosmooth -scale 1/" + std::to_string(n)), what);
            delete p;
        }
    }
    XpImageIoJpeg io;
    EXPECT_EQ(Read8(io, F("s420.jpg"), 3), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_ARGUMENT);
}

TEST_F(JpegRead, LargeImageAtOneEighthRoundsUp) {
    const std::string path = F("big.jpg");
    Sh("convert-im6.q16 -size 4001x3001 xc:'#808080' ppm:- | cjpeg -quality 50 > '" + path + "'");
    XpImageIoJpeg io;
    XpPixmapRGBA8* p = Read8(io, path, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWidth(), 501);
    EXPECT_EQ(p->GetHeight(), 376);
    delete p;
}

TEST_F(JpegRead, SixteenBitIsYCbCrOfTheSameDecode) {
    for (const char* kind : {"s420", "s444", "progressive"}) {
        XpImageIoJpeg io;
        XpFile file(F(std::string(kind) + ".jpg").c_str());
        ASSERT_EQ(file.Open(XP_FILE_READ), 0);
        XpPixmapBase* p = io.ReadImage16(&file, 0, nullptr);
        ASSERT_NE(p, nullptr) << kind;
        ASSERT_EQ(p->GetBitsPerSample(0), 16);
        Image ref = Djpeg(F(std::string(kind) + ".jpg"));
        ASSERT_EQ(p->GetWidth(), ref.w);
        ASSERT_EQ(p->GetHeight(), ref.h);
        const uint16_t* px = reinterpret_cast<const uint16_t*>(p->GetBuffer());
        int worst = 0;
        for (size_t i = 0; i < size_t(ref.w) * ref.h; ++i) {
            // Luma v is v * 257, chroma v is v * 257 - 128 (centred on 32768).
            const uint16_t cr = px[3 * i], cb = px[3 * i + 1], y = px[3 * i + 2];
            ASSERT_EQ((cr + 128) % 257, 0);
            ASSERT_EQ((cb + 128) % 257, 0);
            ASSERT_EQ(y % 257, 0);
            const double Y = y / 257, Cb = (cb - 32768) / 257.0, Cr = (cr - 32768) / 257.0;
            const double rgb[3] = {Y + 1.402 * Cr, Y - 0.344136 * Cb - 0.714136 * Cr, Y + 1.772 * Cb};
            for (int c = 0; c < 3; ++c) {
                int v = static_cast<int>(rgb[c] + 0.5);
                v = v < 0 ? 0 : v > 255 ? 255 : v;
                worst = std::max(worst, std::abs(v - ref.data[3 * i + c]));
            }
        }
        EXPECT_LE(worst, 2) << kind;
        delete p;
        // Reduced 16-bit reads take 1, 2, 4, 8 only.
        XpPixmapBase* q = io.ReadImage16(&file, 0, nullptr, 4);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->GetWidth(), 16);
        delete q;
        EXPECT_EQ(io.ReadImage16(&file, 0, nullptr, 5), nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_ARGUMENT);
    }
}

// The library's own YCbCr output of a file (float DCT; at a reduction with
// fancy upsampling and block smoothing off), as Cr, Cb, Y working samples
// (luma v * 257; chroma v * 257 - 128, 0 kept); empty when the library
// refuses it.
std::vector<uint16_t> LibraryCrCbY(const std::string& path, int reduction, int* width, int* height) {
    std::vector<uint16_t> out;
    XpFile file(path.c_str());
    if (file.Open(XP_FILE_READ) != 0) return out;
    jpeg_decompress_struct cinfo;
    XpJpegErrorManager err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = XpJpegInitErrorManager(&err);
    const bool ok = XpJpegGuard(&err, [&] {
        jpeg_create_decompress(&cinfo);
        XpJpegSetFileSource(&cinfo, &file);
        jpeg_read_header(&cinfo, TRUE);
        cinfo.dct_method = JDCT_FLOAT;
        cinfo.out_color_space = JCS_YCbCr;
        if (reduction > 1) {
            cinfo.scale_num = 1;
            cinfo.scale_denom = static_cast<unsigned>(reduction);
            cinfo.do_fancy_upsampling = FALSE;
            cinfo.do_block_smoothing = FALSE;
        }
        jpeg_start_decompress(&cinfo);
    });
    if (ok && cinfo.output_components == 3) {
        *width = static_cast<int>(cinfo.output_width);
        *height = static_cast<int>(cinfo.output_height);
        std::vector<unsigned char> row(size_t(*width) * 3);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row.data()};
            if (!XpJpegGuard(&err, [&] { jpeg_read_scanlines(&cinfo, rows, 1); })) {
                out.clear();
                break;
            }
            for (int x = 0; x < *width; ++x) {
                const int y = row[3 * x], cb = row[3 * x + 1], cr = row[3 * x + 2];
                out.push_back(static_cast<uint16_t>(cr == 0 ? 0 : cr * 257 - 128));
                out.push_back(static_cast<uint16_t>(cb == 0 ? 0 : cb * 257 - 128));
                out.push_back(static_cast<uint16_t>(y * 257));
            }
        }
    }
    jpeg_destroy_decompress(&cinfo);
    return out;
}

TEST_F(JpegRead, SixteenBitGreysHaveChromaExactlyAtTheCentre) {
    // Neutral greys carry chroma 128, which the working pixels centre on
    // 32768: no tint however the display or an output converts them.
    for (const char* grey : {"#000000", "#808080", "#FFFFFF", "#3C3C3C"}) {
        SCOPED_TRACE(grey);
        const std::string path = F("flat.jpg");
        Sh(std::string("convert-im6.q16 -size 64x48 xc:'") + grey + "' ppm:- | cjpeg -quality 75 > '" + path + "'");
        XpImageIoJpeg io;
        XpFile file(path.c_str());
        ASSERT_EQ(file.Open(XP_FILE_READ), 0);
        std::unique_ptr<XpPixmapBase> p(io.ReadImage16(&file, 0, nullptr));
        ASSERT_NE(p, nullptr);
        const unsigned luma = static_cast<unsigned>(std::stoul(std::string(grey + 1, 2), nullptr, 16)) * 257;
        const uint16_t* px = reinterpret_cast<const uint16_t*>(p->GetBuffer());
        for (size_t i = 0; i < size_t(p->GetWidth()) * p->GetHeight(); ++i) {
            ASSERT_EQ(px[3 * i], 32768) << i;
            ASSERT_EQ(px[3 * i + 1], 32768) << i;
            ASSERT_EQ(px[3 * i + 2], luma) << i;
        }
    }
}

TEST_F(JpegRead, SixteenBitSamplesAreTheLibrarysYCbCrExactly) {
    // Every sampling, coding and reduction; 61 pixels across leave a row
    // that is no whole number of the widening's steps. An RGB-coded file
    // is refused, as the library makes no YCbCr of it.
    Sh("cjpeg -quality 80 -rgb '" + F("src.ppm") + "' > '" + F("rgb.jpg") + "'");
    for (const char* kind : {"s420", "s422", "s444", "progressive", "restart", "arithmetic", "rgb"}) {
        for (int reduction : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(kind) + " 1/" + std::to_string(reduction));
            int w = 0, h = 0;
            const std::vector<uint16_t> ref = LibraryCrCbY(F(std::string(kind) + ".jpg"), reduction, &w, &h);
            XpImageIoJpeg io;
            XpFile file(F(std::string(kind) + ".jpg").c_str());
            ASSERT_EQ(file.Open(XP_FILE_READ), 0);
            XpPixmapBase* p = io.ReadImage16(&file, 0, nullptr, reduction);
            if (ref.empty()) {
                EXPECT_EQ(p, nullptr);
                delete p;
                continue;
            }
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->GetWidth(), w);
            ASSERT_EQ(p->GetHeight(), h);
            const uint16_t* px = reinterpret_cast<const uint16_t*>(p->GetBuffer());
            EXPECT_TRUE(std::equal(ref.begin(), ref.end(), px));
            delete p;
        }
    }
}

// A greyscale file is a sound JPEG: every read gives its picture, the 16-bit
// one as luma with neutral chroma (at every reduction, as the document's
// levels are read). A coding this reader does not read is said to be one
// (0x8603), not a damaged file (0x8602).
TEST_F(JpegRead, GreyFilesAreReadAndOtherCodingsAreUnsupportedNotDamaged) {
    const std::string grey = F("grey.jpg");
    for (int n : {1, 2, 4, 8}) {
        SCOPED_TRACE(n);
        XpImageIoJpeg io;
        XpFile file(grey.c_str());
        ASSERT_EQ(file.Open(XP_FILE_READ), 0);
        std::unique_ptr<XpPixmapBase> p(io.ReadImage16(&file, 0, nullptr, n));
        ASSERT_NE(p, nullptr) << std::hex << io.GetLastError();
        const Image ref = Djpeg(grey, n > 1 ? "-nosmooth -scale 1/" + std::to_string(n) : "");
        ASSERT_EQ(ref.channels, 1);
        ASSERT_EQ(p->GetWidth(), ref.w);
        ASSERT_EQ(p->GetHeight(), ref.h);
        const uint16_t* px = reinterpret_cast<const uint16_t*>(p->GetBuffer());
        size_t bad = 0;
        for (size_t i = 0; i < size_t(ref.w) * ref.h; ++i)
            bad += px[3 * i] != 32768 || px[3 * i + 1] != 32768 || px[3 * i + 2] != ref.data[i] * 257;
        EXPECT_EQ(bad, 0u);
    }
    XpImageIoJpeg io;
    std::unique_ptr<XpPixmapBase> fitted(io.ReadImageFitted(XpString(grey.c_str()), XpSize(20, 20)));
    EXPECT_NE(fitted, nullptr) << std::hex << io.GetLastError();

    // CMYK; RGB-coded (read as 8-bit RGB only); a 12-bit frame and a
    // lossless one (the frame header of an 8-bit file so marked).
    Sh("cjpeg -quality 80 -rgb '" + F("src.ppm") + "' > '" + F("rgb.jpg") + "'");
    Bytes bytes = xptest::ReadFile(F("s444.jpg"));
    size_t sof = 0;
    for (size_t i = 2; i + 4 < bytes.size() && sof == 0; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) sof = i;
    ASSERT_NE(sof, 0u);
    Bytes twelve = bytes, lossless = bytes;
    twelve[sof + 4] = 12;
    lossless[sof + 1] = 0xC3;
    ASSERT_TRUE(xptest::WriteFile(F("twelve.jpg"), twelve));
    ASSERT_TRUE(xptest::WriteFile(F("lossless.jpg"), lossless));
    struct Case {
        const char* name;
        bool eightBitReads;
    } const cases[] = {{"cmyk.jpg", false}, {"rgb.jpg", true}, {"twelve.jpg", false}, {"lossless.jpg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpFile file(F(c.name).c_str());
        ASSERT_EQ(file.Open(XP_FILE_READ), 0);
        EXPECT_EQ(io.ReadImage16(&file, 0, nullptr), nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_UNSUPPORTED);
        std::unique_ptr<XpPixmapBase> eight(io.ReadImage(&file, 0, 1));
        EXPECT_EQ(eight != nullptr, c.eightBitReads);
        EXPECT_EQ(io.GetLastError(), c.eightBitReads ? 0 : XP_E_IMAGEIO_UNSUPPORTED);
        std::unique_ptr<XpPixmapBase> box(io.ReadImageFitted(&file, 0, XpSize(20, 20)));
        EXPECT_EQ(box != nullptr, c.eightBitReads);
        EXPECT_EQ(io.GetLastError(), c.eightBitReads ? 0 : XP_E_IMAGEIO_UNSUPPORTED);
    }
}

TEST_F(JpegRead, DamagedAndForeignFiles) {
    // Not a JPEG: 0x8602 from every read and edit, before the library.
    const std::string text = F("text.jpg");
    ASSERT_TRUE(xptest::WriteFile(text, Bytes(300, 'x')));
    XpImageIoJpeg io;
    EXPECT_EQ(Read8(io, text), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_EQ(io.ReadThumbnail(XpString(text.c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_TRUE(io.ReadTags(XpString(text.c_str())) == nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_EQ(io.ReadIccProfile(XpString(text.c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_EQ(io.ReadImageFitted(XpString(text.c_str()), XpSize(10, 10)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_EQ(io.SetOrientation(XpString(text.c_str()), 1), XP_E_IMAGEIO_BAD_FILE);

    // SOI followed by garbage: the library's error becomes 0x8602.
    Bytes junk = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0x12, 0x34};
    XpMemoryFile mem(junk.data(), static_cast<long long>(junk.size()));
    EXPECT_EQ(io.ReadImage(&mem, 0, 1), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);

    // A file cut in half still decodes at full size.
    Bytes whole = xptest::ReadFile(F("s420.jpg"));
    Bytes half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    XpMemoryFile cut(half.data(), static_cast<long long>(half.size()));
    XpPixmapBase* p = io.ReadImage(&cut, 0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(io.GetLastError(), 0);
    EXPECT_EQ(p->GetWidth(), 61);
    EXPECT_EQ(p->GetHeight(), 47);
    delete p;

    // A header claiming 65500 x 65500: refused before any allocation.
    Bytes huge = whole;
    for (size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xFF, huge[i + 6] = 0xDC, huge[i + 7] = 0xFF, huge[i + 8] = 0xDC;
            break;
        }
    }
    XpMemoryFile hugeFile(huge.data(), static_cast<long long>(huge.size()));
    EXPECT_EQ(io.ReadImage(&hugeFile, 0, 1), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NO_MEMORY);
    EXPECT_EQ(io.ReadImage16(&hugeFile, 0, nullptr), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_NO_MEMORY);
}

// A few hundred bytes declaring millions of pixels are refused as damaged
// before anything is sized from the header: every 8 x 8 block needs at least
// one bit of coded data. A file cut short but still holding that much reads.
TEST_F(JpegRead, DeclaredSizeBeyondWhatTheDataCanCodeIsRefused) {
    Bytes whole = xptest::ReadFile(F("s420.jpg"));
    ASSERT_FALSE(whole.empty());
    XpImageIoJpeg io;
    // 2000 x 1600 keeps every pixmap under its limit: the refusal is the
    // data check's (50000 luma blocks need at least 6250 bytes).
    Bytes big = whole;
    size_t sof = 0;
    for (size_t i = 2; i + 8 < big.size(); ++i)
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);
    big[sof + 5] = 0x06, big[sof + 6] = 0x40, big[sof + 7] = 0x07, big[sof + 8] = 0xD0;
    ASSERT_LT(big.size(), 6250u);
    XpMemoryFile file(big.data(), static_cast<long long>(big.size()));
    for (int reduction : {1, 2, 8}) {
        EXPECT_EQ(io.ReadImage(&file, 0, reduction), nullptr) << reduction;
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE) << reduction;
    }
    EXPECT_EQ(io.ReadImage16(&file, 0, nullptr), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_EQ(io.ReadImageFitted(&file, 0, XpSize(64, 48)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);

    // The same size with enough bytes behind it (padding after the image
    // counts as data the reader could not tell apart): decoded, the rows
    // past the real data filled by the library.
    Bytes padded = big;
    padded.resize(6250 + 16, 0);
    XpMemoryFile enough(padded.data(), static_cast<long long>(padded.size()));
    XpPixmapBase* p = io.ReadImage(&enough, 0, 8);
    ASSERT_NE(p, nullptr) << std::hex << io.GetLastError();
    EXPECT_EQ(p->GetWidth(), 250);
    EXPECT_EQ(p->GetHeight(), 200);
    delete p;
}

TEST_F(JpegRead, ReadsAtAnOffset) {
    Bytes jpeg = xptest::ReadFile(F("s444.jpg"));
    Bytes file = jpeg;
    file.insert(file.begin(), 1000, 0x11);
    XpMemoryFile mem(file.data(), static_cast<long long>(file.size()));
    XpImageIoJpeg io;
    XpPixmapRGBA8* p = static_cast<XpPixmapRGBA8*>(io.ReadImage(&mem, 1000, 1));
    ExpectEqualsDjpeg(p, Djpeg(F("s444.jpg")), "offset");
    delete p;
}

TEST_F(JpegRead, OrientationAndAdobeMarking) {
    Image ref = Djpeg(F("s444.jpg"));
    XpImageIoJpeg io;
    // Every orientation, the mirrored ones (2, 4, 5, 7) too: the picture as
    // ImageMagick puts it upright.
    for (int o = 1; o <= 8; ++o) {
        std::string path = WithExif("s444.jpg", "o" + std::to_string(o) + ".jpg", "-Orientation=" + std::to_string(o));
        XpPixmapRGBA8* p = Read8(io, path);
        ExpectEqualsDjpeg(p, Upright(F("s444.jpg"), o), "orientation " + std::to_string(o));
        delete p;
    }
    // ColorSpace 0xFFFF: the decode converted from Adobe RGB to sRGB.
    std::string adobe = WithExif("s444.jpg", "adobe.jpg", "-ExifIFD:ColorSpace=65535");
    XpPixmapRGBA8* p = Read8(io, adobe);
    ASSERT_NE(p, nullptr);
    XpPixmapRGBA8 expected;
    ASSERT_NO_FATAL_FAILURE(RgbaFromRef(ref, &expected));
    XpConvertAdobeRgbToSrgb(&expected);
    EXPECT_EQ(0, std::memcmp(p->GetBuffer(), expected.GetBuffer(), size_t(p->GetBufferSize())));
    delete p;
    // ReadImage16 applies neither.
    XpFile file(adobe.c_str());
    ASSERT_EQ(file.Open(XP_FILE_READ), 0);
    XpPixmapBase* raw = io.ReadImage16(&file, 0, nullptr);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->GetWidth(), ref.w);
    delete raw;
}

TEST_F(JpegRead, TagsEqualExifTool) {
    std::string path = WithExif("s420.jpg", "tags.jpg",
                                "-Orientation=8 -Make=Voxa -Model=Tervalon -ExifIFD:ExifImageWidth=3000 "
                                "-ExifIFD:ExifImageHeight=2000 -ExifIFD:ColorSpace=1");
    XpImageIoJpeg io;
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTags(XpString(path.c_str()));
    ASSERT_TRUE(tags != nullptr);
    EXPECT_EQ(io.GetLastError(), 0);
    std::string ours;
    const XpTiffTagIFD* ifd0 = tags->GetIFD(0);
    uint32_t v = 0;
    std::ostringstream s;
    s << "Make: " << ifd0->GetAscii(271, false).c_str() << "\n";
    s << "Model: " << ifd0->GetAscii(272, false).c_str() << "\n";
    s << "Orientation: " << ifd0->GetShort(274, false) << "\n";
    EXPECT_EQ(XpImageIo::GetTagUInt(ifd0, 40962, &v, true), 0);
    s << "ExifImageWidth: " << v << "\n";
    EXPECT_EQ(XpImageIo::GetTagUInt(ifd0, 40963, &v, true), 0);
    s << "ExifImageHeight: " << v << "\n";
    s << "ColorSpace: " << ifd0->GetShort(40961, true) << "\n";
    EXPECT_EQ(s.str(), RunCmd("exiftool -n -S -Make -Model -Orientation -ExifImageWidth -ExifImageHeight -ColorSpace '" +
                           path + "'"));

    // No Exif: 0x8601 and no tags.
    EXPECT_TRUE(io.ReadTags(XpString(F("s420.jpg").c_str())) == nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_FOUND);
    // An Exif segment whose TIFF structure is broken: 0x8601 too.
    Bytes broken = InsertAfterSoi(xptest::ReadFile(F("s420.jpg")), {Segment(0xE1, ExifPayload(Bytes(20, 0x33)))});
    XpMemoryFile mem(broken.data(), static_cast<long long>(broken.size()));
    EXPECT_TRUE(io.ReadTags(&mem, 0) == nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_FOUND);
    XpPixmapBase* p = io.ReadImage(&mem, 0, 1);  // the image itself is fine
    EXPECT_NE(p, nullptr);
    delete p;
}

TEST_F(JpegRead, ExifThumbnail) {
    const std::string thumb = F("thumb.jpg");
    Sh("convert-im6.q16 -size 160x120 -seed 5 plasma:fractal ppm:- | cjpeg -quality 90 > '" + thumb + "'");
    Image ref = Djpeg(thumb);
    XpImageIoJpeg io;

    // 3:2 image: the bars are cropped, 160 x 107 from row 6.
    // exiftool marks a new Exif IFD as uncalibrated unless told otherwise.
    std::string path = WithExif("s420.jpg", "th32.jpg",
                                "-ExifIFD:ColorSpace=1 -ExifIFD:ExifImageWidth=3000 -ExifIFD:ExifImageHeight=2000 "
                                "'-ThumbnailImage<=" + thumb + "'");
    XpPixmapRGBA8* p = static_cast<XpPixmapRGBA8*>(io.ReadThumbnail(XpString(path.c_str())));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(io.GetLastError(), 0);
    ASSERT_EQ(p->GetWidth(), 160);
    ASSERT_EQ(p->GetHeight(), 107);
    for (int x = 0; x < 160; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(p->GetBuffer()[4 * x + c], ref.data[3 * (6 * 160 + x) + c]) << x;
    delete p;

    // Orientations 5 to 8: put upright to 120 x 160, the dimensions
    // swapped, 107 x 160.
    for (int o = 5; o <= 8; ++o) {
        path = WithExif("th32.jpg", "th32o" + std::to_string(o) + ".jpg", "-Orientation=" + std::to_string(o));
        p = static_cast<XpPixmapRGBA8*>(io.ReadThumbnail(XpString(path.c_str())));
        ASSERT_NE(p, nullptr) << o;
        EXPECT_EQ(p->GetWidth(), 107) << o;
        EXPECT_EQ(p->GetHeight(), 160) << o;
        delete p;
    }

    // 4:3: the thumbnail as stored, put upright for each orientation.
    path = WithExif("th32.jpg", "th43.jpg", "-ExifIFD:ExifImageWidth=640 -ExifIFD:ExifImageHeight=480");
    p = static_cast<XpPixmapRGBA8*>(io.ReadThumbnail(XpString(path.c_str())));
    ASSERT_NE(p, nullptr);
    ExpectEqualsDjpeg(p, ref, "4:3 thumbnail");
    delete p;
    for (int o = 2; o <= 8; ++o) {
        path = WithExif("th43.jpg", "th43o" + std::to_string(o) + ".jpg", "-Orientation=" + std::to_string(o));
        p = static_cast<XpPixmapRGBA8*>(io.ReadThumbnail(XpString(path.c_str())));
        ExpectEqualsDjpeg(p, Upright(thumb, o), "4:3 thumbnail, orientation " + std::to_string(o));
        delete p;
    }

    // Marked Adobe RGB: the thumbnail is converted like an image.
    path = WithExif("th43.jpg", "th43adobe.jpg", "-ExifIFD:ColorSpace=65535");
    p = static_cast<XpPixmapRGBA8*>(io.ReadThumbnail(XpString(path.c_str())));
    ASSERT_NE(p, nullptr);
    XpPixmapRGBA8 expected;
    ASSERT_NO_FATAL_FAILURE(RgbaFromRef(ref, &expected));
    XpConvertAdobeRgbToSrgb(&expected);
    ASSERT_EQ(p->GetBufferSize(), expected.GetBufferSize());
    EXPECT_EQ(0, std::memcmp(p->GetBuffer(), expected.GetBuffer(), size_t(p->GetBufferSize())));
    delete p;

    // No Exif: null with 0.
    EXPECT_EQ(io.ReadThumbnail(XpString(F("s420.jpg").c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), 0);
}

TEST_F(JpegRead, BrokenThumbnailPointers) {
    // Each guards a fault: an IFD1 without 513; an offset beyond the segment
    // (would read outside the marker).
    const Bytes jpeg = xptest::ReadFile(F("s420.jpg"));
    const Bytes thumb = jpeg;
    struct Case {
        const char* what;
        bool with513;
        uint32_t offsetPastEnd;
    } cases[] = {{"no 513", false, 0}, {"offset past the segment", true, 4}};
    for (const Case& c : cases) {
        TiffBuilder b(false);
        uint32_t ifd0 = b.AddIFD({b.Short(274, {1})});
        std::vector<tifffix::Entry> ifd1 = {b.Long(514, {static_cast<uint32_t>(thumb.size())})};
        if (c.with513) ifd1.insert(ifd1.begin(), b.Long(513, {0}));
        uint32_t at = b.AddIFD(ifd1);
        b.SetNext(ifd0, at);
        uint32_t offset = b.Size() + c.offsetPastEnd;
        if (c.with513) b.Put32(at + 2 + 8, offset);
        Bytes file = InsertAfterSoi(jpeg, {Segment(0xE1, ExifPayload(b.bytes()))});
        XpMemoryFile mem(file.data(), static_cast<long long>(file.size()));
        XpImageIoJpeg io;
        EXPECT_EQ(io.ReadThumbnail(&mem, 0), nullptr) << c.what;
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_FOUND) << c.what;
    }
}

TEST_F(JpegRead, IccProfileChunksJoinedInStoredOrder) {
    // A profile above 65519 bytes needs several chunks.
    const Bytes small = iccfix::SrgbV2();
    Bytes big = iccfix::ProfileBuilder()
                    .Tag("desc", iccfix::DescElement(6, "Large"))
                    .Tag("zzzz", Bytes(150000, 0x5A))
                    .Build();
    const Bytes jpeg = xptest::ReadFile(F("s420.jpg"));
    XpImageIoJpeg io;

    struct Case {
        const char* what;
        Bytes profile;
        std::vector<Bytes> segments;
    };
    std::vector<Case> cases;
    cases.push_back({"one chunk", small, {Segment(0xE2, IccChunk(1, 1, small))}});
    {
        std::vector<Bytes> segs;
        for (size_t at = 0, n = 1; at < big.size(); at += 65519, ++n) {
            Bytes part(big.begin() + static_cast<long>(at), big.begin() + static_cast<long>(std::min(big.size(), at + 65519)));
            segs.push_back(Segment(0xE2, IccChunk(int(n), 3, part)));
        }
        ASSERT_EQ(segs.size(), 3u);
        cases.push_back({"three chunks", big, segs});
    }
    {
        // Stored 2, 1 where the stored order is the one that makes sense.
        Bytes first(small.begin(), small.begin() + 100), second(small.begin() + 100, small.end());
        cases.push_back({"stored 2, 1", small,
                         {Segment(0xE2, IccChunk(2, 2, first)), Segment(0xE2, IccChunk(1, 2, second))}});
    }
    for (const Case& c : cases) {
        Bytes file = InsertAfterSoi(jpeg, c.segments);
        XpMemoryFile mem(file.data(), static_cast<long long>(file.size()));
        icc_profile* p = io.ReadIccProfile(&mem, 0);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(io.GetLastError(), 0) << c.what;
        EXPECT_EQ(p->GetHeader().GetProfileSize(), c.profile.size()) << c.what;
        delete p;
    }
    // One written by exiftool.
    const std::string iccPath = F("p.icc");
    ASSERT_TRUE(xptest::WriteFile(iccPath, small));
    std::string path = WithExif("s420.jpg", "icc.jpg", "'-ICC_Profile<=" + iccPath + "'");
    icc_profile* p = io.ReadIccProfile(XpString(path.c_str()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetHeader().GetProfileSize(), small.size());
    delete p;
    // None.
    EXPECT_EQ(io.ReadIccProfile(XpString(F("s420.jpg").c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_FOUND);
}

TEST_F(JpegRead, FittedReads) {
    const std::string vga = F("vga.jpg");
    Sh("convert-im6.q16 -size 640x480 -seed 9 plasma:fractal ppm:- | cjpeg -quality 80 > '" + vga + "'");
    XpImageIoJpeg io;
    struct Case {
        int boxW, boxH, w, h;
    } cases[] = {
        {160, 120, 160, 120},  // 1/4 decode fits exactly
        {100, 100, 100, 75},   // 1/4 decode, then resampled
        {1280, 960, 1280, 960},  // enlarged
        {640, 10, 13, 10},     // height limits: 1/8 then down to 10 rows
    };
    for (const Case& c : cases) {
        XpPixmapBase* p = io.ReadImageFitted(XpString(vga.c_str()), XpSize(c.boxW, c.boxH));
        ASSERT_NE(p, nullptr) << c.boxW << "x" << c.boxH;
        EXPECT_EQ(p->GetWidth(), c.w) << c.boxW << "x" << c.boxH;
        EXPECT_EQ(p->GetHeight(), c.h) << c.boxW << "x" << c.boxH;
        delete p;
    }
    // The exact 1/4 fit is the 1/4 decode itself.
    XpPixmapRGBA8* fitted = static_cast<XpPixmapRGBA8*>(io.ReadImageFitted(XpString(vga.c_str()), XpSize(160, 120)));
    ExpectEqualsDjpeg(fitted, Djpeg(vga, "-nosmooth -scale 1/4"), "fitted 160x120");
    delete fitted;
    for (XpSize box : {XpSize(0, 10), XpSize(10, 0), XpSize(-5, 10)}) {
        EXPECT_EQ(io.ReadImageFitted(XpString(vga.c_str()), box), nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_ARGUMENT);
    }
}

namespace {

struct Recorder final : XpImageIoProgressCallback {
    std::vector<int> seen;
    int OnProgress(int percent, int) override {
        seen.push_back(percent);
        return 1;  // ignored by readers
    }
};

} // namespace

TEST_F(JpegRead, ProgressOfASixteenBitRead) {
    const std::string tall = F("tall.jpg");
    Sh("convert-im6.q16 -size 8x200 xc:'#204060' ppm:- | cjpeg > '" + tall + "'");
    XpFile file(tall.c_str());
    ASSERT_EQ(file.Open(XP_FILE_READ), 0);
    Recorder r;
    XpImageIoJpeg io;
    XpPixmapBase* p = io.ReadImage16(&file, 0, &r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetHeight(), 200);
    std::vector<int> expected;
    for (int i = 5; i <= 95; i += 5) expected.push_back(i);
    EXPECT_EQ(r.seen, expected);
    delete p;
}

TEST_F(JpegRead, InPlaceEditsInsideTheExifSegment) {
    std::string path = WithExif("s420.jpg", "edit.jpg",
                                "-Orientation=1 '-ModifyDate=2001:02:03 04:05:06' '-Software=Some Camera 1.0'");
    const Bytes before = xptest::ReadFile(path);
    ASSERT_EQ(before[3], 0xE0);  // APP0 first, then the Exif APP1
    XpImageIoJpeg io;
    EXPECT_EQ(io.SetOrientation(XpString(path.c_str()), 1), 0);
    EXPECT_EQ(io.SetDateTime(XpString(path.c_str()), XpDateTime(2024, 5, 17, 13, 45, 9)), 0);
    EXPECT_EQ(io.SetSoftware(XpString(path.c_str()), "Tervalon"), 0);
    const Bytes after = xptest::ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_LE(changed, 2u + 19 + 4 + 9);
    EXPECT_EQ(RunCmd("exiftool -n -S -Orientation -ModifyDate -Software '" + path + "'"),
              "Orientation: 8\nModifyDate: 2024:05:17 13:45:09\nSoftware: Tervalon\n");

    // The file form works at an offset too.
    Bytes shifted = after;
    shifted.insert(shifted.begin(), 77, 0);
    XpMemoryFile mem(shifted.data(), static_cast<long long>(shifted.size()));
    EXPECT_EQ(io.SetOrientation(&mem, 77, 2), 0);
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTags(&mem, 77);
    ASSERT_TRUE(tags != nullptr);
    EXPECT_EQ(tags->GetIFD(0)->GetShort(274, false), 6);

    // DQT right after SOI: no Exif before the image data.
    Bytes noApp = xptest::ReadFile(F("s420.jpg"));
    size_t at = 2;
    while (noApp[at + 1] >= 0xE0 && noApp[at + 1] <= 0xEF) at += 2 + (noApp[at + 2] << 8 | noApp[at + 3]);
    noApp.erase(noApp.begin() + 2, noApp.begin() + static_cast<long>(at));
    ASSERT_EQ(noApp[3], 0xDB);
    XpMemoryFile dqt(noApp.data(), static_cast<long long>(noApp.size()));
    EXPECT_EQ(io.SetOrientation(&dqt, 0, 1), XP_E_IMAGEIO_NOT_FOUND);

    // An APPn length below 2 would walk backwards for ever.
    Bytes loop = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xD9};
    XpMemoryFile loopFile(loop.data(), static_cast<long long>(loop.size()));
    EXPECT_EQ(io.SetDateTime(&loopFile, 0, XpDateTime(2024, 5, 17, 13, 45, 9)), XP_E_IMAGEIO_BAD_FILE);
    // APPn segments running into the end of the file: the read's code.
    Bytes end = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'X', 'Y'};
    XpMemoryFile endFile(end.data(), static_cast<long long>(end.size()));
    EXPECT_NE(io.SetSoftware(&endFile, 0, "x"), 0);
    EXPECT_EQ(end, (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'X', 'Y'}));
}

TEST_F(JpegRead, DefaultsAndWriterSettings) {
    struct Probe : XpImageIoJpeg {
        using XpImageIoJpeg::XpImageIoJpeg;
        void Check(int adobe, int quality, const char* name) {
            EXPECT_EQ(m_adobeRgb, adobe);
            EXPECT_EQ(m_quality, quality);
            EXPECT_STREQ(m_softwareName.c_str(), name);
            EXPECT_EQ(m_orientation, 0);
            EXPECT_EQ(m_pixelXDimension, 0u);
            EXPECT_EQ(m_uncalibrated, 0);
            EXPECT_EQ(GetLastError(), 0);
        }
    };
    Probe().Check(0, 70, "");
    Probe(1, 90, "Tervalon").Check(1, 90, "Tervalon");
}
