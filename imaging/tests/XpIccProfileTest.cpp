// ICC profile reading: profiles made by Little CMS checked against its own
// getters and exiftool, hand-made profiles for layouts lcms never writes, the
// type readers one by one, signatures and fixed-point numbers.
#include "XpIccProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include "IccFixtures.h"
#include "XpMemoryFile.h"
#include "XpTestSupport.h"

using iccfix::Bytes;

namespace {

// Reads a profile from bytes through a memory file.
int ReadProfile(Bytes bytes, icc_profile* profile) {
    // Taking the vector by value gives the file writable bytes that live until the read is over,
    // and leaves the caller's copy untouched.
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    return profile->Read(&file);
}

// For a profile without a desc tag this yields an empty string, because GetTag then returns an
// empty tag and the text type made from it has no text.
XpString Description(const icc_profile& p) { return textDescriptionType(p.GetTag("desc")).GetText(); }

std::string SigText(uint32_t s) { return icc_tools::SignatureToString(s).c_str(); }

// Signatures are padded with spaces to four characters, as in "RGB ", and tool output may end in
// blanks, so both sides are trimmed before comparing.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

} // namespace

// Each header field is read twice from the same bytes, once by icc_profile and once by Little CMS,
// so the expected values need not be written down here.
TEST(IccProfile, HeaderAndDescriptionMatchLittleCms) {
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {{"Fixture sRGB", iccfix::SrgbV2()}, {"Fixture Adobe RGB", iccfix::AdobeCompatibleV2()}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        icc_profile p;
        ASSERT_EQ(0, ReadProfile(c.bytes, &p));
        cmsHPROFILE h = cmsOpenProfileFromMem(c.bytes.data(), static_cast<cmsUInt32Number>(c.bytes.size()));
        ASSERT_NE(nullptr, h);
        icc_profile_header hd = p.GetHeader();
        EXPECT_EQ(c.bytes.size(), hd.GetProfileSize());
        EXPECT_EQ(cmsGetEncodedICCversion(h), hd.GetVersion());
        EXPECT_EQ(static_cast<uint32_t>(cmsGetDeviceClass(h)), hd.GetDeviceClass());
        EXPECT_EQ(static_cast<uint32_t>(cmsGetColorSpace(h)), hd.GetColorSpace());
        EXPECT_EQ(static_cast<uint32_t>(cmsGetPCS(h)), hd.GetConnectionSpace());
        EXPECT_EQ("acsp", SigText(hd.GetFileSignature()));
        EXPECT_EQ(cmsGetHeaderFlags(h), hd.GetFlags());
        EXPECT_EQ(cmsGetHeaderManufacturer(h), hd.GetDeviceManufacturer());
        EXPECT_EQ(cmsGetHeaderModel(h), hd.GetDeviceModel());
        EXPECT_EQ(cmsGetHeaderRenderingIntent(h), hd.GetRenderingIntent());
        EXPECT_EQ(cmsGetHeaderCreator(h), hd.GetCreator());
        struct tm when = {};
        ASSERT_TRUE(cmsGetHeaderCreationDateTime(h, &when));
        dateTimeNumber d = hd.GetCreationDate();
        // struct tm counts years from 1900 and months from 0, while the profile stores the
        // calendar year and months from 1.
        EXPECT_EQ(when.tm_year + 1900, d.GetYear());
        EXPECT_EQ(when.tm_mon + 1, d.GetMonth());
        EXPECT_EQ(when.tm_mday, d.GetDay());
        EXPECT_EQ(when.tm_hour, d.GetHours());
        EXPECT_EQ(when.tm_min, d.GetMinutes());
        EXPECT_EQ(when.tm_sec, d.GetSeconds());
        // D50 illuminant as stored: 0.9642, 1.0, 0.8249 in s15.16.
        EXPECT_EQ(0x0000F6D6, hd.GetIlluminant().GetX().GetRaw());
        // The low 16 bits are the fraction, so 1.0 is 0x00010000. 0xF6D6 is 63190, and 63190 /
        // 65536 is 0.9642; 0xD32D is 54061, which gives 0.8249.
        EXPECT_EQ(0x00010000, hd.GetIlluminant().GetY().GetRaw());
        EXPECT_EQ(0x0000D32D, hd.GetIlluminant().GetZ().GetRaw());
        cmsUInt8Number id[16];
        cmsGetHeaderProfileID(h, id);
        EXPECT_EQ(Bytes(id, id + 16), hd.GetProfileId());
        char text[256] = {};
        // Little CMS must find the expected name first. Only then does the next comparison show
        // that the reader agrees with it, rather than that both missed the text.
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text, sizeof text);
        EXPECT_STREQ(c.name, text);
        EXPECT_STREQ(c.name, Description(p).c_str());
        // Just the desc tag is kept by the reader, whatever else the profile carries.
        EXPECT_EQ(1u, p.GetTagSignatures().size());
        cmsCloseProfile(h);
    }
}

