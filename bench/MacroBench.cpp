// The macro engine's speed.
//
// MacroForLoop: a macro summing 1 to 10 000 000 in a For loop, against the same loop in the system's
// Python 3 run side by side in the same benchmark (a function's loop, timed by Python's own
// perf_counter around the loop only, median of five runs). Counters: "python_ms" Python's median,
// "median_ms" the macro's median, "x_python" their ratio. Aim: at most 1.
//
// RecordedStatements: a recorded-style macro of 10 000 property gets ("v = DataDocuments.Item(1).Name")
// on a small collection of automation objects, against the same gets made directly through IDispatch
// (GetIDsOfNames and Invoke for each member, as a script host does) in the same run. Counters as
// above with "direct_ms" and "x_direct". RecordedStatementsWithCompile adds parsing and linking of the
// macro's text (Execute).
#include "TestItems.h"

#include "vba/engine.h"

#include "com/objbase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Python's own time for its loop, in ms; negative when python3 is missing.
double PythonLoopMs()
{
    const char* command = "python3 -c \"import time\n"
                          "def f():\n"
                          "    s = 0\n"
                          "    t = time.perf_counter()\n"
                          "    for i in range(1, 10000001):\n"
                          "        s = s + i\n"
                          "    t = time.perf_counter() - t\n"
                          "    assert s == 50000005000000\n"
                          "    print(t * 1000)\n"
                          "f()\" 2>/dev/null";
    FILE* pipe = popen(command, "r");
    if (!pipe)
        return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1)
        ms = -1;
    pclose(pipe);
    return ms;
}

struct Com {
    Com() { CoInitialize(nullptr); }
    ~Com() { CoUninitialize(); }
};

void MacroForLoop(benchmark::State& state)
{
    Com com;
    lw::vba::Engine engine;
    engine.DefaultProject().AddModule("Bench", "Function Sum()\r\n"
                                               "    Dim i As Long, s As Double\r\n"
                                               "    For i = 1 To 10000000\r\n"
                                               "        s = s + i\r\n"
                                               "    Next i\r\n"
                                               "    Sum = s\r\n"
                                               "End Function\r\n");
    CComVariant result;
    lw::vba::Error error;
    if (FAILED(engine.Run("Sum", &error, {}, &result)) || result.vt != VT_R8 ||
        result.dblVal != 50000005000000.0) {
        state.SkipWithError(("wrong sum: " + error.text).c_str());
        return;
    }
    std::vector<double> python;
    for (int k = 0; k < 5; ++k) {
        double ms = PythonLoopMs();
        if (ms < 0) {
            state.SkipWithError("python3 not found");
            return;
        }
        python.push_back(ms);
    }
    std::vector<double> times;
    for (auto _ : state) {
        auto start = Clock::now();
        engine.Run("Sum", nullptr, {}, &result);
        times.push_back(Ms(Clock::now() - start));
        // Python again between the macro's runs, so both see the same load.
        state.PauseTiming();
        python.push_back(PythonLoopMs());
        state.ResumeTiming();
    }
    double macro = Median(times), py = Median(python);
    state.counters["median_ms"] = macro;
    state.counters["python_ms"] = py;
    state.counters["x_python"] = py > 0 ? macro / py : 0;
}
BENCHMARK(MacroForLoop)->Unit(benchmark::kMillisecond)->MinTime(3.0);

constexpr int kStatements = 10000;

std::string RecordedText()
{
    std::string text = "Dim v\r";
    for (int k = 0; k < kStatements; ++k)
        text += "v = DataDocuments.Item(1).Name\r";
    return text;
}

// The same gets through IDispatch directly.
double DirectGets(IDispatch* documents)
{
    auto start = Clock::now();
    for (int k = 0; k < kStatements; ++k) {
        LPOLESTR item[] = {const_cast<LPOLESTR>(u"Item")};
        DISPID id = 0;
        documents->GetIDsOfNames(IID_NULL, item, 1, 0, &id);
        VARIANT arg;
        arg.vt = VT_I4;
        arg.lVal = 1;
        DISPPARAMS params{&arg, nullptr, 1, 0};
        VARIANT doc;
        VariantInit(&doc);
        documents->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, &doc, nullptr,
                          nullptr);
        LPOLESTR name[] = {const_cast<LPOLESTR>(u"Name")};
        doc.pdispVal->GetIDsOfNames(IID_NULL, name, 1, 0, &id);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        doc.pdispVal->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &value, nullptr,
                             nullptr);
        VariantClear(&value);
        VariantClear(&doc);
    }
    return Ms(Clock::now() - start);
}

void Recorded(benchmark::State& state, bool withCompile)
{
    Com com;
    lw::vba::Engine engine;
    IDispatch* documents = MakeTestItems({u"first", u"second"});
    engine.AddGlobalObject("DataDocuments", documents);
    std::string body = RecordedText();
    std::string module = "Sub Recorded()\r" + body + "End Sub\r";
    engine.DefaultProject().AddModule("Bench", module);
    lw::vba::Error error;
    // Checked once: the macro reads the first document's name.
    engine.DefaultProject().AddModule(
        "Check", "Function Check()\r Check = DataDocuments.Item(1).Name\rEnd Function\r");
    CComVariant name;
    if (FAILED(engine.Run("Recorded", &error)) || FAILED(engine.Run("Check", &error, {}, &name)) ||
        lw::vba::VariantToText(name) != "first") {
        state.SkipWithError(("macro failed: " + error.text).c_str());
        documents->Release();
        return;
    }
    std::vector<double> times, direct;
    for (auto _ : state) {
        auto start = Clock::now();
        if (withCompile)
            engine.Execute(body, nullptr);
        else
            engine.Run("Recorded", nullptr);
        times.push_back(Ms(Clock::now() - start));
        state.PauseTiming();
        direct.push_back(DirectGets(documents));
        state.ResumeTiming();
    }
    double macro = Median(times), baseline = Median(direct);
    state.counters["median_ms"] = macro;
    state.counters["direct_ms"] = baseline;
    state.counters["x_direct"] = baseline > 0 ? macro / baseline : 0;
    documents->Release();
}

void RecordedStatements(benchmark::State& state)
{
    Recorded(state, false);
}
void RecordedStatementsWithCompile(benchmark::State& state)
{
    Recorded(state, true);
}
BENCHMARK(RecordedStatements)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RecordedStatementsWithCompile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
