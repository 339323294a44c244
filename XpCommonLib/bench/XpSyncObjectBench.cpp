// Cost of taking and releasing a critical section through XpSingleLock,
// against a raw recursive pthread mutex locked and unlocked in the same run.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include "XpSyncObject.h"

namespace {

void BM_RawRecursiveMutex(benchmark::State& state) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    int guarded = 0;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        benchmark::DoNotOptimize(++guarded);
        pthread_mutex_unlock(&mutex);
    }
    pthread_mutex_destroy(&mutex);
}
BENCHMARK(BM_RawRecursiveMutex);

void BM_XpSingleLockOverCriticalSection(benchmark::State& state) {
    XpCriticalSection cs;
    int guarded = 0;
    for (auto _ : state) {
        XpSingleLock lock(&cs);
        benchmark::DoNotOptimize(++guarded);
    }
}
BENCHMARK(BM_XpSingleLockOverCriticalSection);

// The same through a base pointer whose target the compiler cannot see: the
// calls stay virtual, as for a lock handed in from elsewhere.
void BM_XpSingleLockThroughBasePointer(benchmark::State& state) {
    XpCriticalSection cs;
    XpSyncObject* object = &cs;
    benchmark::DoNotOptimize(object);
    int guarded = 0;
    for (auto _ : state) {
        XpSingleLock lock(object);
        benchmark::DoNotOptimize(++guarded);
    }
}
BENCHMARK(BM_XpSingleLockThroughBasePointer);

} // namespace
