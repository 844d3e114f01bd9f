// Formatting of info lines and statements, against the C library's own snprintf.
#include "VkString.h"
#include "win32/format.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

// Times one tab-separated line of two strings, an int and a double through three formatters,
// comparable only while format and values stay the same in each.
void InfoLineEngine(benchmark::State& state)
{
    std::string out;
    // Built once outside the loop, so the timing leaves out wrapping the arguments; the 4 passed
    // below must match this array's length.
    const lw::FormatArg args[] = {"history", "acquired", 1024, 3.14159265};
    for (auto _ : state) {
        lw::FormatArgs(out, "%s\t%s\t%d\t%.6f\n", args, 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["load_average"] = benchtiming::LoadAverage();
}
BENCHMARK(InfoLineEngine);

void InfoLineSnprintf(benchmark::State& state)
{
    // The line takes 31 characters plus the terminator, so nothing is truncated.
    char buffer[256];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%s\t%s\t%d\t%.6f\n", "history", "acquired", 1024, 3.14159265);
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["load_average"] = benchtiming::LoadAverage();
}
BENCHMARK(InfoLineSnprintf);

void InfoLineCVkString(benchmark::State& state)
{
    CVkString s;
    for (auto _ : state) {
        s.Format("%s\t%s\t%d\t%.6f\n", "history", "acquired", 1024, 3.14159265);
        benchmark::DoNotOptimize(static_cast<const char*>(s));
    }
    state.counters["load_average"] = benchtiming::LoadAverage();
}
BENCHMARK(InfoLineCVkString);

} // namespace
