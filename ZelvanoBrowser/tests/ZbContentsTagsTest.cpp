// Report-column properties stored from a file's tag set: the shutter speed
// from either of its tags (or 0 and no text), the date taken only when it
// parses, the flash mode's text, plain tags, ids outside the report's list,
// properties kept when a later tag set lacks their tag, and the browser's own
// columns, which tags of the same numbers leave alone. Tag sets are
// written as small TIFF structures and read back by the tag manager; the
// echo strings make each looked-up text show its key.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TiffFixtures.h"
#include "XpMemoryFile.h"
#include "XpTiffTagManager.h"
#include "ZbContents.h"
#include "ZbUIObjectLayout.h"
#include "ZfFrameworkTestKit.h"
#include "ZfTagFormatter.h"

namespace {

std::string S(const XpString& text) { return text.c_str(); }

// The tags of one file: IFD0 entries, the Exif IFD's and the GPS IFD's (no
// GPS IFD when empty).
struct Tags {
    std::vector<tifffix::Entry> ifd0, exif, gps;
};

XpSharedPtr<XpTiffTagManager> Read(tifffix::TiffBuilder& b, const Tags& tags) {
    std::vector<tifffix::Entry> ifd0 = tags.ifd0;
    ifd0.push_back(b.Long(34665, {b.AddIFD(tags.exif)}));
    if (!tags.gps.empty()) ifd0.push_back(b.Long(34853, {b.AddIFD(tags.gps)}));
    b.SetIFD0(b.AddIFD(ifd0));
    tifffix::Bytes bytes = b.bytes();
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()));
    XpSharedPtr<XpTiffTagManager> manager(new XpTiffTagManager);
    EXPECT_TRUE(manager->Read(&file, XP_MAKERNOTE_DROP));
    return manager;
}

class ZbContentsTagsTest : public zftest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        m_savedIds = ZbUIObjectLayout::GetColumnIds(2);
        ZbUIObjectLayout::SetColumnIds(2, {0, 3, 2, 36867, 7, 33437, 37377, 34855, 37385, 272});
    }
    void TearDown() override {
        ZbUIObjectLayout::SetColumnIds(2, m_savedIds);
        FrameworkTest::TearDown();
    }

    XpSharedPtr<ZbContents> m_node{new ZbContentsItem("a.jpg", XpSharedPtr<ZbContents>())};
    tifffix::TiffBuilder m_b{false};

private:
    std::vector<int> m_savedIds;
};

TEST_F(ZbContentsTagsTest, ShutterSpeedIsStoredFromEitherTagOrAsNothing) {
    typedef std::pair<uint32_t, uint32_t> Ratio;
    typedef std::pair<int32_t, int32_t> SRatio;
    struct Case {
        const char* what;
        std::vector<Ratio> exposure;  // 33434, empty when absent
        std::vector<SRatio> apex;     // 37377, empty when absent
        double value;
        int shownTag;  // the tag whose text is shown, 0 for none
    };
    const Case cases[] = {
        {"neither tag", {}, {}, 0.0, 0},
        {"exposure time", {{1, 250}}, {}, 0.004, 33434},
        {"shutter speed in APEX", {}, {{8, 1}}, 1.0 / 256, 37377},
        {"shutter speed wins", {{1, 250}}, {{5, 1}}, 1.0 / 32, 37377},
        {"a long exposure", {}, {{-2, 1}}, 4.0, 37377},
    };
    for (const Case& c : cases) {
        tifffix::TiffBuilder b(false);
        Tags tags;
        if (!c.exposure.empty()) tags.exif.push_back(b.Rational(33434, c.exposure));
        if (!c.apex.empty()) tags.exif.push_back(b.SRational(37377, c.apex));
        XpSharedPtr<XpTiffTagManager> manager = Read(b, tags);
        XpSharedPtr<ZbContents> node(new ZbContentsItem("a.jpg", XpSharedPtr<ZbContents>()));
        node->SetTags(manager);
        XpSharedPtr<ZbPropertyBase> speed = node->GetProperty(37377);
        ASSERT_NE(nullptr, speed.get()) << c.what;
        EXPECT_DOUBLE_EQ(c.value, speed->GetDouble()) << c.what;
        const std::string shown = c.shownTag != 0 ? S(ZfTagFormatter(manager).FormatTag(c.shownTag)) : "";
        EXPECT_EQ(shown, S(speed->GetText())) << c.what;
        EXPECT_EQ(c.shownTag != 0, !shown.empty()) << c.what;
        // The exposure time is no column of its own.
        EXPECT_EQ(nullptr, node->GetProperty(33434).get()) << c.what;
    }
}

TEST_F(ZbContentsTagsTest, DateTakenIsStoredOnlyWhenItParses) {
    struct Case {
        const char* text;
        bool stored;
        XpDateTime expected;
    };
    const Case cases[] = {
        {"2005:07:09 14:03:22", true, XpDateTime(2005, 7, 9, 14, 3, 22)},
        {"2005:07:09", true, XpDateTime(2005, 7, 9, 0, 0, 0)},  // time fields may be missing
        {"0000:00:00 00:00:00", false, XpDateTime()},           // the camera's "no date"
        {"2005:13:40 10:00:00", false, XpDateTime()},
        {"sometime in July", false, XpDateTime()},
        {"", false, XpDateTime()},
    };
    for (const Case& c : cases) {
        tifffix::TiffBuilder b(false);
        XpSharedPtr<ZbContents> node(new ZbContentsItem("a.jpg", XpSharedPtr<ZbContents>()));
        node->SetTags(Read(b, Tags{{}, {b.Ascii(36867, c.text)}, {}}));
        XpSharedPtr<ZbPropertyBase> taken = node->GetProperty(36867);
        ASSERT_EQ(c.stored, taken.get() != nullptr) << c.text;
        if (!c.stored) continue;
        EXPECT_TRUE(taken->GetDateTime().IsValid()) << c.text;
        EXPECT_TRUE(taken->GetDateTime() == c.expected) << c.text;
        EXPECT_EQ(S(c.expected.FormatDateTime()), S(taken->GetText())) << c.text;
    }
}

