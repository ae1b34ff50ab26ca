#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>

// Benchmarks report their time as a ratio against a baseline measured in the same run, since
// these machines are shared and noisy. A baseline records its time per iteration under a name;
// later benchmarks divide by it.
class BaselineClock {
public:
    // Processor time of this thread, or of the whole process where the measured work runs on
    // threads of its own.
    enum class Scope { Thread, Process };

    explicit BaselineClock(benchmark::State& state, Scope scope = Scope::Thread)
        : m_state(state),
          m_clock(scope == Scope::Thread ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID) {}

    // Runs body once per iteration and returns the mean seconds per iteration, in processor
    // time, which other processes on the machine disturb less than the wall clock.
    template <typename Body> double Measure(Body&& body) {
        const double start = Seconds(m_clock);
        for (auto _ : m_state)
            body();
        return (Seconds(m_clock) - start) / static_cast<double>(m_state.iterations());
    }

    // Runs baseline and then body in each iteration, so that both see the same machine, and
    // returns the mean seconds per iteration of each: {baseline, body}. A step that returns
    // false ends the run.
    template <typename Baseline, typename Body>
    std::pair<double, double> MeasureInTurn(Baseline&& baseline, Body&& body) {
        double baselineSeconds = 0, bodySeconds = 0;
        for (auto _ : m_state) {
            const double start = Seconds(m_clock);
            if (!baseline())
                break;
            const double between = Seconds(m_clock);
            if (!body())
                break;
            baselineSeconds += between - start;
            bodySeconds += Seconds(m_clock) - between;
        }
        const auto iterations = static_cast<double>(std::max<int64_t>(m_state.iterations(), 1));
        return {baselineSeconds / iterations, bodySeconds / iterations};
    }

    // Adds "x_<name>" = seconds / baseline for a baseline measured in turn with it.
    void ReportAgainst(const std::string& name, double seconds, double baseline) {
        if (baseline > 0)
            m_state.counters["x_" + name] = seconds / baseline;
    }

    static double ThreadSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }
    static double ProcessSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

    static void Record(const std::string& name, double seconds) { Baselines()[name] = seconds; }

    // Adds "x_<name>" = seconds / baseline, when that baseline ran before.
    void Report(const std::string& name, double seconds) {
        const auto found = Baselines().find(name);
        if (found != Baselines().end() && found->second > 0)
            m_state.counters["x_" + name] = seconds / found->second;
    }

private:
    static double Seconds(clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    static std::map<std::string, double>& Baselines() {
        static std::map<std::string, double> baselines;
        return baselines;
    }
    benchmark::State& m_state;
    clockid_t m_clock;
};
