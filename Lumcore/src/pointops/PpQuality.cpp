// The quality figure of the running-result operations and their stops.

#include "PpQuality.h"

#include <cmath>

// Turns the distances summed during a pass into a decibel figure and tells the run whether to
// stop. The end-of-pass methods read the sum, store the figure, test the stops against it and then
// zero the accumulators, so each pass is judged on its own distances. Reset also clears the
// figure, which EndAccumulatePass would otherwise compare with the next run's.
CPpQuality::CPpQuality()
    : m_dDistanceSum(0.0), m_nDistanceCount(0), m_bEnableCount(1), m_nCountStop(40), m_bEnableQuality(0),
      m_dQualityStop(30.0), m_bQualityDropStop(1), m_dQuality(0.0)
{
}

void CPpQuality::SetQuality(double value)
{
    // As the quality control shows it: 0 to 100 dB on a grid of 0.1.
    if (std::isnan(value))
        value = 0.0;
    if (value > 100.0)
        value = 100.0;
    if (value < 0.0)
        value = 0.0;
    // Rounds to the nearest tenth: 33.27 gives floor(333.2) = 333, so 33.3.
    value = std::floor(value / 0.1 + 0.5) * 0.1;
    m_dQuality = value;
}

bool CPpQuality::EndAccumulatePass(unsigned n)
{
    bool stop = false;
    if (n > 1) {
        const uint64_t count = m_nDistanceCount ? m_nDistanceCount : 1;
        const double q = -10.0 * std::log10(m_dDistanceSum / static_cast<double>(count));
        // Must be read before SetQuality overwrites it, or the drop stop has nothing to compare
        // with.
        const double previous = GetQuality();
        SetQuality(q);
        if (m_bEnableQuality && m_dQualityStop.load() <= GetQuality())
            stop = true;
        else if (m_bQualityDropStop && q < previous)
            stop = true;
    }
    if (m_bEnableCount && static_cast<unsigned>(m_nCountStop.load()) <= n)
        stop = true;
    m_dDistanceSum = 0.0;
    m_nDistanceCount = 0;
    return stop;
}

bool CPpQuality::EndKalmanPass(unsigned n, uint64_t elements)
{
    const uint64_t divisor = elements * n;
    const double q = -10.0 * std::log10(m_dDistanceSum / static_cast<double>(divisor));
    // A sum of 0 makes q infinite, which SetQuality limits to 100.
    SetQuality(q);
    bool stop = false;
    if (m_bEnableCount && n >= static_cast<unsigned>(m_nCountStop.load()))
        stop = true;
    else if (m_bEnableQuality && m_dQualityStop.load() <= GetQuality())
        stop = true;
    m_dDistanceSum = 0.0;
    m_nDistanceCount = 0;
    return stop;
}

void CPpQuality::Reset()
{
    m_dDistanceSum = 0.0;
    m_nDistanceCount = 0;
    m_dQuality = 0.0;
}
