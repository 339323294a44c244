// The prefaulter's helpers run while the buffer is written: they must never
// change a byte, whether the writer got there before them or after.
#include "XpBufferPrefaulter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "PlatformMemory.h"

namespace {

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

unsigned char Pattern(size_t i) { return static_cast<unsigned char>((i * 2654435761u) >> 13) | 1; }

TEST(XpBufferPrefaulter, WritesBeforeDuringAndAfterTheHelpersAllStay) {
    // An odd size and an unaligned start: partial pages at both ends.
    const size_t bytes = (size_t(64) << 20) + 12345;
    std::unique_ptr<unsigned char, FreeDeleter> block(
        static_cast<unsigned char*>(platform_layer::AllocateLargeBuffer(bytes + 7)));
    ASSERT_NE(nullptr, block);
    unsigned char* data = block.get() + 7;
    // The last quarter is written before the helpers start (they begin at
    // the end), the rest while they run, front to back as a decoder does.
    const size_t early = bytes - bytes / 4;
    for (size_t i = early; i < bytes; ++i) data[i] = Pattern(i);
    {
        XpBufferPrefaulter prefaulter(data, bytes);
        for (size_t i = 0; i < early; ++i) data[i] = Pattern(i);
    }
    size_t wrong = 0;
    for (size_t i = 0; i < bytes; ++i) wrong += data[i] != Pattern(i);
    EXPECT_EQ(0u, wrong);
}

TEST(XpBufferPrefaulter, SmallBuffersGetNoHelpers) {
    unsigned char small[4096];
    std::memset(small, 0x5A, sizeof small);
    XpBufferPrefaulter none(small, sizeof small);
    EXPECT_EQ(0, none.GetHelperCount());
    XpBufferPrefaulter null(nullptr, XpBufferPrefaulter::kMinimumBytes);
    EXPECT_EQ(0, null.GetHelperCount());
}

} // namespace
