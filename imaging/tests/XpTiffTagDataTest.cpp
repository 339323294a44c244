// TIFF tag values and IFDs: byte-order helpers, element texts, the IFD's
// ownership rules and look-ups, typed access, written sizes and the entry
// factory over hand-built files.
#include "XpTiffTagIFD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "TiffFixtures.h"
#include "XpFile.h"
#include "XpMemoryFile.h"

using tifffix::Bytes;

namespace {

// Builds a tag whose count equals the number of values. The spare element behind them is not
// written and keeps the zero that New gave it.
template <class Data>
std::unique_ptr<Data> Make(uint16_t tag, const std::vector<typename Data::ElementType>& values) {
    std::unique_ptr<Data> t(Data::New(tag, static_cast<uint32_t>(values.size())));
    for (size_t i = 0; i < values.size(); ++i) t->GetElements()[i] = values[i];
    return t;
}

// Copies the characters into a std::string, so the result does not depend on the temporary text
// object.
std::string Text(const XpTiffTagDataBase& t, int index = 0) { return t.GetValueText(index).c_str(); }

} // namespace

TEST(XpTiffByteOrder, GetSwapAndWrite) {
    const unsigned char b[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(0x0201, XpTiffGetShort(b, XP_TIFF_II));
    EXPECT_EQ(0x0102, XpTiffGetShort(b, XP_TIFF_MM));
    EXPECT_EQ(0x04030201u, XpTiffGetLong(b, XP_TIFF_II));
    EXPECT_EQ(0x01020304u, XpTiffGetLong(b, XP_TIFF_MM));
    const unsigned char neg[4] = {0xFF, 0xFE, 0xFF, 0xFF};
    // Starting one byte in reads FE FF, which is 0xFFFE in II order, or -2 as a signed 16-bit
    // number.
    EXPECT_EQ(-2, XpTiffGetSShort(neg + 1, XP_TIFF_II));
    EXPECT_EQ(static_cast<int32_t>(0xFFFEFFFF), XpTiffGetSLong(neg, XP_TIFF_MM));
    EXPECT_EQ(static_cast<int32_t>(0xFFFFFEFF), XpTiffGetSLong(neg, XP_TIFF_II));

    // Taking the order opposite to the host's makes the first four cases ask for a swap on any
    // machine. The last case uses the host's own order and must change nothing.
    const int other = XpTiffHostByteOrder() == XP_TIFF_II ? XP_TIFF_MM : XP_TIFF_II;
    struct Case {
        int unit, order;
        Bytes expected;
    } cases[] = {
        {1, other, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, other, {2, 1, 4, 3, 6, 5, 8, 7}},
        {4, other, {4, 3, 2, 1, 8, 7, 6, 5}},
        {8, other, {8, 7, 6, 5, 4, 3, 2, 1}},
        {4, XpTiffHostByteOrder(), {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        Bytes v(b, b + 8);
        // The end pointer lies one past the last byte. Bytes are reversed within each unit and the
        // units keep their places: with unit 2, 1 2 3 4 becomes 2 1 4 3.
        XpTiffSwapUnits(v.data(), v.data() + 8, c.unit, c.order);
        EXPECT_EQ(c.expected, v) << "unit " << c.unit;
    }

    XpMemoryFile mem;
    EXPECT_EQ(2, XpTiffWriteShort(&mem, 0x1234));
    EXPECT_EQ(4, XpTiffWriteLong(&mem, 0x89ABCDEF));
    EXPECT_EQ(3, XpTiffWriteBytes(&mem, "xyz", 3));
    uint16_t s;
    uint32_t l;
    // The LONG follows the 2-byte SHORT directly and so starts at offset 2. Copying with memcpy
    // avoids reading it through a misaligned pointer.
    std::memcpy(&s, mem.GetData(), 2);
    std::memcpy(&l, mem.GetData() + 2, 4);
    EXPECT_EQ(0x1234, s);  // written as it lies in memory
    EXPECT_EQ(0x89ABCDEFu, l);
    XpFile closed;  // not open: every write fails
    EXPECT_EQ(0, XpTiffWriteShort(&closed, 1));
    EXPECT_EQ(0, XpTiffWriteLong(&closed, 1));
    EXPECT_EQ(0, XpTiffWriteBytes(&closed, "a", 1));
    EXPECT_EQ(0, XpTiffWriteBytes(nullptr, "a", 1));
}

// Element size and swap unit differ for the two rational types: 8 bytes hold two 32-bit numbers
// that are swapped one by one. A DOUBLE is also 8 bytes but is swapped as a whole.
TEST(XpTiffTagData, ClassTable) {
    struct Case {
        std::unique_ptr<XpTiffTagDataBase> tag;
        int type, elementSize, swapUnit;
    } cases[] = {
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataByte::New(1, 3)), 1, 1, 1},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataAscii::New(1, 3)), 2, 1, 1},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataShort::New(1, 3)), 3, 2, 2},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataLong::New(1, 3)), 4, 4, 4},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataRational::New(1, 3)), 5, 8, 4},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataUndefined::New(1, 3)), 7, 1, 1},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataSLong::New(1, 3)), 9, 4, 4},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataSRational::New(1, 3)), 10, 8, 4},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataFloat::New(1, 3)), 11, 4, 4},
        {std::unique_ptr<XpTiffTagDataBase>(XpTiffTagDataDouble::New(1, 3)), 12, 8, 8},
        {std::unique_ptr<XpTiffTagDataBase>(new XpTiffTagDataIFD(34665, 3)), 0x8004, 4, 4},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.tag);
        EXPECT_EQ(c.type, c.tag->GetType());
        EXPECT_EQ(c.elementSize, c.tag->GetElementSize()) << c.type;
        EXPECT_EQ(c.swapUnit, c.tag->GetSwapUnit()) << c.type;
        // The byte size covers the counted elements only. Three rationals report 24 bytes although
        // 32 are allocated.
        EXPECT_EQ(3 * c.elementSize, c.tag->GetByteSize()) << c.type;
        // count + 1 zeroed elements
        const unsigned char* v = static_cast<const unsigned char*>(c.tag->GetValues());
        for (int i = 0; i < 4 * c.elementSize; ++i) ASSERT_EQ(0, v[i]) << c.type;
        // Only has to run; its output is not checked.
        c.tag->Dump();
    }
}

