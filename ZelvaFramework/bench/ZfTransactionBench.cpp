// How long a transaction's Wait takes to notice the last SetResult (it polls
// every 100 microseconds), next to a condition-variable wait woken by the
// same kind of worker, in the same run. Reported as medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ZfTransaction.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 200;
// The worker finishes a little after the waiter started waiting.
constexpr std::chrono::microseconds kWorkerDelay(500);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TransactionDelayMicroseconds() {
    ZfTransactionManager manager;
    XpSharedPtr<ZfTransaction> transaction = manager.CreateTransaction(XpSharedPtr<ZfDocument>());
    XpSharedPtr<ZfTransactionObject> object(new ZfTransactionObject);
    if (transaction->AddObject(object) != 0) return -1;
    Clock::time_point finishedAt;
    std::thread worker([&] {
        std::this_thread::sleep_for(kWorkerDelay);
        finishedAt = Clock::now();
        object->SetResult(0);
    });
    const int result = transaction->Wait(ZfTransaction::kWaitForever);
    const Clock::time_point returnedAt = Clock::now();
    worker.join();  // finishedAt is read after the join
    if (result != 0) return -1;
    return std::chrono::duration<double, std::micro>(returnedAt - finishedAt).count();
}

double ConditionDelayMicroseconds() {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    Clock::time_point finishedAt;
    std::thread worker([&] {
        std::this_thread::sleep_for(kWorkerDelay);
        std::lock_guard<std::mutex> lock(mutex);
        finishedAt = Clock::now();
        done = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return done; });
    const Clock::time_point returnedAt = Clock::now();
    lock.unlock();
    worker.join();
    return std::chrono::duration<double, std::micro>(returnedAt - finishedAt).count();
}

void BM_TransactionWaitDelay(benchmark::State& state) {
    std::vector<double> transaction, condition;
    for (auto _ : state) {
        transaction.clear();
        condition.clear();
        for (int i = 0; i < kRounds; ++i) {
            transaction.push_back(TransactionDelayMicroseconds());
            condition.push_back(ConditionDelayMicroseconds());
        }
    }
    state.counters["wait_delay_median_us"] = Median(transaction);
    state.counters["condvar_delay_median_us"] = Median(condition);
}

} // namespace

BENCHMARK(BM_TransactionWaitDelay)->Iterations(1)->Unit(benchmark::kMillisecond);
