// The Levenberg-Marquardt iteration, its Gauss-Jordan steps and the gated decay model.

#include "LevMarFit.h"

#include <cmath>
#include <utility>

// Fits the parameters of a model to weighted data by damped least squares. SetSize comes first and
// lays out the work arrays; Run then copies the caller's vectors in, evaluates the start through
// StartFit and repeats Step until an end condition holds. Each Step solves a damped linear system
// with GaussJordan and has ComputeCurvature judge the trial parameters. The model reaches this
// loop only through the virtual Model, which reads m_nPoint and m_atry and leaves m_dYMod and
// m_dyda. The decay model at the end supplies that function and turns failures into a lifetime of
// 0.
CLevMarFit::CLevMarFit()
    : m_nData(0), m_x(nullptr), m_y(nullptr), m_sig(nullptr), m_nParams(0), m_a(nullptr), m_ia(nullptr),
      m_covar(nullptr), m_alpha(nullptr), m_dChiSq(0), m_dLambda(0), m_dChiSqPrev(0), m_nIter(0), m_nFit(0),
      m_dChiSqOld(0), m_atry(nullptr), m_beta(nullptr), m_da(nullptr), m_oneda(nullptr), m_dyda(nullptr),
      m_nPoint(0), m_dYMod(0), m_indxc(nullptr), m_indxr(nullptr), m_ipiv(nullptr), m_nMaxIter(1000),
      m_dTol(1e-6), m_dLambdaMax(1e12)
{
}

CLevMarFit::~CLevMarFit()
{
    FreeArrays();
}

void CLevMarFit::FreeArrays()
{
    m_store = {};
    m_rows = {};
    m_ints = {};
    m_flags = {};
    m_covar = m_alpha = m_oneda = nullptr;
    m_atry = m_beta = m_da = m_dyda = nullptr;
    m_a = nullptr;
    m_x = m_y = m_sig = nullptr;
    m_indxc = m_indxr = m_ipiv = nullptr;
    m_ia = nullptr;
    m_nData = m_nParams = m_nFit = 0;
}

void CLevMarFit::SetSize(int points, int params, const int* fit)
{
    if (points < 0 || params < 0)
        points = params = 0;
    bool same = points == m_nData && params == m_nParams && !m_flags.empty();
    // The flags must agree as well as the counts, because m_nFit and the layout of the arrays
    // depend on which parameters are fitted. The loop starts at 1, as element 0 of fit is not
    // used.
    for (int j = 1; same && j <= params; ++j)
        same = (m_flags[j] != 0) == (fit[j] != 0);
    if (same)
        return;
    FreeArrays();
    m_nData = points;
    m_nParams = params;
    m_flags.assign(static_cast<size_t>(params) + 1, 0);
    for (int j = 1; j <= params; ++j) {
        m_flags[j] = fit[j] != 0;
        m_nFit += m_flags[j];
    }
    m_ia = m_flags.data();
    // Every vector and matrix row keeps element 0 unused, so indices run 1 .. n.
    const size_t p = static_cast<size_t>(params) + 1, d = static_cast<size_t>(points) + 1;
    const size_t f = static_cast<size_t>(m_nFit) + 1;
    // Two p x p matrices, the f x 2 right-hand side, five parameter vectors and three data
    // vectors, which must equal what the vec and mat calls below take. For 4 points and 2 fitted
    // parameters p = 3, f = 3 and d = 5, so 18 + 6 + 15 + 15 = 54 doubles.
    m_store.assign(2 * p * p + f * 2 + 5 * p + 3 * d, 0.0);
    m_rows.assign(2 * p + f, nullptr);
    double* next = m_store.data();
    auto vec = [&](size_t n) {
        double* v = next;
        next += n;
        return v;
    };
    auto mat = [&](size_t rows, size_t cols, double** rowPtrs) {
        for (size_t r = 0; r < rows; ++r)
            rowPtrs[r] = vec(cols);
        return rowPtrs;
    };
    m_covar = mat(p, p, m_rows.data());
    m_alpha = mat(p, p, m_rows.data() + p);
    m_oneda = mat(f, 2, m_rows.data() + 2 * p);
    m_atry = vec(p);
    m_beta = vec(p);
    m_da = vec(p);
    m_dyda = vec(p);
    m_a = vec(p);
    m_x = vec(d);
    m_y = vec(d);
    m_sig = vec(d);
    m_ints.assign(3 * f, 0);
    m_indxc = m_ints.data();
    m_indxr = m_indxc + f;
    m_ipiv = m_indxr + f;
}

