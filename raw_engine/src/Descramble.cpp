// The private-block keystream. A table of 256 words is mixed once per call
// and combined with one mixed word per 256-word run, so the per-byte work is
// two XORs and the loop vectorises on any target.
#include <cstring>

#include "WJXBase.h"

namespace voxa_tavik {

namespace {

constexpr size_t kRun = 256;

inline uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// A keystream word laid out most significant byte first, read as a native word.
inline uint32_t InMemoryOrder(uint32_t k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap32(k);
#else
    return k;
#endif
}

// The word shared by run r (keystream words 256r .. 256r + 255).
inline uint32_t RunWord(uint32_t s, size_t r) {
    return InMemoryOrder(Mix(~s + static_cast<uint32_t>(r + 1) * 0xBB67AE85u));
}

} // namespace

void WJXBase::Descramble(uint8_t* begin, const uint8_t* end, uint32_t key) { DescrambleFromRun(begin, end, key, 0); }

void WJXBase::DescrambleFromRun(uint8_t* begin, const uint8_t* end, uint32_t key, size_t firstRun) {
    if (!begin || !end || end <= begin) return;
    const size_t length = static_cast<size_t>(end - begin);
    const size_t words = (length + 3) / 4;  // a trailing partial word counts
    const uint32_t s = Mix(key ^ 0x9E3779B9u);

    uint32_t table[kRun];
    const size_t tableWords = words < kRun ? words : kRun;
    for (size_t j = 0; j < tableWords; ++j) table[j] = InMemoryOrder(Mix(s + static_cast<uint32_t>(j + 1) * 0x6A09E667u));

    const size_t whole = length / 4;
    for (size_t first = 0; first < whole; first += kRun) {
        const uint32_t u = RunWord(s, firstRun + first / kRun);
        const size_t last = first + kRun < whole ? first + kRun : whole;
        uint8_t* p = begin + 4 * first;
        for (size_t i = first; i < last; ++i, p += 4) {
            uint32_t w;
            std::memcpy(&w, p, 4);
            w ^= table[i - first] ^ u;
            std::memcpy(p, &w, 4);
        }
    }
    if (whole < words) {
        // Trailing 1..3 bytes take the leading bytes of their keystream word.
        const uint32_t kw = table[whole % kRun] ^ RunWord(s, firstRun + whole / kRun);
        const uint8_t* kb = reinterpret_cast<const uint8_t*>(&kw);
        for (size_t b = 0; b < length - 4 * whole; ++b) begin[4 * whole + b] ^= kb[b];
    }
}

} // namespace voxa_tavik
