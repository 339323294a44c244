// Raw image IO over synthetic ".wjx" files (fixture builder) and ".wj2"
// files (fixture builder, or written by the engine and this writer).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "PlatformReplaceFile.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "WJX.h"
#include "XpDevelopmentParameters.h"
#include "XpFile.h"
#include "XpHelperThreads.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoWJX.h"
#include "XpResult.h"
#include "XpTestSupport.h"
#include "XpToneCurve.h"

namespace {

using voxa_tavik::ToneCurveData;
using voxa_tavik::WJX;
using voxa_tavik::kRawFileError;
using voxa_tavik::kRawInvalid;
using voxa_tavik::kRawNameRefused;
using voxa_tavik::kRawNotOffered;
using voxa_tavik::kRawOk;

// Builds a TIFF entry of type 2 (ASCII). The count includes the closing zero byte, which TIFF
// requires, so a date string of 19 characters gives a count of 20 and the same number of data
// bytes.
rawtest::TiffEntry Ascii(uint16_t tag, const std::string& s) {
    rawtest::TiffEntry e;
    e.tag = tag;
    e.type = 2;
    e.count = static_cast<uint32_t>(s.size() + 1);
    e.data.assign(s.begin(), s.end());
    e.data.push_back(0);
    return e;
}

// Starts from the builder's defaults and replaces model, size and the two Exif date entries
// (DateTimeOriginal and DateTimeDigitized). The writer tests depend on these dates: the first is
// looked up again in the written file, and a source with another date is used to provoke a
// refusal.
rawtest::WjxPlan Plan(int model = 0, int width = 48, int height = 32) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = model;
    plan.width = width;
    plan.height = height;
    plan.exifEntries = {Ascii(36867, "2026:12:01 08:09:10"), Ascii(36868, "2026:12:01 08:09:11")};
    return plan;
}

// Uses EXPECT and not ASSERT because a fatal assertion cannot be used in a function that returns a
// value. The path therefore comes back even if writing failed, and the caller's next read reports
// the trouble. Loops reuse one name, so each case replaces the file of the one before.
std::string Write(const xptest::TempDir& dir, const std::string& name, const rawtest::WjxPlan& plan) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    return path;
}

// The cast is unchecked, so it may only be used on pixmaps that really hold four bytes per pixel.
XpPixmapRGBA8* AsRGBA(XpPixmapBase* p) { return static_cast<XpPixmapRGBA8*>(p); }

// Returns what the command printed to its standard output and drops the exit status. Callers
// append 2>&1, so an error text, such as that of a tool that is not installed, lands in the
// compared string and shows up in the failed expectation. If the pipe cannot be opened the result
// is empty.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    ::pclose(f);
    return out;
}

// Temporary files of the replacement (".<name>~<n>...") or of older
// writers ("tmp_<n>" folders) left in the folder.
bool HasTemporaries(const std::string& dir) {
    // A folder that cannot be opened counts as having no temporaries, so callers must pass a
    // folder that exists.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // For a target "out.wj2" a leftover such as ".out.wj2~1" matches by its leading dot and
        // the tilde, while "out.wj2" itself does not.
        if (name.compare(0, 4, "tmp_") == 0 || (name[0] == '.' && name.find('~') != std::string::npos)) found = true;
    }
    ::closedir(d);
    return found;
}

// Records each percentage in order and answers 0, meaning go on, except at stopAt, where it
// returns answer. With the defaults it only records, since answer is 0 as well.
struct Progress final : XpImageIoProgressCallback {
    int stopAt = -1;
    int answer = 0;
    std::vector<int> seen;
    int OnProgress(int percent, int) override {
        seen.push_back(percent);
        return percent == stopAt ? answer : 0;
    }
};

// Ask and Told receive nothing but a string, so they exchange their answer and counts with the
// tests through these globals. The values outlive a test: whoever checks a count has to reset it
// first.
bool g_ask = true;
int g_asked = 0, g_told = 0;
// Counts the question even when the answer is no, so a test can tell "asked and refused" from "not
// asked".
bool Ask(const XpString&) {
    ++g_asked;
    return g_ask;
}
void Told(const XpString&) { ++g_told; }

} // namespace

