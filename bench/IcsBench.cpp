// Writing and reading an ICS/IDS image of 1024 x 1024 x 64 two-channel 16-bit samples (256 MiB),
// against a plain copy of the same bytes from one file to another.

#include "DocBlock.h"
#include "LumwiseDoc.h"

#include "com/objbase.h"

#include <benchmark/benchmark.h>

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
    CLumwiseDoc* doc = nullptr;

    Fixture()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        ::CoInitialize(nullptr);
        pixels.resize(size_t(2) * 1024 * 1024 * 64);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6];
        std::memcpy(sizes, kSizes, sizeof sizes);
        doc->Resize(ptWord, 5, sizes, nullptr, 0, pixels.data(), 0);
        // The plain copy's source.
        std::FILE* f = std::fopen((folder + "/source.raw").c_str(), "wb");
        std::fwrite(pixels.data(), 2, pixels.size(), f);
        std::fclose(f);
    }
    ~Fixture()
    {
        delete doc;
        for (const char* name : {"/source.raw", "/copy.raw", "/image.ics", "/image.ids"})
            std::remove((folder + name).c_str());
        ::rmdir(folder.c_str());
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// Reads every page of the document's data, as a viewer or filter going over it would.
uint64_t TouchAll(CLumwiseDoc* doc)
{
    uint64_t sum = 0;
    for (int z = 0; z < doc->m_aSize[4]; ++z) {
        int64_t first[7] = {0, 0, 0, 0, z, 0, 0};
        int64_t count[7] = {0, doc->m_aSize[1], doc->m_aSize[2], doc->m_aSize[3], 1, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, false);
        const BYTE* p = block.Data();
        const int64_t bytes = block.Step(4);
        for (int64_t i = 0; p && i < bytes; i += 512)
            sum += p[i];
    }
    return sum;
}

void IcsWriteRead(benchmark::State& state)
{
    Fixture& f = TheFixture();
    const std::string base = f.folder + "/image";
    for (auto _ : state) {
        std::string header = base + ".ics";
        f.doc->IcsWrite(header.data(), 1, 0, 0, 0);
        lw::IcsWriteData(f.doc, (base + ".ids").c_str(), false);
        CLumwiseDoc back;
        back.m_bAutoDelete = FALSE;
        back.IcsRead((base + ".ics").c_str(), 1);
        benchmark::DoNotOptimize(TouchAll(&back));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * int64_t(f.pixels.size()));
}
BENCHMARK(IcsWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainCopy(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::vector<char> buffer(size_t(1) << 20);
    for (auto _ : state) {
        std::FILE* in = std::fopen((f.folder + "/source.raw").c_str(), "rb");
        std::FILE* out = std::fopen((f.folder + "/copy.raw").c_str(), "wb");
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            std::fwrite(buffer.data(), 1, n, out);
        std::fclose(in);
        std::fclose(out);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * int64_t(f.pixels.size()));
}
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
