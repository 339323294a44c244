// Tag texts of the information palette and the browser: the table of value
// kinds with their unit marks, the IFD each tag is read from, enumerations
// named through the strings tree or joined raw, dates in the user's format,
// the flash texts, numbers for sorting, and damaged tag sets (texts without a
// terminator, counts the values do not back up, a pointer tag of the wrong
// type). The echo strings make each looked-up text show its key.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "XpDateTime.h"
#include "XpTiffTagData.h"
#include "XpTiffTagIFD.h"
#include "XpTiffTagManager.h"
#include "ZfFrameworkTestKit.h"
#include "ZfTagFormatter.h"

namespace {

// A tag set with IFD0 and, unless told otherwise, an Exif IFD under 34665.
struct TagSet {
    // Checks are EXPECT because gtest's ASSERT macros cannot be used in a constructor. Nothing
    // here deletes the IFDs or the pointer tag once they are added, so use ifd0 and exifIfd only
    // while manager is alive.
    explicit TagSet(bool exif = true) : manager(new XpTiffTagManager) {
        EXPECT_TRUE(manager->Create());
        ifd0 = new XpTiffTagIFD;
        EXPECT_TRUE(manager->GetIFDList()->AddIFD(ifd0));
        if (exif) {
            XpTiffTagDataIFD* pointer = new XpTiffTagDataIFD(34665);
            exifIfd = new XpTiffTagIFD;
            EXPECT_TRUE(pointer->AddIFD(exifIfd));
            EXPECT_GE(ifd0->Add(pointer), 0);
        }
    }
    XpSharedPtr<XpTiffTagManager> manager;
    XpTiffTagIFD* ifd0 = nullptr;
    // Stays null when the set is built without an Exif IFD.
    XpTiffTagIFD* exifIfd = nullptr;
};

class ZfTagFormatterTest : public zftest::FrameworkTest {};

// Gives a std::string, so that EXPECT_EQ compares the characters and prints them on a failure.
std::string Text(const XpString& text) { return text.c_str(); }

// Each case stores one rational in the Exif IFD and reads it back as text with one decimal and its
// unit mark.
TEST_F(ZfTagFormatterTest, ValueKindsAndUnitMarks) {
    struct Case {
        const char* what;
        int tag;
        int kind;  // 5 RATIONAL, 10 SRATIONAL
        int64_t numerator, denominator;
        std::string expected;
    };
    // An APEX aperture of 3 is the f-number 2^(3/2) = 2.83, shown as F2.8. A zero denominator
    // counts as the value 0 instead of being divided by. An exposure bias carries a sign even at
    // zero, so -5/0 shows as +0.0.
    const Case cases[] = {
        {"FNumber", 33437, XP_TIFF_RATIONAL, 28, 10, "F2.8"},
        {"FNumber over zero", 33437, XP_TIFF_RATIONAL, 28, 0, "F0.0"},
        {"MaxApertureValue in APEX", 37381, XP_TIFF_RATIONAL, 3, 1, "F2.8"},
        {"MaxApertureValue over zero", 37381, XP_TIFF_RATIONAL, 3, 0, "F0.0"},
        {"FocalLength", 37386, XP_TIFF_RATIONAL, 500, 10, "50.0 mm"},
        {"ExposureBias negative", 37380, XP_TIFF_SRATIONAL, -1, 3, "-0.3 EV"},
        {"ExposureBias -2/3", 37380, XP_TIFF_SRATIONAL, -2, 3, "-0.7 EV"},
        {"ExposureBias positive", 37380, XP_TIFF_SRATIONAL, 1, 3, "+0.3 EV"},
        {"ExposureBias zero", 37380, XP_TIFF_SRATIONAL, 0, 1, "+0.0 EV"},
        {"ExposureBias over zero", 37380, XP_TIFF_SRATIONAL, -5, 0, "+0.0 EV"},
    };
    for (const Case& c : cases) {
        // A new set for each case, as several cases use the same tag number.
        TagSet set;
        if (c.kind == XP_TIFF_RATIONAL) {
            set.exifIfd->AddRational(c.tag, static_cast<uint32_t>(c.numerator), static_cast<uint32_t>(c.denominator));
        } else {
            set.exifIfd->AddSRational(c.tag, static_cast<int32_t>(c.numerator), static_cast<int32_t>(c.denominator));
        }
        ZfTagFormatter formatter(set.manager);
        EXPECT_EQ(c.expected, Text(formatter.FormatTag(c.tag))) << c.what;
    }
}

// With no 33437 in the set, its text is made from 37378. That value is in APEX units: 4/1 gives
// 2^(4/2) = 4, hence F4.0.
TEST_F(ZfTagFormatterTest, ApertureStandsInForAMissingFNumber) {
    TagSet set;
    set.exifIfd->AddRational(37378, 4, 1);
    ZfTagFormatter formatter(set.manager);
    EXPECT_EQ("F4.0", Text(formatter.FormatTag(33437)));
    // A tag that is absent gives no text and no unit mark.
    EXPECT_EQ("", Text(formatter.FormatTag(37386)));
    EXPECT_EQ("", Text(formatter.FormatTag(37380)));
}

TEST_F(ZfTagFormatterTest, TagsAreReadFromTheirOwnIfd) {
    TagSet set;
    // IFD0 tags are not taken from the Exif IFD, nor Exif tags from IFD0.
    set.exifIfd->AddAscii(271, "exif maker");
    set.ifd0->AddAscii(272, "model zero");
    set.ifd0->AddRational(33437, 56, 10);
    ZfTagFormatter formatter(set.manager);
    EXPECT_EQ("", Text(formatter.FormatTag(271)));
    EXPECT_EQ("model zero", Text(formatter.FormatTag(272)));
    EXPECT_EQ("", Text(formatter.FormatTag(33437)));
    // Sorting numbers look everywhere.
    EXPECT_DOUBLE_EQ(5.6, formatter.GetNumber(33437));

    // The braces matter: with parentheses this line would declare a function instead of an object.
    // A formatter without a manager must answer every kind of request with nothing or zero.
    ZfTagFormatter none{XpSharedPtr<XpTiffTagManager>()};
    EXPECT_EQ("", Text(none.FormatTag(272)));
    EXPECT_EQ("", Text(none.FormatTag(33434)));
    EXPECT_EQ(0.0, none.GetNumber(33437));
    std::vector<XpString> flash;
    none.FormatFlash(37385, flash);
    EXPECT_TRUE(flash.empty());
}

// A name is looked up by group, tag and value, with TiffTag as the group for IFD0 and ExifTag for
// the Exif IFD. The value 77 has no name of its own and takes the Other entry of its tag.
TEST_F(ZfTagFormatterTest, EnumerationsAreNamedOrJoinedRaw) {
    TagSet set;
    set.ifd0->AddShort(274, 6);
    set.exifIfd->AddShort(34850, 2);
    set.exifIfd->AddShort(41990, 77);  // a value without a name: "Other"
    XpTiffTagDataBase* bits = XpTiffTagData<XpTiffTagTypeShort>::New(258, 3);
    // Fatal, because the values are written straight into the tag's storage below.
    ASSERT_NE(nullptr, bits);
    uint16_t* values = static_cast<uint16_t*>(bits->GetValues());
    values[0] = 8;
    values[1] = 10;
    values[2] = 12;
    set.ifd0->Add(bits);
    set.ifd0->AddAscii(305, "Edit, 2");
    ZfTagFormatter formatter(set.manager);
    EXPECT_EQ("TiffTag/274/6", Text(formatter.FormatTag(274)));
    EXPECT_EQ("ExifTag/34850/2", Text(formatter.FormatTag(34850)));
    EXPECT_EQ("ExifTag/41990/Other", Text(formatter.FormatTag(41990)));
    // No names in the strings tree: the raw values, text kept whole.
    EXPECT_EQ("8, 10, 12", Text(formatter.FormatEnumeration(formatter.GetIfd0(), "TiffTag", 258)));
    EXPECT_EQ("Edit, 2", Text(formatter.FormatEnumeration(formatter.GetIfd0(), "TiffTag", 305)));
    // A missing IFD and a tag that is absent from its IFD both give an empty text.
    EXPECT_EQ("", Text(formatter.FormatEnumeration(nullptr, "TiffTag", 274)));
    EXPECT_EQ("", Text(formatter.FormatEnumeration(formatter.GetIfd0(), "TiffTag", 259)));
}

TEST_F(ZfTagFormatterTest, DatesInTheUserFormatUnlessUnparsable) {
    TagSet set;
    set.ifd0->AddAscii(306, "2005:07:14 09:05:00");
    set.exifIfd->AddAscii(36867, "sometime in July");
    set.exifIfd->AddAscii(36868, "2010:01:02 03:04:05");
    ZfTagFormatter formatter(set.manager);
    // The expected text comes from the same date formatting the user sees, since a literal would
    // hold for one date format only.
    const XpString shown = XpDateTime(2005, 7, 14, 9, 5, 0).FormatDateTime();
    // Without this check, two empty texts would compare equal and the date test would prove
    // nothing.
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_EQ(Text(shown), Text(formatter.FormatTag(306)));
    // Text that does not parse as a date is shown as it was stored.
    EXPECT_EQ("sometime in July", Text(formatter.FormatTag(36867)));
    EXPECT_EQ(Text(XpDateTime(2010, 1, 2, 3, 4, 5).FormatDateTime()), Text(formatter.FormatTag(36868)));
}

TEST_F(ZfTagFormatterTest, ExposureTimeCarriesTheSecondMark) {
    TagSet set;
    ZfTagFormatter empty(set.manager);
    // No exposure time means no text at all, not a second mark standing alone.
    EXPECT_EQ("", Text(empty.FormatTag(33434)));
    set.exifIfd->AddRational(33434, 1, 250);
    ZfTagFormatter formatter(set.manager);
    // The number part is taken from the manager, so what is checked here is the mark and the space
    // before it.
    const std::string expected = Text(set.manager->GetExposureTimeText()) + " InformationPanel/Second";
    EXPECT_EQ(expected, Text(formatter.FormatTag(33434)));
    // The set holds no 37377; asking for it gives the text of the exposure time in 33434.
    EXPECT_EQ(expected, Text(formatter.FormatTag(37377)));
}

// The three texts come from separate bits of the flash value: bit 0 says whether it fired, bits 3
// and 4 give the mode, and bit 6 is red-eye reduction. 0x41 has bits 0 and 6 set and mode 0, so it
// reads Used, 0, On. 0x18 has only bits 3 and 4 set, so it reads NotUsed, 3, Off.
TEST_F(ZfTagFormatterTest, FlashGivesThreeTexts) {
    struct Case {
        uint16_t flags;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0x41, {"InformationPanel/Flash/Used", "InformationPanel/Flash/0", "InformationPanel/Flash/On"}},
        {0x18, {"InformationPanel/Flash/NotUsed", "InformationPanel/Flash/3", "InformationPanel/Flash/Off"}},
    };
    for (const Case& c : cases) {
        TagSet set;
        set.exifIfd->AddShort(37385, c.flags);
        ZfTagFormatter formatter(set.manager);
        // FormatTag gives nothing for the flash tag; its texts come from FormatFlash alone.
        EXPECT_EQ("", Text(formatter.FormatTag(37385)));
        std::vector<XpString> texts;
        formatter.FormatFlash(37385, texts);
        std::vector<std::string> got;
        for (const XpString& t : texts) got.push_back(Text(t));
        EXPECT_EQ(c.expected, got) << c.flags;
    }
    // Other tags pass through FormatTag; no Exif IFD, no flash texts.
    TagSet plain(false);
    plain.ifd0->AddAscii(271, "Maker");
    ZfTagFormatter formatter(plain.manager);
    std::vector<XpString> texts;
    formatter.FormatFlash(37385, texts);
    // Both calls share one vector, so the single text found afterwards also shows that the flash
    // call added none.
    formatter.FormatFlash(271, texts);
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Maker", Text(texts[0]));
}

