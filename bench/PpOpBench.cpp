// The point-operation engine over 2048 x 2048 two-channel 16-bit documents, against a baseline
// measured in the same run: a one-thread memcpy into the destination document's pixels of as many
// bytes as the run writes there, read from the documents the run reads.
//
// PpOpAdd: one once-run of "add" of two word documents into a float destination (reads 2 x 16 MiB,
// writes 32 MiB); baseline: the two sources copied into the destination (reads 32, writes 32 MiB).
// PpOpAccumulate20: twenty once-runs of "Accumulate" of a word frame into a float destination
// (each reads 16 + 32 MiB and writes 32 MiB); baseline: twenty times the source copied into the
// destination's first half and that half into its second (reads 32, writes 32 MiB each).
// The documents keep their pixels in their temporary data files, as documents do. Each checks its
// result once before timing. Argument of both: the threads a band's lines may share (0: all cores,
// else the pool forced to that count). Counters: "baseline_ms" the median baseline, "median_ms" the median
// run, "x_baseline" their ratio. Aim: within 3x.

#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "PPOp.h"
#include "PixelWalk.h"
#include "PpKernels.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"
#include "RatioPage.h"

#include "PeerBench.h"

#include "com/objbase.h"
#include "mfc/winuser.h"
#include "win32/message.h"
#include "win32/threadpool.h"
#include "win32/vectorlevel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSide = 2048;
using Clock = std::chrono::steady_clock;

