// XpString against std::string in the same run: copying and destroying a
// 64-byte string (one locked reference add and release against a heap copy),
// and appending one byte 100,000 times.
#include <benchmark/benchmark.h>

#include <string>

#include "XpString.h"

namespace {

const char* Text64() { return "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.,"; }

void BM_XpStringCopy64(benchmark::State& state) {
    XpString source(Text64());
    for (auto _ : state) {
        XpString copy(source);
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_XpStringCopy64);

void BM_StdStringCopy64(benchmark::State& state) {
    std::string source(Text64());
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringCopy64);

void BM_XpStringAppendByte100k(benchmark::State& state) {
    for (auto _ : state) {
        XpString s;
        for (int i = 0; i < 100000; ++i) s.Append("x");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_XpStringAppendByte100k)->Unit(benchmark::kMicrosecond);

void BM_StdStringAppendByte100k(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 100000; ++i) s.append("x");
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringAppendByte100k)->Unit(benchmark::kMicrosecond);

} // namespace
