// The random deviates: Park-Miller steps, a Bays-Durham shuffle, the polar Box-Muller method.

#include "RandomDeviates.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace
{

// Draws uniform deviates from a 31-bit state and turns pairs of them into normal deviates.
// Ran1Step advances the state, Fill and Draw keep the shuffle table, and Polar takes its uniforms
// from a callable. The classes pass their members to these helpers; ran1 and gasdev pass the
// thread's stream and the caller's state.
constexpr int32_t kA = 16807;
constexpr int32_t kM = 2147483647;
constexpr int32_t kQ = 127773;
constexpr int32_t kR = 2836;
constexpr int kTable = 32;
constexpr int32_t kDiv = 1 + (kM - 1) / kTable;
constexpr double kScale = 1.0 / kM;
constexpr double kMax = 1.0 - 1.2e-7;

void Fill(int32_t& s, int32_t& iy, int32_t (&iv)[kTable])
{
    // State 0 would step to 0 for ever, so anything below 1 becomes 1.
    if (s < 1)
        s = 1;
    for (int j = kTable + 7; j >= 0; --j) {
        s = lw::Ran1Step(s);
        if (j < kTable)
            iv[j] = s;
    }
    iy = iv[0];
}

double Draw(int32_t& s, int32_t& iy, int32_t (&iv)[kTable])
{
    s = lw::Ran1Step(s);
    // The previous output picks the entry: kDiv is 67108864, so iy up to 2147483646 gives an index
    // of 0 to 31.
    const int j = iy / kDiv;
    iy = iv[j];
    iv[j] = s;
    return std::min(kScale * iy, kMax);
}

template <class Uniform> double Polar(int& iset, double& gset, Uniform&& uniform)
{
    if (iset) {
        iset = 0;
        return gset;
    }
    double a, b, r;
    // Points outside the unit circle are drawn again, and so is r = 0, where the logarithm fails.
    // With a = b = 0.5, f is about 1.665 and both deviates about 0.833.
    do {
        a = 2.0 * uniform() - 1.0;
        b = 2.0 * uniform() - 1.0;
        r = a * a + b * b;
    } while (r >= 1.0 || r == 0.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    gset = a * f;
    iset = 1;
    return b * f;
}

// The per-thread stream of ran1 and gasdev.
struct ThreadStream {
    int32_t iy = 0;
    int32_t iv[kTable] = {};
    int iset = 0;
    double gset = 0;
};

ThreadStream& Stream()
{
    thread_local ThreadStream stream;
    return stream;
}

} // namespace

int32_t lw::Ran1Step(int32_t s)
{
    // Splitting s by kQ keeps both products within 32 bits. For s = 127773, k is 1 and the
    // difference -2836, which kM lifts to 2147480811.
    const int32_t k = s / kQ;
    s = kA * (s - k * kQ) - kR * k;
    if (s < 0)
        s += kM;
    return s;
}

CRan1::CRan1() : m_idum(-1), m_iy(0), m_iv{}
{
    Reset();
}

void CRan1::Reset()
{
    const std::time_t now = std::time(nullptr);
    Seed(static_cast<int32_t>(std::clamp<std::time_t>(now, 1, kM - 1)));
}

void CRan1::Seed(int32_t s)
{
    m_idum = s;
    Fill(m_idum, m_iy, m_iv);
}

double CRan1::GetNext()
{
    return Draw(m_idum, m_iy, m_iv);
}

CGasDev::CGasDev() : m_iset(0), m_gset(0)
{
}

void CGasDev::Reset()
{
    m_ran1.Reset();
}

double CGasDev::GetNext()
{
    return Polar(m_iset, m_gset, [this] { return m_ran1.GetNext(); });
}

double ran1(int32_t* idum)
{
    ThreadStream& st = Stream();
    if (*idum <= 0 || st.iy == 0) {
        // The negation of the most negative state does not fit: it starts from 1 as well.
        *idum = *idum == INT32_MIN ? 1 : -*idum;
        Fill(*idum, st.iy, st.iv);
    }
    return Draw(*idum, st.iy, st.iv);
}

double gasdev(int32_t* idum)
{
    ThreadStream& st = Stream();
    return Polar(st.iset, st.gset, [idum] { return ran1(idum); });
}