struct Setup {
    std::string folder;
    Setup()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        ::CoInitialize(nullptr);
        RegisterPpOps();
    }
    ~Setup()
    {
        DeletePpOps();
        ::rmdir(folder.c_str());
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

CLumwiseDoc* MakeDoc(int type, int channels = 2)
{
    auto* doc = new CLumwiseDoc;
    doc->m_bAutoDelete = FALSE;
    int sizes[6] = {-1, channels, kSide, kSide, 1, 1};
    doc->Resize(type, 4, sizes, nullptr, 0, nullptr, 0);
    return doc;
}

// The whole plane as one block.
struct Plane {
    lw::CDocBlock block;
    explicit Plane(CLumwiseDoc* doc, bool write = false) : block(doc->m_pDataHolder, nullptr, nullptr, write)
    {
    }
    template <class T> T* Data() { return reinterpret_cast<T*>(block.Data()); }
};

void Fill(CLumwiseDoc* doc, unsigned seed, int channels = 2)
{
    Plane p(doc, true);
    uint16_t* d = p.Data<uint16_t>();
    for (size_t i = 0; i < size_t(channels) * kSide * kSide; ++i)
        d[i] = static_cast<uint16_t>((i * 2654435761u + seed) >> 20);
}

void RunOnce(CPpOpCompilation* pc)
{
    pc->m_bOnce = 1;
    pc->StartThread(1);
    pc->WaitStopped(INFINITE);
    pc->StopThread(1);
}

// The notices the runs posted to this thread (the documents' hidden windows), handled as a GUI
// thread would between runs; untimed, as the views' painting would be.
void Drain()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F> double TimeMs(F&& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Report(benchmark::State& state, const std::vector<double>& runs, double baseline)
{
    const double median = Median(runs);
    state.counters["baseline_ms"] = baseline;
    state.counters["median_ms"] = median;
    state.counters["x_baseline"] = median / baseline;
    state.counters["load_average"] = benchtiming::LoadAverage();
}

void PpOpAdd(benchmark::State& state)
{
    TheSetup();
    const lw::ScopedParallelThreadCount threads(static_cast<unsigned>(state.range(0)));
    CLumwiseDoc* a = MakeDoc(ptWord);
    CLumwiseDoc* b = MakeDoc(ptWord);
    CLumwiseDoc* dst = MakeDoc(ptFloat);
    Fill(a, 1);
    Fill(b, 2);
    CPpOpCompilation* pc = CreatePpOp("add", dst, a, 0, b, 0);
    pc->m_nPriority = 0;
    pc->m_bAutoBestFit = 0;
    RunOnce(pc);
    Drain();
    {
        Plane pa(a), pb(b), pd(dst);
        const size_t n = size_t(2) * kSide * kSide;
        for (size_t i = 0; i < n; i += 4099) {
            if (pd.Data<float>()[i] != float(pa.Data<uint16_t>()[i]) + float(pb.Data<uint16_t>()[i])) {
                state.SkipWithError("wrong sum");
                return;
            }
        }
    }
    const size_t half = size_t(2) * kSide * kSide * sizeof(uint16_t);
    std::vector<double> baselines;
    for (int i = 0; i < 9; ++i) {
        Plane pa(a), pb(b), pd(dst, true);
        baselines.push_back(TimeMs([&] {
            std::memcpy(pd.block.Data(), pa.block.Data(), half);
            std::memcpy(pd.block.Data() + half, pb.block.Data(), half);
            benchmark::DoNotOptimize(pd.block.Data());
        }));
    }
    std::vector<double> runs;
    Drain();
    for (auto _ : state) {
        const double ms = TimeMs([&] { RunOnce(pc); });
        state.SetIterationTime(ms / 1000);
        runs.push_back(ms);
        Drain();
    }
    Report(state, runs, Median(baselines));
    delete pc;
    delete dst;
    delete b;
    delete a;
}

// The ratio of two one-channel 16-bit planes into a float one as the user runs it: one once-run of
// "divide" (a zero divisor gives the float maximum), against the peer's divide into floats (a zero
// divisor gives 0) at the same thread count, in the same run. Arguments: threads (0: all cores) and
// form (1 as built, 0 the double rule's loop). Checked once at every 4099th sample against the
// double quotient rounded to float. Aim: at most the peer's time.
void PpOpDivide(benchmark::State& state)
{
    TheSetup();
    const lw::ScopedParallelThreadCount threads(static_cast<unsigned>(state.range(0)));
    const bool form = PpAllowWorkTypeDivision(state.range(1) != 0);
    CLumwiseDoc* a = MakeDoc(ptWord, 1);
    CLumwiseDoc* b = MakeDoc(ptWord, 1);
    CLumwiseDoc* dst = MakeDoc(ptFloat, 1);
    Fill(a, 1, 1);
    Fill(b, 2, 1);
    {
        Plane pb(b, true);
        for (size_t i = 0; i < size_t(kSide) * kSide; i += 1000)
            pb.Data<uint16_t>()[i] = 0;
    }
    CPpOpCompilation* pc = CreatePpOp("divide", dst, a, 0, b, 0);
    pc->m_nPriority = 0;
    pc->m_bAutoBestFit = 0;
    RunOnce(pc);
    Drain();
    bool right = true;
    {
        Plane pa(a), pb(b), pd(dst);
        for (size_t i = 0; i < size_t(kSide) * kSide && right; i += 4099) {
            const double n = pa.Data<uint16_t>()[i], d = pb.Data<uint16_t>()[i];
            right = pd.Data<float>()[i] == (d == 0 ? FLT_MAX : static_cast<float>(n / d));
        }
    }
    std::vector<double> runs;
    if (right)
        for (auto _ : state) {
            const double ms = TimeMs([&] { RunOnce(pc); });
            state.SetIterationTime(ms / 1000);
            runs.push_back(ms);
            Drain();
        }
    PpAllowWorkTypeDivision(form);
    double peer = 0;
#ifdef QZ_BENCH_OPENCV
    if (right) {
        Plane pa(a), pb(b);
        const cv::Mat ma(kSide, kSide, CV_16UC1, pa.block.Data(), size_t(pa.block.Step(3)));
        const cv::Mat mb(kSide, kSide, CV_16UC1, pb.block.Data(), size_t(pb.block.Step(3)));
        cv::Mat mo(kSide, kSide, CV_32FC1);
        peer = benchpeer::PeerSeconds([&] { cv::divide(ma, mb, mo, 1, CV_32F); }) * 1e3;
    }
#endif
    delete pc;
    delete dst;
    delete b;
    delete a;
    if (!right) {
        state.SkipWithError("wrong quotient");
        return;
    }
    const double ours = Median(runs);
    state.counters["threads"] = double(lw::ParallelThreadCount());
    state.counters["median_ms"] = ours;
    benchpeer::ReportPeer(state, "divide u16 / u16 into float (engine run)", ours / 1e3, peer / 1e3);
}

void PpOpAccumulate20(benchmark::State& state)
{
    TheSetup();
    const lw::ScopedParallelThreadCount threads(static_cast<unsigned>(state.range(0)));
    CLumwiseDoc* src = MakeDoc(ptWord);
    CLumwiseDoc* dst = MakeDoc(ptFloat);
    Fill(src, 3);
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bQualityDropStop = 0;
    CPpOpCompilation* pc = CreatePpOp("Accumulate", dst, src, 0, nullptr, 0, &quality);
    pc->m_nPriority = 0;
    pc->m_bAutoBestFit = 0;
    for (int f = 0; f < 20; ++f) {
        RunOnce(pc);
        Drain();
    }
    {
        Plane ps(src), pd(dst);
        for (size_t i = 0; i < size_t(2) * kSide * kSide; i += 4099) {
            if (pd.Data<float>()[i] != 20.0f * float(ps.Data<uint16_t>()[i])) {
                state.SkipWithError("wrong sum");
                return;
            }
        }
    }
    const size_t srcBytes = size_t(2) * kSide * kSide * sizeof(uint16_t);
    std::vector<double> baselines;
    for (int i = 0; i < 5; ++i) {
        Plane ps(src), pd(dst, true);
        baselines.push_back(TimeMs([&] {
            for (int f = 0; f < 20; ++f) {
                std::memcpy(pd.block.Data(), ps.block.Data(), srcBytes);
                std::memcpy(pd.block.Data() + srcBytes, pd.block.Data(), srcBytes);
                benchmark::DoNotOptimize(pd.block.Data());
            }
        }));
    }
    std::vector<double> runs;
    for (auto _ : state) {
        double ms = 0;
        for (int f = 0; f < 20; ++f) {
            ms += TimeMs([&] { RunOnce(pc); });
            Drain();
        }
        state.SetIterationTime(ms / 1000);
        runs.push_back(ms);
    }
    Report(state, runs, Median(baselines));
    delete pc;
    delete dst;
    delete src;
}

// One-plane point operations as the user runs them: one once-run of the engine over one-channel
// 2048 x 2048 word documents (one plane, or a stack of 64) into a float destination, against the
// peer's same operation at the same thread count into the same destination, made before the
// timing (OpenCV: convertTo, add, subtract, multiply, divide into CV_32F, accumulate), plane by
// plane over the same stores, in the same run. Arguments: the operation (0 copy, 1 add, 2
// subtract, 3 multiply, 4 divide, 5 accumulate), the planes (1, 64), threads (1, 4, 0: all) and
// busy (1: as many busy processes as processors beside). Checked once at every 4099th sample
// against the rule computed here (a zero divisor gives the float maximum; the peer's 0 is not
// compared). Aim: at most the peer's time.
const char* const kPointOps[] = {"copy", "add", "subtract", "multiply", "divide", "Accumulate"};

// Plane z of a document as one block.
struct ZPlane {
    lw::CDocBlock block;
    ZPlane(CLumwiseDoc* doc, int z, bool write) : block(doc->m_pDataHolder, First(z), One(), write) {}
    static const int64_t* First(int z)
    {
        thread_local int64_t first[7];
        std::fill(std::begin(first), std::end(first), 0);
        first[4] = z;
        return first;
    }
    static const int64_t* One()
    {
        static const int64_t count[7] = {0, 1, kSide, kSide, 1, 1, 1};
        return count;
    }
    template <class T> T* Data() { return reinterpret_cast<T*>(block.Data()); }
};

float PointOpRule(int op, uint16_t a, uint16_t b, float old)
{
    switch (op) {
    case 0:
        return float(a);
    case 1:
        return float(a) + float(b);
    case 2:
        return float(a) - float(b);
    case 3:
        return float(double(a) * double(b));
    case 4:
        return b == 0 ? FLT_MAX : float(double(a) / double(b));
    default:
        return old + float(a);
    }
}

void PointOps(benchmark::State& state)
{
    TheSetup();
    const int op = int(state.range(0));
    const int planes = int(state.range(1));
    const lw::ScopedParallelThreadCount threads(static_cast<unsigned>(state.range(2)));
    benchtiming::BusyLoad load(benchtiming::BusyProcessesFor(state.range(3)));
    auto make = [&](int type) {
        auto* doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {-1, 1, kSide, kSide, planes, 1};
        doc->Resize(type, planes > 1 ? 5 : 4, sizes, nullptr, 0, nullptr, 0);
        return doc;
    };
    CLumwiseDoc* a = make(ptWord);
    CLumwiseDoc* b = make(ptWord);
    CLumwiseDoc* dst = make(ptFloat);
    const size_t plane = size_t(kSide) * kSide;
    for (int z = 0; z < planes; ++z) {
        ZPlane pa(a, z, true), pb(b, z, true);
        if (!pa.block.Data() || !pb.block.Data()) {
            state.SkipWithError("no store");
            return;
        }
        for (size_t i = 0; i < plane; ++i) {
            const size_t k = size_t(z) * plane + i;
            pa.Data<uint16_t>()[i] = static_cast<uint16_t>((k * 2654435761u + 1) >> 20);
            pb.Data<uint16_t>()[i] = static_cast<uint16_t>((k * 40503u + 7) >> 4);
        }
    }
    CPpQuality quality;
    quality.m_bEnableCount = 0;
    quality.m_bQualityDropStop = 0;
    const bool accumulate = op == 5;
    CPpOpCompilation* pc = accumulate ? CreatePpOp(kPointOps[op], dst, a, 0, nullptr, 0, &quality)
                                      : CreatePpOp(kPointOps[op], dst, a, 0, b, 0);
    if (!pc) {
        state.SkipWithError("no such operation");
        return;
    }
    pc->m_nPriority = 0;
    pc->m_bAutoBestFit = 0;
    RunOnce(pc);
    Drain();
    bool right = true;
    for (int z = 0; z < planes && right; z += 9) {
        ZPlane pa(a, z, false), pb(b, z, false), pd(dst, z, false);
        for (size_t i = 0; i < plane && right; i += 4099)
            right = pd.Data<float>()[i] == PointOpRule(op, pa.Data<uint16_t>()[i], pb.Data<uint16_t>()[i], 0);
    }
    if (!right) {
        state.SkipWithError("the result differs from the rule");
        return;
    }
    std::vector<double> runs;
    double cpu = 0;
    for (auto _ : state) {
        const double cpu0 = benchpeer::ProcessCpuSeconds();
        const double ms = TimeMs([&] { RunOnce(pc); });
        cpu += benchpeer::ProcessCpuSeconds() - cpu0;
        state.SetIterationTime(ms / 1000);
        runs.push_back(ms);
        Drain();
    }
    cpu /= double(std::max<size_t>(1, runs.size()));
    double peer = 0, peerCpu = 0;
#ifdef QZ_BENCH_OPENCV
    {
        std::vector<std::unique_ptr<ZPlane>> held;
        std::vector<cv::Mat> ma, mb, md;
        for (int z = 0; z < planes; ++z) {
            ZPlane* pa = held.emplace_back(std::make_unique<ZPlane>(a, z, false)).get();
            ZPlane* pb = held.emplace_back(std::make_unique<ZPlane>(b, z, false)).get();
            ZPlane* pd = held.emplace_back(std::make_unique<ZPlane>(dst, z, true)).get();
            ma.emplace_back(kSide, kSide, CV_16UC1, pa->block.Data(), size_t(pa->block.Step(3)));
            mb.emplace_back(kSide, kSide, CV_16UC1, pb->block.Data(), size_t(pb->block.Step(3)));
            md.emplace_back(kSide, kSide, CV_32FC1, pd->block.Data(), size_t(pd->block.Step(3)));
        }
        auto run = [&] {
            for (int z = 0; z < planes; ++z) {
                switch (op) {
                case 0:
                    ma[z].convertTo(md[z], CV_32F);
                    break;
                case 1:
                    cv::add(ma[z], mb[z], md[z], cv::noArray(), CV_32F);
                    break;
                case 2:
                    cv::subtract(ma[z], mb[z], md[z], cv::noArray(), CV_32F);
                    break;
                case 3:
                    cv::multiply(ma[z], mb[z], md[z], 1, CV_32F);
                    break;
                case 4:
                    cv::divide(ma[z], mb[z], md[z], 1, CV_32F);
                    break;
                default:
                    cv::accumulate(ma[z], md[z]);
                    break;
                }
            }
        };
        if (!accumulate) {
            run();
            for (int z = 0; z < planes && right; z += 9)
                for (size_t i = 0; i < plane && right; i += 4099) {
                    const uint16_t x = ma[z].ptr<uint16_t>()[i], y = mb[z].ptr<uint16_t>()[i];
                    right = (op == 4 && y == 0) || md[z].ptr<float>()[i] == PointOpRule(op, x, y, 0);
                }
        }
        if (right) {
            const benchpeer::PeerTimes times = benchpeer::PeerTimesOf(run);
            peer = times.wall * 1e3;
            peerCpu = times.cpu;
        }
    }
#endif
    delete pc;
    delete dst;
    delete b;
    delete a;
    if (!right) {
        state.SkipWithError("the peer's result differs from the rule");
        return;
    }
    const double ours = Median(runs);
    state.counters["median_ms"] = ours;
    state.counters["plane_ms"] = ours / planes;
    benchtiming::ReportLoad(state, load);
    benchpeer::ReportPeer(state,
                          std::string(kPointOps[op]) + " u16 into float, " + std::to_string(planes) +
                              (planes == 1 ? " plane (engine run)" : " planes (engine run)"),
                          ours / 1e3, peer / 1e3);
    benchpeer::ReportPeerCpu(state, cpu, peerCpu);
}

// The ratio page's Once as the user runs it: channel 1 over channel 0 of a two-channel 2048 x 2048
// word document (the channels interleaved, as the store keeps them) into a float document, the
// page's defaults (dark denominators, below 4, masked to 0), against the peer's divide of the two
// planes into floats made before the timing (cv::divide into CV_32F) at the same thread count, in
// the same run. Arguments: threads (1, 4, 0: all) and busy (1: as many busy processes as
// processors beside). Checked once at every 4099th pixel against the rule computed here.
// Aim: at most 1.2 x the peer's time.
void RatioOnce(benchmark::State& state)
{
    TheSetup();
    const lw::ScopedParallelThreadCount threads(static_cast<unsigned>(state.range(0)));
    benchtiming::BusyLoad load(benchtiming::BusyProcessesFor(state.range(1)));
    CLumwiseDoc* src = MakeDoc(ptWord, 2);
    CLumwiseDoc* dst = MakeDoc(ptFloat, 1);
    Fill(src, 5, 2);
    const size_t plane = size_t(kSide) * kSide;
    std::vector<uint16_t> den(plane), num(plane);
    {
        Plane p(src);
        const uint16_t* d = p.Data<uint16_t>();
        const int64_t stepC = p.block.Step(1) / 2, stepX = p.block.Step(2) / 2, stepY = p.block.Step(3) / 2;
        for (size_t i = 0; i < plane; ++i) {
            const int64_t at = int64_t(i / kSide) * stepY + int64_t(i % kSide) * stepX;
            den[i] = d[at];
            num[i] = d[at + stepC];
        }
    }
    CPpRatio op(0);
    auto* page = new CRatioPage(&op, 184, src);
    page->m_dst.Attach(dst);
    page->m_bAutoBestFit = 0;
    page->OnButtonOnce();
    Drain();
    bool right = true;
    {
        Plane pd(dst);
        const float t = float(page->m_dMaskValue.load());
        for (size_t i = 0; i < plane && right; i += 4099) {
            const float expected = page->m_bMask.load() && den[i] < t ? 0.0f
                                   : den[i] == 0                      ? FLT_MAX
                                                 : float(double(num[i]) / double(den[i]));
            right = pd.Data<float>()[i] == expected;
        }
    }
    std::vector<double> runs;
    double cpu = 0;
    if (right)
        for (auto _ : state) {
            const double cpu0 = benchpeer::ProcessCpuSeconds();
            const double ms = TimeMs([&] { page->OnButtonOnce(); });
            cpu += benchpeer::ProcessCpuSeconds() - cpu0;
            state.SetIterationTime(ms / 1000);
            runs.push_back(ms);
            Drain();
        }
    cpu /= double(std::max<size_t>(1, runs.size()));
    page->StopThread(1);
    page->m_dst.Detach();
    page->m_src1.Detach();
    delete page;
    double peer = 0, peerCpu = 0;
#ifdef QZ_BENCH_OPENCV
    {
        const cv::Mat mn(kSide, kSide, CV_16UC1, num.data()), md(kSide, kSide, CV_16UC1, den.data());
        cv::Mat mo(kSide, kSide, CV_32FC1);
        const benchpeer::PeerTimes times = benchpeer::PeerTimesOf([&] { cv::divide(mn, md, mo, 1, CV_32F); });
        peer = times.wall * 1e3;
        peerCpu = times.cpu;
    }
#endif
    delete dst;
    delete src;
    if (!right) {
        state.SkipWithError("wrong quotient");
        return;
    }
    const double ours = Median(runs);
    state.counters["median_ms"] = ours;
    benchtiming::ReportLoad(state, load);
    benchpeer::ReportPeer(state, "the ratio page's Once of two interleaved u16 channels", ours / 1e3,
                          peer / 1e3, 1.2);
    benchpeer::ReportPeerCpu(state, cpu, peerCpu);
}

// The accumulate distance of one piece of a float line (1024 elements in the first-level cache)
// alone; argument: 1 lets the kernel take its AVX-512 form, 0 keeps the other. Counter "ns_element".
void PpOpDistance(benchmark::State& state)
{
    TheSetup();
    const bool before = PpAllowVectorPath(state.range(0) != 0);
    constexpr int n = 1024;
    CPpOpCompilation pc(nullptr, nullptr);
    CPpQuality quality;
    pc.m_nChannels = 2;
    pc.m_nX = n / 2;
    pc.m_nFrame = 7;
    pc.m_aLine.SetSize(n);
    std::vector<float> old(n);
    float* line = pc.WorkLine<float>();
    for (int i = 0; i < n; ++i) {
        old[i] = static_cast<float>(7 * ((i * 2654435761u) >> 20));
        line[i] = old[i] * 8.0f / 7.0f + static_cast<float>(i % 5);
    }
    pc.m_pLine2 = reinterpret_cast<BYTE*>(old.data());
    pc.m_nStepC2 = sizeof(float);
    pc.m_nStepX2 = 2 * sizeof(float);
    pc.m_pQuality = &quality;
    const PpKernel measure = PpKernelAt(AccumulateDistanceFuncTable, ptFloat, ptFloat);
    for (auto _ : state) {
        measure(&pc);
        benchmark::DoNotOptimize(quality.m_dDistanceSum);
    }
    state.counters["ns_element"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    PpAllowVectorPath(before);
}

} // namespace

// The add's lines alone: two 2048 x 2048 one-channel word planes added into a word plane (u16 +
// u16 into u16, saturating), rows in bands on the pool, through the operation's own line step
// (the sum straight from the sources into the destination) or through the three line kernels
// (Load, Add and UnLoad, the working line between them); against a copy of the bytes written made
// with the same threads and against the peer's saturating add (OpenCV's add) at the same thread
// count. Arguments: threads (0: all cores), the vector level (1: as the processor allows, 0: the
// plain loops) and the form (1: the operation's step, 0: the three kernels). Aim: at most as slow
// as the peer.
void AddLinesU16(benchmark::State& state)
{
    const lw::ScopedParallelThreadCount threads(static_cast<unsigned>(state.range(0)));
    lw::ScopedVectorLevelCap cap(state.range(1) ? lw::VectorLevelCap() : lw::VectorLevel::Plain);
    const size_t plane = size_t(kSide) * kSide;
    const bool direct = state.range(2) != 0;
    CPpAdd op(0);
    std::vector<uint16_t> a(plane), b(plane), out(plane);
    for (size_t i = 0; i < plane; ++i) {
        a[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
        b[i] = static_cast<uint16_t>((i * 40503u + 7) >> 2);
    }
    auto add = [&] {
        lw::ParallelFor(
            size_t(kSide),
            [&](size_t y0, size_t y1) {
                CPpOpCompilation pc{nullptr, nullptr};
                pc.m_nWorkType = pc.m_nType1 = pc.m_nType2 = pc.m_nDstType = ptWord;
                pc.m_nChannels = 1;
                pc.m_nX = kSide;
                pc.m_aLine.SetSize(kSide);
                pc.m_nStepC1 = pc.m_nStepX1 = pc.m_nStepC2 = pc.m_nStepX2 = sizeof(uint16_t);
                pc.m_nStepCDst = pc.m_nStepXDst = sizeof(uint16_t);
                pc.m_nStoreMode = CPpOpCompilation::kStorePlain; // an unwidened line, as the engine sets it
                for (size_t y = y0; y < y1; ++y) {
                    pc.m_pLine1 = reinterpret_cast<BYTE*>(a.data() + y * kSide);
                    pc.m_pLine2 = reinterpret_cast<BYTE*>(b.data() + y * kSide);
                    pc.m_pLineDst = reinterpret_cast<BYTE*>(out.data() + y * kSide);
                    if (direct) {
                        op.go(&pc);
                        continue;
                    }
                    PpKernelAt(LoadFuncTable, ptWord, ptWord)(&pc);
                    PpKernelAt(AddFuncTable, ptWord, ptWord)(&pc);
                    PpKernelAt(UnLoadFuncTable, ptWord, ptWord)(&pc);
                }
            },
            16);
    };
    add();
    for (size_t i = 0; i < plane; i += 997)
        if (out[i] != std::min(65535, int(a[i]) + int(b[i]))) {
            state.SkipWithError("the sum differs from the saturated sum");
            return;
        }
    const double baseline = benchpeer::ParallelCopySeconds(reinterpret_cast<const unsigned char*>(a.data()),
                                                           reinterpret_cast<unsigned char*>(out.data()),
                                                           plane * sizeof(uint16_t));
    const double ours = benchtiming::TimedIterations(state, add);
    benchtiming::ReportAgainst(state, baseline, ours);
    state.counters["avx2_used"] = lw::Avx2Allowed() ? 1 : 0;
    double peer = 0;
#ifdef QZ_BENCH_OPENCV
    const cv::Mat ma(kSide, kSide, CV_16UC1, a.data()), mb(kSide, kSide, CV_16UC1, b.data());
    cv::Mat mo(kSide, kSide, CV_16UC1);
    peer = benchpeer::PeerSeconds([&] { cv::add(ma, mb, mo); });
#endif
    benchpeer::ReportPeer(state, "add u16 + u16 into u16", ours, peer);
}
BENCHMARK(AddLinesU16)
    ->ArgNames({"threads", "vector", "direct"})
    ->ArgsProduct({{1, 0}, {1, 0}, {1, 0}})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PointOps)
    ->Apply([](benchmark::internal::Benchmark* b) {
        benchtiming::ThreadsAndLoad(b, {{0, 1, 2, 3, 4, 5}, {1, 64}}, {"op", "planes"});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(RatioOnce)
    ->Apply([](benchmark::internal::Benchmark* b) { benchtiming::ThreadsAndLoad(b); })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(PpOpDistance)->Arg(0)->Arg(1);
BENCHMARK(PpOpDivide)
    ->ArgNames({"threads", "form"})
    ->ArgsProduct({{1, 4, 0}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(PpOpAdd)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(PpOpAccumulate20)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(6.0);
