// Contents nodes: URLs made from the parent, the name order of children sets,
// duplicate and empty children, copy-on-write sets seen by their holders,
// the parent going away, file nodes refusing children, the values of tag and
// date properties, and the histogram handed out whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ZbContents.h"

namespace {

// The result owns a copy of the text, so it stays valid when the argument is a temporary, and
// comparing two results compares their characters.
std::string S(const XpString& text) { return text.c_str(); }

// The parent is only named here: the new node knows it, but the parent's set does not hold the
// node until AddChild is called. With the default null parent the node stands alone.
XpSharedPtr<ZbContents> Folder(const char* name, const XpSharedPtr<ZbContents>& parent = XpSharedPtr<ZbContents>()) {
    return XpSharedPtr<ZbContents>(new ZbContentsComposite(name, parent));
}
XpSharedPtr<ZbContents> File(const char* name, const XpSharedPtr<ZbContents>& parent = XpSharedPtr<ZbContents>()) {
    return XpSharedPtr<ZbContents>(new ZbContentsItem(name, parent));
}

// Keeps the set's own order, so comparing the result with a list checks order as well as
// membership. The set is dereferenced unchecked, so a null one, as a file's GetChildren returns,
// must not be passed.
std::vector<std::string> Names(const ZbContentsSetPtr& set) {
    std::vector<std::string> names;
    for (const XpSharedPtr<ZbContents>& node : *set) names.push_back(S(node->GetName()));
    return names;
}

TEST(ZbContentsTest, UrlIsTheParentsUrlFollowedByTheName) {
    XpSharedPtr<ZbContents> x = Folder("file:///x/");
    EXPECT_EQ("file:///x/a.jpg", S(File("a.jpg", x)->GetUrl()));
    EXPECT_EQ("file:///x/b/", S(Folder("b/", x)->GetUrl()));
    EXPECT_EQ("a.jpg", S(File("a.jpg")->GetUrl()));
    EXPECT_EQ("a.jpg", S(File("a.jpg", x)->GetName()));
}

TEST(ZbContentsTest, ChildrenAreOrderedByTheirNamesBytes) {
    struct Case {
        const char* first;
        const char* second;
    };
    // Each row lists its names in the expected order. "IMG_10.jpg" precedes "IMG_2.jpg" because
    // '1' (0x31) is below '2' (0x32) at the fifth byte. Bytes must compare as unsigned: as a
    // signed char 0xC3 is negative and would sort before 0x7F. In the last row the eighth byte,
    // '1' against '2', decides before the 0xFF is reached.
    const Case cases[] = {
        {"B.jpg", "a.jpg"},      // upper case before lower case
        {"IMG_1.jpg", "IMG_10.jpg"},
        {"IMG_10.jpg", "IMG_2.jpg"},  // digits as bytes, not numbers
        {"abc.jpg", "abc/"},     // '.' 0x2E before '/' 0x2F
        {"a.jpg", "a.jpg.jpg"},  // a prefix first
        {"\x7f.jpg", "\xc3\xa9.jpg"},  // bytes above 0x7F after ASCII
        {"a", "a\x01"},         // the end of a name before any byte
        {"IMG_0001", "IMG_0001.jpg"},  // alike in their first eight bytes
        {"IMG_0001a.jpg", "IMG_0001b.jpg"},
        {"IMG_0001\xff", "IMG_0002"},
    };
    for (const Case& c : cases) {
        XpSharedPtr<ZbContents> folder = Folder("file:///x/");
        // Added in the wrong order.
        ASSERT_EQ(ZB_OK, folder->AddChild(File(c.second, folder))) << c.second;
        ASSERT_EQ(ZB_OK, folder->AddChild(File(c.first, folder))) << c.first;
        EXPECT_EQ((std::vector<std::string>{c.first, c.second}), Names(folder->GetChildren()));
        // The look-up has to agree with the order, also where one name is a prefix of the other.
        EXPECT_EQ(c.first, S(folder->FindChild(c.first)->GetName()));
        EXPECT_EQ(c.second, S(folder->FindChild(c.second)->GetName()));
    }
}

TEST(ZbContentsTest, ANameIsAddedOnceAndTheFirstChildStays) {
    XpSharedPtr<ZbContents> folder = Folder("file:///x/");
    XpSharedPtr<ZbContents> first = File("a.jpg", folder);
    ASSERT_EQ(ZB_OK, folder->AddChild(first));
    // Another node of the same name and the very same node get the same answer, as the name alone
    // decides what is a duplicate.
    EXPECT_EQ(ZB_E_CHILD_EXISTS, folder->AddChild(File("a.jpg", folder)));
    EXPECT_EQ(ZB_E_CHILD_EXISTS, folder->AddChild(first));
    ASSERT_EQ(1u, folder->GetChildren()->size());
    // Comparing addresses shows that the refused node did not replace the first one.
    EXPECT_EQ(first.get(), folder->FindChild("a.jpg").get());
    // Names differing in case are two children.
    EXPECT_EQ(ZB_OK, folder->AddChild(File("A.jpg", folder)));
    EXPECT_EQ(2u, folder->GetChildren()->size());
    // Matches neither "a.jpg" nor "A.jpg", as look-ups respect case too.
    EXPECT_EQ(nullptr, folder->FindChild("a.JPG").get());

    EXPECT_EQ(ZB_E_BAD_ARGUMENT, folder->AddChild(XpSharedPtr<ZbContents>()));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, folder->RemoveChild(XpSharedPtr<ZbContents>()));
    EXPECT_EQ(2u, folder->GetChildren()->size());
}

