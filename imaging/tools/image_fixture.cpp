// image_fixture: writes a JPEG file as a camera writes it (Exif tags, a JPEG
// thumbnail, optionally an ICC profile) or an uncompressed RGB TIFF file with
// the same tags, built by the test fixture builders, and prints its layout.
// The kind follows OUT's extension (.jpg/.jpeg or .tif/.tiff).
//
//   image_fixture OUT.jpg [--size W H] [--quality Q] [--thumbnail W H] [--no-thumbnail]
//                 [--no-exif] [--icc srgb|adobe|FILE] [--orientation N] [--mm]
//                 [--make S] [--model S] [--date "YYYY:MM:DD HH:MM:SS"] [--adobe-rgb]
//   image_fixture OUT.tif [--size W H] [--bits 8|16] [--icc srgb|adobe|FILE]
//                 [--orientation N] [--mm] [--make S] [--model S] [--date ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include "IccFixtures.h"
#include "ImageFileFixtures.h"
#include "XpTestSupport.h"

namespace {

// Largest side accepted, to keep fixtures small.
constexpr long kMaxSide = 20000;

// Prints the synopsis to standard error and hands back 2, so that main can end with "return
// Usage();". Status 2 marks refused arguments, apart from the 1 that main returns when a file
// cannot be read or written.
int Usage() {
    std::fprintf(stderr,
                 "usage: image_fixture OUT.jpg [--size W H] [--quality Q] [--thumbnail W H] [--no-thumbnail]\n"
                 "                     [--no-exif] [--icc srgb|adobe|FILE] [--orientation N] [--mm]\n"
                 "                     [--make S] [--model S] [--date \"YYYY:MM:DD HH:MM:SS\"] [--adobe-rgb]\n"
                 "       image_fixture OUT.tif [--size W H] [--bits 8|16] [--icc srgb|adobe|FILE]\n"
                 "                     [--orientation N] [--mm] [--make S] [--model S] [--date ...]\n");
    return 2;
}

// Accepts a decimal number only when it takes up the whole string and lies in lo..hi, both ends
// included. *out is written on success alone, so a refused value leaves the caller's variable as
// it was.
bool ParseInt(const char* s, long lo, long hi, long* out) {
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old value would make a
    // good number fail the test below.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // The empty string needs its own test, because *end is then the terminator, as after a
    // complete number. "12x" stops at 'x' and is refused.
    if (!s[0] || *end || errno != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length test comes first, or the subtraction would wrap for a name shorter than the tail.
    // Case is ignored, so "A.JPG" counts as a JPEG.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return Usage();
    const std::string out = argv[1];
    const bool jpeg = EndsWith(out, ".jpg") || EndsWith(out, ".jpeg");
    const bool tiff = EndsWith(out, ".tif") || EndsWith(out, ".tiff");
    if (!jpeg && !tiff) return Usage();

    filefix::JpegPlan jp;
    filefix::TiffPlan tp;
    // Options common to both kinds collect their tags here and their profile in jp.icc; the TIFF
    // branch copies both into its own plan after the loop.
    filefix::CameraTags& tags = jp.tags;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // For "OUT.jpg --size 640" argc is 4 and i is 2: hasOne holds, hasTwo does not, so the
        // option falls through to the usage text instead of reading past the arguments.
        const bool hasOne = i + 1 < argc, hasTwo = i + 2 < argc;
        long x = 0, y = 0;
        // A value that fails to parse makes the whole condition false, and no later branch matches
        // the option, so it ends in Usage().
        if (a == "--size" && hasTwo && ParseInt(argv[i + 1], 1, kMaxSide, &x) && ParseInt(argv[i + 2], 1, kMaxSide, &y)) {
            jp.width = tp.width = static_cast<int>(x);
            jp.height = tp.height = static_cast<int>(y);
            i += 2;
        } else if (jpeg && a == "--quality" && hasOne && ParseInt(argv[i + 1], 1, 100, &x)) {
            jp.quality = static_cast<int>(x);
            ++i;
        } else if (jpeg && a == "--thumbnail" && hasTwo && ParseInt(argv[i + 1], 1, 1000, &x) &&
                   ParseInt(argv[i + 2], 1, 1000, &y)) {
            jp.thumbWidth = static_cast<int>(x);
            jp.thumbHeight = static_cast<int>(y);
            i += 2;
        } else if (jpeg && a == "--no-thumbnail") {
            // Options apply in order, so a later --thumbnail sets a size again.
            jp.thumbWidth = jp.thumbHeight = 0;
        } else if (jpeg && a == "--no-exif") {
            jp.exif = false;
        } else if (jpeg && a == "--adobe-rgb") {
            tags.colorSpace = 0xFFFF;
            tags.interopIndex = "R03";
        } else if (tiff && a == "--bits" && hasOne && ParseInt(argv[i + 1], 8, 16, &x) && (x == 8 || x == 16)) {
            tp.bitsPerSample = static_cast<int>(x);
            ++i;
        } else if (a == "--icc" && hasOne) {
            const std::string which = argv[++i];
            if (which == "srgb") {
                jp.icc = iccfix::SrgbV2();
            } else if (which == "adobe") {
                jp.icc = iccfix::AdobeCompatibleV2();
            } else {
                // Any other word is a path; a file named "srgb" can still be reached as "./srgb".
                // An empty result ends the run, so an empty file is reported as unreadable too.
                jp.icc = xptest::ReadFile(which);
                if (jp.icc.empty()) {
                    std::fprintf(stderr, "image_fixture: cannot read the profile %s\n", which.c_str());
                    return 1;
                }
            }
        } else if (a == "--orientation" && hasOne && ParseInt(argv[i + 1], 0, 65535, &x)) {
            // The accepted range is exactly that of uint16_t, so the cast loses nothing.
            tags.orientation = static_cast<uint16_t>(x);
            ++i;
        } else if (a == "--mm") {
            tags.bigEndian = true;
        } else if (a == "--make" && hasOne) {
            tags.make = argv[++i];
        } else if (a == "--model" && hasOne) {
            tags.model = argv[++i];
        } else if (a == "--date" && hasOne) {
            tags.dateTime = argv[++i];
        } else {
            return Usage();
        }
    }

    filefix::Bytes bytes;
    if (jpeg) {
        filefix::JpegLayout L;
        bytes = filefix::BuildJpeg(jp, &L);
        if (bytes.empty()) {
            std::fprintf(stderr, "image_fixture: the Exif block does not fit into one segment (use a smaller thumbnail)\n");
            return 1;
        }
        std::printf("file %s: %zu bytes, JPEG %d x %d, quality %d\n", out.c_str(), L.fileSize, jp.width, jp.height,
                    jp.quality);
        // The thumbnail's sides are printed as 0 when the layout holds no thumbnail bytes,
        // whatever size was asked for.
        std::printf("Exif %zu bytes (%s), thumbnail %d x %d in %zu bytes, ICC profile %zu bytes\n", L.exifSize,
                    tags.bigEndian ? "MM" : "II", L.thumbnailSize ? jp.thumbWidth : 0,
                    L.thumbnailSize ? jp.thumbHeight : 0, L.thumbnailSize, L.iccSize);
    } else {
        tp.tags = tags;
        tp.icc = jp.icc;
        bytes = filefix::BuildTiff(tp);
        if (bytes.empty()) return Usage();
        std::printf("file %s: %zu bytes, TIFF %d x %d, %d bits per sample, %s, ICC profile %zu bytes\n", out.c_str(),
                    bytes.size(), tp.width, tp.height, tp.bitsPerSample, tags.bigEndian ? "MM" : "II", tp.icc.size());
    }
    // The layout is already printed by now, so only exit status 0 tells a script that the file was
    // written.
    if (!xptest::WriteFile(out, bytes)) {
        std::fprintf(stderr, "image_fixture: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
