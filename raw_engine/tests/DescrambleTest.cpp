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
    std::vector<uint8_t> full(1030, 0);
    Scramble(full, 0x12345678u);
    std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1023, 1025, 1026, 1027};
    for (size_t n : lengths) {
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
    // Words 0..3, then 255..257 across the first run boundary, then 1000.
    const size_t at[8] = {0, 1, 2, 3, 255, 256, 257, 1000};
    struct Golden { uint32_t key; uint32_t words[8]; } golden[] = {
        {0x00000000u, {0xAC430085u, 0xFD41E001u, 0xCF2FE847u, 0xC6C810A5u,
                       0x70CCC189u, 0x35C61E1Cu, 0x64C4FE98u, 0xEAB8BE44u}},
        {0x5A17C0DEu, {0xBB01E600u, 0x96E74F26u, 0x68D53E32u, 0x01F72011u,
                       0xCBD98DAEu, 0xB1AB3841u, 0x9C4D9167u, 0xC37377E4u}},
    };
    for (const Golden& g : golden) {
        std::vector<uint8_t> v(4 * 1001, 0);
        Scramble(v, g.key);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Word(v, at[i]), g.words[i]) << "key " << g.key << " word " << at[i];
    }
}