TEST(ZbContentsTest, FilesHaveNoChildren) {
    XpSharedPtr<ZbContents> file = File("a.jpg");
    XpSharedPtr<ZbContents> other = File("b.jpg");
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, file->AddChild(other));
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, file->RemoveChild(other));
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, file->ClearChildren());
    EXPECT_EQ(nullptr, file->FindChild("b.jpg").get());
    // A file gives no set at all, while a cleared folder gives an empty one, so callers must check
    // for null before iterating.
    EXPECT_EQ(nullptr, file->GetChildren().get());
    // The one refused is not kept.
    EXPECT_EQ(1, other.UseCount());
}

// Every change leaves the set a holder has as it was.
TEST(ZbContentsTest, HoldersKeepTheSetTheyGot) {
    XpSharedPtr<ZbContents> folder = Folder("file:///x/");
    XpSharedPtr<ZbContents> a = File("a.jpg", folder), b = File("b.jpg", folder);
    ASSERT_EQ(ZB_OK, folder->AddChild(a));
    ASSERT_EQ(ZB_OK, folder->AddChild(b));

    // Holding this pointer makes the folder's set shared, so the next change has to work on a
    // copy. The two sets taken below do the same for the removal and the clearing.
    const ZbContentsSetPtr beforeAdd = folder->GetChildren();
    ASSERT_EQ(ZB_OK, folder->AddChild(File("c.jpg", folder)));
    const ZbContentsSetPtr beforeRemove = folder->GetChildren();
    EXPECT_EQ(0, folder->RemoveChild(File("a.jpg")));  // by name: any node of that name
    const ZbContentsSetPtr beforeClear = folder->GetChildren();
    EXPECT_EQ(ZB_OK, folder->ClearChildren());

    EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.jpg"}), Names(beforeAdd));
    EXPECT_EQ((std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}), Names(beforeRemove));
    EXPECT_EQ((std::vector<std::string>{"b.jpg", "c.jpg"}), Names(beforeClear));
    EXPECT_TRUE(folder->GetChildren()->empty());
    // The set held by nobody else is changed in place; the cleared set's
    // nodes live as long as their holder.
    const void* unshared = folder->GetChildren().get();
    // Only the raw address was kept above, so the folder is the set's sole owner again. Keeping
    // the ZbContentsSetPtr instead would force a copy here and change the address.
    ASSERT_EQ(ZB_OK, folder->AddChild(File("d.jpg", folder)));
    EXPECT_EQ(unshared, folder->GetChildren().get());
    // beforeClear was taken after the removal and the folder's own set was replaced, so neither of
    // them counts.
    EXPECT_EQ(3, a.UseCount());  // here, beforeAdd and beforeRemove
    // Removing an absent name also returns 0, so the result does not tell whether a child was
    // removed.
    EXPECT_EQ(0, folder->RemoveChild(File("nothing.jpg")));
}

