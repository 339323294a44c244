// The pixel converters, the local histogram calculators and their factories,
// checked against the plain reference in ZfPixelCvterOracle.h and against
// each other.
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConverterRawWjx.h"
#include "ZfConverterTempl.h"
#include "ZfConverterTemplFactory.h"
#include "ZfDocument.h"
#include "ZfLocalHistoCalc.h"
#include "ZfPixelCvterOracle.h"
#include "ZfPixelInformation.h"
#include "ZfPixmap.h"
#include "ZfPixmapCache.h"
#include "ZfTransaction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace {

// The result expected for a source or destination rectangle that does not fit its pixmap.
constexpr int kFailed = 0x8000;
// Expected when a tile's pixmap has been released, and also from a selection count that meets a
// tile not yet valid.
constexpr int kNoPixmap = 0x8402;

// ---- Fixtures ----

struct WorkingPixel {
    // The order matches the pixel in memory: three 16-bit values, six bytes, with luminance last.
    uint16_t cr, cb, y;
};

// Pixels that reach the edges of the arithmetic: mid grey, the clamps of
// the matrix, saturated red and green (whose Adobe RGB to sRGB mixes leave
// the scale), black and white; then random ones.
std::vector<WorkingPixel> EdgeAndRandomPixels(size_t count) {
    // The eleven fixed pixels come first, so a test that asks for at least eleven has them all.
    // The fourth is pure red: 0.299 * 65535 gives a luminance of 19595, and its Cr lands on 65535.
    std::vector<WorkingPixel> pixels = {
        {32768, 32768, 32768}, {65535, 32768, 65535}, {0, 32768, 0},     {65535, 21709, 19595},
        {0, 0, 40000},         {65535, 0, 30000},     {0, 65535, 10000}, {65535, 65535, 65535},
        {0, 0, 0},             {32768, 32768, 65535}, {32768, 32768, 0},
    };
    // A fixed seed gives the same pixels on each run, so a failing pixel can be found again and
    // two calls with the same count agree.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper half is taken because the low bits of such a generator repeat after short
        // periods. The multiplication wraps modulo 2^32, which is defined for unsigned values.
        return uint16_t(seed >> 16);
    };
    while (pixels.size() < count) pixels.push_back(WorkingPixel{next(), next(), next()});
    // Matters when fewer pixels are asked for than the fixed ones: the loop then adds nothing and
    // the list is cut down to `count`.
    pixels.resize(count);
    return pixels;
}

// Gives an empty pointer both for a type without a pixmap class and for a failed Create, so
// callers have a single thing to test.
XpSharedPtr<ZfPixmap> MakePixmap(int type, int width, int height) {
    XpSharedPtr<ZfPixmap> pixmap = ZfCreatePixmap(type);
    if (pixmap.get() == nullptr || pixmap->Create(width, height) != 0) return XpSharedPtr<ZfPixmap>();
    return pixmap;
}

// Lays the pixels out row by row and starts again from the first when they run out. With 997
// pixels and a width of 4000, row 1 begins at pixel 4000 % 997 = 12, so neighbouring rows differ.
XpSharedPtr<ZfPixmap> MakeWorkingPixmap(int width, int height, const std::vector<WorkingPixel>& pixels) {
    XpSharedPtr<ZfPixmap> pixmap = MakePixmap(ZF_PIXMAP_CRCBY444_16, width, height);
    if (pixmap.get() == nullptr) return pixmap;
    // Rows are addressed through the store's row length and not as width * 6, so padding at the
    // end of a row would do no harm.
    const int rowBytes = pixmap->GetPixelStore()->GetPlane(0)->GetRowBytes();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const WorkingPixel& p = pixels[size_t(y * width + x) % pixels.size()];
            const uint16_t v[3] = {p.cr, p.cb, p.y};
            std::memcpy(pixmap->GetBuffer() + y * rowBytes + x * 6, v, sizeof v);
        }
    return pixmap;
}

// The plane borrows the pixmap's buffer. The pixmap has to stay alive for as long as the plane is
// read or written.
zf_oracle::Plane PlaneOf(const XpSharedPtr<ZfPixmap>& pixmap) {
    return zf_oracle::Plane{pixmap->GetBuffer(), pixmap->GetPixelStore()->GetPlane(0)->GetRowBytes()};
}

// Covers the whole store, including bytes that belong to no pixel, so the comparisons below also
// notice writes between or after the rows.
size_t BufferSize(const XpSharedPtr<ZfPixmap>& pixmap) { return size_t(pixmap->GetPixelStore()->GetBufferSize()); }

void Fill(const XpSharedPtr<ZfPixmap>& pixmap, unsigned char byte) {
    std::memset(pixmap->GetBuffer(), byte, BufferSize(pixmap));
}

// The tile is not entered in the pixmap's tile array and does not keep the pixmap alive, so the
// caller must hold the pixmap until the conversion is over.
XpSharedPtr<ZfTile> TileOf(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect) {
    return XpSharedPtr<ZfTile>(new ZfTile(pixmap, rect));
}

// The rectangle s of a W x H pixmap after the whole pixmap is turned.
XpRect Turned(const XpRect& s, int w, int h, int rotation) {
    // Turn 1 is counter-clockwise: the right edge becomes the top. In a 9 x 6 pixmap the rectangle
    // (2, 1, 7, 5) becomes (1, 9 - 7, 5, 9 - 2) = (1, 2, 5, 7) of a 6 x 9 one. For turns 1 and 3
    // the result lies in a pixmap whose sides are swapped.
    switch (rotation & 3) {
    case 1: return XpRect(s.top, w - s.right, s.bottom, w - s.left);
    case 2: return XpRect(w - s.right, h - s.bottom, w - s.left, h - s.top);
    case 3: return XpRect(h - s.bottom, s.left, h - s.top, s.right);
    default: return s;
    }
}

// Different, non-identity curves per channel (R, G, B, Y).
void BendCurves(ZfDevelopmentParameters& parameters) {
    // Each channel gets its own point, so a converter that mixes up two tables gives different
    // bytes. With one curve for all, such a swap would pass.
    const XpToneCurve::Point bends[4] = {{0.3, 0.45}, {0.6, 0.4}, {0.25, 0.2}, {0.5, 0.62}};
    for (int i = 0; i < 4; ++i) parameters.GetToneCurve(i)->InsertControlPoint(bends[i]);
}

// Leaves a curve without any segment, hence without a table.
void RemoveSegments(XpToneCurve* curve) {
    while (curve->GetControlPointCount() > 1) curve->RemoveControlPoint(0);
}

// The tables the oracle uses: the curves' own, read in this one thread.
zf_oracle::Tables TablesOf(ZfDevelopmentParameters& parameters) {
    // The pointers lead into the curves themselves, so the parameters must outlive the result, and
    // editing a curve may change what is read through it. Each table has an entry per 16-bit
    // value; a curve without segments gives null.
    zf_oracle::Tables t;
    for (int i = 0; i < 4; ++i) t.table[i] = parameters.GetToneCurve(i)->GetLUT16(65536);
    return t;
}

// The working colour space is set explicitly because the factories compare it with the pixmaps'
// spaces; a test that needs another one overwrites it.
XpSharedPtr<ZfDocument> MakeDocument() {
    XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeRaw));
    document->GetImageInformation()->SetWorkingColorSpace(ZF_COLORSPACE_SRGB);
    return document;
}

// ---- The 30 instantiations ----

struct Instantiation {
    // One converter class together with the reference settings that should give the same bytes.
    // `options` and `make` have to describe the same conversion, as nothing else ties them to each
    // other.
    std::string name;
    zf_oracle::Options options;  // rotation filled in per run
    // Gives a new converter that the caller owns. It must be prepared before it converts anything,
    // since Prepare is where it takes its tone tables.
    std::function<ZfConverter*(int rotation)> make;
};

