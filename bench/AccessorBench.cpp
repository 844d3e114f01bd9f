// A 1024 x 1024 one-channel 16-bit plane read and written through a DataAccessor as a safe array,
// the way a script does (IDispatch::Invoke of Value), against a baseline measured in the same run:
// a plain copy of the plane's bytes out of the document (read) and into it (write).
//
// AccessorRead: Value get of Data(0, 0, 0), a new array of longs (16-bit words reach scripts as
// longs); baseline: the plane copied into a buffer of its own size.
// AccessorWrite: Value put of that array into the plane, every value limited to the document's
// range; baseline: a buffer copied into the plane.
// Each checks its result once before timing. Counters: "baseline_ms" the median baseline,
// "median_ms" the median run, "x_baseline" their ratio. Aim: within 3x each way.

#include "DocBlock.h"
#include "LumwiseDoc.h"
#include "VarnokDataDocuments.h"

#include "com/objbase.h"
#include "com/safearray.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSide = 1024;
constexpr size_t kSamples = size_t(kSide) * kSide;
using Clock = std::chrono::steady_clock;

struct Setup {
    std::string folder;
    Setup()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
        ::setenv("QZ_REGISTRY_DIR", folder.c_str(), 1);
        ::CoInitialize(nullptr);
    }
    ~Setup() { ::rmdir(folder.c_str()); }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

struct Plane {
    lw::CDocBlock block;
    explicit Plane(CLumwiseDoc* doc, bool write = false) : block(doc->m_pDataHolder, nullptr, nullptr, write)
    {
    }
    uint16_t* Data() { return reinterpret_cast<uint16_t*>(block.Data()); }
};

CLumwiseDoc* MakeDoc()
{
    auto* doc = new CLumwiseDoc;
    doc->m_bAutoDelete = FALSE;
    int sizes[6] = {16, 1, kSide, kSide, 1, 1};
    doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, 0);
    Plane p(doc, true);
    for (size_t i = 0; i < kSamples; ++i)
        p.Data()[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
    return doc;
}

// Data(0, 0, 0) of the document.
CComPtr<IDispatch> PlaneAccessor(CLumwiseDoc* doc)
{
    CComPtr<IDispatch> object;
    doc->GetDispObject(&object);
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    for (int i = 0; i < 3; ++i) {
        static_cast<VARIANT*>(list->pvData)[i].vt = VT_I4;
        static_cast<VARIANT*>(list->pvData)[i].lVal = 0;
    }
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = list;
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(u"Data");
    object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    CComVariant result;
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &result, nullptr,
                   nullptr);
    SafeArrayDestroy(list);
    CComPtr<IDispatch> accessor;
    if (result.vt == VT_DISPATCH)
        accessor = result.pdispVal;
    return accessor;
}

HRESULT GetValue(IDispatch* accessor, VARIANT* out)
{
    DISPPARAMS none{};
    return accessor->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out,
                            nullptr, nullptr);
}

HRESULT PutValue(IDispatch* accessor, VARIANT* value)
{
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{value, &named, 1, 1};
    return accessor->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                            nullptr, nullptr, nullptr);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <class F> double TimeMs(F&& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Report(benchmark::State& state, const std::vector<double>& runs, double baseline)
{
    const double median = Median(runs);
    state.counters["baseline_ms"] = baseline;
    state.counters["median_ms"] = median;
    state.counters["x_baseline"] = median / baseline;
    state.counters["load_average"] = benchtiming::LoadAverage();
}

bool SameAsPlane(CLumwiseDoc* doc, const VARIANT& array)
{
    if (array.vt != (VT_ARRAY | VT_I4) || lw::SafeArrayElementCount(array.parray) != kSamples)
        return false;
    Plane p(doc);
    const int32_t* values = static_cast<const int32_t*>(array.parray->pvData);
    for (size_t i = 0; i < kSamples; ++i)
        if (values[i] != p.Data()[i])
            return false;
    return true;
}

void AccessorRead(benchmark::State& state)
{
    TheSetup();
    CLumwiseDoc* doc = MakeDoc();
    CComPtr<IDispatch> accessor = PlaneAccessor(doc);
    {
        CComVariant check;
        if (!accessor || FAILED(GetValue(accessor, &check)) || !SameAsPlane(doc, check)) {
            state.SkipWithError("wrong values read");
            return;
        }
    }
    std::vector<double> baselines;
    for (int i = 0; i < 15; ++i) {
        Plane p(doc);
        baselines.push_back(TimeMs([&] {
            std::vector<uint16_t> copy(kSamples);
            std::memcpy(copy.data(), p.Data(), kSamples * sizeof(uint16_t));
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    std::vector<double> runs;
    for (auto _ : state) {
        const double ms = TimeMs([&] {
            CComVariant value;
            GetValue(accessor, &value);
            benchmark::DoNotOptimize(value.parray);
        });
        state.SetIterationTime(ms / 1000);
        runs.push_back(ms);
    }
    Report(state, runs, Median(baselines));
    accessor.Release();
    delete doc;
}

void AccessorWrite(benchmark::State& state)
{
    TheSetup();
    CLumwiseDoc* doc = MakeDoc();
    CComPtr<IDispatch> accessor = PlaneAccessor(doc);
    CComVariant values;
    if (!accessor || FAILED(GetValue(accessor, &values))) {
        state.SkipWithError("no array");
        return;
    }
    static_cast<int32_t*>(values.parray->pvData)[0] = 70000; // limited to 65535
    if (FAILED(PutValue(accessor, &values)) || Plane(doc).Data()[0] != 65535) {
        state.SkipWithError("wrong values written");
        return;
    }
    std::vector<uint16_t> source(kSamples, 7);
    std::vector<double> baselines;
    for (int i = 0; i < 15; ++i) {
        Plane p(doc, true);
        baselines.push_back(TimeMs([&] {
            std::memcpy(p.Data(), source.data(), kSamples * sizeof(uint16_t));
            benchmark::DoNotOptimize(p.Data());
        }));
    }
    std::vector<double> runs;
    for (auto _ : state) {
        const double ms = TimeMs([&] { PutValue(accessor, &values); });
        state.SetIterationTime(ms / 1000);
        runs.push_back(ms);
    }
    Report(state, runs, Median(baselines));
    accessor.Release();
    delete doc;
}

} // namespace

BENCHMARK(AccessorRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AccessorWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
