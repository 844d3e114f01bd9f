// The macro engine's speed.
//
// Loops (MacroLoop/<kind>): a macro and the same program in Debian's Python 3 (/usr/bin/python3), run
// side by side in the same benchmark; Python times its loop with its own perf_counter around the loop
// only. Kinds: ForSum (s = s + i, 10 000 000 times), ModAndIf (a count of the multiples of 3 up to
// 10 000 000 with Mod and If), StringBuild (t = t & "x", 1 000 000 times), MemberCalls
// (v = Items.Item(1).Name on the automation layer's test objects, 1 000 000 times, against a Python
// object's method and attribute), ArrayAccess (a Long array of 1 000 000 filled and summed 10 times,
// against a Python list), Concat (t = "plane " & CStr(i) & " of " & CStr(n), 1 000 000 times, against
// the same joins of str in Python). Each result is checked once. The object model's members through
// the program's own host are timed by host_bench (bench/HostBench.cpp). Counters: "median_ms" the macro's
// median, "python_ms" Python's median, "x_python" their ratio. Aim: at most 1 for every kind.
//
// RecordedStatements: a recorded-style macro of 10 000 property gets ("v = DataDocuments.Item(1).Name")
// on a small collection of automation objects, against the same gets made directly through IDispatch
// (GetIDsOfNames and Invoke for each member, as a script host does) in the same run. Counters as
// above with "direct_ms" and "x_direct". RecordedStatementsWithCompile adds parsing and linking of the
// macro's text (Execute).
#include "TestItems.h"

#include "vba/engine.h"

#include "com/objbase.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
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

// Python's own time for its loop (setup, timed loop, check), in ms; negative when it fails.
double PythonLoopMs(const char* setup, const char* loop, const char* check)
{
    char path[] = "/tmp/macro_benchXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return -1;
    std::string script =
        "import time\nclass Item:\n    def __init__(self, name):\n        self.Name = name\n"
        "class Items:\n    def __init__(self):\n        self.items = [Item('a'), Item('b')]\n"
        "    def Item(self, i):\n        return self.items[i - 1]\n"
        "def f():\n";
    auto indent = [](const char* text) {
        std::string out, line;
        for (const char* p = text;; ++p) {
            if (*p == '\n' || !*p) {
                out += "    " + line + "\n";
                line.clear();
                if (!*p)
                    break;
            } else
                line += *p;
        }
        return out;
    };
    script += indent(setup);
    script += "    started = time.perf_counter()\n";
    script += indent(loop);
    script += "    elapsed = time.perf_counter() - started\n";
    script += indent(check);
    script += "    print(elapsed * 1000)\nf()\n";
    FILE* file = fdopen(fd, "w");
    std::fputs(script.c_str(), file);
    std::fclose(file);
    const std::string command = std::string("/usr/bin/python3 ") + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double ms = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &ms) != 1)
            ms = -1;
        if (pclose(pipe) != 0)
            ms = -1;
    }
    std::remove(path);
    return ms;
}

struct Com {
    Com() { CoInitialize(nullptr); }
    ~Com() { CoUninitialize(); }
};

struct LoopKind {
    const char* macro;    // Function Run, whose value is checked
    const char* expected; // its value as text
    const char* setup;    // Python before the timed loop
    const char* loop;     // Python's timed loop
    const char* check;    // Python's check after it
};

const LoopKind kForSum{"Function Run()\r\n"
                       "    Dim i As Long, s As Double\r\n"
                       "    For i = 1 To 10000000\r\n"
                       "        s = s + i\r\n"
                       "    Next i\r\n"
                       "    Run = s\r\n"
                       "End Function\r\n",
                       "50000005000000", "s = 0", "for i in range(1, 10000001):\n    s = s + i",
                       "assert s == 50000005000000"};
const LoopKind kModAndIf{"Function Run()\r\n"
                         "    Dim i As Long, c As Long\r\n"
                         "    For i = 1 To 10000000\r\n"
                         "        If i Mod 3 = 0 Then c = c + 1\r\n"
                         "    Next i\r\n"
                         "    Run = c\r\n"
                         "End Function\r\n",
                         "3333333", "c = 0",
                         "for i in range(1, 10000001):\n    if i % 3 == 0:\n        c = c + 1",
                         "assert c == 3333333"};
