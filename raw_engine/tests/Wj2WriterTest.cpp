// Writing a ".wj2" file from a ".wjx" file: the two built-in templates walked
// with the TIFF model, the Exif copy rules, the colour-mode name, the round
// trip back through the ".wj2" reader, and a failed write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Adjuster.h"
#include "AsicReg.h"
#include "IFD.h"
#include "TIFF.h"
#include "TIFFBase.h"
#include "TiffEmitter.h"
#include "WJX.h"
#include "WJX1.h"
#include "WJX2.h"
#include "Wj2Templates.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;

namespace {

// The names in a folder, sorted ("." and ".." left out).
std::vector<std::string> FolderNames(const std::string& path) {
    // As in the reader tests, a folder that cannot be opened gives an empty list, and the names
    // are sorted because readdir gives them in no fixed order.
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Holds a copy of a built-in template and a TIFF accessor attached to it. The extra byte has to be
// added before AttachMemory, since growing the vector may move its buffer; for the same reason
// bytes must not be resized later.
struct Template {
    std::vector<uint8_t> bytes;
    TIFFBase base;
    explicit Template(int model) {
        uint32_t size = 0;
        const uint8_t* t = wj2::TemplateBytes(model, &size);
        // EXPECT does not leave the constructor, so the null pointer is tested again before it is
        // copied from.
        EXPECT_NE(t, nullptr);
        if (t) bytes.assign(t, t + size);
        // One more byte: the accessor never yields a block's last byte.
        bytes.push_back(0);
        EXPECT_EQ(base.AttachMemory(bytes.data(), static_cast<int>(bytes.size())), 1);
    }
};

std::string Text(IFD& d, uint16_t tag, int placement = Entry::Auto) {
    // GetString hands over an array the caller has to free, which the unique_ptr does. It may also
    // return null, and a std::string must not be made from that, so a missing text becomes
    // "<null>" and can be compared like any other.
    std::unique_ptr<char[]> s(d.GetString(tag, placement));
    return s ? std::string(s.get()) : std::string("<null>");
}

// A ".wjx" fixture opened through the facade.
struct Source {
    // The folder comes first because path is initialised from it. The members file and wjx stay
    // alive with the fixture, so a test can compare the written file with both the built bytes and
    // the opened source.
    xptest::TempDir dir;
    std::string path;
    rawtest::WjxFile file;
    WJX wjx;
    int status = -1;
    explicit Source(const rawtest::WjxPlan& plan) : path(dir.file("src.wjx")) {
        file = rawtest::BuildWjx(plan);
        EXPECT_TRUE(rawtest::WriteBytes(path, file.bytes));
        status = wjx.Open(path.c_str());
    }
};

// A RATIONAL is two 32-bit numbers, numerator first. They are encoded here already, so big has to
// match the bigEndian of the plan the entry is put into.
rawtest::TiffEntry Rational(uint16_t tag, uint32_t num, uint32_t den, bool big) {
    rawtest::TiffEntry e;
    e.tag = tag;
    e.type = 5;
    e.count = 1;
    rawtest::TiffEmitter enc(big);
    e.data = enc.Enc32(num);
    std::vector<uint8_t> d = enc.Enc32(den);
    e.data.insert(e.data.end(), d.begin(), d.end());
    return e;
}

rawtest::TiffEntry Short(uint16_t tag, uint16_t v, bool big) {
    rawtest::TiffEntry e;
    e.tag = tag;
    e.type = 3;
    e.count = 1;
    e.data = rawtest::TiffEmitter(big).Enc16(v);
    return e;
}

// The count of an ASCII entry includes the closing zero: "2026:12:14" has a count of 11, a full
// date with time has 20.
rawtest::TiffEntry Ascii(uint16_t tag, const std::string& s) {
    rawtest::TiffEntry e;
    e.tag = tag;
    e.type = 2;
    e.count = static_cast<uint32_t>(s.size() + 1);
    e.data.assign(s.begin(), s.end());
    e.data.push_back(0);
    return e;
}

// The written file's directories.
struct Written {
    // The accessor reads from bytes, so bytes is declared before it and is destroyed after it.
    std::vector<uint8_t> bytes;
    TIFFBase base;
    TIFF tiff;
    IFD exif, maker, raw;
    explicit Written(const std::string& path) : bytes(xptest::ReadFile(path)) {
        // The same spare byte as in Template, so the true length of the file is bytes.size() - 1.
        bytes.push_back(0);
        EXPECT_EQ(base.AttachMemory(bytes.data(), static_cast<int>(bytes.size())), 1);
        EXPECT_EQ(tiff.Parse(&base), 1);
        // Without IFD0 the lines below would go through a null pointer, and a constructor cannot
        // use ASSERT_, so it returns and leaves the three directories unparsed.
        if (!tiff.GetIFD0()) return;
        EXPECT_EQ(exif.Parse(&base, static_cast<uint32_t>(tiff.GetIFD0()->GetValueOffset(34665))), 1);
        // The maker note is found through the Exif directory, so exif has to be parsed first; the
        // raw directory hangs on IFD0 directly.
        EXPECT_EQ(maker.Parse(&base, static_cast<uint32_t>(exif.GetValueOffset(37500))), 1);
        EXPECT_EQ(raw.Parse(&base, static_cast<uint32_t>(tiff.GetIFD0()->GetValue(330, 0))), 1);
    }
};

} // namespace

// The parameter chooses the template, 0 or 1. The tests check its directories against fixed
// numbers and then open it as a file.
class Wj2TemplateWalk : public ::testing::TestWithParam<int> {};

TEST_P(Wj2TemplateWalk, EveryListedOffsetAndCount) {
    const int model = GetParam();
    const wj2::TemplateLayout& L = wj2::TemplateLayoutFor(model);
    Template t(model);
    // The extra one is the spare byte added by Template, not a part of the stored template.
    ASSERT_EQ(t.bytes.size(), size_t(L.size) + 1);
    EXPECT_EQ(L.size, model == 0 ? 173000u : 174736u);
    EXPECT_EQ(t.base.GetByteOrder(), 'I');
    TIFF tiff;
    ASSERT_EQ(tiff.Parse(&t.base), 1);
    IFD& d0 = *tiff.GetIFD0();
    // IFD0 follows the 8-byte header. With 15 entries it ends at 8 + 2 + 15 * 12 + 4 = 194, which
    // is where the description text starts.
    EXPECT_EQ(t.base.ReadUInt32(4), 8u);
    EXPECT_EQ(d0.GetCount(), 15);
    EXPECT_EQ(d0.GetValue(254), 1);
    EXPECT_EQ(d0.GetValue(259), 6);
    EXPECT_EQ(d0.GetValueOffset(270), 194);
    EXPECT_EQ(d0.GetValueCount(270), 32);
    EXPECT_EQ(d0.GetValueOffset(271), 226);
    EXPECT_EQ(Text(d0, 271), "VOXA");
    // The texts lie end to end: the description takes 194 + 32 = 226, "VOXA" with its zero ends at
    // 231, and the model name ends at 240 or 238. The different name lengths cause the shift of 2
    // between the templates in the offsets that follow.
    EXPECT_EQ(d0.GetValueOffset(272), 231);
    EXPECT_EQ(Text(d0, 272), model == 0 ? "ZQC-N512" : "ZQC-M7");
    EXPECT_EQ(d0.GetValue(274), 1);
    EXPECT_EQ(d0.GetValueOffset(282), model == 0 ? 240 : 238);
    EXPECT_EQ(d0.GetValueOffset(283), model == 0 ? 248 : 246);
    EXPECT_EQ(d0.GetValue(296), 2);
    EXPECT_EQ(d0.GetValueOffset(306), model == 0 ? 256 : 254);
    // Nineteen blanks stand for an unknown date in the length of a real one; with its zero the
    // text takes 20 bytes, so 256 + 20 = 276 is the start of the preview.
    EXPECT_EQ(Text(d0, 306), std::string(19, ' '));
    EXPECT_EQ(d0.GetValue(330), model == 0 ? 172750 : 174486);
    const int32_t jpeg = d0.GetValue(513), jpegLength = d0.GetValue(514);
    EXPECT_EQ(jpeg, model == 0 ? 276 : 274);
    EXPECT_EQ(jpegLength, model == 0 ? 145794 : 147848);
    // FF D8 opens a JPEG stream, so the preview offset really points at an image and not just at a
    // plausible number.
    EXPECT_EQ(t.bytes[jpeg], 0xFF);
    EXPECT_EQ(t.bytes[jpeg + 1], 0xD8);
    const int32_t exifAt = d0.GetValue(34665);
    EXPECT_EQ(exifAt, jpeg + jpegLength);
    EXPECT_EQ(exifAt, model == 0 ? 146070 : 148122);
    // Four bytes fit in the value field, so this entry holds the offset of the private directory
    // itself.
    EXPECT_EQ(d0.GetValueCount(50740), 4);
    EXPECT_EQ(d0.GetValueOffset(50740), model == 0 ? 151316 : 153052);
    EXPECT_EQ(d0.GetNext(), model == 0 ? 146737u : 148789u);

    IFD& d1 = *tiff.GetIFD1();
    EXPECT_EQ(d1.GetCount(), 11);
    EXPECT_EQ(d1.GetValue(513), model == 0 ? 146925 : 148975);
    EXPECT_EQ(d1.GetValue(514), model == 0 ? 4391 : 4077);
    EXPECT_EQ(Text(d1, 272), model == 0 ? "ZQC-N512" : "ZQC-M7");
    // The thumbnail ends exactly where the private directory begins: 146925 + 4391 = 151316, and
    // 148975 + 4077 = 153052 for the second template. A change of the thumbnail's length would
    // have to move everything behind it.
    EXPECT_EQ(d1.GetValue(513) + d1.GetValue(514), d0.GetValueOffset(50740));

    IFD exif, maker, interop, priv, user, raw;
    ASSERT_EQ(exif.Parse(&t.base, static_cast<uint32_t>(exifAt)), 1);
    EXPECT_EQ(exif.GetCount(), 25);
    EXPECT_EQ(exif.GetValueCount(37500), 251);
    EXPECT_EQ(exif.GetValueOffset(37500), model == 0 ? 146456 : 148508);
    EXPECT_EQ(exif.GetValue(37385), 0);
    ASSERT_EQ(maker.Parse(&t.base, static_cast<uint32_t>(exif.GetValueOffset(37500))), 1);
    EXPECT_EQ(maker.GetCount(), 19);
    EXPECT_EQ(maker.GetByte(0xB000, 0), 1);
    EXPECT_EQ(maker.GetValue(0xB001), model == 0 ? 0 : 1);
    EXPECT_EQ(Text(maker, 0xB020), "Standard");
    // The interoperability directory fills the 30 bytes up to IFD1.
    ASSERT_EQ(interop.Parse(&t.base, static_cast<uint32_t>(exif.GetValue(40965))), 1);
    EXPECT_EQ(interop.GetCount(), 2);
    // The maker note takes 251 bytes and the interoperability directory follows at once; two
    // entries need 2 + 2 * 12 + 4 = 30 bytes.
    EXPECT_EQ(exif.GetValue(40965), exif.GetValueOffset(37500) + 251);
    EXPECT_EQ(exif.GetValue(40965) + 30, int32_t(d0.GetNext()));

    ASSERT_EQ(priv.Parse(&t.base, static_cast<uint32_t>(d0.GetValueOffset(50740))), 1);
    EXPECT_EQ(priv.GetCount(), 6);
    // The private directory has 6 entries and so takes 78 bytes: 151316 + 78 = 151394 is the start
    // of the block. Its 9068 bytes lead to 160462, the user directory.
    EXPECT_EQ(priv.GetValue(0x7200), model == 0 ? 151394 : 153130);
    EXPECT_EQ(priv.GetValue(0x7201), 9068);
    EXPECT_EQ(priv.GetValue(0x7220), 1);
    EXPECT_EQ(priv.GetValue(0x7240), model == 0 ? 160462 : 162198);
    EXPECT_EQ(priv.GetValue(0x7241), 0);
    ASSERT_EQ(user.Parse(&t.base, static_cast<uint32_t>(priv.GetValue(0x7240))), 1);
    // The user directory starts without entries but has room to grow: 172750 - 160462 = 12288
    // bytes up to the raw directory, and the same in the second template.
    EXPECT_EQ(user.GetCount(), 0);
    ASSERT_EQ(raw.Parse(&t.base, static_cast<uint32_t>(d0.GetValue(330))), 1);
    EXPECT_EQ(raw.GetCount(), 19);
    // The mosaic position equals the template's size, so the samples can simply be added behind
    // it.
    EXPECT_EQ(raw.GetValue(273), int32_t(L.size));
    EXPECT_EQ(raw.GetValue(256), model == 0 ? 3360 : 3168);
    EXPECT_EQ(raw.GetValue(257), model == 0 ? 2460 : 2324);
    // One strip holds the whole mosaic, so its byte count is 2 * width * height: 2 * 3360 * 2460 =
    // 16531200 and 2 * 3168 * 2324 = 14724864.
    EXPECT_EQ(raw.GetValue(279), model == 0 ? 16531200 : 14724864);
    EXPECT_EQ(raw.GetValue(278), raw.GetValue(257));
    EXPECT_EQ(raw.GetValue(262), 32803);
}

// With a mosaic behind it, a template is a ".wj2" file the reader opens: the
// private block is scrambled with the template's own key and holds one
// "Standard" colour mode.
TEST_P(Wj2TemplateWalk, OpensAsAWj2File) {
    const int model = GetParam();
    const wj2::TemplateLayout& L = wj2::TemplateLayoutFor(model);
    uint32_t size = 0;
    const uint8_t* t = wj2::TemplateBytes(model, &size);
    ASSERT_NE(t, nullptr);
    std::vector<unsigned char> file(t, t + size);
    // The template ends where its mosaic should begin, so the missing samples are added here.
    // Their value does not matter, since this test does not read them.
    file.resize(size + 2u * uint32_t(L.width) * uint32_t(L.height), 0x11);
    xptest::TempDir dir;
    std::string path = dir.file("t.wj2");
    ASSERT_TRUE(xptest::WriteFile(path, file));
    WJX2 r;
    ASSERT_EQ(r.Open(path.c_str()), kRawOk);
    EXPECT_EQ(r.GetPrivateKey(), L.key);
    EXPECT_EQ(r.GetModelNumber(), model == 0 ? 0 : 1);
    EXPECT_EQ(r.GetFileColorMode(), 2);
    ASSERT_EQ(r.GetAdjusterCount(), 1);
    const Adjuster& a = *r.GetAdjusters()[0];
    EXPECT_EQ(a.GetColorMode(), 2);
    EXPECT_EQ(a.GetColorSpace(), 0);
    // Six distinct preset triplets.
    const int slots[6] = {0, 1, 2, 3, 5, 6};
    // The first and third gain are joined into one number for comparing two presets, which works
    // as long as the third stays below 10000. The slots left out are those the reader fills from
    // its model table and not from the file.
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j)
            EXPECT_NE(a.m_presetGains[slots[i]][0] * 10000 + a.m_presetGains[slots[i]][2],
                      a.m_presetGains[slots[j]][0] * 10000 + a.m_presetGains[slots[j]][2]);
    EXPECT_EQ((*a.m_pCameraRegisters)[250], 16u);
}

