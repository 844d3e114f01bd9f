// The Levenberg-Marquardt routine on standard problems with known minima, and the gated decay fit
// against minima computed beside the tests (a Gauss-Newton iteration run to its end).

#include "LevMarFit.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Rosenbrock's valley as two residuals: 10 (a2 - a1^2) and 1 - a1, minimum 0 at (1, 1).
class CRosenbrock : public CLevMarFit
{
  public:
    CRosenbrock()
    {
        const int fit[3] = {0, 1, 1};
        SetSize(2, 2, fit);
    }
    void Model() override
    {
        const double a1 = m_atry[1], a2 = m_atry[2];
        if (m_nPoint == 1) {
            m_dYMod = 10 * (a2 - a1 * a1);
            m_dyda[1] = -20 * a1;
            m_dyda[2] = 10;
        } else {
            m_dYMod = 1 - a1;
            m_dyda[1] = -1;
            m_dyda[2] = 0;
        }
    }
};

// NIST's Misra1a: y = b1 (1 - exp(-b2 x)).
class CMisra : public CLevMarFit
{
  public:
    explicit CMisra(const int* fit) { SetSize(14, 2, fit); }
    void Model() override
    {
        const double b1 = m_atry[1], b2 = m_atry[2], x = m_x[m_nPoint];
        const double e = std::exp(-b2 * x);
        m_dYMod = b1 * (1 - e);
        m_dyda[1] = 1 - e;
        m_dyda[2] = b1 * x * e;
    }
};

const double kMisraX[14] = {77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                            378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
const double kMisraY[14] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                            44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
const double kOnes[14] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Four gates of 2 ns; counts of a decay near tau 1.9 ns with Poisson-like noise.
const double kGateEnds[4] = {2, 4, 6, 8};

void Sigmas(const double* y, double* s)
{
    for (int k = 0; k < 4; ++k)
        s[k] = std::sqrt(y[k]) > 1 ? std::sqrt(y[k]) : 1;
}

} // namespace

TEST(LevMarFit, RosenbrockValleyReachesItsMinimum)
{
    CRosenbrock fit;
    const double zeros[2] = {0, 0};
    double a[2] = {-1.2, 1.0};
    fit.Run(zeros, zeros, kOnes, a);
    EXPECT_NEAR(a[0], 1.0, 1e-6);
    EXPECT_NEAR(a[1], 1.0, 1e-6);
    EXPECT_LT(fit.m_dChiSq, 1e-10);
}

TEST(LevMarFit, MisraReachesTheCertifiedMinimum)
{
    const int fit2[3] = {0, 1, 1};
    CMisra fit(fit2);
    double a[2] = {500, 1e-4};
    fit.Run(kMisraX, kMisraY, kOnes, a);
    // NIST's certified values: b1 2.3894212918E+02, b2 5.5015643181E-04, sum of squares 1.2455138894E-01.
    EXPECT_NEAR(a[0] / 2.3894212918e+02, 1.0, 1e-6);
    EXPECT_NEAR(a[1] / 5.5015643181e-04, 1.0, 1e-6);
    EXPECT_NEAR(fit.m_dChiSq, 1.2455138894e-01, 1e-9);
}

TEST(LevMarFit, FixedParameterStaysAndTheCovarianceIsSorted)
{
    // b1 kept at its certified value: b2 alone is fitted, and the covariance of b1 is zero.
    const int fit1[3] = {0, 0, 1};
    CMisra fit(fit1);
    EXPECT_EQ(fit.m_nFit, 1);
    double a[2] = {2.3894212918e+02, 1e-4};
    fit.Run(kMisraX, kMisraY, kOnes, a);
    EXPECT_EQ(a[0], 2.3894212918e+02);
    EXPECT_NEAR(a[1] / 5.5015643181e-04, 1.0, 1e-6);
    fit.m_dLambda = 0;
    fit.Step();
    EXPECT_EQ(fit.m_covar[1][1], 0.0);
    EXPECT_EQ(fit.m_covar[1][2], 0.0);
    EXPECT_GT(fit.m_covar[2][2], 0.0);
}

TEST(LevMarFit, SingularMatrixIsReported)
{
    // b1 = 0 makes the derivative by b2 vanish at every point; with b1 fixed the curvature is 0.
    const int fit1[3] = {0, 0, 1};
    CMisra fit(fit1);
    double a[2] = {0, 1e-4};
    EXPECT_THROW(fit.Run(kMisraX, kMisraY, kOnes, a), const char*);
}

struct DecayCase {
    const char* name;
    double y[4];
    double start;
    double tau, amp, chi2;
};

