// Reading and writing TIFF stacks of 2048 x 2048 x 64 16-bit samples (512 MiB), each against a
// plain libtiff loop doing the same work in the same run.
//
// TiffRead/<layout>/<compression>: the file read into a new document and every sample summed
// through the block walker, against a libtiff loop decoding every strip or tile of the same file
// with TIFFReadEncodedStrip/Tile into one freshly allocated buffer and summing it. Layouts: 0 the
// writer's own stack (3-D tiles, a plane a tile), 1 a file of 64 pages in strips of 64 rows (as
// other programs write stacks), 2 the same pages in Motorola byte order. Compressions: 1 none, 5
// LZW, 8 deflate, 32773 PackBits.
//
// TiffPages/<pages>/<threads>/<busy>: a file of 1, 10 or 100 uncompressed 2048 x 2048 16-bit
// pages, each page one strip (as tifffile and most other writers of stacks write them), read by the
// reader from the file name into a new document, against the peer: libtiff reading every page with
// TIFFReadEncodedStrip into a buffer made (and touched) before the timing. Both timed alone,
// alternating; the document is closed after each read, outside the time. At 1, 4 and all threads,
// quiet and with a busy process a processor (BusyLoad). Counters as above, plus "first_ms" (the
// run's first read of ours), "ns_pixel" (ours a pixel, to see the cost grow with the planes),
// "repeat_met" and the load. Aims: 100 pages within 1.0 x the peer, 10 within 1.2 x, one page within
// 1.5 x, and the repeated reads (the median) not slower than the first. bench/tifffile_pages.py
// times tifffile on files of the same form.
//
// TiffWrite/<compression>: the raw save of a 2048 x 2048 x 16 document (128 MiB) through the safe
// save, against a libtiff loop writing the same planes as the same 3-D tiles to a temporary in the
// same folder, fsync and rename, as the safe save does.
//
// Each iteration runs the loop and then ours, so that both see the same load; only ours counts as
// the iteration's time. Each checks its result once before timing (both files or reads sum to the
// pixels). Counters:
// "baseline_ms" the loop's median, "median_ms" ours, "x_baseline" their ratio, "aim_met". Aim: at
// most 1.2 times the loop.

#include "BenchTiming.h"
#include "LumwiseDoc.h"
#include "PeerBench.h"
#include "PixelWalk.h"
#include "TiffFormat.h"

#include "win32/appprofile.h"

#include "com/objbase.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace benchtiming;

constexpr int kW = 2048, kH = 2048, kZ = 64, kWriteZ = 16;
constexpr double kAim = 1.2;

struct Fixture {
    std::string folder;
    std::vector<uint16_t> pixels;
    uint64_t sum = 0, writeSum = 0;
    CLumwiseDoc* doc = nullptr;      // all planes, for the stack files
    CLumwiseDoc* writeDoc = nullptr; // the first kWriteZ planes
    CSaveTiffFormat format;

    Fixture()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("tiff_bench: no temporary folder");
            std::exit(1);
        }
        folder = pattern;
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        // A profile of its own (without a name nothing is stored): no options sheet on a save.
        lw::TheAppProfile().SetRegistryKey("QzBench");
        lw::TheAppProfile().SetAppName("tiff_bench");
        lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", 0);
        ::CoInitialize(nullptr);
        pixels.resize(size_t(kW) * kH * kZ);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Runs of equal values, so that the compressions have something to pack.
            pixels[i] = static_cast<uint16_t>((i / 7) * 2654435761u >> 20);
            sum += pixels[i];
            if (i < size_t(kW) * kH * kWriteZ)
                writeSum += pixels[i];
        }
        doc = MakeDoc(kZ);
        writeDoc = MakeDoc(kWriteZ);
    }
    ~Fixture()
    {
        delete doc;
        delete writeDoc;
        if (std::getenv("QZ_BENCH_KEEP"))
            return;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    CLumwiseDoc* MakeDoc(int planes)
    {
        auto* d = new CLumwiseDoc;
        d->m_bAutoDelete = FALSE;
        int sizes[6] = {16, 1, kW, kH, planes, 1};
        d->Resize(ptWord, 5, sizes, nullptr, 0, pixels.data(), 0);
        return d;
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

bool SaveRaw(Fixture& f, CLumwiseDoc* doc, int compression, const std::string& path)
{
    CTiffOptions options(&f.format, doc);
    options.m_nConversion = CTiffOptions::kRaw;
    options.m_nCompression = compression;
    options.m_nByteOrder = CTiffOptions::kIntel;
    options.m_nRawSeries = 0;
    return options.OnSave(path.c_str()) == TRUE;
}

// The tags of a plane of kW x kH grey 16-bit samples.
void SetPlaneTags(TIFF* t, int compression)
{
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kH));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(compression));
}

