// The fixed start of an operation and the pool under load. Every round is timed alone; the
// counters are the p50 and p90 of the rounds (at least 25), in ms. The last argument "busy" 1 loads
// the machine: the benchmark starts as many busy processes at nice 0 as there are processors and
// ends them after the benchmark (the load of other programs comes on top; see "load_average").
//
// EmptyParallelFor (threads, busy): a ParallelFor of 64 empty bands ("p50_ms", "p90_ms"), and
// the same on the pool's former form, kept here ("old_p50_ms", "old_p90_ms": one job list under one
// lock, the caller waiting until every pool thread that joined its job has left it).
// FilterOnce (threads, busy): the filter page's Once of the 3 x 3 median on a 2048 x 2048 16-bit
// plane, against the median's kernel called on this thread ("kernel_*") and the kernel run on a
// thread made for the run and joined, the worker's former start ("new_thread_*"). "x_kernel_p90":
// Once's p90 over the kernel's; "start_ms": Once's p50 less the kernel's.
// PointOpOnce (threads, busy): the engine's run of a copy of a 2048 x 2048 word plane into a byte
// document, against the same conversion done here with a ParallelFor ("kernel_*").
// StackCopy (threads, busy): the engine's copy of 64 word planes into bytes, "plane_ms" a plane
// (p50 of the rounds / 64), so that 1, 4 and 8 threads compare.
// PlaneRender (threads, busy): the multi-channel scheme's render of a 512 x 512 three-channel plane
// into a 32-bit bitmap at the thread count, against the same render forced to one thread in the
// same round ("one_*"); "x_one_p90" the first's p90 over the second's (aim: at most 1, no plane
// slower on N threads than on one).
// Each checks its result once before timing.

#include "BenchTiming.h"
#include "DocBlock.h"
#include "FilterClasses.h"
#include "FilterKernels.h"
#include "FilterWorker.h"
#include "LumwiseDoc.h"
#include "PPOp.h"
#include "PpOpCompilation.h"
#include "SchemeRenderBench.h"

#include "com/objbase.h"
#include "mfc/winuser.h"
#include "win32/kernel.h"
#include "win32/message.h"
#include "win32/thread.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace benchtiming;

constexpr int kSide = 2048;
constexpr size_t kLeastRounds = 25;

double Ms(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

void ReportRounds(benchmark::State& state, const std::string& prefix, const std::vector<double>& rounds)
{
    state.counters[prefix + "p50_ms"] = Percentile(rounds, 0.5);
    state.counters[prefix + "p90_ms"] = Percentile(rounds, 0.9);
}

// The pool as it was: callers list their job and take bands; pool threads join listed jobs under
// the pool's lock; the caller waits under the lock until no pool thread is inside its job.
class OldPool
{
  public:
    explicit OldPool(size_t threads)
    {
        for (size_t k = 0; k < threads; ++k)
            m_threads.emplace_back([this] { Work(); });
    }
    ~OldPool()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    template <class F> void For(size_t count, size_t threads, F&& body)
    {
        Job job;
        job.count = count;
        job.bands = std::min(count, threads * 4);
        job.helpersAllowed = std::min(threads - 1, job.bands - 1);
        job.body = [&](size_t b, size_t e) { body(b, e); };
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_jobs.push_back(&job);
            job.listed = true;
        }
        if (job.helpersAllowed == 1)
            m_work.notify_one();
        else
            m_work.notify_all();
        Take(job);
        std::unique_lock<std::mutex> g(m_lock);
        Unlist(job);
        m_left.wait(g, [&] { return job.inside == 0; });
    }

  private:
    struct Job {
        std::function<void(size_t, size_t)> body;
        size_t count = 0, bands = 0;
        std::atomic<size_t> next{0};
        size_t helpersAllowed = 0, helpers = 0, inside = 0;
        bool listed = false;
    };
    static void Take(Job& job)
    {
        for (;;) {
            const size_t b = job.next.fetch_add(1, std::memory_order_relaxed);
            if (b >= job.bands)
                break;
            job.body(job.count * b / job.bands, job.count * (b + 1) / job.bands);
        }
    }
    void Unlist(Job& job)
    {
        if (job.listed) {
            m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), &job));
            job.listed = false;
        }
    }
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
            Take(*job);
            g.lock();
            if (--job->inside == 0)
                m_left.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_work, m_left;
    std::vector<Job*> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

