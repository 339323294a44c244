// The file interface's typed transfers and byte orders, run against the disk
// file and the memory file alike; and the errno to file-code table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "XpFile.h"
#include "XpMemoryFile.h"
#include "XpTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One kind of file holding given bytes, positioned at 0, open for reading
// and writing; Written() gives back the whole data.
class FileUnderTest {
public:
    virtual ~FileUnderTest() = default;
    virtual XpAbstractFile& File() = 0;
    virtual Bytes Written() = 0;
};

class DiskUnderTest : public FileUnderTest {
public:
    explicit DiskUnderTest(const Bytes& content) : m_path(m_dir.file("data.bin")), m_file(m_path.c_str()) {
        xptest::WriteFile(m_path, content);
        m_ok = m_file.Open(XP_FILE_READ | XP_FILE_WRITE) == 0;
    }
    XpAbstractFile& File() override { return m_file; }
    Bytes Written() override {
        m_file.Flush();
        return xptest::ReadFile(m_path);
    }
    bool m_ok = false;

private:
    xptest::TempDir m_dir;
    std::string m_path;
    XpFile m_file;
};

class MemoryUnderTest : public FileUnderTest {
public:
    explicit MemoryUnderTest(const Bytes& content) {
        if (!content.empty())
            m_file.Write(content.data(), static_cast<long long>(content.size()));
        m_file.Seek(0, 0);
    }
    XpAbstractFile& File() override { return m_file; }
    Bytes Written() override { return Bytes(m_file.GetData(), m_file.GetData() + m_file.GetSize()); }

private:
    XpMemoryFile m_file;
};

class FileInterface : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<FileUnderTest> Make(const Bytes& content) {
        if (std::string(GetParam()) == "disk") {
            auto d = std::make_unique<DiskUnderTest>(content);
            EXPECT_TRUE(d->m_ok);
            return d;
        }
        return std::make_unique<MemoryUnderTest>(content);
    }
};

} // namespace

TEST_P(FileInterface, TypedReadsFollowTheRequestedAndTheStickyOrder) {
    auto t = Make({0x00, 0x00, 0x01, 0x00});
    XpAbstractFile& f = t->File();
    uint32_t v = 0;
    ASSERT_EQ(f.ReadUInt32(&v, XP_BYTEORDER_BIG), 0);
    EXPECT_EQ(v, 256u);
    ASSERT_EQ(f.Seek(0, 0), 0);
    ASSERT_EQ(f.ReadUInt32(&v, XP_BYTEORDER_LITTLE), 0);
    EXPECT_EQ(v, 65536u);
    // The order set by the last typed call stays for "keep".
    ASSERT_EQ(f.Seek(0, 0), 0);
    ASSERT_EQ(f.ReadUInt32(&v, XP_BYTEORDER_KEEP), 0);
    EXPECT_EQ(v, 65536u);

    // An invalid order is refused and leaves the order; "keep" changes nothing.
    EXPECT_EQ(f.SetByteOrder(0), XP_E_GENERIC);
    EXPECT_EQ(f.SetByteOrder(4), XP_E_GENERIC);
    EXPECT_EQ(f.SetByteOrder(XP_BYTEORDER_KEEP), 0);
    ASSERT_EQ(f.Seek(0, 0), 0);
    ASSERT_EQ(f.ReadUInt32(&v, 7), 0);  // invalid order: read goes on in the file's order
    EXPECT_EQ(v, 65536u);
}

TEST_P(FileInterface, FileWithoutOrderReversesAgainstTheHost) {
    auto t = Make({0x01, 0x02});
    unsigned short v = 0;
    ASSERT_EQ(t->File().ReadUInt16(&v, XP_BYTEORDER_KEEP), 0);
    // The host reads 01 02 as 0x0201 (little) or 0x0102 (big); the file
    // without an order always gets the other one.
    const unsigned char probe[2] = {0x01, 0x02};
    unsigned short host;
    std::memcpy(&host, probe, 2);
    EXPECT_EQ(v, static_cast<unsigned short>((host >> 8) | (host << 8)));
}

