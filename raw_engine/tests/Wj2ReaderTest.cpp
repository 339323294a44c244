// ".wj2" files: reading every stored colour mode (register map, packed bits,
// cross-mode coefficients, curves, presets), the user settings and tone
// curves, the mosaic, broken files, and saving settings in place.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Adjuster.h"
#include "AsicReg.h"
#include "Entry.h"
#include "IFD.h"
#include "TIFFBase.h"
#include "TiffEmitter.h"
#include "WJX.h"
#include "WJX2.h"
#include "Wj2Builder.h"
#include "Wj2Registers.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;
using rawtest::RegisterFill;
using rawtest::Wj2Fault;
using rawtest::Wj2Layout;
using rawtest::Wj2Plan;

namespace {

// The names in a folder, sorted ("." and ".." left out).
std::vector<std::string> FolderNames(const std::string& path) {
    // A folder that cannot be opened gives an empty list, so a caller comparing names or counts
    // sees a failed check, not a crash.
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, and one caller compares the result with a literal list, so the
    // names are sorted first.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds the planned file in a folder of its own, opens it and keeps the result of Open in status
// for the test to judge. The member order matters: path is initialised from dir, and members are
// destroyed in reverse order, so the reader goes before the folder it reads from.
struct Opened {
    xptest::TempDir dir;
    std::string path;
    Wj2Layout layout;
    WJX2 reader;
    int status = -1;
    Opened(const Wj2Plan& plan, const char* name = "f.wj2") : path(dir.file(name)) {
        // A constructor cannot use ASSERT_, which returns from the function, so a failed build is
        // recorded here and the test goes on to its own status check. SaveWj2 also fills layout,
        // from which the tests take directory offsets.
        EXPECT_TRUE(rawtest::SaveWj2(plan, path, &layout));
        status = reader.Open(path.c_str());
    }
};

// Keeps the low byte and extends its sign over the full register word: 0x12F0 becomes 0xF0, which
// is -16, stored as 0xFFFFFFF0.
uint32_t S8(uint16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v & 0xFF))); }

// Value field of `tag` in the directory at `offset` of a file image.
int32_t FieldIn(const std::vector<uint8_t>& bytes, uint32_t offset, uint16_t tag) {
    // The image comes in as const while the accessor is attached to a mutable buffer, hence the
    // copy. It is declared before b and d so that it outlives both. The result -1 also stands for
    // a failed attach or parse, so this helper cannot prove a stored -1; the callers expect other
    // numbers.
    std::vector<uint8_t> copy = bytes;
    TIFFBase b;
    if (!b.AttachMemory(copy.data(), static_cast<int>(copy.size()))) return -1;
    IFD d;
    if (!d.Parse(&b, offset)) return -1;
    return d.GetValueOffset(tag);
}

} // namespace

// The parameter is the byte order of the built file: false for "II", true for "MM". Everything the
// test expects is the same for both.
class Wj2ByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(Wj2ByteOrder, OpensGeometryModesPresetsAndMosaic) {
    Wj2Plan plan = Wj2Plan::Full({"Standard", "Real"});
    plan.bigEndian = GetParam();
    // Tag 274 is turned into a count of quarter turns: 8 is read as 1 here, while the save test
    // below stores 3 turns as 6.
    plan.orientation = 8;
    plan.modelIndex = 0;
    // The second mode alone gets colour space 1, so the two checks on GetColorSpace show that the
    // value is taken per mode and not from the file as a whole.
    plan.modes[1].colorSpace = 1;
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    WJX2& r = o.reader;
    EXPECT_EQ(r.GetFormatGeneration(), 2);
    EXPECT_EQ(r.GetModelNumber(), 0);
    EXPECT_STREQ(r.GetModelName(), "ZQC-N512");
    EXPECT_STREQ(r.GetPath(), o.path.c_str());
    EXPECT_EQ(r.GetWidth(), 40);
    EXPECT_EQ(r.GetHeight(), 30);
    EXPECT_EQ(r.GetPreviewWidth(), 8);
    EXPECT_EQ(r.GetPreviewHeight(), 6);
    // Two bytes a sample: 40 * 30 * 2 = 2400 for the mosaic and 8 * 6 * 2 = 96 for the preview.
    EXPECT_EQ(r.GetRawDataSize(), 2400);
    EXPECT_EQ(r.GetPreviewDataSize(), 96);
    EXPECT_EQ(r.GetFileSize(), o.layout.size);
    EXPECT_EQ(r.GetUserSettingsOffset(), o.layout.userDir);
    int orientation = -1;
    r.GetOrientation(&orientation);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(r.GetFileColorMode(), 2);
    ASSERT_EQ(r.GetAdjusterCount(), 2);
    EXPECT_EQ(r.HasAdjuster(2), 1);
    EXPECT_EQ(r.HasAdjuster(3), 1);
    EXPECT_EQ(r.HasAdjuster(4), 0);
    Adjuster* standard = r.GetAdjusters()[0];
    Adjuster* real = r.GetAdjusters()[1];
    // These compare pointers: the lookups by mode hand out the same objects as the list, in the
    // order the plan names the modes, with mode 2 first and 3 second.
    EXPECT_EQ(r.GetFileColorModeAdjuster(), standard);
    EXPECT_EQ(r.GetAdjuster(3), real);
    EXPECT_EQ(standard->GetColorSpace(), 0);
    EXPECT_EQ(real->GetColorSpace(), 1);
    EXPECT_EQ(real->GetModelNumber(), 0);
    EXPECT_EQ(real->m_effectMode, 1);
    EXPECT_EQ(real->m_whiteBalanceMode, 1);

