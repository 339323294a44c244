// Stress and deadlock helpers for threaded tests (header only).
//
// StressRunner runs a few workers on threads of their own, each repeating its
// step until a time budget is spent: $ZF_STRESS_SECONDS whole seconds (2 when
// unset or not a positive number). Stress tests check their invariants after
// Run() returns; they never depend on how many rounds fitted in.
//
// Watchdog aborts the test program with a message when a deadline passes
// before the watchdog is destroyed: a deadlock then fails the test with a
// clear reason instead of hanging until the CTest timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xptest {

// The stress budget from $ZF_STRESS_SECONDS; 2 s by default.
inline std::chrono::seconds StressDuration() {
    const char* text = std::getenv("ZF_STRESS_SECONDS");
    if (text != nullptr) {
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0) return std::chrono::seconds(value);
    }
    return std::chrono::seconds(2);
}

class StressRunner {
public:
    explicit StressRunner(std::chrono::milliseconds budget = StressDuration()) : m_budget(budget) {}

    // A worker whose step(round) runs for round 0, 1, 2, ... until the budget
    // is spent; at least once.
    void Add(std::function<void(long round)> step) { m_steps.push_back(std::move(step)); }

    // Runs every worker on its own thread and returns when all have ended.
    // The result is the number of steps run, all workers together.
    long Run() {
        const auto end = std::chrono::steady_clock::now() + m_budget;
        std::vector<long> rounds(m_steps.size(), 0);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < m_steps.size(); ++i) {
            threads.emplace_back([this, i, end, &rounds] {
                long round = 0;
                do {
                    m_steps[i](round++);
                } while (std::chrono::steady_clock::now() < end);
                rounds[i] = round;
            });
        }
        long total = 0;
        for (size_t i = 0; i < threads.size(); ++i) {
            threads[i].join();
            total += rounds[i];
        }
        return total;
    }

private:
    std::chrono::milliseconds m_budget;
    std::vector<std::function<void(long)>> m_steps;
};

class Watchdog {
public:
    // Aborts the process with "watchdog: <what> still running after N s"
    // unless destroyed within `deadline`.
    Watchdog(std::chrono::seconds deadline, std::string what) : m_what(std::move(what)) {
        m_thread = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, deadline, [this] { return m_disarmed; })) {
                std::fprintf(stderr, "watchdog: %s still running after %lld s\n", m_what.c_str(),
                             static_cast<long long>(deadline.count()));
                std::fflush(stderr);
                std::abort();
            }
        });
    }

    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

} // namespace xptest