TEST_P(FileInterface, TypedValuesOfEveryWidthAndSign) {
    auto t = Make({0xFF, 0xFF, 0xFF, 0xFE,                          // Int32 -2 big
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,  // Int64 258 big
                   0xFE, 0xFF,                                      // Int16 -2 little
                   0x80,                                            // Int8 -128
                   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}); // UInt64 little
    XpAbstractFile& f = t->File();
    int32_t i32 = 0;
    long long i64 = 0;
    short i16 = 0;
    signed char i8 = 0;
    unsigned long long u64 = 0;
    ASSERT_EQ(f.ReadInt32(&i32, XP_BYTEORDER_BIG), 0);
    EXPECT_EQ(i32, -2);
    ASSERT_EQ(f.ReadInt64(&i64, XP_BYTEORDER_BIG), 0);
    EXPECT_EQ(i64, 258);
    ASSERT_EQ(f.ReadInt16(&i16, XP_BYTEORDER_LITTLE), 0);
    EXPECT_EQ(i16, -2);
    // 8-bit forms ignore the order argument, even an invalid one.
    ASSERT_EQ(f.ReadInt8(&i8, 9), 0);
    EXPECT_EQ(i8, -128);
    ASSERT_EQ(f.ReadUInt64(&u64, XP_BYTEORDER_KEEP), 0);
    EXPECT_EQ(u64, 0x0807060504030201ULL);
    EXPECT_EQ(f.Tell(), 23);
}

TEST_P(FileInterface, TypedWritesStoreTheFileOrder) {
    auto t = Make({});
    XpAbstractFile& f = t->File();
    ASSERT_EQ(f.WriteInt16(0x1234, XP_BYTEORDER_LITTLE), 0);
    ASSERT_EQ(f.WriteUInt32(0xA1B2C3D4u, XP_BYTEORDER_BIG), 0);
    ASSERT_EQ(f.WriteInt32(-2, XP_BYTEORDER_KEEP), 0);
    ASSERT_EQ(f.WriteUInt64(0x0102030405060708ULL, XP_BYTEORDER_LITTLE), 0);
    ASSERT_EQ(f.WriteInt64(-1, XP_BYTEORDER_KEEP), 0);
    ASSERT_EQ(f.WriteUInt16(0xBEEF, XP_BYTEORDER_BIG), 0);
    ASSERT_EQ(f.WriteUInt8(0x7F, 4), 0);
    ASSERT_EQ(f.WriteInt8(-1, XP_BYTEORDER_KEEP), 0);
    EXPECT_EQ(t->Written(), (Bytes{0x34, 0x12, 0xA1, 0xB2, 0xC3, 0xD4, 0xFF, 0xFF, 0xFF, 0xFE,
                                   0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xBE, 0xEF, 0x7F, 0xFF}));

    // Read back through the same object.
    ASSERT_EQ(f.Seek(2, 0), 0);
    uint32_t u32 = 0;
    ASSERT_EQ(f.ReadUInt32(&u32, XP_BYTEORDER_BIG), 0);
    EXPECT_EQ(u32, 0xA1B2C3D4u);
}

TEST_P(FileInterface, TypedReadOfATruncatedValueReportsTheEnd) {
    // Two bytes where four are needed: whatever the raw read calls it, the
    // value is incomplete.
    auto t = Make({0x12, 0x34});
    uint32_t v = 0;
    EXPECT_EQ(t->File().ReadUInt32(&v, XP_BYTEORDER_BIG), XP_E_FILE_EOF);
    unsigned char b = 0;
    EXPECT_EQ(t->File().ReadUInt8(&b, XP_BYTEORDER_KEEP), XP_E_FILE_EOF);
}

TEST_P(FileInterface, WriteAndFlushAndUnsupportedTimes) {
    auto t = Make({});
    XpAbstractFile& f = t->File();
    long long n = 0;
    ASSERT_EQ(f.WriteAndFlush("abc", 3, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t->Written(), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(f.WriteAndFlush(nullptr, 3, nullptr), XP_E_FILE_INVALID_ARG);
    EXPECT_EQ(f.SetTimes(nullptr, nullptr, nullptr), XP_E_FILE_NOT_SUPPORTED);
    EXPECT_TRUE(f.IsFile());
    EXPECT_FALSE(f.IsFolder());
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, FileInterface, ::testing::Values("disk", "memory"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST(XpErrnoToCode, MapsEachErrnoOfTheTableAndEverythingElseToTheGenericFileCode) {
    const struct {
        int err, code;
    } cases[] = {
        {ENOENT, 0x8105},       {EBADF, 0x8108},  {EACCES, 0x8108}, {EROFS, 0x8108},
        {EEXIST, 0x810A},       {ENOTDIR, 0x8101}, {EISDIR, 0x8101}, {ELOOP, 0x8101},
        {ENAMETOOLONG, 0x8101}, {EINVAL, 0x8102}, {EMFILE, 0x810B}, {ENOSPC, 0x8109},
        {EPERM, 0x8100},        {EIO, 0x8100},    {0, 0x8100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XpErrnoToCode(c.err), c.code) << "errno " << c.err;
}