    // Presets: 0 <- 0x7481, 1 <- 0x7480, 2 <- 0x7484, 3 <- 0x7482, 5 <- 0x7483,
    // 6 <- 0x7486 (the builder stores 300 + n, 256, 500 + n in the n-th of
    // 0x7480..0x7484, 0x7486); 4, 7, 8, 9 from the model-0 table.
    const int expected[10][3] = {{301, 256, 501}, {300, 256, 500}, {304, 256, 504}, {302, 256, 502},
                                 {256, 256, 256}, {303, 256, 503}, {305, 256, 505}, {400, 256, 703},
                                 {455, 256, 595}, {286, 256, 1015}};
    for (int t = 0; t < 10; ++t)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(real->m_presetGains[t][c], expected[t][c]) << t << "/" << c;

    // Curve table: stored parts at 129.., 385.., 641.., 768..; constants between.
    const uint16_t* curves = standard->m_pCameraCurves;
    // The checks sit on both sides of the borders between stored and constant parts. Index 128 is
    // still constant and 129 is the first stored value; the stored values rise by 5, so index 224
    // holds 1000 + 95 * 5 = 1475, and 225 is constant again.
    EXPECT_EQ(curves[128], 0);
    EXPECT_EQ(curves[129], 1000);
    EXPECT_EQ(curves[224], 1000 + 95 * 5);
    EXPECT_EQ(curves[225], 4352);
    EXPECT_EQ(curves[385], 2000);
    EXPECT_EQ(curves[641], 3000);
    EXPECT_EQ(curves[768], 4000);
    EXPECT_EQ(curves[847], 4000 + 79 * 5);
    EXPECT_EQ(curves[895], 2047);
    // No setting has been applied to the stored mode, so its working curves must still equal the
    // curves from the file over all 896 entries of 16 bits.
    EXPECT_EQ(std::memcmp(standard->m_pCurves, curves, 896 * 2), 0);

    // No user settings: a copy of the file's mode, not applied; straight curves.
    Adjuster* current = r.GetCurrentAdjuster();
    // The current Adjuster has to be an object of its own, or changing the user's settings would
    // change the mode stored in the file as well.
    EXPECT_NE(current, standard);
    EXPECT_EQ(current->GetColorMode(), 2);
    EXPECT_EQ(std::memcmp(current->m_pRegisters->Data(), standard->m_pCameraRegisters->Data(), AsicReg::kWords * 4), 0);
    ASSERT_EQ(r.GetToneCurveCount(), 4);
    // A curve missing from the file becomes a straight line with two points, the second at 511,
    // and an index of -1.
    for (int i = 0; i < 4; ++i) {
        const ToneCurveData* t = r.GetToneCurves()[i];
        EXPECT_EQ(t->m_curveIndex, -1);
        EXPECT_EQ(t->m_kind, 2);
        EXPECT_EQ(t->m_pointCount, 2);
        EXPECT_EQ(t->m_points[1][0], 511);
        EXPECT_EQ(t->m_range[2], 511);
    }
    EXPECT_EQ(r.GetCurveOption(), 0);

    std::vector<uint8_t> mosaic(static_cast<size_t>(r.GetRawDataSize()));
    ASSERT_EQ(r.ReadRawData(mosaic.data()), kRawOk);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The high byte is taken first for both parameter values: ReadRawData delivers the
            // samples in one fixed byte order whatever the order of the file. Sample x = 1, y = 2
            // has index 81 and so uses bytes 162 and 163.
            uint16_t s = static_cast<uint16_t>((mosaic[2 * (y * 40 + x)] << 8) | mosaic[2 * (y * 40 + x) + 1]);
            ASSERT_EQ(s, rawtest::Wj2Sample(plan, x, y)) << x << "," << y;
        }
    // The preview's size is reported above, yet its pixels cannot be had from this reader. A
    // caller must look at the status and not at GetPreviewDataSize.
    EXPECT_EQ(r.ReadPreview(mosaic.data()), kRawNotOffered);
}

