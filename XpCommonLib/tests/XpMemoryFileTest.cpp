// The memory file: growth in 64 KiB steps, reads that stop at the end, the
// caller's attached block, and the bounds of positions and sizes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "XpMemoryFile.h"

namespace {

// Exposes the block's bookkeeping to the checks.
class MemProbe : public XpMemoryFile {
public:
    using XpMemoryFile::XpMemoryFile;
    long long Capacity() const { return m_capacity; }
    int Ownership() const { return m_ownership; }
};

std::vector<unsigned char> Contents(const XpMemoryFile& f) {
    const unsigned char* p = f.GetData();
    return std::vector<unsigned char>(p, p + f.GetSize());
}

} // namespace

TEST(XpMemoryFile, RoundCapacityStepsOf64KiBAlwaysAboveSize) {
    const struct {
        long long size, capacity;
    } cases[] = {{0, 65536}, {1, 65536}, {65535, 65536}, {65536, 131072}, {100000, 131072}};
    XpMemoryFile f;
    for (const auto& c : cases)
        EXPECT_EQ(f.RoundCapacity(c.size), c.capacity) << c.size;
}

TEST(XpMemoryFile, FirstWriteTakesAnOwnedBlock) {
    MemProbe f;
    EXPECT_EQ(f.GetData(), nullptr);
    long long n = -1;
    ASSERT_EQ(f.Write("0123456789", 10, &n), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(f.Capacity(), 65536);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.Ownership(), 1);
    EXPECT_EQ(std::memcmp(f.GetData(), "0123456789", 10), 0);
}

TEST(XpMemoryFile, WriteFarBeyondTheEndGrowsAndZeroFillsTheGap) {
    MemProbe f;
    ASSERT_EQ(f.Seek(100000, 0), 0);
    ASSERT_EQ(f.Write("abcdefghij", 10, nullptr), 0);
    EXPECT_EQ(f.Capacity(), 131072);
    EXPECT_EQ(f.GetSize(), 100010);
    EXPECT_EQ(f.Tell(), 100010);

    // The gap must not expose what the block held before: fill a block,
    // shorten the data, then write past the new end.
    MemProbe g;
    std::vector<unsigned char> junk(100, 0xAA);
    ASSERT_EQ(g.Write(junk.data(), 100), 0);
    ASSERT_EQ(g.SetSize(10), 0);
    ASSERT_EQ(g.Seek(50, 0), 0);
    ASSERT_EQ(g.Write("Z", 1), 0);
    std::vector<unsigned char> got = Contents(g);
    ASSERT_EQ(got.size(), 51u);
    for (int i = 10; i < 50; ++i)
        ASSERT_EQ(got[i], 0) << "gap byte " << i;
    EXPECT_EQ(got[50], 'Z');
}

TEST(XpMemoryFile, ReadStopsAtTheEndWithSuccessThenReportsEnd) {
    XpMemoryFile f;
    ASSERT_EQ(f.Write("0123456789", 10), 0);
    ASSERT_EQ(f.Seek(6, 0), 0);
    char buf[10] = {};
    long long n = -1;
    EXPECT_EQ(f.Read(buf, 10, &n), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::memcmp(buf, "6789", 4), 0);
    EXPECT_EQ(f.Read(buf, 10, &n), XP_E_FILE_EOF);
    EXPECT_EQ(n, 0);
    // Also from a position beyond the data.
    ASSERT_EQ(f.Seek(500, 0), 0);
    EXPECT_EQ(f.Read(buf, 1, &n), XP_E_FILE_EOF);
    EXPECT_EQ(n, 0);
}

TEST(XpMemoryFile, SeekFromTheEndAppendsAndSetSizeAdjustsPosition) {
    XpMemoryFile f;
    ASSERT_EQ(f.Write("abc", 3), 0);
    ASSERT_EQ(f.Seek(0, 0), 0);
    ASSERT_EQ(f.Seek(0, 2), 0);
    ASSERT_EQ(f.Write("de", 2), 0);
    EXPECT_EQ(Contents(f), (std::vector<unsigned char>{'a', 'b', 'c', 'd', 'e'}));
    ASSERT_EQ(f.Seek(-2, 1), 0);
    EXPECT_EQ(f.Tell(), 3);

    // Shortening below the position lowers it; lengthening adds zeros.
    ASSERT_EQ(f.SetSize(2), 0);
    EXPECT_EQ(f.Tell(), 2);
    ASSERT_EQ(f.SetSize(6), 0);
    EXPECT_EQ(Contents(f), (std::vector<unsigned char>{'a', 'b', 0, 0, 0, 0}));
}

