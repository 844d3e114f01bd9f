// The data tools' kernels against plain loops doing the same work in the same run: the lifetime
// fit of a 512 x 512 four-gate word series (on one thread, and in bands on the pool with a fitter
// per thread as the lifetime page's run splits its bands), binning 2 x 2 and the histogram of a
// 2048 x 2048 word plane.

#include "BenchTiming.h"

#include "LevMarFit.h"
#include "LifetimeFit.h"
#include "RandomDeviates.h"
#include "ToolKernels.h"

#include "PixelTypes.h"
#include "PixelWalk.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace
{

using namespace std::chrono_literals;

// Describes tightly packed samples without copying them, so the buffer must outlive the block.
// Index 1 runs over channels, 2 over columns and 3 over lines, with the steps in bytes: a
// one-channel word plane 2048 wide has steps of 2, 2 and 4096. Only step 0 is set for index 0; its
// count keeps the default.
lw::SampleBlock Plane(void* data, int64_t bytes, int64_t channels, int64_t width, int64_t height)
{
    lw::SampleBlock b;
    b.data = static_cast<BYTE*>(data);
    b.step[0] = bytes;
    b.count[1] = channels;
    b.step[1] = bytes;
    b.count[2] = width;
    b.step[2] = bytes * channels;
    b.count[3] = height;
    b.step[3] = bytes * channels * width;
    return b;
}

// Four gates of 2 ns of decays with lifetimes of 1 to 4 ns, amplitudes up to 200, Poisson-like noise.
std::vector<uint16_t> Gates(int width, int height)
{
    std::vector<uint16_t> g(size_t(4) * width * height);
    CGasDev noise;
    // The fixed seed gives the same noise on every call, so both lifetime benchmarks fit the same
    // pixels.
    noise.m_ran1.Seed(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double tau = 1 + 3.0 * x / width, amp = 20 + 180.0 * y / height;
            for (int k = 0; k < 4; ++k) {
                // The integral of amp * exp(-t / tau) over gate k, from 2k to 2k + 2 ns, plus a
                // background of 4. With tau 1 and amp 20, gate 0 gets 20 * (1 - exp(-2)) + 4,
                // about 21.3.
                const double ideal =
                    amp * tau * (std::exp(-2.0 * k / tau) - std::exp(-2.0 * (k + 1) / tau)) + 4;
                const double v = ideal + std::sqrt(ideal) * noise.GetNext();
                // The four gates of a pixel lie side by side. Noise can push a weak gate below
                // zero, which has no defined conversion to an unsigned word, hence the limit at 0.
                g[(size_t(y) * width + x) * 4 + k] = static_cast<uint16_t>(v > 0 ? v : 0);
            }
        }
    return g;
}

// The lifetime fit as a plain loop over the pixels.
void PlainLifetime(const uint16_t* gates, int width, int height, float* out, CLevMarMonoExpFit& fit)
{
    const double ends[4] = {2, 4, 6, 8};
    fit.Init(4, 2.0);
    for (int p = 0; p < width * height; ++p) {
        double y[4], s[4], r[3] = {0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            // Takes off the background of 4 that Gates added, so a weak gate can become negative
            // here.
            y[k] = gates[size_t(p) * 4 + k] - 4.0;
            const double root = std::sqrt(y[k]);
            // The weight never falls below 1. The root of a negative value is NaN, which fails the
            // comparison and so gives 1 too.
            s[k] = root > 1 ? root : 1;
        }
        // A pixel whose first gate is below the background is not fitted and keeps three zeros.
        if (y[0] >= 0) {
            fit.Fit(r, ends, y, s);
            r[2] /= 2;
            // Written as a negation so that NaN is rejected along with values beyond 14 either
            // way.
            if (!(std::fabs(r[2]) <= 14))
                r[0] = r[1] = r[2] = 0;
        }
        // Negative and NaN lifetimes become 0, and those from 20 up become 20.
        const double tau = !(r[0] >= 0) ? 0.0 : r[0] >= 20 ? 20.0 : r[0];
        out[size_t(p) * 3] = float(tau);
        out[size_t(p) * 3 + 1] = float(r[1]);
        out[size_t(p) * 3 + 2] = float(r[2]);
    }
}

// The fit of every line, on this thread or in bands on every thread of the pool with a fitter per
// thread (as the lifetime page's run splits its bands), against the plain loop on one thread.
void LifetimeAgainstPlain(benchmark::State& state, bool pooled)
{
    // Held in an optional so that the limit to one thread lasts until the function returns, and is
    // not set at all for the pooled run.
    std::optional<lw::ScopedParallelThreadCount> one;
    if (!pooled)
        one.emplace(1);
    const int w = 512, h = 512;
    const std::vector<uint16_t> gates = Gates(w, h);
    std::vector<float> ours(size_t(3) * w * h), plain(ours.size());
    const lw::LifetimeSettings settings;
    // Steps are in bytes: 2 between gates and 8 between pixels in the source, 4 between results
    // and 12 between pixels in the output. Each call writes only its own lines, so bands can run
    // side by side without a lock.
    auto fitLines = [&](lw::CLifetimeLineFit& line, size_t begin, size_t end) {
        for (size_t y = begin; y < end; ++y)
            line.FitLine(reinterpret_cast<const BYTE*>(gates.data() + y * w * 4), ptWord, 2, 8, w,
                         reinterpret_cast<BYTE*>(ours.data() + y * w * 3), 4, 12, settings);
    };
    lw::CLifetimeLineFit line;
    auto run = [&] {
        if (!pooled) {
            fitLines(line, 0, size_t(h));
            return;
        }
        lw::ParallelFor(size_t(h), [&](size_t begin, size_t end) {
            // One fitter per pool thread, kept between bands and runs, so threads share no fitter
            // state and later iterations do not construct it again.
            thread_local lw::CLifetimeLineFit part;
            fitLines(part, begin, end);
        });
    };
    CLevMarMonoExpFit fit;
    auto baseline = [&] { PlainLifetime(gates.data(), w, h, plain.data(), fit); };
    run();
    baseline();
    // Compares bits, not values within a tolerance: even 0.0 against -0.0 counts as a difference.
    if (std::memcmp(ours.data(), plain.data(), ours.size() * sizeof(float)) != 0) {
        state.SkipWithError("the fit differs from the plain loop's");
        return;
    }
    const double base = benchtiming::MedianOf(baseline, 3000ms, 3);
    benchtiming::ReportAgainst(state, base, benchtiming::TimedIterations(state, run));
}

void LifetimeFit(benchmark::State& state)
{
    LifetimeAgainstPlain(state, false);
}

// x_baseline near 1 / threads when the fit scales.
void LifetimeFitPool(benchmark::State& state)
{
    LifetimeAgainstPlain(state, true);
}

void Bin2x2(benchmark::State& state)
{
    lw::ScopedParallelThreadCount one(1);
    const int n = 2048;
    std::vector<uint16_t> src(size_t(n) * n);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>((i * 2654435761u) >> 20);
    std::vector<uint16_t> ours(size_t(n / 2) * (n / 2)), plain(ours.size());
    const lw::SampleBlock s = Plane(src.data(), 2, 1, n, n);
    const lw::SampleBlock d = Plane(ours.data(), 2, 1, n / 2, n / 2);
    auto run = [&] {
        // Cleared on each run so that no sums carry over from the last one; this counts in our
        // time, while the plain loop simply assigns.
        std::memset(ours.data(), 0, ours.size() * 2);
        lw::BinAddPlane(d, ptWord, s, ptWord, 2, 2);
    };
    auto baseline = [&] {
        for (int y = 0; y < n / 2; ++y)
            for (int x = 0; x < n / 2; ++x) {
                // The top left sample of the 2 x 2 block, with p[n] the one below it: x = 3, y = 1
                // starts at 2 * 2048 + 6 = 4102.
                const uint16_t* p = src.data() + size_t(2 * y) * n + 2 * x;
                const uint32_t sum = uint32_t(p[0]) + p[1] + p[n] + p[n + 1];
                // Four words can add up to 262140, so the sum is held in 32 bits and limited to
                // 65535 before narrowing.
                plain[size_t(y) * (n / 2) + x] = static_cast<uint16_t>(sum > 65535 ? 65535 : sum);
            }
    };
    run();
    baseline();
    if (ours != plain) {
        state.SkipWithError("the sums differ from the plain loop's");
        return;
    }
    const double base = benchtiming::MedianOf(baseline, 2000ms, 5);
    benchtiming::ReportAgainst(state, base, benchtiming::TimedIterations(state, run));
}

void Histogram(benchmark::State& state)
{
    lw::ScopedParallelThreadCount one(1);
    const int n = 2048, bins = 256;
    std::vector<uint16_t> src(size_t(n) * n);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
    std::vector<uint32_t> ours(bins), plain(bins);
    const lw::SampleBlock s = Plane(src.data(), 2, 1, n, n);
    const double low = 0, high = 65535;
    auto run = [&] {
        // Counts accumulate, so without this a second run would add to the first.
        std::fill(ours.begin(), ours.end(), 0u);
        lw::HistogramCount(s, ptWord, 1, low, high, bins, ours.data());
    };
    auto baseline = [&] {
        std::fill(plain.begin(), plain.end(), 0u);
        const double scale = bins / (high - low);
        for (uint16_t v : src) {
            // No word is above the highest bound 65535.
            int b = 0;
            if (v > 0) {
                const double f = std::trunc((v - low) * scale);
                // The scale is 256 / 65535, so 255 falls in bin 0 and 256 in bin 1. The top value
                // 65535 comes out at about 256, one past the end, and is put in bin 255.
                b = f >= bins ? bins - 1 : static_cast<int>(f);
            }
            ++plain[size_t(b)];
        }
    };
    run();
    baseline();
    if (ours != plain) {
        state.SkipWithError("the counts differ from the plain loop's");
        return;
    }
    const double base = benchtiming::MedianOf(baseline, 2000ms, 5);
    benchtiming::ReportAgainst(state, base, benchtiming::TimedIterations(state, run));
}

} // namespace

// With manual time the library goes by the durations reported for each iteration, and the minimum
// time is counted in those.
BENCHMARK(LifetimeFit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(LifetimeFitPool)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(6.0);
BENCHMARK(Bin2x2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(Histogram)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
