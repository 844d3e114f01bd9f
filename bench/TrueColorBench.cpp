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
#include "SchemeRenderBench.h"

#include <cmath>

namespace
{

using namespace schemebench;

constexpr LONG kPixelBytes = 4;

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

void Render(benchmark::State& state, CComPtr<IColorScheme> (*make)(),
            std::vector<unsigned char> (*reference)(Image&, IColorScheme*), size_t channelsRead)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
        Image image(kPixelBytes);
        // Stretched over the whole range.
        for (LONG c = 0; c < kChannels; ++c)
            image.Stretch(c)->put_HigherLimit(65535);
        CComPtr<IColorScheme> scheme = make();
        TimeRender(
            state, image, scheme, [&] { return reference(image, scheme); }, channelsRead);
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