INSTANTIATE_TEST_SUITE_P(Orders, Wj2ByteOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MM" : "II"; });

// Both ends of every range of both maps, the fixed registers and the packed
// bits; read from the file's own colour mode (no cross-mode step).
TEST(Wj2Reader, RegisterMap) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    // The upper byte 0x12 is there to be dropped. Register 348 must come out as -16, checked after
    // the table, and a reader that took all 16 bits would give 0x12F0.
    plan.modes[0].entries[0x76c4] = rawtest::Wj2Values{{0x12F0}, 0};  // s8: -16
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const AsicReg& reg = *o.reader.GetAdjusters()[0]->m_pCameraRegisters;
    // Each row names a register, the tag it is read from and the index of the value inside that
    // tag. Values of one tag lie two registers apart: 0x7300 starts at 38, so its value 3 is in 38
    // + 2 * 3 = 44. Rows marked true are signed bytes.
    struct Row { int reg; uint16_t tag; int index; bool s8 = false; } rows[] = {
        {38, 0x7300, 0}, {44, 0x7300, 3}, {46, 0x7301, 0}, {48, 0x7303, 0}, {54, 0x7303, 3}, {56, 0x7305, 0},
        {60, 0x7305, 2}, {62, 0x7308, 0}, {76, 0x7308, 7}, {396, 0x7321, 0}, {502, 0x7322, 0}, {530, 0x7323, 0},
        {78, 0x7340, 0}, {80, 0x7341, 0}, {82, 0x7360, 0}, {118, 0x7372, 0}, {120, 0x7390, 0}, {134, 0x7397, 0},
        {136, 0x73b0, 0}, {148, 0x73b6, 0}, {150, 0x73d0, 0}, {158, 0x73d4, 0}, {160, 0x73f0, 0}, {166, 0x73f3, 0},
        {168, 0x7430, 0}, {172, 0x7430, 2}, {174, 0x7431, 0}, {202, 0x743f, 0}, {204, 0x7461, 0}, {210, 0x7464, 0},
        {248, 0x7465, 0}, {250, 0x7466, 0},
        {216, 0x7600, 0}, {238, 0x7600, 11}, {240, 0x7601, 0}, {246, 0x7604, 0}, {252, 0x7607, 0}, {254, 0x7608, 0},
        {256, 0x7650, 0}, {268, 0x7656, 0}, {270, 0x7657, 0}, {274, 0x7657, 2}, {276, 0x7658, 0}, {292, 0x7660, 0},
        {294, 0x7661, 0}, {300, 0x7661, 3}, {302, 0x7662, 0}, {308, 0x7665, 0}, {310, 0x7680, 0}, {336, 0x768d, 0},
        {340, 0x76c0, 0}, {344, 0x76c2, 0}, {346, 0x76c3, 0, true}, {350, 0x76c5, 0}, {356, 0x76c5, 3},
        {358, 0x76c6, 0}, {364, 0x76c6, 3}, {366, 0x76c7, 0, true}, {372, 0x76c7, 3, true}, {374, 0x76c8, 0, true},
        {380, 0x76c8, 3, true}, {384, 0x76ca, 0}, {386, 0x76d0, 0}, {394, 0x76d4, 0}, {398, 0x76d6, 0},
        {418, 0x76e0, 0}, {420, 0x7700, 0}, {430, 0x7705, 0}, {432, 0x7706, 0}, {446, 0x7706, 7}, {448, 0x7707, 0},
        {462, 0x7707, 7}, {464, 0x7708, 0}, {478, 0x7708, 7}, {480, 0x7709, 0}, {494, 0x7709, 7}, {496, 0x770a, 0},
        {498, 0x770b, 0}, {500, 0x7720, 0}, {504, 0x7722, 0}, {524, 0x772c, 0}, {526, 0x7740, 0}, {528, 0x7741, 0},
        {532, 0x7743, 0}, {548, 0x774b, 0}, {550, 0x774d, 0}, {566, 0x7755, 0},
    };
    // RegisterFill yields the expected number for a tag and index, so the table needs no values of
    // its own. Unsigned rows compare the 16 bits as they are, signed rows go through S8 first.
    for (const Row& row : rows) {
        uint16_t v = RegisterFill(row.tag, row.index);
        EXPECT_EQ(reg[row.reg], row.s8 ? S8(v) : v) << "register " << row.reg;
    }
    EXPECT_EQ(reg[348], static_cast<uint32_t>(-16));
    // Set, not read (0x7605/0x7606 hold values in the fixture).
    EXPECT_EQ(reg[30], 2u);
    // The OR is 0 exactly when all five registers are 0, so one check covers them; a failure does
    // not tell which one was set.
    EXPECT_EQ(reg[32] | reg[34] | reg[36] | reg[212] | reg[214], 0u);
    // Packed: value i of 0x768e is bit 7 - i of 338, of 0x76c9 bit 3 - i of 382.
    uint32_t p338 = 0, p382 = 0;
    // The expected word is put together from the lowest bit of each fill value, with value 0 going
    // to bit 7 here and to bit 3 in the shorter field below.
    for (int i = 0; i < 8; ++i) p338 |= (RegisterFill(0x768e, i) & 1u) << (7 - i);
    for (int i = 0; i < 4; ++i) p382 |= (RegisterFill(0x76c9, i) & 1u) << (3 - i);
    EXPECT_EQ(reg[338], p338);
    EXPECT_EQ(reg[382], p382);
    // A word of all zeros or all ones looks the same in any bit order. These two checks make sure
    // the fill values can show a wrong order at all.
    EXPECT_NE(p338, 0u);
    EXPECT_NE(p338, 0xFFu);
}

TEST(Wj2Reader, PackedBitsTakeValueZeroAsTheTopBit) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    // Value 0 sets bit 7 and value 7 sets bit 0, together 0x81. The last value is 3, not 1, to
    // show that just its lowest bit is used.
    plan.modes[0].entries[0x768e] = rawtest::Wj2Values{{1, 0, 0, 0, 0, 0, 0, 3}, 0};
    // This field tells the two bit orders apart: the lowest bits are 0, 1, 0, 1, which read from
    // the top give 0x5 and from the bottom would give 0xA. The value 2 counts as 0.
    plan.modes[0].entries[0x76c9] = rawtest::Wj2Values{{0, 1, 2, 1}, 0};
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const AsicReg& reg = *o.reader.GetAdjusters()[0]->m_pCameraRegisters;
    EXPECT_EQ(reg[338], 0x81u);
    EXPECT_EQ(reg[382], 0x5u);
}