// Each of the three colour changes yields ten entries: one plain display, three file outputs, and
// for both analysis settings one histogram converter and two with warnings, so 1 + 3 + 2 * 3 = 10,
// and 30 altogether.
std::vector<Instantiation> AllInstantiations() {
    using namespace zf_oracle;
    // Bits 1, 2 and 4 together, the three that paint a colour; the warning test below shows that
    // bit 8 paints nothing.
    constexpr int kAllWarnings = 7;
    std::vector<Instantiation> all;
    for (int change = 0; change < 3; ++change) {
        const std::string c = "change " + std::to_string(change);
        all.push_back({"display, " + c, {kDisplay, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateCacheConverterNoHistogram(r, change); }});
        // The analysis setting is varied just for converters that count or warn, because the
        // others have no analysis whose values it could alter.
        for (bool converted : {false, true}) {
            const std::string a = converted ? ", analysis converted" : "";
            all.push_back({"display, histogram, " + c + a, {kDisplay, true, change, converted, false, 0, 0},
                           [=](int r) { return ZfCreateCacheConverterNoWarning(r, 1, change, converted); }});
            for (bool histogram : {false, true})
                all.push_back({std::string("display, warnings") + (histogram ? ", histogram, " : ", ") + c + a,
                               {kDisplay, histogram, change, converted, true, kAllWarnings, 0},
                               [=](int r) {
                                   // The loop variables are captured by value: the function object
                                   // is called long after the loops have ended, and references to
                                   // them would dangle.
                                   return ZfCreateCacheConverter(r, histogram ? 1 : 0, kAllWarnings, change, converted);
                               }});
        }
        all.push_back({"RGB 8, " + c, {kRgb8, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateRGB8Converter(r, change); }});
        all.push_back({"RGB 16, " + c, {kRgb16, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateRGB16Converter(r, change); }});
        all.push_back({"YCbCr 8, " + c, {kYCbCr8, false, change, false, false, 0, 0},
                       [change](int r) { return ZfCreateYCbCr8Converter(r, change); }});
    }
    return all;
}

TEST(ZfConverterTempl, ThereAreThirtyDistinctInstantiations) {
    std::set<std::type_index> types;
    for (const Instantiation& i : AllInstantiations()) {
        std::unique_ptr<ZfConverter> converter(i.make(0));
        ASSERT_NE(converter, nullptr) << i.name;
        // The type is taken from the object and not from the pointer, so a factory that returns
        // the same class for two requests makes the set smaller than 30. The pointer was tested
        // before, as typeid throws on a null one.
        types.insert(std::type_index(typeid(*converter)));
    }
    EXPECT_EQ(types.size(), 30u);
}

// Runs every instantiation in every rotation over a whole 9 x 6 working
// pixmap and over an inner tile of it, into a destination filled with
// sentinel bytes, and compares every byte of the destination and every
// histogram bin with the oracle's.
void CheckAgainstOracle(const XpSharedPtr<ZfDocument>& document, const zf_oracle::Tables& tables,
                        const std::string& setting) {
    // The sides differ, so mixing up width and height cannot pass unnoticed. The 54 pixels hold
    // the eleven fixed ones and 43 random ones.
    const int w = 9, h = 6;
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(w, h, EdgeAndRandomPixels(size_t(w * h)));
    ASSERT_NE(source.get(), nullptr);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    for (const Instantiation& inst : AllInstantiations()) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            // The inner tile leaves a margin on all four sides, so a converter that ignores the
            // tile's offset writes in the wrong place or over the sentinel bytes.
            for (const XpRect& s : {XpRect(0, 0, w, h), XpRect(2, 1, 7, 5)}) {
                SCOPED_TRACE(setting + ", " + inst.name + ", rotation " + std::to_string(rotation) + ", tile at " +
                             std::to_string(s.left));
                const bool sideways = rotation & 1;
                const XpRect d = Turned(s, w, h, rotation);
                const XpSharedPtr<ZfPixmap> actual = MakePixmap(inst.options.destination, sideways ? h : w,
                                                                sideways ? w : h);
                const XpSharedPtr<ZfPixmap> expected = MakePixmap(inst.options.destination, sideways ? h : w,
                                                                  sideways ? w : h);
                ASSERT_NE(actual.get(), nullptr);
                // Both pixmaps start with the same sentinel, so the comparison of the whole
                // buffers also proves that nothing outside the tile was touched.
                Fill(actual, 0xA5);
                Fill(expected, 0xA5);

                zf_oracle::Options options = inst.options;
                options.rotation = rotation;
                // Starts at zero in each run. For converters without a histogram the counts should
                // stay zero, and the loop below then checks that the image's histograms stay empty
                // too.
                uint32_t counts[4][256] = {};
                zf_oracle::ConvertTile(options, tables, PlaneOf(source), s, PlaneOf(expected), d, counts);

                std::unique_ptr<ZfConverter> converter(inst.make(rotation));
                ASSERT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);
                // Convert adds to the image's histograms and the image is shared by all runs, so
                // without this the counts of earlier runs would still be there.
                image->ClearHistograms();
                ASSERT_EQ(converter->Convert(document, TileOf(source, s), TileOf(actual, d)), 0);

                // Stops at the first difference, because one wrong table would otherwise report
                // thousands of bytes. The trace above names the converter, turn and tile.
                ASSERT_EQ(std::memcmp(actual->GetBuffer(), expected->GetBuffer(), BufferSize(actual)), 0);
                for (int c = 0; c < 4; ++c)
                    for (int bin = 0; bin < 256; ++bin)
                        ASSERT_EQ(image->GetHistogram(c).m_bins[bin], counts[c][bin])
                            << "channel " << c << ", bin " << bin;
            }
        }
    }
}

TEST(ZfConverterTempl, EveryInstantiationAndRotationMatchesTheOracle) {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    BendCurves(parameters);
    // The reference reads the live curves while each converter takes its tables when it is
    // prepared, so the curves must not be edited until the check has returned.
    CheckAgainstOracle(document, TablesOf(parameters), "bent curves");
}

// R, G and B curves without a table read as the identity; the YCbCr output
// without change then takes its shortcut.
TEST(ZfConverterTempl, CurvesWithoutTablesReadAsTheIdentity) {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    BendCurves(parameters);
    // The fourth curve stays bent. The luminance table is therefore still applied, and a converter
    // that skips it together with the missing R, G and B tables is found out.
    for (int i = 0; i < 3; ++i) RemoveSegments(parameters.GetToneCurve(i));
    const zf_oracle::Tables tables = TablesOf(parameters);
    // Confirms the setting itself: had the curves kept their tables, the check below would pass
    // without having tried the missing ones.
    ASSERT_EQ(tables.table[0], nullptr);
    ASSERT_NE(tables.table[3], nullptr);
    CheckAgainstOracle(document, tables, "no R, G, B tables");
}

