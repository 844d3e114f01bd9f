#include "win32/format.h"

namespace
{
// Each thread starts from seed 1, as the run-time library's per-thread data does.
thread_local uint32_t t_randState = 1;
} // namespace

namespace lw
{

int Rand()
{
    t_randState = t_randState * 214013u + 2531011u;
    return static_cast<int>((t_randState >> 16) & kRandMax);
}

void SRand(unsigned seed)
{
    t_randState = seed;
}

} // namespace lw