// count 0 -> 0; count 1 -> low half of the value field; count 2 -> upper half
// for value 0, lower half otherwise; more -> SHORT i at the value offset.
TEST(Wj2Reader, RegisterEntryRule) {
    for (bool big : {false, true}) {
        rawtest::TiffEmitter t(big);
        t.Header(8);
        rawtest::TiffDir d = t.Dir();
        // The five entries end at 8 + 2 + 5 * 12 + 4 = 74, so the three SHORTs placed at 100 do
        // not overlap them and lie inside the 140 bytes. Tag 5 holds two SHORTs, which fit in the
        // four-byte value field itself.
        d.Raw(1, 3, 0, 0x12345678).Raw(2, 4, 1, 0x12345678).Raw(3, 3, 2, 0x11112222).Shorts(4, {7, 8, 9}, 100)
            .Shorts(5, {5, 6});
        t.WriteDir(8, d, 0);
        t.Resize(140);
        TIFFBase b;
        ASSERT_EQ(b.AttachMemory(t.bytes().data(), 140), 1);
        IFD ifd;
        ASSERT_EQ(ifd.Parse(&b, 8), 1);
        // Some indexes lie past the count on purpose: tag 2 has one value and tag 3 has two, yet
        // index 3 and index 5 still give the lower half and do not fail.
        struct Case { uint16_t tag; int index; uint32_t value; } cases[] = {
            {1, 0, 0}, {2, 0, 0x5678}, {2, 3, 0x5678}, {3, 0, 0x1111}, {3, 1, 0x2222}, {3, 5, 0x2222},
            {4, 0, 7}, {4, 2, 9},
            // A TIFF SHORT pair in the value field: value 0 is the upper half
            // as read in the file's byte order (the second SHORT in "II").
            {5, 0, big ? 5u : 6u}, {5, 1, big ? 6u : 5u},
        };
        // For tag 5, "II" stores 05 00 06 00, which is read as 0x00060005, so the upper half for
        // value 0 is 6. "MM" reads 0x00050006 and gives 5.
        for (const Case& c : cases)
            EXPECT_EQ(wj2::EntryValue(ifd.FindEntry(c.tag), c.index), c.value) << (big ? "MM " : "II ") << c.tag;
        // An entry that was not found counts as 0, so the result of a failed lookup can be passed
        // in without a check.
        EXPECT_EQ(wj2::EntryValue(nullptr, 0), 0u);
    }
}

TEST(Wj2Reader, SingleRegisterInCountTwoAndOffsetForms) {
    // These 0x73xx tags are replaced through blockEntries, while the tests above replace 0x76xx
    // tags through the entries of a mode. Both end up in the same register set of the Adjuster.
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    plan.blockEntries[0x7301] = rawtest::Wj2Values{{0x0123}, 2};  // upper half, 0xABCD below
    plan.blockEntries[0x7340] = rawtest::Wj2Values{{0x0456, 1, 2}, 0};  // SHORT 0 at the offset
    plan.blockEntries[0x7341] = rawtest::Wj2Values{{}, 0};         // count 0
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const AsicReg& reg = *o.reader.GetAdjusters()[0]->m_pCameraRegisters;
    EXPECT_EQ(reg[46], 0x0123u);
    EXPECT_EQ(reg[78], 0x0456u);
    EXPECT_EQ(reg[80], 0u);
}

// b = 16384, 8192, 0, 32768; value i of g, h, l, m, x is (40k + 17i + 3) & 255,
// signed for i >= 4: e.g. i = 0: 3 + 43 + 83/2 + 0 + 2 * 163 = 413.5 -> 413;
// i = 6: 105 - 111 - 71/2 + 0 + 2 * 9 = -23.5 -> -23 (toward zero).
TEST(Wj2Reader, CrossModeCoefficientsForOtherModesOnly) {
    // The file's own mode is Standard, so Real is the one that needs the cross-mode step. Opening
    // both from one file shows the two ways of filling registers 62 to 76 side by side.
    Wj2Plan plan = Wj2Plan::Full({"Standard", "Real"});
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const AsicReg& own = *o.reader.GetAdjuster(2)->m_pCameraRegisters;
    const AsicReg& other = *o.reader.GetAdjuster(3)->m_pCameraRegisters;
    // At i = 5 the wrap to signed shows: h is 43 + 85 = 128 and becomes -128, l is 168 and becomes
    // -88, x is 248 and becomes -8. The sum is 88 - 128 - 44 + 0 - 16 = -100.
    const int32_t expected[8] = {413, 490, 566, 643, 79, -100, -23, 53};
    for (int i = 0; i < 8; ++i) {
        // The file's own mode takes the eight values of 0x7308 unchanged; no weight is applied to
        // them.
        EXPECT_EQ(own[62 + 2 * i], RegisterFill(0x7308, i)) << i;
        EXPECT_EQ(static_cast<int32_t>(other[62 + 2 * i]), expected[i]) << i;
    }
    // The weights are fixed-point numbers with 16384 as 1.0, so these are 1, 0.5, 0 and 2. The
    // call below repeats the case i = 0 on the function alone; its fourth value, 123, has weight 0
    // and drops out.
    const uint32_t b[4] = {16384, 8192, 0, 32768};
    EXPECT_EQ(wj2::CrossModeRegister(b, 3, 43, 83, 123, 163), 413);
}

