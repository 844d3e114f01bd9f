// The colour-scheme render of a 2048 x 2048 three-channel 16-bit image (samples random over all 16
// bits, stretched over the whole range) into a DIB, through the multi-channel scheme and through a
// LUT scheme, against a one-thread copy of the bytes the render reads (all three channels for the
// multi-channel render, the one channel for the LUT render), timed in the same run.
//
// Arguments: bytes per bitmap pixel (4: a 32-bit DIB; 3: the 24-bit DIB of the views), threads
// (0: all cores) and the vector path (1: allowed where the processor has it, 2: the same with the
// AVX2 form's first form, every group's colours gathered, 0: the tables only, for the forms in one
// run) and busy (1: as many busy processes as processors, started by the benchmark; each run
// prints the load it ran at). The peer writes into planes and a picture made before its timing,
// as ours draws into a bitmap made before. Run with QZ_VECTOR=avx2 for the AVX2 form on a processor with
// AVX-512. Each benchmark checks its picture once, before timing, against a reference drawn here from the
// scheme's own tables and lines. The bitmap is not cleared between renders: the render adds with saturation,
// the same work whatever the bitmap holds.
//
// Counters: "baseline_ms" the median copy, "median_ms" the median render, "x_baseline" their ratio.
// Aims: the multi-channel render within 2x of its baseline on all cores (2 threads included),
// within 4x on one thread; the LUT render within 1.5x on all cores. "BitmapAdd" is the LUT render's
// write alone: a saturating add of one colour into every pixel of the 32-bit bitmap, in the
// render's bands on the pool, against the same one-channel baseline.
#include "SchemeRenderBench.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

using namespace schemebench;

CComPtr<IColorScheme> LutScheme()
{
    CComPtr<IColorScheme> s = Make<IColorScheme>(CLSID_SingleColorScheme);
    s->put_ChannelCount(kChannels);
    s->put_ViewCount(1);
    return s;
}

int Level(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 255)
        return 255;
    return static_cast<int>(std::nearbyint(x)); // halves to even in the default rounding mode
}

// The picture the render must give on a black bitmap, from the scheme's tables and lines: every
// channel's colour at its level added per component and limited to 255.
std::vector<unsigned char> Reference(Image& image, IColorScheme* scheme, bool lut)
{
    sAddToBitmapArgs a = image.args;
    const LONG first = lut ? a.iCurrentChannel : 0, last = lut ? a.iCurrentChannel + 1 : kChannels;
    struct Channel {
        RGBQUAD table[256];
        double slope, offset;
    };
    std::vector<Channel> channels;
    double sums[3] = {0, 0, 0};
    for (LONG c = first; c < last; ++c) {
        CComPtr<IViewColorScheme> view;
        scheme->GetViewColorScheme(0, lut ? -1 : c, &view);
        COLORREF colour = 0;
        view->get_Color(&a, &colour);
        for (int k = 0; k < 3; ++k)
            sums[k] += (colour >> (8 * k)) & 0xFF;
    }
    const double scale = lut ? 1.0 : std::max({sums[0], sums[1], sums[2]}) / 255.0;
    for (LONG c = first; c < last; ++c) {
        CComPtr<IViewColorScheme> view;
        scheme->GetViewColorScheme(0, lut ? -1 : c, &view);
        CComPtr<IChannelStretch> stretch;
        image.stretches->get_Item(c, &stretch);
        a.Channel = c;
        a.pStretch = stretch;
        Channel ch;
        RGBQUAD* table = nullptr;
        view->get_Lut(&a, &table);
        std::memcpy(ch.table, table, sizeof ch.table);
        stretch->get_SlopeOffset(&a, &ch.slope, &ch.offset);
        ch.slope /= scale;
        channels.push_back(ch);
    }
    const size_t pixelBytes = size_t(a.bmiBitsIncr[1]);
    std::vector<unsigned char> out(image.dib.size(), 0);
    for (size_t i = 0; i < kPlane; ++i) {
        int bgr[3] = {0, 0, 0};
        for (size_t k = 0; k < channels.size(); ++k) {
            const Channel& ch = channels[k];
            const RGBQUAD& q =
                ch.table[Level(double(image.data[(size_t(first) + k) * kPlane + i]) * ch.slope + ch.offset)];
            bgr[0] += q.rgbBlue, bgr[1] += q.rgbGreen, bgr[2] += q.rgbRed;
        }
        for (int k = 0; k < 3; ++k)
            out[i * pixelBytes + size_t(k)] = static_cast<unsigned char>(std::min(255, bgr[k]));
    }
    return out;
}

