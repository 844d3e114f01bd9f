#pragma once
// The process's worker threads for data-parallel kernels: ParallelFor cuts a range of indexes into
// bands and runs them on the pool's threads and on the calling thread together, returning when every
// band is done:
//     lw::ParallelFor(rows, [&](size_t begin, size_t end) { for (size_t y = begin; y < end; ++y) ...; });
// The pool's threads and the caller make as many threads as the process may use (ParallelThreadCount);
// on one no thread is started and every band runs on the caller. Bands go to whoever is free first,
// the caller too; the caller waits only for bands a pool thread has begun, never for a pool thread
// that has not taken one yet. A ParallelFor inside a band (of any caller) runs inline on that
// thread, so nested calls never wait on each other. Several threads may call ParallelFor at once;
// their bands share the pool.
//
// An exception leaving a band ends the bands not yet begun and is rethrown on the caller (the
// first one, when several bands throw) once every begun band has ended. Bands must not wait for
// anything another band or the caller does after the call; results may depend on the band only
// where the kernel makes them (a band sees [begin, end) and nothing else).

#include "win32/export.h"

#include <atomic>
#include <cstddef>
#include <exception>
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

// For tests: called by a pool thread that found a job with bands left, before it takes one; null
// for none.
QZWIN32_API void SetPoolThreadPause(void (*pause)());

using ParallelBand = void (*)(void* context, size_t begin, size_t end);

// Runs band(context, begin, end) over [0, count) in bands of at least grain indexes (the last may
// be shorter); nothing for a count of 0.
QZWIN32_API void RunParallelBands(size_t count, size_t grain, ParallelBand band, void* context) noexcept;

template <class F> void ParallelFor(size_t count, F&& body, size_t grain = 1)
{
    using B = std::remove_reference_t<F>;
    struct Call {
        B* body = nullptr;
        std::atomic<bool> failed{false};
        std::exception_ptr fault;
    } call;
    call.body = std::addressof(body);
    RunParallelBands(
        count, grain,
        [](void* context, size_t begin, size_t end) {
            Call& c = *static_cast<Call*>(context);
            if (c.failed.load(std::memory_order_relaxed))
                return;
            try {
                (*c.body)(begin, end);
            } catch (...) {
                if (!c.failed.exchange(true))
                    c.fault = std::current_exception();
            }
        },
        &call);
    if (call.fault)
        std::rethrow_exception(call.fault);
}

} // namespace lw