TEST(Wj2Reader, UserSettingsToneCurvesAndOption) {
    Wj2Plan plan = Wj2Plan::Full({"Standard", "Real"});
    // Settings are stored in steps of 1/3000: -3000 is read as -1.0, 1500 as 0.5 and 3 as 0.001.
    // Of 0x18000 just the low 16 bits are kept, giving 0x8000. The user's mode is 3 although the
    // file's mode is 2, so the current Adjuster must start from Real.
    plan.userValues = {{0x8000, 3}, {0x8001, 2}, {0x8002, 5}, {0x8003, -3000}, {0x8008, 1500},
                       {0x800F, 3}, {0x8010, 0x18000}, {0x8011, 0x7F00}, {0x8012, 0x8100}, {0x9008, 7}};
    std::vector<uint16_t> many;
    // The list holds x and y in turn, so point 9, the last one taken, uses values 18 and 19: 360
    // and 380.
    for (int i = 0; i < 24; ++i) many.push_back(static_cast<uint16_t>(i * 20));
    plan.userCurves[0] = many;          // 12 points stored: 10 taken
    plan.userCurves[1] = {100, 200};    // count 2: one point, read at the offset
    // A range is given for curve 0 and none for curve 1, so the checks below see both a stored
    // range and the default from 0 to 511.
    plan.userRanges[0] = {10, 20, 500, 490};
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    WJX2& r = o.reader;
    Adjuster* current = r.GetCurrentAdjuster();
    EXPECT_EQ(current->GetColorMode(), 3);
    EXPECT_EQ(current->m_effectMode, 2);
    EXPECT_EQ(current->m_whiteBalanceMode, 5);
    EXPECT_EQ(current->m_colorTemperature, -1.0f);
    EXPECT_EQ(current->m_exposure, 0.5f);
    EXPECT_EQ(current->m_nrRange, 0.001f);
    EXPECT_EQ(current->m_spoitY, 0x8000);
    EXPECT_EQ(current->m_spoitCb, 0x7F00);
    EXPECT_EQ(current->m_spoitCr, 0x8100);
    // Applied: the same settings applied to a copy of the Real mode give the
    // same working image.
    Adjuster expect(*r.GetAdjuster(3));
    expect.m_effectMode = 2;
    expect.m_whiteBalanceMode = 5;
    expect.m_colorTemperature = -1.0f;
    expect.m_exposure = 0.5f;
    expect.m_nrRange = 0.001f;
    expect.m_spoitY = 0x8000;
    expect.m_spoitCb = 0x7F00;
    expect.m_spoitCr = 0x8100;
    // Apply has to come after the assignments above: the comparison is on the working registers
    // and curves it computes from them.
    expect.Apply();
    EXPECT_EQ(std::memcmp(expect.m_pRegisters->Data(), current->m_pRegisters->Data(), AsicReg::kWords * 4), 0);
    EXPECT_EQ(std::memcmp(expect.m_pCurves, current->m_pCurves, 896 * 2), 0);

    ToneCurveData** t = r.GetToneCurves();
    EXPECT_EQ(t[0]->m_pointCount, 10);
    EXPECT_EQ(t[0]->m_points[9][0], 360);
    EXPECT_EQ(t[0]->m_points[9][1], 380);
    EXPECT_EQ(t[0]->m_range[0], 10);
    EXPECT_EQ(t[0]->m_range[3], 490);
    EXPECT_EQ(t[1]->m_pointCount, 1);
    EXPECT_EQ(t[1]->m_points[0][0], 100);
    EXPECT_EQ(t[1]->m_points[0][1], 200);
    EXPECT_EQ(t[1]->m_range[0], 0);
    EXPECT_EQ(t[1]->m_range[2], 511);
    EXPECT_EQ(t[2]->m_pointCount, 2);  // absent: straight
    EXPECT_EQ(t[2]->m_points[1][1], 511);
    EXPECT_EQ(r.GetCurveOption(), 7);
}

TEST(Wj2Reader, NoStoredColourModes) {
    // An empty list of modes is a valid file. A list that is missing altogether is refused, see
    // NoModeList in the broken files below.
    Wj2Plan plan = Wj2Plan::Full({});
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    WJX2& r = o.reader;
    EXPECT_EQ(r.GetAdjusterCount(), 0);
    EXPECT_EQ(r.HasAdjuster(2), 0);
    Adjuster* shared = r.GetFileColorModeAdjuster();
    EXPECT_EQ(shared, r.GetAdjuster(2));
    EXPECT_EQ(shared->GetModelNumber(), -1);
    // The empty user directory copies it as the current Adjuster.
    Adjuster* current = r.GetCurrentAdjuster();
    EXPECT_NE(current, shared);
    EXPECT_EQ(current->GetModelNumber(), -1);
    EXPECT_EQ(current->GetColorMode(), 0);
}

TEST(Wj2Reader, ColourModeNames) {
    // Case does not matter, and the name must match as a whole: "Adobe" and "adobergb" are both
    // known, but "AdobeRGB1998" is not, though it starts the same way. Mode 0 means an unknown
    // name.
    struct Case { const char* text; int mode; } cases[] = {
        {"Standard", 2}, {"REAL", 3}, {"vivid", 4}, {"Adobe", 5}, {"adobergb", 5}, {"AdobeRGB1998", 0},
        {"Sepia", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WJX2::ColorModeFromName(c.text), c.mode) << c.text;
        Wj2Plan plan = Wj2Plan::Full({"Standard"});
        plan.colorModeText = c.text;
        Opened o(plan);
        // An unknown name makes the whole file invalid, and the mode then stays 0 in the reader
        // that failed to open.
        EXPECT_EQ(o.status, c.mode ? kRawOk : kRawInvalid) << c.text;
        EXPECT_EQ(o.reader.GetFileColorMode(), c.mode) << c.text;
    }
}

