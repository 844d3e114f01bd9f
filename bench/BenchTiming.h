#pragma once
// Timing shared by the benchmarks: medians of timed runs, the timed iterations of a benchmark
// reported against a baseline measured in the same run, and the load a benchmark runs at (busy
// processes it starts itself, and the load it reports).

#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// Busy processes at nice 0 that spin for the object's lifetime: the given count, none for 0. They
// are children of this process and die with it (also when it is killed).
class BusyLoad
{
  public:
    explicit BusyLoad(unsigned processes)
    {
        for (unsigned k = 0; k < processes; ++k) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::setpriority(PRIO_PROCESS, 0, 0);
                volatile uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
        // Let the scheduler spread them.
        if (!m_children.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ~BusyLoad()
    {
        for (pid_t pid : m_children)
            ::kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            ::waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    unsigned Processes() const { return unsigned(m_children.size()); }

  private:
    std::vector<pid_t> m_children;
};

// The busy processes a benchmark argument asks for: 0 none, 1 one a processor the process may run
// on (N = the cores).
inline unsigned BusyProcessesFor(int64_t argument)
{
    return argument != 0 ? lw::ProcessorsAllowed() : 0;
}

// The load a benchmark ran at, as counters and printed once a run (on the error stream, beside the
// table): "busy" (the processes it started), "load_average" (the one-minute load average, other
// programs included) and "threads".
inline void ReportLoad(benchmark::State& state, const BusyLoad& busy)
{
    double load[1] = {0};
    const bool known = ::getloadavg(load, 1) == 1;
    state.counters["busy"] = double(busy.Processes());
    state.counters["threads"] = double(lw::ParallelThreadCount());
    if (known)
        state.counters["load_average"] = load[0];
    std::fprintf(stderr, "load: %u busy processes, %u threads, load average %.2f\n", busy.Processes(),
                 lw::ParallelThreadCount(), known ? load[0] : -1.0);
}

// Arguments threads {1, 4, 0 = all} by busy {0, 1} (see BusyProcessesFor), named "threads" and
// "busy", after any arguments a benchmark lists first; extra lists each argument's values before
// them.
inline void ThreadsAndLoad(benchmark::internal::Benchmark* b, const std::vector<std::vector<int64_t>>& extra = {},
                           const std::vector<std::string>& extraNames = {})
{
    std::vector<std::vector<int64_t>> lists = extra;
    lists.push_back({1, 4, 0});
    lists.push_back({0, 1});
    b->ArgsProduct(lists);
    std::vector<std::string> names = extraNames;
    names.push_back("threads");
    names.push_back("busy");
    b->ArgNames(names);
}

} // namespace benchtiming
