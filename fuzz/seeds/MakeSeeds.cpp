// make_fuzz_seeds OUT: writes the seed corpus of every fuzz target into
// OUT/<target>/, one small file per structural variant, all made here by the
// test fixture builders and the library's own writers (nothing is copied
// from elsewhere). Run by the fuzz build; exits non-zero when a seed cannot
// be made or written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <jpeglib.h>

#include "IccFixtures.h"
#include "ImageFileFixtures.h"
#include "PlistSeeds.h"
#include "TiffEmitter.h"
#include "TiffFixtures.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpDiskCache.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpMemoryFile.h"
#include "XpPixmap.h"
#include "XpTiffTagManager.h"

namespace {

// Builds small raw, TIFF, JPEG, ICC, disk cache, date and property-list inputs in memory and saves
// them under a target and a seed name. main sets the output folder first, then runs the group
// functions in turn; their bytes come from fixture builders, libjpeg or the library's own writers
// and end in Seed, which makes the target's folder and saves the file. A seed that cannot be saved
// does not stop the run: it raises a shared counter, which main turns into the exit status. Tag
// sets made with TiffBuilder grow from the inside out, since a parent directory needs its
// children's offsets.
typedef std::vector<unsigned char> Bytes;

std::string g_out;
int g_failures = 0;

void Seed(const char* target, const char* name, const Bytes& bytes)
{
    // From a target's second seed on the folder exists and mkdir fails, which is expected; a
    // folder that is really missing shows when Save cannot write.
    const std::string dir = g_out + "/" + target;
    ::mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    // Empty bytes mean that a builder or writer gave nothing; they count as a failure and no file
    // is saved.
    if (bytes.empty() || !iccfix::Save(path, bytes)) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot make %s\n", path.c_str());
        ++g_failures;
    }
}

void Seed(const char* target, const char* name, const std::string& text)
{
    // The characters go in without a terminating null byte, so the file is exactly text.size()
    // bytes long.
    Seed(target, name, Bytes(text.begin(), text.end()));
}

Bytes Contents(const XpMemoryFile& file)
{
    const unsigned char* p = file.GetData();
    // Null data becomes an empty vector, which Seed then reports as a failure.
    return p ? Bytes(p, p + file.GetSize()) : Bytes();
}

// ---- raw files ----