TEST(ZbContentsTest, ParentGoneLeavesNoParentAndNoSharedSelf) {
    // Declared outside the block so that it outlives the parent, whose last reference goes at the
    // closing brace.
    XpSharedPtr<ZbContents> child;
    {
        XpSharedPtr<ZbContents> parent = Folder("file:///x/");
        child = File("a.jpg", parent);
        // Not yet in the parent's set: the parent is there, the shared self
        // is not.
        EXPECT_EQ(parent.get(), child->GetParent().get());
        EXPECT_EQ(nullptr, child->GetSharedSelf().get());
        ASSERT_EQ(ZB_OK, parent->AddChild(child));
        EXPECT_EQ(child.get(), child->GetSharedSelf().get());
    }
    // The child does not keep its parent alive, so callers must expect null here even for a node
    // that was made with a parent.
    EXPECT_EQ(nullptr, child->GetParent().get());
    EXPECT_EQ(nullptr, child->GetSharedSelf().get());
    // The full URL survives, so it cannot depend on asking the parent at the time of the call.
    EXPECT_EQ("file:///x/a.jpg", S(child->GetUrl()));
    EXPECT_EQ(nullptr, File("a.jpg")->GetParent().get());
}

TEST(ZbContentsTest, TagValuesTruncateTowardZeroWithinRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int asInt;
        int64_t asInt64;
    };
    // Values outside a type's range give its nearest limit: 4e9 exceeds the int maximum 2147483647
    // but fits an int64_t, while 1e30 exceeds both. The range has to be tested before the cast,
    // since converting an out-of-range double is undefined in C++. -2.7 gives -2, where rounding
    // down would give -3.
    const Case cases[] = {
        {2.7, 2, 2},
        {-2.7, -2, -2},
        {0.004, 0, 0},
        {4e9, std::numeric_limits<int>::max(), 4000000000LL},
        {-4e9, std::numeric_limits<int>::min(), -4000000000LL},
        {1e30, std::numeric_limits<int>::max(), std::numeric_limits<int64_t>::max()},
        {-inf, std::numeric_limits<int>::min(), std::numeric_limits<int64_t>::min()},
        {nan, 0, 0},
    };
    for (const Case& c : cases) {
        const ZbPropertyTiffTag property("t", c.value);
        EXPECT_EQ(c.asInt, property.GetInt()) << c.value;
        EXPECT_EQ(c.asInt64, property.GetInt64()) << c.value;
        EXPECT_FALSE(property.GetDateTime().IsValid());
        EXPECT_EQ("t", S(property.GetText()));
    }
    const ZbPropertyDateTime date(XpDateTime(2005, 7, 9, 14, 3, 22), "shown");
    // A date has no numeric form: these getters answer 0 rather than a time stamp.
    EXPECT_EQ(0, date.GetInt());
    EXPECT_EQ(0, date.GetInt64());
    EXPECT_EQ(0.0, date.GetDouble());
    EXPECT_TRUE(date.GetDateTime() == XpDateTime(2005, 7, 9, 14, 3, 22));
    EXPECT_EQ("shown", S(date.GetText()));
}

