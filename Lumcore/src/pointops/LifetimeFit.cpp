// The lifetime fit of a line.

#include "LifetimeFit.h"

#include "PixelTypes.h"

#include <cmath>
#include <cstring>

// Turns a line of gate samples into fit results in three passes: subtract the background, fit
// pixel by pixel, then write floats if dst is given. The passes share m_aValues and m_aResults,
// which only grow, so beyond n they can hold values of an earlier, longer line.
double lw::CLifetimeLineFit::FitLine(const BYTE* src, int type, int64_t stepC, int64_t stepX, int n,
                                     BYTE* dst, int64_t dstStepC, int64_t dstStepX, const LifetimeSettings& s)
{
    constexpr int G = LifetimeSettings::kGates;
    if (n < 1 || !IsPixelTypeIn(PixelTypes::All, type))
        return 0.0;
    m_fit.Init(G, s.start);
    if (m_aValues.size() < size_t(G) * n) {
        m_aValues.resize(size_t(G) * n);
        m_aResults.resize(size_t(3) * n);
    }
    double gateBackground[G], ends[G];
    double end = 0;
    // With widths of 2 ns and a background of 2 per ns, each gate loses 4 counts and the gates end
    // at 2, 4, 6 and 8.
    for (int k = 0; k < G; ++k) {
        gateBackground[k] = s.gateWidth[k] * s.background;
        ends[k] = end += s.gateWidth[k];
    }
    DispatchPixelType(type, [&]<class T>() {
        for (int x = 0; x < n; ++x) {
            const BYTE* p = src + x * stepX;
            for (int k = 0; k < G; ++k, p += stepC) {
                T v;
                std::memcpy(&v, p, sizeof v);
                m_aValues[size_t(x) * G + k] = static_cast<double>(v) - gateBackground[k];
            }
        }
    });
    double sum = 0;
    int count = 0;
    for (int x = 0; x < n; ++x) {
        double* y = &m_aValues[size_t(x) * G];
        double* r = &m_aResults[size_t(x) * 3];
        r[0] = r[1] = r[2] = 0;
        if (!(y[0] >= s.threshold))
            continue;
        double sig[G];
        for (int k = 0; k < G; ++k) {
            // A negative corrected count has a NaN root, which fails the comparison and so gets
            // sigma 1, as counts of 0 and 1 do.
            const double root = std::sqrt(y[k]);
            sig[k] = root > 1 ? root : 1;
        }
        m_fit.Fit(r, ends, y, sig);
        r[2] /= G - kParams;
        // The negated test also rejects a NaN chi-square.
        if (!(std::fabs(r[2]) <= s.maxChi2)) {
            r[0] = r[1] = r[2] = 0;
            continue;
        }
        if (r[0] != 0) {
            ++count;
            sum += r[2] / (y[0] + y[1] + y[2] + y[3]);
        }
    }
    if (dst) {
        for (int x = 0; x < n; ++x) {
            const double* r = &m_aResults[size_t(x) * 3];
            // Only the written lifetime is limited; m_aResults keeps the fitted one.
            const double tau = !(r[0] >= 0) ? 0.0 : r[0] >= s.maxLifetime ? s.maxLifetime : r[0];
            const float out[3] = {static_cast<float>(tau), static_cast<float>(r[1]),
                                  static_cast<float>(r[2])};
            BYTE* q = dst + x * dstStepX;
            for (int c = 0; c < 3; ++c)
                std::memcpy(q + c * dstStepC, &out[c], sizeof(float));
        }
    }
    return count ? sum / count : 0.0;
}
