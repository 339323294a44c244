// Reading and writing the settings directories of a ".wjx" file. Registers
// and curves are big-endian 16-bit pairs whatever the file's byte order; the
// other values are entry value fields in the file's byte order.
#include "WJX1Settings.h"

#include <cmath>
#include <cstring>

#include "Adjuster.h"
#include "AsicReg.h"
#include "Entry.h"
#include "IFD.h"
#include "TIFFBase.h"
#include "ToneCurveData.h"
#include "WJXBase.h"

namespace voxa_tavik {
namespace wjx1 {

namespace {

// Each row gives the target word, the index of a 16-bit value in the data of entry 3, the top and
// bottom bit of the field, and whether it is signed. Rows 62 and 64 split value 836: 0x1234 puts
// 0x12 in word 62 and 0x34 in word 64. A top bit of -1, as in row 58, marks a constant: the second
// number, 256, is stored itself.
const RegisterItem kRegisterMap[] = {
    {38, 530, 15, 0, 0}, {40, 531, 15, 0, 0}, {42, 532, 15, 0, 0}, {44, 533, 15, 0, 0},
    {46, 534, 8, 0, 0}, {48, 538, 11, 0, 0}, {50, 539, 11, 0, 0}, {52, 540, 11, 0, 0},
    {54, 541, 11, 0, 0}, {56, 806, 11, 0, 0}, {58, 256, -1, -1, 0}, {60, 808, 11, 0, 0},
    {62, 836, 15, 8, 0}, {64, 836, 7, 0, 0}, {66, 837, 15, 8, 0}, {68, 837, 7, 0, 0},
    {70, 838, 15, 8, 0}, {72, 838, 7, 0, 0}, {74, 839, 15, 8, 0}, {76, 839, 7, 0, 0},
    {78, 542, 15, 0, 0}, {80, 809, 15, 0, 0}, {82, 658, 0, 0, 0}, {84, 661, 10, 10, 0},
    {86, 661, 9, 9, 0}, {88, 661, 8, 8, 0}, {90, 661, 7, 0, 0}, {92, 662, 13, 8, 0},
    {94, 662, 5, 0, 0}, {96, 663, 15, 0, 0}, {98, 664, 15, 8, 0}, {100, 664, 7, 0, 0},
    {102, 665, 8, 8, 0}, {104, 665, 7, 7, 0}, {106, 665, 6, 6, 0}, {108, 665, 5, 5, 0},
    {110, 665, 4, 4, 0}, {112, 665, 3, 3, 0}, {114, 665, 2, 2, 0}, {116, 665, 1, 1, 0},
    {118, 665, 0, 0, 0}, {120, 914, 15, 0, 0}, {122, 922, 8, 8, 0}, {124, 923, 15, 15, 0},
    {126, 923, 14, 12, 0}, {128, 923, 10, 9, 0}, {130, 923, 8, 8, 0}, {132, 923, 6, 4, 0},
    {134, 923, 2, 0, 0}, {136, 546, 13, 12, 0}, {138, 546, 9, 8, 0}, {140, 546, 2, 0, 0},
    {142, 547, 14, 12, 0}, {144, 547, 10, 8, 0}, {146, 547, 4, 4, 0}, {148, 547, 0, 0, 0},
    {150, 786, 1, 1, 0}, {152, 786, 0, 0, 0}, {154, 787, 10, 8, 0}, {156, 787, 2, 0, 0},
    {158, 788, 15, 0, 0}, {160, 858, 15, 0, 0}, {162, 859, 15, 0, 0}, {164, 860, 15, 0, 0},
    {166, 861, 15, 0, 0}, {168, 818, 15, 0, 0}, {170, 819, 15, 0, 0}, {172, 820, 15, 0, 0},
    {174, 821, 8, 8, 0}, {176, 821, 2, 0, 0}, {178, 826, 9, 8, 0}, {180, 826, 7, 4, 0},
    {182, 826, 3, 0, 0}, {184, 827, 13, 8, 0}, {186, 827, 7, 0, 0}, {188, 828, 15, 12, 0},
    {190, 828, 11, 8, 0}, {192, 828, 7, 0, 0}, {194, 829, 1, 1, 0}, {196, 829, 0, 0, 0},
    {198, 830, 8, 8, 0}, {200, 830, 4, 4, 0}, {202, 830, 2, 0, 0}, {204, 1108, 3, 3, 0},
    {206, 1108, 2, 2, 0}, {208, 1108, 1, 1, 0}, {210, 1108, 0, 0, 0}, {212, 1109, 15, 8, 0},
    {214, 1109, 7, 0, 0}, {216, 794, 14, 0, 0}, {218, 795, 14, 0, 0}, {220, 796, 14, 0, 0},
    {222, 797, 14, 0, 0}, {224, 798, 14, 0, 0}, {226, 799, 14, 0, 0}, {228, 800, 14, 0, 0},
    {230, 801, 14, 0, 0}, {232, 802, 14, 0, 0}, {234, 803, 14, 0, 0}, {236, 804, 14, 0, 0},
    {238, 805, 14, 0, 0}, {240, 834, 9, 8, 0}, {242, 834, 6, 0, 0}, {244, 835, 9, 8, 0},
    {246, 835, 6, 0, 0}, {248, 840, 15, 8, 0}, {250, 840, 7, 0, 0}, {252, 841, 2, 2, 0},
    {254, 841, 1, 0, 0}, {256, 842, 15, 0, 0}, {258, 843, 14, 12, 0}, {260, 843, 8, 0, 0},
    {262, 844, 14, 12, 0}, {264, 844, 7, 0, 0}, {266, 850, 15, 8, 0}, {268, 850, 7, 0, 0},
    {270, 851, 10, 8, 0}, {272, 851, 6, 4, 0}, {274, 851, 2, 0, 0}, {276, 852, 2, 2, 0},
    {278, 852, 1, 1, 0}, {280, 852, 0, 0, 0}, {282, 946, 9, 9, 0}, {284, 946, 8, 8, 0},
    {286, 946, 7, 6, 0}, {288, 946, 5, 4, 0}, {290, 946, 1, 1, 0}, {292, 946, 0, 0, 0},
    {294, 947, 14, 12, 0}, {296, 947, 10, 8, 0}, {298, 947, 6, 4, 0}, {300, 947, 2, 0, 0},
    {302, 948, 15, 8, 0}, {304, 948, 7, 0, 0}, {306, 949, 15, 8, 0}, {308, 949, 7, 0, 0},
    {310, 1058, 8, 8, 0}, {312, 1058, 3, 3, 0}, {314, 1058, 2, 2, 0}, {316, 1058, 1, 1, 0},
    {318, 1058, 0, 0, 0}, {320, 1059, 12, 8, 0}, {322, 1059, 4, 0, 0}, {324, 1060, 12, 8, 0},
    {326, 1060, 4, 0, 0}, {328, 1061, 12, 8, 0}, {330, 1061, 4, 0, 0}, {332, 1062, 0, 0, 0},
    {334, 1063, 12, 12, 0}, {336, 1063, 9, 8, 0}, {338, 1063, 7, 0, 0}, {340, 1082, 7, 0, 0},
    {342, 1083, 15, 8, 0}, {344, 1083, 7, 0, 0}, {346, 1085, 15, 8, 1}, {348, 1085, 7, 0, 1},
    {350, 1086, 15, 8, 0}, {352, 1088, 15, 8, 0}, {354, 1090, 15, 8, 0}, {356, 1092, 15, 8, 0},
    {358, 1086, 7, 0, 0}, {360, 1088, 7, 0, 0}, {362, 1090, 7, 0, 0}, {364, 1092, 7, 0, 0},
    {366, 1087, 15, 8, 1}, {368, 1089, 15, 8, 1}, {370, 1091, 15, 8, 1}, {372, 1093, 15, 8, 1},
    {374, 1087, 7, 0, 1}, {376, 1089, 7, 0, 1}, {378, 1091, 7, 0, 1}, {380, 1093, 7, 0, 1},
    {382, 1094, 15, 12, 0}, {384, 1094, 8, 8, 0}, {386, 658, 2, 2, 0}, {388, 666, 15, 12, 0},
    {390, 666, 11, 8, 0}, {392, 666, 7, 4, 0}, {394, 666, 3, 0, 0}, {396, 667, 15, 0, 0},
    {398, 668, 9, 8, 0}, {400, 668, 6, 0, 0}, {402, 669, 9, 8, 0}, {404, 669, 6, 0, 0},
    {406, 670, 13, 12, 0}, {408, 670, 9, 8, 0}, {410, 670, 3, 0, 0}, {412, 671, 9, 8, 0},
    {414, 671, 5, 0, 0}, {416, 672, 1, 1, 0}, {418, 672, 0, 0, 0}, {420, 924, 12, 12, 0},
    {422, 924, 10, 8, 0}, {424, 924, 2, 0, 0}, {426, 925, 12, 12, 0}, {428, 925, 10, 8, 0},
    {430, 925, 2, 0, 0}, {432, 926, 15, 12, 0}, {434, 926, 11, 8, 0}, {436, 926, 7, 4, 0},
    {438, 926, 3, 0, 0}, {440, 927, 15, 12, 0}, {442, 927, 11, 8, 0}, {444, 927, 7, 4, 0},
    {446, 927, 3, 0, 0}, {448, 928, 15, 12, 0}, {450, 928, 11, 8, 0}, {452, 928, 7, 4, 0},
    {454, 928, 3, 0, 0}, {456, 929, 15, 12, 0}, {458, 929, 11, 8, 0}, {460, 929, 7, 4, 0},
    {462, 929, 3, 0, 0}, {464, 930, 15, 12, 0}, {466, 930, 11, 8, 0}, {468, 930, 7, 4, 0},
    {470, 930, 3, 0, 0}, {472, 931, 15, 12, 0}, {474, 931, 11, 8, 0}, {476, 931, 7, 4, 0},
    {478, 931, 3, 0, 0}, {480, 932, 15, 12, 0}, {482, 932, 11, 8, 0}, {484, 932, 7, 4, 0},
    {486, 932, 3, 0, 0}, {488, 933, 15, 12, 0}, {490, 933, 11, 8, 0}, {492, 933, 7, 4, 0},
    {494, 933, 3, 0, 0}, {496, 938, 15, 12, 0}, {498, 938, 11, 8, 0}, {500, 658, 1, 1, 0},
    {502, 810, 15, 0, 0}, {504, 811, 14, 8, 0}, {506, 811, 7, 0, 0}, {508, 812, 15, 0, 0},
    {510, 813, 9, 8, 0}, {512, 813, 7, 0, 0}, {514, 814, 13, 12, 0}, {516, 814, 9, 8, 0},
    {518, 814, 5, 0, 0}, {520, 815, 9, 8, 0}, {522, 815, 5, 0, 0}, {524, 816, 15, 0, 0},
    {526, 1074, 11, 8, 0}, {528, 1074, 3, 0, 0}, {530, 1075, 7, 0, 0}, {532, 1076, 9, 8, 0},
    {534, 1076, 5, 0, 0}, {536, 1077, 9, 8, 0}, {538, 1077, 5, 0, 0}, {540, 1078, 13, 12, 0},
    {542, 1078, 9, 8, 0}, {544, 1078, 3, 0, 0}, {546, 1079, 9, 8, 0}, {548, 1079, 5, 0, 0},
    {550, 1080, 5, 5, 0}, {552, 1080, 4, 4, 0}, {554, 1080, 3, 3, 0}, {556, 1080, 2, 2, 0},
    {558, 1080, 1, 1, 0}, {560, 1080, 0, 0, 0}, {562, 1081, 8, 8, 0}, {564, 1081, 4, 4, 0},
    {566, 1081, 3, 0, 0},
};

} // namespace

// count must not be null. The table is static, so the pointer stays valid and is not the caller's
// to free.
const RegisterItem* RegisterMap(size_t* count)
{
    *count = sizeof(kRegisterMap) / sizeof(kRegisterMap[0]);
    return kRegisterMap;
}

namespace {

// Byte at offset + i of the directory's data, 0xFF when it cannot be fetched.
uint32_t FetchByte(TIFFBase* base, uint32_t offset, uint64_t i)
{
    // The offset comes from the file, so the sum is made in 64 bits; in 32 bits it could wrap
    // round to unrelated data near the start.
    const uint64_t at = offset + i;
    if (at > 0xFFFFFFFFull) return 0xFF;
    // A one-byte read gives 0..255, so here a negative result can only mean failure.
    const int32_t v = base->ReadUInt(static_cast<uint32_t>(at), 1);
    return v < 0 ? 0xFFu : static_cast<uint32_t>(v);
}

// index counts 16-bit values, not bytes: index 3 reads bytes 6 and 7. When neither byte can be
// fetched the result is 0xFFFF.
uint32_t FetchBigEndian16(TIFFBase* base, uint32_t offset, uint32_t index)
{
    return (FetchByte(base, offset, 2ull * index) << 8) | FetchByte(base, offset, 2ull * index + 1);
}

// An entry's value field as a signed number; -1 when absent.
int32_t Field(IFD& dir, uint16_t tag) { return dir.GetValueOffset(tag); }

// In float: v is whatever the file holds, v - 128 could overflow an int.
float Centred128(int32_t v) { return (static_cast<float>(v) - 128.0f) / 128.0f; }

// Negative and oversized values both become 511, the top of the range: -1 from a failed read gives
// 511, 600 gives 511, and 300 stays 300.
uint16_t Coordinate(int32_t v) { return static_cast<uint16_t>(v < 0 || v > 511 ? 511 : v); }

// The byte sliders in file order and the Adjuster member each one holds.
struct Slider {
    uint16_t tag;
    // A pointer to member lets ReadUserSettings and WriteUserSettings walk one shared list, so a
    // tag cannot mean different sliders when read and when written.
    float Adjuster::*member;
};
const Slider kSliders[] = {
    {146, &Adjuster::m_saturation}, {148, &Adjuster::m_contrast},  {144, &Adjuster::m_exposure},
    {150, &Adjuster::m_hue},        {160, &Adjuster::m_apConGain}, {211, &Adjuster::m_temperatureAdjust},
    {212, &Adjuster::m_colorRendering}, {213, &Adjuster::m_overShoot}, {214, &Adjuster::m_underShoot},
    {215, &Adjuster::m_threshold},  {216, &Adjuster::m_nrGain},    {217, &Adjuster::m_nrRange},
};

} // namespace

// Rounds to the nearest integer, by adding a half and cutting off the fraction. A negative sum is
// lowered by 1 first, because trunc goes towards zero: 2.5 gives 3, -1.3 gives trunc(-1.8) = -1,
// and -1.5 gives -2.
int32_t RoundStored(float v)
{
    const float a = v + 0.5f;
    const float t = a >= 0 ? std::trunc(a) : std::trunc(a - 1.0f);
    // Written as a negated comparison because comparisons with NaN are false. Both limits are
    // tested before the cast, which is undefined for a float outside the int range.
    if (!(t > -2147483648.0f)) return INT32_MIN; // NaN included
    if (t >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(t);
}

bool ReadRegisters(IFD& dir, AsicReg& registers)
{
    Entry* e = dir.FindEntry(3);
    if (!e) return false;
    // The caller may pass an image already filled from another directory, as WJX1 does for the
    // user settings, so old words are cleared. This comes after the lookup of entry 3: when that
    // fails, registers is untouched.
    registers.Clear();
    // The map starts at word 38, so these four words get fixed values here.
    registers[30] = 2;
    registers[32] = 0;
    registers[34] = 0;
    registers[36] = 0;
    TIFFBase* base = dir.GetBase();
    for (const RegisterItem& item : kRegisterMap) {
        if (item.hi < 0) {
            registers[item.word] = static_cast<uint32_t>(item.reg);
            continue;
        }
        // reg is an index of 16-bit values: register 530 is read from bytes 1060 and 1061 of the
        // entry's data.
        const uint32_t whole = FetchBigEndian16(base, e->value, static_cast<uint32_t>(item.reg));
        const int width = item.hi - item.lo + 1;
        // For bits 13..8 the width is 6 and the mask 0x3F, so 0x2A00 gives 0x2A. A full 16-bit
        // field needs 1u << 16, which still fits in 32 bits.
        uint32_t field = (whole >> item.lo) & ((1u << width) - 1u);
        // Sign extension: when the field's top bit is set, the bits above it are filled with ones.
        // An 8-bit 0xF0 becomes 0xFFFFFFF0, which is -16 as a signed 32-bit number.
        if (item.isSigned && (field & (1u << (width - 1)))) field |= ~((1u << width) - 1u);
        registers[item.word] = field;
    }
    return true;
}

bool ReadCurves(IFD& dir, uint16_t* curves)
{
    static const uint16_t kTags[4] = {32, 34, 36, 38};
    uint16_t parts[4][96];
    for (int p = 0; p < 4; ++p) {
        Entry* e = dir.FindEntry(kTags[p]);
        if (!e) return false;
        // The fourth part has 80 values; its places 80..95 stay unset.
        const int n = p < 3 ? 96 : 80;
        for (int i = 0; i < n; ++i) {
            const uint32_t v = FetchBigEndian16(dir.GetBase(), e->value, static_cast<uint32_t>(i));
            // The first three parts keep their low 12 bits, so 0xF123 becomes 0x0123; the fourth
            // keeps all 16.
            parts[p][i] = static_cast<uint16_t>(p < 3 ? (v & 0x0FFF) : v);
        }
    }
    // Reached when all four entries exist, so curves is untouched when the method returns false.
    WJXBase::BuildCurveTable(curves, parts[0], parts[1], parts[2], parts[3]);
    return true;
}

void ReadPresets(IFD& cameraDir, int32_t modelNumber, Adjuster& adjuster)
{
    // Triplet -> first of its three entries.
    static const int kFromFile[6][2] = {{0, 195}, {1, 192}, {2, 208}, {3, 201}, {5, 204}, {6, 198}};
    // Row {1, 192} fills gains 0..2 of triplet 1 from entries 192, 193 and 194. Triplet 4 has no
    // row. An absent entry leaves -1 as its gain.
    for (const auto& t : kFromFile)
        for (int c = 0; c < 3; ++c)
            adjuster.m_presetGains[t[0]][c] = Field(cameraDir, static_cast<uint16_t>(t[1] + c));
    // Runs after the file's gains are in, so where it sets the same values, its own stand.
    WJXBase::SetModelPresets(adjuster, modelNumber);
}

void ReadUserSettings(IFD& userDir, Adjuster& a)
{
    const int32_t wb96 = Field(userDir, 96);
    const int32_t wb97 = Field(userDir, 97);
    // Entry 96 picks the kind of white balance, and entry 97 matters only when 96 is 0. For
    // example 96 = 0 with 97 = 3 gives mode 7; an unknown or absent value in either place gives
    // mode 0. The table kSave in WriteUserSettings is the way back, and the two must be changed
    // together.
    if (wb96 == 1) {
        a.m_whiteBalanceMode = 2;
    } else if (wb96 == 2) {
        a.m_whiteBalanceMode = 3;
    } else if (wb96 == 0) {
        static const int32_t kBy97[6] = {1, 4, 5, 7, 11, 12};
        a.m_whiteBalanceMode = wb97 >= 0 && wb97 <= 5 ? kBy97[wb97] : 0;
    } else {
        a.m_whiteBalanceMode = 0;
    }
    // Maps 3000..9000 to -1..1 with 6000 at 0. The constants are doubles, so the subtraction
    // cannot overflow an int.
    a.m_colorTemperature = static_cast<float>((Field(userDir, 99) - 6000.0) / 3000.0);
    // A stored 128 becomes 0, 0 becomes -1, 192 becomes 0.5 and 255 about 0.992.
    for (const Slider& s : kSliders) a.*(s.member) = Centred128(Field(userDir, s.tag));
    a.m_spoitY = a.m_spoitCb = a.m_spoitCr = 0x8000;
    // The entry is looked up first because an absent one reads as -1, which the mask would turn
    // into 0xFFFF instead of leaving the 0x8000 default.
    if (userDir.FindEntry(218)) a.m_spoitY = static_cast<uint16_t>(Field(userDir, 218) & 0xFFFF);
    if (userDir.FindEntry(219)) a.m_spoitCb = static_cast<uint16_t>(Field(userDir, 219) & 0xFFFF);
    if (userDir.FindEntry(220)) a.m_spoitCr = static_cast<uint16_t>(Field(userDir, 220) & 0xFFFF);
    a.m_effectMode = Field(userDir, 221);
    // Entry 224 set to 0 says that the extended settings are not stored. This must stay behind the
    // reads above, as it overwrites their results; white balance, colour temperature and the first
    // five sliders are kept. An absent entry reads as -1 and so counts as stored.
    if (Field(userDir, 224) == 0) {
        a.m_effectMode = 1;
        a.m_temperatureAdjust = 0;
        a.m_colorRendering = 0;
        a.m_overShoot = 0;
        a.m_underShoot = 0;
        a.m_threshold = 0;
        a.m_nrGain = 0;
        a.m_nrRange = 0;
        a.m_spoitY = a.m_spoitCb = a.m_spoitCr = 0x7FFF;
    }
}

void ReadToneCurves(IFD& userDir, ToneCurveData* const* records, int32_t* curveOption)
{
    // The same flag as in ReadUserSettings: at 0 the curve entries are not looked at, the four
    // curves stay straight and the option is 0.
    const bool stored = Field(userDir, 224) != 0;
    for (int i = 0; i < 4; ++i) {
        ToneCurveData& r = *records[i];
        r.SetStraight();
        // Curves 0..3 are in entries 56, 58, 60 and 62.
        Entry* e = stored ? userDir.FindEntry(static_cast<uint16_t>(56 + 2 * i)) : nullptr;
        if (!e) continue;
        // The entry counts single values and a point takes two, so an odd one at the end is
        // dropped: 7 values give 3 points. The cap keeps the writes inside m_points, whatever
        // count the file claims.
        uint32_t n = e->count / 2;
        if (n > ToneCurveData::kMaxPoints) n = ToneCurveData::kMaxPoints;
        r.m_pointCount = static_cast<int32_t>(n);
        for (uint32_t j = 0; j < n; ++j) {
            r.m_points[j][0] = Coordinate(e->GetValue(static_cast<int>(2 * j), Entry::Auto, 2));
            r.m_points[j][1] = Coordinate(e->GetValue(static_cast<int>(2 * j + 1), Entry::Auto, 2));
        }
        // The range is the first point followed by the last: points (0,0), (200,300), (511,500)
        // give 0, 0, 511, 500. With no points it stays as SetStraight left it.
        if (n > 0) {
            r.m_range[0] = r.m_points[0][0];
            r.m_range[1] = r.m_points[0][1];
            r.m_range[2] = r.m_points[n - 1][0];
            r.m_range[3] = r.m_points[n - 1][1];
        }
        // Points beyond n keep the straight curve's defaults cleared.
        for (uint32_t j = n; j < ToneCurveData::kMaxPoints; ++j) r.m_points[j][0] = r.m_points[j][1] = 0;
    }
    *curveOption = stored ? Field(userDir, 222) : 0;
}

bool WriteUserSettings(IFD& userDir, const Adjuster& a, ToneCurveData* const* records, int32_t curveOption)
{
    // Refuse before touching anything when a curve would outgrow its entry.
    for (int i = 0; i < 4; ++i) {
        Entry* e = userDir.FindEntry(static_cast<uint16_t>(56 + 2 * i));
        if (!e || !records[i]) continue;
        const int32_t n = records[i]->m_pointCount;
        // The entry's present count is the room available: 3 points need 6 values, so a count of 6
        // passes and 4 is refused. The sign is tested first because a negative count would turn
        // huge once unsigned.
        if (n < 0 || n > ToneCurveData::kMaxPoints || 2u * static_cast<uint32_t>(n) > e->count) return false;
    }

    static const int32_t kSave[13][2] = {
        {0, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}, {0, 0},
        {0, 3}, {0, 3}, {0, 3}, {0, 3}, {0, 4}, {0, 5},
    };
    // Keeps the index inside kSave. Several modes share a pair, so they do not all survive a save:
    // 0, 1 and 6 are stored as 0, 0 and read back as 1, while 7 to 10 read back as 7.
    const int mode = a.m_whiteBalanceMode >= 0 && a.m_whiteBalanceMode <= 12 ? a.m_whiteBalanceMode : 0;
    userDir.SetValueOffset(static_cast<uint32_t>(kSave[mode][0]), 96);
    userDir.SetValueOffset(static_cast<uint32_t>(kSave[mode][1]), 97);
    userDir.SetValueOffset(static_cast<uint32_t>(RoundStored(a.m_colorTemperature * 3000.0f + 6000.0f)), 99);
    for (const Slider& s : kSliders) {
        // The reverse of Centred128: 0.5 gives 192. A slider at 1.0 gives 256, is cut to 255 and
        // reads back slightly below 1. NaN becomes INT32_MIN in RoundStored and is stored as 0.
        int32_t v = RoundStored(a.*(s.member) * 128.0f + 128.0f);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        userDir.SetValueOffset(static_cast<uint32_t>(v), s.tag);
    }
    // Without this mark the next read would reset the later sliders and the spoit values and
    // ignore the stored curves.
    userDir.SetValueOffset(1, 224);
    userDir.SetValueOffset(a.m_spoitY, 218);
    userDir.SetValueOffset(a.m_spoitCb, 219);
    userDir.SetValueOffset(a.m_spoitCr, 220);
    userDir.SetValueOffset(static_cast<uint32_t>(a.m_effectMode), 221);

    for (int i = 0; i < 4; ++i) {
        Entry* e = userDir.FindEntry(static_cast<uint16_t>(56 + 2 * i));
        if (!e || !records[i]) continue;
        const ToneCurveData& r = *records[i];
        const uint32_t count = 2u * static_cast<uint32_t>(r.m_pointCount);
        // Values that fit go into the value field (as TIFF places them);
        // otherwise over the entry's own data, which held at least as many.
        const bool inlineValues = count * 2 <= 4;
        const int placement = inlineValues ? Entry::Inline : Entry::Offset;
        // Later size checks on this entry measure against the new count, so a curve saved shorter
        // leaves less room for the next one.
        e->count = count;
        // With no points the loop below writes nothing, and without this the old offset would
        // remain in the field.
        if (inlineValues) e->SetValue(0, 0, Entry::Inline, 4, 1); // clear the field first
        for (int32_t j = 0; j < r.m_pointCount; ++j) {
            e->SetValue(r.m_points[j][0], 2 * j, placement, 2, static_cast<int>(count));
            e->SetValue(r.m_points[j][1], 2 * j + 1, placement, 2, static_cast<int>(count));
        }
        // In a 12-byte TIFF entry the value field follows tag, type and count, at byte 8. It is
        // read back so that the entry in memory agrees with the bytes just stored when Save writes
        // the directory.
        if (inlineValues) e->value = e->base->ReadUInt32(e->position + 8);
    }
    userDir.SetValueOffset(static_cast<uint32_t>(curveOption), 222);
    return true;
}

} // namespace wjx1
} // namespace voxa_tavik