void CLevMarFit::ComputeCurvature(double** alpha, double* beta)
{
    for (int j = 1; j <= m_nFit; ++j) {
        for (int k = 1; k <= j; ++k)
            alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    m_dChiSq = 0.0;
    for (int i = 1; i <= m_nData; ++i) {
        m_nPoint = i;
        Model();
        const double w = 1.0 / (m_sig[i] * m_sig[i]);
        const double dy = m_y[i] - m_dYMod;
        // l and m run over all parameters, j and k over the fitted ones only, so the matrix is
        // packed without gaps. With flags 1, 0, 1 the third parameter lands in row 2. Only the
        // lower triangle is summed; the loop at the end mirrors it.
        for (int l = 1, j = 0; l <= m_nParams; ++l) {
            if (!m_ia[l])
                continue;
            const double wt = m_dyda[l] * w;
            ++j;
            for (int m = 1, k = 0; m <= l; ++m)
                if (m_ia[m])
                    alpha[j][++k] += wt * m_dyda[m];
            beta[j] += dy * wt;
        }
        m_dChiSq += dy * dy * w;
    }
    for (int j = 2; j <= m_nFit; ++j)
        for (int k = 1; k < j; ++k)
            alpha[k][j] = alpha[j][k];
}

void CLevMarFit::StartFit()
{
    m_dLambda = 0.001;
    // Model reads m_atry, not m_a, so the start values have to be there before the first
    // evaluation.
    for (int j = 1; j <= m_nParams; ++j)
        m_atry[j] = m_a[j];
    ComputeCurvature(m_alpha, m_beta);
    m_dChiSqOld = m_dChiSq;
}

bool CLevMarFit::Step()
{
    for (int j = 1; j <= m_nFit; ++j) {
        for (int k = 1; k <= m_nFit; ++k)
            m_covar[j][k] = m_alpha[j][k];
        // Scaling the diagonal by 1 + m_dLambda moves the step between a Gauss-Newton step (small
        // damping) and a short one along the scaled gradient (large damping). m_alpha itself stays
        // undamped, so a rejected step can be retried with another damping.
        m_covar[j][j] = m_alpha[j][j] * (1.0 + m_dLambda);
        m_oneda[j][1] = m_beta[j];
    }
    GaussJordan();
    for (int j = 1; j <= m_nFit; ++j)
        m_da[j] = m_oneda[j][1];
    if (m_dLambda == 0.0) {
        SortCovariance();
        return false;
    }
    // Starts at the unused element 0, whose flag is 0, so j advances only with fitted parameters;
    // the others keep their value.
    for (int l = 1, j = 0; l <= m_nParams; ++l)
        m_atry[l] = m_ia[l] ? m_a[l] + m_da[++j] : m_a[l];
    // m_covar and m_da serve as scratch for the trial's curvature and gradient. The step in m_da
    // is already part of m_atry, and m_alpha and m_beta must survive in case the trial is
    // rejected.
    ComputeCurvature(m_covar, m_da);
    // A chi-square that is not a number fails this comparison too, so such a trial counts as
    // rejected.
    if (m_dChiSq < m_dChiSqOld) {
        m_dLambda *= 0.1;
        m_dChiSqOld = m_dChiSq;
        for (int j = 1; j <= m_nFit; ++j) {
            for (int k = 1; k <= m_nFit; ++k)
                m_alpha[j][k] = m_covar[j][k];
            m_beta[j] = m_da[j];
        }
        for (int l = 1; l <= m_nParams; ++l)
            m_a[l] = m_atry[l];
        return true;
    }
    m_dLambda *= 10.0;
    m_dChiSq = m_dChiSqOld;
    return false;
}

// Solves the system in m_covar and m_oneda in place with full pivoting: afterwards m_oneda holds
// the solution and m_covar the inverse. Both inputs are overwritten, so Step fills them anew each
// time.
void CLevMarFit::GaussJordan()
{
    double** a = m_covar;
    double** b = m_oneda;
    const int n = m_nFit;
    for (int j = 1; j <= n; ++j)
        m_ipiv[j] = 0;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        int irow = 0, icol = 0;
        for (int j = 1; j <= n; ++j) {
            if (m_ipiv[j] == 1)
                continue;
            for (int k = 1; k <= n; ++k) {
                if (m_ipiv[k] == 0) {
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (m_ipiv[k] > 1) {
                    throw "gaussj: Singular Matrix-1";
                }
            }
        }
        // The search accepts equality with 0, so a remainder of zeros still yields a pivot and
        // ends at the zero test below. icol stays 0 only when no candidate compares at all, as
        // with values that are not numbers.
        if (icol == 0)
            throw "gauss: zero Matrix";
        ++m_ipiv[icol];
        if (irow != icol) {
            for (int l = 1; l <= n; ++l)
                std::swap(a[irow][l], a[icol][l]);
            std::swap(b[irow][1], b[icol][1]);
        }
        m_indxr[i] = irow;
        m_indxc[i] = icol;
        if (a[icol][icol] == 0.0)
            throw "gaussj: Singular Matrix-2";
        const double pivinv = 1.0 / a[icol][icol];
        // Writing 1 before the division lets the inverse's column grow in the place of the column
        // being eliminated; the 0 stored in the other rows below does the same.
        a[icol][icol] = 1.0;
        for (int l = 1; l <= n; ++l)
            a[icol][l] *= pivinv;
        b[icol][1] *= pivinv;
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            a[ll][icol] = 0.0;
            for (int l = 1; l <= n; ++l)
                a[ll][l] -= a[icol][l] * dum;
            b[ll][1] -= b[icol][1] * dum;
        }
    }
    // The row swaps left the inverse's columns permuted; they are swapped back in the reverse
    // order of the pivots.
    for (int l = n; l >= 1; --l) {
        if (m_indxr[l] != m_indxc[l])
            for (int k = 1; k <= n; ++k)
                std::swap(a[k][m_indxr[l]], a[k][m_indxc[l]]);
    }
}