TEST(XpTiffTagData, ElementTexts) {
    // LONG texts are signed, so the largest unsigned value reads as -1, while the numerator of a
    // RATIONAL stays unsigned.
    EXPECT_EQ("-1", Text(*Make<XpTiffTagDataLong>(1, {4294967295u})));
    EXPECT_EQ("65535", Text(*Make<XpTiffTagDataShort>(1, {65535})));
    EXPECT_EQ("200", Text(*Make<XpTiffTagDataByte>(1, {200})));
    EXPECT_EQ("-7", Text(*Make<XpTiffTagDataSLong>(1, {-7})));
    EXPECT_EQ("0.500000", Text(*Make<XpTiffTagDataFloat>(1, {0.5f})));
    EXPECT_EQ("-2.250000", Text(*Make<XpTiffTagDataDouble>(1, {-2.25})));
    auto rational = Make<XpTiffTagDataRational>(1, {{1, 3}, {4294967295u, 2}});
    EXPECT_EQ("1/3", Text(*rational, 0));
    EXPECT_EQ("4294967295/2", Text(*rational, 1));
    auto srational = Make<XpTiffTagDataSRational>(1, {{-1, 3}, {INT32_MIN, -1}});
    EXPECT_EQ("-1/3", Text(*srational, 0));
    // The text shows the two numbers as stored. Nothing is divided or reduced, so this pair, whose
    // quotient does not fit into 32 bits, causes no trouble.
    EXPECT_EQ("-2147483648/-1", Text(*srational, 1));

    // ASCII: count 4 without terminator shows the four letters; long values
    // are cut at 255 bytes.
    auto four = Make<XpTiffTagDataAscii>(1, {'N', 'I', 'K', 'O'});
    // The index does not pick a letter: index 3 still gives the whole text.
    EXPECT_EQ("NIKO", Text(*four, 3));
    std::vector<char> longText(300, 'x');
    EXPECT_EQ(std::string(255, 'x'), Text(*Make<XpTiffTagDataAscii>(1, longText)));
    EXPECT_EQ("ab", Text(*Make<XpTiffTagDataAscii>(1, {'a', 'b', 0, 'c'})));
    // UNDEFINED: up to the first zero byte.
    EXPECT_EQ("", Text(*Make<XpTiffTagDataUndefined>(1, {0, 'a', 'b'})));
    EXPECT_EQ("0221", Text(*Make<XpTiffTagDataUndefined>(1, {'0', '2', '2', '1'})));
    // A writer that filled the spare element too must not run past the value.
    auto full = Make<XpTiffTagDataUndefined>(1, {'a', 'b'});
    // Element 2 is the spare one that normally ends the text. With it overwritten, only the count
    // of 2 can stop the reading.
    full->GetElements()[2] = 'Z';
    EXPECT_EQ("ab", Text(*full));
}

