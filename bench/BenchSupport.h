#pragma once

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <string>

// Benchmarks report their time as a ratio against a baseline measured in the same run, since
// these machines are shared and noisy. A baseline records its time per iteration under a name;
// later benchmarks divide by it.
class BaselineClock {
public:
    // By default the clock is this thread's processor time, which other processes on the
    // machine disturb less than the wall clock; work that runs on threads of its own is timed
    // in the process's processor time (CLOCK_PROCESS_CPUTIME_ID).
    explicit BaselineClock(benchmark::State& state, clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
        : m_state(state), m_clock(clock) {}

    // Runs body once per iteration and returns the mean seconds per iteration.
    template <typename Body> double Measure(Body&& body) {
        const double start = Seconds(m_clock);
        for (auto _ : m_state)
            body();
        return (Seconds(m_clock) - start) / static_cast<double>(m_state.iterations());
    }

    static double Seconds(clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    static void Record(const std::string& name, double seconds) { Baselines()[name] = seconds; }

    // Adds "x_<name>" = seconds / baseline, when that baseline ran before.
    void Report(const std::string& name, double seconds) {
        const auto found = Baselines().find(name);
        if (found != Baselines().end() && found->second > 0)
            m_state.counters["x_" + name] = seconds / found->second;
    }

private:
    static std::map<std::string, double>& Baselines() {
        static std::map<std::string, double> baselines;
        return baselines;
    }
    benchmark::State& m_state;
    clockid_t m_clock;
};