// Each fixture carries one structural fault; the reader must refuse it with 5
// and must not read or write outside its buffers (ASan build).
TEST(Wj2Reader, BrokenFilesAreRefused) {
    // The text of a row says what would go wrong without the check and is printed when the file is
    // accepted. The last row has no fault in its structure: it repeats a valid name five times,
    // more directories than the reader takes.
    struct Case { Wj2Fault fault; const char* guards; int modes; } cases[] = {
        {Wj2Fault::NoRawDirectory, "raw directory looked up at offset -1", 1},
        {Wj2Fault::NoExif, "maker note reached without Exif", 1},
        {Wj2Fault::NoMakerNote, "maker note looked up at -1", 1},
        {Wj2Fault::FormatByteNot1, "another format's maker note accepted", 1},
        {Wj2Fault::NoColorModeText, "absent colour mode taken as valid", 1},
        {Wj2Fault::NoPrivateDirectory, "private directory at -1", 1},
        {Wj2Fault::BlockFlagNot1, "unknown block flag accepted", 1},
        {Wj2Fault::NegativeBlockStart, "negative block start descrambled", 1},
        {Wj2Fault::BlockPastHeader, "descrambling past the header buffer", 1},
        {Wj2Fault::BlockNearWrap, "block end wrapping in 32 bits", 1},
        {Wj2Fault::NoModeList, "missing mode list taken as none", 1},
        {Wj2Fault::BadModeName, "unknown colour-mode directory name", 1},
        {Wj2Fault::ModeDirectoryOutside, "mode directory past the header", 1},
        {Wj2Fault::No273, "no mosaic position", 1},
        {Wj2Fault::No256, "no width", 1},
        {Wj2Fault::ZeroWidth, "zero width sized a buffer", 1},
        {Wj2Fault::NegativeHeight, "negative height sized a buffer", 1},
        {Wj2Fault::HugeGeometry, "2 w h overflowing int32", 1},
        {Wj2Fault::MosaicPastEnd, "header length beyond the file", 1},
        {Wj2Fault::NoUserDirectory, "user directory at -1", 1},
        {Wj2Fault::BadBlockDirectory, "block directory with 1024 entries", 1},
        {Wj2Fault::None, "five colour-mode directories", 5},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names(static_cast<size_t>(c.modes), "Standard");
        Wj2Plan plan = Wj2Plan::Full(names);
        plan.fault = c.fault;
        Opened o(plan);
        EXPECT_EQ(o.status, kRawInvalid) << c.guards;
    }
    // A file that does not exist is a file error with errno kept for the caller, unlike the
    // invalid status of the cases above.
    WJX2 missing;
    xptest::TempDir dir;
    EXPECT_EQ(missing.Open(dir.file("none.wj2").c_str()), kRawFileError);
    EXPECT_EQ(missing.GetLastError(), ENOENT);
    uint8_t buf[4];
    // After a failed Open there is no mosaic size and no file, so reading and saving must both
    // stop at once. Four bytes are enough for the buffer because nothing may be written to it.
    EXPECT_EQ(missing.ReadRawData(buf), kRawInvalid);
    EXPECT_EQ(missing.Save(nullptr, 0), kRawInvalid);
}

// Every cut of the header fails cleanly; a cut inside the mosaic opens and
// only ReadRawData reports it (3), which the imaging library's repair relies on.
TEST(Wj2Reader, TruncatedFiles) {
    Wj2Plan plan = Wj2Plan::Full({"Standard", "Vivid"});
    Wj2Layout layout;
    std::vector<uint8_t> full = rawtest::BuildWj2(plan, &layout);
    xptest::TempDir dir;
    std::string path = dir.file("cut.wj2");
    // The loop tries each length from 0 to 64 and then goes on in steps of 37 (101, 138 and so
    // on). The odd step puts the cuts at changing alignments inside the directories without trying
    // thousands of files.
    for (size_t n = 0; n < layout.header; n += (n < 64 ? 1 : 37)) {
        ASSERT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(full.begin(), full.begin() + static_cast<long>(n))));
        WJX2 r;
        EXPECT_EQ(r.Open(path.c_str()), kRawInvalid) << "cut at " << n;
    }
    // Just the last byte of the mosaic is missing, the smallest cut that still has to be reported
    // when the samples are read.
    ASSERT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(full.begin(), full.end() - 1)));
    WJX2 r;
    ASSERT_EQ(r.Open(path.c_str()), kRawOk);
    std::vector<uint8_t> mosaic(static_cast<size_t>(r.GetRawDataSize()));
    EXPECT_EQ(r.ReadRawData(mosaic.data()), kRawFileError);
}

TEST(Wj2Reader, FacadeOpensUpperCaseName) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    xptest::TempDir dir;
    // The facade chooses the reader by the file's extension, so upper case must lead to generation
    // 2 as well.
    std::string path = dir.file("SHOT.WJ2");
    ASSERT_TRUE(rawtest::SaveWj2(plan, path));
    WJX facade;
    EXPECT_EQ(facade.Open(path.c_str()), kRawOk);
    EXPECT_EQ(facade.GetFormatGeneration(), 2);
    EXPECT_EQ(facade.GetAdjusterCount(), 1);
}