TEST(ZbContentsTest, FileInformationAndTheModificationDateProperty) {
    XpSharedPtr<ZbContents> node = File("a.wjx");
    EXPECT_FALSE(node->GetModificationTime().IsValid());
    // Without a modification time the property is absent, not present with an invalid date.
    EXPECT_EQ(nullptr, node->GetProperty(7).get());
    EXPECT_EQ(0, node->GetFileSize());
    EXPECT_EQ(zbFileOther, node->GetFileType());

    const XpDateTime time(2010, 1, 2, 3, 4, 5);
    node->SetModificationTime(time);
    EXPECT_TRUE(node->GetModificationTime() == time);
    // Setting the modification time is enough to make property 7, text included; no tag set is
    // involved.
    XpSharedPtr<ZbPropertyBase> property = node->GetProperty(7);
    ASSERT_NE(nullptr, property.get());
    EXPECT_TRUE(property->GetDateTime() == time);
    EXPECT_EQ(S(time.FormatDateTime()), S(property->GetText()));
    EXPECT_FALSE(property->GetText().IsEmpty());

    // Indexed by file type: only types 2 and 3 count as raw.
    const int raw[] = {0, 0, 1, 1, 0, 0, 0};  // types 0 to 6
    for (int type = 0; type <= 6; ++type) {
        node->SetFileType(type);
        EXPECT_EQ(raw[type], node->IsRaw()) << type;
    }
    // 5 * 2^32 has 32 zero low bits, so a size cut to 32 bits would read back as 0. The cast comes
    // before the shift because shifting a plain int that far is undefined.
    node->SetFileSize(int64_t(5) << 32);
    EXPECT_EQ(int64_t(5) << 32, node->GetFileSize());
    node->SetPath("/x/a.wjx");
    node->SetDisplayName("a.wjx");
    EXPECT_EQ("/x/a.wjx", S(node->GetPath()));
    EXPECT_EQ("a.wjx", S(node->GetDisplayName()));
}

TEST(ZbContentsTest, ImagesAreHandedOutAndCleared) {
    XpSharedPtr<ZbContents> node = File("a.jpg");
    // Two distinct pixmaps, so that mixing up the two slots would show.
    XpSharedPtr<XpPixmapBase> thumbnail(new XpPixmapRGBA8), large(new XpPixmapRGBA8);
    node->SetThumbnail(thumbnail);
    node->SetLargeImage(large);
    EXPECT_EQ(thumbnail.get(), node->GetThumbnail().get());
    EXPECT_EQ(large.get(), node->GetLargeImage().get());
    XpSharedPtr<XpPixmapBase> held = node->GetThumbnail();
    node->ClearImages();
    EXPECT_EQ(nullptr, node->GetThumbnail().get());
    EXPECT_EQ(nullptr, node->GetLargeImage().get());
    EXPECT_EQ(thumbnail.get(), held.get());  // still alive for its holder
}

TEST(ZbContentsTest, HistogramImageIsDrawnFromTheStoredBins) {
    XpSharedPtr<ZbContents> node = File("a.jpg");
    XpHistogram histogram;
    // Every bin gets a different value, so a shifted or swapped bin would fail the byte comparison
    // below.
    for (unsigned i = 0; i < XpHistogram::kBinCount; ++i) histogram.m_bins[i] = i;
    node->SetHistogram(histogram);
    EXPECT_EQ(0, std::memcmp(histogram.m_bins, node->GetHistogram().m_bins, sizeof histogram.m_bins));

    XpSharedPtr<XpPixmapBase> image = node->GetHistogramImage(XpSize{64, 32});
    ASSERT_NE(nullptr, image.get());
    EXPECT_EQ(64, image->GetWidth());
    EXPECT_EQ(32, image->GetHeight());
    // A zero or negative side gives a null image, not an empty pixmap.
    EXPECT_EQ(nullptr, node->GetHistogramImage(XpSize{0, 32}).get());
    EXPECT_EQ(nullptr, node->GetHistogramImage(XpSize{64, -1}).get());
}

} // namespace
