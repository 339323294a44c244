// The private-block keystream: its own inverse, key-dependent, defined for
// every length, and pinned to fixed words (files written by the engine
// depend on them).
#include <gtest/gtest.h>

#include <vector>

#include "WJXBase.h"

using voxa_tavik::WJXBase;

namespace {

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 37 + 11);
    return v;
}

void Scramble(std::vector<uint8_t>& v, uint32_t key) {
    WJXBase::Descramble(v.data(), v.data() + v.size(), key);
}

uint32_t Word(const std::vector<uint8_t>& v, size_t i) {
    return (uint32_t(v[4 * i]) << 24) | (uint32_t(v[4 * i + 1]) << 16) | (uint32_t(v[4 * i + 2]) << 8) | v[4 * i + 3];
}

} // namespace

TEST(Descramble, TwiceIsIdentityAndOnceChangesTheBytes) {
    for (uint32_t key : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        std::vector<uint8_t> v = Pattern(36296 + 3);
        const std::vector<uint8_t> original = v;
        Scramble(v, key);
        EXPECT_NE(v, original) << key;
        size_t same = 0;
        for (size_t i = 0; i < v.size(); ++i) same += v[i] == original[i];
        EXPECT_LT(same, v.size() / 64) << "keystream leaves too many bytes unchanged, key " << key;
        Scramble(v, key);
        EXPECT_EQ(v, original) << key;
    }
}

TEST(Descramble, DifferentKeysGiveDifferentStreams) {
    std::vector<uint32_t> keys = {0, 1, 2, 0x80000000u, 0x9E3779B9u, 0x6A09E667u, 0xFFFFFFFFu};
    std::vector<std::vector<uint8_t>> streams;
    for (uint32_t k : keys) {
        std::vector<uint8_t> v(64, 0);
        Scramble(v, k);
        streams.push_back(v);
    }
    for (size_t a = 0; a < streams.size(); ++a)
        for (size_t b = a + 1; b < streams.size(); ++b)
            EXPECT_NE(streams[a], streams[b]) << keys[a] << " vs " << keys[b];
}

// A block of n bytes gets the first n bytes of the keystream, so a trailing
// partial word takes the leading bytes of its word.
TEST(Descramble, EveryLengthIsAPrefixOfTheStream) {
    std::vector<uint8_t> full(12, 0);
    Scramble(full, 0x12345678u);
    for (size_t n = 0; n <= 9; ++n) {
        std::vector<uint8_t> v(n, 0);
        Scramble(v, 0x12345678u);
        EXPECT_EQ(v, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n))) << n;
        Scramble(v, 0x12345678u);
        EXPECT_EQ(v, std::vector<uint8_t>(n, 0)) << n;
    }
    uint8_t one = 5;
    WJXBase::Descramble(&one, &one, 1);  // empty range
    WJXBase::Descramble(nullptr, nullptr, 1);
    WJXBase::Descramble(&one + 1, &one, 1);  // reversed range
    EXPECT_EQ(one, 5);
}

TEST(Descramble, KeystreamIsPinned) {
    struct Golden { uint32_t key; uint32_t words[4]; } golden[] = {
        {0x00000000u, {0x2F60001Eu, 0x7E62E09Au, 0x4C0CE8DCu, 0x45EB103Eu}},
        {0x5A17C0DEu, {0x63AE92B2u, 0x4E483B94u, 0xB07A4A80u, 0xD95854A3u}},
    };
    for (const Golden& g : golden) {
        std::vector<uint8_t> v(16, 0);
        Scramble(v, g.key);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Word(v, i), g.words[i]) << "key " << g.key << " word " << i;
    }
}