class MonoExpFit : public ::testing::TestWithParam<DecayCase>
{
};

TEST_P(MonoExpFit, ReachesTheMinimum)
{
    const DecayCase c = GetParam();
    CLevMarMonoExpFit fit;
    fit.Init(4, c.start);
    double y[4] = {c.y[0], c.y[1], c.y[2], c.y[3]}, s[4], r[3] = {-1, -1, -1};
    Sigmas(y, s);
    fit.Fit(r, kGateEnds, y, s);
    EXPECT_NEAR(r[0] / c.tau, 1.0, 1e-6) << c.name;
    EXPECT_NEAR(r[1] / c.amp, 1.0, 1e-6) << c.name;
    EXPECT_NEAR(r[2], c.chi2, 1e-8) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Gates, MonoExpFit,
    ::testing::Values(
        // A = 100, tau = 2 ns: the ideal counts of the four gates.
        DecayCase{"ideal",
                  {126.42411176571153, 46.508831586965925, 17.10964297374975, 6.294285895825953},
                  2.0,
                  2.0,
                  100.0,
                  0.0},
        DecayCase{"noisy", {131, 41, 19, 5}, 2.0, 1.8924547324713998, 104.54598787328185, 1.0383642816997694},
        // From a start far off: the first trial steps are refused, the damping rises, and the fit
        // still reaches the same minimum.
        DecayCase{
            "far start", {131, 41, 19, 5}, 0.5, 1.8924547324713998, 104.54598787328185, 1.0383642816997694}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST(MonoExpFitSteps, RefusedFirstStepDoesNotEndTheFit)
{
    CLevMarMonoExpFit fit;
    fit.Init(4, 0.5);
    const double y[4] = {131, 41, 19, 5};
    double s[4];
    Sigmas(y, s);
    for (int k = 0; k < 4; ++k) {
        fit.m_x[k + 1] = kGateEnds[k];
        fit.m_y[k + 1] = y[k];
        fit.m_sig[k + 1] = s[k];
    }
    fit.m_a[1] = 0.5;
    fit.m_a[2] = 131;
    fit.StartFit();
    const double before = fit.m_dChiSq;
    EXPECT_FALSE(fit.Step());
    EXPECT_EQ(fit.m_dChiSq, before);
    EXPECT_EQ(fit.m_a[1], 0.5);
    EXPECT_DOUBLE_EQ(fit.m_dLambda, 0.01);
}

TEST(MonoExpFitSteps, NoPositiveCountGivesNoLifetime)
{
    CLevMarMonoExpFit fit;
    fit.Init(4, 2.0);
    double y[4] = {0, -3, 0, -1}, s[4] = {1, 1, 1, 1}, r[3] = {-1, -1, 7};
    fit.Fit(r, kGateEnds, y, s);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.0); // the first count
    EXPECT_EQ(r[2], 7.0); // not written
    for (double v : y)
        EXPECT_EQ(v, 0.0); // negatives replaced in place
}

TEST(MonoExpFitSteps, NegativeCountsAreSetToZeroBeforeTheFit)
{
    CLevMarMonoExpFit fit;
    fit.Init(4, 2.0);
    double y[4] = {131, 41, -19, 5}, s[4], r[3];
    Sigmas(y, s);
    fit.Fit(r, kGateEnds, y, s);
    EXPECT_EQ(y[2], 0.0);
    EXPECT_GT(r[0], 0.0);
}

TEST(MonoExpFitSteps, NoPointsReadsNoValues)
{
    CLevMarMonoExpFit fit;
    fit.Init(0, 2.0);
    double r[3] = {-1, -2, -3};
    fit.Fit(r, nullptr, nullptr, nullptr);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], -2.0);
}

TEST(MonoExpFitSteps, TooManyIterationsGiveNoLifetime)
{
    CLevMarMonoExpFit fit;
    fit.Init(4, 9.0);
    fit.m_nMaxIter = 2;
    double y[4] = {131, 41, 19, 5}, s[4], r[3];
    Sigmas(y, s);
    fit.Fit(r, kGateEnds, y, s);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_GT(r[2], 1.0383642816997694); // the chi-square reached so far
}

TEST(MonoExpFitSteps, SameSizesAllocateOnce)
{
    CLevMarMonoExpFit fit;
    fit.Init(4, 2.0);
    double* const alpha = fit.m_alpha[1];
    fit.Init(4, 3.0);
    EXPECT_EQ(fit.m_alpha[1], alpha);
    EXPECT_EQ(fit.m_dStart, 3.0);
}
