#pragma once
// What the colour-scheme render benchmarks share: a 2048 x 2048 three-channel 16-bit image (samples
// random over all 16 bits) with its stretches and render request, the one-thread copy baseline, and
// the run that checks a picture once and then times the renders against the baseline.

#include "BenchTiming.h"
#include "Tintset/Tintset.h"

#include "com/comptr.h"
#include "com/objbase.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace schemebench
{

using namespace benchtiming;

constexpr LONG kSide = 2048;
constexpr LONG kChannels = 3;
constexpr size_t kPlane = size_t(kSide) * kSide;

template <class I> CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> p;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&p));
    return p;
}

// Three planes of samples random over all 16 bits.
inline std::vector<uint16_t> RandomSamples()
{
    std::vector<uint16_t> data(kChannels * kPlane);
    std::mt19937 random(7);
    for (auto& v : data)
        v = static_cast<uint16_t>(random() >> 16);
    return data;
}

// The image, a bitmap of its size with pixelBytes bytes a pixel, and the request drawing all
// channels of the one into the other.
struct Image {
    std::vector<uint16_t> data = RandomSamples();
    std::vector<unsigned char> dib;
    CComPtr<IChannelStretchCollection> stretches =
        Make<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
    sAddToBitmapArgs args{};

    explicit Image(LONG pixelBytes) : dib(kPlane * size_t(pixelBytes))
    {
        stretches->put_Count(kChannels);
        sAddToBitmapArgs& a = args;
        a.bmiBitsSize[2] = a.bmiBitsSize[3] = kSide;
        a.bmiBitsIncr[0] = 1;
        a.bmiBitsIncr[1] = pixelBytes;
        a.bmiBitsIncr[2] = kSide * pixelBytes;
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

// The median time of a one-thread copy of the bytes the render reads, over at least half a second.
inline double BaselineSeconds(const Image& image, size_t channels)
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

// Times work() against a baseline of the given seconds: median of the runs and its ratio.
inline void TimeAgainst(benchmark::State& state, double baseline, const std::function<void()>& work)
{
    ReportAgainst(state, baseline, TimedIterations(state, work));
    state.SetItemsProcessed(state.iterations() * int64_t(kPlane));
}

// Draws once on the black bitmap and compares the colour bytes with reference(), then times the
// renders against the copy of channelsRead channels.
inline void TimeRender(benchmark::State& state, Image& image, IColorScheme* scheme,
                       const std::function<std::vector<unsigned char>()>& reference, size_t channelsRead)
{
    if (FAILED(scheme->AddToBitmap(&image.args))) {
        state.SkipWithError("render failed");
        return;
    }
    const std::vector<unsigned char> expected = reference();
    const size_t pixelBytes = size_t(image.args.bmiBitsIncr[1]);
    for (size_t i = 0; i < image.dib.size(); ++i)
        if (i % pixelBytes < 3 && image.dib[i] != expected[i]) {
            state.SkipWithError("the picture differs from the reference");
            return;
        }

    TimeAgainst(state, BaselineSeconds(image, channelsRead), [&] { scheme->AddToBitmap(&image.args); });
}

} // namespace schemebench
