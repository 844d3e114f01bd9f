// The object model's members and string building from macros run by the program's own host: the
// image template with the program's hooks, the main frame, a sample document open in a view, and the
// macro host on the Application object (as the program starts them), against the same statements
// in Debian's Python 3 (/usr/bin/python3) timed by the script beside this file (host_python.py)
// in the same run.
//
// HostMember/<kind>/busy, each 1 000 000 times in a loop of the macro:
//  - DocumentName: v = DataDocuments.Item(1).Name, against v = docs.Item(1).Name (a Python method
//    and an attribute);
//  - ApplicationName: v = Application.Name, against v = app.Name (a Python attribute);
//  - StringBuild: t = t & "x", against t = t + 'x';
//  - Concat: t = "plane " & CStr(i) & " of " & CStr(n), against t = "plane " + str(i) + " of " + str(n).
// Python's loop (for i in range, the statement in its body) is timed by timeit, the best of three
// repeats, run between the macro's runs so both see the same load; busy 1 runs both beside as many
// busy processes as processors. Each macro's result is checked once.
// Counters: "median_ms" the macro's median, "python_ms" Python's median, "x_python" their ratio,
// and the load (ReportLoad). Aims: DocumentName and ApplicationName at most 2, StringBuild and
// Concat at most 1.2.
#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "VbaHost.h"
#include "VkVbaAppSlave.h"

#include "BenchTiming.h"

#include "mfc/CWinApp.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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

// Python's time for kind's statements in a loop of count (i counting from 1), in ms, from the
// script beside this benchmark (bench/host_python.py: the best of three timeit repeats); negative
// on failure.
double PythonMs(const char* kind, int count)
{
    const std::string command = std::string("/usr/bin/python3 " QZ_BENCH_DIR "/host_python.py ") + kind +
                                " " + std::to_string(count) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double ms = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &ms) != 1)
            ms = -1;
        if (pclose(pipe) != 0)
            ms = -1;
    }
    return ms;
}

// The program's pieces the macros reach, made once for the whole run.
class Program
{
  public:
    Program()
    {
        ::CoInitialize(nullptr);
        m_folder = std::filesystem::temp_directory_path() / ("host_bench" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        CLumwiseDoc::put_TmpDir(m_folder.c_str());
        m_frame = new CMainFrame;
        if (!m_frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW))
            return;
        m_app.m_pMainWnd = m_frame;
        m_template.emplace();
        const std::string sample = (m_folder / "sample.ids").string();
        if (!qz::test::WriteSample(sample, [](int x, int y, int c, int z) { return x + y + c + z; }) ||
            !m_template->tmpl->OpenDocumentFile(sample.c_str(), TRUE))
            return;
        GetApplicationObject()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_application));
        m_host = std::make_unique<CVkVbaHost>();
        m_host->SetMacroFolder(m_folder.c_str());
        m_ready = m_host->Start(m_application) == S_OK;
    }
    ~Program()
    {
        m_host.reset();
        m_application.Release();
        m_template.reset();
        m_app.m_pMainWnd = nullptr;
        if (m_frame && ::IsWindow(m_frame->m_hWnd))
            m_frame->DestroyWindow();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    bool Ready() const { return m_ready; }
    lw::vba::Engine& Engine() { return m_host->Engine(); }

  private:
    CWinApp m_app{"QzHostBench"};
    std::filesystem::path m_folder;
    CMainFrame* m_frame = nullptr;
    std::optional<qz::test::ProgramTemplateScope> m_template;
    CComPtr<IDispatch> m_application;
    std::unique_ptr<CVkVbaHost> m_host;
    bool m_ready = false;
};

Program* g_program = nullptr;

constexpr int kCount = 1000000;

struct Kind {
    const char* name;     // the kind in bench/host_python.py
    const char* loop;     // the macro's statement, run kCount times
    const char* result;   // what Run gives back
    const char* expected; // its value as text (empty: any non-empty text)
};

const Kind kDocumentName{"DocumentName", "v = DataDocuments.Item(1).Name", "v", ""};
const Kind kApplicationName{"ApplicationName", "v = Application.Name", "v", ""};
const Kind kStringBuild{"StringBuild", "t = t & \"x\"", "Len(t)", "1000000"};
const Kind kConcat{"Concat", "t = \"plane \" & CStr(i) & \" of \" & CStr(n)", "t",
                   "plane 1000000 of 1000000"};

void HostMember(benchmark::State& state, const Kind& kind)
{
    benchtiming::BusyLoad load(benchtiming::BusyProcessesFor(state.range(0)));
    if (!g_program || !g_program->Ready()) {
        state.SkipWithError("the program's host did not start");
        return;
    }
    lw::vba::Engine& engine = g_program->Engine();
    const std::string module =
        std::string("Function Run()\r\n    Dim i As Long, n As Long, v, t\r\n    n = ") +
        std::to_string(kCount) + "\r\n    For i = 1 To " + std::to_string(kCount) + "\r\n        " +
        kind.loop + "\r\n    Next i\r\n    Run = " + kind.result + "\r\nEnd Function\r\n";
    engine.DefaultProject().RemoveModule("Bench");
    engine.DefaultProject().AddModule("Bench", module);
    CComVariant result;
    lw::vba::Error error;
    const bool ran = SUCCEEDED(engine.Run("Bench.Run", &error, {}, &result));
    const std::string text = lw::vba::VariantToText(result);
    if (!ran || text.empty() || (*kind.expected && text != kind.expected)) {
        state.SkipWithError(("wrong result: " + error.text + " " + text).c_str());
        return;
    }
    std::vector<double> times, python;
    for (auto _ : state) {
        auto start = Clock::now();
        engine.Run("Bench.Run", nullptr, {}, &result);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        python.push_back(PythonMs(kind.name, kCount));
        state.ResumeTiming();
    }
    const double macro = Median(times), py = Median(python);
    state.counters["median_ms"] = macro;
    state.counters["python_ms"] = py;
    state.counters["x_python"] = py > 0 ? macro / py : 0;
    benchtiming::ReportLoad(state, load);
}
void Runs(benchmark::internal::Benchmark* b)
{
    b->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
}
BENCHMARK_CAPTURE(HostMember, DocumentName, kDocumentName)->Apply(Runs);
BENCHMARK_CAPTURE(HostMember, ApplicationName, kApplicationName)->Apply(Runs);
BENCHMARK_CAPTURE(HostMember, StringBuild, kStringBuild)->Apply(Runs);
BENCHMARK_CAPTURE(HostMember, Concat, kConcat)->Apply(Runs);

} // namespace

int main(int argc, char** argv)
{
    // Settings and the registry of a run of its own, as the program's tests keep them.
    const std::string root =
        (std::filesystem::temp_directory_path() / ("host_bench_root" + std::to_string(getpid()))).string();
    for (const char* sub : {"registry", "config", "data", "cache"})
        std::filesystem::create_directories(root + "/" + sub);
    setenv("QZ_REGISTRY_DIR", (root + "/registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    int status = 0;
    {
        Program program;
        g_program = &program;
        benchmark::RunSpecifiedBenchmarks();
        g_program = nullptr;
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return status;
}