// A file of one page per plane in strips of 64 rows, as other programs write stacks.
bool WritePages(const Fixture& f, const std::string& path, int compression, bool motorola)
{
    TIFF* t = TIFFOpen(path.c_str(), motorola ? "wb" : "wl");
    if (!t)
        return false;
    bool ok = true;
    const tmsize_t strip = tmsize_t(kW) * 64 * 2;
    for (int z = 0; ok && z < kZ; ++z) {
        SetPlaneTags(t, compression);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64u);
        const uint16_t* plane = &f.pixels[size_t(z) * kW * kH];
        // libtiff swaps the bytes of a strip in the buffer it is given: a copy, not the pixels.
        std::vector<uint16_t> piece(size_t(kW) * 64);
        for (uint32_t s = 0; ok && s < uint32_t(kH / 64); ++s) {
            std::copy_n(plane + size_t(s) * 64 * kW, piece.size(), piece.data());
            ok = TIFFWriteEncodedStrip(t, s, piece.data(), strip) >= 0;
        }
        ok = ok && TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return ok;
}

// The file of a layout and compression, written on first use.
std::string FileOf(Fixture& f, int layout, int compression)
{
    const std::string path =
        f.Path("read-" + std::to_string(layout) + "-" + std::to_string(compression) + ".tif");
    if (std::filesystem::exists(path))
        return path;
    const bool ok =
        layout == 0 ? SaveRaw(f, f.doc, compression, path) : WritePages(f, path, compression, layout == 2);
    return ok ? path : std::string();
}

uint64_t SumOf(const uint16_t* p, size_t n)
{
    uint64_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// The sum of every sample of the document, or -1.
int64_t SumOfSamples(CLumwiseDoc& back)
{
    uint64_t sum = 0;
    const HRESULT hr = lw::WalkStoreRuns(
        back.m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, [&](const BYTE* p, int64_t bytes) {
            sum += SumOf(reinterpret_cast<const uint16_t*>(p), size_t(bytes) / 2);
        });
    return hr == S_OK ? int64_t(sum) : -1;
}

// Ours: the file read into a new document, every sample summed.
int64_t ReadOurs(Fixture& f, const std::string& path)
{
    CLumwiseDoc back;
    back.m_bAutoDelete = FALSE;
    if (!f.format.ReadDocument(&back, path.c_str()))
        return -1;
    return SumOfSamples(back);
}

// The loop: every strip or tile of every page decoded into one buffer, then summed.
int64_t ReadLoop(const std::string& path, size_t samples)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return -1;
    std::unique_ptr<uint16_t[]> buffer(new uint16_t[samples]);
    auto* at = reinterpret_cast<BYTE*>(buffer.get());
    auto* end = at + samples * 2;
    bool ok = true;
    do {
        const bool tiled = TIFFIsTiled(t);
        const uint32_t pieces = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
        for (uint32_t i = 0; ok && i < pieces; ++i) {
            const tmsize_t n =
                tiled ? TIFFReadEncodedTile(t, i, at, end - at) : TIFFReadEncodedStrip(t, i, at, end - at);
            ok = n > 0;
            at += n;
        }
    } while (ok && TIFFReadDirectory(t));
    TIFFClose(t);
    if (!ok || at != end)
        return -1;
    return int64_t(SumOf(buffer.get(), samples));
}

void TiffRead(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const int layout = int(state.range(0)), compression = int(state.range(1));
    const std::string path = FileOf(f, layout, compression);
    const size_t samples = f.pixels.size();
    if (path.empty() || ReadOurs(f, path) != int64_t(f.sum) || ReadLoop(path, samples) != int64_t(f.sum)) {
        state.SkipWithError("the samples read back differ from the pixels");
        return;
    }
    const auto [baseline, median] = TimedPairs(
        state, [&] { benchmark::DoNotOptimize(ReadLoop(path, samples)); },
        [&] { benchmark::DoNotOptimize(ReadOurs(f, path)); });
    ReportAgainst(state, baseline, median);
    benchpeer::ReportAim(state,
                         "TIFF read (layout " + std::to_string(layout) + ", compression " +
                             std::to_string(compression) + ") against the libtiff loop",
                         median / baseline, kAim);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples * 2));
}

// A file of pages 2048 x 2048 16-bit, uncompressed, each one strip, written on first use.
std::string PagesFile(Fixture& f, int pages)
{
    const std::string path = f.Path("pages-" + std::to_string(pages) + ".tif");
    if (std::filesystem::exists(path))
        return path;
    TIFF* t = TIFFOpen(path.c_str(), "w8l");
    if (!t)
        return std::string();
    bool ok = true;
    const tmsize_t plane = tmsize_t(kW) * kH * 2;
    std::vector<uint16_t> piece(size_t(kW) * kH);
    for (int z = 0; ok && z < pages; ++z) {
        SetPlaneTags(t, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kH));
        std::copy_n(&f.pixels[size_t(z % kZ) * kW * kH], piece.size(), piece.data());
        ok = TIFFWriteEncodedStrip(t, 0, piece.data(), plane) >= 0 && TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return ok ? path : std::string();
}

// The peer: every page's strips read into the buffer given; answers its first samples' sum, or -1.
int64_t ReadPagesInto(const std::string& path, BYTE* buffer, size_t samples)
{
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t)
        return -1;
    BYTE *at = buffer, *end = buffer + samples * 2;
    bool ok = true;
    do {
        for (uint32_t i = 0; ok && i < TIFFNumberOfStrips(t); ++i) {
            const tmsize_t n = TIFFReadEncodedStrip(t, i, at, end - at);
            ok = n > 0;
            at += n;
        }
    } while (ok && TIFFReadDirectory(t));
    TIFFClose(t);
    return ok && at == end ? int64_t(SumOf(reinterpret_cast<uint16_t*>(buffer), 1024)) : -1;
}