TEST(XpImageIoWJX, RawStatusCodes) {
    // The errno only matters for kRawFileError, and only when withErrno is set: ENOSPC gives
    // 0x8109 with the flag but the general 0x8110 without it. EROFS and EACCES share one code, and
    // EIO gets 0x8111. A status outside the table, such as 42, falls back to 0x8600, the same code
    // as status 1 and the two refusals.
    struct Case { int status; bool withErrno; int error; int code; } cases[] = {
        {kRawOk, true, 0, 0},
        {kRawFileError, true, ENOSPC, 0x8109},
        {kRawFileError, true, EROFS, 0x8108},
        {kRawFileError, true, EACCES, 0x8108},
        {kRawFileError, true, EIO, 0x8111},
        {kRawFileError, false, ENOSPC, 0x8110},
        {4, false, 0, 0x8401}, // 4 and 6: kept in the table, never returned by the engine
        {kRawInvalid, false, 0, 0x8602},
        {6, false, 0, 0x8608},
        {1, false, 0, 0x8600},
        {kRawNotOffered, false, 0, 0x8600},
        {kRawNameRefused, false, 0, 0x8600},
        {42, true, 0, 0x8600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XpImageIoWJX::RawStatusToCode(c.status, c.withErrno, c.error), c.code) << c.status << " " << c.error;
}

TEST(XpImageIoWJX, FileFormsRefusedAndTagModes) {
    xptest::TempDir dir;
    const std::string path = Write(dir, "a.wjx", Plan());
    XpImageIoWJX io;
    // The overloads taking an open XpFile are refused even though the file is valid and open.
    // Reading tags from the same path works at the end of the test, so the refusal comes from the
    // form of the call and not from the file.
    XpFile file(path.c_str());
    ASSERT_EQ(file.Open(XP_FILE_READ), 0);
    EXPECT_EQ(io.ReadImage(&file, 0, 1), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_OFFERED);
    EXPECT_EQ(io.ReadImageFitted(&file, 0, XpSize(10, 10)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_OFFERED);
    EXPECT_EQ(io.ReadThumbnail(&file, 0), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_OFFERED);
    EXPECT_EQ(io.ReadImage16(&file, 0, nullptr), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_OFFERED);
    EXPECT_EQ(io.SetOrientation(&file, 0, 1), XP_E_IMAGEIO_NOT_OFFERED);
    file.Close();

    // ".WJ2" in any case reads the maker note as a bare IFD.
    EXPECT_EQ(io.IsWj2(), 0);
    // The same developed-file content is saved under each name, so only the extension can decide
    // the answer. The ".wjx" case comes last to show that the flag follows the latest ReadTags and
    // does not stick at 1.
    struct Case { const char* name; int wj2; } cases[] = {{"b.WJ2", 1}, {"c.wj2", 1}, {"d.Wj2", 1}, {"e.wjx", 0}};
    for (const Case& c : cases) {
        rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard"});
        ASSERT_TRUE(rawtest::SaveWj2(plan, dir.file(c.name)));
        io.ReadTags(XpString(dir.file(c.name).c_str()));
        EXPECT_EQ(io.IsWj2(), c.wj2) << c.name;
    }
    EXPECT_NE(io.ReadTags(XpString(path.c_str())), nullptr);
}

TEST(XpImageIoWJX, ReducedSizesByModel) {
    xptest::TempDir dir;
    XpImageIoWJX io;
    // An unknown model gives the reduced mosaic: (48/2/2)*2 x (32/2/2)*2.
    // Models whose table size exceeds a small mosaic give what it holds.
    struct Case { int model; int reduction; int w, h; } cases[] = {
        {7, 2, 24, 16}, {7, 1, 48, 32}, {7, 4, 12, 8}, {7, 8, 6, 4}, {0, 2, 24, 16}, {1, 1, 48, 32}, {2, 4, 12, 8},
    };
    // One reader serves every case. With reduction 4 the unknown model gives (48/2/4)*2 = 12 by
    // (32/2/4)*2 = 8: the division works on 2 x 2 cells, so sizes stay even.
    for (const Case& c : cases) {
        const std::string path = Write(dir, "m.wjx", Plan(c.model));
        XpPixmapBase* p = io.ReadImage(XpString(path.c_str()), c.reduction);
        ASSERT_NE(p, nullptr) << c.model << " " << c.reduction << " " << io.GetLastError();
        EXPECT_EQ(io.GetLastError(), 0);
        EXPECT_EQ(p->GetWidth(), c.w) << c.model << " " << c.reduction;
        EXPECT_EQ(p->GetHeight(), c.h) << c.model << " " << c.reduction;
        const unsigned char* px = AsRGBA(p)->GetBuffer();
        // The fourth byte of each pixel is alpha, and a developed image is fully opaque.
        for (int i = 0; i < c.w * c.h; ++i) ASSERT_EQ(px[i * 4 + 3], 255);
        // The returned pixmap belongs to the caller, who has to delete it.
        delete p;
    }
    const std::string path = Write(dir, "m.wjx", Plan(7));
    // The file is valid here, so the error can only come from the reduction. The cases above show
    // 1, 2, 4 and 8 accepted; a value between them, beyond them, zero or negative is a bad
    // argument.
    for (int bad : {0, 3, 16, -1}) {
        EXPECT_EQ(io.ReadImage(XpString(path.c_str()), bad), nullptr);
        EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_ARGUMENT) << bad;
    }
    // For reading, a missing file and a file of junk bytes give the same general failure.
    // SetOrientation is finer and reports a missing file as not found.
    EXPECT_EQ(io.ReadImage(XpString(dir.file("missing.wjx").c_str()), 1), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_FAILED);
    ASSERT_TRUE(xptest::WriteFile(dir.file("junk.wjx"), std::vector<unsigned char>(300, 0x55)));
    EXPECT_EQ(io.ReadImage(XpString(dir.file("junk.wjx").c_str()), 1), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_FAILED);
    // A box without area is refused before any division by it.
    EXPECT_EQ(io.ReadImageFitted(XpString(path.c_str()), XpSize(0, 10)), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_ARGUMENT);
    // A sensor file carries no JPEG thumbnail.
    EXPECT_EQ(io.ReadThumbnail(XpString(path.c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_NOT_FOUND);

    // A developed file of model 0, 40 x 30: what its mosaic holds.
    rawtest::Wj2Plan wj2 = rawtest::Wj2Plan::Full({"Standard"});
    ASSERT_TRUE(rawtest::SaveWj2(wj2, dir.file("d.WJ2")));
    // Height 30 at reduction 2 shows the rounding: 30/2/2 is 7 in whole numbers, times 2 is 14 and
    // not 15. Width 40 divides evenly and gives 20.
    XpPixmapBase* d = io.ReadImage(XpString(dir.file("d.WJ2").c_str()), 2);
    ASSERT_NE(d, nullptr) << io.GetLastError();
    EXPECT_EQ(d->GetWidth(), 20);
    EXPECT_EQ(d->GetHeight(), 14);
    delete d;
}

TEST(XpImageIoWJX, Model2FullSizeReducedByFour) {
    xptest::TempDir dir;
    // The model's developed area (3888 x 2592 from column 16, row 8) fits.
    const std::string path = Write(dir, "big.wjx", Plan(2, 3904, 2600));
    XpImageIoWJX io;
    // The mosaic is just large enough: 16 + 3888 = 3904 columns and 8 + 2592 = 2600 rows. The
    // model's full area is therefore used, and 3888/4 = 972 by 2592/4 = 648 comes out. With a
    // smaller mosaic the size would follow the mosaic instead.
    XpPixmapBase* p = io.ReadImage(XpString(path.c_str()), 4);
    ASSERT_NE(p, nullptr) << io.GetLastError();
    EXPECT_EQ(p->GetWidth(), 972);
    EXPECT_EQ(p->GetHeight(), 648);
    delete p;

    // The 3:2 area is limited by its width in a square box: 300 wide gives 300 x 2592/3888 = 200
    // high. The box is a limit and not the resulting size.
    XpPixmapBase* f = io.ReadImageFitted(XpString(path.c_str()), XpSize(300, 300));
    ASSERT_NE(f, nullptr) << io.GetLastError();
    EXPECT_EQ(f->GetWidth(), 300);
    EXPECT_EQ(f->GetHeight(), 200);
    delete f;
}

TEST(XpImageIoWJX, OrientationTurnsTheDevelopedImage) {
    xptest::TempDir dir;
    XpImageIoWJX io;
    // Both files come from one plan and differ in the orientation alone, so their developed pixels
    // must agree one by one after the turn.
    rawtest::WjxPlan plan = Plan(7);
    const std::string upright = Write(dir, "u.wjx", plan);
    plan.orientation = 6;
    const std::string turned = Write(dir, "t.wjx", plan);
    XpPixmapBase* a = io.ReadImage(XpString(upright.c_str()), 2);
    XpPixmapBase* b = io.ReadImage(XpString(turned.c_str()), 2);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->GetWidth(), a->GetHeight());
    ASSERT_EQ(b->GetHeight(), a->GetWidth());
    // Quarter turn clockwise: (x, y) -> (H-1-y, x).
    const uint32_t* s = reinterpret_cast<const uint32_t*>(AsRGBA(a)->GetBuffer());
    const uint32_t* d = reinterpret_cast<const uint32_t*>(AsRGBA(b)->GetBuffer());
    const int W = a->GetWidth(), H = a->GetHeight();
    // The turned image has rows of H pixels, so source pixel (x, y) is found at row x, column
    // H-1-y. With H = 16 the top left pixel lands at index 15, the end of the first row, and the
    // bottom left pixel at index 0. Comparing 32-bit words checks the four channels at once.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(d[x * H + (H - 1 - y)], s[y * W + x]) << x << "," << y;
    delete a;
    delete b;

    // SetOrientation on the sensor file: 6 turned by 1 becomes 1 (upright).
    EXPECT_EQ(io.SetOrientation(XpString(turned.c_str()), 1), 0);
    XpPixmapBase* c = io.ReadImage(XpString(turned.c_str()), 2);
    ASSERT_NE(c, nullptr);
    // The width is back to that of the upright file, so the new orientation was stored in the file
    // and is honoured by the next read.
    EXPECT_EQ(c->GetWidth(), W);
    delete c;
    // A missing file has to be reported and must not be created by the attempt to update it.
    EXPECT_EQ(io.SetOrientation(XpString(dir.file("none.wjx").c_str()), 1), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(xptest::FileExists(dir.file("none.wjx")));
}

namespace {

// Takes a flat list x0, y0, x1, y1 and so on, with coordinates from 0 to 511. The record order in
// a plan's toneCurves is Y, R, G, B.
std::vector<uint16_t> Points(std::initializer_list<uint16_t> p) { return std::vector<uint16_t>(p); }

// The tables the development builds from a record.
std::vector<unsigned char> Lut(const std::vector<uint16_t>& points) {
    // Two list values make one point, so {0, 0, 511, 511} becomes two points. The count must fit
    // the record's m_points array; the callers here pass two points.
    ToneCurveData record;
    record.m_kind = 2;
    record.m_pointCount = int(points.size() / 2);
    for (size_t i = 0; i < points.size() / 2; ++i) {
        record.m_points[i][0] = points[2 * i];
        record.m_points[i][1] = points[2 * i + 1];
    }
    XpToneCurve curve;
    curve.SetFromRawCurve(record);
    // The table is copied while the curve is still alive, because curve is destroyed when the
    // function returns.
    const unsigned char* t = curve.GetLUT8(256);
    return std::vector<unsigned char>(t, t + 256);
}

} // namespace

TEST(XpImageIoWJX, ToneCurvesOnTheDevelopedPixels) {
    xptest::TempDir dir;
    XpImageIoWJX io;
    rawtest::WjxPlan plan = Plan(7);
    // Two-point curves only: the file's layout (and so its development)
    // stays alike and only the tables differ.
    for (auto& c : plan.toneCurves) c = Points({0, 0, 511, 511});
    XpPixmapBase* base = io.ReadImage(XpString(Write(dir, "plain.wjx", plan).c_str()), 1);
    ASSERT_NE(base, nullptr);
    // p0 points into the buffer of base and is read until the last comparison, so base may only be
    // deleted at the end of the test.
    const unsigned char* p0 = AsRGBA(base)->GetBuffer();
    const int n = base->GetWidth() * base->GetHeight();
    // The identity curve's table is not exact everywhere: the developed
    // values before the curves are those the identity maps to p0.
    const std::vector<unsigned char> ti = Lut(Points({0, 0, 511, 511}));
    // Inverts the identity table: returns each input k that the table maps to v. Several inputs
    // may share one output, so the result is a list of candidates, and it is empty when no input
    // gives v.
    auto before = [&](int v) {
        std::vector<int> q;
        for (int k = 0; k < 256; ++k)
            if (ti[size_t(k)] == v) q.push_back(k);
        return q;
    };

    // R inverted, G raised, B untouched, Y identity: channel tables only.
    const std::vector<uint16_t> red = Points({0, 511, 511, 0}), green = Points({0, 100, 511, 400});
    plan.toneCurves[1] = red;
    plan.toneCurves[2] = green;
    XpPixmapBase* rgb = io.ReadImage(XpString(Write(dir, "rgb.wjx", plan).c_str()), 1);
    ASSERT_NE(rgb, nullptr);
    const std::vector<unsigned char> tr = Lut(red), tg = Lut(green);
    const unsigned char* p1 = AsRGBA(rgb)->GetBuffer();
    // Accepts a pixel if at least one candidate input, sent through table t, gives the value seen.
    // The exact input is lost in p0, so a direct comparison with t[v] would fail wherever the
    // identity table is not exact. An empty candidate list counts as a failure.
    auto oneOf = [&](int got, int v, const std::vector<unsigned char>& t) {
        for (int q : before(v))
            if (t[size_t(q)] == got) return true;
        return false;
    };
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(oneOf(p1[i * 4], p0[i * 4], tr)) << i << " " << int(p1[i * 4]) << " " << int(p0[i * 4]);
        ASSERT_TRUE(oneOf(p1[i * 4 + 1], p0[i * 4 + 1], tg)) << i;
        // With the identity table this comes down to the blue byte being unchanged, since each
        // candidate of p0 maps back to p0.
        ASSERT_TRUE(oneOf(p1[i * 4 + 2], p0[i * 4 + 2], ti)) << i;
        ASSERT_EQ(p1[i * 4 + 3], 255);
    }

    // A Y curve works on luminance in 16-bit fixed point, colour kept.
    const std::vector<uint16_t> luma = Points({0, 100, 511, 450});
    // Setting every curve back to the identity removes the red and green curves of the previous
    // step, so the difference from base comes from the Y curve alone.
    for (auto& c : plan.toneCurves) c = Points({0, 0, 511, 511});
    plan.toneCurves[0] = luma;
    XpPixmapBase* y = io.ReadImage(XpString(Write(dir, "y.wjx", plan).c_str()), 1);
    ASSERT_NE(y, nullptr);
    const std::vector<unsigned char> ty = Lut(luma);
    const unsigned char* p2 = AsRGBA(y)->GetBuffer();
    // Repeats the luminance path for one pixel: widen to 16 bits, split into luma and two colour
    // differences, send luma through the Y table, convert back, then apply the identity channel
    // table.
    auto yPath = [&](int r, int g, int b, int out[3]) {
        // Multiplying by 257 stretches 0..255 to exactly 0..65535, since 255 * 257 = 65535.
        const int R = r * 257, G = g * 257, B = b * 257;
        const int cr = (512 * R - 429 * G - 83 * B) >> 10, cb = (512 * B - 173 * R - 339 * G) >> 10;
        // The weights 306 + 601 + 117 add up to 1024, so 10 of the 18 shifted bits undo the
        // weighting and the other 8 reduce 16 bits to a table index. For grey 128 the index is 128
        // and both colour differences are 0, so each channel ends as ti[ty[128]].
        const int Y = ty[size_t((306 * R + 601 * G + 117 * B) >> 18)] * 257;
        const int v[3] = {(1024 * Y + 1436 * cr) >> 10, (1024 * Y - 352 * cb - 731 * cr) >> 10,
                          (1024 * Y + 1815 * cb) >> 10};
        // The colour differences can push a channel below 0 or above 65535, so it is clamped
        // before the shift; otherwise the index could leave the 256 entries of the table.
        for (int k = 0; k < 3; ++k) out[k] = ti[size_t((v[k] < 0 ? 0 : v[k] > 65535 ? 65535 : v[k]) >> 8)];
    };
    // The three channels depend on each other here, so they cannot be checked one by one. Each
    // combination of candidate inputs is tried, and a single combination has to explain all three
    // output bytes.
    for (int i = 0; i < n; ++i) {
        bool found = false;
        for (int r : before(p0[i * 4]))
            for (int g : before(p0[i * 4 + 1]))
                for (int b : before(p0[i * 4 + 2])) {
                    int out[3];
                    yPath(r, g, b, out);
                    found = found || (out[0] == p2[i * 4] && out[1] == p2[i * 4 + 1] && out[2] == p2[i * 4 + 2]);
                }
        ASSERT_TRUE(found) << i << ": " << int(p2[i * 4]) << " " << int(p2[i * 4 + 1]) << " " << int(p2[i * 4 + 2]);
    }
    // Guards against a vacuous pass: if the Y curve were ignored, the image would be the same as
    // base.
    EXPECT_NE(std::memcmp(p2, p0, size_t(n) * 4), 0);
    delete base;
    delete rgb;
    delete y;
}

TEST(XpImageIoWJX, SizeCheckAndLengthening) {
    xptest::TempDir dir;
    rawtest::WjxPlan plan = Plan(1);
    plan.modelName = "zqc-m7";  // matched without case
    // The size is measured after the model name is set and before the padding, so the padding can
    // be worked out as the full length minus 6 minus this size. The ASSERT on the exact length
    // below confirms the sum; without it the later checks of six missing bytes would mean nothing.
    const uint32_t plain = uint32_t(rawtest::BuildWjx(plan).bytes.size());
    plan.block2Padding = 15512256u - 6u - plain;
    const std::vector<uint8_t> bytes = rawtest::BuildWjx(plan).bytes;
    ASSERT_EQ(bytes.size(), 15512250u);
    const std::string path = dir.file("short.WJX");
    ASSERT_TRUE(rawtest::WriteBytes(path, bytes));

    // Without callbacks, or when the user says no: status 5, file unchanged.
    XpImageIoWJX io;
    WJX raw;
    EXPECT_EQ(io.OpenRaw(&raw, XpString(path.c_str()), nullptr, nullptr), kRawInvalid);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);
    EXPECT_EQ(io.GetMissingBytes(), 6);
    g_ask = false;
    // Both counts start from zero, so the next lines prove that the question was put once and that
    // nothing was announced after a refusal.
    g_asked = g_told = 0;
    EXPECT_EQ(io.OpenRaw(&raw, XpString(path.c_str()), Ask, Told), kRawInvalid);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_told, 0);
    EXPECT_EQ(rawtest::ReadBytes(path), bytes);
    // Reads of a short file fail with the check's code.
    EXPECT_EQ(io.ReadThumbnail(XpString(path.c_str())), nullptr);
    EXPECT_EQ(io.GetLastError(), XP_E_IMAGEIO_BAD_FILE);

    // Agreed: six bytes 0x1A appended, told, opened.
    g_ask = true;
    // The same call as before with a yes. It returns 0 only after the file has been lengthened,
    // and it leaves raw open, which is why raw is closed before it is used again.
    EXPECT_EQ(io.OpenRaw(&raw, XpString(path.c_str()), Ask, Told), 0);
    EXPECT_EQ(g_told, 1);
    EXPECT_EQ(io.GetLastError(), 0);
    const std::vector<uint8_t> now = rawtest::ReadBytes(path);
    ASSERT_EQ(now.size(), 15512256u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), now.begin()));
    // The old bytes are unchanged at the front and only the tail is new, from 15512250 up to
    // 15512256.
    for (size_t i = bytes.size(); i < now.size(); ++i) EXPECT_EQ(now[i], 0x1A);
    raw.Close();

    // Another model, or a file that is not a sensor file, is never short.
    rawtest::WjxPlan other = Plan(1);
    // This file is far smaller than the length checked above, yet it opens without any callbacks.
    // The length rule is tied to the model name and not to the extension. GetMissingBytes must be
    // 0 again and not the 6 of the earlier refusals.
    other.modelName = "VX-10";
    const std::string small = Write(dir, "small.wjx", other);
    EXPECT_EQ(io.OpenRaw(&raw, XpString(small.c_str()), nullptr, nullptr), 0);
    EXPECT_EQ(io.GetMissingBytes(), 0);
    raw.Close();
    rawtest::WjxPlan n512 = Plan(1);
    n512.modelName = "ZQC-N512";
    const std::string wj2Name = Write(dir, "named.wj2x", n512);
    EXPECT_EQ(io.OpenRaw(&raw, XpString(wj2Name.c_str()), nullptr, nullptr), 7);  // name refused by the engine
    EXPECT_EQ(io.GetMissingBytes(), 0);
}

