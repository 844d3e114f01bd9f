#pragma once
// The quality figure and the stops of the running-result operations (accumulate, average, Kalman):
// the distance kernels add into the sum and count during a pass, and the end of each pass turns
// them into a figure in dB and decides whether the run stops. The pages embed one and show it.
//
// THREAD-SAFETY: the kernels and the end-of-pass evaluation run on the run's worker, one after the
// other; the settings are read there and written on the GUI thread (atomics).

#include "LumcoreExport.h"

#include <atomic>
#include <cstdint>

class LUMCORE_API CPpQuality
{
  public:
    CPpQuality();

    // Filled by the distance kernels during a pass.
    double m_dDistanceSum;
    uint64_t m_nDistanceCount;

    // The stops, as the page's controls say.
    std::atomic<int> m_bEnableCount;
    std::atomic<int> m_nCountStop;
    std::atomic<int> m_bEnableQuality;
    std::atomic<double> m_dQualityStop;
    // Accumulate and average only: stop when the figure falls.
    std::atomic<int> m_bQualityDropStop;

    // The figure of the last pass in dB, limited to 0..100 and rounded to 0.1 as it is shown.
    double GetQuality() const { return m_dQuality.load(); }
    void SetQuality(double value);

    // End of a pass of accumulate or average, n passes done (this one included): from the second
    // pass on -10 log10(sum / count) (a count of 0 taken as 1); then the stops. Clears the
    // accumulators. True when the run is to stop.
    bool EndAccumulatePass(unsigned n);
    // End of a Kalman pass: -10 log10(sum / (elements x n)), the divisor in 64 bits.
    bool EndKalmanPass(unsigned n, uint64_t elements);
    // Clears the accumulators and the figure.
    void Reset();

  private:
    std::atomic<double> m_dQuality;
};
