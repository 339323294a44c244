// The raw TIFF model against bytes built by the test emitter: both byte
// orders, value placement, directory limits, list editing and broken input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Entry.h"
#include "File.h"
#include "IFD.h"
#include "TIFF.h"
#include "TIFFBase.h"
#include "TiffEmitter.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;
using rawtest::TiffDir;
using rawtest::TiffEmitter;

namespace {

// Two directories: IFD0 at 8 with a few value shapes, IFD1 behind it.
TiffEmitter TwoDirFile(bool big) {
    // big picks the byte order of the mark and of the numbers the emitter writes: MM when true, II
    // when false. Other tests rely on the offsets set here: IFD1 at 120, the string at 200 and a
    // size of 300 bytes.
    TiffEmitter t(big);
    t.Header(8);
    TiffDir d0 = t.Dir();
    d0.Long(256, 3360).Short(274, 6).Ascii(272, "ZQC-N512", 200).Shorts(33421, {2, 2})
      .Shorts(50, {7, 8, 9}, 220).Bytes(51, 5, {0, 0, 0, 1, 0, 0, 0, 2}, 240);
    // IFD0 takes 2 + 6 * 12 + 4 = 78 bytes and so ends at 86; enough added entries to push it past
    // 120 would let IFD1 overwrite it.
    uint32_t end = t.WriteDir(8, d0, 120);
    EXPECT_LT(end, 120u);
    TiffDir d1 = t.Dir();
    d1.Short(259, 6);
    t.WriteDir(120, d1, 0);
    t.Resize(300);
    return t;
}

// Keeps the block alive beside its accessor. TIFFBase works on the given memory in place, so bytes
// must not be resized or freed while base is in use.
struct Attached {
    std::vector<uint8_t> bytes;
    TIFFBase base;
    explicit Attached(std::vector<uint8_t> b) : bytes(std::move(b)) {
        EXPECT_EQ(base.AttachMemory(bytes.data(), static_cast<int>(bytes.size())), 1);
    }
};

} // namespace

class TiffByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(TiffByteOrder, ParsesBothDirectoriesAndReadsEveryPlacement) {
    bool big = GetParam();
    Attached a(TwoDirFile(big).bytes());
    EXPECT_EQ(a.base.GetByteOrder(), big ? 'M' : 'I');
    TIFF tiff;
    ASSERT_EQ(tiff.Parse(&a.base), 1);
    IFD* d0 = tiff.GetIFD0();
    ASSERT_NE(d0, nullptr);
    ASSERT_NE(tiff.GetIFD1(), nullptr);
    EXPECT_EQ(d0->GetCount(), 6);
    EXPECT_EQ(d0->GetNext(), 120u);
    EXPECT_EQ(tiff.GetIFD1()->GetValue(259), 6);
    EXPECT_EQ(d0->GetValue(256), 3360);
    EXPECT_EQ(d0->GetValue(274), 6);
    // A SHORT in the value field read as the whole 32-bit field: shifted in MM.
    EXPECT_EQ(d0->GetValueOffset(274), big ? (6 << 16) : 6);
    std::unique_ptr<char[]> model(d0->GetString(272));
    ASSERT_TRUE(model);
    EXPECT_STREQ(model.get(), "ZQC-N512");
    EXPECT_EQ(d0->GetValueCount(272), 9);
    // SHORT count 2 fits the value field; count 3 lies at the value offset.
    EXPECT_EQ(d0->GetValue(33421, 0), 2);
    EXPECT_EQ(d0->GetValue(33421, 1), 2);
    EXPECT_EQ(d0->GetValue(50, 2), 9);
    EXPECT_EQ(d0->GetValueOffset(50), 220);
    // An 8-byte element reads as its second word.
    EXPECT_EQ(d0->GetValue(51, 0), big ? 2 : 0x02000000);
    EXPECT_EQ(d0->GetByte(274, big ? 1 : 0), 6);
    EXPECT_EQ(d0->GetValue(999), -1);
    EXPECT_EQ(d0->GetValueCount(999), -1);
    EXPECT_EQ(d0->GetString(999), nullptr);
}