INSTANTIATE_TEST_SUITE_P(Models, Wj2TemplateWalk, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 0 ? "First" : "Second"; });

class Wj2FromWjx : public ::testing::TestWithParam<bool> {};

// Round trip: the ".wj2" file reads back with the ".wjx" file's chip state,
// settings, tone curves, orientation, mosaic and geometry.
TEST_P(Wj2FromWjx, RoundTrip) {
    // Two camera models, because they lead to different templates: model 0 uses the first and
    // model 2 the second, as the file sizes below show.
    for (int model : {0, 2}) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.bigEndian = GetParam();
        plan.modelIndex = model;
        plan.orientation = 6;
        Source src(plan);
        ASSERT_EQ(src.status, kRawOk);
        Adjuster* current = src.wjx.GetCurrentAdjuster();
        // The settings are changed after opening, so the written file must carry the current
        // values and not those of the source file. Both are whole steps: 0.4 * 3000 = 1200 and
        // -0.7 * 3000 = -2100.
        current->m_exposure = 0.4f;
        current->m_hue = -0.7f;
        std::string out = src.dir.file("out.wj2");
        ASSERT_EQ(src.wjx.Save(out.c_str(), 2), kRawOk) << "model " << model;
        const uint32_t templateSize = model == 0 ? 173000u : 174736u;
        EXPECT_EQ(xptest::ReadFile(out).size(), templateSize + 2u * 40u * 30u);

        WJX2 r;
        ASSERT_EQ(r.Open(out.c_str()), kRawOk);
        // The geometry must come from the source; the templates themselves state 3360 x 2460 and
        // 3168 x 2324.
        EXPECT_EQ(r.GetWidth(), plan.width);
        EXPECT_EQ(r.GetHeight(), plan.height);
        int turns = -1;
        r.GetOrientation(&turns);
        // Tag 274 was 6 in the source, which is 3 quarter turns, the same pairing as in the save
        // test of the reader.
        EXPECT_EQ(turns, 3);
        EXPECT_EQ(r.GetModelNumber(), model);  // the camera's, whichever template

        const Adjuster& from = *src.wjx.GetFileColorModeAdjuster();
        ASSERT_EQ(r.GetAdjusterCount(), 1);
        const Adjuster& to = *r.GetAdjusters()[0];
        EXPECT_EQ(to.GetColorMode(), from.GetColorMode());
        int nonZero = 0;
        // Registers have even numbers, so the loop goes in steps of two.
        for (int w = 0; w < AsicReg::kWords; w += 2) {
            // The reader sets 212 and 214 to 0 whatever the file holds, so they cannot come back
            // from the source. Registers 250 and 566 are left out of the comparison too.
            if (w == 212 || w == 214 || w == 250 || w == 566) continue;
            // The working registers of the source become the stored camera registers of the new
            // file; the two sides use different members on purpose. ASSERT stops at the first
            // register that was mapped wrongly.
            ASSERT_EQ((*to.m_pCameraRegisters)[w], (*from.m_pRegisters)[w]) << "register " << w;
            nonZero += (*from.m_pRegisters)[w] != 0;
        }
        EXPECT_GT(nonZero, 200) << "the fixture's chip state is too plain to show a mapping fault";
        EXPECT_EQ(std::memcmp(to.m_pCameraCurves, from.m_pCurves, kCurveTableSize * 2), 0);

        const Adjuster& back = *r.GetCurrentAdjuster();
        const float a[] = {back.m_exposure, back.m_hue, back.m_contrast, back.m_saturation, back.m_colorTemperature};
        const float b[] = {current->m_exposure, current->m_hue, current->m_contrast, current->m_saturation,
                           current->m_colorTemperature};
        // Settings are stored as whole steps of 1/3000, so a value may come back up to one step
        // away.
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(a[i], b[i], 1.0 / 3000) << i;
        EXPECT_EQ(back.m_whiteBalanceMode, current->m_whiteBalanceMode);
        EXPECT_EQ(back.m_spoitY, current->m_spoitY);
        for (int i = 0; i < 4; ++i) {
            const ToneCurveData& x = *r.GetToneCurves()[i];
            const ToneCurveData& y = *src.wjx.GetToneCurves()[i];
            ASSERT_EQ(x.m_pointCount, y.m_pointCount) << i;
            // The whole point array is compared, so slots behind the point count have to agree as
            // well.
            EXPECT_EQ(std::memcmp(x.m_points, y.m_points, sizeof(x.m_points)), 0) << i;
            EXPECT_EQ(std::memcmp(x.m_range, y.m_range, sizeof(x.m_range)), 0) << i;
        }
        EXPECT_EQ(r.GetCurveOption(), src.wjx.GetCurveOption());
        std::vector<uint8_t> mosaic(static_cast<size_t>(r.GetRawDataSize()));
        ASSERT_EQ(r.ReadRawData(mosaic.data()), kRawOk);
        // The source is built in both byte orders, and the samples read from the new file must
        // equal the fixture's mosaic in both.
        EXPECT_EQ(mosaic, src.file.mosaic);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, Wj2FromWjx, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MM" : "II"; });

TEST(Wj2FromWjxExif, CopiedShotValuesAndCameraLevels) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    // The source is "MM" while the template is "II", so numbers have to be converted and not
    // copied as bytes: 400 is 0x0190 and would turn into 0x9001.
    plan.bigEndian = true;
    // The second date is too short on purpose: it has 11 bytes with its zero where the template's
    // field has 20.
    plan.exifEntries = {Rational(33434, 1, 250, true), Rational(33437, 56, 10, true), Short(34855, 400, true),
                        Ascii(36867, "2026:12:14 10:11:12"), Ascii(36868, "2026:12:14"), Short(37383, 3, true),
                        Rational(37386, 35, 1, true)};
    // Three states of a camera level: entry 80 is absent, so no Saturation may be written; -1
    // becomes 1 in the Exif field and 1 becomes 2.
    plan.cameraEntries.erase(80);
    plan.cameraEntries[81] = -1;
    plan.cameraEntries[82] = 1;
    Source src(plan);
    ASSERT_EQ(src.status, kRawOk);
    std::string out = src.dir.file("out.wj2");
    ASSERT_EQ(src.wjx.Save(out.c_str(), 2), kRawOk);
    Written w(out);
    // A rational is too long for the value field, which holds an offset instead. A missing entry
    // gives 0/0, which fails the comparison and does not crash.
    auto rational = [&](uint16_t tag) {
        Entry* e = w.exif.FindEntry(tag);
        return e ? std::make_pair(w.base.ReadUInt32(e->value), w.base.ReadUInt32(e->value + 4))
                 : std::make_pair(0u, 0u);
    };
    EXPECT_EQ(rational(33434), std::make_pair(1u, 250u));
    // The fraction is copied as it stands: 56/10 must not be reduced to 28/5.
    EXPECT_EQ(rational(33437), std::make_pair(56u, 10u));
    EXPECT_EQ(rational(37386), std::make_pair(35u, 1u));
    EXPECT_EQ(w.exif.GetValue(34855), 400);
    EXPECT_EQ(w.exif.GetValue(37383), 3);
    EXPECT_EQ(Text(w.exif, 36867), "2026:12:14 10:11:12");
    EXPECT_EQ(Text(w.exif, 36868), std::string(19, ' '));  // other length: blanks (unknown) kept
    EXPECT_EQ(w.exif.GetValue(41992), 1);  // Contrast from entry 81 = -1
    EXPECT_EQ(w.exif.GetValue(41994), 2);  // Sharpness from entry 82 = 1
    // What the source does not hold is not stated: MaxApertureValue,
    // ExposureProgram and Flash absent, Saturation (camera entry 80) absent.
    for (uint16_t tag : {37381, 34850, 37385, 41993}) EXPECT_EQ(w.exif.FindEntry(tag), nullptr) << tag;
}