void EmptyParallelFor(benchmark::State& state)
{
    const unsigned threads = state.range(0) != 0 ? unsigned(state.range(0)) : lw::ProcessorsAllowed();
    lw::ScopedParallelThreadCount force(threads);
    OldPool old(threads - 1);
    std::atomic<size_t> seen{0};
    auto empty = [&](size_t b, size_t e) { benchmark::DoNotOptimize(b + e); };
    // The result once: every index visited.
    lw::ParallelFor(1000, [&](size_t b, size_t e) { seen += e - b; });
    old.For(1000, threads, [&](size_t b, size_t e) { seen += e - b; });
    if (seen.load() != 2000) {
        state.SkipWithError("bands missed");
        return;
    }
    BusyLoad load(BusyProcessesFor(state.range(1)));
    std::vector<double> ours, former;
    // The two forms in turn, each first every other round.
    bool newFirst = true;
    auto round = [&] {
        auto ourCall = [&] {
            const Clock::time_point t0 = Clock::now();
            lw::ParallelFor(64, empty);
            ours.push_back(Ms(t0, Clock::now()));
        };
        auto formerCall = [&] {
            const Clock::time_point t0 = Clock::now();
            old.For(64, threads, empty);
            former.push_back(Ms(t0, Clock::now()));
        };
        newFirst = !newFirst;
        if (newFirst) {
            ourCall();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            formerCall();
        } else {
            formerCall();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            ourCall();
        }
        // Apart, as calls of separate operations are.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return ours.back();
    };
    for (auto _ : state)
        state.SetIterationTime(round() / 1e3);
    ReportRounds(state, "", ours);
    ReportRounds(state, "old_", former);
    ReportLoad(state, load);
}

CLumwiseDoc* MakePlane(int type, int planes = 1)
{
    auto* doc = new CLumwiseDoc;
    doc->m_bAutoDelete = FALSE;
    int sizes[6] = {-1, 1, kSide, kSide, planes, 1};
    doc->Resize(type, planes > 1 ? 5 : 4, sizes, nullptr, 0, nullptr, 0);
    return doc;
}

struct Block {
    lw::CDocBlock block;
    explicit Block(CLumwiseDoc* doc, bool write = false) : block(doc->m_pDataHolder, nullptr, nullptr, write)
    {
    }
};

void Randomize(CLumwiseDoc* doc, unsigned seed)
{
    Block b(doc, true);
    std::mt19937 random(seed);
    auto* p = reinterpret_cast<uint16_t*>(b.block.Data());
    const size_t n = size_t(doc->m_aSize[2]) * doc->m_aSize[3] * std::max(1, doc->m_aSize[4]);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint16_t>(random() >> 16);
}

// The notices a run posted to this thread, handled between rounds as a GUI thread would.
void Drain()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
}

struct Documents {
    std::string folder;
    Documents()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        ::CoInitialize(nullptr);
        RegisterPpOps();
    }
};

Documents& TheDocuments()
{
    static Documents d;
    return d;
}

struct KernelRun {
    CFilterWorker* host;
    static DWORD WINAPI Start(LPVOID self)
    {
        static_cast<KernelRun*>(self)->Run();
        return 0;
    }
    void Run() { MedianTable()(ptWord, ptWord, host, host->GetSource(), host->GetDestination(), 3, 3); }
};

