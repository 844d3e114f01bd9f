// The pool behind ParallelFor. Callers put a job into the pool's list and take its bands
// themselves; idle pool threads join jobs that still have bands and take bands too. Every band is
// taken once through the job's counter. A caller waits until no pool thread is inside its job any
// more, under the pool's lock, so a job (which lives on the caller's stack) is never touched after
// its ParallelFor returned.
//
// The pool's threads start on first use; a static object stops and joins them when the library
// goes (at exit or unload). After that, and in a child of fork, every band runs on its caller.

#include "win32/threadpool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace lw
{

namespace
{

struct Job {
    ParallelBand band = nullptr;
    void* context = nullptr;
    size_t count = 0;
    size_t bands = 0;
    std::atomic<size_t> next{0};
    // Under the pool's lock:
    size_t helpersAllowed = 0;
    size_t helpers = 0; // pool threads that joined
    size_t inside = 0;  // pool threads working on it now
    bool listed = false;
};

// True while this thread runs bands: a ParallelFor from there runs inline.
thread_local bool t_inBand = false;

// Takes bands of job until none is left.
void TakeBands(Job& job)
{
    const bool outer = t_inBand;
    t_inBand = true;
    for (;;) {
        const size_t b = job.next.fetch_add(1, std::memory_order_relaxed);
        if (b >= job.bands)
            break;
        const size_t begin = job.count * b / job.bands, end = job.count * (b + 1) / job.bands;
        job.band(job.context, begin, end);
    }
    t_inBand = outer;
}

enum class State { Live, Gone, Forked };
std::atomic<State> g_state{State::Live};
std::atomic<unsigned> g_forced{0};

// The first line of a small file, empty when it cannot be read.
std::string FirstLine(const char* path)
{
    std::string line;
    if (FILE* f = std::fopen(path, "r")) {
        char buffer[128];
        if (std::fgets(buffer, sizeof buffer, f))
            line = buffer;
        std::fclose(f);
    }
    return line;
}

unsigned Cores()
{
    static const unsigned cores = PoolSizeFrom(
        ProcessorsAllowed(), FirstLine("/sys/fs/cgroup/cpu.max").c_str(), std::getenv("QZ_THREADS"));
    return cores;
}

class Pool
{
  public:
    // Starts threads until there are at least n.
    void Ensure(size_t n)
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stop)
            return;
        while (m_threads.size() < n)
            m_threads.emplace_back([this] { Work(); });
    }

    void Run(Job& job)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_jobs.push_back(&job);
            job.listed = true;
        }
        if (job.helpersAllowed == 1)
            m_work.notify_one();
        else
            m_work.notify_all();
        TakeBands(job);
        std::unique_lock<std::mutex> g(m_lock);
        Unlist(job);
        m_left.wait(g, [&] { return job.inside == 0; });
    }

    // At the end of the process or library: threads told to stop and joined.
    void Stop()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
            threads.swap(m_threads);
        }
        m_work.notify_all();
        for (std::thread& t : threads)
            t.join();
    }

  private:
    void Unlist(Job& job)
    {
        if (job.listed) {
            m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), &job));
            job.listed = false;
        }
    }

    // A listed job that takes another helper and still has bands; null when none.
    Job* Pick()
    {
        for (Job* job : m_jobs)
            if (job->helpers < job->helpersAllowed && job->next.load(std::memory_order_relaxed) < job->bands)
                return job;
        return nullptr;
    }

    void Work()
    {
        std::unique_lock<std::mutex> g(m_lock);
        for (;;) {
            Job* job = nullptr;
            m_work.wait(g, [&] { return m_stop || (job = Pick()) != nullptr; });
            if (m_stop)
                return;
            ++job->helpers;
            ++job->inside;
            if (job->helpers >= job->helpersAllowed)
                Unlist(*job);
            g.unlock();
            TakeBands(*job);
            g.lock();
            if (--job->inside == 0)
                m_left.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work; // a job was listed, or stop
    std::condition_variable m_left; // a pool thread left a job
    std::vector<Job*> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

// Made on first use and never destroyed, so a caller still inside it while the process ends finds
// its lock alive; in a child of fork its threads do not exist and it is left alone.
std::atomic<Pool*> g_pool{nullptr};

Pool& ThePool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(nullptr, nullptr, [] { g_state.store(State::Forked); });
        g_pool.store(new Pool);
    });
    return *g_pool.load();
}

// Stops and joins the pool's threads when the library goes.
struct Reaper {
    ~Reaper()
    {
        State live = State::Live;
        Pool* pool = g_pool.load();
        if (g_state.compare_exchange_strong(live, State::Gone) && pool)
            pool->Stop();
    }
} g_reaper;

} // namespace

unsigned ProcessorsAllowed()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return unsigned(n);
    }
    // More processors than a cpu_set_t holds: ask with a larger set.
    for (int size = 2 * CPU_SETSIZE; size <= 1 << 16; size *= 2) {
        cpu_set_t* large = CPU_ALLOC(size);
        if (!large)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, large);
        const bool ok = sched_getaffinity(0, bytes, large) == 0;
        const int n = ok ? CPU_COUNT_S(bytes, large) : 0;
        CPU_FREE(large);
        if (ok && n > 0)
            return unsigned(n);
        if (!ok && errno != EINVAL)
            break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned PoolSizeFrom(unsigned allowed, const char* quota, const char* setting)
{
    unsigned size = std::max(1u, allowed);
    // cgroup v2 "cpu.max": "max PERIOD" (no limit) or "QUOTA PERIOD" in microseconds.
    if (quota && *quota) {
        char* end = nullptr;
        errno = 0;
        const double q = std::strtod(quota, &end);
        if (end != quota && errno == 0 && q > 0) {
            char* end2 = nullptr;
            const double period = std::strtod(end, &end2);
            if (end2 != end && period > 0) {
                const double limit = std::ceil(q / period);
                if (limit >= 1 && limit < size)
                    size = unsigned(limit);
            }
        }
    }
    if (setting && *setting) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(setting, &end, 10);
        while (end && (*end == ' ' || *end == '\t' || *end == '\n'))
            ++end;
        if (end != setting && end && *end == 0 && errno == 0 && n >= 1 && n <= kMaxPoolThreads)
            size = unsigned(n);
    }
    return size;
}

unsigned ParallelThreadCount()
{
    const unsigned forced = g_forced.load(std::memory_order_relaxed);
    return forced ? forced : Cores();
}

void SetParallelThreadCount(unsigned threads)
{
    g_forced.store(threads, std::memory_order_relaxed);
}

unsigned ScopedParallelThreadCount::ForcedParallelThreadCount()
{
    return g_forced.load(std::memory_order_relaxed);
}

void RunParallelBands(size_t count, size_t grain, ParallelBand band, void* context) noexcept
{
    if (count == 0)
        return;
    grain = std::max<size_t>(grain, 1);
    const size_t threads = ParallelThreadCount();
    // A few bands per thread, so a thread that lost its core to another process is caught up.
    const size_t bands = std::min((count - 1) / grain + 1, threads * 4);
    if (threads <= 1 || bands <= 1 || t_inBand || g_state.load() != State::Live) {
        band(context, 0, count);
        return;
    }
    Job job;
    job.band = band;
    job.context = context;
    job.count = count;
    job.bands = bands;
    job.helpersAllowed = std::min(threads - 1, bands - 1);
    Pool& pool = ThePool();
    pool.Ensure(threads - 1);
    pool.Run(job);
}

} // namespace lw
