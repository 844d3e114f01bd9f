// The random deviates against a generator written from their definition (values computed beside
// the tests), and their distribution.

#include "RandomDeviates.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Checks a uniform generator and a normal one built on it, both as objects and as functions that
// keep their state per thread. Fixed seeds are compared with exact doubles first, then large
// samples with the moments and shape of the distribution. A positive seed for an object
// corresponds to the same number negated for the function: Seed(12345) and a state of -12345 give
// one stream. Tests of the functions run on new threads, because an earlier call on the same
// thread would leave state behind.
TEST(Ran1, StepsAreTheMinimalStandardGenerator)
{
    // The square 16807 * 16807 is still below 2^31 - 1, so these two steps come out without a
    // reduction.
    EXPECT_EQ(lw::Ran1Step(1), 16807);
    EXPECT_EQ(lw::Ran1Step(16807), 282475249);
    // 16807 * (2^31 - 2) modulo 2^31 - 1 without overflow.
    EXPECT_EQ(lw::Ran1Step(2147483646), 2147483647 - 16807);
}

TEST(Ran1, SeededStreamsGiveTheDefinedSequence)
{
    struct {
        int32_t seed;
        int index;
        double value;
    } cases[] = {{1, 0, 0.41599935685098144},    {1, 1, 0.09196489075755929},
                 {1, 4, 0.9304364947278223},     {12345, 0, 0.9231205717302489},
                 {12345, 1, 0.3331466123150413}, {12345, 999, 0.9055323232456727}};
    for (const auto& c : cases) {
        CRan1 r;
        r.Seed(c.seed);
        double v = 0;
        // The index counts from 0, so index 4 takes five draws and the last one is compared.
        for (int i = 0; i <= c.index; ++i)
            v = r.GetNext();
        EXPECT_EQ(v, c.value) << "seed " << c.seed << " draw " << c.index;
    }
}

TEST(Ran1, FunctionSeedsFromTheNegatedState)
{
    // On a thread of its own, so the first call is this thread's first.
    std::thread([] {
        int32_t state = 5; // positive on the first call: starts from 1
        const double first = ran1(&state);
        EXPECT_EQ(first, 0.41599935685098144);
        state = -12345;
        // A state of zero or below seeds again. The call must leave a positive state behind, since
        // the next call, with the variable untouched, continues the stream.
        EXPECT_EQ(ran1(&state), 0.9231205717302489);
        EXPECT_EQ(ran1(&state), 0.3331466123150413);
        state = 0;
        EXPECT_EQ(ran1(&state), 0.41599935685098144);
        state = -1;
        EXPECT_EQ(ran1(&state), 0.41599935685098144);
    }).join();
}

TEST(Ran1, ThreadsKeepStreamsOfTheirOwn)
{
    std::vector<double> a(1000), b(1000);
    auto draw = [](std::vector<double>& out) {
        // The negative start seeds on the first draw of each thread; after that both streams
        // advance side by side and must not disturb each other.
        int32_t s = -12345;
        for (double& v : out)
            v = ran1(&s);
    };
    std::thread ta(draw, std::ref(a)), tb(draw, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[999], 0.9055323232456727);
}

TEST(Ran1, DeviatesLieInTheOpenUnitRange)
{
    CRan1 r;
    r.Seed(42);
    double sum = 0, sum2 = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double v = r.GetNext();
        ASSERT_GT(v, 0.0);
        ASSERT_LE(v, 1.0 - 1.2e-7);
        sum += v;
        sum2 += v * v;
    }
    const double mean = sum / n, var = sum2 / n - mean * mean;
    // Mean 1/2 and variance 1/12, within four standard errors.
    EXPECT_NEAR(mean, 0.5, 4 * std::sqrt(1.0 / 12 / n));
    // For a uniform deviate the fourth central moment less the squared variance is 1/80 - 1/144 =
    // 1/180, which gives the error of the sample variance.
    EXPECT_NEAR(var, 1.0 / 12, 4 * std::sqrt(1.0 / 180 / n));
}

TEST(Ran1, ObjectsMadeInOneSecondGiveOneSequence)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        CRan1 a, b;
        // If the second changed while the objects were made, they may have different seeds, so the
        // attempt proves nothing and is repeated.
        if (std::time(nullptr) != before)
            continue;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(a.GetNext(), b.GetNext());
        return;
    }
    FAIL() << "the clock moved during every attempt";
}

TEST(GasDev, PairsComeFromThePolarMethod)
{
    const double expected[] = {-0.19157206447955555, -1.010121142229674, -0.4819139528008297,
                               2.1578757713675727,   -0.329030181470153, 0.13902913885925214};
    CGasDev g;
    g.m_ran1.Seed(7);
    for (double e : expected)
        EXPECT_EQ(g.GetNext(), e);
    // The second of a pair is held and comes without a draw.
    CGasDev h;
    h.m_ran1.Seed(7);
    h.GetNext();
    const int32_t state = h.m_ran1.m_idum;
    EXPECT_EQ(h.GetNext(), expected[1]);
    EXPECT_EQ(h.m_ran1.m_idum, state);
    // A reset keeps the held deviate.
    h.GetNext();
    // The third draw made a new pair; the fourth value must be its other half, not one from fresh
    // draws.
    h.Reset();
    EXPECT_EQ(h.GetNext(), expected[3]);
}

TEST(GasDev, FunctionMatchesTheObject)
{
    std::thread([] {
        int32_t s = -7;
        CGasDev g;
        g.m_ran1.Seed(7);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(gasdev(&s), g.GetNext()) << i;
    }).join();
}

TEST(GasDev, DeviatesAreStandardNormal)
{
    CGasDev g;
    g.m_ran1.Seed(2024);
    const int n = 100000;
    std::vector<double> v(n);
    double sum = 0, sum2 = 0;
    for (double& x : v) {
        x = g.GetNext();
        sum += x;
        sum2 += x * x;
    }
    const double mean = sum / n, var = sum2 / n - mean * mean;
    EXPECT_NEAR(mean, 0.0, 4 / std::sqrt(n));
    EXPECT_NEAR(var, 1.0, 4 * std::sqrt(2.0 / n));
    // Kolmogorov-Smirnov distance to the normal distribution, below the 1 % critical value.
    std::sort(v.begin(), v.end());
    double d = 0;
    for (int i = 0; i < n; ++i) {
        const double cdf = 0.5 * std::erfc(-v[i] / std::sqrt(2.0));
        // The empirical distribution jumps from i/n to (i+1)/n at the sorted value i, so the
        // distance is taken on both sides of the jump.
        d = std::max({d, cdf - double(i) / n, double(i + 1) / n - cdf});
    }
    EXPECT_LT(d, 1.628 / std::sqrt(n));
}