TEST(XpMemoryFile, OpenWithTheWriteBitEmptiesButKeepsABlock) {
    MemProbe f;
    std::vector<unsigned char> data(200000, 7);
    ASSERT_EQ(f.Write(data.data(), static_cast<long long>(data.size())), 0);
    ASSERT_EQ(f.Open(XP_FILE_READ), 0);
    EXPECT_EQ(f.GetSize(), 200000);
    ASSERT_EQ(f.Open(XP_FILE_WRITE), 0);
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Capacity(), 65536);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_NE(f.GetData(), nullptr);

    // Without a block there is nothing to empty, and SetSize says so.
    MemProbe empty;
    EXPECT_EQ(empty.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.SetSize(5), XP_E_FILE_NOT_OPEN);
}

TEST(XpMemoryFile, AttachedBlockIsReadInPlaceAndLeftToTheCaller) {
    // A heap block the test frees itself: a free or realloc by the file would
    // be a double free under the address sanitizer.
    std::unique_ptr<unsigned char[]> block(new unsigned char[100]);
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    {
        MemProbe f(block.get(), 100);
        EXPECT_EQ(f.GetSize(), 100);
        EXPECT_EQ(f.Tell(), 0);
        EXPECT_EQ(f.Ownership(), 2);
        EXPECT_EQ(f.GetData(), block.get());
        unsigned char buf[100];
        long long n = 0;
        ASSERT_EQ(f.Read(buf, 100, &n), 0);
        EXPECT_EQ(n, 100);
        EXPECT_EQ(std::memcmp(buf, block.get(), 100), 0);
        f.Free();
        EXPECT_EQ(f.GetData(), nullptr);
    }
    EXPECT_EQ(block[99], 99);
}

