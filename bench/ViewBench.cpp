// Paints through the view's ports against the colour-scheme renders of the same pixels, timed in
// the same run. Argument: threads (0: all cores). Each benchmark checks once, before timing, that
// the port's picture in the DC is the scheme's render. Counters: "baseline_ms" the median scheme
// render, "median_ms" the median paint through the port, "x_baseline" their ratio; "copy_ms"
// (tiled and orthogonal) the median paint without a render, the copy into the DC alone.
//
// PortPaint: one full paint of a 2048 x 2048 two-channel 16-bit document at zoom 1 through the
// 2-D port (block request, the 32-bit DC's rows cleared and the scheme render straight into them)
// against the scheme render of the same rows alone. Aim: at most 1.2.
//
// TiledPaint: one full render of a 512 x 512 x 64 two-channel 16-bit document as 64 tiles through
// the tiled port (every plane pending, block requests, tiles cleared, scheme renders, copy into the
// DC) against the scheme renders of the same planes into bitmaps of the tiles' size. Aim: at most
// 1.25.
//
// OrthogonalPaint: one full render of the same document as three sections through the 3-D
// orthogonal port at zoom 1 (the panes cleared in the DC's surface and the scheme renders from the
// panes' cached blocks, as after a colour change, straight into it) against the scheme renders of
// the same three sections into bitmaps of their size. Aim: at most 1.25. Its "copy_ms" is the
// repaint from the panes' bitmaps (the first one renders them).
//
// ZStepPaint (threads, busy): z-stepping as the view does it on Page Down (`MoveByKey`: the port's
// SetPosition on axis 4 under the port hold, then the paint) through a 2048 x 2048 x 16 two-channel
// 16-bit document in a 1592 x 1024 view, one step a round, against the copy floor of the plane
// shown (its two channels' 16 MiB copied on the pool with the same threads) in the same round.
// "frames_per_s" the steps a second at the median, "copy_frames_per_s" the copy's; aim: at least
// half the copy's frames a second (x_baseline at most 2).
#include "BenchTiming.h"
#include "DocBlock.h"
#include "LumwiseView.h"
#include "View2DPort.h"
#include "View3DPort.h"
#include "View4DPort.h"
#include "ViewPortHold.h"