// Sorting needs a plain double from any tag. Unsigned values above the signed 32-bit range must
// stay positive: 3000000000/2 gives 1500000000. A zero denominator, a text (even "12"), undefined
// bytes and an absent tag all count as 0. The expected values are exact in a double, so EXPECT_EQ
// is enough.
TEST_F(ZfTagFormatterTest, NumbersOfEveryKind) {
    TagSet set;
    set.ifd0->AddByte(1001, 200);
    set.ifd0->AddShort(1002, 65535);
    set.ifd0->AddLong(1003, 4000000000u);
    set.ifd0->AddSLong(1004, -7);
    set.ifd0->AddFloat(1005, 1.5f);
    set.ifd0->AddDouble(1006, -2.25);
    set.exifIfd->AddRational(1007, 3000000000u, 2);
    set.exifIfd->AddSRational(1008, -9, 4);
    set.exifIfd->AddSRational(1009, -9, 0);
    set.exifIfd->AddAscii(1010, "12");
    const unsigned char raw[] = {5};
    set.exifIfd->AddUndefined(1011, raw, 1);
    ZfTagFormatter formatter(set.manager);
    EXPECT_EQ(200.0, formatter.GetNumber(1001));
    EXPECT_EQ(65535.0, formatter.GetNumber(1002));
    EXPECT_EQ(4000000000.0, formatter.GetNumber(1003));
    EXPECT_EQ(-7.0, formatter.GetNumber(1004));
    EXPECT_EQ(1.5, formatter.GetNumber(1005));
    EXPECT_EQ(-2.25, formatter.GetNumber(1006));
    EXPECT_EQ(1500000000.0, formatter.GetNumber(1007));
    EXPECT_EQ(-2.25, formatter.GetNumber(1008));
    EXPECT_EQ(0.0, formatter.GetNumber(1009));
    EXPECT_EQ(0.0, formatter.GetNumber(1010));
    EXPECT_EQ(0.0, formatter.GetNumber(1011));
    EXPECT_EQ(0.0, formatter.GetNumber(1012));
}

