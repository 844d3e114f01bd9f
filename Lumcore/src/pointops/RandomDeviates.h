#pragma once
// Uniform and Gaussian random deviates for plug-ins that simulate noisy data: the minimal standard
// generator (16807 modulo 2^31 - 1) with a shuffle table of 32 entries, and the polar form of the
// Box-Muller method on top of it.
//
// THREAD-SAFETY: an object is one stream and must not be shared between threads without a lock.
// ran1 and gasdev keep their table and held deviate per thread, so threads never share a stream.

#include "LumcoreExport.h"

#include <cstdint>

class LUMCORE_API CRan1
{
  public:
    // Seeded from the clock.
    CRan1();
    // Seeds from the current time in seconds.
    void Reset();
    // Seeds from s (at least 1): 40 steps, the last 32 fill the table.
    void Seed(int32_t s);
    // A deviate in (0, 0.99999988].
    double GetNext();

    int32_t m_idum;
    int32_t m_iy;
    int32_t m_iv[32];
};

class LUMCORE_API CGasDev
{
  public:
    CGasDev();
    // Reseeds the uniform stream; a held deviate stays held.
    void Reset();
    // A standard normal deviate; every second call answers the one held from the pair before.
    double GetNext();

    CRan1 m_ran1;
    int m_iset;
    double m_gset;
};

namespace lw
{
// One step of the minimal standard generator on a state 1 .. 2^31 - 2 (Schrage's form).
LUMCORE_API int32_t Ran1Step(int32_t s);
} // namespace lw

// A uniform deviate in (0, 0.99999988] from the caller's state; a state that is not positive, or
// the first call on this thread, seeds from its negation (1 when that is below 1).
LUMCORE_API double ran1(int32_t* idum);
// A standard normal deviate drawn through ran1.
LUMCORE_API double gasdev(int32_t* idum);
