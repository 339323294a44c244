// The whole-file fixtures later tests build their folders from: files written
// by the image_fixture tool read back by djpeg, exiftool and ImageMagick, and
// built files read by our own JPEG reader.
#include "ImageFileFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include "IccFixtures.h"
#include "ImagingTestPaths.h"
#include "XpIccProfile.h"
#include "XpImageIoJpeg.h"
#include "XpMemoryFile.h"
#include "XpTestSupport.h"

namespace {

// Makes s one shell word, blanks included. s must not contain a single quote itself, since that
// would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs the fixture tool; its exit status (-1 when it did not end normally).
int Tool(const std::string& args) {
    const int status = std::system((std::string(XP_IMAGE_FIXTURE_TOOL) + " " + args + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output only: warnings on standard error must not mix into pixels.
std::string Out(const std::string& command) { return iccfix::RunCommand(command); }

// One tag as exiftool prints it with -n (numbers as written).
std::string Exif(const std::string& path, const std::string& tag) {
    // The three -s options leave the bare value without a tag name. A tag that is absent gives an
    // empty string, which then fails the comparison in the test.
    std::string v = Out("exiftool -n -s -s -s -" + tag + " " + Quote(path));
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
}

// Width and height of 0 mark a picture that could not be parsed, so the size checks in the tests
// catch a failed tool as well.
struct Pnm {
    int width = 0, height = 0;
    std::string pixels;
};

// A binary PPM as djpeg and ImageMagick write it.
Pnm ParsePpm(const std::string& s) {
    Pnm p;
    std::istringstream in(s);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would lose
    // samples that happen to have the value of a blank or newline.
    in.get();
    if (magic != "P6" || maxval != 255 || !in) return Pnm();
    p.pixels = s.substr(static_cast<size_t>(in.tellg()));
    return p;
}

// Mean and largest difference of a decoded picture from the pattern.
void CompareWithPattern(const Pnm& p, double* mean, int* largest) {
    // The caller must check the picture's size first: an empty one would divide by zero below.
    long long sum = 0;
    *largest = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            int rgb[3];
            filefix::PatternPixel(x, y, p.width, p.height, rgb);
            for (int c = 0; c < 3; ++c) {
                // Rows are packed without padding: at width 96, pixel (2, 1) starts at byte (96 +
                // 2) * 3 = 294. The cast matters where char is signed, as a sample of 200 would
                // otherwise read as -56.
                const int got = static_cast<unsigned char>(p.pixels[(static_cast<size_t>(y) * p.width + x) * 3 + c]);
                const int d = std::abs(got - rgb[c]);
                sum += d;
                if (d > *largest) *largest = d;
            }
        }
    *mean = static_cast<double>(sum) / (3.0 * p.width * p.height);
}

} // namespace

TEST(ImageFixtureTool, JpegReadsBackInDjpegAndExiftool) {
    xptest::TempDir dir;
    const std::string jpg = dir.file("camera.jpg");
    ASSERT_EQ(0, Tool(Quote(jpg) + " --size 96 64 --thumbnail 48 32 --icc srgb --orientation 6 --mm"
                                    " --make Maker --model 'Model Two' --date '2023:01:02 03:04:05'"));

    Pnm main = ParsePpm(Out("djpeg -ppm " + Quote(jpg)));
    // djpeg ignores the orientation tag, so the size stays 96 by 64 although the file asks for a
    // quarter turn. These checks stop the test before the comparison uses a wrong size.
    ASSERT_EQ(96, main.width);
    ASSERT_EQ(64, main.height);
    double mean = 0;
    int largest = 0;
    CompareWithPattern(main, &mean, &largest);
    // JPEG is lossy, so only the mean is bounded: 96 * 64 * 3 = 18432 samples may differ by less
    // than 55296 in total.
    EXPECT_LT(mean, 3.0) << "the pattern survives quality 90";

    // Expected values are in the numeric form that Exif asks for, so Orientation is "6" and not a
    // phrase.
    struct Tag {
        const char* name;
        const char* value;
    } tags[] = {
        {"ExifByteOrder", "MM"},
        {"Make", "Maker"},
        {"Model", "Model Two"},
        {"Orientation", "6"},
        {"DateTimeOriginal", "2023:01:02 03:04:05"},
        {"ExifImageWidth", "96"},
        {"ExifImageHeight", "64"},
        {"ColorSpace", "1"},
        {"ProfileDescription", "Fixture sRGB"},
        {"Compression", "6"},
    };
    for (const Tag& t : tags) EXPECT_EQ(t.value, Exif(jpg, t.name)) << t.name;

    // The thumbnail is a JPEG of its own size.
    Pnm thumb = ParsePpm(Out("exiftool -b -ThumbnailImage " + Quote(jpg) + " | djpeg -ppm"));
    EXPECT_EQ(48, thumb.width);
    EXPECT_EQ(32, thumb.height);
    // The profile comes back whole: Little CMS opens it.
    const std::string icc = dir.file("out.icc");
    // The redirection sends the binary profile straight to the file, so the returned string is
    // empty and ignored.
    Out("exiftool -b -ICC_Profile " + Quote(jpg) + " > " + Quote(icc));
    EXPECT_EQ("Fixture sRGB", Exif(icc, "ProfileDescription"));
    // Compares lengths and not bytes, because a profile header holds its creation time and two
    // builds can differ there.
    EXPECT_EQ(iccfix::SrgbV2().size(), xptest::ReadFile(icc).size());
}

TEST(ImageFixtureTool, TiffReadsBackInImageMagickAndExiftool) {
    xptest::TempDir dir;
    for (const char* bits : {"8", "16"}) {
        SCOPED_TRACE(bits);
        const std::string tif = dir.file(std::string("b") + bits + ".tif");
        ASSERT_EQ(0, Tool(Quote(tif) + " --size 33 21 --bits " + bits + " --icc adobe --orientation 3 --mm"));
        // -depth 8 brings the 16-bit file down to 8 bits, so both passes compare with the same
        // pattern. Without -auto-orient the pixels stay in stored order, whatever orientation 3
        // says.
        Pnm p = ParsePpm(Out("convert-im6.q16 " + Quote(tif) + " -depth 8 ppm:-"));
        ASSERT_EQ(33, p.width);
        ASSERT_EQ(21, p.height);
        double mean = 0;
        int largest = 0;
        CompareWithPattern(p, &mean, &largest);
        EXPECT_EQ(0, largest) << "uncompressed: every sample as planned";
        // exiftool lists one number per channel, such as "8 8 8", so only the leading part is
        // compared.
        EXPECT_EQ(bits, Exif(tif, "BitsPerSample").substr(0, std::string(bits).size()));
        EXPECT_EQ("3", Exif(tif, "Orientation"));
        EXPECT_EQ("Fixture Adobe RGB", Exif(tif, "ProfileDescription"));
    }
    // Unsupported requests must end with status 2; a tool killed by a signal would not give that
    // status.
    EXPECT_EQ(2, Tool(Quote(dir.file("x.png"))));
    EXPECT_EQ(2, Tool(Quote(dir.file("x.tif")) + " --bits 12"));
}

TEST(ImageFileFixtures, BuiltJpegsReadByOurReader) {
    // The cases vary byte order, thumbnail, profile and Exif block. A thumbnail size of 0 by 0
    // means none, and the last two rows keep a missing thumbnail apart from a missing Exif block.
    struct Case {
        const char* what;
        bool bigEndian;
        int thumbWidth, thumbHeight;
        bool icc;
        bool exif;
    } cases[] = {
        {"II, thumbnail, profile", false, 80, 60, true, true},
        {"MM, thumbnail, no profile", true, 64, 48, false, true},
        {"Exif without thumbnail", false, 0, 0, true, true},
        {"no Exif at all", false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filefix::JpegPlan plan;
        plan.tags.bigEndian = c.bigEndian;
        plan.thumbWidth = c.thumbWidth;
        plan.thumbHeight = c.thumbHeight;
        plan.exif = c.exif;
        // Left alone, plan.icc keeps its default, and the reader is then expected to find no
        // profile.
        if (c.icc) plan.icc = iccfix::SrgbV2();
        filefix::JpegLayout layout;
        filefix::Bytes jpeg = filefix::BuildJpeg(plan, &layout);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_EQ(jpeg.size(), layout.fileSize);
        // The layout must report an Exif block exactly when the plan asked for one.
        EXPECT_EQ(c.exif, layout.exifSize > 0);

        XpImageIoJpeg io;
        XpMemoryFile file(jpeg.data(), static_cast<long long>(jpeg.size()));
        // The same reader and file serve the image, thumbnail and profile reads with no rewind
        // between them, so each read must find its own place. The unique_ptr frees the returned
        // image.
        std::unique_ptr<XpPixmapBase> image(io.ReadImage(&file, 0, 1));
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(plan.width, image->GetWidth());
        EXPECT_EQ(plan.height, image->GetHeight());

        std::unique_ptr<XpPixmapBase> thumb(io.ReadThumbnail(&file, 0));
        if (c.thumbWidth) {
            ASSERT_NE(nullptr, thumb);
            EXPECT_EQ(c.thumbWidth, thumb->GetWidth());
            EXPECT_EQ(c.thumbHeight, thumb->GetHeight());
        } else {
            // A missing thumbnail must come back as null, not as a scaled copy of the main image.
            EXPECT_EQ(nullptr, thumb);
        }
        std::unique_ptr<icc_profile> profile(io.ReadIccProfile(&file, 0));
        EXPECT_EQ(c.icc, profile != nullptr);
    }
}