TEST(XpTiffTagData, CloneCopiesCountAndValues) {
    auto empty = Make<XpTiffTagDataShort>(7, {});
    std::unique_ptr<XpTiffTagDataBase> c(empty->Clone());
    ASSERT_TRUE(c);
    EXPECT_EQ(0u, c->GetCount());
    EXPECT_EQ(7, c->GetTag());
    // A count of 0 still leaves the spare element, so there is one zeroed SHORT to read.
    EXPECT_EQ(0, *static_cast<uint16_t*>(c->GetValues()));

    auto r = Make<XpTiffTagDataRational>(282, {{72, 1}, {300, 2}});
    std::unique_ptr<XpTiffTagDataBase> rc(r->Clone());
    ASSERT_EQ(XP_TIFF_RATIONAL, rc->GetType());
    // Two elements and the spare one, 8 bytes each, make the 24 bytes. The different addresses
    // below show that the clone has storage of its own.
    EXPECT_EQ(0, std::memcmp(r->GetValues(), rc->GetValues(), 24));  // spare element included
    EXPECT_NE(r->GetValues(), rc->GetValues());
}

TEST(XpTiffTagIFD, AddReplacesInPlaceAndOwns) {
    XpTiffTagIFD ifd;
    // A null tag is refused with -1; otherwise the result is an index.
    EXPECT_EQ(-1, ifd.Add(nullptr));
    EXPECT_EQ(0, ifd.AddShort(274, 1));
    EXPECT_EQ(1, ifd.AddAscii(271, "Maker"));
    EXPECT_EQ(2, ifd.AddLong(256, 640));
    // Same number: replaced where it was, count unchanged.
    EXPECT_EQ(2, ifd.AddAscii(271, "Other"));
    ASSERT_EQ(3u, ifd.GetCount());
    EXPECT_EQ(271, ifd.GetAt(1)->GetTag());
    EXPECT_STREQ("Other", ifd.GetAscii(271, false).c_str());
    // Tag 0 may repeat.
    ifd.Add(new XpTiffTagDataIFD(0));
    EXPECT_EQ(4, ifd.Add(new XpTiffTagDataIFD(0)));
    EXPECT_EQ(5u, ifd.GetCount());
    // Adding a tag that is already in place keeps it alive.
    XpTiffTagDataBase* same = ifd.GetAt(0);
    EXPECT_EQ(4, ifd.Add(same));
    EXPECT_EQ(1, ifd.GetShort(274, false));

    EXPECT_EQ(nullptr, ifd.GetAt(5));
    // An index past the end is ignored.
    ifd.RemoveAt(9);
    EXPECT_EQ(5u, ifd.GetCount());
    // Later tags move up, so 256 goes from index 2 to index 1.
    ifd.RemoveAt(1);
    EXPECT_EQ(4u, ifd.GetCount());
    EXPECT_EQ(256, ifd.GetAt(1)->GetTag());
    ifd.Clear();
    EXPECT_EQ(0u, ifd.GetCount());
}

