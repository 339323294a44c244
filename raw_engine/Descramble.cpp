// The private-block keystream. Each word depends only on the key and its
// index, so the loop has no carried state and the compiler can vectorise it.
#include <cstring>

#include "WJXBase.h"

namespace voxa_tavik {

namespace {

inline uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// The keystream word laid out most significant byte first, as a native word.
inline uint32_t InMemoryOrder(uint32_t k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap32(k);
#else
    return k;
#endif
}

} // namespace

void WJXBase::Descramble(uint8_t* begin, const uint8_t* end, uint32_t key) {
    if (!begin || !end || end <= begin) return;
    const size_t length = static_cast<size_t>(end - begin);
    const size_t words = length / 4;
    const uint32_t seed = Mix(key ^ 0x9E3779B9u);
    for (size_t i = 0; i < words; ++i) {
        uint32_t k = InMemoryOrder(Mix(seed + static_cast<uint32_t>(i + 1) * 0x6A09E667u));
        uint32_t w;
        std::memcpy(&w, begin + 4 * i, 4);
        w ^= k;
        std::memcpy(begin + 4 * i, &w, 4);
    }
    const size_t rest = length - 4 * words;
    if (rest) {
        uint32_t k = Mix(seed + static_cast<uint32_t>(words + 1) * 0x6A09E667u);
        for (size_t j = 0; j < rest; ++j) begin[4 * words + j] ^= static_cast<uint8_t>(k >> (24 - 8 * j));
    }
}

} // namespace voxa_tavik
