#pragma once
// The per-line lifetime analysis: four gate channels per pixel, background-corrected, fitted with
// the gated mono-exponential decay; three floats per pixel (lifetime, amplitude, reduced
// chi-square) into the result's line.
//
// THREAD-SAFETY: one object per worker; the settings are read as given for each line.

#include "LevMarFit.h"
#include "LumcoreExport.h"
#include "win32/types.h"

#include <cstdint>
#include <vector>

namespace lw
{

struct LifetimeSettings {
    static constexpr int kGates = 4;
    double gateWidth[kGates] = {2, 2, 2, 2}; // ns
    double background = 2;                   // photons per ns
    double threshold = 0;                    // least gate-1 count for a fit
    double maxChi2 = 14;                     // of the reduced chi-square
    double maxLifetime = 20;                 // ns
    double start = 2;                        // ns
};

class LUMCORE_API CLifetimeLineFit
{
  public:
    // The fit's parameters: 2, so a fit of the 4 gates has 2 degrees of freedom.
    static constexpr int kParams = 2;

    // Fits the n pixels of a line whose gates are the 4 channels of src (a sample of type every
    // stepC bytes, pixels stepX apart). With dst, writes per pixel the lifetime limited to
    // 0 .. maxLifetime, the amplitude and the reduced chi-square as floats (channels dstStepC apart,
    // pixels dstStepX apart); a pixel below the threshold or above the chi-square limit gets
    // zeros. Answers the mean chi-square per photon of the fitted pixels, 0 when none.
    double FitLine(const BYTE* src, int type, int64_t stepC, int64_t stepX, int n, BYTE* dst,
                   int64_t dstStepC, int64_t dstStepX, const LifetimeSettings& settings);

    // Of the last line: per pixel the corrected counts (4) and the results (tau, A, reduced chi2).
    std::vector<double> m_aValues;
    std::vector<double> m_aResults;
    CLevMarMonoExpFit m_fit;
};

} // namespace lw
