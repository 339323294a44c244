// Whole image files for tests and the image_fixture tool: JPEG files as a
// camera writes them (Exif tags in APP1 with a JPEG thumbnail in IFD1, an
// ICC profile in APP2 chunks) and uncompressed RGB TIFF files with the same
// tags. The pixels are encoded by libjpeg and the tag structure is laid out
// by tifffix::TiffBuilder, so nothing here depends on the imaging code under
// test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filefix {

typedef std::vector<unsigned char> Bytes;

// The picture every fixture shows, 8-bit RGB, row after row: red rises to the
// right, green downwards, and a blue disc sits in the upper left quarter, so
// a flipped or turned image is told apart at a glance.
Bytes PatternRgb(int width, int height);
// One pixel of that picture, for checks.
void PatternPixel(int x, int y, int width, int height, int rgb[3]);

// The camera tags of a fixture.
struct CameraTags {
    bool bigEndian = false;  // byte order of the Exif TIFF structure
    std::string make = "Voxa";
    std::string model = "Fixture One";
    uint16_t orientation = 1;
    std::string dateTime = "2024:05:06 07:08:09";  // DateTime and DateTimeOriginal
    uint32_t exposureNumerator = 1, exposureDenominator = 125;
    uint32_t fNumberTenths = 56;
    uint16_t iso = 200;
    // Exif ColorSpace: 1 sRGB, 0xFFFF uncalibrated (with interop "R03": Adobe RGB).
    uint16_t colorSpace = 1;
    // Interoperability index ("R98", "R03"); empty: no interoperability IFD.
    std::string interopIndex;
};

// A JPEG file to build.
struct JpegPlan {
    int width = 160, height = 120;
    int quality = 90;
    bool exif = true;
    CameraTags tags;
    // Size of the JPEG thumbnail in IFD1; 0 x 0: none. Only with Exif.
    int thumbWidth = 80, thumbHeight = 60;
    // An ICC profile to embed; empty: none.
    Bytes icc;
};

// Where the pieces of a built JPEG went, for checks and the tool's report.
struct JpegLayout {
    size_t exifSize = 0;       // the TIFF structure in APP1 (after "Exif\0\0")
    size_t thumbnailSize = 0;  // the thumbnail JPEG inside it
    size_t iccSize = 0;        // the embedded profile
    size_t fileSize = 0;
};

// The JPEG file, or empty when the plan cannot be built (sizes of 0 or
// below, an Exif block above the 64 KiB an APP1 segment can hold).
Bytes BuildJpeg(const JpegPlan& plan, JpegLayout* layout = nullptr);

// The Exif TIFF structure of a JPEG (what follows "Exif\0\0" in APP1):
// IFD0 with the camera tags, the Exif IFD with PixelX/YDimension set to
// width x height, an optional interoperability IFD, and IFD1 with the
// thumbnail when `thumbnail` is not empty.
Bytes ExifTiff(const CameraTags& tags, int width, int height, const Bytes& thumbnail);

// Baseline JPEG of 8-bit RGB pixels (4:2:0), with `app1` (a full APP1
// payload, "Exif\0\0..." for Exif) and the ICC profile written after SOI
// when not empty; no JFIF segment when `app1` is given. Empty on failure.
Bytes EncodeJpeg(const Bytes& rgb, int width, int height, int quality, const Bytes& app1 = Bytes(),
                 const Bytes& icc = Bytes());

// An uncompressed chunky RGB TIFF file of the pattern.
struct TiffPlan {
    int width = 160, height = 120;
    int bitsPerSample = 8;  // 8 or 16 (16-bit samples spread the 8-bit pattern: v * 257)
    CameraTags tags;        // make, model, orientation, date and byte order are used
    Bytes icc;              // tag 34675 when not empty
};

// The TIFF file, or empty when the plan cannot be built.
Bytes BuildTiff(const TiffPlan& plan);

} // namespace filefix
