// The large-buffer keeper: which given-back buffers come back, for which
// requests, with what in them, and how many are held at most.
#include "PlatformMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using platform_layer::AllocateLargeBuffer;
using platform_layer::FreeLargeBuffer;
using platform_layer::GetKeptBytes;
using platform_layer::ReleaseKeptBuffers;

constexpr size_t kMiB = size_t(1) << 20;

class PlatformMemory : public ::testing::Test {
protected:
    void SetUp() override { ReleaseKeptBuffers(); }
    void TearDown() override { ReleaseKeptBuffers(); }
};

// Marks a buffer at both ends; only those pages are touched.
void Mark(void* data, size_t bytes, unsigned char value) {
    static_cast<unsigned char*>(data)[0] = value;
    static_cast<unsigned char*>(data)[bytes - 1] = value;
}

TEST_F(PlatformMemory, AGivenBackBufferServesTheNextRequestOfAboutItsSize) {
    const struct {
        const char* name;
        size_t given, asked;
        bool same;
    } cases[] = {
        {"same size", 40 * kMiB, 40 * kMiB, true},
        {"four fifths of it", 40 * kMiB, 33 * kMiB, true},
        {"less than four fifths", 48 * kMiB, 36 * kMiB, false},
        {"below the kept minimum", 40 * kMiB, 16 * kMiB, false},
        {"larger", 40 * kMiB, 41 * kMiB, false},
        {"given back below the minimum", 16 * kMiB, 16 * kMiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseKeptBuffers();
        void* given = AllocateLargeBuffer(c.given);
        ASSERT_NE(given, nullptr);
        Mark(given, c.given, 0x5A);
        FreeLargeBuffer(given);
        EXPECT_EQ(GetKeptBytes() >= c.given, c.given >= platform_layer::kKeptBufferMinimum);

        void* asked = AllocateLargeBuffer(c.asked);
        ASSERT_NE(asked, nullptr);
        if (c.same) {
            // The very buffer, with what its last user wrote.
            EXPECT_EQ(asked, given);
            EXPECT_EQ(static_cast<unsigned char*>(asked)[0], 0x5A);
            EXPECT_EQ(GetKeptBytes(), 0u);
        } else if (c.given >= platform_layer::kKeptBufferMinimum) {
            // Still kept; the request got memory of its own.
            EXPECT_GE(GetKeptBytes(), c.given);
        }
        Mark(asked, c.asked, 0x33);  // the whole of the request is there
        FreeLargeBuffer(asked);
    }
}

TEST_F(PlatformMemory, TheNewestBuffersAreKeptWithinTheLimits) {
    // Three given back: the oldest is freed.
    std::vector<void*> buffers;
    for (int i = 0; i < 3; ++i) buffers.push_back(AllocateLargeBuffer(40 * kMiB + size_t(i) * kMiB));
    for (void* b : buffers) ASSERT_NE(b, nullptr);
    for (void* b : buffers) FreeLargeBuffer(b);
    ASSERT_EQ(platform_layer::kKeptBufferLimit, 2u);
    EXPECT_GE(GetKeptBytes(), 41 * kMiB + 42 * kMiB);
    EXPECT_LT(GetKeptBytes(), 40 * kMiB + 41 * kMiB + 42 * kMiB);
    // The kept ones come back to requests of their sizes.
    void* second = AllocateLargeBuffer(41 * kMiB);
    void* third = AllocateLargeBuffer(42 * kMiB);
    EXPECT_EQ(second, buffers[1]);
    EXPECT_EQ(third, buffers[2]);
    EXPECT_EQ(GetKeptBytes(), 0u);

    // A buffer that would take the kept bytes over the limit frees the
    // oldest; one over the limit alone is not kept at all.
    void* large = AllocateLargeBuffer(platform_layer::kKeptBytesLimit - 60 * kMiB);
    void* huge = AllocateLargeBuffer(platform_layer::kKeptBytesLimit + kMiB);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(huge, nullptr);
    FreeLargeBuffer(second);
    FreeLargeBuffer(third);
    FreeLargeBuffer(large);
    EXPECT_GE(GetKeptBytes(), platform_layer::kKeptBytesLimit - 60 * kMiB + 42 * kMiB);
    EXPECT_LE(GetKeptBytes(), platform_layer::kKeptBytesLimit);
    const size_t before = GetKeptBytes();
    FreeLargeBuffer(huge);
    EXPECT_EQ(GetKeptBytes(), before);

    FreeLargeBuffer(nullptr);  // nothing
    EXPECT_EQ(GetKeptBytes(), before);
    ReleaseKeptBuffers();
    EXPECT_EQ(GetKeptBytes(), 0u);
}

// Several threads taking and giving back buffers of one size: a buffer is
// never held by two of them at once.
TEST_F(PlatformMemory, NoBufferIsHandedToTwoHoldersAtOnce) {
    constexpr int kThreads = 4, kRounds = 200;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &clashes] {
            const unsigned char mine = static_cast<unsigned char>(t + 1);
            for (int i = 0; i < kRounds; ++i) {
                void* b = AllocateLargeBuffer(40 * kMiB);
                if (b == nullptr) continue;
                std::memset(b, mine, 64);
                std::this_thread::yield();
                for (int k = 0; k < 64; ++k)
                    if (static_cast<unsigned char*>(b)[k] != mine) {
                        ++clashes;
                        break;
                    }
                FreeLargeBuffer(b);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_LE(GetKeptBytes(), 2 * 41 * kMiB);
}

} // namespace