TEST_F(ZfTagFormatterTest, DamagedTagSets) {
    TagSet set;
    // Texts filling their whole count with no terminator of their own.
    const std::string longText(1000, 'A');
    // The explicit count covers just the 1000 letters, so the stored text has no terminator within
    // its count.
    set.ifd0->AddAscii(271, longText.c_str(), static_cast<int>(longText.size()));
    set.ifd0->AddAscii(306, longText.c_str(), static_cast<int>(longText.size()));
    // A rational whose count is 0 and an enumeration whose count is large.
    set.exifIfd->Add(XpTiffTagData<XpTiffTagTypeRational>::New(37386, 0));
    // 70000 is more than a 16-bit count can hold.
    XpTiffTagDataBase* many = XpTiffTagData<XpTiffTagTypeShort>::New(34850, 70000);
    ASSERT_NE(nullptr, many);
    set.exifIfd->Add(many);
    XpTiffTagDataBase* manyRaw = XpTiffTagData<XpTiffTagTypeShort>::New(1234, 70000);
    ASSERT_NE(nullptr, manyRaw);
    set.exifIfd->Add(manyRaw);
    ZfTagFormatter formatter(set.manager);
    // Text from a damaged tag is cut to at most 255 characters. The date tag 306 has the same
    // limit, although its text fails to parse and is shown raw.
    EXPECT_GE(255u, std::strlen(formatter.FormatTag(271).c_str()));
    EXPECT_GE(255u, std::strlen(formatter.FormatTag(306).c_str()));
    EXPECT_EQ("0.0 mm", Text(formatter.FormatTag(37386)));
    // A named enumeration gives one name, however many values the tag holds.
    EXPECT_EQ("ExifTag/34850/0", Text(formatter.FormatTag(34850)));
    const std::string joined = Text(formatter.FormatEnumeration(formatter.GetExifIfd(), "ExifTag", 1234));
    // Raw values are joined without that cut: one "0" and 69999 times ", 0" make 209998
    // characters.
    std::string expected = "0";
    for (int i = 1; i < 70000; ++i) expected += ", 0";
    EXPECT_EQ(expected, joined);

    // An Exif pointer stored as a plain LONG is no Exif IFD.
    TagSet flat(false);
    flat.ifd0->AddLong(34665, 8);
    ZfTagFormatter plain(flat.manager);
    // The tag number alone is not enough: the entry must be of the IFD pointer type. Exif tags and
    // flash texts then come out empty, as in a set without an Exif IFD.
    EXPECT_EQ(nullptr, plain.GetExifIfd());
    EXPECT_EQ("", Text(plain.FormatTag(37386)));
    std::vector<XpString> texts;
    plain.FormatFlash(37385, texts);
    EXPECT_TRUE(texts.empty());
}

}  // namespace