TEST(XpImageIoWJX, ReadRawDataLengthensDevelopedFiles) {
    xptest::TempDir dir;
    rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard"});
    plan.width = 200;
    plan.height = 200;
    // grow is the expected change in file length after the call, and told the number of
    // announcements. In the row with 4 missing bytes the user agrees, but the attempt fails, so
    // the file returns to its old length and nothing is announced.
    struct Case { uint32_t shortBy; bool ask; int status; int told; long long grow; } cases[] = {
        {2, true, kRawOk, 1, 2},            // two bytes added, the second read passes
        {3, true, kRawOk, 1, 3},
        {4, true, kRawInvalid, 0, 0},       // three bytes do not do: cut back
        {2, false, kRawFileError, 0, 0},    // not agreed: the engine's status, nothing added
    };
    for (const Case& c : cases) {
        // Each case writes the file anew, since an earlier case may have lengthened it.
        plan.mosaicShortBy = c.shortBy;
        const std::string path = dir.file("s.wj2");
        ASSERT_TRUE(rawtest::SaveWj2(plan, path));
        const std::vector<uint8_t> before = rawtest::ReadBytes(path);
        ASSERT_GE(before.size(), 65536u);
        WJX raw;
        // Opening succeeds although the mosaic is cut short. The shortage only shows when the
        // mosaic is read, which is why the repair belongs to ReadRawData.
        ASSERT_EQ(raw.Open(path.c_str()), kRawOk);
        std::vector<uint8_t> buffer(size_t(raw.GetRawDataSize()));
        g_ask = c.ask;
        g_asked = g_told = 0;
        EXPECT_EQ(XpImageIoWJX::ReadRawData(&raw, buffer.data(), XpString(path.c_str()), Ask, Told), c.status)
            << c.shortBy;
        EXPECT_EQ(g_told, c.told);
        raw.Close();
        const std::vector<uint8_t> after = rawtest::ReadBytes(path);
        ASSERT_EQ(after.size(), before.size() + size_t(c.grow)) << c.shortBy;
        // Whether bytes were added, refused or cut back again, the original content at the front
        // must not change.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    }
    // A sensor file is never lengthened here.
    rawtest::WjxPlan wplan = Plan(7);
    const std::string wjx = Write(dir, "w.wjx", wplan);
    WJX raw;
    ASSERT_EQ(raw.Open(wjx.c_str()), kRawOk);
    std::vector<uint8_t> buffer(size_t(raw.GetRawDataSize()));
    EXPECT_EQ(XpImageIoWJX::ReadRawData(&raw, buffer.data(), XpString(wjx.c_str()), Ask, Told), 0);
}

TEST(XpImageIoWJX, SharedReadGivesTheBytesOfTheWholeRead) {
    // A model-0 sensor file of full size (the keystream across every range)
    // and a developed file of an odd size (a short last range and half a
    // word at the end), on 1, 2 and 8 helpers.
    xptest::TempDir dir;
    rawtest::Wj2Plan developed;
    developed.width = 1001;
    developed.height = 777;
    ASSERT_TRUE(rawtest::SaveWj2(developed, dir.file("d.wj2")));
    const std::string files[] = {Write(dir, "m.wjx", Plan(0, 3296, 2472)), dir.file("d.wj2")};
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        WJX raw;
        ASSERT_EQ(raw.Open(path.c_str()), kRawOk);
        const size_t size = size_t(raw.GetRawDataSize());
        // Below this minimum the shared read is not offered, so a smaller fixture would not reach
        // the code under test.
        ASSERT_GE(size, XpImageIoWJX::kSharedReadMinimumBytes);
        std::vector<uint8_t> whole(size);
        // The plain single read is the reference that each shared read is compared with.
        ASSERT_EQ(raw.ReadRawData(whole.data()), kRawOk);
        for (int count : {1, 2, 8}) {
            SCOPED_TRACE(count);
            XpHelperThreads helpers(count);
            // Makes sure that the requested number of helpers is really running; with fewer, the
            // loop would test the same split more than once.
            ASSERT_EQ(count, helpers.GetCount());
            // The filler makes a range that no helper wrote stand out in the comparison. A zeroed
            // buffer could hide a gap wherever the mosaic itself holds zeros.
            std::vector<uint8_t> shared(size, 0xA5);
            ASSERT_EQ(kRawOk, XpImageIoWJX::ReadRawDataShared(&raw, shared.data(), &helpers));
            EXPECT_TRUE(shared == whole);
        }
    }
}