class Wj2Save : public ::testing::TestWithParam<bool> {};

TEST_P(Wj2Save, WritesOrientationAndSettingsAndKeepsEverythingElse) {
    Wj2Plan plan = Wj2Plan::Full({"Standard", "Real"});
    plan.bigEndian = GetParam();
    // The file starts with settings of its own, so the save has to replace stored values and not
    // merely fill an empty directory.
    plan.userValues = {{0x8000, 2}, {0x8003, 300}};
    plan.userCurves[0] = {0, 0, 511, 511};
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const std::vector<unsigned char> before = xptest::ReadFile(o.path);

    // The copy is made from the Real mode, so the save must also change the stored colour mode
    // from 2 to 3.
    Adjuster changed(*o.reader.GetAdjuster(3));
    changed.m_colorTemperature = -1.0f;
    // Less than half a step of 1/3000: 0.0001 * 3000 = 0.3 is stored as 0 and so is read back as
    // exactly 0. The hue below gives -0.25 * 3000 = -750.
    changed.m_saturation = 0.0001f;
    changed.m_exposure = 0.5f;
    changed.m_hue = -0.25f;
    changed.m_effectMode = 4;
    changed.m_whiteBalanceMode = 11;
    changed.m_spoitY = 0x1234;
    o.reader.SetCurrentAdjuster(&changed);
    o.reader.SetOrientation(3);
    o.reader.SetCurveOption(9);
    ToneCurveData curve;
    curve.m_kind = 2;
    curve.m_pointCount = 11;  // one more than a record holds: 10 are saved
    for (int j = 0; j < 10; ++j) {
        curve.m_points[j][0] = static_cast<uint16_t>(j * 50);
        curve.m_points[j][1] = static_cast<uint16_t>(j * 40);
    }
    curve.m_range[0] = 5;
    // One record fills two slots, and the other two slots get back pointers the reader handed out
    // itself. SetToneCurves must cope with both, and the checks after reopening look at slots 0, 1
    // and 2.
    ToneCurveData* records[4] = {&curve, o.reader.GetToneCurves()[1], &curve, o.reader.GetToneCurves()[3]};
    o.reader.SetToneCurves(records);
    ASSERT_EQ(o.reader.Save(nullptr, 0), kRawOk);

    const std::vector<unsigned char> after = xptest::ReadFile(o.path);
    // Settings are written into room the file already has, so its length must not change; the byte
    // comparison below also relies on equal lengths.
    ASSERT_EQ(after.size(), before.size());
    // Stored values: -1.0 -> -3000, 0.0001 -> 0.
    const uint32_t user = o.layout.userDir;
    EXPECT_EQ(FieldIn(after, user, 0x8003), -3000);
    EXPECT_EQ(FieldIn(after, user, 0x8006), 0);
    EXPECT_EQ(FieldIn(after, user, 0x8008), 1500);
    EXPECT_EQ(FieldIn(after, user, 0x8009), -750);
    EXPECT_EQ(FieldIn(after, user, 0x8000), 3);
    // Only the three orientation fields and the user area may differ.
    std::vector<std::pair<uint32_t, uint32_t>> allowed = {{user, user + WJX2::kUserAreaSize}};
    // The orientation is kept in three directories, and all must agree after a save: 3 quarter
    // turns are stored as 6.
    for (uint32_t dirAt : {o.layout.ifd0, o.layout.ifd1, o.layout.raw}) {
        std::vector<uint8_t> copy(after.begin(), after.end());
        TIFFBase b;
        ASSERT_EQ(b.AttachMemory(copy.data(), static_cast<int>(copy.size())), 1);
        IFD d;
        ASSERT_EQ(d.Parse(&b, dirAt), 1);
        ASSERT_NE(d.FindEntry(274), nullptr);
        EXPECT_EQ(d.GetValue(274, 0), 6);
        // A TIFF entry is a tag of 2 bytes, a type of 2 and a count of 4, so the value field
        // starts at byte 8. All four of its bytes may change, even though a SHORT uses two.
        uint32_t field = d.FindEntry(274)->position + 8;
        allowed.push_back({field, field + 4});
    }
    // The allowed ranges include their start and exclude their end. ASSERT stops at the first
    // stray byte, so a shifted block does not print thousands of failures.
    for (size_t i = 0; i < after.size(); ++i) {
        bool inside = false;
        for (auto& a : allowed) inside = inside || (i >= a.first && i < a.second);
        if (!inside) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " changed";
        }
    }

    WJX2 again;
    ASSERT_EQ(again.Open(o.path.c_str()), kRawOk);
    int orientation = 0;
    again.GetOrientation(&orientation);
    EXPECT_EQ(orientation, 3);
    Adjuster* current = again.GetCurrentAdjuster();
    EXPECT_EQ(current->GetColorMode(), 3);
    EXPECT_EQ(current->m_colorTemperature, -1.0f);
    EXPECT_EQ(current->m_saturation, 0.0f);
    EXPECT_NEAR(current->m_hue, -0.25f, 1.0 / 3000);
    EXPECT_EQ(current->m_effectMode, 4);
    EXPECT_EQ(current->m_whiteBalanceMode, 11);
    EXPECT_EQ(current->m_spoitY, 0x1234);
    EXPECT_EQ(again.GetCurveOption(), 9);
    ToneCurveData** t = again.GetToneCurves();
    // Eleven points were handed over and ten come back. Point 9 has y = 9 * 40 = 360, and point 4
    // in slot 2 has x = 4 * 50 = 200.
    EXPECT_EQ(t[0]->m_pointCount, 10);
    EXPECT_EQ(t[0]->m_points[9][1], 360);
    EXPECT_EQ(t[0]->m_range[0], 5);
    EXPECT_EQ(t[2]->m_points[4][0], 200);
    EXPECT_EQ(t[1]->m_pointCount, 2);

    // A second save leaves an identical file.
    ASSERT_EQ(again.Save(nullptr, 2), kRawOk);
    // The values read back are already rounded to whole steps, so storing them again must give the
    // same numbers; a difference would mean that settings drift with each save.
    EXPECT_EQ(xptest::ReadFile(o.path), after);
}