TEST_P(TiffByteOrder, WritesInTheFileByteOrder) {
    bool big = GetParam();
    std::vector<uint8_t> block(16, 0);
    // AttachMemory needs just the two mark bytes: the 42 that normally follows is zero here and
    // the attach still succeeds. Parse is what checks it.
    block[0] = block[1] = big ? 'M' : 'I';
    TIFFBase b;
    ASSERT_EQ(b.AttachMemory(block.data(), 16), 1);
    EXPECT_EQ(b.WriteUInt32(4, 0x11223344u), 1);
    EXPECT_EQ(b.WriteUInt16(8, 0xAABBu), 1);
    const uint8_t be[] = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB};
    const uint8_t le[] = {0x44, 0x33, 0x22, 0x11, 0xBB, 0xAA};
    EXPECT_EQ(std::memcmp(&block[4], big ? be : le, 6), 0);
    EXPECT_EQ(b.ReadUInt32(4), 0x11223344u);
    EXPECT_EQ(b.ReadInt16(8), static_cast<int16_t>(0xAABB));
    EXPECT_EQ(b.ReadInt8(4), big ? 0x11 : 0x44);
    // A 3-byte read takes the bytes at 4 to 6: 11 22 33 in MM gives 0x112233, while 44 33 22 in II
    // gives 0x223344. Length 0 reads as 0, and 5 is refused with -1.
    EXPECT_EQ(b.ReadUInt(4, 3), big ? 0x112233 : 0x223344);
    EXPECT_EQ(b.ReadUInt(4, 0), 0);
    EXPECT_EQ(b.ReadUInt(4, 5), -1);
}

