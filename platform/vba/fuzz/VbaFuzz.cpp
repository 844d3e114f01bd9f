// Fuzz target of the macro engine: any text as a module is compiled and its Main run, with a stop
// after a short time; the engine must answer with an error, never end the process.
//
// vba_fuzz FILE...            replays the files (a crash file becomes a regression case)
// vba_fuzz --runs N --seconds S  mutates the built-in seeds N times or for S seconds
#include "vba/engine.h"

#include "com/objbase.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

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

Fuzz& TheFuzz()
{
    static Fuzz fuzz;
    return fuzz;
}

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

const char* const kSeeds[] = {
    "Function Main()\n Dim i As Integer, s\n For i = 1 To 10\n  s = s & i Mod 3\n Next\n Main = s\nEnd "
    "Function\n",
    "Function F(n)\n If n < 2 Then F = 1 Else F = n * F(n - 1)\nEnd Function\nFunction Main()\n Main = "
    "F(5)\nEnd "
    "Function\n",
    "Function Main()\n Dim a(), x\n ReDim a(1 To 3, 2)\n a(1, 1) = \"q\"\n ReDim Preserve a(1 To 3, 4)\n For "
    "Each x In "
    "a\n  Main = Main & x\n Next\nEnd Function\n",
    "Option Base 1\nConst K = 3 * 2\nFunction Main()\n Dim s As String\n s = String(K, \"ab\")\n Mid(s, 2, "
    "1) = "
    "\"Z\"\n Main = IIf(s Like \"a*\", Val(\"&H1F\"), Null And False)\nEnd Function\n",
    "Function Main()\n On Error GoTo E\n Err.Raise 5\n Exit Function\nE:\n Main = Err.Number\n Resume "
    "Next\nEnd "
    "Function\n",
    "Function Main()\n Dim v\n Select Case 4\n Case 1 To 3: v = 1\n Case Is > 3: v = 2\n Case Else: v = 3\n "
    "End "
    "Select\n Do: v = v + 1: Loop While v < 5\n10 v = v * 2\n If v < 40 Then GoTo 10\n Main = v\nEnd "
    "Function\n",
    "Sub Inc(x)\n x = x + 1\nEnd Sub\nFunction Main()\n Dim arr(2)\n arr(1) = 1\n Inc arr(1)\n Debug.Print "
    "arr(1), "
    "TypeName(arr(1)); StrComp(\"a\", \"b\")\n Main = Split(\"a,b\", \",\")(1) & Format(3.5, \"0.00\")\nEnd "
    "Function\n",
    "Function Main()\n Dim t\n t = \"\"\n While Len(t) < 50\n  t = t & Chr(65 + Len(t) Mod 26)\n Wend\n With "
    "Nothing\n End With\n Main = UCase(Left(t, 3)) & InStr(t, \"C\")\nEnd Function\n",
};

const char* const kTokens[] = {"(",
                               ")",
                               " + ",
                               " & ",
                               ":",
                               "\n",
                               " If ",
                               " Then ",
                               " End If",
                               " For ",
                               " Next ",
                               " Do ",
                               " Loop ",
                               " Dim ",
                               " ReDim ",
                               "\"",
                               " Const ",
                               "()",
                               " = ",
                               "Mid(",
                               "Array(",
                               ".",
                               ",",
                               " Not ",
                               " Mod ",
                               " Null ",
                               " GoTo ",
                               " Resume ",
                               " Static ",
                               " Sub ",
                               " Function ",
                               "'",
                               " _\n",
                               "&H",
                               "1e308",
                               " Exit ",
                               " Select Case ",
                               " Case ",
                               " With ",
                               " Like "};

std::string Mutate(std::mt19937& random, const std::string& from)
{
    std::string s = from;
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(random() % n) : 0; };
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < steps; ++k) {
        size_t at = pick(s.size() + 1);
        switch (random() % 6) {
        case 0:
            if (!s.empty())
                s[pick(s.size())] = static_cast<char>(32 + random() % 95);
            break;
        case 1:
            s.insert(at, kTokens[pick(std::size(kTokens))]);
            break;
        case 2:
            if (!s.empty())
                s.erase(at > 0 ? at - 1 : 0, 1 + pick(8));
            break;
        case 3: {
            // A piece repeated: deep nesting and long expressions.
            size_t length = 1 + pick(std::min<size_t>(12, s.size() - std::min(at, s.size()) + 1));
            std::string piece = s.substr(std::min(at, s.size()), length);
            const size_t times = 1 + pick(200);
            std::string repeated;
            for (size_t t = 0; t < times && repeated.size() < 20000; ++t)
                repeated += piece;
            s.insert(at, repeated);
            break;
        }
        case 4: {
            const std::string other = kSeeds[pick(std::size(kSeeds))];
            size_t cut = pick(other.size());
            s = s.substr(0, at) + other.substr(cut);
            break;
        }
        default:
            s.insert(at, 1, static_cast<char>(random() % 256));
            break;
        }
    }
    return s;
}

// A string doubled in a loop reaches gigabytes before the stop comes: the mutation runs keep the
// process's data within 1.5 GB more than it has now, so such a run ends in error 7 (out of memory).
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

// The input being run, written out when the process is about to die (a crash file to replay).
std::string g_current;

extern "C" void WriteCrashFile(int)
{
    if (FILE* out = std::fopen("vba-fuzz-crash.bas", "wb")) {
        std::fwrite(g_current.data(), 1, g_current.size(), out);
        std::fclose(out);
    }
    std::fputs("vba_fuzz: the input is in vba-fuzz-crash.bas\n", stderr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (Acceptable(text)) {
        g_current = text;
        TheFuzz().Run(text);
    }
    return 0;
}

#ifndef QZ_LIBFUZZER
int main(int argc, char** argv)
{
    long runs = -1;
    double seconds = -1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        std::printf("replayed %s\n", file.c_str());
    }
    if (runs < 0 && seconds < 0)
        return 0;
    LimitMemory();
    std::signal(SIGSEGV, [](int sig) {
        WriteCrashFile(sig);
        std::_Exit(128 + sig);
    });
    std::set_terminate([] {
        WriteCrashFile(0);
        std::abort();
    });
    std::mt19937 random(12345);
    std::vector<std::string> pool(std::begin(kSeeds), std::end(kSeeds));
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds < 0 ? 1e9 : seconds);
    long done = 0;
    for (; (runs < 0 || done < runs) && std::chrono::steady_clock::now() < end; ++done) {
        std::string input = Mutate(random, pool[random() % pool.size()]);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        // Some inputs are kept as parents of further mutations.
        if (pool.size() < 256 && input.size() < 4096 && done % 7 == 0)
            pool.push_back(std::move(input));
    }
    std::printf("%ld runs\n", done);
    return 0;
}
#endif