TEST(XpMemoryFile, ChangingTheLengthOfAnAttachedBlockCopiesItFirst) {
    unsigned char original[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char block[8];

    // A write past its end.
    std::memcpy(block, original, 8);
    {
        MemProbe f(block, 8);
        ASSERT_EQ(f.Seek(0, 2), 0);
        ASSERT_EQ(f.Write("\x09\x0A", 2), 0);
        EXPECT_EQ(f.Ownership(), 1);
        EXPECT_NE(f.GetData(), block);
        EXPECT_EQ(Contents(f), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
    EXPECT_EQ(std::memcmp(block, original, 8), 0);

    // SetSize, shorter and longer.
    for (long long size : {3LL, 20LL}) {
        std::memcpy(block, original, 8);
        MemProbe f(block, 8);
        ASSERT_EQ(f.SetSize(size), 0);
        EXPECT_EQ(f.Ownership(), 1);
        EXPECT_EQ(f.GetSize(), size);
        EXPECT_EQ(f.GetData()[2], 3);
        EXPECT_EQ(std::memcmp(block, original, 8), 0);
    }

    // Open with the write bit.
    std::memcpy(block, original, 8);
    {
        MemProbe f(block, 8);
        ASSERT_EQ(f.Open(XP_FILE_WRITE), 0);
        EXPECT_EQ(f.GetSize(), 0);
        EXPECT_NE(f.GetData(), block);
    }
    EXPECT_EQ(std::memcmp(block, original, 8), 0);

    // A write inside the attached block changes the caller's bytes in place.
    std::memcpy(block, original, 8);
    {
        MemProbe f(block, 8);
        ASSERT_EQ(f.Write("\xFF", 1), 0);
        EXPECT_EQ(f.Ownership(), 2);
    }
    EXPECT_EQ(block[0], 0xFF);
}

TEST(XpMemoryFile, RefusesTargetsAndArgumentsOutsideTheBlock) {
    XpMemoryFile f;
    ASSERT_EQ(f.Write("abcd", 4), 0);

    // No position before the block.
    EXPECT_EQ(f.Seek(-1, 0), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Seek(-5, 2), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Seek(-5, 1), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Tell(), 4);
    EXPECT_EQ(f.Seek(LLONG_MAX, 2), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Tell(), 4);

    // Null buffers and negative sizes.
    char buf[4];
    long long n = -1;
    ASSERT_EQ(f.Seek(0, 0), 0);
    EXPECT_EQ(f.Read(nullptr, 4, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(f.Write(nullptr, 4, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Read(buf, -1, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.Write(buf, -1, &n), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.SetSize(-1), XP_E_FILE_INVALID_ARG);

    // An end that cannot be addressed is memory that cannot be had.
    ASSERT_EQ(f.Seek(LLONG_MAX - 2, 0), 0);
    EXPECT_EQ(f.Write("abcd", 4, &n), XP_E_FILE_NO_SPACE);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(f.SetSize(LLONG_MAX), XP_E_NO_MEMORY);
    EXPECT_EQ(Contents(f), (std::vector<unsigned char>{'a', 'b', 'c', 'd'}));
}

TEST(XpMemoryFile, NameShowsTheBlockAddressAndTimesFollowAccess) {
    XpMemoryFile f;
    ASSERT_EQ(f.Write("x", 1), 0);
    char expected[80];
    std::snprintf(expected, sizeof expected, "Memory File(%32p)", static_cast<void*>(f.GetData()));
    EXPECT_STREQ(f.GetName().c_str(), expected);
    EXPECT_EQ(f.GetName().GetLength(), 12 + 32 + 1);

    XpDateTime created, modified, accessed;
    ASSERT_EQ(f.GetTimes(&created, &modified, &accessed), 0);
    EXPECT_TRUE(created.IsValid());
    EXPECT_TRUE(modified.IsValid());
    EXPECT_TRUE(f.GetModificationTime() == modified);
    EXPECT_EQ(f.GetTimes(nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(f.IsHidden());
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_TRUE(f.IsFile());
    EXPECT_FALSE(f.IsFolder());
    EXPECT_EQ(f.SetTimes(&created, &modified, &accessed), XP_E_FILE_NOT_SUPPORTED);
}

TEST(XpMemoryFile, TimesFollowReadsAndWritesAcrossSeconds) {
    XpMemoryFile f;
    ASSERT_EQ(f.Write("abc", 3), 0);
    XpDateTime c0, m0, a0;
    ASSERT_EQ(f.GetTimes(&c0, &m0, &a0), 0);
    // Into the next second.
    time_t start = time(nullptr);
    while (time(nullptr) == start)
        usleep(20000);

    ASSERT_EQ(f.Seek(0, 0), 0);
    XpDateTime c1, m1, a1;
    f.GetTimes(&c1, &m1, &a1);
    EXPECT_TRUE(a1 > a0);
    EXPECT_TRUE(m1 == m0);
    EXPECT_TRUE(c1 == c0);

    ASSERT_EQ(f.Write("d", 1), 0);
    XpDateTime c2, m2, a2;
    f.GetTimes(&c2, &m2, &a2);
    EXPECT_TRUE(m2 > m0);
    EXPECT_TRUE(a2 == m2);
    EXPECT_TRUE(c2 == c0);

    ASSERT_EQ(f.Open(XP_FILE_READ), 0);
    XpDateTime c3, m3, a3;
    f.GetTimes(&c3, &m3, &a3);
    EXPECT_TRUE(c3 > c0);
    EXPECT_TRUE(c3 == m3);
    EXPECT_TRUE(a3 == m3);
}

TEST(XpMemoryFile, TypedWritesKeepTheBlockRulesOfWrite) {
    // Inside an attached block: in place. Past its end: copied first.
    unsigned char block[6] = {0, 0, 0, 0, 0, 0};
    {
        MemProbe f(block, 6, XP_BYTEORDER_BIG);
        ASSERT_EQ(f.Seek(4, 0), 0);
        ASSERT_EQ(f.WriteUInt16(0x0102, XP_BYTEORDER_KEEP), 0);
        EXPECT_EQ(f.Ownership(), 2);
        EXPECT_EQ(block[4], 1);
        EXPECT_EQ(block[5], 2);
        ASSERT_EQ(f.Seek(4, 0), 0);
        ASSERT_EQ(f.WriteUInt32(0xA1A2A3A4u, XP_BYTEORDER_KEEP), 0);
        EXPECT_EQ(f.Ownership(), 1);
        EXPECT_EQ(f.GetSize(), 8);
        EXPECT_EQ(f.GetData()[7], 0xA4);
    }
    EXPECT_EQ(block[5], 2);

    // A typed write beyond the end zero-fills the gap like Write.
    MemProbe g;
    std::vector<unsigned char> junk(64, 0xEE);
    ASSERT_EQ(g.Write(junk.data(), 64), 0);
    ASSERT_EQ(g.SetSize(4), 0);
    ASSERT_EQ(g.Seek(10, 0), 0);
    ASSERT_EQ(g.WriteInt64(-1, XP_BYTEORDER_LITTLE), 0);
    std::vector<unsigned char> got = Contents(g);
    ASSERT_EQ(got.size(), 18u);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(got[i], 0) << i;
    EXPECT_EQ(got[17], 0xFF);
    // An invalid order is refused and the write goes on in the file's order.
    ASSERT_EQ(g.WriteUInt16(0x0102, 9), 0);
    EXPECT_EQ(g.GetData()[18], 0x02);
}