// Converters made from parameters whose curves have the same points share
// one snapshot of their tables; a changed curve gets a new snapshot, and the
// one taken before keeps its tables for the converters that hold it.
TEST(ZfToneTables, ASnapshotIsSharedWhileTheCurvesKeepTheirPoints) {
    ZfDevelopmentParameters bent;
    BendCurves(bent);
    // A copy with curves of its own, so a match can come only from equal points and not from the
    // same curve objects.
    ZfDevelopmentParameters same(bent);
    const std::shared_ptr<const ZfToneTables> first = ZfToneTables::Take(bent);
    ASSERT_TRUE(first);
    // Comparing addresses is sound because `first` keeps its snapshot alive, so a new one could
    // not be placed at the same address.
    EXPECT_EQ(first.get(), ZfToneTables::Take(same).get());
    // The red table is copied out now, to be held against the same snapshot after the curve has
    // changed.
    const std::vector<uint16_t> red(first->GetTable(ZfToneTables::kRed),
                                    first->GetTable(ZfToneTables::kRed) + ZfToneTables::kEntryCount);

    // Just one of the four curves changes, and that is enough for a new snapshot of all four.
    same.GetToneCurve(ZfToneTables::kRed)->InsertControlPoint(XpToneCurve::Point(0.8, 0.95));
    const std::shared_ptr<const ZfToneTables> second = ZfToneTables::Take(same);
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    // The other three tables must be right in the new snapshot as well, so each is compared with
    // its curve's own table, all 65536 entries.
    for (int i = 0; i < ZfToneTables::kCount; ++i)
        EXPECT_EQ(0, std::memcmp(second->GetTable(i), same.GetToneCurve(i)->GetLUT16(ZfToneTables::kEntryCount),
                                 ZfToneTables::kEntryCount * sizeof(uint16_t)))
            << i;
    // The old snapshot must not follow the edit; converters prepared before it would otherwise
    // switch curves between two tiles of one image.
    EXPECT_EQ(red, std::vector<uint16_t>(first->GetTable(ZfToneTables::kRed),
                                         first->GetTable(ZfToneTables::kRed) + ZfToneTables::kEntryCount));
}

// ---- Single pixels ----

// A document whose curves have no tables: exact identities. (The table of
// the default curve, a straight line, is not exact: 32768 gives 32766.)
XpSharedPtr<ZfDocument> MakeIdentityDocument() {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    for (int i = 0; i < 4; ++i)
        RemoveSegments(document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(i));
    return document;
}

// Converts one working pixel with a fresh converter and an identity-curve
// document; the destination's bytes.
std::vector<unsigned char> ConvertOne(ZfConverter* raw, int type, const WorkingPixel& pixel,
                                      const XpSharedPtr<ZfDocument>& document = MakeIdentityDocument()) {
    // Takes over the pointer, which is why callers can pass a factory's result straight in. The
    // document defaults to a new one for each call, so no curve or count passes from one pixel to
    // the next.
    std::unique_ptr<ZfConverter> converter(raw);
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(1, 1, {pixel});
    const XpSharedPtr<ZfPixmap> destination = MakePixmap(type, 1, 1);
    EXPECT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);
    EXPECT_EQ(converter->Convert(document, TileOf(source, XpRect(0, 0, 1, 1)), TileOf(destination, XpRect(0, 0, 1, 1))),
              0);
    const unsigned char* b = destination->GetBuffer();
    // The bytes are copied out before the pixmap goes away, and only the pixel's own, without any
    // row padding.
    return std::vector<unsigned char>(b, b + zf_oracle::BytesPerPixel(type));
}

TEST(ZfConverterTempl, MidGreyIsMidGreyInEveryOutput) {
    // Cr and Cb of 32768 mean no colour, so R, G and B all equal the luminance: 32768 in 16 bits
    // and 32768 >> 8 = 128 in 8. In the 8-bit YCbCr output the chroma is 128 as well, and the
    // display adds an opaque fourth byte.
    const WorkingPixel grey{32768, 32768, 32768};
    EXPECT_EQ(ConvertOne(ZfCreateCacheConverterNoHistogram(0, 0), ZF_PIXMAP_DISPLAY, grey),
              (std::vector<unsigned char>{128, 128, 128, 255}));
    EXPECT_EQ(ConvertOne(ZfCreateRGB8Converter(0, 0), ZF_PIXMAP_RGB_8, grey),
              (std::vector<unsigned char>{128, 128, 128}));
    std::vector<unsigned char> rgb16 = ConvertOne(ZfCreateRGB16Converter(0, 0), ZF_PIXMAP_RGB_16, grey);
    uint16_t v[3];
    // The bytes are copied into 16-bit values because a byte vector may not be read as such
    // through a cast pointer.
    std::memcpy(v, rgb16.data(), sizeof v);
    EXPECT_EQ(v[0], 32768);
    EXPECT_EQ(v[1], 32768);
    EXPECT_EQ(v[2], 32768);
    EXPECT_EQ(ConvertOne(ZfCreateYCbCr8Converter(0, 0), ZF_PIXMAP_YCBCR444_8, grey),
              (std::vector<unsigned char>{128, 128, 128}));
}

// A working pixel whose tone-mapped values fall in the middle of the 8-bit
// bins (a, b, c) with identity curves.
WorkingPixel PixelWithBytes(int a, int b, int c) {
    // Runs the conversion backwards. Aiming at the middle of each bin leaves about 128 steps to
    // either side, so rounding does not move a channel into the next byte. For (255, 253, 253): R
    // is 65408, G and B are 64896, Y becomes 65049, Cr 33024 and Cb 32682.
    const double r = a * 256 + 128, g = b * 256 + 128, bl = c * 256 + 128;
    const double y = 0.299 * r + 0.587 * g + 0.114 * bl;
    // Rounds to the nearest value after limiting the range; a negative or too large double
    // converted to uint16_t directly would be undefined behaviour.
    auto clamp = [](double v) { return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v + 0.5); };
    return WorkingPixel{clamp(32768 + (r - y) / 1.402), clamp(32768 + (bl - y) / 1.772), clamp(y)};
}

// The cases sit on both sides of each limit. Bit 1 paints yellow with two channels at most 1 and
// the third at most 5, so (1, 1, 5) is painted and (1, 1, 6) is not. Bit 2 paints magenta with two
// channels at least 254 and the third at least 250. Bit 4 paints grey for a channel at 0. With all
// bits set, (0, 0, 3) fits yellow and grey, and yellow wins.
TEST(ZfConverterTempl, WarningColoursFollowTheirRulesAndPrecedence) {
    struct Case {
        int a, b, c, flags;
        std::vector<unsigned char> rgb;  // empty: the pixel's own colour
    };
    const std::vector<unsigned char> yellow{255, 255, 0}, magenta{255, 0, 255}, grey{128, 128, 128}, own;
    const Case cases[] = {
        {1, 1, 5, 1, yellow},       {0, 5, 1, 1, yellow},      {1, 1, 6, 1, own},        {2, 2, 0, 1, own},
        {254, 254, 250, 2, magenta}, {254, 253, 255, 2, magenta}, {254, 254, 249, 2, own}, {255, 253, 253, 2, own},
        {0, 0, 3, 7, yellow},       {255, 255, 255, 7, magenta}, {0, 128, 128, 4, grey},   {1, 128, 128, 4, own},
        {0, 0, 0, 2, own},          {128, 128, 128, 7, own},   {255, 255, 255, 8, own},
    };
    const zf_oracle::Tables identity{{nullptr, nullptr, nullptr, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + ", " + std::to_string(k.b) + ", " + std::to_string(k.c) + " with bits " +
                     std::to_string(k.flags));
        const WorkingPixel p = PixelWithBytes(k.a, k.b, k.c);
        // Checks the test's own input first: if the pixel missed its bins, a wrong colour would
        // say nothing about the warning rule.
        const zf_oracle::Pixel o = zf_oracle::Convert(p.cr, p.cb, p.y, identity, 0, false);
        ASSERT_EQ(o.ar >> 8, k.a);
        ASSERT_EQ(o.ag >> 8, k.b);
        ASSERT_EQ(o.ab >> 8, k.c);
        const std::vector<unsigned char> rgb =
            k.rgb.empty() ? std::vector<unsigned char>{static_cast<unsigned char>(k.a), static_cast<unsigned char>(k.b),
                                                       static_cast<unsigned char>(k.c)}
                          : k.rgb;
        std::vector<unsigned char> expected = rgb;
        // The fourth byte stays 255 whether or not a warning colour replaces the pixel.
        expected.push_back(255);
        EXPECT_EQ(ConvertOne(ZfCreateCacheConverter(0, 0, k.flags, 0, false), ZF_PIXMAP_DISPLAY, p), expected);
    }
}

