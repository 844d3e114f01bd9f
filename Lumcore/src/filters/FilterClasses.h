#pragma once
// The filters of the Data menu (low pass, median, Laplace, Kirsch) and the hot-spot filter, each a
// CFilter made through its run-time class, and the tables of their typed routines. The options
// that a filter's pane edits are atomics here: the pane's controls write them on the GUI thread,
// the worker reads them.

#include "Filter.h"

// Edge enhancement: an elliptic kernel whose centre zone weighs positively and whose ring weighs
// negatively, plus the centre sample unless "Edges only".
class LUMCORE_API CLaplace : public CFilter
{
    DECLARE_DYNCREATE(CLaplace)
  public:
    explicit CLaplace(CFilterHost* page = nullptr);
    void BuildKernel(CIndex& region) override;

    // Power and Brightness, 0 to 1 (shown as percent).
    std::atomic<double> m_dPower{0.05};
    std::atomic<double> m_dBrightness{1.0};
    std::atomic<BOOL> m_bEdgesOnly{FALSE};
    int m_nCenterIndex = 0;
};

// The mean over a box (running sums) or, with "Circular", over the inscribed ellipse (the
// convolution).
class LUMCORE_API CLowPass : public CFilter
{
    DECLARE_DYNCREATE(CLowPass)
  public:
    // The mode starts from the profile: section "Filter", key "Circular".
    explicit CLowPass(CFilterHost* page = nullptr);
    void BuildKernel(CIndex& region) override;
    void Run() override;
    // A click of "Circular Filter": the profile is written, the kernel rebuilt, the pass restarted.
    void OnCircular(BOOL circular);

    std::atomic<BOOL> m_bCircular{FALSE};
};

// Compass gradients: the largest contrast between opposite halves of the window, times Power,
// plus Brightness times the centre sample unless "Gradients only".
class LUMCORE_API CKirsch : public CFilter
{
    DECLARE_DYNCREATE(CKirsch)
  public:
    explicit CKirsch(CFilterHost* page = nullptr);
    void BuildKernel(CIndex& region) override;
    void Run() override;

    std::atomic<double> m_dPower{0.05};
    std::atomic<double> m_dBrightness{1.0};
    std::atomic<BOOL> m_bGradientsOnly{FALSE};
};

// Replaces isolated outliers along the rows by their neighbours' extreme value. No command makes
// it; a host that does uses it like the other filters.
class LUMCORE_API CHotSpotPage : public CFilter
{
    DECLARE_DYNCREATE(CHotSpotPage)
  public:
    explicit CHotSpotPage(CFilterHost* page = nullptr);
    void BuildKernel(CIndex& region) override;
    void Run() override;

    // The reject percentage, 0 to 500.
    std::atomic<double> m_dReject{200.0};
};

// The running median of the window.
class LUMCORE_API CMedian : public CFilter
{
    DECLARE_DYNCREATE(CMedian)
  public:
    explicit CMedian(CFilterHost* page = nullptr);
    void BuildKernel(CIndex& region) override;
    void Run() override;
};

using BoxRoutines = TypeDispatchTable<void(CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int)>;
using HotSpotRoutines = TypeDispatchTable<void(CFilterHost*, CLumwiseDoc*, CLumwiseDoc*, int, int, double)>;

// LowPassBoxT: the box mean (host, source, destination, box width, box height).
LUMCORE_API const BoxRoutines& LowPassBoxTable();
// The box mean as a running sum along each line only, summed in the order the results are defined
// by; the fast routines give the same values.
LUMCORE_API const BoxRoutines& LowPassBoxLineTable();
// The box mean's rows of samples up to 16 bits in AVX-512 where the processor has it (the means
// are the same without it). SetBoxMeanVectorPath switches it for the process (on by default) and
// returns the previous setting.
LUMCORE_API bool BoxMeanVectorPathSupported();
LUMCORE_API bool SetBoxMeanVectorPath(bool allowed);
// Kirsch and the circular low-pass of 3 x 3 windows of integers of up to 16 bits side by side run
// along the row in vectors (the values are the row runs' own). SetWindow3Rows switches that form
// for the process (on by default; off: the row runs), for benchmarks of the old form against the
// new, and returns the previous setting.
LUMCORE_API bool Window3RowsAllowed();
LUMCORE_API bool SetWindow3Rows(bool allowed);
// KirschT (the filter).
LUMCORE_API const TypeDispatchTable<void(CKirsch*)>& KirschTable();
// HotSpotT (host, source, destination, kernel width, kernel height, reject factor).
LUMCORE_API const HotSpotRoutines& HotSpotTable();
// MedianT (host, source, destination, window width, window height).
LUMCORE_API const BoxRoutines& MedianTable();
// The median through a sorted list of the window's values, walked as the results are defined by.
LUMCORE_API const BoxRoutines& MedianListTable();

// The filters the page offers, in this order: "Low Pass" 32774, "Median" 32776, "Laplace" 32978,
// "Kirsch" 32775.
struct FilterRegistryEntry {
    const char* name;
    UINT commandId;
    CRuntimeClass* filterClass;
};
LUMCORE_API const FilterRegistryEntry* FilterRegistry(int& count);
// The registry row of a menu command, or null.
LUMCORE_API const FilterRegistryEntry* FindFilter(UINT commandId);
// Makes the filter of a registry row through its run-time class; null when it is no CFilter.
LUMCORE_API CFilter* CreateFilter(UINT commandId, CFilterHost* page);
