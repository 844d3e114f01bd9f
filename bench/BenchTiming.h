#pragma once
// Timing shared by the benchmarks: medians of timed runs, and the timed iterations of a benchmark
// reported against a baseline measured in the same run.

#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace benchtiming
{

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median time of work over at least the given time and number of runs.
inline double MedianOf(const std::function<void()>& work, std::chrono::milliseconds least, size_t runs)
{
    std::vector<double> times;
    const Clock::time_point end = Clock::now() + least;
    while (Clock::now() < end || times.size() < runs) {
        const Clock::time_point t0 = Clock::now();
        work();
        benchmark::ClobberMemory();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return Median(times);
}

// Runs work as the benchmark's timed iterations; answers their median time.
inline double TimedIterations(benchmark::State& state, const std::function<void()>& work)
{
    std::vector<double> times;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        work();
        benchmark::ClobberMemory();
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    return Median(times);
}

// Runs baseline and then work in each timed iteration, so that both see the same load (work is
// the iteration's time); answers the medians of the baseline and of work.
inline std::pair<double, double> TimedPairs(benchmark::State& state, const std::function<void()>& baseline,
                                            const std::function<void()>& work)
{
    std::vector<double> base, own;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        baseline();
        benchmark::ClobberMemory();
        const Clock::time_point t1 = Clock::now();
        work();
        benchmark::ClobberMemory();
        const double t = std::chrono::duration<double>(Clock::now() - t1).count();
        state.SetIterationTime(t);
        base.push_back(std::chrono::duration<double>(t1 - t0).count());
        own.push_back(t);
    }
    return {Median(base), Median(own)};
}

// The counters every benchmark reports: threads, the baseline, the median and their ratio.
inline void ReportAgainst(benchmark::State& state, double baseline, double median)
{
    state.counters["threads"] = double(lw::ParallelThreadCount());
    state.counters["baseline_ms"] = baseline * 1e3;
    state.counters["median_ms"] = median * 1e3;
    state.counters["x_baseline"] = baseline > 0 ? median / baseline : 0;
}

} // namespace benchtiming
