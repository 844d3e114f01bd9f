// One full paint of a 2048 x 2048 two-channel 16-bit document at zoom 1 through the 2-D port
// (block request, bitmap cleared, colour-scheme render, copy of the bitmap into a 32-bit DC)
// against the colour-scheme render of the same rows alone, timed in the same run.
//
// Argument: threads (0: all cores). Each benchmark checks once, before timing, that the port's
// picture in the DC is the scheme's render. Counters: "baseline_ms" the median scheme render,
// "median_ms" the median paint through the port, "x_baseline" their ratio. Aim: at most 1.2.
//
// TiledPaint: one full render of a 512 x 512 x 64 two-channel 16-bit document as 64 tiles through
// the tiled port (every plane pending, block requests, tiles cleared, scheme renders, copy into the
// DC) against the scheme renders of the same planes into bitmaps of the tiles' size. Aim: at most
// 1.25.
#include "DocBlock.h"
#include "LumwiseView.h"
#include "View2DPort.h"
#include "View4DPort.h"

#include "com/comptr.h"
#include "com/objbase.h"
#include "gdi/bitmap.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace
{

constexpr int kSide = 2048;
using Clock = std::chrono::steady_clock;

template <class I> CComPtr<I> Make(REFCLSID clsid)
{
    CComPtr<I> p;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_UUIDOF(I), reinterpret_cast<void**>(&p));
    return p;
}

CComPtr<IColorSchemeCollection> TwoChannelSchemes()
{
    CComPtr<IMultiColorScheme> scheme = Make<IMultiColorScheme>(CLSID_MultiColorScheme);
    CComPtr<IMultiChannelColorMapCollection> maps;
    scheme->get_Maps(&maps);
    for (LONG hue : {0, 80}) {
        CComPtr<IMultiChannelColorMap> map = Make<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
        map->put_Hue(hue);
        maps->AddItem(map);
    }
    CComPtr<IColorSchemeCollection> schemes = Make<IColorSchemeCollection>(CLSID_ColorSchemeCollection);
    schemes->AddItem(scheme);
    return schemes;
}

