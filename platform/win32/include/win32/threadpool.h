#pragma once
// The process's worker threads for data-parallel kernels: ParallelFor cuts a range of indexes into
// bands and runs them on the pool's threads and on the calling thread together, returning when every
// band is done:
//     lw::ParallelFor(rows, [&](size_t begin, size_t end) { for (size_t y = begin; y < end; ++y) ...; });
// The pool's threads and the caller make as many threads as the process may use (ParallelThreadCount);
// on one no thread is started and every band runs on the caller. A ParallelFor inside a band (of any caller)
// runs inline on that thread, so nested calls never wait on each other. Several threads may call
// ParallelFor at once; their bands share the pool.
//
// Bands must not throw: an exception leaving one ends the process (std::terminate). Bands must not
// wait for anything another band or the caller does after the call; results may depend on the
// band only where the kernel makes them (a band sees [begin, end) and nothing else).

#include "win32/export.h"

#include <cstddef>
#include <memory>
#include <type_traits>

namespace lw
{

// The threads a ParallelFor works on (the caller included): the forced count, else the pool's
// size, fixed on first use by PoolSizeFrom from the processors the process may run on, the
// cgroup's processor quota and the environment variable QZ_THREADS.
QZWIN32_API unsigned ParallelThreadCount();
// The processors this thread may run on (sched_getaffinity: taskset and cpusets), at least 1.
QZWIN32_API unsigned ProcessorsAllowed();
// The pool's size: allowed processors, fewer when the cgroup v2 quota line quota ("QUOTA PERIOD"
// or "max PERIOD") grants fewer whole processors, and setting (a count 1..kMaxPoolThreads, the
// value of QZ_THREADS) in place of both. Null or unreadable texts are ignored.
inline constexpr long kMaxPoolThreads = 1024;
QZWIN32_API unsigned PoolSizeFrom(unsigned allowed, const char* quota, const char* setting);
// Forces that count process-wide (1: every band on the caller; more than the cores starts more
// threads); 0 goes back to the cores. For tests and benchmarks.
QZWIN32_API void SetParallelThreadCount(unsigned threads);

// Forces the thread count for its lifetime and restores the previous setting.
class ScopedParallelThreadCount
{
  public:
    explicit ScopedParallelThreadCount(unsigned threads) : m_previous(ForcedParallelThreadCount())
    {
        SetParallelThreadCount(threads);
    }
    ~ScopedParallelThreadCount() { SetParallelThreadCount(m_previous); }
    ScopedParallelThreadCount(const ScopedParallelThreadCount&) = delete;
    ScopedParallelThreadCount& operator=(const ScopedParallelThreadCount&) = delete;

    // The forced count, 0 when none is.
    QZWIN32_API static unsigned ForcedParallelThreadCount();

  private:
    unsigned m_previous;
};

using ParallelBand = void (*)(void* context, size_t begin, size_t end);

// Runs band(context, begin, end) over [0, count) in bands of at least grain indexes (the last may
// be shorter); nothing for a count of 0.
QZWIN32_API void RunParallelBands(size_t count, size_t grain, ParallelBand band, void* context) noexcept;

template <class F> void ParallelFor(size_t count, F&& body, size_t grain = 1)
{
    using B = std::remove_reference_t<F>;
    RunParallelBands(
        count, grain,
        [](void* context, size_t begin, size_t end) { (*static_cast<B*>(context))(begin, end); },
        const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}

} // namespace lw