// A camera file without shot values (nothing in its Exif directory but the
// maker note) gives a ".wj2" that states none of the template's placeholder
// values, and names the camera as the source does: its model name in IFD0
// and the thumbnail's IFD1 (in the template's room, in a room of its own
// when longer, left out when there is none) and its model number in the
// maker note. The ".wj2" reader, the tag model and exiftool read it so.
TEST(Wj2FromWjxExif, NothingTheCameraDidNotRecord) {
    struct Case {
        int model;
        std::string name;  // empty: the camera wrote none
    } const cases[] = {
        {0, "VX-10"}, {0, "ZQC-N512"}, {1, "ZQC"}, {2, "VOXA ZQC-R3 Mark II"}, {2, ""}, {1, std::string(300, 'M')},
    };
    // The names try the template's room from all sides. "ZQC-N512" fits exactly and "VX-10" is
    // shorter; "VOXA ZQC-R3 Mark II" needs 20 bytes where "ZQC-M7" has 7; the empty name and the
    // one with 300 letters end up with no model entry at all.
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " \"" + c.name.substr(0, 20) + "\"");
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = c.model;
        plan.modelName = c.name;
        plan.exifEntries.clear();
        plan.cameraEntries.erase(80);
        plan.cameraEntries.erase(81);
        plan.cameraEntries.erase(82);
        Source src(plan);
        ASSERT_EQ(src.status, kRawOk);
        const std::string out = src.dir.file("out.wj2");
        ASSERT_EQ(src.wjx.Save(out.c_str(), 2), kRawOk);

        Written w(out);
        // Left: the Exif version, the blank (unknown) dates, the maker note,
        // the colour space the imaging library sets, the interoperability
        // directory, and that the file comes from a camera.
        std::vector<int> tags;
        for (int i = 0; i < w.exif.GetCount(); ++i) tags.push_back(w.exif.GetEntry(i)->tag);
        // The full list is compared, so a placeholder that stayed behind fails here as well as a
        // lost entry. TIFF also wants the tags in rising order.
        EXPECT_EQ(tags, (std::vector<int>{36864, 36867, 36868, 37500, 40961, 40965, 41728, 41729}));
        // The next-directory offset sits directly behind the last entry. With 8 entries left out
        // of 25 it has to move from byte 302 of the directory to byte 98; otherwise a reader would
        // take leftover entry bytes for an offset.
        EXPECT_EQ(w.exif.GetNext(), 0u) << "next-directory offset";
        // A name has to stay below 256 characters to be carried over; a longer one is left out and
        // not cut.
        const bool named = !c.name.empty() && c.name.size() < 256;
        for (IFD* d : {w.tiff.GetIFD0(), w.tiff.GetIFD1()}) EXPECT_EQ(Text(*d, 272), named ? c.name : "<null>");
        EXPECT_EQ(w.maker.GetValue(0xB001), c.model);

        WJX2 r;
        ASSERT_EQ(r.Open(out.c_str()), kRawOk);
        EXPECT_EQ(r.GetModelNumber(), c.model);
        // Without a model entry GetModelName returns null, which is mapped to a text because the
        // file has no name to compare.
        EXPECT_STREQ(r.GetModelName() ? r.GetModelName() : "<null>", named ? c.name.c_str() : "<null>");
        std::vector<uint8_t> mosaic(static_cast<size_t>(r.GetRawDataSize()));
        ASSERT_EQ(r.ReadRawData(mosaic.data()), kRawOk);
        EXPECT_EQ(mosaic, src.file.mosaic);

        // An outside program has to agree with the project's own reader. The repeated -s prints
        // bare values, and -f prints "-" for a tag that is not there, so the output has one line
        // per tag asked for: the model and then ten dashes.
        const std::string shown = xptest::CommandOutput(
            "exiftool -s -s -s -f -Model -ExposureTime -FNumber -ExposureProgram -ISO -MaxApertureValue "
            "-FocalLength -Flash -MeteringMode -ExposureCompensation -Saturation '" + out + "'");
        EXPECT_EQ(shown, (named ? c.name : std::string("-")) + "\n-\n-\n-\n-\n-\n-\n-\n-\n-\n-\n");
    }
}