// A view without a window whose client area is the whole picture.
class CBenchView : public CLumwiseView
{
  public:
    void GetClientRect(RECT* rect) override { ::SetRect(rect, 0, 0, kSide, kSide); }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void PortPaint(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
        auto* doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {16, 2, kSide, kSide, 1, 1};
        doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, 0);
        {
            int64_t first[7] = {}, count[7] = {0, 2, kSide, kSide, 1, 1, 1};
            lw::CDocBlock block(doc->m_pDataHolder, first, count, true);
            std::mt19937 random(7);
            auto* p = reinterpret_cast<uint16_t*>(block.Data());
            for (size_t i = 0; i < size_t(2) * kSide * kSide; ++i)
                p[i] = static_cast<uint16_t>(random() >> 16);
        }
        doc->put_ColorSchemes(TwoChannelSchemes());
        auto* view = new CBenchView;
        doc->AddView(view);
        view->m_docMap.SetNChannels(doc, 3);
        if (view->m_pStretches)
            view->m_pStretches->put_Count(2);
        view->m_nPort = vpm2DImage;
        view->m_pPort = CreateViewPort(view, vpm2DImage, ptWord, -1);
        auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);

        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kSide;
        bi.bmiHeader.biHeight = -kSide;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        CBitmap bitmap;
        bitmap.Attach(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);

        // The scheme render alone: the same rows of the same block into a bitmap of the same rows.
        int64_t first[7] = {}, count[7] = {0, 2, kSide, kSide, 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
        const LONG stride = (kSide * 3 + 3) & ~3;
        std::vector<BYTE> dib(size_t(stride) * kSide);
        sAddToBitmapArgs args{};
        args.bmiBitsSize[0] = 8;
        args.bmiBitsSize[1] = 3;
        args.bmiBitsSize[2] = kSide;
        args.bmiBitsSize[3] = kSide;
        args.bmiBitsIncr[0] = 1;
        args.bmiBitsIncr[1] = 3;
        args.bmiBitsIncr[2] = stride;
        args.bmiBitsMemSize = LONG(dib.size());
        args.pBmiBits = dib.data();
        args.dataType = ptWord;
        args.dataSize[0] = 16;
        args.dataSize[1] = 2;
        args.dataSize[2] = kSide;
        args.dataSize[3] = kSide;
        args.dataIncr[0] = LONG(block.Step(1));
        args.dataIncr[1] = LONG(block.Step(2));
        args.dataIncr[2] = LONG(block.Step(3));
        args.dataMemSize = LONG(block.Step(4));
        args.pData = block.Data();

        if (!port || port->m_dZoom != 1.0 || FAILED(view->AddToBitmap(&args))) {
            state.SkipWithError("no port at zoom 1, or the render failed");
        } else {
            port->Draw(&dc, FALSE);
            const auto* pixels = static_cast<const uint32_t*>(bits);
            for (size_t y = 0; y < size_t(kSide); ++y)
                for (size_t x = 0; x < size_t(kSide); ++x) {
                    const BYTE* q = &dib[y * stride + x * 3];
                    if ((pixels[y * kSide + x] & 0xFFFFFF) != uint32_t(q[0] | q[1] << 8 | q[2] << 16)) {
                        state.SkipWithError("the port's picture differs from the scheme's render");
                        y = kSide;
                        break;
                    }
                }
        }
        std::vector<double> baseline;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1000);
        while (Clock::now() < end || baseline.size() < 10) {
            const Clock::time_point t0 = Clock::now();
            view->AddToBitmap(&args);
            benchmark::ClobberMemory();
            baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
        std::vector<double> times;
        for (auto _ : state) {
            const Clock::time_point t0 = Clock::now();
            port->Draw(&dc, FALSE);
            benchmark::ClobberMemory();
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            state.SetIterationTime(t);
            times.push_back(t);
        }
        const double base = Median(baseline), median = Median(times);
        state.counters["threads"] = double(lw::ParallelThreadCount());
        state.counters["baseline_ms"] = base * 1e3;
        state.counters["median_ms"] = median * 1e3;
        state.counters["x_baseline"] = base > 0 ? median / base : 0;
        dc.SelectObject(old);
        delete view;
        delete doc;
    }
    CoUninitialize();
}