TEST_F(ZbContentsTagsTest, FlashModeAndPlainTags) {
    m_node->SetTags(Read(m_b, Tags{{m_b.Ascii(272, "Cam 1")},
                                   {m_b.Short(37385, {0x18}), m_b.Rational(33437, {{28, 10}}),
                                    m_b.Short(34855, {400})},
                                   {}}));
    XpSharedPtr<ZbPropertyBase> flash = m_node->GetProperty(37385);
    ASSERT_NE(nullptr, flash.get());
    EXPECT_EQ("InformationPanel/Flash/3", S(flash->GetText()));
    EXPECT_EQ(24, flash->GetInt());
    XpSharedPtr<ZbPropertyBase> model = m_node->GetProperty(272);
    ASSERT_NE(nullptr, model.get());
    EXPECT_EQ("Cam 1", S(model->GetText()));
    EXPECT_EQ(0.0, model->GetDouble());
    EXPECT_EQ("F2.8", S(m_node->GetProperty(33437)->GetText()));
    EXPECT_DOUBLE_EQ(2.8, m_node->GetProperty(33437)->GetDouble());
    EXPECT_EQ(400, m_node->GetProperty(34855)->GetInt());
    // The report's own columns have no tags here.
    for (int id : {0, 2, 3, 7}) EXPECT_EQ(nullptr, m_node->GetProperty(id).get()) << id;
}

TEST_F(ZbContentsTagsTest, PropertiesStayUntilATagSetHoldsTheirTag) {
    m_node->SetModificationTime(XpDateTime(2010, 1, 2, 3, 4, 5));
    m_node->SetTags(XpSharedPtr<XpTiffTagManager>());  // nothing read: no change
    EXPECT_EQ(nullptr, m_node->GetProperty(37377).get());

    {
        tifffix::TiffBuilder b(false);
        m_node->SetTags(Read(b, Tags{{b.Ascii(272, "first")}, {b.Ascii(36867, "2005:07:09 14:03:22")}, {}}));
    }
    {
        // No model; a date that does not parse; a tag outside the column list.
        tifffix::TiffBuilder b(false);
        m_node->SetTags(Read(b, Tags{{b.Ascii(271, "maker")}, {b.Ascii(36867, "0000:00:00 00:00:00")}, {}}));
    }
    EXPECT_EQ("first", S(m_node->GetProperty(272)->GetText()));
    EXPECT_TRUE(m_node->GetProperty(36867)->GetDateTime() == XpDateTime(2005, 7, 9, 14, 3, 22));
    EXPECT_TRUE(m_node->GetProperty(7)->GetDateTime() == XpDateTime(2010, 1, 2, 3, 4, 5));
    EXPECT_EQ(nullptr, m_node->GetProperty(271).get());
    {
        // A tag set with the tag replaces the value.
        tifffix::TiffBuilder b(false);
        m_node->SetTags(Read(b, Tags{{b.Ascii(272, "second")}, {}, {}}));
    }
    EXPECT_EQ("second", S(m_node->GetProperty(272)->GetText()));
}

// The GPS directory numbers its tags from 0: version 0, latitude 2,
// longitude reference 3, time stamp 7. None of them takes the place of the
// browser's own columns (image 0, type 2, name 3, modification date 7),
// wherever the tag set holds them.
TEST_F(ZbContentsTagsTest, TagsNumberedLikeTheBrowsersOwnColumnsLeaveThemAlone) {
    ZbUIObjectLayout::SetColumnIds(2, {0, 3, 2, 7, 4, 272});
    const XpDateTime modified(2010, 1, 2, 3, 4, 5);
    struct Case {
        const char* where;
        bool inGps;
    };
    for (const Case& c : {Case{"GPS directory", true}, Case{"first directory", false}}) {
        SCOPED_TRACE(c.where);
        tifffix::TiffBuilder b(false);
        std::vector<tifffix::Entry> own = {b.Byte(0, {2, 3, 0, 0}), b.Rational(2, {{48, 1}, {51, 1}, {0, 1}}),
                                           b.Ascii(3, "E"), b.Short(4, {5}),
                                           b.Rational(7, {{12, 1}, {34, 1}, {56, 1}})};
        Tags tags{{b.Ascii(272, "Cam 1")}, {}, {}};
        if (c.inGps) {
            tags.gps = own;
        } else {
            tags.ifd0.insert(tags.ifd0.begin(), own.begin(), own.end());
        }
        XpSharedPtr<ZbContents> node(new ZbContentsItem("a.jpg", XpSharedPtr<ZbContents>()));
        node->SetModificationTime(modified);
        node->SetTags(Read(b, tags));
        // The other columns are read as before.
        ASSERT_NE(nullptr, node->GetProperty(272).get());
        EXPECT_EQ("Cam 1", S(node->GetProperty(272)->GetText()));
        const XpSharedPtr<ZbPropertyBase> date = node->GetProperty(7);
        ASSERT_NE(nullptr, date.get());
        EXPECT_TRUE(date->GetDateTime() == modified);
        EXPECT_EQ(S(modified.FormatDateTime()), S(date->GetText()));
        EXPECT_FALSE(date->GetText().IsEmpty());
        for (int id : {0, 2, 3, 4}) EXPECT_EQ(nullptr, node->GetProperty(id).get()) << id;
    }
}

} // namespace
