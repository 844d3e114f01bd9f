// The filters on a 2048 x 2048 16-bit plane (samples random over all 16 bits) into a 16-bit
// destination: the box mean, the convolution with a circular kernel, Kirsch and the median, at
// window sides 3, 7, 15 and 31, against a copy of the plane made with the same number of threads
// and against the peer's call doing the same work (OpenCV's blur, filter2D with the same disc,
// medianBlur where it takes 16-bit samples), all timed in the same run.
//
// Arguments: the window side and the threads (0: all cores); the box mean's third says whether
// its AVX-512 rows may run (see BoxMean below). Each benchmark checks its plane once,
// before timing: the box mean, the circle and the median at 2000 pixels against values computed
// here, Kirsch against the same filter run on a small cut-out of the source.
//
// Counters: "baseline_ms" the median copy, "median_ms" the median filter run, "x_baseline" their
// ratio, "peer_ms" and "x_peer" the peer's time and ours against it, "aim_met". Aims: every filter
// with a peer at most as slow as the peer at the same thread count; the circular low-pass and
// Kirsch at side 31 within 4 times side 3 (CircularGrowth, KirschGrowth); older aims: the box mean does not
// grow with the window (side 31 within 1.5 times side 3) and side 3 is within 5 times the copy; the median
// grows at most with the side (side 31 within 12 times side 3) and side 3 is within 15 times the copy.
#include "BenchTiming.h"
#include "DocBlock.h"
#include "FilterClasses.h"
#include "FilterKernels.h"
#include "FilterWorker.h"
#include "LumwiseDoc.h"
#include "MedianNetworks.h"
#include "MedianStrip.h"
#include "PeerBench.h"

#include "com/objbase.h"
#include "win32/threadpool.h"
#include "win32/vectorlevel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace benchtiming;

constexpr int kSide = 2048;

CLumwiseDoc* MakePlane(int width, int height)
{
    auto* doc = new CLumwiseDoc;
    doc->m_bAutoDelete = FALSE;
    int sizes[6] = {16, 1, width, height, 1, 1};
    doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, 0);
    return doc;
}

struct Plane {
    lw::CDocBlock block;
    explicit Plane(CLumwiseDoc* doc, bool write = false) : block(doc->m_pDataHolder, nullptr, nullptr, write)
    {
    }
    uint16_t& at(int x, int y) const
    {
        return *reinterpret_cast<uint16_t*>(block.Data() + x * block.Step(2) + y * block.Step(3));
    }
};

struct Fixture {
    CLumwiseDoc* src = nullptr;
    CLumwiseDoc* dst = nullptr;

    Fixture()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        const std::string folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        ::CoInitialize(nullptr);
        src = MakePlane(kSide, kSide);
        dst = MakePlane(kSide, kSide);
        Plane p(src, true);
        std::mt19937 random(7);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p.at(x, y) = static_cast<uint16_t>(random() >> 16);
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

// The median time of a copy of the source plane made with the benchmark's thread count.
double BaselineSeconds(CLumwiseDoc* src)
{
    Plane p(src);
    const size_t bytes = size_t(kSide) * kSide * sizeof(uint16_t);
    std::vector<unsigned char> target(bytes);
    return benchpeer::ParallelCopySeconds(p.block.Data(), target.data(), bytes);
}

enum class Kind { Box, Circular, Kirsch, Median };

// Runs the filter of the kind on the host's documents.
struct Runner {
    Kind kind;
    CFilterWorker host;
    CLowPass lowPass;
    CKirsch kirsch;
    int side;