namespace {

// IFD0: 271, Exif pointer -> {271, 33434, Interop pointer -> {1}}, GPS pointer -> {0, 2}
std::unique_ptr<XpTiffTagIFD> Tree() {
    // The raw pointers below are handed to their parents and never deleted here; only the root is
    // held by a unique_ptr. Tag 271 exists both in IFD0 and in the Exif IFD with different texts,
    // which makes the order of a search visible.
    std::unique_ptr<XpTiffTagIFD> ifd0(new XpTiffTagIFD);
    ifd0->AddAscii(271, "ifd0");
    XpTiffTagIFD* exif = new XpTiffTagIFD;
    exif->AddAscii(271, "exif");
    exif->AddRational(33434, 1, 250);
    XpTiffTagIFD* interop = new XpTiffTagIFD;
    // With its terminator this text takes 4 bytes and fits into the entry itself. The 5-byte texts
    // above need value area, which the size test counts on.
    interop->AddAscii(1, "R98");
    XpTiffTagDataIFD* interopPointer = new XpTiffTagDataIFD(40965);
    interopPointer->AddIFD(interop);
    exif->Add(interopPointer);
    XpTiffTagDataIFD* exifPointer = new XpTiffTagDataIFD(34665);
    exifPointer->AddIFD(exif);
    ifd0->Add(exifPointer);
    XpTiffTagIFD* gps = new XpTiffTagIFD;
    gps->AddByte(0, 2);
    gps->AddAscii(2, "N");
    XpTiffTagDataIFD* gpsPointer = new XpTiffTagDataIFD(34853);
    gpsPointer->AddIFD(gps);
    ifd0->Add(gpsPointer);
    return ifd0;
}

} // namespace

TEST(XpTiffTagIFD, DepthFirstLookUp) {
    std::unique_ptr<XpTiffTagIFD> ifd0 = Tree();
    EXPECT_STREQ("ifd0", ifd0->GetAscii(271, true).c_str());  // before the pointer
    EXPECT_DOUBLE_EQ(1.0 / 250, ifd0->GetRational(33434, true));
    // Without the recursive flag the search stays in IFD0, and a missing tag reads as 0.
    EXPECT_EQ(0.0, ifd0->GetRational(33434, false));
    EXPECT_STREQ("R98", ifd0->GetAscii(1, true).c_str());     // two levels down
    // The search enters the Exif IFD and its Interop IFD first, finds nothing there, and must
    // return to go on with the GPS pointer.
    EXPECT_STREQ("N", ifd0->GetAscii(2, true).c_str());       // after the Exif pointer
    EXPECT_TRUE(ifd0->HasTag(0, true));
    EXPECT_FALSE(ifd0->HasTag(0, false));
    EXPECT_FALSE(ifd0->HasTag(9999, true));
    // A pointer tag answers 0x8004, so the LONG getter gives 0.
    EXPECT_EQ(XP_TIFF_IFD_POINTER, ifd0->FindTag(34665, false)->GetType());
    EXPECT_EQ(0u, ifd0->GetLong(34665, false));

    // Both copies are made before the original tree is destroyed and read only afterwards. If they
    // shared sub-IFDs with it, the checks below would touch freed memory.
    std::unique_ptr<XpTiffTagIFD> copy(ifd0->Clone());
    XpTiffTagDataIFD pointerCopy(*static_cast<XpTiffTagDataIFD*>(ifd0->FindTag(34665, false)));
    ifd0.reset();
    ASSERT_EQ(1u, pointerCopy.GetIFDCount());
    EXPECT_STREQ("R98", pointerCopy.GetIFD(0)->GetAscii(1, true).c_str());
    EXPECT_STREQ("R98", copy->GetAscii(1, true).c_str());
    EXPECT_DOUBLE_EQ(1.0 / 250, copy->GetRational(33434, true));
}