// What the histograms and the warnings see, against what is displayed, for
// each change and analysisConverted: compared between converters rather
// than with numbers.
TEST(ZfConverterTempl, AnalysisValuesFollowTheChangeAndTheFlag) {
    // A square of 256 pixels, used whole and unturned, so that each display byte can be set
    // against the count of its channel.
    const int w = 16, h = 16;
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(w, h, EdgeAndRandomPixels(size_t(w * h)));
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfImage* image = document->GetImage(kZfWorkingImage);
    struct Run {
        std::vector<unsigned char> display;
        std::vector<std::vector<uint32_t>> histograms;
    };
    // Takes over the converter and clears the image's histograms, so each result holds the counts
    // of one conversion. The histograms are copied, since the next run clears them again.
    auto run = [&](ZfConverter* raw) {
        std::unique_ptr<ZfConverter> converter(raw);
        const XpSharedPtr<ZfPixmap> destination = MakePixmap(ZF_PIXMAP_DISPLAY, w, h);
        EXPECT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);
        image->ClearHistograms();
        EXPECT_EQ(converter->Convert(document, TileOf(source, XpRect(0, 0, w, h)), TileOf(destination, XpRect(0, 0, w, h))),
                  0);
        Run r;
        r.display.assign(destination->GetBuffer(), destination->GetBuffer() + BufferSize(destination));
        // The fourth histogram, luminance, is left out: no byte of the display pixel could be
        // counted to compare with it.
        for (int c = 0; c < 3; ++c)
            r.histograms.emplace_back(image->GetHistogram(c).m_bins, image->GetHistogram(c).m_bins + 256);
        return r;
    };
    // The histogram of the displayed bytes of channel c.
    auto displayed = [&](const Run& r, int c) {
        std::vector<uint32_t> bins(256);
        // Walks the buffer four bytes at a time, which relies on rows without padding; with
        // another width, padding bytes could be counted as pixels.
        for (size_t i = 0; i < r.display.size(); i += 4) ++bins[r.display[i + size_t(c)]];
        return bins;
    };
    // The arguments are rotation, histogram, change and whether the analysis is converted. The
    // last run has no display to match its analysis, so its histograms are held against what the
    // run with change 2 displays.
    const Run plain = run(ZfCreateCacheConverterNoWarning(0, 1, 0, false));
    const Run toSrgb = run(ZfCreateCacheConverterNoWarning(0, 1, 1, false));
    const Run toSrgbConverted = run(ZfCreateCacheConverterNoWarning(0, 1, 1, true));
    const Run toAdobe = run(ZfCreateCacheConverterNoWarning(0, 1, 2, false));
    const Run plainConverted = run(ZfCreateCacheConverterNoWarning(0, 1, 0, true));
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(plain.histograms[c], displayed(plain, c));
        // Change 1: the display is sRGB; the analysis stays with the Adobe
        // RGB values unless converted.
        EXPECT_NE(toSrgb.display, plain.display);
        EXPECT_EQ(toSrgb.histograms[c], plain.histograms[c]);
        EXPECT_EQ(toSrgbConverted.display, toSrgb.display);
        // With the flag set, the analysis follows the shown sRGB values, so the counts can be
        // rebuilt from the display bytes themselves.
        EXPECT_EQ(toSrgbConverted.histograms[c], displayed(toSrgb, c));
        // Change 0 converted: shown unchanged, analysed as moved to Adobe RGB.
        EXPECT_EQ(plainConverted.display, plain.display);
        EXPECT_EQ(plainConverted.histograms[c], displayed(toAdobe, c));
    }
    // The warnings look at the same values: a pixel that is white over in
    // Adobe RGB terms but not in sRGB terms is painted only when analysed
    // unconverted. Checked over the whole tile.
    const Run warnPlain = run(ZfCreateCacheConverter(0, 0, 7, 1, false));
    const Run warnConverted = run(ZfCreateCacheConverter(0, 0, 7, 1, true));
    EXPECT_NE(warnPlain.display, warnConverted.display);
}

// The read-out of the palettes and the 16-bit output agree on every pixel,
// for each pair of working and image colour spaces.
TEST(ZfConverterTempl, PixelReadOutMatchesTheSixteenBitOutput) {
    // The same 64 pixels go two ways: through a converter as an 8 x 8 tile and one by one through
    // the read-out function. Both use the same bent curves.
    const std::vector<WorkingPixel> pixels = EdgeAndRandomPixels(64);
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(8, 8, pixels);
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    BendCurves(parameters);
    const zf_oracle::Tables t = TablesOf(parameters);
    const struct {
        // In these triples 1 stands for sRGB and 2 for Adobe RGB. The image's values are moved
        // into the working space: working 1 with image 2 needs change 1, the reverse needs change
        // 2, and equal spaces need none.
        int working, image, change;
    } spaces[] = {{1, 1, 0}, {1, 2, 1}, {2, 1, 2}};
    for (const auto& s : spaces) {
        std::unique_ptr<ZfConverter> converter(ZfCreateRGB16Converter(0, s.change));
        const XpSharedPtr<ZfPixmap> out = MakePixmap(ZF_PIXMAP_RGB_16, 8, 8);
        ASSERT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);
        ASSERT_EQ(converter->Convert(document, TileOf(source, XpRect(0, 0, 8, 8)), TileOf(out, XpRect(0, 0, 8, 8))), 0);
        // Holds pointers to the curves' live tables, so the curves have to stay unedited while the
        // loop compares.
        const zfPixelColorSettings settings{t.table[0], t.table[1], t.table[2], t.table[3], s.working, s.image};
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The arguments run Y, Cb, Cr, while the pixel is stored as Cr, Cb, Y.
            const zfPixelColor c = ZfComputePixelColor(pixels[i].y, pixels[i].cb, pixels[i].cr, settings);
            uint16_t bgr[3];
            // Finds pixel i at byte i * 6 without regard to rows, which holds as long as a row of
            // eight pixels takes exactly 48 bytes.
            std::memcpy(bgr, out->GetBuffer() + i * 6, sizeof bgr);
            // The 16-bit output stores blue first, so red is compared with the last of the three
            // values.
            ASSERT_EQ(c.r, bgr[2]) << "pixel " << i << ", change " << s.change;
            ASSERT_EQ(c.g, bgr[1]) << "pixel " << i << ", change " << s.change;
            ASSERT_EQ(c.b, bgr[0]) << "pixel " << i << ", change " << s.change;
        }
    }
}

// ---- Tiles ----

TEST(ZfConverterTempl, AQuarterTurnOfTwoPixelsStandsThemOnEnd) {
    // Two greys that differ in brightness, so a single byte tells which one was written. The
    // default curves are not quite exact, but 50000 >> 8 = 195 and 10000 >> 8 = 39 lie far enough
    // apart.
    const WorkingPixel a{32768, 32768, 10000}, b{32768, 32768, 50000};
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(2, 1, {a, b});
    const XpSharedPtr<ZfPixmap> destination = MakePixmap(ZF_PIXMAP_RGB_8, 1, 2);
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    std::unique_ptr<ZfConverter> converter(ZfCreateRGB8Converter(1, 0));
    ASSERT_EQ(converter->Prepare(document, 0, nullptr), 0);
    ASSERT_EQ(converter->Convert(document, TileOf(source, XpRect(0, 0, 2, 1)), TileOf(destination, XpRect(0, 0, 1, 2))),
              0);
    const int rowBytes = destination->GetPixelStore()->GetPlane(0)->GetRowBytes();
    // Shows the direction of the turn: the right-hand pixel of the row comes to the top. A
    // clockwise turn would put A there.
    EXPECT_EQ(destination->GetBuffer()[0], 50000 >> 8) << "B on row 0";
    EXPECT_EQ(destination->GetBuffer()[rowBytes], 10000 >> 8) << "A on row 1";
}