void FilterOnce(benchmark::State& state)
{
    TheDocuments();
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    CLumwiseDoc* src = MakePlane(ptWord);
    CLumwiseDoc* dst = MakePlane(ptWord);
    CLumwiseDoc* want = MakePlane(ptWord);
    Randomize(src, 5);
    CFilterWorker page;
    page.SetDocuments(src, dst);
    CMedian median;
    page.SetFilter(&median);
    page.m_dSizeX = page.m_dSizeY = 3;
    CFilterWorker direct;
    direct.SetDocuments(src, want);
    KernelRun kernel{&direct};
    page.OnOnce();
    kernel.Run();
    Drain();
    {
        Block a(dst), b(want);
        if (std::memcmp(a.block.Data(), b.block.Data(), size_t(kSide) * kSide * 2) != 0) {
            state.SkipWithError("Once's plane differs from the kernel's");
            return;
        }
    }
    BusyLoad load(BusyProcessesFor(state.range(1)));
    std::vector<double> once, alone, fresh;
    auto round = [&] {
        const Clock::time_point t0 = Clock::now();
        page.OnOnce();
        const Clock::time_point t1 = Clock::now();
        Drain();
        const Clock::time_point t2 = Clock::now();
        kernel.Run();
        const Clock::time_point t3 = Clock::now();
        HANDLE thread = ::CreateThread(nullptr, 0, &KernelRun::Start, &kernel, 0, nullptr);
        ::WaitForSingleObject(thread, INFINITE);
        const Clock::time_point t4 = Clock::now();
        ::CloseHandle(thread);
        once.push_back(Ms(t0, t1));
        alone.push_back(Ms(t2, t3));
        fresh.push_back(Ms(t3, t4));
        return Ms(t0, t1);
    };
    for (auto _ : state)
        state.SetIterationTime(round() / 1e3);
    while (once.size() < kLeastRounds)
        round();
    ReportRounds(state, "", once);
    ReportRounds(state, "kernel_", alone);
    ReportRounds(state, "new_thread_", fresh);
    state.counters["start_ms"] = Percentile(once, 0.5) - Percentile(alone, 0.5);
    state.counters["x_kernel_p90"] = Percentile(once, 0.9) / Percentile(alone, 0.9);
    ReportLoad(state, load);
    page.StopThread();
    delete want;
    delete dst;
    delete src;
}

void RunOnce(CPpOpCompilation* pc)
{
    pc->m_bOnce = 1;
    pc->StartThread(1);
    pc->WaitStopped(INFINITE);
    pc->StopThread(1);
}

// The conversion the engine's copy makes (word to byte keeps the low bits), here.
void CopyHere(CLumwiseDoc* src, CLumwiseDoc* dst, size_t planes)
{
    Block s(src), d(dst, true);
    const auto* from = reinterpret_cast<const uint16_t*>(s.block.Data());
    auto* to = reinterpret_cast<uint8_t*>(d.block.Data());
    lw::ParallelFor(planes * kSide, [&](size_t b, size_t e) {
        const uint16_t* __restrict in = from + b * kSide;
        uint8_t* __restrict out = to + b * kSide;
        for (size_t i = 0, n = (e - b) * kSide; i < n; ++i)
            out[i] = static_cast<uint8_t>(in[i]);
    });
}

bool CopyIsRight(CLumwiseDoc* src, CLumwiseDoc* dst, size_t planes)
{
    Block s(src), d(dst);
    const auto* from = reinterpret_cast<const uint16_t*>(s.block.Data());
    const auto* to = reinterpret_cast<const uint8_t*>(d.block.Data());
    for (size_t i = 0; i < planes * kSide * kSide; i += 997)
        if (to[i] != static_cast<uint8_t>(from[i]))
            return false;
    return true;
}