TEST(XpTiffTagIFD, TypedGettersWantTheExactType) {
    XpTiffTagIFD ifd;
    ifd.AddByte(1, 0xAB);
    ifd.AddShort(2, 0xABCD);
    ifd.AddLong(3, 0xDEADBEEF);
    ifd.AddRational(4, 3, 4);
    ifd.AddSLong(5, -9);
    ifd.AddSRational(6, -3, 4);
    ifd.AddFloat(7, 1.5f);
    ifd.AddDouble(8, -0.25);
    // The byte count is passed explicitly, since UNDEFINED data need not end with a zero.
    ifd.AddUndefined(9, "\x01\x02", 2);
    EXPECT_EQ(0xAB, ifd.GetByte(1, false));
    EXPECT_EQ(0xABCD, ifd.GetShort(2, false));
    EXPECT_EQ(0xDEADBEEFu, ifd.GetLong(3, false));
    EXPECT_DOUBLE_EQ(0.75, ifd.GetRational(4, false));
    EXPECT_EQ(-9, ifd.GetSLong(5, false));
    EXPECT_DOUBLE_EQ(-0.75, ifd.GetSRational(6, false));
    EXPECT_FLOAT_EQ(1.5f, ifd.GetFloat(7, false));
    EXPECT_DOUBLE_EQ(-0.25, ifd.GetDouble(8, false));
    // Wrong type or absent: 0 / empty.
    EXPECT_EQ(0, ifd.GetShort(1, false));
    EXPECT_EQ(0u, ifd.GetLong(2, false));
    EXPECT_EQ(0, ifd.GetSLong(3, false));
    EXPECT_EQ(0.0, ifd.GetSRational(4, false));
    EXPECT_EQ(0.0, ifd.GetDouble(7, false));
    // UNDEFINED is not accepted as ASCII, even though both hold single bytes.
    EXPECT_STREQ("", ifd.GetAscii(9, false).c_str());
    EXPECT_EQ(0, ifd.GetByte(99, false));
}