void CLevMarFit::SortCovariance()
{
    for (int i = m_nFit + 1; i <= m_nParams; ++i)
        for (int j = 1; j <= i; ++j)
            m_covar[i][j] = m_covar[j][i] = 0.0;
    int k = m_nFit;
    // Moves the packed rows and columns to the parameters' own places, from the last down so that
    // none is overwritten before it is moved. With flags 1, 0, 1 and k = 2, row and column 2 go to
    // 3, then 1 stays at 1.
    for (int j = m_nParams; j >= 1; --j) {
        if (!m_ia[j])
            continue;
        for (int i = 1; i <= m_nParams; ++i)
            std::swap(m_covar[i][k], m_covar[i][j]);
        for (int i = 1; i <= m_nParams; ++i)
            std::swap(m_covar[k][i], m_covar[j][i]);
        --k;
    }
}

void CLevMarFit::Run(const double* x, const double* y, const double* sig, double* a)
{
    for (int i = 0; i < m_nData; ++i) {
        m_x[i + 1] = x[i];
        m_y[i + 1] = y[i];
        m_sig[i + 1] = sig[i];
    }
    for (int j = 0; j < m_nParams; ++j)
        m_a[j + 1] = a[j];
    struct CopyBack {
        CLevMarFit* fit;
        double* a;
        // The destructor runs on a normal return and while an exception unwinds, so the caller
        // gets the last accepted parameters in both cases.
        ~CopyBack()
        {
            for (int j = 0; j < fit->m_nParams; ++j)
                a[j] = fit->m_a[j + 1];
        }
    } copyBack{this, a};
    StartFit();
    m_nIter = 0;
    for (;;) {
        m_dChiSqPrev = m_dChiSqOld;
        const bool accepted = Step();
        if (++m_nIter > m_nMaxIter)
            throw "niter to big";
        // A rejected step ends the loop only through the damping, never through the unchanged
        // chi-square. The negated comparison also stops on a damping that is not a number.
        if (accepted ? std::fabs(m_dChiSqPrev - m_dChiSq) <= m_dTol
                     : m_dLambda == 0.0 || !(m_dLambda <= m_dLambdaMax))
            break;
    }
}

CLevMarMonoExpFit::CLevMarMonoExpFit() : m_dStart(2.0), m_aFlags{0, 1, 1}
{
}

void CLevMarMonoExpFit::Init(int points, double start)
{
    m_dStart = start;
    SetSize(points, 2, m_aFlags);
}

void CLevMarMonoExpFit::Fit(double* result, const double* t, double* y, const double* sig)
{
    if (m_nData < 1) {
        result[0] = 0.0;
        return;
    }
    result[1] = y[0];
    double largest = 0.0;
    for (int i = 0; i < m_nData; ++i) {
        if (!(y[i] >= 0.0)) // a value that is not a number counts as none, too
            y[i] = 0.0;
        if (y[i] > largest)
            largest = y[i];
    }
    if (largest == 0.0) {
        result[0] = 0.0;
        return;
    }
    result[0] = m_dStart;
    try {
        Run(t, y, sig, result);
    } catch (const char*) {
        // Run's copy-back has already written the last accepted tau here during unwinding, so the
        // 0 has to be set afterwards.
        result[0] = 0.0;
    }
    result[2] = m_dChiSq;
}

void CLevMarMonoExpFit::Model()
{
    const double tau = m_atry[1], amp = m_atry[2];
    const int i = m_nPoint;
    // m_x holds the gates' end times, so a gate begins where the previous one ended and the first
    // begins at 0. With tau = 2, A = 100 and a first end of 2, d = 1 and the model gives 100 * 2 *
    // (1 - 0.3679) = 126.4, with a tau derivative of 100 * (1 - 2 * 0.3679) = 26.4.
    const double b = i == 1 ? 0.0 : m_x[i - 1] / tau;
    const double d = m_x[i] / tau;
    const double eb = i == 1 ? 1.0 : std::exp(-b);
    const double ed = std::exp(-d);
    m_dyda[2] = tau * (eb - ed);
    m_dYMod = amp * m_dyda[2];
    m_dyda[1] = amp * ((1.0 + b) * eb - (1.0 + d) * ed);
}
