// The true-colour render of a 2048 x 2048 three-channel 16-bit image (samples random over all 16
// bits, stretched over the whole range) into a 32-bit DIB, and the weighted false-colour render of
// two such channels, each against a one-thread copy of the bytes the render reads (three channels,
// two channels), timed in the same run.
//
// Argument: threads (0: all cores). Each benchmark checks its picture once, before timing, against
// a reference drawn here from the scheme's own tables and lines. The bitmap is not cleared between
// renders: the render adds with saturation, the same work whatever the bitmap holds.
//
// Counters: "baseline_ms" the median copy, "median_ms" the median render, "x_baseline" their ratio.
// Aims: both renders within 4x of their baselines.
#include "Tintset/Tintset.h"

#include "com/comptr.h"
#include "com/objbase.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

constexpr LONG kSide = 2048;
constexpr LONG kChannels = 3;
constexpr size_t kPlane = size_t(kSide) * kSide;
constexpr LONG kPixelBytes = 4;

using Clock = std::chrono::steady_clock;

template <class I> CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> p;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&p));
    return p;
}

struct Image {
    std::vector<uint16_t> data;
    std::vector<unsigned char> dib = std::vector<unsigned char>(kPlane * kPixelBytes);
    CComPtr<IChannelStretchCollection> stretches =
        Make<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    sAddToBitmapArgs args{};

    Image() : data(kChannels * kPlane)
    {
        std::mt19937 random(7);
        for (auto& v : data)
            v = static_cast<uint16_t>(random() >> 16);
        stretches->put_Count(kChannels);
        for (LONG c = 0; c < kChannels; ++c) {
            CComPtr<IChannelStretch> s;
            stretches->get_Item(c, &s);
            s->put_HigherLimit(65535);
        }
        sAddToBitmapArgs& a = args;
        a.bmiBitsSize[2] = a.bmiBitsSize[3] = kSide;
        a.bmiBitsIncr[0] = 1;
        a.bmiBitsIncr[1] = kPixelBytes;
        a.bmiBitsIncr[2] = kSide * kPixelBytes;
        a.bmiBitsMemSize = LONG(dib.size());
        a.pBmiBits = dib.data();
        a.dataType = 4;
        a.dataSize[0] = 16;
        a.dataSize[1] = kChannels;
        a.dataSize[2] = a.dataSize[3] = kSide;
        a.dataIncr[0] = LONG(sizeof(uint16_t) * kPlane);
        a.dataIncr[1] = LONG(sizeof(uint16_t));
        a.dataIncr[2] = LONG(sizeof(uint16_t)) * kSide;
        a.dataMemSize = LONG(data.size() * sizeof(uint16_t));
        a.pData = reinterpret_cast<unsigned char*>(data.data());
        a.dataLower = 0;
        a.dataHigher = 65535;
        a.pStretches = stretches;
        a.dataTotalChannelCount = kChannels;
    }
    CComPtr<IChannelStretch> Stretch(LONG c)
    {
        CComPtr<IChannelStretch> s;
        stretches->get_Item(c, &s);
        return s;
    }
};

CComPtr<IColorScheme> TrueScheme()
{
    CComPtr<ITrueColorScheme> s = Make<ITrueColorScheme>(CLSID_TrueColorScheme);
    s->put_ChannelCount(kChannels);
    s->put_ViewCount(1);
    CComPtr<ITrueChannelColorMapCollection> maps;
    s->get_Maps(&maps);
    LONG c = 0;
    for (double w : {460.0, 530.0, 620.0}) {
        CComPtr<ITrueChannelColorMap> map;
        maps->get_Item(c++, &map);
        map->put_Wavelength(w);
        map->put_Width(20);
    }
    return CComPtr<IColorScheme>(s.p);
}

CComPtr<IColorScheme> WfcScheme()
{
    CComPtr<IColorScheme> s = Make<IColorScheme>(CLSID_WfcColorScheme);
    s->put_ChannelCount(2);
    s->put_ViewCount(1);
    return s;
}

// The true-colour picture on a black bitmap: every channel's table entry at its rounded level,
// the slope divided by the normalising factor, added per component and limited to 255.
std::vector<unsigned char> TrueReference(Image& image, IColorScheme* scheme)
{
    sAddToBitmapArgs a = image.args;
    struct Channel {
        RGBQUAD table[256];
        double slope, offset;
    } channels[kChannels];
    double sums[3] = {0, 0, 0};
    for (LONG c = 0; c < kChannels; ++c) {
        CComPtr<IViewColorScheme> view;
        scheme->GetViewColorScheme(0, c, &view);
        COLORREF colour = 0;
        view->get_Color(&a, &colour);
        for (int k = 0; k < 3; ++k)
            sums[k] += (colour >> (8 * k)) & 0xFF;
    }
    const double factor = std::max({sums[0], sums[1], sums[2]}) / 255.0;
    for (LONG c = 0; c < kChannels; ++c) {
        CComPtr<IViewColorScheme> view;
        scheme->GetViewColorScheme(0, c, &view);
        CComPtr<IChannelStretch> stretch = image.Stretch(c);
        a.pStretch = stretch;
        RGBQUAD* table = nullptr;
        view->get_Lut(&a, &table);
        std::memcpy(channels[c].table, table, sizeof channels[c].table);
        stretch->get_SlopeOffset(&a, &channels[c].slope, &channels[c].offset);
        channels[c].slope /= factor;
    }
    std::vector<unsigned char> out(image.dib.size(), 0);
    for (size_t i = 0; i < kPlane; ++i) {
        int bgr[3] = {0, 0, 0};
        for (LONG c = 0; c < kChannels; ++c) {
            const double x =
                double(image.data[size_t(c) * kPlane + i]) * channels[c].slope + channels[c].offset;
            const int level = !(x > 0) ? 0 : x >= 255 ? 255 : int(std::nearbyint(x));
            const RGBQUAD& q = channels[c].table[level];
            bgr[0] += q.rgbBlue, bgr[1] += q.rgbGreen, bgr[2] += q.rgbRed;
        }
        for (int k = 0; k < 3; ++k)
            out[i * kPixelBytes + size_t(k)] = static_cast<unsigned char>(std::min(255, bgr[k]));
    }
    return out;
}