// The white-balance presets are the camera's too: a ".wj2" develops a
// preset white balance with the gains of the ".wjx" it was made from, not
// with the template's.
TEST(Wj2FromWjxExif, PresetGainsAreTheCamerasNotTheTemplates) {
    for (int model : {0, 2}) {
        SCOPED_TRACE(model);
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = model;
        Source src(plan);
        ASSERT_EQ(src.status, kRawOk);
        const std::string out = src.dir.file("out.wj2");
        ASSERT_EQ(src.wjx.Save(out.c_str(), 2), kRawOk);
        WJX2 r;
        ASSERT_EQ(r.Open(out.c_str()), kRawOk);
        const Adjuster& from = *src.wjx.GetCurrentAdjuster();
        // Both the current settings and the stored mode are checked. The reader takes some presets
        // from a table chosen by the model number, so all of them agree only if the file carries
        // the right gains and the right model.
        for (const Adjuster* to : {r.GetCurrentAdjuster(), r.GetFileColorModeAdjuster()})
            for (int p = 0; p < Adjuster::kPresetCount; ++p)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(to->m_presetGains[p][c], from.m_presetGains[p][c]) << p << "/" << c;
    }
}

TEST(Wj2FromWjxExif, ColourModeNameInBothPlaces) {
    // "Real" is the telling case, since the templates already say "Standard". The name has to
    // change in the maker note and in the colour-mode directory, or the reader would find a file
    // mode for which no directory is stored.
    struct Case { int byte; const char* name; int mode; } cases[] = {{1, "Real", 3}, {0, "Standard", 2}};
    for (const Case& c : cases) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.colorModeByte = c.byte;
        Source src(plan);
        ASSERT_EQ(src.status, kRawOk);
        std::string out = src.dir.file("out.wj2");
        ASSERT_EQ(src.wjx.Save(out.c_str(), 2), kRawOk);
        Written w(out);
        EXPECT_EQ(Text(w.maker, 0xB020), c.name);
        WJX2 r;
        ASSERT_EQ(r.Open(out.c_str()), kRawOk);
        EXPECT_EQ(r.GetFileColorMode(), c.mode);
        ASSERT_EQ(r.GetAdjusterCount(), 1);
        EXPECT_EQ(r.GetAdjusters()[0]->GetColorMode(), c.mode);
    }
}