// Rotations that write nothing, and rectangles that would write outside a
// pixmap: refused before any byte is written or counted.
TEST(ZfConverterTempl, RefusedTilesLeaveDestinationAndHistogramsAlone) {
    // Each case has a converter that would otherwise both count and paint, so a late refusal would
    // show in the histogram or the buffer.
    const int w = 6, h = 4;
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfImage* image = document->GetImage(kZfWorkingImage);
    struct Case {
        const char* what;
        int rotation;
        XpRect s, d;
        int result;
    };
    // An unknown rotation returns 0 and still writes nothing, while a rectangle that does not fit
    // gives an error. In the case for turn 1, the 6 x 4 source needs rows 1 to 6 of a destination
    // that has rows 0 to 5.
    const Case cases[] = {
        {"rotation 4", 4, XpRect(0, 0, w, h), XpRect(0, 0, w, h), 0},
        {"rotation -1", -1, XpRect(0, 0, w, h), XpRect(0, 0, w, h), 0},
        {"source beyond the right edge", 0, XpRect(1, 0, w + 1, h), XpRect(1, 0, w + 1, h), kFailed},
        {"source above the top", 0, XpRect(0, -1, w, h), XpRect(0, -1, w, h), kFailed},
        {"inverted source", 0, XpRect(3, 0, 2, h), XpRect(3, 0, 2, h), kFailed},
        {"turn 1 landing below the destination", 1, XpRect(0, 0, w, h), XpRect(0, 1, h, w + 1), kFailed},
        {"turn 2 landing left of the destination", 2, XpRect(0, 0, w, h), XpRect(-1, 0, w - 1, h), kFailed},
        {"turn 3 landing right of the destination", 3, XpRect(0, 0, w, h), XpRect(1, 0, h + 1, w), kFailed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(w, h, EdgeAndRandomPixels(24));
        // Compares with 1 and 3 instead of testing the lowest bit: -1 has that bit set too, but
        // its destination must keep the unturned sides.
        const bool sideways = k.rotation == 1 || k.rotation == 3;
        const XpSharedPtr<ZfPixmap> destination = MakePixmap(ZF_PIXMAP_DISPLAY, sideways ? h : w, sideways ? w : h);
        Fill(destination, 0x5A);
        std::unique_ptr<ZfConverter> converter(ZfCreateCacheConverter(k.rotation, 1, 7, 0, false));
        ASSERT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);
        image->ClearHistograms();
        EXPECT_EQ(converter->Convert(document, TileOf(source, k.s), TileOf(destination, k.d)), k.result);
        // The luminance histogram stands for all four, since a converted pixel adds one count to
        // each of them.
        EXPECT_EQ(image->GetHistogram(ZfImage::kLuminance).GetSum(0, 256), 0u);
        // Goes over the whole buffer, because a tile may be refused only after part of it has been
        // written, and that part could be anywhere.
        for (size_t i = 0; i < BufferSize(destination); ++i) ASSERT_EQ(destination->GetBuffer()[i], 0x5A) << "byte " << i;
    }
}

TEST(ZfConverterTempl, ATileWhosePixmapWasReleasedIsNotConverted) {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfImage* image = document->GetImage(kZfWorkingImage);
    // These two pointers are not const because the test drops them one after the other; the tiles
    // made from them stay behind.
    XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(4, 4, EdgeAndRandomPixels(16));
    XpSharedPtr<ZfPixmap> destination = MakePixmap(ZF_PIXMAP_DISPLAY, 4, 4);
    const XpSharedPtr<ZfTile> sourceTile = TileOf(source, XpRect(0, 0, 4, 4));
    const XpSharedPtr<ZfTile> destinationTile = TileOf(destination, XpRect(0, 0, 4, 4));
    std::unique_ptr<ZfConverter> converter(ZfCreateCacheConverterNoWarning(0, 1, 0, false));
    ASSERT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);
    image->ClearHistograms();

    const std::vector<unsigned char> sourceBefore(source->GetBuffer(), source->GetBuffer() + BufferSize(source));
    // This was the last owner, so the pixmap is gone although its tile still exists. The converter
    // has to notice that through the tile.
    destination = XpSharedPtr<ZfPixmap>();
    EXPECT_EQ(converter->Convert(document, sourceTile, destinationTile), kNoPixmap);
    EXPECT_EQ(std::memcmp(sourceBefore.data(), source->GetBuffer(), sourceBefore.size()), 0);
    EXPECT_EQ(image->GetHistogram(ZfImage::kLuminance).GetSum(0, 256), 0u);
    // Now both are gone. The source is dropped second, so the first call tried a valid source with
    // a missing destination.
    source = XpSharedPtr<ZfPixmap>();
    EXPECT_EQ(converter->Convert(document, sourceTile, destinationTile), kNoPixmap);
    EXPECT_EQ(image->GetHistogram(ZfImage::kLuminance).GetSum(0, 256), 0u);
}

// The tables are those of the moment of Prepare: a curve edited afterwards
// changes nothing in the tiles of that converter, only in a new one.
TEST(ZfConverterTempl, TablesAreFixedWhenTheConverterIsPrepared) {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(8, 8, EdgeAndRandomPixels(64));
    // Borrows the converter and prepares nothing, so the same one can be run before and after the
    // edit with the tables it already holds.
    auto convert = [&](ZfConverter* converter) {
        const XpSharedPtr<ZfPixmap> out = MakePixmap(ZF_PIXMAP_RGB_16, 8, 8);
        EXPECT_EQ(converter->Convert(document, TileOf(source, XpRect(0, 0, 8, 8)), TileOf(out, XpRect(0, 0, 8, 8))), 0);
        return std::vector<unsigned char>(out->GetBuffer(), out->GetBuffer() + BufferSize(out));
    };
    std::unique_ptr<ZfConverter> before(ZfCreateRGB16Converter(0, 0));
    ASSERT_EQ(before->Prepare(document, kZfWorkingImage, nullptr), 0);
    const std::vector<unsigned char> first = convert(before.get());
    BendCurves(parameters);
    // Asking for the table makes the curve rebuild it now. Without this the next check could pass
    // merely because the old table still lay in memory.
    parameters.GetToneCurve(3)->GetLUT16(65536);  // the live table is rebuilt in place
    EXPECT_EQ(convert(before.get()), first);
    std::unique_ptr<ZfConverter> after(ZfCreateRGB16Converter(0, 0));
    ASSERT_EQ(after->Prepare(document, kZfWorkingImage, nullptr), 0);
    // Proves that the edit does matter to these pixels; otherwise the equality before it would be
    // empty.
    EXPECT_NE(convert(after.get()), first);
}