    Runner(Kind k, CLumwiseDoc* src, CLumwiseDoc* dst, int s) : kind(k), side(s)
    {
        host.SetDocuments(src, dst);
        host.m_dSizeX = host.m_dSizeY = s;
        if (k == Kind::Kirsch)
            host.SetFilter(&kirsch);
        else
            host.SetFilter(&lowPass);
        lowPass.m_bCircular = k == Kind::Circular;
    }
    void Run()
    {
        switch (kind) {
        case Kind::Box:
            LowPassBoxTable()(ptWord, ptWord, &host, host.GetSource(), host.GetDestination(), side, side);
            break;
        case Kind::Circular:
            lowPass.Run();
            break;
        case Kind::Kirsch:
            kirsch.Run();
            break;
        case Kind::Median:
            MedianTable()(ptWord, ptWord, &host, host.GetSource(), host.GetDestination(), side, side);
            break;
        }
    }
};

// The plane's result at 2000 pixels against values computed here (box, circle, median), or the
// interior of a cut-out's result (Kirsch).
bool Check(Kind kind, int side, CLumwiseDoc* src, CLumwiseDoc* dst)
{
    const int h = side / 2;
    Plane s(src), d(dst);
    if (kind == Kind::Box || kind == Kind::Median || kind == Kind::Circular) {
        std::mt19937 random(3);
        std::vector<int64_t> window;
        for (int i = 0; i < 2000; ++i) {
            const int x = h + static_cast<int>(random() % (kSide - 2 * h));
            const int y = h + static_cast<int>(random() % (kSide - 2 * h));
            window.clear();
            for (int j = -h; j <= h; ++j)
                for (int k = -h; k <= h; ++k) {
                    // The circle's samples: (k / h)^2 + (j / h)^2 at most 1.
                    const double qk = h ? double(k) / h : 0, qj = h ? double(j) / h : 0;
                    if (kind == Kind::Circular && !(qk * qk + qj * qj <= 1.0))
                        continue;
                    window.push_back(s.at(x + k, y + j));
                }
            double want;
            if (kind == Kind::Box || kind == Kind::Circular) {
                int64_t sum = 0;
                for (int64_t v : window)
                    sum += v;
                want = static_cast<double>(static_cast<uint16_t>(static_cast<double>(sum) / window.size()));
            } else {
                std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                want = static_cast<double>(window[window.size() / 2]);
            }
            if (d.at(x, y) != want)
                return false;
        }
        return d.at(0, 0) == 0 || side == 1;
    }
    const int cut = 96, x0 = 700, y0 = 900;
    CLumwiseDoc* small = MakePlane(cut, cut);
    CLumwiseDoc* out = MakePlane(cut, cut);
    bool same = true;
    {
        Plane sp(small, true);
        for (int y = 0; y < cut; ++y)
            for (int x = 0; x < cut; ++x)
                sp.at(x, y) = s.at(x0 + x, y0 + y);
    }
    {
        Runner r(kind, small, out, side);
        r.Run();
        Plane o(out);
        for (int y = h; y < cut - h && same; ++y)
            for (int x = h; x < cut - h; ++x)
                if (o.at(x, y) != d.at(x0 + x, y0 + y)) {
                    same = false;
                    break;
                }
    }
    delete small;
    delete out;
    return same;
}

// The peer's call doing the filter's work on the same plane at the same thread count (0: none).
double PeerSecondsOf(Kind kind, int side, CLumwiseDoc* src)
{
#ifdef QZ_BENCH_OPENCV
    Plane p(src);
    const cv::Mat in(kSide, kSide, CV_16UC1, p.block.Data(), size_t(p.block.Step(3)));
    cv::Mat out(kSide, kSide, CV_16UC1);
    switch (kind) {
    case Kind::Box:
        return benchpeer::PeerSeconds([&] { cv::blur(in, out, cv::Size(side, side)); });
    case Kind::Circular: {
        // The same disc, weights 1 / count.
        const int a = side / 2;
        cv::Mat kernel = cv::Mat::zeros(side, side, CV_32F);
        int count = 0;
        for (int n = -a; n <= a; ++n)
            for (int m = -a; m <= a; ++m) {
                const double qm = a ? double(m) / a : 0, qn = a ? double(n) / a : 0;
                if (qm * qm + qn * qn <= 1.0) {
                    kernel.at<float>(n + a, m + a) = 1;
                    ++count;
                }
            }
        kernel /= count;
        return benchpeer::PeerSeconds([&] { cv::filter2D(in, out, -1, kernel); });
    }
    case Kind::Median:
        // 16-bit samples: the peer's median has sides 3 and 5 only.
        if (side > 5)
            return 0;
        return benchpeer::PeerSeconds([&] { cv::medianBlur(in, out, side); });
    case Kind::Kirsch:
        return 0;
    }
#endif
    (void)kind, (void)side, (void)src;
    return 0;
}

const char* NameOf(Kind kind)
{
    switch (kind) {
    case Kind::Box:
        return "box mean";
    case Kind::Circular:
        return "circular low-pass";
    case Kind::Kirsch:
        return "Kirsch";
    case Kind::Median:
        return "median";
    }
    return "";
}

void Filter(benchmark::State& state, Kind kind)
{
    Fixture& f = TheFixture();
    const int side = static_cast<int>(state.range(0));
    lw::ScopedParallelThreadCount force(static_cast<unsigned>(state.range(1)));
    Runner runner(kind, f.src, f.dst, side);
    runner.Run();
    if (!Check(kind, side, f.src, f.dst)) {
        state.SkipWithError("the filtered plane differs from the reference");
        return;
    }
    const double baseline = BaselineSeconds(f.src);
    const double ours = TimedIterations(state, [&] { runner.Run(); });
    ReportAgainst(state, baseline, ours);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    const std::string what = std::string(NameOf(kind)) + " side " + std::to_string(side);
    if (kind == Kind::Kirsch)
        return; // no peer: its aim is against side 3 (see KirschGrowth)
    benchpeer::ReportPeer(state, what, ours, PeerSecondsOf(kind, side, f.src));
}

// The box mean's third argument: 1 the AVX-512 rows where the processor has them, 0 the base
// rows (old and new form in one run); "vector_used" says which ran.
void BoxMean(benchmark::State& state)
{
    const bool vector = state.range(2) != 0;
    const bool previous = SetBoxMeanVectorPath(vector);
    Filter(state, Kind::Box);
    state.counters["vector_used"] = vector && BoxMeanVectorPathSupported() ? 1 : 0;
    SetBoxMeanVectorPath(previous);
}
void CircularConvolution(benchmark::State& state)
{
    Filter(state, Kind::Circular);
}
void Kirsch(benchmark::State& state)
{
    Filter(state, Kind::Kirsch);
}
// The third argument: 1 the vector strip (AVX-512) and the 3 x 3 vector rows (AVX2) where the
// processor has them, 0 the column-histogram tiles and the plain 3 x 3 loops.
void MedianFilter(benchmark::State& state)
{
    const bool was = lw::SetMedianVectorPath(state.range(2) != 0);
    lw::ScopedVectorLevelCap cap(state.range(2) != 0 ? lw::VectorLevelCap() : lw::VectorLevel::Plain);
    Filter(state, Kind::Median);
    state.counters["vector_used"] = state.range(2) != 0 && lw::MedianVectorPathSupported();
    lw::SetMedianVectorPath(was);
}

// The median of a 2048 x 2048 byte plane (random bytes) into bytes, against a copy of the plane made
// with the same threads and the peer's medianBlur on the same plane at the same thread count.
// Checked once at 2000 pixels against the middle found here. Aim: at most the peer's time.
// Arguments: side, threads (0: all cores).
struct BytePlanes {
    CLumwiseDoc* src = nullptr;
    CLumwiseDoc* dst = nullptr;
    BytePlanes()
    {
        TheFixture(); // the profile and COM
        auto make = [] {
            auto* doc = new CLumwiseDoc;
            doc->m_bAutoDelete = FALSE;
            int sizes[6] = {8, 1, kSide, kSide, 1, 1};
            doc->Resize(ptByte, 4, sizes, nullptr, 0, nullptr, 0);
            return doc;
        };
        src = make();
        dst = make();
        lw::CDocBlock block(src->m_pDataHolder, nullptr, nullptr, true);
        std::mt19937 random(5);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                block.Data()[x * block.Step(2) + y * block.Step(3)] = static_cast<BYTE>(random() >> 24);
    }
};

void MedianBytes(benchmark::State& state)
{
    static BytePlanes planes;
    const int side = static_cast<int>(state.range(0)), h = side / 2;
    lw::ScopedParallelThreadCount force(static_cast<unsigned>(state.range(1)));
    CFilterWorker host;
    host.SetDocuments(planes.src, planes.dst);
    auto run = [&] { MedianTable()(ptByte, ptByte, &host, planes.src, planes.dst, side, side); };
    run();
    {
        lw::CDocBlock s(planes.src->m_pDataHolder, nullptr, nullptr, false);
        lw::CDocBlock d(planes.dst->m_pDataHolder, nullptr, nullptr, false);
        auto at = [](const lw::CDocBlock& b, int x, int y) {
            return b.Data()[x * b.Step(2) + y * b.Step(3)];
        };
        std::mt19937 random(3);
        std::vector<int> window;
        for (int i = 0; i < 2000; ++i) {
            const int x = h + static_cast<int>(random() % (kSide - 2 * h));
            const int y = h + static_cast<int>(random() % (kSide - 2 * h));
            window.clear();
            for (int j = -h; j <= h; ++j)
                for (int k = -h; k <= h; ++k)
                    window.push_back(at(s, x + k, y + j));
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            if (at(d, x, y) != window[window.size() / 2]) {
                state.SkipWithError("the filtered plane differs from the reference");
                return;
            }
        }
    }
    double baseline;
    {
        lw::CDocBlock s(planes.src->m_pDataHolder, nullptr, nullptr, false);
        std::vector<unsigned char> target(size_t(kSide) * kSide);
        baseline = benchpeer::ParallelCopySeconds(s.Data(), target.data(), target.size());
    }
    const double ours = TimedIterations(state, run);
    ReportAgainst(state, baseline, ours);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    double peer = 0;
#ifdef QZ_BENCH_OPENCV
    {
        lw::CDocBlock s(planes.src->m_pDataHolder, nullptr, nullptr, false);
        const cv::Mat in(kSide, kSide, CV_8UC1, s.Data(), size_t(s.Step(3)));
        cv::Mat out(kSide, kSide, CV_8UC1);
        peer = benchpeer::PeerSeconds([&] { cv::medianBlur(in, out, side); });
    }
#endif
    benchpeer::ReportPeer(state, "median of bytes side " + std::to_string(side), ours, peer);
}

// The convolution with a Laplace kernel of side 5 (21 points of the ellipse, power 0.37,
// brightness 0.8) of the 16-bit plane into 16 bits, against a copy made with the same threads and
// the peer's filter2D with the same 5 x 5 weights (over the brightness) at the same thread count.
// Checked once at 2000 pixels against the weighted sum computed here. Arguments: threads (0: all
// cores) and the vector level (1: as the processor allows, 0: the plain sample-by-sample form).
// Aim: at most the peer's time.
void Convolution5(benchmark::State& state)
{
    Fixture& f = TheFixture();
    lw::ScopedParallelThreadCount force(static_cast<unsigned>(state.range(0)));
    lw::ScopedVectorLevelCap cap(state.range(1) ? lw::VectorLevelCap() : lw::VectorLevel::Plain);
    CFilterWorker host;
    host.SetDocuments(f.src, f.dst);
    host.m_dSizeX = host.m_dSizeY = 5;
    CLaplace laplace;
    host.SetFilter(&laplace);
    laplace.m_dPower = 0.37;
    laplace.m_dBrightness = 0.8;
    laplace.Run();
    {
        Plane s(f.src), d(f.dst);
        std::mt19937 random(3);
        const CKernelPoint* kernel = laplace.m_aKernel.GetData();
        const INT_PTR points = laplace.m_aKernel.GetSize();
        for (int i = 0; i < 2000; ++i) {
            const int x = 2 + static_cast<int>(random() % (kSide - 4));
            const int y = 2 + static_cast<int>(random() % (kSide - 4));
            const BYTE* w = &reinterpret_cast<const BYTE&>(s.at(x - 2, y - 2));
            double sum = 0;
            for (INT_PTR k = 0; k < points; ++k) {
                uint16_t v;
                std::memcpy(&v, w + kernel[k].offset, sizeof v);
                sum += v * kernel[k].weight;
            }
            const double q = sum / laplace.m_dDivisor;
            const double want = q <= 0 ? 0 : q >= 65535 ? 65535 : std::floor(q);
            if (d.at(x, y) != want) {
                state.SkipWithError("the filtered plane differs from the reference");
                return;
            }
        }
    }
    const double baseline = BaselineSeconds(f.src);
    const double ours = TimedIterations(state, [&] { laplace.Run(); });
    ReportAgainst(state, baseline, ours);
    state.counters["vector_used"] = state.range(1) != 0 && lw::Avx2Allowed();
    double peer = 0;
#ifdef QZ_BENCH_OPENCV
    {
        Plane p(f.src);
        const cv::Mat in(kSide, kSide, CV_16UC1, p.block.Data(), size_t(p.block.Step(3)));
        cv::Mat out(kSide, kSide, CV_16UC1);
        cv::Mat weights = cv::Mat::zeros(5, 5, CV_32F);
        const int64_t line = p.block.Step(3);
        for (INT_PTR k = 0; k < laplace.m_aKernel.GetSize(); ++k) {
            const CKernelPoint& point = laplace.m_aKernel[k];
            weights.at<float>(int(point.offset / line), int(point.offset % line / 2)) =
                float(point.weight / laplace.m_dDivisor);
        }
        peer = benchpeer::PeerSeconds([&] { cv::filter2D(in, out, -1, weights); });
    }
#endif
    benchpeer::ReportPeer(state, "convolution 5 x 5", ours, peer);
}

// The small windows as the user runs them: the filter page's Once (its worker's whole pass over the
// 2048 x 2048 plane, the destination's range included), against the peer's call doing the same work
// at the same thread count: the median of 16-bit and of byte samples (medianBlur), Kirsch side 3
// (four filter2D into floats, their magnitudes' largest, scaled into 16 bits), the circular
// low-pass side 3 (filter2D with the disc). Arguments: what (0 median of words, 1 median of bytes,
// 2 Kirsch, 3 circular), side, threads (0: all cores), form (1 as built, 0 the form before: the
// median's other forms, the row runs). Checked once: the median at 2000 pixels against the middle found here,
// the circle against its mean, Kirsch against the filter on a cut-out. Aim: at most the peer's time.
void SmallOnce(benchmark::State& state)
{
    static BytePlanes bytes;
    Fixture& f = TheFixture();
    const int what = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
    lw::ScopedParallelThreadCount force(static_cast<unsigned>(state.range(2)));
    const bool form = state.range(3) != 0;
    const bool networks = lw::SetMedianNetworkPath(form);
    const bool rows = SetWindow3Rows(form);
    CLumwiseDoc* src = what == 1 ? bytes.src : f.src;
    CLumwiseDoc* dst = what == 1 ? bytes.dst : f.dst;
    CFilterWorker host;
    host.SetDocuments(src, dst);
    host.m_dSizeX = host.m_dSizeY = side;
    CMedian median;
    CKirsch kirsch;
    CLowPass lowPass;
    lowPass.m_bCircular = TRUE;
    host.SetFilter(what <= 1   ? static_cast<CFilter*>(&median)
                   : what == 2 ? static_cast<CFilter*>(&kirsch)
                               : &lowPass);
    host.OnOnce();
    bool right = true;
    if (what == 1) {
        const int h = side / 2;
        lw::CDocBlock s(src->m_pDataHolder, nullptr, nullptr, false),
            d(dst->m_pDataHolder, nullptr, nullptr, false);
        auto at = [](const lw::CDocBlock& b, int x, int y) {
            return b.Data()[x * b.Step(2) + y * b.Step(3)];
        };
        std::mt19937 random(3);
        std::vector<int> window;
        for (int i = 0; i < 2000 && right; ++i) {
            const int x = h + static_cast<int>(random() % (kSide - 2 * h));
            const int y = h + static_cast<int>(random() % (kSide - 2 * h));
            window.clear();
            for (int j = -h; j <= h; ++j)
                for (int k = -h; k <= h; ++k)
                    window.push_back(at(s, x + k, y + j));
            std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
            right = at(d, x, y) == window[window.size() / 2];
        }
    } else {
        right = Check(what == 0 ? Kind::Median : what == 2 ? Kind::Kirsch : Kind::Circular, side, src, dst);
    }
    if (!right) {
        lw::SetMedianNetworkPath(networks);
        SetWindow3Rows(rows);
        state.SkipWithError("the filtered plane differs from the reference");
        return;
    }
    const double ours = TimedIterations(state, [&] { host.OnOnce(); });
    ReportAgainst(state, 0, ours);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    lw::SetMedianNetworkPath(networks);
    SetWindow3Rows(rows);
    double peer = 0;
#ifdef QZ_BENCH_OPENCV
    {
        lw::CDocBlock s(src->m_pDataHolder, nullptr, nullptr, false);
        const cv::Mat in(kSide, kSide, what == 1 ? CV_8UC1 : CV_16UC1, s.Data(), size_t(s.Step(3)));
        cv::Mat out(kSide, kSide, what == 1 ? CV_8UC1 : CV_16UC1);
        if (what <= 1) {
            // 16-bit samples: the peer's median has sides 3 and 5 only.
            if (what == 1 || side <= 5)
                peer = benchpeer::PeerSeconds([&] { cv::medianBlur(in, out, side); });
        } else if (what == 2) {
            // The four contrasts of the 3 x 3 window: the four neighbours j - 2 .. j + 1 (clockwise
            // from the left) against the other four.
            const int ring[8][2] = {{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}};
            cv::Mat kernels[4];
            for (int j = 2; j <= 5; ++j) {
                cv::Mat k = cv::Mat::zeros(3, 3, CV_32F);
                for (int t = 0; t < 8; ++t) {
                    const int rel = ((t - (j - 2)) % 8 + 8) % 8;
                    k.at<float>(ring[t][0], ring[t][1]) = rel < 4 ? 1.0f : -1.0f;
                }
                kernels[j - 2] = k;
            }
            const double factor = kirsch.m_dDivisor;
            // Every plane it writes made before the timing.
            cv::Mat c[4], m(kSide, kSide, CV_32F);
            for (cv::Mat& plane : c)
                plane.create(kSide, kSide, CV_32F);
            peer = benchpeer::PeerSeconds([&] {
                for (int k = 0; k < 4; ++k)
                    cv::filter2D(in, c[k], CV_32F, kernels[k]);
                for (int k = 0; k < 4; ++k)
                    cv::absdiff(c[k], cv::Scalar::all(0), c[k]);
                cv::max(c[0], c[1], m);
                cv::max(m, c[2], m);
                cv::max(m, c[3], m);
                m.convertTo(out, CV_16U, factor);
            });
        } else {
            cv::Mat disc = cv::Mat::zeros(3, 3, CV_32F);
            for (auto [r, q] :
                 {std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}})
                disc.at<float>(r, q) = 0.2f;
            peer = benchpeer::PeerSeconds([&] { cv::filter2D(in, out, -1, disc); });
        }
    }
#endif
    const char* names[] = {"median", "median of bytes", "Kirsch", "circular low-pass"};
    benchpeer::ReportPeer(state, std::string(names[what]) + " side " + std::to_string(side) + " (Once)", ours,
                          peer);
}

