// Keystream descrambling of a full-size mosaic (16.5 MB) against the
// cheapest possible pass over the same bytes: XOR with a constant word.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "WJXBase.h"

namespace {

constexpr size_t kMosaicBytes = 3360u * 2460u * 2u;  // 16,531,200

std::vector<uint8_t>& Buffer() {
    static std::vector<uint8_t> b(kMosaicBytes, 0x5A);
    return b;
}

// Works in place on the shared buffer. The keystream depends only on key and index, so a second
// pass undoes the first and the contents alternate between two states.
void BM_Descramble(benchmark::State& state) {
    std::vector<uint8_t>& b = Buffer();
    for (auto _ : state) {
        voxa_tavik::WJXBase::Descramble(b.data(), b.data() + b.size(), 0x5A17C0DEu);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_Descramble)->Unit(benchmark::kMillisecond);

void BM_XorConstantReference(benchmark::State& state) {
    std::vector<uint8_t>& b = Buffer();
    const uint32_t k = 0x9E3779B9u;
    for (auto _ : state) {
        uint8_t* p = b.data();
        const size_t words = b.size() / 4;
        // The same memcpy load and store as in Descramble, so the difference in time is largely
        // the cost of the keystream. The size is a multiple of 4 (4,132,800 words), so no tail is
        // left over.
        for (size_t i = 0; i < words; ++i) {
            uint32_t w;
            std::memcpy(&w, p + 4 * i, 4);
            w ^= k;
            std::memcpy(p + 4 * i, &w, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_XorConstantReference)->Unit(benchmark::kMillisecond);

} // namespace