TEST(XpImageIoWJX, SharedReadLeavesToTheCallerWhatItCannotShare) {
    xptest::TempDir dir;
    WJX raw;
    ASSERT_EQ(raw.Open(Write(dir, "m.wjx", Plan(0, 3296, 2472)).c_str()), kRawOk);
    const size_t size = size_t(raw.GetRawDataSize());
    std::vector<uint8_t> buffer(size, 0xA5);
    const std::vector<uint8_t> untouched = buffer;

    // No helpers, none running, or all busy with another job: nothing read.
    XpHelperThreads none(0), helpers(2);
    EXPECT_EQ(kRawNotOffered, XpImageIoWJX::ReadRawDataShared(&raw, buffer.data(), nullptr));
    EXPECT_EQ(kRawNotOffered, XpImageIoWJX::ReadRawDataShared(&raw, buffer.data(), &none));
    // The job is empty, but the helpers count as busy from Start until Finish, however soon the
    // work is done. This gives the busy state without any timing. Finish has to follow before the
    // helpers can be used again.
    ASSERT_TRUE(helpers.Start([] {}));
    EXPECT_EQ(kRawNotOffered, XpImageIoWJX::ReadRawDataShared(&raw, buffer.data(), &helpers));
    helpers.Finish();
    // Not offered means that the buffer was not touched, so the caller can go on and read the
    // whole mosaic into it.
    EXPECT_TRUE(buffer == untouched);
    // A small mosaic is read whole by the caller.
    WJX small;
    ASSERT_EQ(small.Open(Write(dir, "s.wjx", Plan(7)).c_str()), kRawOk);
    // The helpers are free at this point, so only the size of the mosaic can be the reason for the
    // refusal.
    EXPECT_EQ(kRawNotOffered, XpImageIoWJX::ReadRawDataShared(&small, buffer.data(), &helpers));

    // A developed file that ends inside its mosaic: the failed range's
    // status, and the whole read (with its repair) is the caller's.
    rawtest::Wj2Plan developed;
    developed.width = 1001;
    developed.height = 777;
    developed.mosaicShortBy = 2;
    ASSERT_TRUE(rawtest::SaveWj2(developed, dir.file("short.wj2")));
    WJX cut;
    ASSERT_EQ(cut.Open(dir.file("short.wj2").c_str()), kRawOk);
    std::vector<uint8_t> mosaic(size_t(cut.GetRawDataSize()));
    // Unlike the cases above, the work was started here and failed, so the status is the file
    // error and not "not offered".
    EXPECT_EQ(kRawFileError, XpImageIoWJX::ReadRawDataShared(&cut, mosaic.data(), &helpers));
    // The helpers are free again.
    ASSERT_TRUE(helpers.Start([] {}));
    helpers.Finish();
}