// Arguments {window side, threads (0: all cores)}, the filter's own time, at least 2 s.
void Sides(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "threads"})->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    for (int threads : {0, 2})
        for (int side : {3, 7, 15, 31})
            b->Args({side, threads});
}
// The box mean also on one thread, whose time is the steadier figure on a loaded machine, each
// with the vector rows and without.
void BoxSides(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "threads", "vector"})->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    for (int threads : {0, 2, 1})
        for (int side : {3, 7, 15, 31})
            for (int vector : {0, 1})
                b->Args({side, threads, vector});
}
// The median: both paths one after the other, on all cores, two threads and one.
void MedianSides(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "threads", "vector"})->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
    for (int threads : {0, 2, 1})
        for (int side : {3, 7, 15, 31})
            for (int vector : {1, 0})
                b->Args({side, threads, vector});
}
// The circular low-pass and Kirsch at side 31 against side 3 in the same run, on the given threads:
// the aim is at most 4 times.
void Growth(benchmark::State& state, Kind kind)
{
    Fixture& f = TheFixture();
    lw::ScopedParallelThreadCount force(static_cast<unsigned>(state.range(0)));
    Runner small(kind, f.src, f.dst, 3), large(kind, f.src, f.dst, 31);
    small.Run();
    const double side3 = MedianOf([&] { small.Run(); }, std::chrono::milliseconds(1000), 5);
    large.Run();
    if (!Check(kind, 31, f.src, f.dst)) {
        state.SkipWithError("the filtered plane differs from the reference");
        return;
    }
    const double side31 = TimedIterations(state, [&] { large.Run(); });
    ReportAgainst(state, side3, side31);
    benchpeer::ReportAim(state, std::string(NameOf(kind)) + " side 31 against side 3", side31 / side3, 4.0);
}
void CircularGrowth(benchmark::State& state)
{
    Growth(state, Kind::Circular);
}
void KirschGrowth(benchmark::State& state)
{
    Growth(state, Kind::Kirsch);
}

BENCHMARK(CircularGrowth)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KirschGrowth)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BoxMean)->Apply(BoxSides);
BENCHMARK(MedianFilter)->Apply(MedianSides);
BENCHMARK(MedianBytes)
    ->ArgNames({"side", "threads"})
    ->ArgsProduct({{5, 7, 15, 31}, {1, 0}})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CircularConvolution)->Apply(Sides);
BENCHMARK(Convolution5)
    ->ArgNames({"threads", "vector"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Kirsch)->Apply(Sides);
BENCHMARK(SmallOnce)
    ->ArgNames({"what", "side", "threads", "form"})
    ->ArgsProduct({{0, 1}, {3, 5, 7}, {1, 4, 0}, {1, 0}})
    ->ArgsProduct({{2, 3}, {3}, {1, 4, 0}, {1, 0}})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