TEST(Wj2FromWjxExif, TemplateGeometryKeptWhenTheSourceMatches) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = 1;
    // This is the second template's own geometry. The other tests replace these fields with 40 x
    // 30; here the same numbers must come out again.
    plan.width = 3168;
    plan.height = 2324;
    Source src(plan);
    ASSERT_EQ(src.status, kRawOk);
    std::string out = src.dir.file("out.wj2");
    ASSERT_EQ(src.wjx.Save(out.c_str(), 2), kRawOk);
    Written w(out);
    // One is taken off for the spare byte that Written adds to its copy.
    EXPECT_EQ(w.bytes.size() - 1, 174736u + 14724864u);
    EXPECT_EQ(w.raw.GetValue(256), 3168);
    EXPECT_EQ(w.raw.GetValue(279), 14724864);
}

// A write that cannot create its new file leaves no file behind and an
// existing target byte-identical (the folder is not writable for the
// unprivileged child; the target itself is).
TEST(Wj2FromWjxExif, FailedWriteLeavesTheTargetUntouched) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    xptest::TempDir dir;
    std::string source = dir.file("src.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(source, rawtest::BuildWjx(plan).bytes));
    std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    std::string target = locked + "/t.wj2";
    // Four bytes that form no valid file are enough: the target is to be replaced as a whole, so
    // its content is not needed for the write.
    ASSERT_TRUE(xptest::WriteFile(target, {1, 2, 3, 4}));
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(source.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string fresh = locked + "/new.wj2";
    // The same object tries two saves in a row, first over an existing file and then to a new
    // name, so a failed save must also leave it able to report the next failure.
    int rc = xptest::RunAsUnprivileged([&]() {
        WJX wjx;
        if (wjx.Open(source.c_str()) != kRawOk) return 10;
        if (wjx.Save(target.c_str(), 2) != kRawFileError) return 11;
        if (wjx.GetLastError() != EACCES) return 12;
        if (wjx.Save(fresh.c_str(), 2) != kRawFileError) return 13;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(xptest::ReadFile(target), std::vector<unsigned char>({1, 2, 3, 4}));
    EXPECT_FALSE(xptest::FileExists(fresh));
    // The old target is the one name left: neither the new file nor a temporary one remains after
    // the two failures.
    EXPECT_EQ(FolderNames(locked), std::vector<std::string>{"t.wj2"});
}
