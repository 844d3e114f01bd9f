// Writing a film of 100 frames of 1024 x 1024 from a view: the AVI writer (each frame rendered by
// the view, written as a frame with its chunk header and the index at the end, through the safe
// save) against the same renderings written with fwrite into a plain file, in the same run.
// "x_baseline" is their ratio (aim: at most 1.5). Before timing, the film written is decoded once
// and its frames compared with the renderings.

#include "AviFormat.h"
#include "BenchTiming.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ViewRender.h"

#include "com/objbase.h"
#include "win32/appprofile.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kW = 1024, kH = 1024, kFrames = 100;

// A view without a window whose client area is the picture's size.
class CBenchView : public CLumwiseView
{
  public:
    void GetClientRect(RECT* rect) override { ::SetRect(rect, 0, 0, kW, kH); }
};

struct Fixture {
    std::string folder;
    CLumwiseDoc* doc = nullptr;
    CBenchView* view = nullptr;
    CSaveAviFormat format;
    CAviOptions* options = nullptr;

    Fixture()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The progress window of a save needs the application.
        static int argc = 1;
        static char name[] = "avi_bench";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("avi_bench: no temporary folder");
            std::exit(1);
        }
        folder = pattern;
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        lw::TheAppProfile().SetRegistryKey("QzBench");
        lw::TheAppProfile().SetAppName("avi_bench");
        ::CoInitialize(nullptr);
        doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {8, 1, kW, kH, kFrames, 1};
        doc->Resize(ptByte, 5, sizes, nullptr, 0, doc->m_pData, 0);
        if (doc->m_pData)
            for (size_t i = 0; i < size_t(kW) * kH * kFrames; ++i)
                doc->m_pData[i] = static_cast<BYTE>((i * 2654435761u) >> 24);
        view = new CBenchView;
        doc->AddView(view);
        view->m_nPort = vpm2DImage;
        view->m_pPort = CreateViewPort(view, vpm2DImage, ptByte, -1);
        options = new CAviOptions(&format, doc);
        options->SetAxis(4);
    }
    ~Fixture()
    {
        delete options;
        delete view;
        delete doc;
        std::filesystem::remove_all(folder);
    }
    std::string Path(const char* name) const { return folder + name; }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

// Every frame rendered as the writer renders it, written with fwrite.
bool WritePlain(Fixture& f, std::vector<BYTE>* frames = nullptr)
{
    lw::CViewRenderer picture;
    if (!picture.Begin(f.view))
        return false;
    FILE* out = std::fopen(f.Path("/plain.raw").c_str(), "wb");
    if (!out)
        return false;
    bool ok = true;
    for (int i = 0; i < kFrames && ok; ++i) {
        f.view->ShowAxisPosition(4, i);
        picture.Render();
        ok = std::fwrite(picture.Bits(), 1, picture.ImageSize(), out) == picture.ImageSize();
        if (frames)
            frames->insert(frames->end(), picture.Bits(), picture.Bits() + picture.ImageSize());
    }
    f.view->ShowAxisPosition(4, 0);
    return std::fclose(out) == 0 && ok;
}

void AviWrite(benchmark::State& state)
{
    Fixture& f = TheFixture();
    std::vector<BYTE> frames;
    if (!WritePlain(f, &frames) || !f.options->OnSave(f.Path("/film.avi").c_str())) {
        state.SkipWithError("a film could not be written");
        return;
    }
    std::ifstream in(f.Path("/film.avi"), std::ios::binary);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), {}};
    lw::AviFilm film;
    if (!lw::DecodeAvi(bytes.data(), bytes.size(), film).empty() || film.frames != kFrames ||
        film.pixels.size() != size_t(kW) * kH * 3 * kFrames) {
        state.SkipWithError("the film does not decode");
        return;
    }
    // The decoded first row of the first frame is the rendering's top row (its last in memory).
    const size_t stride = size_t(kW) * 3;
    if (std::memcmp(film.pixels.data(), frames.data() + (kH - 1) * stride, stride) != 0) {
        state.SkipWithError("the film's frames differ from the renderings");
        return;
    }
    const double baseline = benchtiming::MedianOf([&] { WritePlain(f); }, std::chrono::milliseconds(3000), 3);
    const double median =
        benchtiming::TimedIterations(state, [&] { f.options->OnSave(f.Path("/film.avi").c_str()); });
    benchtiming::ReportAgainst(state, baseline, median);
}

BENCHMARK(AviWrite)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

} // namespace