void TiledPaint(benchmark::State& state)
{
    constexpr int kPlane = 512, kPlanes = 64;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
        auto* doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {16, 2, kPlane, kPlane, kPlanes, 1};
        doc->Resize(ptWord, 5, sizes, nullptr, 0, nullptr, 0);
        {
            int64_t first[7] = {}, count[7] = {0, 2, kPlane, kPlane, kPlanes, 1, 1};
            lw::CDocBlock block(doc->m_pDataHolder, first, count, true);
            std::mt19937 random(7);
            auto* p = reinterpret_cast<uint16_t*>(block.Data());
            for (size_t i = 0; i < size_t(2) * kPlane * kPlane * kPlanes; ++i)
                p[i] = static_cast<uint16_t>(random() >> 16);
        }
        doc->put_ColorSchemes(TwoChannelSchemes());
        auto* view = new CBenchView;
        doc->AddView(view);
        view->m_docMap.SetNChannels(doc, 3);
        if (view->m_pStretches)
            view->m_pStretches->put_Count(2);
        view->m_nPort = vpm3DTiled;
        view->m_pPort = CreateViewPort(view, vpm3DTiled, ptWord, -1);
        auto* port = dynamic_cast<CView4DPort*>(view->m_pPort);

        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kSide;
        bi.bmiHeader.biHeight = -kSide;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        CBitmap bitmap;
        bitmap.Attach(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);

        // The scheme renders alone: each plane into a bitmap of one tile.
        const int tw = port ? port->m_nTileWidth : 1, th = port ? port->m_nTileHeight : 1;
        int64_t first[7] = {}, count[7] = {0, 2, kPlane, kPlane, kPlanes, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
        const LONG stride = (tw * 3 + 3) & ~3;
        std::vector<BYTE> tile(size_t(stride) * th + 4);
        sAddToBitmapArgs args{};
        args.bmiBitsSize[0] = 8;
        args.bmiBitsSize[1] = 3;
        args.bmiBitsSize[2] = tw;
        args.bmiBitsSize[3] = th;
        args.bmiBitsIncr[0] = 1;
        args.bmiBitsIncr[1] = 3;
        args.bmiBitsIncr[2] = stride;
        args.bmiBitsMemSize = LONG(tile.size());
        args.pBmiBits = tile.data();
        args.dataType = ptWord;
        args.dataSize[0] = 16;
        args.dataSize[1] = 2;
        args.dataSize[2] = kPlane;
        args.dataSize[3] = kPlane;
        args.dataIncr[0] = LONG(block.Step(1));
        args.dataIncr[1] = LONG(block.Step(2));
        args.dataIncr[2] = LONG(block.Step(3));
        args.dataMemSize = LONG(block.Step(4));
        args.pData = block.Data();
        auto renderPlanes = [&](int last) {
            for (int z = 0; z < last; ++z) {
                args.pData = block.Data() + z * block.Step(4);
                std::fill(tile.begin(), tile.end(), BYTE(0));
                view->AddToBitmap(&args);
            }
        };

        if (!port || port->m_nColumns * port->m_nRows < kPlanes || FAILED(view->AddToBitmap(&args))) {
            state.SkipWithError("no tiled port of 64 tiles, or the render failed");
        } else {
            // The last tile of the port's picture is the last plane's render.
            renderPlanes(kPlanes);
            port->UpdateBitmap();
            port->Draw(&dc, FALSE);
            const RECT r = port->WindowTileRect(kPlanes - 1);
            const auto* pixels = static_cast<const uint32_t*>(bits);
            bool same = int(r.right) <= kSide && int(r.bottom) <= kSide;
            for (int y = 0; same && y < th; ++y)
                for (int x = 0; x < tw; ++x) {
                    const BYTE* q = &tile[size_t(y) * stride + size_t(x) * 3];
                    if ((pixels[size_t(r.top + y) * kSide + size_t(r.left + x)] & 0xFFFFFF) !=
                        uint32_t(q[0] | q[1] << 8 | q[2] << 16)) {
                        same = false;
                        break;
                    }
                }
            if (!same)
                state.SkipWithError("the port's tile differs from the scheme's render");
        }
        std::vector<double> baseline;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1000);
        while (Clock::now() < end || baseline.size() < 10) {
            const Clock::time_point t0 = Clock::now();
            renderPlanes(kPlanes);
            benchmark::ClobberMemory();
            baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
        std::vector<double> times;
        for (auto _ : state) {
            const Clock::time_point t0 = Clock::now();
            port->UpdateBitmap();
            port->Draw(&dc, FALSE);
            benchmark::ClobberMemory();
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            state.SetIterationTime(t);
            times.push_back(t);
        }
        const double base = Median(baseline), median = Median(times);
        state.counters["threads"] = double(lw::ParallelThreadCount());
        state.counters["baseline_ms"] = base * 1e3;
        state.counters["median_ms"] = median * 1e3;
        state.counters["x_baseline"] = base > 0 ? median / base : 0;
        dc.SelectObject(old);
        delete view;
        delete doc;
    }
    CoUninitialize();
}

BENCHMARK(TiledPaint)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(2)
    ->Arg(1)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(PortPaint)->ArgName("threads")->Arg(0)->Arg(2)->Arg(1)->UseManualTime()->MinTime(2.0)->Unit(
    benchmark::kMillisecond);

} // namespace
