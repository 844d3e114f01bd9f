#pragma once
// Non-linear least squares by the Levenberg-Marquardt method, with Gauss-Jordan elimination for
// the linear steps, and the model of a mono-exponential decay counted in consecutive time gates.
// Vectors and matrices are 1-based (element 1 is the first), as the formulas use them.
//
// THREAD-SAFETY: an object serves one fit at a time; the work arrays are reused by every fit of
// the same size, so a fit allocates nothing.

#include "LumcoreExport.h"

#include <vector>

class LUMCORE_API CLevMarFit
{
  public:
    CLevMarFit();
    virtual ~CLevMarFit();
    CLevMarFit(const CLevMarFit&) = delete;
    CLevMarFit& operator=(const CLevMarFit&) = delete;

    // Evaluates the model at point m_nPoint with the trial parameters m_atry: m_dYMod and
    // m_dyda[1 .. m_nParams].
    virtual void Model() = 0;

    // Sizes the work arrays for points and parameters; fit (1-based, params entries) flags the
    // fitted parameters. Nothing happens when both counts are the current ones.
    void SetSize(int points, int params, const int* fit);
    void FreeArrays();

    // The fit over the caller's vectors x, y, sig (m_nData values each, 0-based) from the
    // parameters in a (m_nParams values): a holds the last accepted parameters afterwards, also
    // after a failure. Iterates until an accepted step lowers chi-square by m_dTol or less, or the
    // damping passes m_dLambdaMax (no step lowers it any more). Throws the failure's text
    // (const char*): more than m_nMaxIter iterations, a singular matrix.
    void Run(const double* x, const double* y, const double* sig, double* a);

    // The steps of Run.
    void ComputeCurvature(double** alpha, double* beta);
    void StartFit();
    // One trial step; true when it lowered chi-square.
    bool Step();
    void GaussJordan();
    void SortCovariance();

    int m_nData;
    double* m_x;
    double* m_y;
    double* m_sig;
    int m_nParams;
    double* m_a;
    const int* m_ia;
    double** m_covar;
    double** m_alpha;
    double m_dChiSq;
    double m_dLambda;
    double m_dChiSqPrev;
    int m_nIter;
    int m_nFit;
    double m_dChiSqOld;
    double* m_atry;
    double* m_beta;
    double* m_da;
    double** m_oneda;
    double* m_dyda;
    int m_nPoint;
    double m_dYMod;
    int* m_indxc;
    int* m_indxr;
    int* m_ipiv;
    int m_nMaxIter;
    // The chi-square change of an accepted step that ends the iteration.
    double m_dTol;
    // Damping above which no step can lower chi-square any more: the minimum is reached.
    double m_dLambdaMax;

  private:
    // The work arrays and the 1-based copies of the caller's vectors.
    std::vector<double> m_store;
    std::vector<double*> m_rows;
    std::vector<int> m_ints;
    std::vector<int> m_flags;
};

// y_k = A tau (exp(-t_(k-1) / tau) - exp(-t_k / tau)), t_0 = 0: the decay A exp(-t / tau) counted
// in the gate from t_(k-1) to t_k. Parameters: a1 = tau, a2 = A.
class LUMCORE_API CLevMarMonoExpFit : public CLevMarFit
{
  public:
    CLevMarMonoExpFit();
    // Points and the start lifetime.
    void Init(int points, double start);
    // result[0] = tau, [1] = A, [2] = chi-square over t, y, sig (each m_nData values, 0-based).
    // Negative values of y are set to 0; with no positive value tau is 0 at once. A failure ends
    // in tau 0 with the chi-square reached.
    void Fit(double* result, const double* t, double* y, const double* sig);
    void Model() override;

    double m_dStart;
    // 1-based: both parameters are fitted.
    int m_aFlags[3];
};