TEST(IccProfile, AgreesWithExiftool) {
    xptest::TempDir dir;
    std::string path = dir.file("adobe.icc");
    Bytes bytes = iccfix::AdobeCompatibleV2();
    ASSERT_TRUE(iccfix::Save(path, bytes));
    // -s3 prints bare values, -n leaves them unconverted and -f prints a placeholder for a missing
    // tag, so there is one line per requested tag, in the order requested.
    std::string out = iccfix::RunCommand("exiftool -n -s3 -f -ProfileClass -ColorSpaceData -ProfileDescription '" +
                                         path + "' 2>/dev/null");
    ASSERT_FALSE(out.empty()) << "exiftool did not run";
    std::vector<std::string> lines;
    size_t start = 0;
    // Collects the text before each newline; start moves past the newline found, and the loop ends
    // when none is left.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(Trim(out.substr(start, nl - start)));
    }
    ASSERT_EQ(3u, lines.size()) << out;

    icc_profile p;
    ASSERT_EQ(0, ReadProfile(bytes, &p));
    EXPECT_EQ(lines[0], Trim(SigText(p.GetHeader().GetDeviceClass())));
    EXPECT_EQ(lines[1], Trim(SigText(p.GetHeader().GetColorSpace())));
    EXPECT_EQ(lines[2], Description(p).c_str());
}