TEST(XpTiffTagIFD, AddAsciiLengths) {
    // A length of -1 stores the text with its terminator, so "abc" has count 4 and "" has count 1.
    // A length beyond the text fills up with zeros, and a shorter one cuts it.
    struct Case {
        const char* text;
        int length;
        uint32_t count;
        Bytes stored;  // count + 1 bytes
    } cases[] = {
        {"ab", 4, 4, {'a', 'b', 0, 0, 0}},
        {"abc", -1, 4, {'a', 'b', 'c', 0, 0}},
        {"abcdef", 2, 2, {'a', 'b', 0}},  // cut; the spare element terminates
        {"", -1, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        XpTiffTagIFD ifd;
        ASSERT_EQ(0, ifd.AddAscii(270, c.text, c.length));
        XpTiffTagDataBase* t = ifd.GetAt(0);
        EXPECT_EQ(c.count, t->GetCount()) << c.text;
        // The comparison reads one byte more than the count, so the spare element is checked as
        // well.
        const unsigned char* v = static_cast<const unsigned char*>(t->GetValues());
        EXPECT_EQ(c.stored, Bytes(v, v + c.count + 1)) << c.text;
    }
}

TEST(XpTiffTagIFD, WrittenSizeAndSort) {
    // An IFD with one entry takes 2 bytes for the entry count, 12 for the entry and 4 for the next
    // offset, together 18. Values of up to 4 bytes lie in the entry. Longer ones go to the value
    // area, rounded up to an even length, so 5 bytes add 6.
    struct Case {
        uint32_t asciiCount;
        int size;
    } cases[] = {{5, 24}, {4, 18}, {1, 18}, {6, 24}};
    for (const Case& c : cases) {
        XpTiffTagIFD ifd;
        ifd.AddAscii(270, "", static_cast<int>(c.asciiCount));
        EXPECT_EQ(c.size, ifd.GetWrittenSize(false)) << c.asciiCount;
    }

    std::unique_ptr<XpTiffTagIFD> ifd0 = Tree();
    // IFD0: 3 tags, 5-byte text. Exif: 3 tags, 5-byte text, rational (8).
    // Interop: 1 tag, 4-byte text. GPS: 2 tags, small values.
    const int ifd0Own = 6 + 36 + 6, exif = 6 + 36 + 6 + 8, interop = 6 + 12, gps = 6 + 24;
    // Without the flag, only the IFD's own entries and values count: 48 bytes here, as each
    // pointer's single offset fits into its entry.
    EXPECT_EQ(ifd0Own, ifd0->GetWrittenSize(false));
    // With the flag, the sub-IFDs at every depth are added: 48 + 56 + 18 + 30 = 152 bytes.
    EXPECT_EQ(ifd0Own + exif + interop + gps, ifd0->GetWrittenSize(true));

    // Sorting orders by number and brings pointer counts to their IFDs.
    XpTiffTagDataIFD* gpsPointer = static_cast<XpTiffTagDataIFD*>(ifd0->FindTag(34853, false));
    gpsPointer->AddIFD(new XpTiffTagIFD);
    // AddIFD does not touch the element count, so count and number of sub-IFDs disagree until Sort
    // is called.
    EXPECT_EQ(0u, gpsPointer->GetCount());
    ifd0->AddShort(1, 5);
    // Code that needs correct pointer counts, as the size check below does for the two offsets,
    // must sort after the last AddIFD.
    ifd0->Sort();
    EXPECT_EQ(1, ifd0->GetAt(0)->GetTag());
    EXPECT_EQ(271, ifd0->GetAt(1)->GetTag());
    EXPECT_EQ(34665, ifd0->GetAt(2)->GetTag());
    EXPECT_EQ(34853, ifd0->GetAt(3)->GetTag());
    // Read through the pointer fetched before sorting, so Sort has to move the tags without
    // replacing the objects.
    EXPECT_EQ(2u, gpsPointer->GetCount());
    EXPECT_EQ(1u, static_cast<XpTiffTagDataIFD*>(ifd0->GetAt(2))->GetCount());
    // Two sub-IFDs: their offsets take 8 bytes of value area.
    EXPECT_EQ(6 + 48 + 6 + 8, ifd0->GetWrittenSize(false));
    // Index 5 does not exist and is ignored; index 1 removes the empty IFD added above.
    gpsPointer->RemoveIFD(5);
    gpsPointer->RemoveIFD(1);
    EXPECT_EQ(1u, gpsPointer->GetIFDCount());
}

namespace {

// A file whose entry at `entryOffset` describes a value; the file stands at
// the entry's value field, as the IFD reader leaves it.
struct EntryFile {
    // Declared before the file object and therefore destroyed after it, so the buffer lasts as
    // long as the file that was given its address.
    Bytes bytes;
    std::unique_ptr<XpMemoryFile> file;
    EntryFile(const tifffix::TiffBuilder& b, uint32_t entryOffset) : bytes(b.bytes()) {
        file.reset(new XpMemoryFile(bytes.data(), static_cast<long long>(bytes.size())));
        // Tag number and type take 2 bytes each and the count 4, which puts the value field 8
        // bytes into the entry.
        file->Seek(entryOffset + 8, 0);
    }
};

} // namespace

TEST(XpTiffTagFactory, ReadsValuesInEitherOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        tifffix::TiffBuilder b(big);
        // Entries start 2 bytes behind the returned offset, after the entry count, and are 12
        // bytes long in the order listed here. So + 24 is the third entry, tag 34665, and + 36 the
        // fourth.
        uint32_t ifd = b.AddIFD({b.Rational(282, {{1, 3}}), b.Short(274, {6}), b.Long(34665, {100, 200}),
                                 b.Double(1, {-1.5}), b.Ascii(271, "Voxa")});
        const int order = big ? XP_TIFF_MM : XP_TIFF_II;
        {
            EntryFile f(b, ifd + 2);
            std::unique_ptr<XpTiffTagDataBase> t(XpCreateTiffTagData(282, 5, 1, 0, f.file.get(), order));
            ASSERT_TRUE(t);
            auto* r = static_cast<XpTiffTagDataRational*>(t.get());
            // Both halves must arrive in host order and in their places. Swapping all 8 bytes as
            // one unit would exchange numerator and denominator.
            EXPECT_EQ(1u, r->GetElements()[0].numerator);
            EXPECT_EQ(3u, r->GetElements()[0].denominator);
        }
        {
            // Count 1 SHORT: its 2 bytes from the field, the other 2 ignored.
            tifffix::TiffBuilder c(big);
            // The two constants place the value 6 in the first two bytes of the field in either
            // byte order, followed by FF FF.
            uint32_t at = c.AddIFD({c.Raw(274, 3, 1, big ? 0x0006FFFFu : 0xFFFF0006u)});
            EntryFile f(c, at + 2);
            std::unique_ptr<XpTiffTagDataBase> t(XpCreateTiffTagData(274, 3, 1, 0, f.file.get(), order));
            ASSERT_TRUE(t);
            EXPECT_EQ(6, static_cast<XpTiffTagDataShort*>(t.get())->GetElements()[0]);
            // The spare element must still be 0, so the FF FF behind the value was not taken in.
            EXPECT_EQ(0, static_cast<XpTiffTagDataShort*>(t.get())->GetElements()[1]);
        }
        {
            EntryFile f(b, ifd + 2 + 24);
            // The file says type 4, LONG, but this tag number makes the factory build a pointer
            // tag.
            std::unique_ptr<XpTiffTagDataBase> t(XpCreateTiffTagData(34665, 4, 2, 0, f.file.get(), order));
            ASSERT_TRUE(t);
            EXPECT_EQ(XP_TIFF_IFD_POINTER, t->GetType());
            EXPECT_EQ(200u, static_cast<XpTiffTagDataIFD*>(t.get())->GetElements()[1]);
            // The factory reads the offsets 100 and 200 but does not follow them, so the pointer
            // has elements and no sub-IFDs yet.
            EXPECT_EQ(0u, static_cast<XpTiffTagDataIFD*>(t.get())->GetIFDCount());
        }
        {
            EntryFile f(b, ifd + 2 + 36);
            std::unique_ptr<XpTiffTagDataBase> t(XpCreateTiffTagData(1, 12, 1, 0, f.file.get(), order));
            ASSERT_TRUE(t);
            // A DOUBLE has to be swapped over all 8 bytes; two swapped halves would give another
            // number in the MM file.
            EXPECT_EQ(-1.5, static_cast<XpTiffTagDataDouble*>(t.get())->GetElements()[0]);
        }
        {
            // The same LONG under another number is a plain LONG.
            EntryFile f(b, ifd + 2 + 24);
            std::unique_ptr<XpTiffTagDataBase> t(XpCreateTiffTagData(700, 4, 2, 0, f.file.get(), order));
            ASSERT_TRUE(t);
            EXPECT_EQ(XP_TIFF_LONG, t->GetType());
        }
    }
}

