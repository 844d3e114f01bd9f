// Writing and reading an ICS/IDS image of 1024 x 1024 x 64 two-channel 16-bit samples (256 MiB),
// each against a baseline doing the same work without the format.
//
// IcsWrite: the save of header and data as the IDS format's save makes it (both through the safe
// save, flushed to disk and renamed together), against a plain write of the same bytes (the header
// and the data) into two temporaries beside their targets, each flushed with fsync and renamed,
// run before it in each iteration; aim at most 1.2 times. IcsRead: a new document reads header and
// data, then every sample is summed through the block walker (a mapped file is read only when
// touched), against RawRead, the same bytes read into memory and summed. Each checks its result
// once before timing: the data file holds the document's bytes, the sum read back is the sum of
// the pixels.

#include "BenchTiming.h"
#include "Ics.h"
#include "LumwiseDoc.h"
#include "PeerBench.h"
#include "PixelWalk.h"

#include "win32/safesave.h"

#include "com/objbase.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSizes[6] = {16, 2, 1024, 1024, 64, 1};

struct Fixture {
    std::string folder;
    std::vector<uint16_t> pixels;
    std::string header; // the save's header, for the plain write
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
        for (const char* name : {"/raw.ids", "/raw.ics", "/image.ics", "/image.ids"})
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

// The IDS format's save without its progress window: header and data through the safe save,
// committed together.
bool WriteIcs(Fixture& f)
{
    const std::string headerPath = f.Path("/image.ics"), dataPath = f.Path("/image.ids");
    auto header = std::make_unique<lw::CSafeSave>();
    if (header->Open(headerPath.c_str()) != ERROR_SUCCESS)
        return false;
    std::vector<std::unique_ptr<lw::CSafeSave>> files;
    if (!lw::IcsWriteData(f.doc, dataPath.c_str(), false, nullptr, nullptr, &files))
        return false;
    f.doc->IcsWriteTo(*header, headerPath.c_str(), 1, 0, 0, 0);
    files.push_back(std::move(header));
    std::vector<lw::CSafeSave*> all;
    for (auto& file : files)
        all.push_back(file.get());
    return lw::CommitTogether(all.data(), all.size()) == ERROR_SUCCESS;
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

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char piece[4096];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, in)) > 0)
            bytes.append(piece, n);
        std::fclose(in);
    }
    return bytes;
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

// The bytes written to a temporary beside path with write, flushed with fsync and renamed over it.
bool WritePlain(const std::string& path, const void* data, size_t bytes)
{
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const auto* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && bytes > 0) {
        const ssize_t n = ::write(fd, p, bytes);
        ok = n > 0;
        p += ok ? n : 0;
        bytes -= ok ? size_t(n) : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

// The plain write of what the save writes: the header's bytes and the data's.
bool WriteRaw(Fixture& f)
{
    return WritePlain(f.Path("/raw.ics"), f.header.data(), f.header.size()) &&
           WritePlain(f.Path("/raw.ids"), f.pixels.data(), size_t(f.Bytes()));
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

// Times the save against the plain write, after checking once that both data files hold the
// pixels.
void IcsWrite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!WriteIcs(f) || !SameBytes(f.Path("/image.ids"), f.pixels) ||
        (f.header = ReadAll(f.Path("/image.ics"))).empty() || !WriteRaw(f) ||
        !SameBytes(f.Path("/raw.ids"), f.pixels)) {
        state.SkipWithError("the data file does not hold the pixels");
        return;
    }
    const auto [baseline, median] = benchtiming::TimedPairs(
        state, [&] { WriteRaw(f); },
        [&] {
            if (!WriteIcs(f))
                state.SkipWithError("write failed");
        });
    benchtiming::ReportAgainst(state, baseline, median);
    benchpeer::ReportAim(state, "ICS/IDS save against a plain write with fsync", median / baseline, 1.2);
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

void IcsRead(benchmark::State& state)
{
    TimeRead(state, &WriteIcs, &ReadIcs);
}
void RawRead(benchmark::State& state)
{
    TimeRead(state, &WriteRaw, &ReadRaw);
}

BENCHMARK(IcsWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(IcsRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