void PointOp(benchmark::State& state, int planes)
{
    TheDocuments();
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    CLumwiseDoc* src = MakePlane(ptWord, planes);
    CLumwiseDoc* dst = MakePlane(ptByte, planes);
    CLumwiseDoc* here = MakePlane(ptByte, planes);
    Randomize(src, 9);
    CPpOpCompilation* pc = CreatePpOp("copy", dst, src, 0, nullptr, 0);
    pc->m_nPriority = 0;
    pc->m_bAutoBestFit = 0;
    RunOnce(pc);
    Drain();
    if (!CopyIsRight(src, dst, size_t(planes))) {
        state.SkipWithError("the engine's copy differs");
        return;
    }
    BusyLoad load(BusyProcessesFor(state.range(1)));
    std::vector<double> run, alone;
    auto round = [&] {
        const Clock::time_point t0 = Clock::now();
        RunOnce(pc);
        const Clock::time_point t1 = Clock::now();
        Drain();
        const Clock::time_point t2 = Clock::now();
        CopyHere(src, here, size_t(planes));
        const Clock::time_point t3 = Clock::now();
        run.push_back(Ms(t0, t1));
        alone.push_back(Ms(t2, t3));
        return Ms(t0, t1);
    };
    for (auto _ : state)
        state.SetIterationTime(round() / 1e3);
    while (run.size() < kLeastRounds)
        round();
    ReportRounds(state, "", run);
    ReportRounds(state, "kernel_", alone);
    if (planes > 1)
        state.counters["plane_ms"] = Percentile(run, 0.5) / planes;
    else
        state.counters["start_ms"] = Percentile(run, 0.5) - Percentile(alone, 0.5);
    ReportLoad(state, load);
    delete pc;
    delete here;
    delete dst;
    delete src;
}

void PointOpOnce(benchmark::State& state)
{
    PointOp(state, 1);
}

void StackCopy(benchmark::State& state)
{
    PointOp(state, 64);
}

void PlaneRender(benchmark::State& state)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        constexpr LONG kRenderSide = 512;
        lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
        schemebench::Image image(4);
        image.args.bmiBitsSize[2] = image.args.bmiBitsSize[3] = kRenderSide;
        image.args.dataSize[2] = image.args.dataSize[3] = kRenderSide;
        CComPtr<IColorScheme> scheme = schemebench::MultiScheme();
        // The result once: the same picture on every thread count.
        std::vector<unsigned char> one;
        {
            lw::ScopedParallelThreadCount single(1);
            scheme->AddToBitmap(&image.args);
            one = image.dib;
        }
        std::fill(image.dib.begin(), image.dib.end(), 0);
        if (FAILED(scheme->AddToBitmap(&image.args)) || image.dib != one) {
            state.SkipWithError("the render differs between thread counts");
            return;
        }
        BusyLoad load(BusyProcessesFor(state.range(1)));
        std::vector<double> many, single;
        bool manyFirst = true;
        auto round = [&] {
            auto atCount = [&] {
                const Clock::time_point t0 = Clock::now();
                scheme->AddToBitmap(&image.args);
                many.push_back(Ms(t0, Clock::now()));
            };
            auto onOne = [&] {
                lw::ScopedParallelThreadCount single1(1);
                const Clock::time_point t0 = Clock::now();
                scheme->AddToBitmap(&image.args);
                single.push_back(Ms(t0, Clock::now()));
            };
            manyFirst = !manyFirst;
            if (manyFirst) {
                atCount();
                onOne();
            } else {
                onOne();
                atCount();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            return many.back();
        };
        for (auto _ : state)
            state.SetIterationTime(round() / 1e3);
        while (many.size() < kLeastRounds)
            round();
        ReportRounds(state, "", many);
        ReportRounds(state, "one_", single);
        state.counters["x_one_p90"] = Percentile(many, 0.9) / Percentile(single, 0.9);
        ReportLoad(state, load);
    }
    ::CoUninitialize();
}

// Rounds of a fixed count: the percentiles need them, and a loaded round may take many times a
// quiet one.
void ThreadsQuietLoaded(benchmark::internal::Benchmark* b, int rounds)
{
    ThreadsAndLoad(b);
    b->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(EmptyParallelFor)->Apply([](benchmark::internal::Benchmark* b) { ThreadsQuietLoaded(b, 400); });
BENCHMARK(FilterOnce)->Apply([](benchmark::internal::Benchmark* b) { ThreadsQuietLoaded(b, 60); });
BENCHMARK(PointOpOnce)->Apply([](benchmark::internal::Benchmark* b) { ThreadsQuietLoaded(b, 60); });
BENCHMARK(StackCopy)->Apply([](benchmark::internal::Benchmark* b) { ThreadsQuietLoaded(b, 25); });
BENCHMARK(PlaneRender)->Apply([](benchmark::internal::Benchmark* b) { ThreadsQuietLoaded(b, 400); });
