// A growing memory file keeps every byte through its larger steps, and
// emptying or shrinking it behaves as for the base class.
#include "XpGrowingMemoryFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(XpGrowingMemoryFile, ManySmallWritesThenShrinkAndGrowAgain) {
    XpGrowingMemoryFile file;
    ASSERT_EQ(0, file.Open(XP_FILE_WRITE));
    std::vector<unsigned char> expected;
    // 64 KiB pieces as an encoder writes them, and an odd one in between.
    for (int piece = 0; piece < 60; ++piece) {
        std::vector<unsigned char> bytes(piece == 7 ? 1234 : 65536);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(piece * 31 + i * 7);
        ASSERT_EQ(0, file.Write(bytes.data(), static_cast<long long>(bytes.size())));
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ(static_cast<long long>(expected.size()), file.GetSize());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.GetData()));

    ASSERT_EQ(0, file.SetSize(100));
    ASSERT_EQ(0, file.Seek(0, 2));
    const unsigned char tail[3] = {1, 2, 3};
    ASSERT_EQ(0, file.Write(tail, 3));
    ASSERT_EQ(103, file.GetSize());
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 100, file.GetData()));
    EXPECT_EQ(3, file.GetData()[102]);

    // Opened for writing again: empty, and usable as before.
    ASSERT_EQ(0, file.Open(XP_FILE_WRITE));
    EXPECT_EQ(0, file.GetSize());
    ASSERT_EQ(0, file.Write(tail, 3));
    EXPECT_EQ(3, file.GetSize());
}

} // namespace