// The weighted false-colour picture on a black bitmap: the table entry at the two channels'
// levels, each trunc(v * slope / 8 + offset / 8) within 0..31.
std::vector<unsigned char> WfcReference(Image& image, IColorScheme* scheme)
{
    sAddToBitmapArgs a = image.args;
    CComPtr<IViewColorScheme> view;
    scheme->GetViewColorScheme(0, -1, &view);
    CComPtr<IWfcViewColorScheme> wfc;
    view->QueryInterface(IID_IWfcViewColorScheme, reinterpret_cast<void**>(&wfc));
    CComPtr<IChannelStretch> colour = image.Stretch(0), intensity = image.Stretch(1);
    a.pStretch = colour;
    a.pStretch2 = intensity;
    RGBQUAD* table = nullptr;
    wfc->get_LutEx(&a, &table);
    double slopes[2], offsets[2];
    colour->get_SlopeOffset(&a, &slopes[0], &offsets[0]);
    intensity->get_SlopeOffset(&a, &slopes[1], &offsets[1]);
    auto level = [&](int k, double v) {
        const double x = v * (slopes[k] * 0.125) + offsets[k] * 0.125;
        return !(x > 0) ? 0 : x >= 31 ? 31 : int(x);
    };
    std::vector<unsigned char> out(image.dib.size(), 0);
    for (size_t i = 0; i < kPlane; ++i) {
        const RGBQUAD& e = table[level(0, image.data[i]) * 32 + level(1, image.data[kPlane + i])];
        out[i * kPixelBytes] = e.rgbBlue;
        out[i * kPixelBytes + 1] = e.rgbGreen;
        out[i * kPixelBytes + 2] = e.rgbRed;
    }
    return out;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median time of a one-thread copy of the bytes the render reads, over at least half a second.
double BaselineSeconds(const Image& image, size_t channels)
{
    const size_t bytes = channels * kPlane * sizeof(uint16_t);
    std::vector<unsigned char> target(bytes);
    const auto* source = reinterpret_cast<const unsigned char*>(image.data.data());
    std::vector<double> times;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < end || times.size() < 20) {
        const Clock::time_point t0 = Clock::now();
        std::memcpy(target.data(), source, bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return Median(times);
}

void Render(benchmark::State& state, CComPtr<IColorScheme> (*make)(),
            std::vector<unsigned char> (*reference)(Image&, IColorScheme*), size_t channelsRead)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
        Image image;
        CComPtr<IColorScheme> scheme = make();
        if (FAILED(scheme->AddToBitmap(&image.args))) {
            state.SkipWithError("render failed");
            CoUninitialize();
            return;
        }
        const std::vector<unsigned char> expected = reference(image, scheme);
        for (size_t i = 0; i < image.dib.size(); ++i)
            if (i % kPixelBytes < 3 && image.dib[i] != expected[i]) {
                state.SkipWithError("the picture differs from the reference");
                CoUninitialize();
                return;
            }

        const double baseline = BaselineSeconds(image, channelsRead);
        std::vector<double> times;
        for (auto _ : state) {
            const Clock::time_point t0 = Clock::now();
            scheme->AddToBitmap(&image.args);
            benchmark::ClobberMemory();
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            state.SetIterationTime(t);
            times.push_back(t);
        }
        const double median = Median(times);
        state.counters["threads"] = double(lw::ParallelThreadCount());
        state.counters["baseline_ms"] = baseline * 1e3;
        state.counters["median_ms"] = median * 1e3;
        state.counters["x_baseline"] = baseline > 0 ? median / baseline : 0;
        state.SetItemsProcessed(state.iterations() * int64_t(kPlane));
    }
    CoUninitialize();
}

void RenderTrueColor(benchmark::State& state)
{
    Render(state, &TrueScheme, &TrueReference, kChannels);
}
void RenderWeightedFalseColor(benchmark::State& state)
{
    Render(state, &WfcScheme, &WfcReference, 2);
}

void RenderRuns(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
}
BENCHMARK(RenderTrueColor)->Apply(RenderRuns)->Arg(0)->Arg(2)->Arg(1);
BENCHMARK(RenderWeightedFalseColor)->Apply(RenderRuns)->Arg(0)->Arg(2)->Arg(1);

} // namespace