// A version 4 profile describes itself in an mluc element, as Little CMS
// and most current tools write it; its description is read as the colour
// engine reads it, and a version 2 one as before.
TEST(IccProfile, DescriptionsOfVersionTwoAndFourAreRead) {
    struct Case {
        Bytes bytes;
        const char* description;
        uint32_t major;
    } const cases[] = {
        {iccfix::SrgbV2(), "Fixture sRGB", 2},
        {iccfix::SrgbV4(), "Fixture sRGB v4", 4},
        {iccfix::AdobeCompatibleV4(), "Fixture Adobe RGB v4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        icc_profile p;
        ASSERT_EQ(0, ReadProfile(c.bytes, &p));
        // The major version is the top byte of the field: 0x04000000 shifted right by 24 is 4.
        EXPECT_EQ(c.major, p.GetHeader().GetVersion() >> 24);
        EXPECT_EQ("mntr", SigText(p.GetHeader().GetDeviceClass()));
        // Must stop the test on failure, as the next line indexes the first element.
        ASSERT_EQ(1u, p.GetTagSignatures().size());
        EXPECT_STREQ("desc", p.GetTagSignatures()[0].c_str());
        EXPECT_STREQ(c.description, Description(p).c_str());
    }

    // A hand-made profile of nothing but an mluc description ("hi") is read
    // as the engine reads it; in bytes the engine cannot open as a profile
    // (no "acsp" signature) it still fails as an element of another type.
    icc_profile minimal;
    ASSERT_EQ(0, ReadProfile(iccfix::ProfileBuilder().Tag("desc", iccfix::MlucElement()).Build(), &minimal));
    EXPECT_STREQ("hi", Description(minimal).c_str());
    icc_profile broken;
    EXPECT_EQ(XP_E_COLOR_BAD_TYPE,
              ReadProfile(iccfix::ProfileBuilder().HeaderSig(36, "xxxx").Tag("desc", iccfix::MlucElement()).Build(),
                          &broken));
    // A failed read must not leave a half-read desc tag behind.
    EXPECT_FALSE(broken.HasTag("desc"));
}

// Hand-made profiles, one per layout the reader must survive.
TEST(IccProfile, HandMadeLayouts) {
    // The explicit length keeps the final zero byte, which a string built from the literal alone
    // would drop. The count of 6 covers five letters and that zero.
    const Bytes desc = iccfix::DescElement(6, std::string("Hello\0", 6));
    // Each case gives the return code, the signatures kept in file order, and the description.
    // Failing cases expect no tags and an empty description, so a rejected element must leave no
    // trace.
    struct Case {
        const char* guards;
        Bytes bytes;
        int rc;
        std::vector<std::string> tags;
        std::string description;
    } cases[] = {
        {"only desc is kept, wherever it stands",
         iccfix::ProfileBuilder()
             .Tag("wtpt", iccfix::XyzElement({1, 2, 3}))
             .Tag("desc", desc)
             .Tag("cprt", iccfix::TextElement("no"))
             .Build(),
         0, {"desc"}, "Hello"},
        {"no desc: success, empty description",
         iccfix::ProfileBuilder().Tag("wtpt", iccfix::XyzElement({1, 2, 3})).Build(), 0, {}, ""},
        {"eleven letters and a zero in a count of 12",
         iccfix::ProfileBuilder().Tag("desc", iccfix::DescElement(12, std::string("Elevenchars\0", 12))).Build(), 0,
         {"desc"}, "Elevenchars"},
        {"text without terminator ends at the count",
         iccfix::ProfileBuilder().Tag("desc", iccfix::DescElement(4, "abcdEFGH")).Build(), 0, {"desc"}, "abcd"},
        {"count 0", iccfix::ProfileBuilder().Tag("desc", iccfix::DescElement(0, "")).Build(), 0, {"desc"}, ""},
        {"other tags are never read, even pointing far outside",
         iccfix::ProfileBuilder().RawEntry("rTRC", 0xFFFFFFF0u, 0xFFFFFFFFu).Tag("desc", desc).Build(), 0,
         {"desc"}, "Hello"},
        {"count beyond the file fails before allocating",
         iccfix::ProfileBuilder().Tag("desc", iccfix::DescElement(0x7FFFFFF0u, "x")).Build(), XP_E_FILE_EOF, {},
         ""},
        {"count + 1 would overflow 32 bits",
         iccfix::ProfileBuilder().Tag("desc", iccfix::DescElement(0xFFFFFFFFu, "x")).Build(), XP_E_FILE_EOF, {},
         ""},
        {"desc data past the end of the file",
         iccfix::ProfileBuilder().RawEntry("desc", 5000, 100).Build(), XP_E_FILE_EOF, {}, ""},
        {"desc element of another type",
         iccfix::ProfileBuilder().Tag("desc", iccfix::TextElement("abc")).Build(), XP_E_COLOR_BAD_TYPE, {}, ""},
        {"a second desc after one the engine cannot read is not reached",
         iccfix::ProfileBuilder().Tag("desc", iccfix::MlucElement()).Tag("desc", desc).Build(),
         XP_E_COLOR_BAD_TYPE, {}, ""},
        {"two good desc tags are both kept",
         iccfix::ProfileBuilder().Tag("desc", desc).Tag("desc", iccfix::DescElement(3, "ab")).Build(), 0,
         {"desc", "desc"}, "Hello"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.guards);
        icc_profile p;
        // EXPECT rather than ASSERT, so the tags and description are still checked when the return
        // code is wrong.
        EXPECT_EQ(c.rc, ReadProfile(c.bytes, &p));
        std::vector<std::string> tags;
        for (const XpString& s : p.GetTagSignatures()) tags.push_back(s.c_str());
        EXPECT_EQ(c.tags, tags);
        // With two desc tags the first one wins: "Hello" is expected, not "ab".
        EXPECT_EQ(c.description, Description(p).c_str());
        EXPECT_EQ(!c.tags.empty(), p.HasTag("desc"));
    }
}

// The header takes 128 bytes, the tag count 4 and each entry 12. So a cut at 130 falls inside the
// count, 144 just after the first entry, and 150 inside the second entry, which is desc. In all
// three the header was already complete and must remain readable.
TEST(IccProfile, EndInsideTheTagTableKeepsTheHeader) {
    // The device class is set to a value other than the "mntr" of the generated profiles, so
    // finding "scnr" afterwards shows that the header came from these bytes.
    Bytes full = iccfix::ProfileBuilder()
                     .HeaderSig(12, "scnr")
                     .Tag("wtpt", iccfix::XyzElement({1, 2, 3}))
                     .Tag("desc", iccfix::DescElement(3, "ab"))
                     .Build();
    // Cut after the first entry, and inside the second one.
    for (size_t cut : {size_t(144), size_t(150), size_t(130)}) {
        SCOPED_TRACE(cut);
        Bytes part(full.begin(), full.begin() + static_cast<long>(cut));
        icc_profile p;
        EXPECT_EQ(XP_E_FILE_EOF, ReadProfile(part, &p));
        EXPECT_EQ("scnr", SigText(p.GetHeader().GetDeviceClass()));
        EXPECT_FALSE(p.HasTag("desc"));
    }
    icc_profile p;
    // 60 bytes end inside the header and an empty file has no header at all; both report the end
    // of data.
    EXPECT_EQ(XP_E_FILE_EOF, ReadProfile(Bytes(full.begin(), full.begin() + 60), &p));
    EXPECT_EQ(XP_E_FILE_EOF, ReadProfile(Bytes(), &p));
}

namespace {

// Reads one element from its bytes with the given tag size.
template <class T>
int ReadElement(T* element, Bytes bytes, unsigned size) {
    // The size is passed apart from the bytes, as a tag table would declare it. Tests use this to
    // declare less or more than the element really holds.
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    return element->Read(&file, size);
}

// Comparing the stored integers keeps the checks exact, with no rounding through double.
std::vector<int32_t> Raws(const std::vector<s15Fixed16Number>& v) {
    std::vector<int32_t> out;
    for (const s15Fixed16Number& n : v) out.push_back(n.GetRaw());
    return out;
}

} // namespace

// The function number decides how many values are read: 1, 3, 4, 5 or 7 for functions 0 to 4.
// Numbers above 4 are read with seven rather than refused.
TEST(IccTypes, ParametricCurveParameterCounts) {
    // All seven values are present in every case and differ from each other, so the result shows
    // both how many were read and that they were the first ones.
    const std::vector<int32_t> seven = {10, 11, 12, 13, 14, 15, 16};
    struct Case {
        uint16_t function;
        size_t count;
    } cases[] = {{0, 1}, {1, 3}, {2, 4}, {3, 5}, {4, 7}, {9, 7}, {0xFFFF, 7}};
    for (const Case& c : cases) {
        parametricCurveType para;
        // A size of 40 is 12 bytes before the parameters plus 7 x 4 for the values.
        ASSERT_EQ(0, ReadElement(&para, iccfix::ParaElement(c.function, seven), 40)) << c.function;
        EXPECT_EQ(std::vector<int32_t>(seven.begin(), seven.begin() + static_cast<long>(c.count)),
                  Raws(para.GetParameters()))
            << c.function;
    }
    // A cut element keeps the values read before the end.
    parametricCurveType para;
    // Function 3 asks for five values but only two follow, so the read fails at the third and the
    // first two stay.
    EXPECT_EQ(XP_E_FILE_EOF, ReadElement(&para, iccfix::ParaElement(3, {7, 8}), 40));
    EXPECT_EQ((std::vector<int32_t>{7, 8}), Raws(para.GetParameters()));
    // The type signature is checked, so a curv element is refused here, just as CurveEntries
    // expects a para element to be refused by curveType.
    EXPECT_EQ(XP_E_COLOR_BAD_TYPE, ReadElement(&para, iccfix::CurvElement(0, {}), 12));
}

TEST(IccTypes, CurveEntries) {
    curveType curve;
    // 18 bytes are 8 for the type and reserved fields, 4 for the count and 3 x 2 for the entries.
    ASSERT_EQ(0, ReadElement(&curve, iccfix::CurvElement(3, {0, 0x8000, 0xFFFF}), 18));
    EXPECT_EQ((std::vector<uint16_t>{0, 0x8000, 0xFFFF}), curve.GetEntries());
    // The same object is read again, so a count of 0 must also remove the three entries from
    // before.
    ASSERT_EQ(0, ReadElement(&curve, iccfix::CurvElement(0, {}), 12));
    EXPECT_TRUE(curve.GetEntries().empty());
    // A count beyond the file fails before the entries are allocated.
    EXPECT_EQ(XP_E_FILE_EOF, ReadElement(&curve, iccfix::CurvElement(0xFFFFFFFFu, {1, 2}), 16));
    // The count asks for three entries, 6 bytes, and only 4 bytes follow.
    EXPECT_EQ(XP_E_FILE_EOF, ReadElement(&curve, iccfix::CurvElement(3, {1, 2}), 16));
    EXPECT_EQ(XP_E_COLOR_BAD_TYPE, ReadElement(&curve, iccfix::ParaElement(0, {1}), 16));
}

TEST(IccTypes, TextAndArraySizes) {
    textType text;
    ASSERT_EQ(0, ReadElement(&text, iccfix::TextElement("Copyright"), 17));
    EXPECT_STREQ("Copyright", text.GetText().c_str());
    ASSERT_EQ(0, ReadElement(&text, iccfix::TextElement("Copyright"), 12));
    EXPECT_STREQ("Copy", text.GetText().c_str());
    ASSERT_EQ(0, ReadElement(&text, iccfix::TextElement(std::string("ab\0cd", 5)), 13));
    EXPECT_STREQ("ab", text.GetText().c_str());
    ASSERT_EQ(0, ReadElement(&text, iccfix::TextElement("xyz"), 5));  // shorter than 8: empty
    EXPECT_STREQ("", text.GetText().c_str());
    // The size claims far more text than the file holds, which must be reported instead of
    // returning the three letters present.
    EXPECT_EQ(XP_E_FILE_EOF, ReadElement(&text, iccfix::TextElement("xyz"), 0xFFFFFFFFu));

    s15Fixed16ArrayType sf32;
    // 19 - 8 leaves 11 bytes, enough for two values of 4 bytes; the remaining 3 are ignored,
    // although the file has a third value.
    ASSERT_EQ(0, ReadElement(&sf32, iccfix::Sf32Element({65536, -32768, 5}), 19));  // 2 whole values
    ASSERT_EQ(2u, sf32.GetCount());
    EXPECT_EQ(65536, sf32.GetAt(0).GetRaw());
    EXPECT_EQ(-32768, sf32.GetAt(1).GetRaw());
    EXPECT_THROW(sf32.GetAt(2), std::out_of_range);
    // Reading into the used object must discard its two earlier values, or the count would still
    // be 2.
    ASSERT_EQ(0, ReadElement(&sf32, iccfix::Sf32Element({1}), 3));  // shorter than 8: none
    EXPECT_EQ(0u, sf32.GetCount());
    EXPECT_EQ(XP_E_FILE_EOF, ReadElement(&sf32, iccfix::Sf32Element({1}), 0xFFFFFFFFu));

    XYZType xyz;
    // 31 - 8 leaves 23 bytes and a triple takes 12, so the second triple is incomplete and
    // dropped.
    ASSERT_EQ(0, ReadElement(&xyz, iccfix::XyzElement({1, 2, 3, 4, 5, 6}), 31));  // one whole triple
    ASSERT_EQ(1u, xyz.GetCount());
    EXPECT_EQ(3, xyz.GetAt(0).GetZ().GetRaw());
    EXPECT_THROW(xyz.GetAt(1), std::out_of_range);
    ASSERT_EQ(0, ReadElement(&xyz, iccfix::XyzElement({}), 7));
    EXPECT_EQ(0u, xyz.GetCount());

    multiLocalizedUnicodeType mluc;
    ASSERT_EQ(0, ReadElement(&mluc, iccfix::MlucElement(), 40));
    // Each code packs two ASCII letters with the first in the high byte: 0x65 and 0x6E are "en",
    // 0x75 and 0x73 are "us".
    EXPECT_EQ(0x656E, mluc.GetLanguage());
    EXPECT_EQ(0x7573, mluc.GetCountry());
    EXPECT_TRUE(mluc.GetText().empty());
    EXPECT_EQ(XP_E_COLOR_BAD_TYPE, ReadElement(&mluc, iccfix::TextElement("x"), 9));
}

TEST(IccTools, Signatures) {
    // The first character goes into the highest byte, and the space that pads "XYZ " counts as the
    // fourth character.
    EXPECT_EQ(0x58595A20u, icc_tools::StringToSignature("XYZ "));
    EXPECT_EQ(0x64657363u, icc_tools::StringToSignature("desc"));
    // Text that is not exactly four characters long has no signature, which is reported as all
    // bits set.
    for (const char* bad : {"", "abc", "abcde"}) EXPECT_EQ(0xFFFFFFFFu, icc_tools::StringToSignature(bad)) << bad;
    EXPECT_STREQ("mntr", icc_tools::SignatureToString(0x6D6E7472u).c_str());
    // 0xE9 is negative where char is signed. Widened without going through unsigned char, it would
    // set the bits above it and spoil the 0x61 in front.
    uint32_t accented = 0x61E96263u;  // 'a', 0xE9, 'b', 'c'
    EXPECT_EQ(accented, icc_tools::StringToSignature(icc_tools::SignatureToString(accented)));
}

// Values are scaled by 65536 and the rest is cut off. 2.2 x 65536 is 144179.2, stored as 144179 =
// 2 x 65536 + 13107. For -2.2, rounding down would give -144180, but the expected value is
// -144179. The range runs from -32768 to INT32_MAX / 65536; anything outside it stores 0 instead
// of the nearest limit.
TEST(IccTools, FixedPointFromDouble) {
    struct Case {
        double value;
        int32_t raw;
    } cases[] = {
        {2.2, 2 * 65536 + 13107},
        {1.5, 65536 + 32768},
        {-0.5, -32768},
        {-1.0, -65536},
        {-2.2, -(2 * 65536 + 13107)},  // truncated towards zero on both sides
        {0.0, 0},
        {-32768.0, INT32_MIN},
        {2147483647.0 / 65536.0, INT32_MAX},
        {40000.0, 0},  // out of range: nothing stored
        {-32768.5, 0},
        {32768.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.raw, s15Fixed16Number(c.value).GetRaw()) << c.value;
    // NaN compares false with both limits, so a test for "too small or too large" alone would let
    // it through to an integer conversion that C++ leaves undefined.
    EXPECT_EQ(0, s15Fixed16Number(std::nan("")).GetRaw());
    // The cast picks the constructor that takes the stored integer: raw -32768 is -0.5, whereas
    // the double -32768.0 above is stored as INT32_MIN.
    EXPECT_DOUBLE_EQ(-0.5, s15Fixed16Number(int32_t(-32768)).GetValue());
    // A new parametric curve is not empty; it starts with a single parameter of 2.2.
    std::vector<s15Fixed16Number> defaults = parametricCurveType().GetParameters();
    ASSERT_EQ(1u, defaults.size());
    EXPECT_EQ(2 * 65536 + 13107, defaults[0].GetRaw());
}

TEST(IccTools, TagsAndHeaderValues) {
    // A tag takes its type from the element it is built with, and building that element type from
    // the tag gets the data back. The signature names the tag, not its type: "rTRC" here holds a
    // "curv".
    icc_tag tag("rTRC", curveType(std::vector<uint16_t>{1, 2}));
    EXPECT_STREQ("rTRC", tag.GetSignature().c_str());
    EXPECT_STREQ("curv", tag.GetTypeSignature().c_str());
    EXPECT_EQ((std::vector<uint16_t>{1, 2}), curveType(tag).GetEntries());
    EXPECT_TRUE(parametricCurveType(tag).GetParameters().size() == 1);  // other members stay new

    struct TypeCase {
        icc_tag tag;
        const char* type;
    } types[] = {
        {icc_tag("gTRC", parametricCurveType(s15Fixed16Number(1.0))), "para"},
        {icc_tag("chad", s15Fixed16ArrayType()), "sf32"},
        {icc_tag("dmdd", multiLocalizedUnicodeType()), "mluc"},
        {icc_tag("cprt", textType()), "text"},
        {icc_tag("desc", textDescriptionType()), "desc"},
        {icc_tag("wtpt", XYZType()), "XYZ "},
    };
    for (const TypeCase& c : types) EXPECT_STREQ(c.type, c.tag.GetTypeSignature().c_str());

    // A tag name that is not four characters long discards the element too, so the type is empty
    // as well as the signature.
    icc_tag bad("abc", textType());
    EXPECT_STREQ("", bad.GetSignature().c_str());
    EXPECT_STREQ("", bad.GetTypeSignature().c_str());

    icc_profile_header h;
    EXPECT_EQ("acsp", SigText(h.GetFileSignature()));
    EXPECT_EQ(Bytes(16, 0), h.GetProfileId());
    // Only exactly 16 bytes replace the profile ID. One byte fewer or more leaves the previous
    // value as it was, with nothing padded or cut.
    h.SetProfileId(Bytes(15, 7));
    EXPECT_EQ(Bytes(16, 0), h.GetProfileId());
    h.SetProfileId(Bytes(17, 7));
    EXPECT_EQ(Bytes(16, 0), h.GetProfileId());
    h.SetProfileId(Bytes(16, 7));
    EXPECT_EQ(Bytes(16, 7), h.GetProfileId());

    icc_profile p;
    p.SetHeader(h);
    EXPECT_EQ(Bytes(16, 7), p.GetHeader().GetProfileId());
    // Asking for an absent tag returns an empty one instead of failing; callers tell the
    // difference by the empty signature or by HasTag.
    EXPECT_STREQ("", p.GetTag("desc").GetSignature().c_str());
}
