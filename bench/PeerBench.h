#pragma once
// The peer library of the benchmarks (OpenCV, built in when found; the product never links it):
// its thread count set to ours, its call timed in the same run as ours, and the ratios and the
// aim reported. Without OpenCV the peer counters are left out and the aim line says so.

#include "BenchTiming.h"

#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <time.h>

#ifdef QZ_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace benchpeer
{

// Whether the benchmarks were built with the peer.
constexpr bool kHavePeer =
#ifdef QZ_BENCH_OPENCV
    true;
#else
    false;
#endif

// Sets the peer to our thread count for its lifetime.
struct PeerThreads {
#ifdef QZ_BENCH_OPENCV
    int previous = cv::getNumThreads();
    PeerThreads()
    {
        cv::setNumThreads(int(lw::ParallelThreadCount()));
    }
    ~PeerThreads()
    {
        cv::setNumThreads(previous);
    }
#endif
};

// The processor time of the whole process so far (every thread of it; the busy processes of a
// loaded run are processes of their own), in seconds. On a machine loaded past its processors the
// wall times of both sides stretch with the waits for a processor; the processor time a run takes
// stretches far less, so ours against the peer's in processor time is the steadier figure there.
inline double ProcessCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The peer's median wall time and mean processor time a run.
struct PeerTimes {
    double wall = 0, cpu = 0;
};

// The peer's work at our thread count, over at least half a second.
inline PeerTimes PeerTimesOf(const std::function<void()>& work)
{
    [[maybe_unused]] PeerThreads threads;
    work(); // warm up its buffers and threads
    size_t runs = 0;
    const double cpu0 = ProcessCpuSeconds();
    PeerTimes times;
    times.wall = benchtiming::MedianOf(
        [&] {
            work();
            ++runs;
        },
        std::chrono::milliseconds(500), 10);
    times.cpu = runs ? (ProcessCpuSeconds() - cpu0) / double(runs) : 0;
    return times;
}

// The median time of the peer's work at our thread count, over at least half a second.
inline double PeerSeconds(const std::function<void()>& work)
{
    return PeerTimesOf(work).wall;
}

// Reports our and the peer's processor time a run (mean seconds) and their ratio: "cpu_ms",
// "peer_cpu_ms", "x_peer_cpu".
inline void ReportPeerCpu(benchmark::State& state, double ours, double peer)
{
    if (peer <= 0 || ours <= 0)
        return;
    state.counters["cpu_ms"] = ours * 1e3;
    state.counters["peer_cpu_ms"] = peer * 1e3;
    state.counters["x_peer_cpu"] = ours / peer;
}

// Reports x_peer (ours / the peer's) and whether the aim (ours within aimRatio x the peer's) was
// met, with a line naming the aim.
inline void ReportPeer(benchmark::State& state, const std::string& what, double ours, double peer,
                       double aimRatio = 1.0)
{
    if (peer <= 0) {
        state.counters["load_average"] = benchtiming::LoadAverage();
        std::printf("aim %s: no peer in this build\n", what.c_str());
        return;
    }
    const double ratio = ours / peer, load = benchtiming::LoadAverage();
    state.counters["peer_ms"] = peer * 1e3;
    state.counters["x_peer"] = ratio;
    state.counters["aim_met"] = ratio <= aimRatio ? 1 : 0;
    state.counters["load_average"] = load;
    std::printf("aim %s: at most %.2f x the peer at %u threads, load %.1f: %.2f, %s\n", what.c_str(),
                aimRatio, lw::ParallelThreadCount(), load, ratio, ratio <= aimRatio ? "met" : "not met");
}

// Reports whether an aim on the baseline ratio was met, with its line.
inline void ReportAim(benchmark::State& state, const std::string& what, double ratio, double aimRatio)
{
    const double load = benchtiming::LoadAverage();
    state.counters["aim_met"] = ratio <= aimRatio ? 1 : 0;
    state.counters["load_average"] = load;
    std::printf("aim %s: at most %.2f x at %u threads, load %.1f: %.2f, %s\n", what.c_str(), aimRatio,
                lw::ParallelThreadCount(), load, ratio, ratio <= aimRatio ? "met" : "not met");
}

// The median time of a copy of bytes from source to target made on the pool with our thread count,
// over at least half a second: the baselines' copy at the same number of threads.
inline double ParallelCopySeconds(const unsigned char* source, unsigned char* target, size_t bytes)
{
    constexpr size_t kBand = size_t(1) << 16;
    const size_t bands = (bytes + kBand - 1) / kBand;
    auto copy = [&] {
        lw::ParallelFor(bands, [&](size_t b0, size_t b1) {
            const size_t begin = b0 * kBand, end = std::min(bytes, b1 * kBand);
            std::memcpy(target + begin, source + begin, end - begin);
        });
        benchmark::DoNotOptimize(target);
    };
    copy();
    return benchtiming::MedianOf(copy, std::chrono::milliseconds(500), 20);
}

} // namespace benchpeer
