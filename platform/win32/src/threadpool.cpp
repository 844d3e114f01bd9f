// The pool behind ParallelFor. A caller puts its job into one of the pool's slots, which live as
// long as the process, and takes its bands itself; pool threads take bands of open jobs too. One
// atomic word per slot says which job is in it (its generation), how many bands it has, how many
// are taken and how many pool threads may still join it; every band is taken once, by a
// compare-and-swap of that word. A pool thread that has not taken a band holds nothing of the job,
// so the caller waits only for the bands that were begun (their count of done bands).
//
// Sleeping pool threads wait on a futex; the caller wakes one, and each pool thread that joins a
// job with bands left wakes the next before it takes a band, so the caller pays one wake-up and no
// thread holds a band while it wakes another. A pool thread that has just
// worked looks for new jobs a short while before it sleeps.
//
// The pool's threads start on first use; a static object stops and joins them when the library
// goes (at exit or unload). After that, and in a child of fork, every band runs on its caller.

#include "win32/threadpool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/futex.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lw
{

namespace
{

void FutexWait(std::atomic<uint32_t>& word, uint32_t seen)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int threads)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, threads, nullptr, nullptr, 0);
}

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The slot word: bits 0-12 the next band, 13-25 the bands, 26-36 the pool threads that may still
// join, 37-63 the job's generation. Bands are at most 4 a thread of at most kMaxPoolThreads.
constexpr uint64_t kBandBits = 13, kSeatBits = 11;
constexpr uint64_t kBandMask = (uint64_t(1) << kBandBits) - 1, kSeatMask = (uint64_t(1) << kSeatBits) - 1;
constexpr int kBandsShift = int(kBandBits), kSeatShift = int(2 * kBandBits),
              kGenShift = int(2 * kBandBits + kSeatBits);
constexpr uint64_t kOneSeat = uint64_t(1) << kSeatShift;
static_assert(4 * kMaxPoolThreads < (1 << kBandBits) && kMaxPoolThreads <= (1 << kSeatBits));

inline uint64_t NextOf(uint64_t w)
{
    return w & kBandMask;
}
inline uint64_t BandsOf(uint64_t w)
{
    return (w >> kBandsShift) & kBandMask;
}
inline uint64_t SeatsOf(uint64_t w)
{
    return (w >> kSeatShift) & kSeatMask;
}
inline uint64_t GenOf(uint64_t w)
{
    return w >> kGenShift;
}

struct alignas(64) Slot {
    std::atomic<uint64_t> word{0};
    std::atomic<uint32_t> done{0};    // bands ended
    std::atomic<uint32_t> waiting{0}; // the caller sleeps on done
    std::atomic<bool> owned{false};
    // Set by the owner before the word opens the job; read by a thread that took one of its bands.
    ParallelBand band = nullptr;
    void* context = nullptr;
    size_t count = 0;
};

constexpr unsigned kSlots = 64;

// True while this thread runs bands: a ParallelFor from there runs inline.
thread_local bool t_inBand = false;

enum class State { Live, Gone, Forked };
std::atomic<State> g_state{State::Live};
std::atomic<unsigned> g_forced{0};
std::atomic<void (*)()> g_pause{nullptr};

// Takes a band of the job in s: of the job of generation gen (the thread is in it already), or,
// when seat is set, of whatever job is open there, taking one of its seats. Gives the band and the
// job's bands and generation; false when nothing is left to take.
bool Claim(Slot& s, bool seat, uint64_t& gen, uint64_t& band, uint64_t& bands)
{
    uint64_t w = s.word.load(std::memory_order_relaxed);
    for (;;) {
        if (NextOf(w) >= BandsOf(w))
            return false;
        if (seat ? SeatsOf(w) == 0 : GenOf(w) != gen)
            return false;
        const uint64_t taken = w + 1 - (seat ? kOneSeat : 0);
        if (s.word.compare_exchange_weak(w, taken, std::memory_order_acquire, std::memory_order_relaxed)) {
            gen = GenOf(w);
            band = NextOf(w);
            bands = BandsOf(w);
            return true;
        }
    }
}

