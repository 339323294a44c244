// Copy and destroy of a shared pointer: XpSharedPtr (locked counts) against
// std::shared_ptr (atomic counts) in the same run, on one thread and with four
// threads copying the same pointer.
#include <benchmark/benchmark.h>

#include <memory>

#include "XpSharedPtr.h"

namespace {

XpSharedPtr<int>* g_xpShared = nullptr;
std::shared_ptr<int>* g_stdShared = nullptr;

void SetUpShared(const benchmark::State& state) {
    if (state.thread_index() == 0) {
        g_xpShared = new XpSharedPtr<int>(new int(42));
        g_stdShared = new std::shared_ptr<int>(new int(42));
    }
}

void TearDownShared(const benchmark::State& state) {
    if (state.thread_index() == 0) {
        delete g_xpShared;
        delete g_stdShared;
        g_xpShared = nullptr;
        g_stdShared = nullptr;
    }
}

void BM_StdSharedPtrCopyDestroy(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<int> copy(*g_stdShared);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StdSharedPtrCopyDestroy)->Setup(SetUpShared)->Teardown(TearDownShared);
BENCHMARK(BM_StdSharedPtrCopyDestroy)->Setup(SetUpShared)->Teardown(TearDownShared)->Threads(4)->UseRealTime();

void BM_XpSharedPtrCopyDestroy(benchmark::State& state) {
    for (auto _ : state) {
        XpSharedPtr<int> copy(*g_xpShared);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_XpSharedPtrCopyDestroy)->Setup(SetUpShared)->Teardown(TearDownShared);
BENCHMARK(BM_XpSharedPtrCopyDestroy)->Setup(SetUpShared)->Teardown(TearDownShared)->Threads(4)->UseRealTime();

} // namespace