void Render(benchmark::State& state, CComPtr<IColorScheme> (*make)(), bool lut)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        const LONG pixelBytes = LONG(state.range(0));
        const unsigned threads = unsigned(state.range(1));
        lw::ScopedParallelThreadCount force(threads);
        BusyLoad load(BusyProcessesFor(state.range(3)));
        const bool vector = lw::SetRenderVectorPath(state.range(2) != 0);
        const bool gathers = lw::SetRenderAvx2Gathers(state.range(2) == 2);
        const lw::RenderVectorCounts before = lw::RenderVectorPathCounts();
        Image image(pixelBytes);
        CComPtr<IColorScheme> scheme = make();
        TimeRender(
            state, image, scheme, [&] { return Reference(image, scheme, lut); }, lut ? 1 : kChannels);
        // Whether the renders took the vector path, and its levels in integers.
        const lw::RenderVectorCounts after = lw::RenderVectorPathCounts();
        state.counters["vector_used"] = after.drawn > before.drawn ? 1 : 0;
        state.counters["integer_used"] = after.integer > before.integer ? 1 : 0;
        ReportLoad(state, load);
        lw::SetRenderVectorPath(vector);
        lw::SetRenderAvx2Gathers(gathers);
    }
    CoUninitialize();
}

void RenderMultiChannel(benchmark::State& state)
{
    Render(state, &MultiScheme, false);
}
void RenderLut(benchmark::State& state)
{
    Render(state, &LutScheme, true);
}

// Adds one colour into the image's 32-bit bitmap, checks it once and times it against the
// one-channel copy.
void AddOnce(benchmark::State& state, Image& image)
{
    const uint32_t colour = 0x010101;
    auto add = [&] {
        lw::ParallelFor(
            size_t(kSide),
            [&](size_t y0, size_t y1) {
                uint32_t* p = reinterpret_cast<uint32_t*>(image.dib.data()) + y0 * size_t(kSide);
                uint32_t* end = reinterpret_cast<uint32_t*>(image.dib.data()) + y1 * size_t(kSide);
#if defined(__SSE2__)
                const __m128i c = _mm_set1_epi32(int(colour));
                for (; p + 4 <= end; p += 4) {
                    __m128i* at = reinterpret_cast<__m128i*>(p);
                    _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), c));
                }
#endif
                for (; p < end; ++p)
                    for (int k = 0; k < 24; k += 8) {
                        const uint32_t b =
                            std::min<uint32_t>(255, ((*p >> k) & 0xFF) + ((colour >> k) & 0xFF));
                        *p = (*p & ~(0xFFu << k)) | (b << k);
                    }
            },
            8);
    };
    add();
    if (image.dib[0] != 1 || image.dib[3] != 0 || image.dib[image.dib.size() - 2] != 1) {
        state.SkipWithError("the bitmap was not added to");
        return;
    }
    TimeAgainst(state, BaselineSeconds(image, 1), add);
}

// The write alone of the LUT render into a 32-bit bitmap: each pixel's colour bytes get one
// colour added with saturation, in bands of 8 rows on the pool, as the render's bands.
void BitmapAdd(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
        Image image(4);
        AddOnce(state, image);
    }
    CoUninitialize();
}

// The baselines by themselves: one-thread copies of three channels and of one.
void CopyData(benchmark::State& state)
{
    const AlignedVector<uint16_t> data = RandomSamples();
    const size_t bytes = size_t(state.range(0)) * kPlane * sizeof(uint16_t);
    std::vector<unsigned char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), data.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Arguments {bytes per pixel, threads (0: all cores), vector path, busy (1: as many busy
// processes as processors beside)}, the render's own time, at least 2 s; every render with the
// vector path and without it.
void RenderRuns(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"pixel", "threads", "vector", "busy"})
        ->UseManualTime()
        ->MinTime(2.0)
        ->Unit(benchmark::kMillisecond);
}
void MultiChannelArgs(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{4, 3}, {1, 4, 0}, {1, 2, 0}, {0, 1}});
}
void LutArgs(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{4, 3}, {1, 4, 0}, {1, 0}, {0, 1}});
}
BENCHMARK(RenderMultiChannel)->Apply(RenderRuns)->Apply(MultiChannelArgs);
BENCHMARK(RenderLut)->Apply(RenderRuns)->Apply(LutArgs);
BENCHMARK(BitmapAdd)->ArgName("threads")->Arg(0)->Arg(2)->Arg(1)->UseManualTime()->MinTime(2.0)->Unit(
    benchmark::kMillisecond);
BENCHMARK(CopyData)->ArgName("channels")->Arg(3)->Arg(1)->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace
