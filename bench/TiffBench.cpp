// Writing and reading a TIFF file of 1024 x 1024 x 64 16-bit samples (128 MiB), raw and PackBits,
// next to libtiff's own tiffcp copying the same pixels (a 64-page file of the same samples, in the
// same compression). tiffcp reads and writes in one run, so it is the baseline of both the write
// and the read. Each checks its result once before timing: the file written reads back to the sum
// of the pixels. Compare TiffWrite/<c> and TiffRead/<c> with Tiffcp/<c> (c: 1 none, 32773 PackBits).

#include "LumwiseDoc.h"
#include "PixelWalk.h"
#include "TiffFormat.h"

#include "win32/appprofile.h"

#include "com/objbase.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kW = 1024, kH = 1024, kZ = 64;

struct Fixture {
    std::string folder;
    std::vector<uint16_t> pixels;
    uint64_t sum = 0;
    CLumwiseDoc* doc = nullptr;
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
            // Runs of equal values, so that PackBits has something to pack.
            pixels[i] = static_cast<uint16_t>((i / 7) * 2654435761u >> 20);
            sum += pixels[i];
        }
        doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {16, 1, kW, kH, kZ, 1};
        doc->Resize(ptWord, 5, sizes, nullptr, 0, pixels.data(), 0);
        WritePages();
    }
    ~Fixture()
    {
        delete doc;
        if (std::getenv("QZ_BENCH_KEEP"))
            return;
        // The images and the profile's store.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Path(const char* name) const { return folder + name; }
    int64_t Bytes() const { return int64_t(pixels.size() * sizeof(uint16_t)); }

    // The baseline's source: one page per plane, uncompressed strips.
    void WritePages()
    {
        TIFF* t = TIFFOpen(Path("/pages.tif").c_str(), "w");
        for (int z = 0; t && z < kZ; ++z) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kW));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kH));
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
            for (int y = 0; y < kH; ++y)
                TIFFWriteScanline(t, &pixels[(size_t(z) * kH + y) * kW], uint32_t(y), 0);
            TIFFWriteDirectory(t);
        }
        if (t)
            TIFFClose(t);
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

bool WriteTiff(Fixture& f, int compression)
{
    CTiffOptions options(&f.format, f.doc);
    options.m_nConversion = CTiffOptions::kRaw;
    options.m_nCompression = compression;
    options.m_nByteOrder = CTiffOptions::kIntel;
    options.m_nRawSeries = 0;
    return options.OnSave(f.Path("/image.tif").c_str()) == TRUE;
}

// The sum of every sample of the document, or -1.
int64_t SumOfSamples(CLumwiseDoc& back)
{
    uint64_t sum = 0;
    const HRESULT hr = lw::WalkStoreRuns(back.m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ,
                                         [&](const BYTE* p, int64_t bytes) {
                                             uint64_t s = 0;
                                             for (int64_t i = 0; i + 1 < bytes; i += 2) {
                                                 uint16_t v;
                                                 std::memcpy(&v, p + i, 2);
                                                 s += v;
                                             }
                                             sum += s;
                                         });
    return hr == S_OK ? int64_t(sum) : -1;
}

// The sum of every sample of the file read into a new document, or -1.
int64_t ReadTiff(Fixture& f)
{
    CLumwiseDoc back;
    back.m_bAutoDelete = FALSE;
    if (!f.format.ReadDocument(&back, f.Path("/image.tif").c_str()))
        return -1;
    return SumOfSamples(back);
}

bool Tiffcp(Fixture& f, int compression)
{
    const std::string command = std::string("tiffcp -c ") + (compression == 1 ? "none" : "packbits") + " '" +
                                f.Path("/pages.tif") + "' '" + f.Path("/copy.tif") + "'";
    std::remove(f.Path("/copy.tif").c_str());
    return std::system(command.c_str()) == 0;
}

void TiffWrite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const int compression = static_cast<int>(state.range(0));
    if (!WriteTiff(f, compression) || ReadTiff(f) != int64_t(f.sum)) {
        state.SkipWithError("the file written does not read back to the pixels");
        return;
    }
    for (auto _ : state)
        if (!WriteTiff(f, compression))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
}

void TiffRead(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!WriteTiff(f, static_cast<int>(state.range(0))) || ReadTiff(f) != int64_t(f.sum)) {
        state.SkipWithError("the samples read back differ from the pixels");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTiff(f));
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
}

void TiffcpCopy(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const int compression = static_cast<int>(state.range(0));
    if (!Tiffcp(f, compression)) {
        state.SkipWithError("tiffcp failed (libtiff-tools missing?)");
        return;
    }
    for (auto _ : state)
        if (!Tiffcp(f, compression))
            state.SkipWithError("tiffcp failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
}

BENCHMARK(TiffcpCopy)
    ->Name("Tiffcp")
    ->Arg(1)
    ->Arg(32773)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(TiffWrite)->Arg(1)->Arg(32773)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(TiffRead)->Arg(1)->Arg(32773)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
