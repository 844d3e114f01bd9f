// The colour-scheme render of a 2048 x 2048 three-channel 16-bit image into a 32-bit DIB, through
// the multi-channel scheme and through a LUT scheme, against a plain copy of the same data bytes.
// Single-threaded; rates are pixels per second.
#include "Tintset/Tintset.h"

#include "com/comptr.h"
#include "com/objbase.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

constexpr LONG kSide = 2048;
constexpr LONG kChannels = 3;

struct Image {
    std::vector<uint16_t> data = std::vector<uint16_t>(size_t(kChannels) * kSide * kSide);
    std::vector<unsigned char> dib = std::vector<unsigned char>(size_t(kSide) * kSide * 4);
    Image()
    {
        std::mt19937 random(7);
        for (auto& v : data)
            v = static_cast<uint16_t>(random() & 0x0FFF);
    }
    sAddToBitmapArgs Request(IChannelStretchCollection* stretches, LONG pixelBytes)
    {
        sAddToBitmapArgs a{};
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
        a.dataIncr[0] = LONG(sizeof(uint16_t)) * kSide * kSide;
        a.dataIncr[1] = LONG(sizeof(uint16_t));
        a.dataIncr[2] = LONG(sizeof(uint16_t)) * kSide;
        a.dataMemSize = LONG(data.size() * sizeof(uint16_t));
        a.pData = reinterpret_cast<unsigned char*>(data.data());
        a.dataHigher = 4095;
        a.pStretches = stretches;
        a.dataTotalChannelCount = kChannels;
        return a;
    }
};

template <class I> CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> p;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&p));
    return p;
}

CComPtr<IColorScheme> MultiScheme()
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

CComPtr<IColorScheme> LutScheme()
{
    CComPtr<IColorScheme> s = Make<IColorScheme>(CLSID_SingleColorScheme);
    s->put_ChannelCount(kChannels);
    s->put_ViewCount(1);
    return s;
}

void Render(benchmark::State& state, CComPtr<IColorScheme> (*make)())
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        Image image;
        CComPtr<IColorScheme> scheme = make();
        CComPtr<IChannelStretchCollection> stretches =
            Make<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        stretches->put_Count(kChannels);
        sAddToBitmapArgs args = image.Request(stretches, LONG(state.range(0)));
        for (auto _ : state) {
            std::memset(image.dib.data(), 0, image.dib.size());
            if (FAILED(scheme->AddToBitmap(&args)))
                state.SkipWithError("render failed");
            benchmark::DoNotOptimize(image.dib.data());
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    }
    CoUninitialize();
}

void RenderMultiChannel(benchmark::State& state)
{
    Render(state, &MultiScheme);
}
void RenderLut(benchmark::State& state)
{
    Render(state, &LutScheme);
}

// The floor: the same data bytes copied once, with the same clearing of the bitmap.
void CopyData(benchmark::State& state)
{
    Image image;
    std::vector<uint16_t> target(image.data.size());
    for (auto _ : state) {
        std::memset(image.dib.data(), 0, image.dib.size());
        std::memcpy(target.data(), image.data.data(), image.data.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::DoNotOptimize(image.dib.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

// Argument: bytes per pixel of the bitmap (4: a 32-bit DIB; 3: the 24-bit DIB of the views).
BENCHMARK(RenderMultiChannel)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderLut)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyData)->Unit(benchmark::kMillisecond);

} // namespace