TEST(XpTiffTagFactory, RefusesWhatIsNotThere) {
    tifffix::TiffBuilder b(false);
    // Raw writes type, count and value field as given, which allows entries whose claims the file
    // does not meet.
    uint32_t ifd = b.AddIFD({b.Raw(1, 6, 1, 0), b.Raw(1, 8, 1, 0), b.Raw(2, 2, 8, 0x7FFFFFF0u), b.Raw(3, 2, 8, 0),
                             b.Raw(4, 3, 0xFFFFFFFFu, 8), b.Raw(5, 13, 1, 0), b.Raw(6, 0, 1, 0)});
    struct Case {
        const char* guards;
        unsigned entry;
        uint16_t tag;
        int type;
        uint32_t count;
        bool made;
    } cases[] = {
        {"SBYTE has no class", 0, 1, 6, 1, false},
        {"SSHORT has no class", 1, 1, 8, 1, false},
        {"offset past the end", 2, 2, 2, 8, false},
        {"offset inside the file", 3, 3, 2, 8, true},
        {"count far beyond the file: no allocation", 4, 4, 3, 0xFFFFFFFFu, false},
        {"type 13", 5, 5, 13, 1, false},
        {"type 0", 6, 6, 0, 1, false},
    };
    for (const Case& c : cases) {
        // The entry number picks the 12-byte entry, so each row of the table has to keep the
        // position of its entry in AddIFD.
        EntryFile f(b, ifd + 2 + 12 * c.entry);
        long long before = f.file->Tell();
        std::unique_ptr<XpTiffTagDataBase> t(XpCreateTiffTagData(c.tag, c.type, c.count, 0, f.file.get(), 0));
        EXPECT_EQ(c.made, t != nullptr) << c.guards;
        // Types without a class must be refused before the file is read or moved. For the other
        // cases the position is not checked.
        if (c.type == 6 || c.type == 8 || c.type > 12 || c.type < 1) {
            EXPECT_EQ(before, f.file->Tell()) << c.guards;
        }
    }
    // An inline value needs its bytes in the file too.
    Bytes tiny = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 2};
    // Ten bytes in all, so only two are left from offset 8 on: too few for a LONG, just enough for
    // a SHORT.
    XpMemoryFile f(tiny.data(), static_cast<long long>(tiny.size()));
    f.Seek(8, 0);
    EXPECT_EQ(nullptr, XpCreateTiffTagData(1, 4, 1, 0, &f, 0));
    // Goes back to the value field, since the refused attempt may have moved the file position.
    f.Seek(8, 0);
    // The temporary unique_ptr frees the tag at the end of the statement.
    EXPECT_NE(nullptr, std::unique_ptr<XpTiffTagDataBase>(XpCreateTiffTagData(1, 3, 1, 0, &f, 0)).get());

    // The entry test looks at type and base + count x size only.
    XpMemoryFile sized(tiny.data(), 10);
    // Five SHORTs take exactly the 10 bytes of the file and pass. Six would need 12.
    EXPECT_TRUE(XpTiffTagValueFits(3, 5, 0, &sized));
    EXPECT_FALSE(XpTiffTagValueFits(3, 6, 0, &sized));
    EXPECT_TRUE(XpTiffTagValueFits(8, 1, 0, &sized));  // SSHORT passes; the factory refuses it
    EXPECT_FALSE(XpTiffTagValueFits(13, 1, 0, &sized));
    EXPECT_FALSE(XpTiffTagValueFits(0, 1, 0, &sized));
    // The product, 34359738360, needs more than 32 bits. Cut to a signed 32-bit number it would be
    // -8 and seem to fit.
    EXPECT_FALSE(XpTiffTagValueFits(12, 0xFFFFFFFFu, 0, &sized));
    // A base at the very end leaves no room even for one byte: 10 + 1 is more than 10.
    EXPECT_FALSE(XpTiffTagValueFits(1, 1, 10, &sized));
}