TEST(XpImageIoWJX, PasteboardCopyRoundTrip) {
    xptest::TempDir dir;
    rawtest::WjxPlan plan = Plan(7);
    plan.toneCurves[1] = Points({0, 0, 256, 300, 511, 511});
    const std::string path = Write(dir, "p.wjx", plan);
    WJX raw;
    ASSERT_EQ(raw.Open(path.c_str()), kRawOk);
    // Copied by value, so the settings can still be compared after raw is closed.
    const voxa_tavik::Adjuster current = *raw.GetCurrentAdjuster();
    raw.Close();

    XpImageIoWJX io;
    NSString* type = XpString("org.tervalon.test.wjxcopy").GetNSString();
    ASSERT_EQ(io.CopyDevelopmentParametersToPasteboard(XpString(path.c_str()), type), 0);
    XpDevelopmentParameters back;
    ASSERT_EQ(back.LoadFromPasteboard(type), 0);
    EXPECT_EQ(back.GetCurrentColorMode(), current.GetColorMode());
    ASSERT_NE(back.GetCurrentAdjuster(), nullptr);
    EXPECT_FLOAT_EQ(back.GetCurrentAdjuster()->m_contrast, current.m_contrast);
    EXPECT_FLOAT_EQ(back.GetCurrentAdjuster()->m_saturation, current.m_saturation);
    // The parameters count the colour curves from 0 for red, while the file's records start with
    // Y. Curve 0 here is therefore record 1 of the plan.
    XpToneCurve* red = back.GetToneCurve(0);
    ASSERT_NE(red, nullptr);
    ASSERT_EQ(red->GetControlPointCount(), 3);
    // Points come back scaled to 0..1: 256/511 is about 0.501 and 300/511 about 0.587.
    EXPECT_NEAR(red->GetControlPoint(1)->x, 256.0 / 511, 1e-6);
    EXPECT_NEAR(red->GetControlPoint(1)->y, 300.0 / 511, 1e-6);

    // A file the engine cannot open: its status as a code, nothing copied.
    EXPECT_EQ(io.CopyDevelopmentParametersToPasteboard(XpString(dir.file("gone.wjx").c_str()), type), 0x8110);
}