void TiffPages(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const int pages = int(state.range(0));
    lw::ScopedParallelThreadCount force(unsigned(state.range(1)));
    const std::string path = PagesFile(f, pages);
    const size_t samples = size_t(kW) * kH * size_t(pages);
    std::vector<uint16_t> peer(samples, 1);
    auto* into = reinterpret_cast<BYTE*>(peer.data());
    uint64_t want = 0;
    for (int z = 0; z < pages; ++z)
        want += SumOf(&f.pixels[size_t(z % kZ) * kW * kH], size_t(kW) * kH);
    if (path.empty() || ReadOurs(f, path) != int64_t(want) ||
        ReadPagesInto(path, into, samples) != int64_t(SumOf(f.pixels.data(), 1024))) {
        state.SkipWithError("the samples read back differ from the pixels");
        return;
    }
    BusyLoad load(BusyProcessesFor(state.range(2)));
    std::vector<double> loop, ours;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(ReadPagesInto(path, into, samples));
        const Clock::time_point t1 = Clock::now();
        auto back = std::make_unique<CLumwiseDoc>();
        back->m_bAutoDelete = FALSE;
        if (!f.format.ReadDocument(back.get(), path.c_str()))
            state.SkipWithError("read failed");
        const Clock::time_point t2 = Clock::now();
        back.reset();
        const double t = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(t);
        loop.push_back(std::chrono::duration<double>(t1 - t0).count());
        ours.push_back(t);
    }
    const double baseline = Median(loop), median = Median(ours);
    ReportAgainst(state, baseline, median);
    ReportLoad(state, load);
    state.counters["first_ms"] = ours.empty() ? 0 : ours.front() * 1e3;
    state.counters["ns_pixel"] = median * 1e9 / double(samples);
    benchpeer::ReportAim(state,
                         "TIFF read of " + std::to_string(pages) +
                             " one-strip pages against libtiff into a buffer made before",
                         median / baseline,
                         pages == 1    ? 1.5
                         : pages <= 10 ? 1.2
                                       : 1.0);
    // The repeated reads against the first, as a counter of its own.
    const double repeat = ours.empty() ? 0 : median / ours.front();
    state.counters["repeat_met"] = repeat <= 1.0 ? 1 : 0;
    std::printf("aim repeated TIFF reads of %d pages at most 1.00 x the first: %.2f, %s\n", pages, repeat,
                repeat <= 1.0 ? "met" : "not met");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples * 2));
}

// The loop's write: the same planes as 3-D tiles into a temporary beside the target, flushed to
// disk and renamed over it.
bool WriteLoop(const Fixture& f, const std::string& path, int compression)
{
    const std::string temp = path + ".part";
    TIFF* t = TIFFOpen(temp.c_str(), "wl");
    if (!t)
        return false;
    SetPlaneTags(t, compression);
    TIFFSetField(t, TIFFTAG_IMAGEDEPTH, uint32_t(kWriteZ));
    TIFFSetField(t, TIFFTAG_TILEDEPTH, 1u);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(kW));
    TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(kH));
    bool ok = true;
    const tmsize_t plane = tmsize_t(kW) * kH * 2;
    for (int z = 0; ok && z < kWriteZ; ++z)
        ok = TIFFWriteEncodedTile(t, uint32_t(z), const_cast<uint16_t*>(&f.pixels[size_t(z) * kW * kH]),
                                  plane) >= 0;
    ok = ok && TIFFFlush(t) && ::fsync(TIFFFileno(t)) == 0;
    TIFFClose(t);
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

void TiffWrite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const int compression = int(state.range(0));
    const std::string ours = f.Path("write-ours.tif"), loop = f.Path("write-loop.tif");
    const size_t samples = size_t(kW) * kH * kWriteZ;
    if (!SaveRaw(f, f.writeDoc, compression, ours) || !WriteLoop(f, loop, compression)) {
        state.SkipWithError("a write failed");
        return;
    }
    if (ReadOurs(f, ours) != int64_t(f.writeSum) || ReadLoop(loop, samples) != int64_t(f.writeSum)) {
        state.SkipWithError("the files written do not read back to the pixels");
        return;
    }
    const auto [baseline, median] = TimedPairs(
        state, [&] { WriteLoop(f, loop, compression); },
        [&] {
            if (!SaveRaw(f, f.writeDoc, compression, ours))
                state.SkipWithError("write failed");
        });
    ReportAgainst(state, baseline, median);
    benchpeer::ReportAim(state,
                         "TIFF write (compression " + std::to_string(compression) +
                             ") against the libtiff loop with fsync",
                         median / baseline, kAim);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples * 2));
}

BENCHMARK(TiffRead)
    ->ArgNames({"layout", "compression"})
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 5})
    ->Args({1, 8})
    ->Args({1, 32773})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK(TiffPages)
    ->Apply([](benchmark::internal::Benchmark* b) {
        ThreadsAndLoad(b, {{1, 10, 100}}, {"pages"});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(TiffWrite)
    ->ArgName("compression")
    ->Arg(1)
    ->Arg(32773)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

} // namespace
