// Fuzz target of the macro engine: any text as a module is compiled and its Main run, then run as
// immediate statements, each with a stop after a short time; the engine must answer with an
// error, never end the process. Seeded with small programs of the language's constructs and the
// hostile inputs that once ended it.
#include "vba/engine.h"

#include "com/objbase.h"

#include "FuzzFolder.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace
{

// Longer inputs only make the runs slower, not the search better.
constexpr size_t kMaxInput = 1 << 16;
// A run is stopped after this long (loops that never end are fine macros).
constexpr auto kRunTime = std::chrono::milliseconds(200);

struct Fuzz {
    Fuzz()
    {
        CoInitialize(nullptr);
        engine.SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return 1; });
        engine.SetDebugPrintHook([](const std::string&) {});
        engine.SetDoEventsHook([] {});
        engine.SetSettleHook([] {});
        engine.SetPollHook([this] {
            if (std::chrono::steady_clock::now() - started > kRunTime)
                engine.RequestStop();
        });
    }
    ~Fuzz() { CoUninitialize(); }

    void Run(const std::string& text)
    {
        lw::vba::Project& project = engine.DefaultProject();
        project.RemoveModule("Fuzz");
        project.AddModule("Fuzz", text);
        lw::vba::Error error;
        started = std::chrono::steady_clock::now();
        engine.Run("Fuzz.Main", &error);
        started = std::chrono::steady_clock::now();
        engine.Execute(text, &error);
    }

    lw::vba::Engine engine;
    std::chrono::steady_clock::time_point started;
};

Fuzz* g_fuzz = nullptr;

// Numbers of more than six digits could ask for gigabytes that the system has (error 7 is only
// for what it has not): the target leaves them out, as it leaves out long inputs.
bool Acceptable(const std::string& text)
{
    if (text.size() > kMaxInput)
        return false;
    size_t digits = 0;
    for (char c : text) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 6)
            return false;
    }
    return true;
}

// A string doubled in a loop reaches gigabytes before the stop comes: the runs keep the process's
// data within 1.5 GB more than it has at the start, so such a run ends in error 7 (out of memory).
void LimitMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    unsigned long long kb = 0;
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0)
            kb = std::strtoull(line.c_str() + 7, nullptr, 10);
    rlimit limit{};
    if (kb == 0 || getrlimit(RLIMIT_DATA, &limit) != 0)
        return;
    const rlim_t want = static_cast<rlim_t>(kb * 1024 + (3ull << 29));
    if (limit.rlim_max == RLIM_INFINITY || want < limit.rlim_max)
        limit.rlim_cur = want;
    setrlimit(RLIMIT_DATA, &limit);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lw::test::KeepSettingsIn(lw::test::FuzzFolder("vbafuzz"));
    g_fuzz = new Fuzz; // lives to the process's end, as the engine's objects may
    LimitMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (Acceptable(text))
        g_fuzz->Run(text);
    return 0;
}