// The convert manager's workers converting the tiles of one 4000 x 3000
// image into one set of histograms lose no count: with two workers each
// histogram sums to the pixel count and equals the one-worker run's.
TEST(ZfConverterTempl, TwoWorkersLoseNoHistogramCount) {
    const int w = 4000, h = 3000;
    // 997 does not divide the width, so the pattern shifts from row to row and the tiles are not
    // copies of one another.
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(w, h, EdgeAndRandomPixels(997));
    const XpSharedPtr<ZfPixmap> destination = MakePixmap(ZF_PIXMAP_DISPLAY, w, h);
    ASSERT_NE(destination.get(), nullptr);
    // Both arrays are cut with the same size and without a turn, so equal indexes name the same
    // rectangle in source and destination.
    ASSERT_EQ(ZfBuildTileArray(source, XpSize(320, 320), source->GetTileArray(), 0), 0);
    ASSERT_EQ(ZfBuildTileArray(destination, XpSize(320, 320), destination->GetTileArray(), 0), 0);
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    ZfImage* image = document->GetImage(kZfWorkingImage);
    // One converter serves all the tasks. With two workers it is used by both at once, and both
    // add to the same histograms, which is the case where counts could be lost.
    const XpSharedPtr<ZfConverter> converter(ZfCreateCacheConverter(0, 1, 7, 1, true));
    ASSERT_EQ(converter->Prepare(document, kZfWorkingImage, nullptr), 0);

    // The application supplies the transaction manager; the workers come from a convert manager
    // made in each run, so that their number can be chosen.
    ZfCreateApplication();
    ZfApplication* app = ZfGetApplication();
    auto run = [&](int workers) {
        image->ClearHistograms();
        ZfConvertManager manager(app->GetTransactionManager(), workers);
        const XpSharedPtr<ZfTransaction> t = app->GetTransactionManager()->CreateTransaction(document);
        // The handles are kept so that each task's own result can be read after the wait.
        std::vector<XpSharedPtr<ZfConvertTask>> tasks;
        for (size_t i = 0; i < source->GetTileArray().size(); ++i) {
            tasks.emplace_back(new ZfConvertTask(document, converter, source->GetTileArray()[i],
                                                 destination->GetTileArray()[i]));
            EXPECT_EQ(t->AddObject(XpStaticPtrCast<ZfTransactionObject>(tasks.back())), 0);
        }
        EXPECT_EQ(manager.EnqueueTransaction(t), 0);
        // Nothing may be read before this returns, because the workers are still adding counts
        // until then.
        EXPECT_EQ(t->Wait(ZfTransaction::kWaitForever), 0);
        for (const XpSharedPtr<ZfConvertTask>& task : tasks) EXPECT_EQ(task->GetResult(), 0);
        std::vector<XpHistogram> result;
        // Copies the histograms, since the next run clears those of the image.
        for (int c = 0; c < 4; ++c) result.push_back(image->GetHistogram(c));
        return result;
    };
    const std::vector<XpHistogram> one = run(1);
    const std::vector<XpHistogram> two = run(2);
    // Deleted after both runs, whose managers, transactions and tasks ended with the lambda; they
    // use the application's transaction manager.
    delete app;
    for (int c = 0; c < 4; ++c) {
        // Each pixel adds one count per channel, so the sum has to be 4000 * 3000 = 12000000. The
        // comparison after it also catches counts that landed in a wrong bin.
        EXPECT_EQ(two[size_t(c)].GetSum(0, 256), uint32_t(w * h)) << "channel " << c;
        EXPECT_EQ(std::memcmp(one[size_t(c)].m_bins, two[size_t(c)].m_bins, sizeof one[0].m_bins), 0) << "channel " << c;
    }
}

// ---- Local histograms ----

TEST(ZfLocalHistoCalc, CountsTheSelectionAsTheDisplayConverterCountsTheImage) {
    const int w = 12, h = 10;
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    // Uses the second pane's image, so a calculator that ignores the index given to Prepare would
    // read the wrong curves and fill the wrong histograms.
    ZfImage* image = document->GetImage(kZfSecondPaneImage);
    BendCurves(image->GetDevelopmentParameters());
    const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(w, h, EdgeAndRandomPixels(size_t(w * h)));
    const XpSharedPtr<ZfPixmap> display = MakePixmap(ZF_PIXMAP_DISPLAY, w, h);
    // The display pixmap only tells the factory the target colour space. The fill shows at the end
    // that the count wrote nothing into it.
    Fill(display, 0x33);
    const XpRect s(3, 2, 11, 9);
    for (int change = 0; change < 3; ++change) {
        for (bool converted : {false, true}) {
            SCOPED_TRACE("change " + std::to_string(change) + (converted ? ", converted" : ""));
            // The reference converter has to write somewhere; with a pixmap of its own it leaves
            // the sentinel in `display` alone.
            const XpSharedPtr<ZfPixmap> scratch = MakePixmap(ZF_PIXMAP_DISPLAY, w, h);
            std::unique_ptr<ZfConverter> reference(ZfCreateCacheConverterNoWarning(0, 1, change, converted));
            ASSERT_EQ(reference->Prepare(document, kZfSecondPaneImage, nullptr), 0);
            image->ClearHistograms();
            ASSERT_EQ(reference->Convert(document, TileOf(source, s), TileOf(scratch, s)), 0);

            // Picks the spaces from which the factory derives the wanted change: Adobe RGB to sRGB
            // for 1, the reverse for 2, and the same space twice for 0.
            source->SetColorSpace(change == 2 ? ZF_COLORSPACE_SRGB : change == 1 ? ZF_COLORSPACE_ADOBE_RGB : 1);
            display->SetColorSpace(change == 2 ? ZF_COLORSPACE_ADOBE_RGB : 1);
            // The analysis counts as converted when the working space differs from the source's.
            // As the two spaces are 1 and 2, 3 minus one gives the other.
            document->GetImageInformation()->SetWorkingColorSpace(
                converted ? 3 - source->GetColorSpace() : source->GetColorSpace());
            const XpSharedPtr<ZfConverter> calc = ZfCreateLocalHistoCalc(document, source, display);
            ASSERT_NE(calc.get(), nullptr);
            // A stray count is planted so that the sum of zero below can come only from Prepare
            // clearing the histograms.
            image->GetSelectionHistogram(0).m_bins[7] = 99;  // Prepare clears
            ASSERT_EQ(calc->Prepare(document, kZfSecondPaneImage, nullptr), 0);
            EXPECT_EQ(image->GetSelectionHistogram(0).GetSum(0, 256), 0u);
            // The selection is counted without a destination tile. The source has no tile array
            // here, and that does not make the count refuse.
            ASSERT_EQ(calc->Convert(document, TileOf(source, s), XpSharedPtr<ZfTile>()), 0);
            // Selection and image histograms are separate, so both counts of the same 8 x 7 area
            // can lie side by side in one image.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(std::memcmp(image->GetSelectionHistogram(c).m_bins, image->GetHistogram(c).m_bins,
                                      sizeof image->GetHistogram(c).m_bins),
                          0)
                    << "channel " << c;
            for (size_t i = 0; i < BufferSize(display); ++i) ASSERT_EQ(display->GetBuffer()[i], 0x33);
        }
    }
}

TEST(ZfLocalHistoCalc, AGoneSourceCountsNothing) {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(4, 4, EdgeAndRandomPixels(16));
    const XpSharedPtr<ZfPixmap> display = MakePixmap(ZF_PIXMAP_DISPLAY, 4, 4);
    const XpSharedPtr<ZfConverter> calc = ZfCreateLocalHistoCalc(document, source, display);
    ASSERT_NE(calc.get(), nullptr);
    ASSERT_EQ(calc->Prepare(document, kZfWorkingImage, nullptr), 0);
    const XpSharedPtr<ZfTile> tile = TileOf(source, XpRect(0, 0, 4, 4));
    // The calculator was made from this pixmap but does not keep it alive, so the tile finds it
    // gone.
    source = XpSharedPtr<ZfPixmap>();
    EXPECT_EQ(calc->Convert(document, tile, tile), kNoPixmap);
    EXPECT_EQ(document->GetImage(kZfWorkingImage)->GetSelectionHistogram(3).GetSum(0, 256), 0u);
}

