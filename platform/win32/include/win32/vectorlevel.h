#pragma once
// Which instruction sets the kernels' vector paths may use. Each kernel checks the processor for
// the instructions of its own paths and takes the widest one that the processor has and the cap
// allows; the cap lets tests and benchmarks run every path on one machine (an AVX-512 machine runs
// its AVX2 and plain paths too). The cap starts from QZ_VECTOR ("plain", "avx2" or "avx512"; any
// other value or none: no cap).

#include "win32/export.h"

namespace lw
{

enum class VectorLevel : int {
    Plain = 0,  // the portable loops only
    Avx2 = 1,   // AVX2 with FMA and BMI2
    Avx512 = 2, // AVX-512 (each path names the extensions it needs)
};

// The widest level the kernels may use now.
QZWIN32_API VectorLevel VectorLevelCap();
// Sets the cap process-wide; returns the one it replaced.
QZWIN32_API VectorLevel SetVectorLevelCap(VectorLevel cap);
// Whether the processor has AVX2, FMA and BMI2 and the cap allows them.
QZWIN32_API bool Avx2Allowed();
// Whether the processor has AVX2, FMA and BMI2.
QZWIN32_API bool ProcessorHasAvx2();
// The cap that QZ_VECTOR's value names (null or unknown: Avx512, no cap).
QZWIN32_API VectorLevel VectorLevelFrom(const char* setting);

// Sets the cap for its lifetime.
class ScopedVectorLevelCap
{
  public:
    explicit ScopedVectorLevelCap(VectorLevel cap) : m_previous(SetVectorLevelCap(cap)) {}
    ~ScopedVectorLevelCap() { SetVectorLevelCap(m_previous); }
    ScopedVectorLevelCap(const ScopedVectorLevelCap&) = delete;
    ScopedVectorLevelCap& operator=(const ScopedVectorLevelCap&) = delete;

  private:
    VectorLevel m_previous;
};

} // namespace lw