// --- the developed-file writer ----------------------------------------------------------

namespace {

// Sets up one writer run: a source file in its own folder, a target path not yet written, changed
// settings and the source's tags. Tests may alter the fields before calling Run, which reads them
// at that moment. The constructor uses EXPECT because fatal assertions cannot be used in a
// constructor.
struct WriterCase {
    xptest::TempDir dir;
    std::string source, target;
    XpDevelopmentParameters parameters;
    XpSharedPtr<XpTiffTagManager> tags;

    WriterCase() {
        rawtest::WjxPlan plan = Plan(7, 96, 64);  // 3:2
        plan.toneCurves[0] = Points({0, 0, 511, 511});
        source = Write(dir, "src.wjx", plan);
        target = dir.file("out.wj2");
        WJX raw;
        EXPECT_EQ(raw.Open(source.c_str()), kRawOk);
        voxa_tavik::Adjuster a = *raw.GetCurrentAdjuster();
        raw.Close();
        a.m_contrast = 0.5f;
        a.m_saturation = -0.25f;
        // Storing and selecting use the Adjuster's own colour mode, so the changed contrast and
        // saturation belong to the mode that is current when the file is written.
        parameters.SetAdjuster(a.GetColorMode(), a);
        parameters.SelectColorMode(a.GetColorMode());
        XpToneCurve red;
        // A new curve already has its two end points, so this insertion gives three.
        red.InsertControlPoint(XpToneCurve::Point(0.5, 0.25));
        parameters.SetToneCurve(0, red);
        XpImageIoWJX io;
        tags = io.ReadTags(XpString(source.c_str()));
        EXPECT_NE(tags, nullptr);
    }
    // Writes source to target with one quarter turn. A null t means the tags read from the source;
    // a test passes its own pointer to hand over the tags of another file.
    int Run(int toTarget = 1, XpImageIoProgressCallback* progress = nullptr, XpSharedPtr<XpTiffTagManager>* t = nullptr) {
        XpImageIoWJX io;
        return io.WriteWj2(XpString(source.c_str()), &parameters, toTarget, 0, 1, XpString(target.c_str()),
                           t ? t : &tags, progress);
    }
};

// The bytes of a JPEG area (IFD `ifd`'s 513/514) of a written file.
std::vector<unsigned char> JpegArea(const std::string& path, int ifd) {
    XpImageIoWJX io;
    XpSharedPtr<XpTiffTagManager> tags = io.ReadTags(XpString(path.c_str()));
    if (tags == nullptr || !tags->GetIFD(ifd)) return {};
    // Tags 513 and 514 hold the offset and length of the JPEG data. Both values start at 0, so a
    // missing tag ends in an empty result, as do a missing IFD and an area reaching past the end
    // of the file.
    uint32_t at = 0, length = 0;
    XpImageIo::GetTagUInt(tags->GetIFD(ifd), 513, &at, false);
    XpImageIo::GetTagUInt(tags->GetIFD(ifd), 514, &length, false);
    const std::vector<unsigned char> bytes = xptest::ReadFile(path);
    // The offset is widened before the addition, so on a 64-bit platform two large 32-bit values
    // cannot wrap round and pass the check.
    if (at == 0 || size_t(at) + length > bytes.size()) return {};
    return std::vector<unsigned char>(bytes.begin() + at, bytes.begin() + at + length);
}

} // namespace

