/*
 * Limits vector code by two things: a process-wide cap that starts from QZ_VECTOR, and what the
 * processor supports.
 */
#include "win32/vectorlevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace lw
{

namespace
{

std::atomic<int>& Cap()
{
    // Set up on first use, so later changes to the environment variable have no effect.
    static std::atomic<int> cap{int(VectorLevelFrom(std::getenv("QZ_VECTOR")))};
    return cap;
}

} // namespace

VectorLevel VectorLevelFrom(const char* setting)
{
    if (setting && std::strcmp(setting, "plain") == 0)
        return VectorLevel::Plain;
    if (setting && std::strcmp(setting, "avx2") == 0)
        return VectorLevel::Avx2;
    // Unset or unknown settings land here, as does any spelling in other letter case.
    return VectorLevel::Avx512;
}

VectorLevel VectorLevelCap()
{
    return VectorLevel(Cap().load(std::memory_order_relaxed));
}

VectorLevel SetVectorLevelCap(VectorLevel cap)
{
    return VectorLevel(Cap().exchange(int(cap)));
}

bool ProcessorHasAvx2()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
    return has;
#else
    return false;
#endif
}

bool Avx2Allowed()
{
    // The comparison relies on the levels being declared in rising order.
    return ProcessorHasAvx2() && VectorLevelCap() >= VectorLevel::Avx2;
}

} // namespace lw