void RawSeeds()
{
    for (bool big : {false, true}) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.bigEndian = big;
        plan.width = 24;
        plan.height = 14;
        const Bytes wjx = rawtest::BuildWjx(plan).bytes;
        Seed("fuzz_wjx", big ? "default-mm" : "default-ii", wjx);
        // The same bytes also seed the plain TIFF target, so it starts from a camera file in
        // either byte order.
        Seed("fuzz_raw_tiff", big ? "wjx-mm" : "wjx-ii", wjx);
    }
    {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.width = 20;
        plan.height = 12;
        plan.colorModeByte = -1;
        plan.hasOrientation = false;
        plan.block2RightBehindKey = true;
        Seed("fuzz_wjx", "no-mode-byte-block2-behind-key", rawtest::BuildWjx(plan).bytes);
    }
    {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.width = 20;
        plan.height = 12;
        plan.generation = 2;
        plan.modelIndex = 2;
        plan.orientation = 6;
        plan.colorModeByte = 4;
        plan.toneCurves[0] = {0, 0, 100, 140, 511, 511};
        rawtest::TiffEmitter e(false);
        // An exposure time (33434, type 5, a rational) of 1/125. Its eight data bytes are written
        // by hand as two little-endian longs, 1 and 125, matching the little-endian emitter, so
        // they would have to be turned round for a big-endian plan.
        plan.exifEntries.push_back(rawtest::TiffEntry{33434, 5, 1, e.Enc32(1), 0, false, 0});
        plan.exifEntries.back().data = {1, 0, 0, 0, 125, 0, 0, 0};
        Seed("fuzz_wjx", "model2-turned-curves-exif", rawtest::BuildWjx(plan).bytes);
    }

    // The modes list must not be empty, since its first entry becomes the file's colour mode text.
    // The user flag adds the settings, curves and ranges below.
    struct Wj2Variant {
        const char* name;
        bool big;
        std::vector<std::string> modes;
        bool user;
    } variants[] = {
        {"standard-real-ii", false, {"Standard", "Real"}, false},
        {"standard-real-mm", true, {"Standard", "Real"}, false},
        {"four-modes-user-settings", false, {"Standard", "Real", "Vivid", "Adobe"}, true},
        {"one-mode", false, {"Vivid"}, false},
    };
    for (const Wj2Variant& v : variants) {
        rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full(v.modes);
        plan.bigEndian = v.big;
        plan.width = 24;
        plan.height = 14;
        plan.colorModeText = v.modes[0];
        if (v.user) {
            plan.userValues = {{0x8000, 3}, {0x8001, 2}, {0x8002, 5}, {0x8003, -3000}, {0x8008, 1500},
                               {0x800F, 3}, {0x8010, 0x18000}, {0x8011, 0x7F00}, {0x8012, 0x8100}, {0x9008, 7}};
            plan.userCurves[0] = {0, 0, 200, 260, 511, 511};
            plan.userCurves[1] = {100, 200};
            plan.userRanges[0] = {10, 20, 500, 490};
        }
        const Bytes bytes = rawtest::BuildWj2(plan);
        Seed("fuzz_wj2", v.name, bytes);
        // Only the big-endian variant and the one with user settings go to the TIFF target too, as
        // "wj2-standard-real-mm" and "wj2-four-modes-user-settings".
        if (v.user || v.big) Seed("fuzz_raw_tiff", (std::string("wj2-") + v.name).c_str(), bytes);
    }

    // A bare TIFF with two directories and values of every kind.
    for (bool big : {false, true}) {
        // Offsets are laid out by hand and must not overlap. A directory takes 2 + 12 * entries +
        // 4 bytes: the first has 7 entries and fills 8 to 98, the second has 3 and fills 120 to
        // 162, the one that tag 330 points to has 3 and fills 300 to 342. An added entry has to
        // fit in the gap behind its directory.
        rawtest::TiffEmitter e(big);
        e.Header(8);
        rawtest::TiffDir d0 = e.Dir();
        // The last argument is where a value too long for its entry goes: the text with its null
        // takes 13 bytes from 200, the four shorts 8 bytes from 240, and the nine bytes of tag 700
        // start at 260.
        d0.Long(256, 40).Long(257, 30).Short(274, 6).Ascii(272, "VX-10 camera", 200).Shorts(50, {1, 2, 3, 4}, 240);
        d0.Longs(330, {300}).Bytes(700, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 260);
        const uint32_t next = e.WriteDir(8, d0, 120);
        (void)next;
        rawtest::TiffDir d1 = e.Dir();
        // 513 and 514 give a JPEG's offset and length, here 400 and 16; the file's size of 420 set
        // below takes in that range.
        d1.Short(259, 6).Long(513, 400).Long(514, 16);
        e.WriteDir(120, d1, 0);
        rawtest::TiffDir sub = e.Dir();
        sub.Long(256, 8).Long(273, 400).Raw(0x7200, 4, 2, 280);
        e.WriteDir(300, sub, 0);
        e.Resize(420);
        Seed("fuzz_raw_tiff", big ? "plain-mm" : "plain-ii", e.bytes());
    }
}

// ---- tag sets and TIFF images ----

Bytes MakerNote(const tifffix::TiffBuilder& b)
{
    // The note's directory follows its header directly. Both values are four bytes long and so sit
    // in the entry's own field, which leaves no offset to work out for the place where the note
    // ends up.
    Bytes note = tifffix::MakerNoteHeader();
    // A small IFD inside the note: count, the colour-mode byte entry and the
    // text entry, next 0.
    const Bytes count = b.U16(2);
    note.insert(note.end(), count.begin(), count.end());
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, uint32_t field) {
        const Bytes t = b.U16(tag), ty = b.U16(type), c = b.U32(n), f = b.U32(field);
        note.insert(note.end(), t.begin(), t.end());
        note.insert(note.end(), ty.begin(), ty.end());
        note.insert(note.end(), c.begin(), c.end());
        note.insert(note.end(), f.begin(), f.end());
    };
    // U32 writes in the builder's byte order, so the constant is chosen to give the same four
    // bytes either way: 01 03 00 00.
    entry(0xB000, 7, 4, b.big() ? 0x01030000 : 0x00000301);
    // Likewise 52 65 61 00 in both orders, the text "Rea" with its null.
    entry(0xB020, 2, 4, b.big() ? 0x52656100 : 0x00616552);
    const Bytes zero = b.U32(0);
    note.insert(note.end(), zero.begin(), zero.end());
    return note;
}