TEST(XpImageIoWJXWrite, DevelopedFileWithNewSettingsPreviewAndThumbnail) {
    WriterCase w;
    Progress progress;
    ASSERT_EQ(w.Run(1, &progress), 0);
    // A full run reports exactly these four steps. The tests that cancel stop at the first three
    // of them, so the list and those cases have to change together.
    EXPECT_EQ(progress.seen, (std::vector<int>{10, 50, 90, 99}));
    EXPECT_FALSE(HasTemporaries(w.dir.path()));
    // The expected bytes are built again from the same plan as in WriterCase. If that
    // constructor's plan changes, this lambda has to change with it.
    EXPECT_EQ(xptest::ReadFile(w.source), rawtest::BuildWjx([] {
                  rawtest::WjxPlan s = Plan(7, 96, 64);
                  s.toneCurves[0] = Points({0, 0, 511, 511});
                  return s;
              }()).bytes);  // the source is left alone

    // The engine reads the new settings, curves and orientation back.
    WJX raw;
    ASSERT_EQ(raw.Open(w.target.c_str()), kRawOk);
    EXPECT_FLOAT_EQ(raw.GetCurrentAdjuster()->m_contrast, 0.5f);
    EXPECT_FLOAT_EQ(raw.GetCurrentAdjuster()->m_saturation, -0.25f);
    // The engine reports orientation as a number of quarter turns and not as the TIFF value. The
    // start value -1 would show that nothing was stored.
    int q = -1;
    raw.GetOrientation(&q);
    EXPECT_EQ(q, 1);
    ASSERT_GE(raw.GetToneCurveCount(), 4);
    const ToneCurveData& r = *raw.GetToneCurves()[1];
    ASSERT_EQ(r.m_pointCount, 3);
    // The inserted point (0.5, 0.25) is scaled by 511 and truncated: 255.5 becomes 255 and 127.75
    // becomes 127.
    EXPECT_EQ(r.m_points[1][0], 255);  // 0.5 x 511 truncated
    EXPECT_EQ(r.m_points[1][1], 127);
    EXPECT_EQ(r.m_range[2], 511);
    const ToneCurveData& y = *raw.GetToneCurves()[0];
    EXPECT_EQ(y.m_pointCount, 2);
    raw.Close();

    // Preview and thumbnail decode with independent tools and fit their areas.
    const std::vector<unsigned char> preview = JpegArea(w.target, 0), thumb = JpegArea(w.target, 1);
    ASSERT_FALSE(preview.empty());
    ASSERT_FALSE(thumb.empty());
    ASSERT_TRUE(xptest::WriteFile(w.dir.file("preview.jpg"), preview));
    ASSERT_TRUE(xptest::WriteFile(w.dir.file("thumb.jpg"), thumb));
    // The development of a 96 x 64 mosaic is 96 x 64; fitted into 640 x 640.
    EXPECT_EQ(Shell("identify-im6.q16 -format '%w %h' '" + w.dir.file("preview.jpg") + "' 2>&1"), "640 426");
    EXPECT_EQ(Shell("identify-im6.q16 -format '%w %h' '" + w.dir.file("thumb.jpg") + "' 2>&1"), "160 120");
    // "P6" starts a colour PNM image, so a second decoder accepts the thumbnail and sees colour,
    // not grey.
    EXPECT_EQ(Shell("djpeg -pnm '" + w.dir.file("thumb.jpg") + "' 2>&1 | head -c 2"), "P6");

    // Dates and colour space through exiftool.
    char today[16];
    const time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y:%m:%d", std::localtime(&now));
    const std::string tagsOut =
        Shell("exiftool -s -s -s -d '%Y:%m:%d %H:%M:%S' -IFD0:ModifyDate -DateTimeOriginal -ColorSpace '" + w.target +
              "' 2>&1");
    // With these options exiftool prints bare values in the order requested, so the output begins
    // with ModifyDate. Only its first ten characters, the day, are compared, because the time of
    // writing is not known exactly.
    EXPECT_EQ(tagsOut.substr(0, 10), std::string(today)) << tagsOut;
    EXPECT_NE(tagsOut.find("2026:12:01 08:09:10"), std::string::npos) << tagsOut;
    EXPECT_NE(tagsOut.find("sRGB"), std::string::npos) << tagsOut;

    // The thumbnail of the written file: the 160 x 120 frame cut to the
    // mosaic's 3:2 (160 x 107 from row 6), then turned by IFD1's
    // Orientation (8 after one quarter turn).
    XpImageIoWJX io;
    XpPixmapBase* t = io.ReadThumbnail(XpString(w.target.c_str()));
    ASSERT_NE(t, nullptr) << io.GetLastError();
    // 160 x 64/96 is 106.67, rounded to 107 rows, and the quarter turn makes that the width.
    EXPECT_EQ(t->GetWidth(), 107);
    EXPECT_EQ(t->GetHeight(), 160);
    delete t;
}

TEST(XpImageIoWJXWrite, CurveRecordsKeepTenPointsAndEmptyCurvesAreStraight) {
    WriterCase w;
    XpToneCurve green;  // 12 points: the first 9 and the last are written
    // The two end points and ten inner points make 12, two more than a record keeps. Points 0 to 8
    // and the last one are written, so those at 9/11 and 10/11 are dropped. Keeping the last point
    // preserves the right end of the curve.
    for (int i = 1; i <= 10; ++i) green.InsertControlPoint(XpToneCurve::Point(i / 11.0, i / 12.0));
    ASSERT_EQ(green.GetControlPointCount(), 12);
    w.parameters.SetToneCurve(1, green);
    XpToneCurve blue;
    // Removes the higher index first, so the remaining point still has index 0.
    blue.RemoveControlPoint(1);
    blue.RemoveControlPoint(0);
    ASSERT_EQ(blue.GetControlPointCount(), 0);
    w.parameters.SetToneCurve(2, blue);
    ASSERT_EQ(w.Run(), 0);

    WJX raw;
    ASSERT_EQ(raw.Open(w.target.c_str()), kRawOk);
    const ToneCurveData& g = *raw.GetToneCurves()[2];
    ASSERT_EQ(g.m_pointCount, 10);
    // Index 8 is the last point kept from the front: 8/11 x 511 = 371.6, truncated to 371. Index 9
    // then holds the curve's end point.
    EXPECT_EQ(g.m_points[8][0], uint16_t(8 / 11.0 * 511));
    EXPECT_EQ(g.m_points[9][0], 511);
    EXPECT_EQ(g.m_points[9][1], 511);
    const ToneCurveData& b = *raw.GetToneCurves()[3];
    // A curve without points is written as a straight line from (0, 0) to (511, 511), so the
    // record still has two usable end points.
    ASSERT_EQ(b.m_pointCount, 2);
    EXPECT_EQ(b.m_points[0][0], 0);
    EXPECT_EQ(b.m_points[1][0], 511);
    EXPECT_EQ(b.m_points[1][1], 511);
}