TEST_P(TiffByteOrder, FileAccessorReadsWhatMemoryReads) {
    xptest::TempDir dir;
    std::string path = dir.file("t.tif");
    TiffEmitter t = TwoDirFile(GetParam());
    ASSERT_TRUE(t.Save(path));
    File f;
    ASSERT_EQ(f.Open(path.c_str(), 0), 1);
    TIFFBase fb;
    ASSERT_EQ(fb.AttachFile(&f), 1);
    TIFF tiff;
    ASSERT_EQ(tiff.Parse(&fb), 1);
    EXPECT_EQ(tiff.GetIFD0()->GetValue(256), 3360);
    EXPECT_EQ(tiff.GetIFD0()->GetValue(50, 1), 8);
    std::unique_ptr<char[]> model(tiff.GetIFD0()->GetString(272));
    ASSERT_TRUE(model);
    EXPECT_STREQ(model.get(), "ZQC-N512");
    // Past the end of the file.
    EXPECT_EQ(fb.ReadUInt(298, 4), -1);
    // 296 + 4 = 300 ends exactly at the end of the file and succeeds. A memory block is stricter
    // and refuses a read that includes its last byte.
    EXPECT_EQ(fb.ReadUInt(296, 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, TiffByteOrder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MM" : "II"; });

TEST(TiffModel, SingleDirectoryFileOrBadMagicFails) {
    TiffEmitter t(false);
    t.Header(8);
    TiffDir d = t.Dir();
    d.Long(256, 1);
    t.WriteDir(8, d, 0);  // next offset 0: IFD1 would be the byte-order mark
    t.Resize(64);
    Attached a(t.bytes());
    TIFF tiff;
    // Offset 0 read as a directory has the count 0x4949 = 18761, far over the limit of 1023. Parse
    // then fails as a whole and exposes neither directory, though IFD0 is well formed.
    EXPECT_EQ(tiff.Parse(&a.base), 0);
    EXPECT_EQ(tiff.GetIFD0(), nullptr);
    EXPECT_EQ(tiff.GetIFD1(), nullptr);

    TiffEmitter m = TwoDirFile(false);
    m.U16(2, 43);
    Attached b(m.bytes());
    EXPECT_EQ(tiff.Parse(&b.base), 0);
}

TEST(TiffModel, MemoryBlockNeverYieldsItsLastByteAndNeverWraps) {
    std::vector<uint8_t> block(100, 0x5A);
    block[0] = block[1] = 'I';
    TIFFBase b;
    ASSERT_EQ(b.AttachMemory(block.data(), 100), 1);
    // An access is accepted when offset + length is less than the size: 96 + 4 = 100 is refused,
    // 95 + 4 = 99 passes. Writes follow the same rule and leave the block unchanged when refused.
    EXPECT_EQ(b.ReadUInt(96, 4), -1);
    EXPECT_EQ(b.ReadUInt(95, 4), 0x5A5A5A5A);
    EXPECT_EQ(b.WriteUInt(96, 4, 1), 0);
    EXPECT_EQ(block[99], 0x5A);
    // Offsets near 0xFFFFFFFF must not wrap to the start of the block.
    EXPECT_EQ(b.ReadUInt(0xFFFFFFFEu, 4), -1);
    // In 32 bits 0xFFFFFFFF + 1 is 0, which would pass a plain comparison with the size, so the
    // sum must not be tested after wrapping.
    EXPECT_EQ(b.ReadUInt(0xFFFFFFFFu, 1), -1);
    EXPECT_EQ(b.WriteUInt(0xFFFFFFFDu, 4, 0), 0);
    EXPECT_EQ(block[0], 'I');
}

TEST(TiffModel, AttachRefusesUnknownMarksAndKeepsItsState) {
    std::vector<uint8_t> good = {'M', 'M', 0, 42, 0, 0};
    std::vector<uint8_t> bad = {'I', 'M', 0, 0};
    TIFFBase b;
    EXPECT_EQ(b.ReadUInt(0, 1), -1);  // unattached
    EXPECT_EQ(b.AttachMemory(bad.data(), 4), 0);
    EXPECT_EQ(b.AttachMemory(good.data(), 1), 0);
    EXPECT_EQ(b.AttachMemory(nullptr, 4), 0);
    EXPECT_EQ(b.AttachFile(nullptr), 0);
    EXPECT_EQ(b.GetByteOrder(), 0);
    ASSERT_EQ(b.AttachMemory(good.data(), 6), 1);
    // A refused attach keeps the block attached before, so the byte order and the read below still
    // come from good.
    EXPECT_EQ(b.AttachMemory(bad.data(), 4), 0);
    EXPECT_EQ(b.GetByteOrder(), 'M');
    EXPECT_EQ(b.ReadUInt(2, 2), 42);
}

TEST(TiffModel, DirectoryCountLimit) {
    // stored is the count written into the directory, which may differ from the number of entries
    // emitted. 1023 is the largest accepted; 0x8000 and 0xFFFF are negative as signed 16-bit
    // numbers and must not slip under the limit that way.
    struct Case { int count; int stored; bool ok; } cases[] = {
        {0, 0, true}, {1023, 1023, true}, {1024, 1024, false}, {3, 0x8000, false}, {3, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        TiffEmitter t(false);
        t.Header(8);
        TiffDir d = t.Dir();
        for (int i = 0; i < c.count; ++i) d.Long(static_cast<uint16_t>(i + 1), static_cast<uint32_t>(i));
        t.WriteDir(8, d, 0, c.stored);
        t.Resize(t.size() + 16);
        Attached a(t.bytes());
        IFD ifd;
        EXPECT_EQ(ifd.Parse(&a.base, 8), c.ok ? 1 : 0) << "stored count " << c.stored;
        if (c.ok) {
            EXPECT_EQ(ifd.GetCount(), c.count);
            if (c.count) {
                EXPECT_EQ(ifd.GetValue(static_cast<uint16_t>(c.count)), c.count - 1);
            }
        }
    }
}

TEST(TiffModel, BadEntriesFailTheDirectoryAndKeepTheEntriesBefore) {
    // -1 marks a failed read, so a tag of 0xFFFF or a count of 0xFFFFFFFF cannot be told from one
    // and is refused. Types run from 1 to 12.
    struct Case { uint16_t tag; uint16_t type; uint32_t count; const char* why; } cases[] = {
        {5, 0, 1, "type 0"},
        {5, 13, 1, "type above 12"},
        {0xFFFF, 3, 1, "tag that reads as a failure"},
        {5, 3, 0xFFFFFFFFu, "count that reads as a failure"},
    };
    for (const Case& c : cases) {
        TiffEmitter t(true);
        t.Header(8);
        TiffDir d = t.Dir();
        d.Long(1, 10).Long(2, 20).Raw(c.tag, c.type, c.count, 0).Long(4, 40);
        t.WriteDir(8, d, 0);
        t.Resize(t.size() + 8);
        Attached a(t.bytes());
        IFD ifd;
        EXPECT_EQ(ifd.Parse(&a.base, 8), 0) << c.why;
        // Parse fails, yet the two entries before the bad one stay in the list; tag 4 behind it is
        // not added.
        EXPECT_EQ(ifd.GetCount(), 2) << c.why;
    }
}

TEST(TiffModel, AutoPlacementFollowsTheValueSize) {
    TiffEmitter t(false);
    t.Header(8);
    TiffDir d = t.Dir();
    // Counts 2 and 4 fit the value field, 3 and 5 do not: give both a value
    // field and bytes at an offset so a wrong choice reads wrong values.
    rawtest::TiffEntry s2;
    s2.tag = 10; s2.type = 3; s2.count = 2; s2.rawField = true; s2.field = 0x00020001;
    rawtest::TiffEntry s3 = s2;
    s3.tag = 11; s3.count = 3; s3.field = 100; s3.at = 100;
    s3.data = {5, 0, 6, 0, 7, 0};
    rawtest::TiffEntry a4;
    a4.tag = 12; a4.type = 2; a4.count = 4; a4.rawField = true; a4.field = 0x00434241;
    rawtest::TiffEntry a5 = a4;
    a5.tag = 13; a5.count = 5; a5.field = 120; a5.at = 120;
    a5.data = {'h', 'e', 'l', 'l', 0};
    d.Add(s2).Add(s3).Add(a4).Add(a5);
    t.WriteDir(8, d, 0);
    t.Resize(140);
    Attached blk(t.bytes());
    IFD ifd;
    ASSERT_EQ(ifd.Parse(&blk.base, 8), 1);
    EXPECT_EQ(ifd.GetValue(10, 0), 1);
    EXPECT_EQ(ifd.GetValue(10, 1), 2);
    EXPECT_EQ(ifd.GetValue(11, 0), 5);
    EXPECT_EQ(ifd.GetValue(11, 2), 7);
    // Forcing Inline reads the field itself, which holds the offset 100, instead of the 5 stored
    // at that offset.
    EXPECT_EQ(ifd.GetValue(11, 0, Entry::Inline), 100);
    std::unique_ptr<char[]> s4(ifd.GetString(12));
    std::unique_ptr<char[]> s5(ifd.GetString(13));
    std::unique_ptr<char[]> s5i(ifd.GetString(13, Entry::Inline));
    ASSERT_TRUE(s4 && s5 && s5i);
    EXPECT_STREQ(s4.get(), "ABC");
    EXPECT_STREQ(s5.get(), "hell");
    EXPECT_EQ(s5i[0], 120);
    EXPECT_EQ(ifd.GetString(12, 3), nullptr);
    // Bad arguments to GetValue.
    EXPECT_EQ(ifd.GetValue(10, 0, Entry::Auto, 3), -1);
    EXPECT_EQ(ifd.GetValue(10, 0, Entry::Auto, 0, -1), -1);
    EXPECT_EQ(ifd.GetValue(10, 0, 7), -1);
    EXPECT_EQ(ifd.GetValue(10, -1), -1);
}

TEST(TiffModel, GetStringNeverAllocatesFromACountTheDataCannotHold) {
    TiffEmitter t(false);
    t.Header(8);
    TiffDir d = t.Dir();
    // The block has 64 bytes. Tag 1 claims nearly 4 GB at 40, tag 2 ends at 70, tag 3 ends at 60
    // and fits, and tag 4 starts at 0xFFFFFFFA, where adding 10 gives 4 in 32 bits.
    d.Raw(1, 2, 0xFFFFFFF0u, 40).Raw(2, 2, 30, 40).Raw(3, 2, 20, 40).Raw(4, 2, 10, 0xFFFFFFFAu);
    t.WriteDir(8, d, 0);
    t.Resize(64);
    Attached a(t.bytes());
    IFD ifd;
    ASSERT_EQ(ifd.Parse(&a.base, 8), 1);
    EXPECT_EQ(ifd.GetString(1), nullptr);
    EXPECT_EQ(ifd.GetString(2), nullptr);  // 40 + 30 > 64
    EXPECT_EQ(ifd.GetString(4), nullptr);  // would wrap
    std::unique_ptr<char[]> ok(ifd.GetString(3));
    EXPECT_TRUE(ok);
}

TEST(TiffModel, SetValueAndSetStringEditInPlace) {
    TiffEmitter t(true);
    t.Header(8);
    TiffDir d = t.Dir();
    d.Ascii(1, "abc").Ascii(2, "long text", 100).Bytes(3, 5, std::vector<uint8_t>(16, 0), 120).Shorts(4, {1, 2, 3}, 140);
    uint32_t end = t.WriteDir(8, d, 0);
    t.Resize(160);
    Attached a(t.bytes());
    IFD ifd;
    ASSERT_EQ(ifd.Parse(&a.base, 8), 1);

    ifd.SetString("xy", 1);  // fits the value field: the entry keeps the bytes
    EXPECT_EQ(ifd.GetValueOffset(1), 0x78790000);
    // 7 characters and the NUL take 8 bytes, within the 10 that the old text has at 100; the
    // entry's count drops to 8.
    ifd.SetString("another", 2);
    ifd.SetString("nothing", 77);
    ifd.SetValue(0xCAFE, 4, 1);
    // SHORT count 2 lies in the value field: the entry must keep the new
    // value, or Write would put the old field back.
    ifd.AddEntry(5, 3, 2, 0);
    ifd.SetValue(0x1234, 5, 1);
    EXPECT_EQ(ifd.GetValueOffset(5), 0x00001234);
    ifd.SetValue(0x01020304u, 3, 1);  // 8-byte element: both words
    // Write puts the entry list back into the block; the second IFD below parses those bytes, so
    // the checks cover what was stored and not what ifd remembers.
    ifd.Write();
    // end was taken with four entries, at 62; the added fifth moves it to 74, still clear of the
    // text at 100.
    EXPECT_LT(end, 100u);

    IFD again;
    ASSERT_EQ(again.Parse(&a.base, 8), 1);
    std::unique_ptr<char[]> s1(again.GetString(1)), s2(again.GetString(2));
    EXPECT_STREQ(s1.get(), "xy");
    EXPECT_STREQ(s2.get(), "another");
    EXPECT_EQ(again.GetValueCount(2), 8);
    EXPECT_EQ(again.GetValue(4, 1), 0xCAFE);
    EXPECT_EQ(again.GetValue(4, 2), 3);
    EXPECT_EQ(again.GetValue(5, 1), 0x1234);
    EXPECT_EQ(again.GetValue(5, 0), 0);
    // Element 1 of tag 3 starts at 120 + 8 = 128, and SetValue stores the value in both of its
    // words; element 0 at 120 stays zero.
    EXPECT_EQ(a.base.ReadUInt32(128), 0x01020304u);
    EXPECT_EQ(a.base.ReadUInt32(132), 0x01020304u);
    EXPECT_EQ(a.base.ReadUInt32(120), 0u);
}

TEST(TiffModel, AddEntryKeepsCallOrderAndRemoveEntryRepositions) {
    std::vector<uint8_t> block(200, 0);
    block[0] = block[1] = 'I';
    TIFFBase b;
    ASSERT_EQ(b.AttachMemory(block.data(), 200), 1);
    IFD ifd;
    // The directory starts at 20 with a two-byte count, so entry n sits at 22 + 12 * n: 22, 34,
    // 46.
    ifd.Reset(&b, 20);
    ifd.AddEntry(0x9000, 4, 1, 30);
    ifd.AddEntry(0x8000, 4, 1, 10);
    ifd.AddEntry(0x8500, 4, 1, 20);
    Entry* again = ifd.AddEntry(0x9000, 3, 1, 31);  // existing tag: same place
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, ifd.GetEntry(0));
    EXPECT_EQ(again->position, 22u);
    EXPECT_EQ(ifd.GetEntry(2)->position, 46u);

    EXPECT_EQ(ifd.RemoveEntry(0x8000), 1);
    EXPECT_EQ(ifd.RemoveEntry(0x1234), 0);
    ASSERT_EQ(ifd.GetCount(), 2);
    EXPECT_EQ(ifd.GetEntry(1)->tag, 0x8500);
    EXPECT_EQ(ifd.GetEntry(1)->position, 34u);
    ifd.Write();

    IFD read;
    ASSERT_EQ(read.Parse(&b, 20), 1);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetEntry(0)->tag, 0x9000);
    EXPECT_EQ(read.GetEntry(0)->type, 3);
    EXPECT_EQ(read.GetEntry(1)->tag, 0x8500);
    EXPECT_EQ(read.GetValueOffset(0x8500), 20);
}

TEST(TiffModel, ContainerGrowsByCountPlusTen) {
    Container<Entry> c;
    for (int i = 0; i < 11; ++i) c.Append(new Entry);
    // The 11th Append finds 10 entries in a full list and grows it to 10 + 10 = 20; the 21st grows
    // it to 30.
    EXPECT_EQ(c.GetCapacity(), 20);
    for (int i = 0; i < 10; ++i) c.Append(new Entry);
    EXPECT_EQ(c.GetCapacity(), 30);
    c.RemoveAt(0);
    c.RemoveAt(99);
    EXPECT_EQ(c.GetCount(), 20);
    EXPECT_EQ(c.Get(20), nullptr);
}

// Every prefix of a valid file either parses the same or fails; nothing reads
// outside the block (ASan build).
TEST(TiffModel, TruncationAtEveryByteFailsCleanly) {
    for (bool big : {false, true}) {
        std::vector<uint8_t> full = TwoDirFile(big).bytes();
        // IFD1's only entry has its count at 126..129: a missing value field
        // or next offset reads as -1 and is tolerated.
        for (size_t n = 0; n <= full.size(); ++n) {
            // Each prefix gets its own allocation of n bytes, so that a read past n leaves the
            // heap block and ASan reports it; with a shortened view of full it would go unnoticed.
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
            TIFFBase b;
            if (!b.AttachMemory(cut.empty() ? nullptr : cut.data(), static_cast<int>(n))) {
                EXPECT_LT(n, 2u);
                continue;
            }
            TIFF tiff;
            int ok = tiff.Parse(&b);
            // IFD1's count ends at byte 129 and the last byte of a block is not readable, so 131
            // bytes are the least that parse.
            EXPECT_EQ(ok, n > 130 ? 1 : 0) << "length " << n;
            if (ok) {
                std::unique_ptr<char[]> s(tiff.GetIFD0()->GetString(272));
                // The 9 string bytes at 200 end at 209, and that sum must be less than the length:
                // 210 is the first that works.
                EXPECT_EQ(s != nullptr, n > 209) << "length " << n;
            }
        }
    }
}

TEST(RawFile, ReportsErrnoAndRefusesBadLengths) {
    xptest::TempDir dir;
    std::string path = dir.file("f.bin");
    File f;
    EXPECT_EQ(f.Open(dir.file("missing").c_str(), 0), 0);
    EXPECT_EQ(f.GetLastError(), ENOENT);
    char buf[8] = {};
    // Reading without an open file fails with error 0, which replaces the ENOENT left by the
    // failed Open.
    EXPECT_EQ(f.Read(buf, 1, 0), 0);
    EXPECT_EQ(f.GetLastError(), 0);
    EXPECT_EQ(f.GetSize(), 0xFFFFFFFFu);

    ASSERT_EQ(f.Open(path.c_str(), 1), 1);
    EXPECT_STREQ(f.GetPath(), path.c_str());
    EXPECT_EQ(f.Open(path.c_str(), 1), 0);  // already open
    EXPECT_EQ(f.GetLastError(), 0);
    // Writing 6 bytes at offset 2 makes the size 8; the refused write of length -1 leaves it
    // there. The c then lies at offset 4, where the read below starts.
    EXPECT_EQ(f.Write("abcdef", 6, 2), 1);
    EXPECT_EQ(f.Write("x", -1, 0), 0);
    EXPECT_EQ(f.GetLastError(), EINVAL);
    EXPECT_EQ(f.GetSize(), 8u);
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.GetPath(), nullptr);

    ASSERT_EQ(f.Open(path.c_str(), 0), 1);
    EXPECT_EQ(f.Read(buf, 4, 4), 1);
    EXPECT_EQ(std::memcmp(buf, "cdef", 4), 0);
    EXPECT_EQ(f.Read(buf, -4, 0), 0);
    EXPECT_EQ(f.Read(buf, 4, 6), 0);  // short read
    EXPECT_EQ(f.Read(buf, 0, 0), 1);
    EXPECT_EQ(f.Write("z", 1, 0), 0);  // read-only stream
    EXPECT_NE(f.GetLastError(), 0);
    EXPECT_EQ(f.Close(), 1);
    EXPECT_EQ(f.Close(), 1);
}