Bytes ExifTiff(bool big, bool withThumbnail)
{
    tifffix::TiffBuilder b(big);
    // Children come first because AddIFD returns the offset the parent's pointer entry holds:
    // 40965 in the Exif directory names this one, and 34665 and 34853 in IFD0 name the Exif and
    // GPS directories.
    const uint32_t interop = b.AddIFD({b.Ascii(1, "R98"), b.Undefined(2, {'0', '1', '0', '0'})});
    // The latitude's three rationals are degrees, minutes and seconds: 35, 40 and 1234/100 =
    // 12.34, north.
    const uint32_t gps = b.AddIFD({b.Byte(0, {2, 3, 0, 0}), b.Rational(2, {{35, 1}, {40, 1}, {1234, 100}}),
                                   b.Ascii(1, "N")});
    // Between them the entries use rational, signed rational, text, undefined, short, long, float,
    // double and signed long values, so a reader meets each of these types in one directory.
    const uint32_t exif = b.AddIFD({b.Rational(33434, {{1, 125}}), b.SRational(37377, {{7, 1}}),
                                    b.Ascii(36867, "2021:06:07 08:09:10"), b.Ascii(36868, "2021:06:07 08:09:10"),
                                    b.Undefined(37500, MakerNote(b)), b.Short(40961, {1}), b.Long(40962, {640}),
                                    b.Long(40963, {480}), b.Long(40965, {interop}), b.Float(41000, {1.5f}),
                                    b.Double(41001, {2.25}), b.SLong(41002, {-7})});
    // Zero as IFD0's next pointer ends the chain, which is how the variant without a thumbnail is
    // made.
    uint32_t ifd1 = 0;
    if (withThumbnail) {
        const uint32_t thumb = b.AddBytes(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
        ifd1 = b.AddIFD({b.Short(259, {6}), b.Long(513, {thumb}), b.Long(514, {4}), b.Short(274, {1})});
    }
    const uint32_t ifd0 = b.AddIFD({b.Ascii(271, "VOXA"), b.Ascii(272, "ZQC-N512"), b.Short(274, {6}),
                                    b.Rational(282, {{72, 1}}), b.Ascii(305, "Camera 1.0"),
                                    b.Ascii(306, "2021:06:07 08:09:10"), b.Long(34665, {exif}), b.Long(34853, {gps})},
                                   ifd1);
    b.SetIFD0(ifd0);
    return b.bytes();
}

// Also makes grey and four-channel images: photometric and samples must fit together, as 2 with 3,
// 0 or 1 with 1, and 5 with 4. The bits are 8 or 16, which keeps rowBytes whole: four RGB pixels
// take 12 bytes at 8 bits and 24 at 16.
Bytes Rgb(bool big, int bits, int photometric, int samples, int rows, int stripRows, bool thumbnailInside)
{
    tifffix::TiffBuilder b(big);
    const int width = 4;
    const int rowBytes = width * samples * bits / 8;
    std::vector<uint32_t> offsets, counts;
    for (int r = 0; r < rows; r += stripRows) {
        // The last strip holds only the rows left over. With 3 rows and 1 row a strip there are
        // three strips of 12 bytes for 8-bit RGB; with 4 and 2, two strips.
        const int n = std::min(stripRows, rows - r);
        Bytes px(static_cast<size_t>(rowBytes * n));
        // The pattern starts again with each strip, shifted by its first row: the strip at row 1
        // begins 31, 38, 45.
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((r * 31 + i * 7) & 0xFF);
        offsets.push_back(b.AddBytes(px));
        counts.push_back(static_cast<uint32_t>(px.size()));
    }
    std::vector<tifffix::Entry> e = {b.Short(256, {uint16_t(width)}), b.Short(257, {uint16_t(rows)}),
                                     b.Short(258, std::vector<uint16_t>(size_t(samples), uint16_t(bits))),
                                     b.Short(259, {1}), b.Short(262, {uint16_t(photometric)}),
                                     b.Long(273, offsets), b.Short(274, {uint16_t(thumbnailInside ? 6 : 1)}),
                                     b.Short(277, {uint16_t(samples)}), b.Short(278, {uint16_t(stripRows)}),
                                     b.Long(279, counts), b.Short(284, {1})};
    uint32_t ifd1 = 0;
    if (thumbnailInside) {
        // IFD1's 513 names a whole TIFF structure made by our own writer.
        XpPixmapBGR8 pm;
        if (pm.Create(3, 2) == 0) {
            // 3 * 2 pixels of three bytes each make 18; the number has to follow the size given to
            // Create.
            std::memset(pm.GetBuffer(), 0x40, 18);
            XpImageIoTiff writer(0, 8, XpString("Tervalon"));
            XpMemoryFile inner;
            if (writer.WriteImage(&pm, XpSharedPtr<XpTiffTagManager>(), &inner, nullptr, XpRect()) == 0) {
                const Bytes in = Contents(inner);
                const uint32_t at = b.AddBytes(in);
                ifd1 = b.AddIFD({b.Short(259, {1}), b.Long(513, {at}), b.Long(514, {uint32_t(in.size())})});
            }
        }
        const Bytes icc = iccfix::SrgbV2();
        e.push_back(b.Undefined(34675, icc));
        // 40961 with 0xFFFF declares the colour space uncalibrated, leaving the embedded profile
        // to describe the colours.
        e.push_back(b.Long(34665, {b.AddIFD({b.Short(40961, {0xFFFF})})}));
    }
    // TIFF wants a directory's entries in ascending tag order, and the thumbnail branch appends
    // 34675 before 34665, both behind 284.
    std::sort(e.begin(), e.end(), [](const tifffix::Entry& x, const tifffix::Entry& y) { return x.tag < y.tag; });
    b.SetIFD0(b.AddIFD(e, ifd1));
    return b.bytes();
}

void TiffSeeds()
{
    Seed("fuzz_tiff_tags", "exif-ii", ExifTiff(false, true));
    Seed("fuzz_tiff_tags", "exif-mm", ExifTiff(true, true));
    Seed("fuzz_tiff_tags", "exif-no-ifd1", ExifTiff(false, false));

    Seed("fuzz_tiff_image", "rgb8-mm-strips", Rgb(true, 8, 2, 3, 3, 1, false));
    Seed("fuzz_tiff_image", "rgb16-ii", Rgb(false, 16, 2, 3, 3, 3, false));
    Seed("fuzz_tiff_image", "grey8-black-is-zero", Rgb(false, 8, 1, 1, 4, 2, false));
    Seed("fuzz_tiff_image", "grey16-white-is-zero-mm", Rgb(true, 16, 0, 1, 2, 2, false));
    Seed("fuzz_tiff_image", "separated8", Rgb(false, 8, 5, 4, 2, 2, false));
    Seed("fuzz_tiff_image", "rgb8-turned-thumbnail-icc", Rgb(false, 8, 2, 3, 4, 4, true));
    Seed("fuzz_tiff_tags", "image-with-thumbnail-icc", Rgb(false, 8, 2, 3, 4, 4, true));

    // The library's own writer, with and without a tag set.
    for (int bits : {8, 16}) {
        XpMemoryFile out;
        XpImageIoTiff writer(bits == 16, bits, XpString("Tervalon 1.0"));
        // Stays -1 when the pixmap cannot be created, so that counts as a failure just as a
        // writer's error does.
        int code = -1;
        if (bits == 8) {
            XpPixmapBGR8 pm;
            if (pm.Create(5, 3) == 0) {
                // 5 * 3 pixels of three bytes make 45; the 16-bit pixmap below needs twice that,
                // 90, and each of its samples becomes 0x3C3C.
                std::memset(pm.GetBuffer(), 0x7F, 45);
                code = writer.WriteImage(&pm, XpSharedPtr<XpTiffTagManager>(), &out, nullptr, XpRect());
            }
        } else {
            XpPixmapBGR16 pm;
            const Bytes exif = ExifTiff(false, false);
            // The memory file takes a non-const pointer, hence the cast. The bytes are a local
            // declared before it, so they outlive it.
            XpMemoryFile exifFile(const_cast<unsigned char*>(exif.data()), static_cast<long long>(exif.size()));
            XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager);
            tags->Read(&exifFile, XP_MAKERNOTE_WITH_HEADER);
            if (pm.Create(5, 3) == 0) {
                std::memset(pm.GetBuffer(), 0x3C, 90);
                code = writer.WriteImage(&pm, tags, &out, nullptr, XpRect());
            }
        }
        if (code != 0) ++g_failures;
        Seed("fuzz_tiff_image", bits == 8 ? "written-rgb8" : "written-rgb16-exif", Contents(out));
    }
}