inline void RunBand(const Slot& s, uint64_t b, uint64_t bands)
{
    const size_t begin = s.count * b / bands, end = s.count * (b + 1) / bands;
    s.band(s.context, begin, end);
}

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
        if (m_started.load(std::memory_order_acquire) >= n)
            return;
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stop.load())
            return;
        while (m_threads.size() < n)
            m_threads.emplace_back([this] { Work(); });
        m_started.store(m_threads.size(), std::memory_order_release);
    }

    // A free slot for a caller, null when every one is taken.
    Slot* Take()
    {
        const unsigned first = m_hint.fetch_add(1, std::memory_order_relaxed) % kSlots;
        for (unsigned k = 0; k < kSlots; ++k) {
            Slot& s = m_slots[(first + k) % kSlots];
            bool free = false;
            if (!s.owned.load(std::memory_order_relaxed) &&
                s.owned.compare_exchange_strong(free, true, std::memory_order_acquire))
                return &s;
        }
        return nullptr;
    }

    void Run(Slot& s, size_t count, size_t bands, size_t seats, ParallelBand band, void* context)
    {
        s.band = band;
        s.context = context;
        s.count = count;
        s.done.store(0, std::memory_order_relaxed);
        s.waiting.store(0, std::memory_order_relaxed);
        uint64_t gen =
            (GenOf(s.word.load(std::memory_order_relaxed)) + 1) & ((uint64_t(1) << (64 - kGenShift)) - 1);
        s.word.store(gen << kGenShift | uint64_t(seats) << kSeatShift | uint64_t(bands) << kBandsShift,
                     std::memory_order_release);
        const uint64_t bit = uint64_t(1) << (&s - m_slots);
        m_open.fetch_or(bit, std::memory_order_seq_cst);
        Announce();

        const bool outer = t_inBand;
        t_inBand = true;
        uint32_t mine = 0;
        uint64_t b = 0, n = 0;
        while (Claim(s, false, gen, b, n)) {
            RunBand(s, b, n);
            ++mine;
        }
        t_inBand = outer;
        m_open.fetch_and(~bit, std::memory_order_relaxed);

        // Only bands that were begun are waited for.
        uint32_t done = s.done.fetch_add(mine, std::memory_order_acq_rel) + mine;
        if (done != bands) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            for (int k = 0; (done = s.done.load(std::memory_order_acquire)) != bands; ++k) {
                if ((k & 63) == 63 && std::chrono::steady_clock::now() > until)
                    break;
                CpuRelax();
            }
            if (done != bands) {
                s.waiting.store(1, std::memory_order_seq_cst);
                while ((done = s.done.load(std::memory_order_seq_cst)) != bands)
                    FutexWait(s.done, done);
            }
        }
        s.owned.store(false, std::memory_order_release);
    }

    // At the end of the process or library: threads told to stop and joined.
    void Stop()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop.store(true);
            threads.swap(m_threads);
        }
        m_epoch.fetch_add(1, std::memory_order_seq_cst);
        FutexWake(m_epoch, INT_MAX);
        for (std::thread& t : threads)
            t.join();
    }

  private:
    // A job was opened: one sleeping thread is woken (it wakes the next).
    void Announce()
    {
        m_epoch.fetch_add(1, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) > 0)
            FutexWake(m_epoch, 1);
    }

    // Takes bands of the job in s until none is left; false when it took none.
    bool Join(Slot& s)
    {
        const uint64_t w = s.word.load(std::memory_order_relaxed);
        if (NextOf(w) >= BandsOf(w) || SeatsOf(w) == 0)
            return false;
        // Bands and seats for more than this thread: the next sleeping thread may help too. It is
        // woken before this one takes a band, so that a wake-up that costs this thread its
        // processor leaves it holding no band the caller would wait for.
        if (NextOf(w) + 2 < BandsOf(w) && SeatsOf(w) > 1 && m_sleepers.load(std::memory_order_seq_cst) > 0)
            FutexWake(m_epoch, 1);
        if (void (*pause)() = g_pause.load())
            pause();
        uint64_t gen = 0, b = 0, bands = 0;
        if (!Claim(s, true, gen, b, bands))
            return false;
        t_inBand = true;
        do {
            RunBand(s, b, bands);
            if (s.done.fetch_add(1, std::memory_order_seq_cst) + 1 == bands &&
                s.waiting.load(std::memory_order_seq_cst))
                FutexWake(s.done, INT_MAX);
        } while (Claim(s, false, gen, b, bands));
        t_inBand = false;
        return true;
    }

    bool Scan()
    {
        bool worked = false;
        for (uint64_t open = m_open.load(std::memory_order_seq_cst); open; open &= open - 1)
            worked |= Join(m_slots[__builtin_ctzll(open)]);
        return worked;
    }

    void Work()
    {
        auto lookUntil = std::chrono::steady_clock::now();
        for (;;) {
            const uint32_t seen = m_epoch.load(std::memory_order_seq_cst);
            if (m_stop.load(std::memory_order_relaxed))
                return;
            if (Scan()) {
                lookUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                continue;
            }
            // Just worked: look a while for the next job before sleeping (woken for nothing, it
            // sleeps again at once: it may have taken the processor of the caller that woke it).
            bool changed = false;
            for (int k = 0; !changed; ++k) {
                if ((k & 63) == 63 && std::chrono::steady_clock::now() > lookUntil)
                    break;
                CpuRelax();
                changed = m_epoch.load(std::memory_order_relaxed) != seen;
            }
            if (changed)
                continue;
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (m_epoch.load(std::memory_order_seq_cst) == seen && !m_stop.load())
                FutexWait(m_epoch, seen);
            m_sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }

    Slot m_slots[kSlots];
    std::atomic<uint64_t> m_open{0};  // slots whose jobs may have bands left
    std::atomic<uint32_t> m_epoch{0}; // counts the jobs opened, and the stop
    std::atomic<int> m_sleepers{0};
    std::atomic<unsigned> m_hint{0};
    std::atomic<size_t> m_started{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock; // starting and stopping threads
    std::vector<std::thread> m_threads;
};
static_assert(kSlots == 64, "one bit a slot in m_open");

// Made on first use and never destroyed, so a caller still inside it while the process ends finds
// its slots alive; in a child of fork its threads do not exist and it is left alone.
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

void SetPoolThreadPause(void (*pause)())
{
    g_pause.store(pause);
}

void RunParallelBands(size_t count, size_t grain, ParallelBand band, void* context) noexcept
{
    if (count == 0)
        return;
    grain = std::max<size_t>(grain, 1);
    const size_t threads = std::min<size_t>(ParallelThreadCount(), kMaxPoolThreads);
    // A few bands per thread, so a thread that lost its core to another process is caught up.
    const size_t bands = std::min((count - 1) / grain + 1, threads * 4);
    if (threads <= 1 || bands <= 1 || t_inBand || g_state.load() != State::Live) {
        band(context, 0, count);
        return;
    }
    Pool& pool = ThePool();
    pool.Ensure(threads - 1);
    Slot* slot = pool.Take();
    if (!slot) {
        band(context, 0, count);
        return;
    }
    pool.Run(*slot, count, bands, std::min(threads - 1, bands - 1), band, context);
}

} // namespace lw
