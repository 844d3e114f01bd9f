#pragma once
// Helpers of the document tests: documents of a given shape, a pattern to fill and check them
// with, pumping the GUI thread, answering message boxes and modal windows, and files on disk.

#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "PixelTypes.h"

#include "com/objbase.h"
#include "win32/debug.h"
#include "win32/thread.h"

#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lw::test
{

using uitest::PumpUntil;
using uitest::Settled;
using uitest::WhenShown;

inline bool Exists(const std::string& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0;
}

// Keeps the texts of message boxes and answers them with a fixed button.
struct Boxes {
    int answer = IDOK;
    std::vector<std::string> texts;
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, const char* text, const char*, UINT, void* self)
    {
        static_cast<Boxes*>(self)->texts.push_back(text);
        return static_cast<Boxes*>(self)->answer;
    }
    bool Saw(const std::string& part) const
    {
        for (const std::string& t : texts) {
            if (t.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

struct DocDeleter {
    void operator()(CLumwiseDoc* doc) const { delete doc; }
};
using DocPtr = std::unique_ptr<CLumwiseDoc, DocDeleter>;

inline DocPtr MakeDoc(int type, std::vector<int> sizes, LONG mode = 0, void* data = nullptr)
{
    DocPtr doc(new CLumwiseDoc);
    doc->m_bAutoDelete = FALSE;
    int s[6] = {-1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < sizes.size() && i < 6; ++i)
        s[i] = sizes[i];
    if (!doc->Resize(type, static_cast<int>(sizes.size()), s, nullptr, 0, data, mode))
        return nullptr;
    // One unit per element, as File New makes it: square samples.
    for (int a = 1; a < 6; ++a)
        doc->m_dScale[a] = doc->m_aSize[a];
    return doc;
}

// A value that differs by position, fits every pixel type and uses the top bits of wide ones.
inline double PatternValue(int type, int c, int x, int y, int z, int t)
{
    long long v = (c * 7 + x * 3 + y * 5 + z * 11 + t * 13) % 100;
    switch (type) {
    case ptChar:
    case ptShort:
    case ptLong:
        return static_cast<double>(v - 50);
    case ptWord:
        return static_cast<double>(v * 650);
    case ptDoubleword:
        return static_cast<double>(v) * 40000000.0;
    case ptFloat:
    case ptDouble:
        return static_cast<double>(v) * 0.25 - 3.5;
    default:
        return static_cast<double>(v);
    }
}

// Calls f(pointer to the sample, c, x, y, z, t) for every sample of the significant part.
template <class F> void ForEachSample(CLumwiseDoc* doc, bool write, F&& f)
{
    const int* s = doc->m_aSigSize;
    for (int t = 0; t < s[5]; ++t) {
        for (int z = 0; z < s[4]; ++z) {
            int64_t first[7] = {0, 0, 0, 0, z, t, 0};
            int64_t count[7] = {0, s[1], s[2], s[3], 1, 1, 1};
            lw::CDocBlock block(doc->m_pDataHolder, first, count, write);
            ASSERT_NE(block.Data(), nullptr);
            for (int y = 0; y < s[3]; ++y) {
                for (int x = 0; x < s[2]; ++x) {
                    for (int c = 0; c < s[1]; ++c)
                        f(block.Data() + y * block.Step(3) + x * block.Step(2) + c * block.Step(1), c, x, y,
                          z, t);
                }
            }
        }
    }
}

inline void Fill(CLumwiseDoc* doc)
{
    const int type = doc->m_nDataType;
    ForEachSample(doc, true, [&](BYTE* p, int c, int x, int y, int z, int t) {
        lw::DispatchPixelType<lw::PixelTypes::All>(type, [&]<class T>() {
            T v = static_cast<T>(PatternValue(type, c, x, y, z, t));
            std::memcpy(p, &v, sizeof v);
        });
    });
}

// The first sample that differs from the pattern, as text; empty when all agree.
inline std::string CheckPattern(CLumwiseDoc* doc, int type)
{
    std::string first;
    ForEachSample(doc, false, [&](BYTE* p, int c, int x, int y, int z, int t) {
        if (!first.empty())
            return;
        lw::DispatchPixelType<lw::PixelTypes::All>(type, [&]<class T>() {
            T v;
            std::memcpy(&v, p, sizeof v);
            if (v != static_cast<T>(PatternValue(type, c, x, y, z, t)))
                first = "sample c" + std::to_string(c) + " x" + std::to_string(x) + " y" + std::to_string(y) +
                        " z" + std::to_string(z) + " t" + std::to_string(t) + " is " +
                        std::to_string(static_cast<double>(v));
        });
    });
    return first;
}

// A view of the image views' kind that does nothing, for templates that open documents into views.
class CQuietView : public CView, public lw::IImageView
{
    DECLARE_DYNCREATE(CQuietView)
  public:
    void OnDraw(CDC*) override {}
    void OnInvalidate(CIndexRange*) override {}
    void OnResizeDoc() override {}
    void OnLabelsChanged() override {}
    void OnMetaDataChanged(LONG, LONG, LONG, VARIANT*) override {}
    void DeleteCachedViewData() override {}
};

// A view of the image views' kind that notes what the document tells it.
class CProbeView : public CView, public lw::IImageView
{
  public:
    std::vector<std::string> log;
    std::vector<CIndexRange> ranges;
    DWORD lastThread = 0;

    void OnDraw(CDC*) override {}
    void OnInvalidate(CIndexRange* range) override
    {
        ranges.push_back(*range);
        lastThread = ::GetCurrentThreadId();
        log.push_back("invalidate");
    }
    void OnResizeDoc() override { log.push_back("resize"); }
    void OnLabelsChanged() override { log.push_back("labels"); }
    void OnMetaDataChanged(LONG, LONG, LONG, VARIANT*) override { log.push_back("metadata"); }
    void DeleteCachedViewData() override { log.push_back("uncache"); }
    int colorMode = 0;
    int GetColorMode() override { return colorMode; }
    void SetColor(int mode) override { log.push_back("color " + std::to_string(mode)); }
    void RepaintViewBar() override { log.push_back("bar"); }
    // Views are made by the tests on the stack or with new and never get a window.
    void PostNcDestroy() override {}
};

} // namespace lw::test