// ---- JPEG ----

struct JpegOptions {
    // 3 is encoded from RGB, any other value as greyscale; the callers use 3 and 1.
    int components = 3;
    bool progressive = false;
    bool arithmetic = false;
    int restart = 0;
    bool subsample = true;
    Bytes exif;
    Bytes icc;
    int width = 24, height = 16;
};

Bytes EncodeJpeg(const JpegOptions& o)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard error handler prints its message and ends the process, so EncodeJpeg has
    // no error path of its own and never returns a half-made stream.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(o.width);
    c.image_height = static_cast<JDIMENSION>(o.height);
    c.input_components = o.components;
    c.in_color_space = o.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Works from in_color_space, so that is set before, and overwrites the coding parameters, so
    // quality, progression, arithmetic coding, restarts and sampling are set after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 60, TRUE);
    if (o.progressive) jpeg_simple_progression(&c);
    c.arith_code = o.arithmetic ? TRUE : FALSE;
    c.restart_interval = static_cast<unsigned>(o.restart);
    // The defaults give luma twice the chroma resolution in both directions (4:2:0); factors of 1
    // for all three components make it 4:4:4.
    if (o.components == 3 && !o.subsample)
        for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // Exif wants its APP1 segment straight after the start marker, where libjpeg would otherwise
    // put the JFIF header.
    c.write_JFIF_header = o.exif.empty() ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    if (!o.exif.empty()) {
        // The segment opens with "Exif" and two null bytes; offsets inside the TIFF count from the
        // byte after these six.
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), o.exif.begin(), o.exif.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!o.icc.empty()) {
        // Two chunks, as large profiles are stored.
        const size_t half = o.icc.size() / 2;
        for (int k = 0; k < 2; ++k) {
            // Each chunk repeats the 12-byte signature, then its number counted from 1 and the
            // total of 2, from which a reader puts the profile together again.
            Bytes app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0,
                          static_cast<unsigned char>(k + 1), 2};
            app2.insert(app2.end(), o.icc.begin() + (k ? half : 0), k ? o.icc.end() : o.icc.begin() + half);
            jpeg_write_marker(&c, JPEG_APP0 + 2, app2.data(), static_cast<unsigned>(app2.size()));
        }
    }
    std::vector<unsigned char> row(static_cast<size_t>(o.width * o.components));
    // jpeg_write_scanlines moves next_scanline on, which ends the loop. Extra markers had to be
    // written before the first line.
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>((i * 9 + c.next_scanline * 13) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copied only after jpeg_finish_compress, which flushes the stream and sets buffer and size.
    // libjpeg allocated the buffer and leaves it to the caller to free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// An Exif TIFF whose IFD1 holds a real JPEG thumbnail.
Bytes ExifWithThumbnail(bool big, uint16_t orientation)
{
    // Stays without Exif, so the thumbnail is a plain JFIF stream and does not carry a thumbnail
    // itself.
    JpegOptions t;
    t.width = 16;
    t.height = 12;
    const Bytes thumb = EncodeJpeg(t);
    tifffix::TiffBuilder b(big);
    // 40962 and 40963 state the main picture's size, 24 by 16, which are the defaults of
    // JpegOptions; change them together.
    const uint32_t exif = b.AddIFD({b.Short(40961, {1}), b.Long(40962, {24}), b.Long(40963, {16}),
                                    b.Undefined(37500, MakerNote(b))});
    const uint32_t at = b.AddBytes(thumb);
    const uint32_t ifd1 = b.AddIFD({b.Short(259, {6}), b.Long(513, {at}), b.Long(514, {uint32_t(thumb.size())})});
    b.SetIFD0(b.AddIFD({b.Ascii(272, "ZQC-N512"), b.Short(274, {orientation}), b.Long(34665, {exif})}, ifd1));
    return b.bytes();
}

void JpegSeeds()
{
    JpegOptions plain;
    Seed("fuzz_jpeg", "baseline-420", EncodeJpeg(plain));
    JpegOptions o;
    o.components = 1;
    o.progressive = true;
    Seed("fuzz_jpeg", "progressive-grey", EncodeJpeg(o));
    // Starting again from the defaults keeps one seed's options out of the next.
    o = JpegOptions();
    o.arithmetic = true;
    o.subsample = false;
    Seed("fuzz_jpeg", "arithmetic-444", EncodeJpeg(o));
    o = JpegOptions();
    // A restart marker after every MCU. At 24 by 16 with 4:2:0 an MCU covers 16 by 16 pixels, so
    // there are two of them and one marker between.
    o.restart = 1;
    o.icc = iccfix::SrgbV2();
    Seed("fuzz_jpeg", "restarts-icc", EncodeJpeg(o));
    o = JpegOptions();
    o.exif = ExifWithThumbnail(false, 6);
    Seed("fuzz_jpeg", "exif-thumbnail-turned-ii", EncodeJpeg(o));
    // Only the Exif block is replaced and progression added; the other options are still the
    // defaults set for the seed before.
    o.exif = ExifWithThumbnail(true, 8);
    o.progressive = true;
    Seed("fuzz_jpeg", "exif-thumbnail-turned-mm-progressive", EncodeJpeg(o));

    // The library's own writer: Exif from a tag set, thumbnail made by it.
    XpPixmapYCbCr8 pm;
    if (pm.Create(32, 24) == 0) {
        unsigned char* p = pm.GetBuffer();
        // 32 * 24 pixels of three bytes; the cast keeps the low eight bits, so byte 52 (260)
        // becomes 4.
        for (int i = 0; i < 32 * 24 * 3; ++i) p[i] = static_cast<unsigned char>(i * 5);
        const Bytes exif = ExifTiff(false, false);
        XpMemoryFile exifFile(const_cast<unsigned char*>(exif.data()), static_cast<long long>(exif.size()));
        XpSharedPtr<XpTiffTagManager> tags(new XpTiffTagManager);
        tags->Read(&exifFile, XP_MAKERNOTE_WITH_HEADER);
        XpImageIoJpeg writer(1, 70, XpString("Tervalon 1.0"));
        XpMemoryFile out;
        if (writer.WriteImage(&pm, tags, &out, nullptr, XpRect()) != 0) ++g_failures;
        Seed("fuzz_jpeg", "written-with-exif", Contents(out));
    }

    // Files as a camera writes them.
    filefix::JpegPlan camera;
    camera.width = 32;
    camera.height = 24;
    camera.thumbWidth = 16;
    camera.thumbHeight = 12;
    camera.tags.bigEndian = true;
    camera.tags.orientation = 6;
    // Uncalibrated colour space together with the interoperability index "R03" is how cameras mark
    // an Adobe RGB picture, which the embedded profile matches.
    camera.tags.colorSpace = 0xFFFF;
    camera.tags.interopIndex = "R03";
    camera.icc = iccfix::AdobeCompatibleV2();
    const Bytes cameraJpeg = filefix::BuildJpeg(camera);
    Seed("fuzz_jpeg", "camera-adobe-mm-thumbnail-icc", cameraJpeg);
    filefix::TiffPlan tiff;
    tiff.width = 6;
    tiff.height = 4;
    tiff.bitsPerSample = 16;
    tiff.tags.bigEndian = true;
    tiff.tags.orientation = 8;
    tiff.icc = iccfix::SrgbV2();
    Seed("fuzz_tiff_image", "camera-rgb16-mm-icc", filefix::BuildTiff(tiff));
    Seed("fuzz_tiff_tags", "camera-exif-mm",
         filefix::ExifTiff(camera.tags, 32, 24, Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}

// ---- ICC ----

void IccSeeds()
{
    Seed("fuzz_icc", "srgb-v2", iccfix::SrgbV2());
    Seed("fuzz_icc", "adobe-v2", iccfix::AdobeCompatibleV2());
    Seed("fuzz_icc", "srgb-v4-mluc", iccfix::SrgbV4());
    iccfix::ProfileBuilder all;
    // The signature "acsp" belongs at byte 36 of an ICC header. Numbers are fixed point with 65536
    // as 1.0: the curve of type 3 takes five parameters, here 2.0, 1.0, 0, 0.5 and 0, the matrix
    // is the identity, and the white point 63190, 65536, 54061 is D50 (0.9642, 1, 0.8249).
    all.HeaderSig(36, "acsp")
        .Tag("desc", iccfix::DescElement(12, "Fuzz seed"))
        .Tag("cprt", iccfix::TextElement("No copyright"))
        .Tag("rTRC", iccfix::CurvElement(3, {0, 30000, 65535}))
        .Tag("gTRC", iccfix::ParaElement(3, {2 << 16, 1 << 16, 0, 1 << 15, 0}))
        .Tag("chad", iccfix::Sf32Element({65536, 0, 0, 0, 65536, 0, 0, 0, 65536}))
        .Tag("wtpt", iccfix::XyzElement({63190, 65536, 54061}))
        .Tag("dmdd", iccfix::MlucElement());
    Seed("fuzz_icc", "every-element", all.Build());
    iccfix::ProfileBuilder shared;
    shared.HeaderSig(36, "acsp").Tag("desc", iccfix::DescElement(5, "Desc")).RawEntry("dmnd", 144, 20);
    Seed("fuzz_icc", "shared-offsets", shared.Build());
    // Single elements: the element readers read from the first byte.
    Seed("fuzz_icc", "element-desc", iccfix::DescElement(6, "hello"));
    Seed("fuzz_icc", "element-curv", iccfix::CurvElement(4, {0, 100, 200, 65535}));
    // Function type 4 is the longest parametric form and takes seven parameters, the first here
    // 1.0 in fixed point.
    Seed("fuzz_icc", "element-para", iccfix::ParaElement(4, {1 << 16, 2, 3, 4, 5, 6, 7}));
    Seed("fuzz_icc", "element-sf32", iccfix::Sf32Element({1, -2, 3}));
    Seed("fuzz_icc", "element-xyz", iccfix::XyzElement({1, 2, 3, 4, 5, 6}));
    Seed("fuzz_icc", "element-text", iccfix::TextElement("text"));
    Seed("fuzz_icc", "element-mluc", iccfix::MlucElement());
}

// ---- disk cache ----

Bytes Slot(const char* path, const char* type, int64_t length, int64_t ctime, int64_t mtime)
{
    // The slot and the header start zeroed, so fields not set here, the stamp's among them, read
    // as zero.
    Bytes slot(XP_DISKCACHE_SLOT_SIZE, 0);
    xpDiskCacheHeader h;
    std::memset(&h, 0, sizeof h);
    // Copying at most one byte less than the field leaves the zeroed last byte as terminator; a
    // longer path is cut.
    std::strncpy(h.path, path, sizeof h.path - 1);
    std::strncpy(h.type, type, sizeof h.type - 1);
    // Stored as given, while the payload below always fills the slot, so a seed can claim a length
    // that does not fit, such as 9999.
    h.length = length;
    h.ctime = ctime;
    h.mtime = mtime;
    std::memcpy(slot.data(), &h, sizeof h);
    // The payload's pattern is the low byte of the position in the slot, not in the payload.
    for (size_t i = XP_DISKCACHE_HEADER_SIZE; i < slot.size(); ++i) slot[i] = static_cast<unsigned char>(i);
    return slot;
}

void DiskCacheSeeds()
{
    Bytes two = Slot("/tmp/photos/a.jpg", "thumb", 100, 1600000000, 1600000000);
    const Bytes b = Slot("/tmp/photos/b.wjx", "preview", 7168, 1, 2);
    // Slots lie back to back without a file header, so the second begins at
    // XP_DISKCACHE_SLOT_SIZE.
    two.insert(two.end(), b.begin(), b.end());
    Seed("fuzz_disk_cache", "two-slots", two);
    Bytes removed = Slot("", "thumb", 10, 0, 0);
    const Bytes bad = Slot("/tmp/c.jpg", "thumb", 9999, -1, -1);
    removed.insert(removed.end(), bad.begin(), bad.end());
    Seed("fuzz_disk_cache", "removed-and-bad-length", removed);
    Bytes cut = Slot("/tmp/d.jpg", "thumb", 50, 5, 5);
    // Ends ten bytes past the key, so a reader runs out of data in the middle of a slot.
    cut.resize(XP_DISKCACHE_KEY_SIZE + 10);
    Seed("fuzz_disk_cache", "cut-short", cut);
    // A slot with the source's full stamp.
    Bytes stamped = Slot("/tmp/photos/e.jpg", "thumb", 64, 1600000000, 1600000000);
    xpDiskCacheHeader h;
    // The header is copied out, changed and copied back, as a byte vector is not an object of the
    // header's type.
    std::memcpy(&h, stamped.data(), sizeof h);
    h.stampMark = XP_DISKCACHE_STAMP_MARK;
    h.ctimeNanoseconds = 123456789;
    h.mtimeNanoseconds = 987654321;
    h.inode = 4242;
    std::memcpy(stamped.data(), &h, sizeof h);
    Seed("fuzz_disk_cache", "stamped", stamped);
}

// ---- Exif dates ----

void DateSeeds()
{
    Seed("fuzz_exif_date", "ordinary", std::string("2021:06:07 08:09:10"));
    Seed("fuzz_exif_date", "leap-day", std::string("2024:02:29 23:59:59"));
    Seed("fuzz_exif_date", "earliest", std::string("0100:01:01 00:00:00"));
    Seed("fuzz_exif_date", "latest", std::string("9999:12:31 23:59:59"));
    // Keeps the usual 19-character shape while month, day, hour, minute and second are each beyond
    // their range.
    Seed("fuzz_exif_date", "out-of-range", std::string("2023:13:40 25:61:61"));
    // Blanks with the colons kept, 19 characters, is the form Exif gives for an unknown date.
    Seed("fuzz_exif_date", "unknown", std::string("    :  :     :  :  "));
    // Ten characters, ending where the time would follow.
    Seed("fuzz_exif_date", "date-only", std::string("1899:12:30"));
    Seed("fuzz_exif_date", "negative", std::string("-1:-1:-1 -1:-1:-1"));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT\n");
        return 2;
    }
    // Must be set before the first Seed call, which builds its paths from it. mkdir makes one
    // level only, so the parent folder has to exist.
    g_out = argv[1];
    ::mkdir(g_out.c_str(), 0755);
    RawSeeds();
    TiffSeeds();
    JpegSeeds();
    IccSeeds();
    DiskCacheSeeds();
    DateSeeds();
    for (const auto& s : xpfuzz::PlistSeeds()) Seed("fuzz_plist", s.first.c_str(), s.second);
    if (g_failures) std::fprintf(stderr, "make_fuzz_seeds: %d seeds failed\n", g_failures);
    // 1 tells the build that a seed is missing; 2 is kept for a wrong call.
    return g_failures ? 1 : 0;
}