// A selection count reads only developed tiles, and none that a worker
// writes meanwhile; a refused count adds nothing.
TEST(ZfLocalHistoCalc, CountsOnlyValidTilesNoWriterHolds) {
    // What the second tile looks like when the count starts; the first one is valid and unclaimed
    // in each case.
    enum State { kValid, kInvalid, kWritten, kRead };
    struct Case {
        const char* name;
        State second;  // the state of the second of the area's two tiles
        int expected;
    } const cases[] = {
        {"both valid", kValid, 0},
        {"one not developed", kInvalid, kNoPixmap},
        {"one being written", kWritten, 0xC401},
        {"one read by another count", kRead, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XpSharedPtr<ZfDocument> document = MakeDocument();
        const XpSharedPtr<ZfPixmap> source = MakeWorkingPixmap(4, 4, EdgeAndRandomPixels(16));
        const XpSharedPtr<ZfPixmap> display = MakePixmap(ZF_PIXMAP_DISPLAY, 4, 4);
        // Cuts the pixmap into an upper and a lower half, two rows each, so that an area crossing
        // the middle needs both.
        for (const XpRect& r : {XpRect(0, 0, 4, 2), XpRect(0, 2, 4, 4)})
            source->GetTileArray().push_back(XpSharedPtr<ZfTile>(new ZfTile(source, r)));
        const ZfTileArray& tiles = source->GetTileArray();
        tiles[0]->Validate();
        if (c.second != kInvalid) tiles[1]->Validate();
        if (c.second == kWritten) {
            // A claim of this kind excludes others, as a worker has it while writing; the count
            // must be refused and not wait for it.
            ASSERT_TRUE(tiles[1]->TryClaim());
        }
        if (c.second == kRead) {
            // A shared claim lets further readers in, so two counts can go over the same tile at
            // once.
            ASSERT_TRUE(tiles[1]->TryClaimShared());
        }

        const XpSharedPtr<ZfConverter> calc = ZfCreateLocalHistoCalc(document, source, display);
        ASSERT_NE(calc.get(), nullptr);
        ASSERT_EQ(calc->Prepare(document, kZfWorkingImage, nullptr), 0);
        // The area covers rows 1 and 2 and columns 1 and 2, so two of its four pixels lie in each
        // tile.
        EXPECT_EQ(calc->Convert(document, TileOf(source, XpRect(1, 1, 3, 3)), XpSharedPtr<ZfTile>()), c.expected);
        const uint64_t counted = document->GetImage(kZfWorkingImage)->GetSelectionHistogram(3).GetSum(0, 256);
        // Either all four pixels are counted or none. A sum of 2 would mean that the first tile
        // was counted before the second was looked at.
        EXPECT_EQ(counted, c.expected == 0 ? 4u : 0u);
        // Its own claims are given back.
        if (c.second == kWritten || c.second == kRead) tiles[1]->Release();
        // An exclusive claim succeeds only if no other is left, so this also finds a claim on the
        // first tile that was kept after the second caused a refusal.
        EXPECT_TRUE(tiles[0]->TryClaim());
        EXPECT_TRUE(tiles[1]->TryClaim());
    }
}

// ---- Factories ----

template <class C>
const std::type_info& Type() {
    // Type information lives for the whole program, so the tables below can store its address.
    return typeid(C);
}

// Drives the factory by pixmap types, colour spaces and settings, and checks the exact class that
// comes back. The pixmaps get no size, since the choice depends on their properties alone.
TEST(ZfConverterFactory, EachRequestGetsItsInstantiation) {
    struct Case {
        const char* what;
        int sourceType, sourceSpace, destinationType, destinationSpace, destinationRotation, working;
        int histogram, warnings, documentWarnings;
        // The class includes the colour change and the analysis flag as template arguments, so
        // comparing types checks those choices too.
        const std::type_info* expected;  // null: no converter
        int overRangeFlags;
    };
    constexpr auto kNone = zfRgbChangeNone;
    constexpr auto kToSrgb = zfRgbChangeAdobeToSrgb;
    constexpr auto kToAdobe = zfRgbChangeSrgbToAdobe;
    // Type 3 is the working pixmap and 6 the raw one. Warnings of -1 mean the document's own; any
    // other value overrides them. The second row: source space 2 to destination 1 gives the change
    // to sRGB, and 2 differs from working space 1, so the analysis is converted. Without histogram
    // and warnings that flag is dropped.
    const Case cases[] = {
        {"sRGB shown as is in an Adobe RGB document", 3, 1, 7, 1, 0, 2, 1, 0, 0, &Type<ZfCacheConverter<true, kNone, true>>(), 0},
        {"Adobe RGB shown as sRGB in an sRGB document", 3, 2, 7, 1, 0, 1, 1, 0, 0, &Type<ZfCacheConverter<true, kToSrgb, true>>(), 0},
        {"sRGB shown as Adobe RGB in an sRGB document", 3, 1, 7, 2, 0, 1, 1, 0, 0, &Type<ZfCacheConverter<true, kToAdobe, false>>(), 0},
        {"no histogram, no warnings: analysis dropped", 3, 1, 7, 1, 0, 2, 0, 0, 0, &Type<ZfCacheConverter<false, kNone, false>>(), 0},
        {"the document's warnings, none set", 3, 1, 7, 1, 0, 1, 1, -1, 0, &Type<ZfCacheConverter<true, kNone, false>>(), 0},
        {"the document's warnings", 3, 1, 7, 1, 0, 2, 0, -1, 5, &Type<ZfCacheWarningConverter<false, kNone, true>>(), 5},
        {"given warnings over the document's", 3, 2, 8, 1, 0, 2, 1, 2, 5, &Type<ZfCacheWarningConverter<true, kToSrgb, false>>(), 2},
        {"a bit without effect still warns", 3, 1, 9, 1, 0, 1, 0, 8, 0, &Type<ZfCacheWarningConverter<false, kNone, false>>(), 8},
        {"type 10 is a display kind", 3, 1, 10, 2, 3, 1, 0, 0, 0, &Type<ZfCacheConverter<false, kToAdobe, false>>(), 0},
        {"unknown colour spaces: no change", 3, 0, 7, 2, 0, 1, 1, 0, 0, &Type<ZfCacheConverter<true, kNone, true>>(), 0},
        {"TIFF 8 bits, turned", 3, 2, 1, 1, 1, 2, 1, 7, 7, &Type<ZfOutputConverter<ZfPixmapRGB_8, kToSrgb>>(), 0},
        {"TIFF 16 bits", 3, 1, 2, 2, 2, 2, 1, 7, 7, &Type<ZfOutputConverter<ZfPixmapRGB_16, kToAdobe>>(), 0},
        {"JPEG", 3, 1, 4, 1, 3, 2, 1, 7, 7, &Type<ZfOutputConverter<ZfPixmapYCbCr444_8, kNone>>(), 0},
        {"working to working", 3, 1, 3, 1, 0, 1, 1, 0, 0, nullptr, 0},
        {"working to raw", 3, 1, 6, 1, 0, 1, 1, 0, 0, nullptr, 0},
        {"raw straight to display", 6, 1, 7, 1, 0, 1, 1, 0, 0, nullptr, 0},
        {"raw development", 6, 1, 3, 1, 0, 1, 1, 7, 7, &Type<ZfConverter_RawWjx_To_CrCbY444_16>(), 0},
        {"RGB 8 to display", 1, 1, 7, 1, 0, 1, 1, 0, 0, nullptr, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const XpSharedPtr<ZfDocument> document = MakeDocument();
        document->GetImageInformation()->SetWorkingColorSpace(k.working);
        document->GetViewSettings()->SetOverRangeDisplay(k.documentWarnings);
        const XpSharedPtr<ZfPixmap> source = ZfCreatePixmap(k.sourceType);
        const XpSharedPtr<ZfPixmap> destination = ZfCreatePixmap(k.destinationType);
        source->SetColorSpace(k.sourceSpace);
        destination->SetColorSpace(k.destinationSpace);
        destination->SetRotateDirection(k.destinationRotation);

        const XpSharedPtr<ZfConverter> converter =
            ZfCreateConverter(document, kZfSecondPaneImage, source, destination, k.histogram, k.warnings);
        // The counter is looked at directly, because an empty result has to be a pointer built
        // from null and not one that was never given anything.
        ASSERT_NE(converter.ref, nullptr) << "an empty result still owns a counter";
        if (k.expected == nullptr) {
            EXPECT_EQ(converter.get(), nullptr);
            continue;
        }
        ASSERT_NE(converter.get(), nullptr);
        EXPECT_EQ(std::type_index(typeid(*converter)), std::type_index(*k.expected));
        if (*k.expected == typeid(ZfConverter_RawWjx_To_CrCbY444_16)) continue;  // no members of ours
        int rotation = -1, index = -1, flags = 0;
        // A generic lambda, because each instantiation is a class of its own and the members are
        // read from the concrete type.
        auto read = [&](auto* c) {
            rotation = c->m_rotateDirection;
            index = c->m_imageIndex;
        };
        // The casts to the other instantiations give null, so one line takes effect per case. The
        // comma operator keeps both reads under the one condition; `flags` stays 0 for converters
        // without warnings.
        if (auto* c = dynamic_cast<ZfCacheWarningConverter<false, kNone, true>*>(converter.get())) read(c), flags = c->m_overRangeFlags;
        if (auto* c = dynamic_cast<ZfCacheWarningConverter<true, kToSrgb, false>*>(converter.get())) read(c), flags = c->m_overRangeFlags;
        if (auto* c = dynamic_cast<ZfCacheWarningConverter<false, kNone, false>*>(converter.get())) read(c), flags = c->m_overRangeFlags;
        if (auto* c = dynamic_cast<ZfCacheConverter<true, kNone, true>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfCacheConverter<true, kToSrgb, true>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfCacheConverter<true, kToAdobe, false>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfCacheConverter<false, kNone, false>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfCacheConverter<true, kNone, false>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfCacheConverter<false, kToAdobe, false>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfOutputConverter<ZfPixmapRGB_8, kToSrgb>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfOutputConverter<ZfPixmapRGB_16, kToAdobe>*>(converter.get())) read(c);
        if (auto* c = dynamic_cast<ZfOutputConverter<ZfPixmapYCbCr444_8, kNone>*>(converter.get())) read(c);
        // Starts at -1, so a case whose class is missing from the casts above fails here and is
        // not passed over.
        EXPECT_EQ(rotation, k.destinationRotation);
        // The test never calls Prepare itself: the factory has to do it, with the index it was
        // given.
        EXPECT_EQ(index, kZfSecondPaneImage) << "prepared with the image index";
        EXPECT_EQ(flags, k.overRangeFlags);
    }
}

TEST(ZfConverterFactory, EmptyPixmapPointersGiveNoConverter) {
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    // One valid pixmap is paired with an empty pointer on either side, so both arguments are tried
    // alone.
    const XpSharedPtr<ZfPixmap> working = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    EXPECT_EQ(ZfCreateConverter(document, 0, working, XpSharedPtr<ZfPixmap>(), 1, 0).get(), nullptr);
    EXPECT_EQ(ZfCreateConverter(document, 0, XpSharedPtr<ZfPixmap>(), working, 1, 0).get(), nullptr);
    EXPECT_EQ(ZfCreateLocalHistoCalc(document, XpSharedPtr<ZfPixmap>(), working).get(), nullptr);
}

TEST(ZfConverterFactory, ChangeTypesOutsideTheThreeGiveNothing) {
    // The values just below and just above the range 0 to 2. The factories return plain pointers,
    // and as these are null there is nothing to delete.
    for (int change : {-1, 3}) {
        SCOPED_TRACE(change);
        EXPECT_EQ(ZfCreateCacheConverter(0, 1, 7, change, true), nullptr);
        EXPECT_EQ(ZfCreateCacheConverter(0, 0, 7, change, false), nullptr);
        EXPECT_EQ(ZfCreateCacheConverterNoWarning(0, 1, change, true), nullptr);
        EXPECT_EQ(ZfCreateCacheConverterNoHistogram(0, change), nullptr);
        EXPECT_EQ(ZfCreateRGB8Converter(0, change), nullptr);
        EXPECT_EQ(ZfCreateRGB16Converter(0, change), nullptr);
        EXPECT_EQ(ZfCreateYCbCr8Converter(0, change), nullptr);
    }
}

TEST(ZfConverterFactory, LocalHistoCalcsByColourSpaces) {
    constexpr auto kNone = zfRgbChangeNone;
    constexpr auto kToSrgb = zfRgbChangeAdobeToSrgb;
    constexpr auto kToAdobe = zfRgbChangeSrgbToAdobe;
    // The pixmap types other than the working one, 6 and 7, give no calculator. For the rest,
    // source and target space choose the change, and a working space unlike the source's sets the
    // analysis flag: source 1 with working 2 is converted, 2 with 2 is not.
    const struct {
        int sourceType, sourceSpace, targetSpace, working;
        const std::type_info* expected;
    } cases[] = {
        {3, 1, 1, 2, &Type<ZfLocalHistoCalcOf<kNone, true>>()},
        {3, 2, 1, 1, &Type<ZfLocalHistoCalcOf<kToSrgb, true>>()},
        {3, 1, 2, 1, &Type<ZfLocalHistoCalcOf<kToAdobe, false>>()},
        {3, 2, 2, 2, &Type<ZfLocalHistoCalcOf<kNone, false>>()},
        {6, 1, 1, 1, nullptr},
        {7, 1, 1, 1, nullptr},
    };
    for (const auto& k : cases) {
        const XpSharedPtr<ZfDocument> document = MakeDocument();
        document->GetImageInformation()->SetWorkingColorSpace(k.working);
        const XpSharedPtr<ZfPixmap> source = ZfCreatePixmap(k.sourceType);
        const XpSharedPtr<ZfPixmap> target = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
        source->SetColorSpace(k.sourceSpace);
        target->SetColorSpace(k.targetSpace);
        const XpSharedPtr<ZfConverter> calc = ZfCreateLocalHistoCalc(document, source, target);
        // As with the converters, an empty answer must still own a counter.
        ASSERT_NE(calc.ref, nullptr);
        if (k.expected == nullptr) {
            EXPECT_EQ(calc.get(), nullptr);
            continue;
        }
        ASSERT_NE(calc.get(), nullptr);
        EXPECT_EQ(std::type_index(typeid(*calc)), std::type_index(*k.expected));
    }
    // Image index 0 until Prepare sets it.
    const XpSharedPtr<ZfDocument> document = MakeDocument();
    const XpSharedPtr<ZfPixmap> source = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    // The pixmaps keep the colour spaces they were created with, and these lead to the calculator
    // without a change and without converted analysis that the cast below expects.
    const XpSharedPtr<ZfConverter> calc = ZfCreateLocalHistoCalc(document, source, ZfCreatePixmap(ZF_PIXMAP_DISPLAY));
    auto* typed = dynamic_cast<ZfLocalHistoCalcOf<kNone, false>*>(calc.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->m_imageIndex, 0);
    // Unlike ZfCreateConverter, this factory leaves Prepare to the caller, and a calculator not
    // yet prepared would point at image 0.
    ASSERT_EQ(typed->Prepare(document, kZfSecondPaneImage, nullptr), 0);
    EXPECT_EQ(typed->m_imageIndex, kZfSecondPaneImage);
}

} // namespace