TEST(XpImageIoWJXWrite, InPlaceAndWithoutAdjusterAndTurningTheResult) {
    WriterCase w;
    ASSERT_EQ(w.Run(), 0);
    // The developed file written again in place, with a set that has no
    // Adjuster: the file's own settings stay, curves straight.
    XpDevelopmentParameters empty;
    XpImageIoWJX io;
    Progress progress;
    // With toTarget 0 the source path is rewritten and the target may be empty. The three turns
    // passed here must have no effect, which the orientation check below confirms.
    ASSERT_EQ(io.WriteWj2(XpString(w.target.c_str()), &empty, 0, 0, 3, XpString(), nullptr, &progress), 0);
    EXPECT_FALSE(HasTemporaries(w.dir.path()));
    WJX raw;
    ASSERT_EQ(raw.Open(w.target.c_str()), kRawOk);
    EXPECT_FLOAT_EQ(raw.GetCurrentAdjuster()->m_contrast, 0.5f);
    int q = -1;
    raw.GetOrientation(&q);
    EXPECT_EQ(q, 1);  // not to a target: the turns are not applied
    // The first run stored three points for red. Two points now show that the curves come from the
    // given set even though the settings were kept from the file.
    EXPECT_EQ(raw.GetToneCurves()[1]->m_pointCount, 2);
    raw.Close();
    EXPECT_NE(Shell("exiftool -s -s -s -ColorSpace '" + w.target + "' 2>&1").find("sRGB"), std::string::npos);

    // SetOrientation on the developed file: 8 (one turn) plus 1 is 3.
    XpPixmapBase* before = io.ReadImage(XpString(w.target.c_str()), 1);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(io.SetOrientation(XpString(w.target.c_str()), 1), 0);
    ASSERT_EQ(raw.Open(w.target.c_str()), kRawOk);
    raw.GetOrientation(&q);
    EXPECT_EQ(q, 2);
    raw.Close();
    XpPixmapBase* after = io.ReadImage(XpString(w.target.c_str()), 1);
    ASSERT_NE(after, nullptr);
    // One more quarter turn swaps the sides, so width and height are compared crosswise.
    EXPECT_EQ(after->GetWidth(), before->GetHeight());
    EXPECT_EQ(after->GetHeight(), before->GetWidth());
    delete before;
    delete after;
}

namespace {

// Fails the rename onto g_failRenameTo only (the writer's scratch file is
// itself put in place by a rename first).
std::string g_failRenameTo;
// Passes other renames on to the system, and for the chosen target behaves like a failed rename:
// it returns -1 and sets errno. The errno matters because the expected code is derived from EXDEV.
int FailingRename(const char* from, const char* to) {
    if (g_failRenameTo != to) return ::rename(from, to);
    errno = EXDEV;
    return -1;
}

} // namespace

TEST(XpImageIoWJXWrite, EveryFailureLeavesTheDestinationAlone) {
    struct Case {
        const char* name;
        int code;
        std::function<int(WriterCase&)> run;
    };
    // Each entry brings its WriterCase into a failing state, runs the writer and returns its code.
    // The shared checks on the destination are made in the loop below, so a new failure only needs
    // an entry here.
    const Case cases[] = {
        {"source missing", XP_E_FILE_NOT_FOUND,
         [](WriterCase& w) {
             w.source = w.dir.file("gone.wjx");
             return w.Run();
         }},
        {"other shot's tags", XP_E_FILE_WRITE,
         [](WriterCase& w) {
             rawtest::WjxPlan other = Plan(7, 96, 64);
             // Model and size match the source, so only the Exif entries tell the two shots apart.
             // The writer has to refuse tags that do not belong to the source.
             other.exifEntries = {Ascii(36867, "2020:01:01 00:00:00")};
             XpImageIoWJX io;
             XpSharedPtr<XpTiffTagManager> t = io.ReadTags(XpString(Write(w.dir, "other.wjx", other).c_str()));
             return w.Run(1, nullptr, &t);
         }},
        {"engine refuses the source", XP_E_IMAGEIO_FAILED,
         [](WriterCase& w) {
             // The file exists but holds no raw data, so the error comes from opening it and
             // differs from that of a missing source.
             w.source = w.dir.file("src.jpg");
             EXPECT_TRUE(xptest::WriteFile(w.source, std::vector<unsigned char>(100, 1)));
             return w.Run();
         }},
        {"cancel at 10", XP_E_IMAGEIO_CANCELLED,
         [](WriterCase& w) {
             Progress p;
             p.stopAt = 10;
             p.answer = XP_E_IMAGEIO_CANCELLED;
             const int rc = w.Run(1, &p);
             // After the refusal at 10 the steps 50 and 90 are skipped, but 99 is still reported,
             // so a progress display gets its final call on cancelling too.
             EXPECT_EQ(p.seen, (std::vector<int>{10, 99}));
             return rc;
         }},
        {"cancel at 50", XP_E_IMAGEIO_CANCELLED,
         [](WriterCase& w) {
             Progress p;
             p.stopAt = 50;
             p.answer = XP_E_IMAGEIO_CANCELLED;
             return w.Run(1, &p);
         }},
        {"cancel at 90", 7,
         [](WriterCase& w) {
             Progress p;
             p.stopAt = 90;
             // Any non-zero answer stops the run. Using 7 in place of the usual cancel code shows
             // that the callback's own value is returned unchanged.
             p.answer = 7;
             return w.Run(1, &p);
         }},
        {"rename fails", XpErrnoToCode(EXDEV),
         [](WriterCase& w) {
             g_failRenameTo = w.target;
             const platform_layer::ReplaceSystemCalls failing = {::fsync, FailingRename};
             platform_layer::SetReplaceSystemCalls(&failing);
             const int rc = w.Run();
             // The replacement calls apply to the whole process and failing is a local variable,
             // so they must be taken out before the lambda returns. Otherwise later cases would
             // run with the failing rename.
             platform_layer::SetReplaceSystemCalls(nullptr);
             return rc;
         }},
        {"destination not writable", XP_E_FILE_ACCESS,
         [](WriterCase& w) {
             // CI runs as root, who may write anything: run as "nobody".
             EXPECT_EQ(::chmod(w.dir.path().c_str(), 0755), 0);
             EXPECT_EQ(::chmod(w.target.c_str(), 0644), 0);
             // The child's exit status holds 8 bits: it reports a match.
             const int rc = xptest::RunAsUnprivileged([&w] { return w.Run() == XP_E_FILE_ACCESS ? 0 : 1; });
             return rc == 0 ? XP_E_FILE_ACCESS : rc;
         }},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and files, so what one failure leaves behind cannot affect
        // the next.
        WriterCase w;
        // The destination holds recognisable old content before the run. Comparing it byte for
        // byte afterwards catches a shortened or partly written file as well as a replaced one.
        const std::vector<unsigned char> old(5000, 0x42);
        ASSERT_TRUE(xptest::WriteFile(w.target, old));
        EXPECT_EQ(c.run(w), c.code) << c.name;
        EXPECT_EQ(xptest::ReadFile(w.target), old) << c.name;
        EXPECT_FALSE(HasTemporaries(w.dir.path())) << c.name;
    }
}