#include "com/comptr.h"
#include "com/objbase.h"
#include "gdi/bitmap.h"
#include "gdi/stretchpath.h"
#include "win32/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace
{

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

// A view without a window whose client area is the given size.
class CBenchView : public CLumwiseView
{
  public:
    CBenchView(int width, int height) : m_width(width), m_height(height) {}
    void GetClientRect(RECT* rect) override { ::SetRect(rect, 0, 0, m_width, m_height); }
    int m_width, m_height;
};

// COM for the benchmark's thread; declared before the set-up, so it ends after it.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// A two-channel 16-bit document of random samples (x, y, planes), its view of the given client
// size in one mode, and a 32-bit DC of that size.
struct BenchSetup {
    BenchSetup(int x, int y, int planes, int width, int height, ViewPortMode mode,
               const std::function<void(CBenchView*)>& before = nullptr)
    {
        doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {16, 2, x, y, planes, 1};
        doc->Resize(ptWord, planes > 1 ? 5 : 4, sizes, nullptr, 0, nullptr, 0);
        {
            lw::CDocBlock block(doc->m_pDataHolder, nullptr, nullptr, true);
            std::mt19937 random(7);
            auto* p = reinterpret_cast<uint16_t*>(block.Data());
            for (size_t i = 0; i < size_t(2) * x * y * planes; ++i)
                p[i] = static_cast<uint16_t>(random() >> 16);
        }
        doc->put_ColorSchemes(TwoChannelSchemes());
        view = new CBenchView(width, height);
        doc->AddView(view);
        view->m_docMap.SetNChannels(doc, 3);
        if (view->m_pStretches)
            view->m_pStretches->put_Count(2);
        if (before)
            before(view);
        view->m_nPort = mode;
        view->m_pPort = CreateViewPort(view, mode, ptWord, -1);
        whole = std::make_unique<lw::CDocBlock>(doc->m_pDataHolder, nullptr, nullptr, false);

        BITMAPINFO bi = lw::Dib32Info(width, -height);
        bitmap.Attach(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
        dcWidth = width;
    }
    ~BenchSetup()
    {
        dc.SelectObject(old);
        whole.reset();
        delete view;
        delete doc;
    }

    // The DC's pixel at (x, y) without its alpha byte.
    uint32_t Pixel(int x, int y) const
    {
        return static_cast<const uint32_t*>(bits)[size_t(y) * dcWidth + x] & 0xFFFFFF;
    }

    CLumwiseDoc* doc = nullptr;
    CBenchView* view = nullptr;
    std::unique_ptr<lw::CDocBlock> whole;
    CBitmap bitmap;
    CDC dc;
    CBitmap* old = nullptr;
    void* bits = nullptr;
    int dcWidth = 0;
};

// A 24-bit bitmap of columns x rows and the scheme's render record of a plane into it: across
// and down are the data axes (2 on) along the bitmap's x and y, data the plane's first sample.
struct SchemeTarget {
    SchemeTarget(const lw::CDocBlock& block, int columns, int rows, int across, int down, BYTE* data)
        : stride((columns * 3 + 3) & ~3), pixels(size_t(stride) * rows + 4)
    {
        args.bmiBitsSize[0] = 8;
        args.bmiBitsSize[1] = 3;
        args.bmiBitsSize[2] = columns;
        args.bmiBitsSize[3] = rows;
        args.bmiBitsIncr[0] = 1;
        args.bmiBitsIncr[1] = 3;
        args.bmiBitsIncr[2] = stride;
        args.bmiBitsMemSize = LONG(pixels.size());
        args.pBmiBits = pixels.data();
        args.dataType = ptWord;
        args.dataSize[0] = 16;
        args.dataSize[1] = 2;
        args.dataSize[2] = columns;
        args.dataSize[3] = rows;
        args.dataIncr[0] = LONG(block.Step(1));
        args.dataIncr[1] = LONG(block.Step(across));
        args.dataIncr[2] = LONG(block.Step(down));
        args.dataMemSize = LONG(block.Step(1) + (columns - 1) * block.Step(across) +
                                (rows - 1) * block.Step(down) + block.Step(1));
        args.pData = data;
    }
    // Cleared (the schemes add into the bitmap) and rendered.
    HRESULT Render(CLumwiseView* view)
    {
        std::fill(pixels.begin(), pixels.end(), BYTE(0));
        return view->AddToBitmap(&args);
    }
    // TRUE when the DC shows this bitmap at (left, top).
    bool ShownAt(const BenchSetup& setup, int left, int top) const
    {
        for (int y = 0; y < args.bmiBitsSize[3]; ++y)
            for (int x = 0; x < args.bmiBitsSize[2]; ++x) {
                const BYTE* q = &pixels[size_t(y) * stride + size_t(x) * 3];
                if (setup.Pixel(left + x, top + y) != uint32_t(q[0] | q[1] << 8 | q[2] << 16))
                    return false;
            }
        return true;
    }

    LONG stride;
    std::vector<BYTE> pixels;
    sAddToBitmapArgs args{};
};

// Times the baseline for at least a second and ten runs, then the port's paint as the
// benchmark's iterations, and reports both.
double MedianOf(const std::function<void()>& work)
{
    return benchtiming::MedianOf(work, std::chrono::milliseconds(1000), 10);
}

// copy, when given, is the port's paint without a render (the copy into the DC alone), reported
// as "copy_ms" to tell where the port's own time goes.
void TimeAgainstBaseline(benchmark::State& state, const std::function<void()>& baseline,
                         const std::function<void()>& paint, const std::function<void()>& copy = nullptr)
{
    const double b = MedianOf(baseline);
    const double median = benchtiming::TimedIterations(state, paint);
    // After the timed runs, so that they follow the baseline as in the other benchmarks.
    if (copy)
        state.counters["copy_ms"] = MedianOf(copy) * 1e3;
    benchtiming::ReportAgainst(state, b, median);
}

void PortPaint(benchmark::State& state)
{
    constexpr int kSide = 2048;
    ComScope com;
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    BenchSetup setup(kSide, kSide, 1, kSide, kSide, vpm2DImage);
    auto* port = dynamic_cast<CView2DPort*>(setup.view->m_pPort);
    // The scheme render alone: the same rows of the same block into a bitmap of the same rows.
    SchemeTarget target(*setup.whole, kSide, kSide, 2, 3, setup.whole->Data());
    if (!port || port->m_dZoom != 1.0 || FAILED(target.Render(setup.view))) {
        state.SkipWithError("no port at zoom 1, or the render failed");
        return;
    }
    port->Draw(&setup.dc, FALSE);
    if (!target.ShownAt(setup, 0, 0))
        state.SkipWithError("the port's picture differs from the scheme's render");
    TimeAgainstBaseline(
        state, [&] { setup.view->AddToBitmap(&target.args); }, [&] { port->Draw(&setup.dc, FALSE); });
    // 1 when the paints went straight into the DC's surface.
    state.counters["direct"] = port->m_bDrawnDirect ? 1 : 0;
}

constexpr int kPlane = 512, kPlanes = 64;

void TiledPaint(benchmark::State& state)
{
    ComScope com;
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    BenchSetup setup(kPlane, kPlane, kPlanes, 2048, 2048, vpm3DTiled);
    auto* port = dynamic_cast<CView4DPort*>(setup.view->m_pPort);
    // The scheme renders alone: each plane into a bitmap of one tile.
    const int tw = port ? port->m_nTileWidth : 1, th = port ? port->m_nTileHeight : 1;
    const lw::CDocBlock& block = *setup.whole;
    SchemeTarget tile(block, tw, th, 2, 3, block.Data());
    tile.args.dataSize[2] = kPlane;
    tile.args.dataSize[3] = kPlane;
    tile.args.dataMemSize = LONG(block.Step(4));
    auto renderPlanes = [&] {
        for (int z = 0; z < kPlanes; ++z) {
            tile.args.pData = block.Data() + z * block.Step(4);
            tile.Render(setup.view);
        }
    };
    if (!port || port->m_nColumns * port->m_nRows < kPlanes || FAILED(tile.Render(setup.view))) {
        state.SkipWithError("no tiled port of 64 tiles, or the render failed");
        return;
    }
    // The last tile of the port's picture is the last plane's render.
    renderPlanes();
    port->UpdateBitmap();
    port->Draw(&setup.dc, FALSE);
    const RECT r = port->WindowTileRect(kPlanes - 1);
    if (r.right > 2048 || r.bottom > 2048 || !tile.ShownAt(setup, r.left, r.top))
        state.SkipWithError("the port's tile differs from the scheme's render");
    TimeAgainstBaseline(
        state, renderPlanes,
        [&] {
            port->UpdateBitmap();
            port->Draw(&setup.dc, FALSE);
        },
        [&] { port->Draw(&setup.dc, FALSE); });
}

void OrthogonalPaint(benchmark::State& state)
{
    // Panes of exactly the sections' size: 512 + 6 + 64 both ways, zoom 1, no scales.
    constexpr int kClient = kPlane + 6 + kPlanes;
    const int at[3] = {kPlane / 2, kPlane / 3, kPlanes / 2};
    ComScope com;
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    BenchSetup setup(kPlane, kPlane, kPlanes, kClient, kClient, vpm3DOrthogonal, [&](CBenchView* view) {
        view->m_nHorAxis = view->m_nVerAxis = 0;
        for (int a = 0; a < 3; ++a)
            view->m_current[a + 2] = at[a];
    });
    auto* port = dynamic_cast<CView3DPort*>(setup.view->m_pPort);
    // The scheme renders alone: the three sections through the same position into bitmaps of
    // the sections' size.
    const lw::CDocBlock& block = *setup.whole;
    BYTE* data = block.Data();
    SchemeTarget sections[3] = {
        {block, kPlane, kPlane, 2, 3, data + at[2] * block.Step(4)},
        {block, kPlanes, kPlane, 4, 3, data + at[0] * block.Step(2)},
        {block, kPlane, kPlanes, 2, 4, data + at[1] * block.Step(3)},
    };
    auto renderSections = [&] {
        for (SchemeTarget& s : sections)
            s.Render(setup.view);
    };
    if (!port || port->m_dZoom != 1.0 || FAILED(sections[0].Render(setup.view))) {
        state.SkipWithError("no orthogonal port at zoom 1, or the render failed");
        return;
    }
    renderSections();
    port->UpdateBitmap();
    port->Draw(&setup.dc, FALSE);
    for (int i = 0; i < 3; ++i)
        if (!sections[i].ShownAt(setup, port->m_pane[i].left, port->m_pane[i].top))
            state.SkipWithError("the port's section differs from the scheme's render");
    // The panes the paint rendered straight into the DC.
    state.counters["direct_panes"] = std::popcount(unsigned(port->m_nDrawnDirect));
    TimeAgainstBaseline(
        state, renderSections,
        [&] {
            port->UpdateBitmap();
            port->Draw(&setup.dc, FALSE);
        },
        [&] { port->Draw(&setup.dc, FALSE); });
}

// WindowPaint: one full paint of the same 2048 x 2048 two-channel document into a 1000 x 800 view
// fitted to it (zoom about 0.39: the port renders every other sample of every other row into its
// 1024 x 1024 24-bit bitmap and the drawing layer's nearest-pixel stretched copy shrinks that into
// the 800 x 800 picture of the 32-bit DC) against the scheme render of the 1024 x 1024 pixels it
// shows alone. Checked once: the DC shows that render stretched as the port stretches it. Aim: at
// most 1.5.
void WindowPaint(benchmark::State& state)
{
    constexpr int kSide = 2048, kW = 1000, kH = 800;
    ComScope com;
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    BenchSetup setup(kSide, kSide, 1, kW, kH, vpm2DImage);
    auto* port = dynamic_cast<CView2DPort*>(setup.view->m_pPort);
    const int sx = port ? port->m_aStep[2] + 1 : 1, sy = port ? port->m_aStep[3] + 1 : 1;
    const int columns = kSide / sx, rows = kSide / sy;
    // The scheme render alone: the sampled rows of the block into a bitmap of the port's size.
    SchemeTarget target(*setup.whole, columns, rows, 2, 3, setup.whole->Data());
    target.args.dataIncr[1] = LONG(setup.whole->Step(2) * sx);
    target.args.dataIncr[2] = LONG(setup.whole->Step(3) * sy);
    target.args.dataMemSize = LONG(setup.whole->Step(1) + (columns - 1) * target.args.dataIncr[1] +
                                   (rows - 1) * target.args.dataIncr[2] + setup.whole->Step(1));
    if (!port || !(port->m_dZoom < 1.0) || sx < 2 || FAILED(target.Render(setup.view))) {
        state.SkipWithError("no fitted port below zoom 1, or the render failed");
        return;
    }
    port->Draw(&setup.dc, FALSE);
    // The same render stretched into a second DC as the port stretches its bitmap.
    {
        BITMAPINFO bi = lw::Dib32Info(kW, -kH);
        void* bits = nullptr;
        CBitmap bitmap;
        bitmap.Attach(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        BITMAPINFO source = lw::Dib32Info(columns, -rows);
        source.bmiHeader.biBitCount = 24;
        const CRect& picture = port->m_picture;
        const double z = port->m_dZoom * sy;
        const int y0 = std::max(int(picture.top), 0), y1 = std::min(int(picture.bottom), kH);
        dc.SetStretchBltMode(COLORONCOLOR);
        ::StretchDIBits(dc, picture.left, y0, picture.Width(), y1 - y0, 0, int((y0 - picture.top) / z),
                        columns, std::max(int(std::lround((y1 - y0) / z)), 1), target.pixels.data(), &source,
                        DIB_RGB_COLORS, SRCCOPY);
        const auto* expected = static_cast<const uint32_t*>(bits);
        for (int y = y0; y < y1; ++y)
            for (int x = std::max(int(picture.left), 0); x < std::min(int(picture.right), kW); ++x)
                if ((expected[size_t(y) * kW + x] & 0xFFFFFF) != setup.Pixel(x, y)) {
                    state.SkipWithError("the window's picture differs from the stretched scheme render");
                    y = y1;
                    break;
                }
        dc.SelectObject(old);
    }
    // Render and paint one after the other in each iteration: both see the same load.
    const auto [baseline, median] = benchtiming::TimedPairs(
        state, [&] { setup.view->AddToBitmap(&target.args); }, [&] { port->Draw(&setup.dc, FALSE); });
    benchtiming::ReportAgainst(state, baseline, median);
    state.counters["shown_pixels"] = double(columns) * rows;
    const double ratio = median / baseline;
    state.counters["aim_met"] = ratio <= 1.5 ? 1 : 0;
    std::printf("aim window paint: at most 1.50 x the scheme render at %u threads: %.2f, %s\n",
                lw::ParallelThreadCount(), ratio, ratio <= 1.5 ? "met" : "not met");
}

void ZStepPaint(benchmark::State& state)
{
    constexpr int kSide = 2048, kPlanes = 16, kW = 1592, kH = 1024;
    ComScope com;
    lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    BenchSetup setup(kSide, kSide, kPlanes, kW, kH, vpm2DImage);
    CViewPort* port = setup.view->m_pPort;
    const size_t planeBytes = size_t(2) * kSide * kSide * sizeof(uint16_t);
    if (!port || size_t(setup.whole->Step(4)) != planeBytes) {
        state.SkipWithError("no port, or the planes are not one after the other");
        return;
    }
    port->Draw(&setup.dc, FALSE);
    const BYTE* data = setup.whole->Data();
    std::vector<BYTE> copy(planeBytes);
    int z = 0;
    auto step = [&] {
        z = (z + 1) % kPlanes;
        {
            lw::CViewPortHold hold(setup.view);
            port->SetPosition(4, z, TRUE, -1);
        }
        port->Draw(&setup.dc, FALSE);
    };
    // The paint after a step shows the new plane: its picture is the picture of a port made there.
    step();
    {
        std::vector<uint32_t> stepped(static_cast<const uint32_t*>(setup.bits),
                                      static_cast<const uint32_t*>(setup.bits) + size_t(kW) * kH);
        CViewPort* again = CreateViewPort(setup.view, vpm2DImage, ptWord, -1);
        std::swap(setup.view->m_pPort, again);
        {
            lw::CViewPortHold hold(setup.view);
            setup.view->m_pPort->SetPosition(4, z, TRUE, -1);
        }
        setup.view->m_pPort->Draw(&setup.dc, FALSE);
        std::swap(setup.view->m_pPort, again);
        delete again;
        if (!std::equal(stepped.begin(), stepped.end(), static_cast<const uint32_t*>(setup.bits))) {
            state.SkipWithError("the stepped paint differs from a paint made at that plane");
            return;
        }
    }
    benchtiming::BusyLoad load(benchtiming::BusyProcessesFor(state.range(1)));
    const auto [baseline, median] = benchtiming::TimedPairs(
        state,
        [&] {
            const BYTE* from = data + size_t((z + 1) % kPlanes) * planeBytes;
            lw::ParallelFor(planeBytes >> 16, [&](size_t b, size_t e) {
                std::memcpy(copy.data() + (b << 16), from + (b << 16), (e - b) << 16);
            });
        },
        step);
    benchtiming::ReportAgainst(state, baseline, median);
    benchtiming::ReportLoad(state, load);
    state.counters["frames_per_s"] = median > 0 ? 1 / median : 0;
    state.counters["copy_frames_per_s"] = baseline > 0 ? 1 / baseline : 0;
    const double ratio = median / baseline;
    state.counters["aim_met"] = ratio <= 2 ? 1 : 0;
    std::printf(
        "aim z-step paint: at least half the copy floor's frames a second at %u threads: %.2f x, %s\n",
        lw::ParallelThreadCount(), ratio, ratio <= 2 ? "met" : "not met");
}

// StretchPaint: a 2048 x 2048 24-bit picture shrunk to the nearest pixel (COLORONCOLOR) into a
// 1000 x 800 32-bit surface, as a window shows a view that does not fit, through the nearest-pixel
// path against the general transfer of the same copy, timed in the same run. Arguments: threads
// and the path (1: nearest pixel, 0: general). Checked once: the two give the same pixels.
void StretchPaint(benchmark::State& state)
{
    const lw::ScopedParallelThreadCount force(unsigned(state.range(0)));
    constexpr int kSource = 2048, kW = 1000, kH = 800;
    const int stride = (kSource * 3 + 3) & ~3;
    std::vector<uint8_t> rows(size_t(stride) * kSource);
    std::mt19937 random(5);
    for (uint8_t& b : rows)
        b = uint8_t(random());
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kSource;
    bi.bmiHeader.biHeight = -kSource;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    BITMAPINFO target = lw::Dib32Info(kW, -kH);
    void* bits = nullptr;
    HBITMAP surface = CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    SetStretchBltMode(dc, COLORONCOLOR);
    auto paint = [&] {
        StretchDIBits(dc, 0, 0, kW, kH, 0, 0, kSource, kSource, rows.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    };
    const auto* pixels = static_cast<const uint32_t*>(bits);
    const bool was = lw::SetNearestStretchPath(false);
    paint();
    const std::vector<uint32_t> general(pixels, pixels + size_t(kW) * kH);
    const double generalTime = benchtiming::MedianOf(paint, std::chrono::milliseconds(1000), 5);
    lw::SetNearestStretchPath(true);
    paint();
    if (!std::equal(general.begin(), general.end(), pixels))
        state.SkipWithError("the nearest-pixel copy differs from the general transfer");
    lw::SetNearestStretchPath(state.range(1) != 0);
    const double median = benchtiming::TimedIterations(state, paint);
    benchtiming::ReportAgainst(state, generalTime, median);
    lw::SetNearestStretchPath(was);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(surface);
}
BENCHMARK(StretchPaint)
    ->ArgNames({"threads", "nearest"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

#define VIEW_BENCHMARK(function)                                                                             \
    BENCHMARK(function)->ArgName("threads")->Arg(0)->Arg(2)->Arg(1)->UseManualTime()->MinTime(2.0)->Unit(    \
        benchmark::kMillisecond)

VIEW_BENCHMARK(OrthogonalPaint);
VIEW_BENCHMARK(TiledPaint);
VIEW_BENCHMARK(PortPaint);
VIEW_BENCHMARK(WindowPaint);
BENCHMARK(ZStepPaint)
    ->Apply([](benchmark::internal::Benchmark* b) { benchtiming::ThreadsAndLoad(b); })
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
