#pragma once
// The exact middle of square 3 x 3, 5 x 5 and 7 x 7 windows of 8- and 16-bit samples by selection
// networks of min and max, in vectors (AVX2 where allowed, else SSE2) or on single samples: each
// row sorts every source column of the window once, then each output selects the middle from its
// window's sorted columns.

#include "FilterKernels.h"
#include "LumcoreExport.h"

namespace lw::filters
{

// Whether a window takes the networks.
constexpr bool MedianNetworkFits(int kw, int kh)
{
    return kw == kh && (kw == 3 || kw == 5 || kw == 7);
}

// The middle of every window of the computed rows among [y0, y1) of one channel whose samples lie
// side by side in both planes (T: 8- or 16-bit integers, the destination's type as well), and the
// border zeros of those rows.
// Whether the networks may run (on by default).
bool MedianNetworkPathAllowed();

template <class T>
void MedianNetworkRows(const Geometry& g, const CPlane& d, const CPlane& s, BYTE* out, const BYTE* in, int y0,
                       int y1);

} // namespace lw::filters

namespace lw
{
// The networks on (the default) or off for the process (the other forms then run),
// for benchmarks of the old form against the new. Returns the setting it replaced.
LUMCORE_API bool SetMedianNetworkPath(bool allowed);
} // namespace lw
