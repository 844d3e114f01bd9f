#pragma once
// What the colour-scheme render benchmarks share: a 2048 x 2048 three-channel 16-bit image (samples
// random over all 16 bits) with its stretches and render request, the copy baseline (made with the
// same number of threads), the peer's stretch and merge (OpenCV's convertScaleAbs of each channel
// and merge), and the run that checks a picture once and then times the renders against both.

#include "BenchTiming.h"
#include "PeerBench.h"
#include "Tintset/Tintset.h"

#include "com/comptr.h"
#include "com/objbase.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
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

// Memory on 64-byte lines, as a document's planes (mapped pages) and a device-independent bitmap's
// bits lie; the peer's planes are as aligned (cv::Mat).
template <class T> struct LineAligned {
    using value_type = T;
    LineAligned() = default;
    template <class U> LineAligned(const LineAligned<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
    template <class U> bool operator==(const LineAligned<U>&) const { return true; }
};
template <class T> using AlignedVector = std::vector<T, LineAligned<T>>;

// The multi-channel scheme of the three channels: hues 0, 80 and 160.
inline CComPtr<IColorScheme> MultiScheme()
{
    CComPtr<IMultiColorScheme> s = Make<IMultiColorScheme>(CLSID_MultiColorScheme);
    CComPtr<IMultiChannelColorMapCollection> maps;
    s->get_Maps(&maps);
    for (LONG hue : {0, 80, 160}) {
        CComPtr<IMultiChannelColorMap> map = Make<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
        map->put_Hue(hue);
        maps->AddItem(map);
    }
    s->put_ChannelCount(kChannels);
    s->put_ViewCount(1);
    return CComPtr<IColorScheme>(s.p);
}

// Three planes of samples random over all 16 bits.
inline AlignedVector<uint16_t> RandomSamples()
{
    AlignedVector<uint16_t> data(kChannels * kPlane);
    std::mt19937 random(7);
    for (auto& v : data)
        v = static_cast<uint16_t>(random() >> 16);
    return data;
}

// The image, a bitmap of its size with pixelBytes bytes a pixel, and the request drawing all
// channels of the one into the other.
struct Image {
    AlignedVector<uint16_t> data = RandomSamples();
    AlignedVector<unsigned char> dib;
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

// The median time of a copy of the bytes the render reads made with the benchmark's thread count.
inline double BaselineSeconds(const Image& image, size_t channels)
{
    const size_t bytes = channels * kPlane * sizeof(uint16_t);
    std::vector<unsigned char> target(bytes);
    return benchpeer::ParallelCopySeconds(reinterpret_cast<const unsigned char*>(image.data.data()),
                                          target.data(), bytes);
}

// The peer's per-channel stretch of the image's first channels to bytes and their merge into one
// picture of pixelBytes bytes a pixel (0: no peer in this build). Every plane it writes, the
// picture and the zero plane of a 32-bit picture's fourth byte are made before the timing, as our
// bitmap is.
inline benchpeer::PeerTimes PeerRenderTimes(const Image& image, size_t channels, int pixelBytes)
{
#ifdef QZ_BENCH_OPENCV
    std::vector<cv::Mat> planes, bytes;
    for (size_t c = 0; c < channels; ++c) {
        planes.emplace_back(kSide, kSide, CV_16UC1, const_cast<uint16_t*>(image.data.data() + c * kPlane));
        bytes.emplace_back(kSide, kSide, CV_8UC1);
    }
    cv::Mat out(kSide, kSide, pixelBytes == 4 ? CV_8UC4 : CV_8UC3);
    // The merge's inputs share the stretched planes' bytes.
    std::vector<cv::Mat> merged(bytes);
    if (pixelBytes == 4)
        merged.push_back(cv::Mat::zeros(kSide, kSide, CV_8UC1));
    const void* const picture = out.data;
    auto render = [&] {
        for (size_t c = 0; c < channels; ++c)
            cv::convertScaleAbs(planes[c], bytes[c], 255.0 / 65535.0);
        if (channels == 1)
            cv::cvtColor(bytes[0], out, pixelBytes == 4 ? cv::COLOR_GRAY2BGRA : cv::COLOR_GRAY2BGR);
        else
            cv::merge(merged, out);
    };
    const benchpeer::PeerTimes times = benchpeer::PeerTimesOf(render);
    if (out.data != picture || bytes[0].data != merged[0].data)
        std::fprintf(stderr, "the peer made its planes again during the timing\n");
    return times;
#else
    (void)image, (void)channels, (void)pixelBytes;
    return {};
#endif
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

    const double baseline = BaselineSeconds(image, channelsRead);
    const double cpu0 = benchpeer::ProcessCpuSeconds();
    const double ours = TimedIterations(state, [&] { scheme->AddToBitmap(&image.args); });
    const double cpu =
        (benchpeer::ProcessCpuSeconds() - cpu0) / double(std::max<int64_t>(1, state.iterations()));
    ReportAgainst(state, baseline, ours);
    state.SetItemsProcessed(state.iterations() * int64_t(kPlane));
    const benchpeer::PeerTimes peer = PeerRenderTimes(image, channelsRead, int(pixelBytes));
    benchpeer::ReportPeer(state, std::to_string(channelsRead) + "-channel render", ours, peer.wall);
    benchpeer::ReportPeerCpu(state, cpu, peer.cpu);
}

} // namespace schemebench
