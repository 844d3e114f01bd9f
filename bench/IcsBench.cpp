// Writing and reading an ICS/IDS image of 1024 x 1024 x 64 two-channel 16-bit samples (256 MiB),
// each against a baseline doing the same work without the format: the same bytes written from
// memory to a file, and read from a file into memory and summed.
//
// IcsWrite: header and data of the document. IcsRead: a new document reads header and data, then
// every sample is summed through the block walker (a mapped file is read only when touched). Each
// checks its result once before timing: the data file holds the document's bytes, the sum read
// back is the sum of the pixels. Compare IcsWrite with RawWrite and IcsRead with RawRead.

#include "Ics.h"
#include "LumwiseDoc.h"
#include "PixelWalk.h"

#include "com/objbase.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSizes[6] = {16, 2, 1024, 1024, 64, 1};

struct Fixture {
    std::string folder;
    std::vector<uint16_t> pixels;
    uint64_t sum = 0;
    CLumwiseDoc* doc = nullptr;

    Fixture()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        ::CoInitialize(nullptr);
        pixels.resize(size_t(2) * 1024 * 1024 * 64);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
            sum += pixels[i];
        }
        doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6];
        std::memcpy(sizes, kSizes, sizeof sizes);
        doc->Resize(ptWord, 5, sizes, nullptr, 0, pixels.data(), 0);
    }
    ~Fixture()
    {
        delete doc;
        for (const char* name : {"/raw.ids", "/image.ics", "/image.ids"})
            std::remove((folder + name).c_str());
        ::rmdir(folder.c_str());
    }
    std::string Path(const char* name) const { return folder + name; }
    int64_t Bytes() const { return int64_t(pixels.size() * sizeof(uint16_t)); }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

bool WriteIcs(Fixture& f)
{
    std::string header = f.Path("/image.ics");
    return f.doc->IcsWrite(header.data(), 1, 0, 0, 0) == 1 &&
           lw::IcsWriteData(f.doc, f.Path("/image.ids").c_str(), false);
}

// The sum of every 16-bit sample of the document's store, or -1 when a block is missing.
int64_t SumOfSamples(CLumwiseDoc* doc)
{
    uint64_t sum = 0;
    const HRESULT hr = lw::WalkStoreRuns(doc->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ,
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

int64_t ReadIcs(Fixture& f)
{
    CLumwiseDoc back;
    back.m_bAutoDelete = FALSE;
    if (back.IcsRead(f.Path("/image.ics").c_str(), 1) != 1)
        return -1;
    return SumOfSamples(&back);
}

bool SameBytes(const std::string& path, const std::vector<uint16_t>& pixels)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    std::vector<uint16_t> back(pixels.size() + 1);
    const size_t n = std::fread(back.data(), 2, back.size(), in);
    std::fclose(in);
    return n == pixels.size() && std::memcmp(back.data(), pixels.data(), pixels.size() * 2) == 0;
}

// The baselines' file: the pixels' bytes written in pieces of 1 MiB.
bool WriteRaw(Fixture& f)
{
    const auto* bytes = reinterpret_cast<const char*>(f.pixels.data());
    std::FILE* out = std::fopen(f.Path("/raw.ids").c_str(), "wb");
    for (int64_t at = 0; out && at < f.Bytes(); at += int64_t(1) << 20)
        std::fwrite(bytes + at, 1, size_t(std::min<int64_t>(int64_t(1) << 20, f.Bytes() - at)), out);
    return out && std::fclose(out) == 0;
}

// The file read into memory and summed, or -1.
int64_t ReadRaw(Fixture& f)
{
    std::vector<uint16_t> buffer(size_t(1) << 19);
    std::FILE* in = std::fopen(f.Path("/raw.ids").c_str(), "rb");
    if (!in)
        return -1;
    uint64_t sum = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 2, buffer.size(), in)) > 0)
        for (size_t i = 0; i < n; ++i)
            sum += buffer[i];
    std::fclose(in);
    return int64_t(sum);
}

// Times write after checking once that the file it writes holds the pixels.
void TimeWrite(benchmark::State& state, bool (*write)(Fixture&), const char* file)
{
    Fixture& f = TheFixture();
    if (!write(f) || !SameBytes(f.Path(file), f.pixels)) {
        state.SkipWithError("the data file does not hold the pixels");
        return;
    }
    for (auto _ : state)
        if (!write(f))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
}

// Times read of the file write makes (untimed) after checking once that it sums the pixels.
void TimeRead(benchmark::State& state, bool (*write)(Fixture&), int64_t (*read)(Fixture&))
{
    Fixture& f = TheFixture();
    if (!write(f) || read(f) != int64_t(f.sum)) {
        state.SkipWithError("the samples read back differ from the pixels");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read(f));
    state.SetBytesProcessed(int64_t(state.iterations()) * f.Bytes());
}

void IcsWrite(benchmark::State& state)
{
    TimeWrite(state, &WriteIcs, "/image.ids");
}
void RawWrite(benchmark::State& state)
{
    TimeWrite(state, &WriteRaw, "/raw.ids");
}
void IcsRead(benchmark::State& state)
{
    TimeRead(state, &WriteIcs, &ReadIcs);
}
void RawRead(benchmark::State& state)
{
    TimeRead(state, &WriteRaw, &ReadRaw);
}

BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(IcsWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(IcsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