INSTANTIATE_TEST_SUITE_P(Orders, Wj2Save, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MM" : "II"; });

TEST(Wj2SaveTarget, NewPathAndPermissionBits) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const std::vector<unsigned char> original = xptest::ReadFile(o.path);
    std::string other = o.dir.file("other.wj2");
    // The target already exists with other content and with mode 0640, which differs from the 0644
    // a new file commonly gets. The save must replace the content and keep the mode.
    ASSERT_TRUE(xptest::WriteFile(other, {1, 2, 3}));
    ASSERT_EQ(chmod(other.c_str(), 0640), 0);
    o.reader.SetOrientation(2);
    ASSERT_EQ(o.reader.Save(other.c_str(), 0), kRawOk);
    // Saving to another path must leave the opened file as it was, although the new orientation
    // was set on the reader that opened it.
    EXPECT_EQ(xptest::ReadFile(o.path), original);
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    WJX2 r;
    ASSERT_EQ(r.Open(other.c_str()), kRawOk);
    int orientation = 0;
    r.GetOrientation(&orientation);
    EXPECT_EQ(orientation, 2);
    // Nothing but the two files in the folder.
    EXPECT_EQ(FolderNames(o.dir.path()).size(), 2u);
}

TEST(Wj2SaveTarget, UserAreaOutsideTheHeaderWritesNothing) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    // Open accepts such a file, but a save writes a user area of fixed size starting at the
    // directory, and here that would run into the mosaic.
    plan.userReserve = 100;  // the mosaic starts 100 bytes behind the directory
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    const std::vector<unsigned char> original = xptest::ReadFile(o.path);
    EXPECT_EQ(o.reader.Save(nullptr, 0), kRawInvalid);
    EXPECT_EQ(xptest::ReadFile(o.path), original);
    std::string other = o.dir.file("new.wj2");
    // The refusal has to come before the target is created, or a failed save to a new path would
    // leave a file behind.
    EXPECT_EQ(o.reader.Save(other.c_str(), 0), kRawInvalid);
    EXPECT_FALSE(xptest::FileExists(other));
}

// The target stays byte-identical when the new file cannot be made next to it
// (the folder is not writable for an unprivileged user, the target itself is:
// an in-place rewrite would have succeeded and is what this guards against).
TEST(Wj2SaveTarget, FailedWriteLeavesTheTargetUntouched) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    xptest::TempDir dir;
    std::string source = dir.file("src.wj2");
    ASSERT_TRUE(rawtest::SaveWj2(plan, source));
    std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    std::string target = locked + "/t.wj2";
    ASSERT_TRUE(rawtest::SaveWj2(plan, target));
    unsigned uid = 0, gid = 0;
    // Permission bits do not stop root, so the save runs under a user id without privileges,
    // whoever starts the tests.
    ASSERT_TRUE(xptest::UnprivilegedIds(&uid, &gid));
    ASSERT_EQ(chmod(source.c_str(), 0644), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);  // owned by us: not writable for the child
    // The child must be able to pass through the outer folder to reach both files; without this
    // the Open would fail first and the test would end with 10.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::vector<unsigned char> before = xptest::ReadFile(target);
    // Each check in the child has its own return code, so rc tells which step failed: 10 for
    // opening, 11 for the status of Save, 12 for the saved errno.
    int rc = xptest::RunAsUnprivileged([&]() {
        WJX2 r;
        if (r.Open(source.c_str()) != kRawOk) return 10;
        r.SetOrientation(1);
        if (r.Save(target.c_str(), 0) != kRawFileError) return 11;
        if (r.GetLastError() != EACCES) return 12;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(xptest::ReadFile(target), before);
    // One name in the folder also shows that no half-written temporary file was left beside the
    // target.
    EXPECT_EQ(FolderNames(locked), std::vector<std::string>{"t.wj2"});
}

// Offsets from Open belong to that file: a file that changed size meanwhile
// is not written into.
TEST(Wj2SaveTarget, FileChangedSinceOpenIsRefused) {
    Wj2Plan plan = Wj2Plan::Full({"Standard"});
    Opened o(plan);
    ASSERT_EQ(o.status, kRawOk);
    std::vector<unsigned char> grown = xptest::ReadFile(o.path);
    // A byte added at the end moves nothing, so all the offsets still fit and the changed size is
    // the sole sign that the file is another one.
    grown.push_back(0);
    ASSERT_TRUE(xptest::WriteFile(o.path, grown));
    EXPECT_EQ(o.reader.Save(nullptr, 0), kRawInvalid);
    EXPECT_EQ(xptest::ReadFile(o.path), grown);
}