const LoopKind kStringBuild{"Function Run()\r\n"
                            "    Dim i As Long, t As String\r\n"
                            "    For i = 1 To 1000000\r\n"
                            "        t = t & \"x\"\r\n"
                            "    Next i\r\n"
                            "    Run = Len(t)\r\n"
                            "End Function\r\n",
                            "1000000", "t = ''", "for i in range(1, 1000001):\n    t = t + 'x'",
                            "assert len(t) == 1000000"};
const LoopKind kMemberCalls{"Function Run()\r\n"
                            "    Dim i As Long, v\r\n"
                            "    For i = 1 To 1000000\r\n"
                            "        v = Items.Item(1).Name\r\n"
                            "    Next i\r\n"
                            "    Run = v\r\n"
                            "End Function\r\n",
                            "a", "items = Items()\nv = None",
                            "for i in range(1, 1000001):\n    v = items.Item(1).Name", "assert v == 'a'"};
const LoopKind kConcat{"Function Run()\r\n"
                       "    Dim i As Long, n As Long, t\r\n"
                       "    n = 1000000\r\n"
                       "    For i = 1 To n\r\n"
                       "        t = \"plane \" & CStr(i) & \" of \" & CStr(n)\r\n"
                       "    Next i\r\n"
                       "    Run = t\r\n"
                       "End Function\r\n",
                       "plane 1000000 of 1000000", "n = 1000000\nt = ''",
                       "for i in range(1, n + 1):\n    t = 'plane ' + str(i) + ' of ' + str(n)",
                       "assert t == 'plane 1000000 of 1000000'"};
const LoopKind kArrayAccess{"Function Run()\r\n"
                            "    Dim a(1 To 1000000) As Long, i As Long, k As Long, s As Double\r\n"
                            "    For k = 1 To 10\r\n"
                            "        For i = 1 To 1000000\r\n"
                            "            a(i) = i + k\r\n"
                            "        Next i\r\n"
                            "        For i = 1 To 1000000\r\n"
                            "            s = s + a(i)\r\n"
                            "        Next i\r\n"
                            "    Next k\r\n"
                            "    Run = s\r\n"
                            "End Function\r\n",
                            "5000060000000", "a = [0] * 1000001\ns = 0",
                            "for k in range(1, 11):\n    for i in range(1, 1000001):\n        a[i] = i + k\n"
                            "    for i in range(1, 1000001):\n        s = s + a[i]",
                            "assert s == 5000060000000"};

void MacroLoop(benchmark::State& state, const LoopKind& kind)
{
    Com com;
    lw::vba::Engine engine;
    IDispatch* items = MakeTestItems({u"a", u"b"});
    engine.AddGlobalObject("Items", items);
    engine.DefaultProject().AddModule("Bench", kind.macro);
    CComVariant result;
    lw::vba::Error error;
    if (FAILED(engine.Run("Run", &error, {}, &result)) || lw::vba::VariantToText(result) != kind.expected) {
        state.SkipWithError(("wrong result: " + error.text + " " + lw::vba::VariantToText(result)).c_str());
        items->Release();
        return;
    }
    std::vector<double> python;
    for (int k = 0; k < 3; ++k) {
        double ms = PythonLoopMs(kind.setup, kind.loop, kind.check);
        if (ms < 0) {
            state.SkipWithError("/usr/bin/python3 did not run the loop");
            items->Release();
            return;
        }
        python.push_back(ms);
    }
    std::vector<double> times;
    for (auto _ : state) {
        auto start = Clock::now();
        engine.Run("Run", nullptr, {}, &result);
        times.push_back(Ms(Clock::now() - start));
        // Python again between the macro's runs, so both see the same load.
        state.PauseTiming();
        python.push_back(PythonLoopMs(kind.setup, kind.loop, kind.check));
        state.ResumeTiming();
    }
    double macro = Median(times), py = Median(python);
    state.counters["median_ms"] = macro;
    state.counters["python_ms"] = py;
    state.counters["x_python"] = py > 0 ? macro / py : 0;
    state.counters["load_average"] = benchtiming::LoadAverage();
    items->Release();
}
BENCHMARK_CAPTURE(MacroLoop, ForSum, kForSum)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(MacroLoop, ModAndIf, kModAndIf)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(MacroLoop, StringBuild, kStringBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(MacroLoop, MemberCalls, kMemberCalls)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(MacroLoop, ArrayAccess, kArrayAccess)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(MacroLoop, Concat, kConcat)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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
    state.counters["load_average"] = benchtiming::LoadAverage();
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
